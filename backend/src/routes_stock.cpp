/*
 * Keeps each menu item's stock and its stock_logs history in step. stockUpdate applies a signed
 * change to the item's stock and logs the levels before and after; stockLogUpdate and
 * stockLogDelete correct or remove a past entry, move the item's stock by the same difference and,
 * through shiftLaterEntries, shift the item's later entries to match. Each write runs in one
 * WriteTransaction, so a refusal at any step, such as a level out of stockSum's range or a missing
 * row, leaves nothing changed. stockSettings edits the item's stock flags and stockHistory lists
 * its entries newest first.
 */
#include "row_sql.h"
#include "routes.h"

namespace backend {

namespace {

// The entries of an item after `id` stand on the level that entry left: a correction or deletion of
// it moves their stock_before and stock_after by the same difference, so the newest stock_after
// keeps matching the item's stock. Refused (and rolled back) when a level would leave the range.
void shiftLaterEntries(Database& db, std::int64_t menuItemId, std::int64_t id, std::int64_t difference)
{
    if (difference == 0) return;
    // Only the lowest and highest later levels are checked: if both stay in range after the shift,
    // every level between them does too, and this happens before the UPDATE touches any row.
    const auto lowest = db.scalar(
        "SELECT MIN(MIN(stock_before, stock_after)) FROM stock_logs WHERE menu_item_id = ? AND id > ?", menuItemId, id);
    const auto highest = db.scalar(
        "SELECT MAX(MAX(stock_before, stock_after)) FROM stock_logs WHERE menu_item_id = ? AND id > ?", menuItemId, id);
    if (!lowest || !highest) return; // no later entry
    (void)stockSum(*lowest, difference);
    (void)stockSum(*highest, difference);
    db.prepare("UPDATE stock_logs SET stock_before = stock_before + ?, stock_after = stock_after + ?"
               " WHERE menu_item_id = ? AND id > ?")
        .bindInt(1, difference)
        .bindInt(2, difference)
        .bindInt(3, menuItemId)
        .bindInt(4, id)
        .run();
}

} // namespace

Json stockUpdate(RouteCall& call)
{
    Database& db = call.db;
    const Json& body = requireObject(call.body);
    const auto menuItemId = bodyId(body, "menu_item_id");
    const auto& logs = res("stock/log");
    const Column change{"change_amount", Kind::Integer, false, nullptr};
    // The amount is coerced as a non-null integer before the transaction opens, so a malformed
    // value is refused without taking the write lock.
    const auto amount = coerce(change, body.value("change_amount", Json(nullptr))).get<std::int64_t>();
    // One write transaction: concurrent sales of the same item each see the stock left by the last.
    WriteTransaction transaction(db);
    const auto before = db.scalar("SELECT stock FROM menu_items WHERE id = ?", menuItemId);
    if (!before) refuse(404, "Menu tidak ditemukan");
    // Example: stock 10 and change_amount -3 give 7; a result outside stockSum's range is refused
    // and the transaction rolls back.
    const auto after = stockSum(*before, amount);
    db.prepare("UPDATE menu_items SET stock = ? WHERE id = ?").bindInt(1, after).bindInt(2, menuItemId).run();
    Json picked = Json::object();
    // Only these keys come from the body; the item, amount, both levels and created_at are fixed
    // by the server in the second object.
    for (const char* key : {"user_id", "reason", "note", "transaction_id"})
        if (body.contains(key)) picked[key] = body[key];
    const auto logId = insertRow(db, logs, picked,
                                 Json{{"menu_item_id", menuItemId},
                                      {"change_amount", amount},
                                      {"stock_before", *before},
                                      {"stock_after", after},
                                      {"created_at", nowText()}});
    transaction.commit();
    return fetchById(db, logs, logId);
}

Json stockSettings(RouteCall& call)
{
    Database& db = call.db;
    const Json& body = requireObject(call.body);
    const auto menuItemId = bodyId(body, "menu_item_id");
    Json picked = Json::object();
    for (const char* key : {"track_stock", "stock", "low_stock_alert", "is_available"})
        if (body.contains(key)) picked[key] = body[key];
    WriteTransaction transaction(db);
    // Checked first, so a missing item answers 404 instead of 0 rows affected.
    if (!db.scalar("SELECT id FROM menu_items WHERE id = ?", menuItemId)) refuse(404, "Menu tidak ditemukan");
    const int changed = updateRow(db, res("menu_items"), "id = ?", {menuItemId}, picked);
    transaction.commit();
    return rowsAffected(changed);
}

Json stockHistory(RouteCall& call)
{
    return fetchRows(call.db, res("stock/log"), "t.menu_item_id = ?", {queryId(call.query, "menu_item_id")},
                     "t.id DESC");
}

Json stockLogUpdate(RouteCall& call)
{
    Database& db = call.db;
    const auto id = call.pathId(2);
    const Json& body = requireObject(call.body);
    WriteTransaction transaction(db);
    // The old change and stock_before are read before any update, because both corrections below
    // are computed from them.
    auto statement = db.prepare("SELECT menu_item_id, change_amount, stock_before FROM stock_logs WHERE id = ?");
    statement.bindInt(1, id);
    if (!statement.step()) refuse(404, "Riwayat stok tidak ditemukan");
    const auto menuItemId = statement.columnInt(0);
    const auto oldChange = statement.columnInt(1);
    const auto stockBefore = statement.columnInt(2);
    if (body.contains("note")) {
        const Column note{"note", Kind::Text, true, nullptr};
        db.prepare("UPDATE stock_logs SET note = ? WHERE id = ?")
            .bind(1, coerce(note, body["note"]))
            .bindInt(2, id)
            .run();
    }
    if (body.contains("change_amount")) {
        const Column change{"change_amount", Kind::Integer, false, nullptr};
        const auto newChange = coerce(change, body["change_amount"]).get<std::int64_t>();
        // Example: an entry with stock_before 20 and change -5 (after 15) corrected to -8 gets
        // stock_after 12, and the item's stock and every later entry move by -3.
        const auto stock = db.scalar("SELECT stock FROM menu_items WHERE id = ?", menuItemId).value_or(0);
        // The correction moves the item's stock by the difference, as the history screen promises.
        db.prepare("UPDATE menu_items SET stock = ? WHERE id = ?")
            .bindInt(1, stockSum(stock, newChange - oldChange))
            .bindInt(2, menuItemId)
            .run();
        db.prepare("UPDATE stock_logs SET change_amount = ?, stock_after = ? WHERE id = ?")
            .bindInt(1, newChange)
            .bindInt(2, stockSum(stockBefore, newChange))
            .bindInt(3, id)
            .run();
        // Only entries with a higher id move, so the corrected entry keeps its own stock_before.
        shiftLaterEntries(db, menuItemId, id, newChange - oldChange);
    }
    transaction.commit();
    return fetchById(db, res("stock/log"), id);
}

Json stockLogDelete(RouteCall& call)
{
    Database& db = call.db;
    const auto id = call.pathId(2);
    WriteTransaction transaction(db);
    auto statement = db.prepare("SELECT menu_item_id, change_amount FROM stock_logs WHERE id = ?");
    statement.bindInt(1, id);
    if (!statement.step()) refuse(404, "Riwayat stok tidak ditemukan");
    const auto menuItemId = statement.columnInt(0);
    const auto change = statement.columnInt(1);
    const auto stock = db.scalar("SELECT stock FROM menu_items WHERE id = ?", menuItemId).value_or(0);
    db.prepare("UPDATE menu_items SET stock = ? WHERE id = ?")
        .bindInt(1, stockSum(stock, -change))
        .bindInt(2, menuItemId)
        .run();
    // Example: removing a +4 entry takes the item's stock from 30 to 26, and each later entry's
    // levels drop by 4.
    db.prepare("DELETE FROM stock_logs WHERE id = ?").bindInt(1, id).run();
    // The later entries lose the removed change, as the item's stock did.
    shiftLaterEntries(db, menuItemId, id, -change);
    transaction.commit();
    // Always 1: the row was found inside this same transaction before it was deleted.
    return rowsAffected(1);
}

} // namespace backend
