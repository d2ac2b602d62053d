// The cash book's own writes: manual entries and transfers between two cash accounts, which are
// sales without menu items.
#include "row_sql.h"
#include "routes.h"
#include "sales_text.h"

#include <optional>

namespace backend {

namespace {

// The two halves of a transfer, linked when the transfer was stored.
struct TransferLink {
    std::int64_t outgoing;
    std::int64_t incoming;
};

std::optional<TransferLink> transferLinkOf(Database& db, std::int64_t id)
{
    auto statement = db.prepare(
        "SELECT outgoing_id, incoming_id FROM cash_transfers WHERE outgoing_id = ? OR incoming_id = ?");
    statement.bindInt(1, id).bindInt(2, id);
    if (!statement.step()) return std::nullopt;
    return TransferLink{statement.columnInt(0), statement.columnInt(1)};
}

void deleteTransactionRow(Database& db, std::int64_t id)
{
    db.prepare("DELETE FROM transaction_items WHERE transaction_id = ?").bindInt(1, id).run();
    db.prepare("DELETE FROM transactions WHERE id = ?").bindInt(1, id).run();
}

// One half of a transfer as createTransaction would store it: an entry of `category` with one
// line for menu item 0. Answers the half's total.
double transferHalfTotal(const Json& half, const char* category)
{
    if (!half.is_object()) refuse(400, "Transfer harus berisi outgoing dan incoming");
    if (half.value("customer_name", Json(nullptr)) != Json(category))
        refuse(400, std::string("Kategori transfer harus ") + category);
    const Json items = half.value("items", Json(nullptr));
    if (!items.is_array() || items.size() != 1 || !items[0].is_object())
        refuse(400, "Setiap sisi transfer harus berisi tepat satu baris");
    const Json menuItem = items[0].value("menu_item_id", Json(0));
    if (asInteger(menuItem).value_or(-1) != 0) refuse(400, "Baris transfer bukan catatan kas (menu_item_id 0)");
    const Column total{"total", Kind::Real, false, nullptr};
    const Column subtotal{"subtotal", Kind::Real, false, nullptr};
    const double value = coerce(total, half.value("total", Json(nullptr))).get<double>();
    // Both amounts are the signed nominal: a half whose subtotal says otherwise would count twice.
    if (coerce(subtotal, half.value("subtotal", Json(nullptr))).get<double>() != value)
        refuse(400, "Subtotal dan total transfer harus sama");
    return value;
}

} // namespace

// Cash-book entries only (the finance histories are its callers); a transfer goes whole.
Json deleteTransaction(RouteCall& call)
{
    Database& db = call.db;
    const auto id = queryId(call.query, "id");
    WriteTransaction transaction(db);
    if (!db.scalar("SELECT id FROM transactions WHERE id = ?", id)) refuse(404, "Transaksi tidak ditemukan");
    if (db.scalar("SELECT id FROM transaction_items WHERE transaction_id = ? AND menu_item_id > 0", id))
        refuse(409, "Penjualan tidak dapat dihapus dari sini");
    int deleted = 1;
    if (const auto link = transferLinkOf(db, id)) {
        deleteTransactionRow(db, link->outgoing);
        deleteTransactionRow(db, link->incoming);
        db.prepare("DELETE FROM cash_transfers WHERE outgoing_id = ?").bindInt(1, link->outgoing).run();
        deleted = 2;
    } else {
        deleteTransactionRow(db, id);
    }
    transaction.commit();
    return rowsAffected(deleted);
}

// Only a manual cash-book entry may be rewritten this way: exactly one line, for menu item 0.
Json updateFinancialTransaction(RouteCall& call)
{
    Database& db = call.db;
    const Json& body = requireObject(call.body);
    const auto id = bodyId(body, "id");
    const Column nominal{"nominal", Kind::Real, false, nullptr};
    const Column text{"category", Kind::Text, false, nullptr};
    const Column note{"note", Kind::Text, false, nullptr};
    const Json amount = coerce(nominal, body.value("nominal", Json(nullptr)));
    const Json category = coerce(text, body.value("category", Json(nullptr)));
    const Json noteText = coerce(note, body.value("note", Json(nullptr)));
    WriteTransaction transaction(db);
    if (!db.scalar("SELECT id FROM transactions WHERE id = ?", id)) refuse(404, "Transaksi tidak ditemukan");
    const auto lines = db.scalar("SELECT COUNT(*) FROM transaction_items WHERE transaction_id = ?", id).value_or(0);
    const auto manualLines =
        db.scalar("SELECT COUNT(*) FROM transaction_items WHERE transaction_id = ? AND menu_item_id = 0", id)
            .value_or(0);
    if (lines != 1 || manualLines != 1) refuse(409, "Hanya catatan kas manual yang dapat diubah");
    const auto link = transferLinkOf(db, id);
    if (link) {
        // A transfer half keeps its direction; the other half follows its amount.
        auto stored = db.prepare("SELECT customer_name FROM transactions WHERE id = ?");
        stored.bindInt(1, id);
        stored.step();
        if (Json(stored.columnText(0)) != category) refuse(409, "Kategori transfer tidak dapat diubah");
        const double value = amount.get<double>();
        if (id == link->outgoing ? value > 0 : value < 0) refuse(409, "Nominal transfer tidak sesuai arah transfernya");
        const std::int64_t other = id == link->outgoing ? link->incoming : link->outgoing;
        const Json opposite = value == 0 ? Json(0.0) : Json(-value);
        db.prepare("UPDATE transactions SET subtotal = ?, total = ? WHERE id = ?")
            .bind(1, opposite)
            .bind(2, opposite)
            .bindInt(3, other)
            .run();
        db.prepare("UPDATE transaction_items SET price = ? WHERE transaction_id = ?")
            .bind(1, opposite)
            .bindInt(2, other)
            .run();
    }
    db.prepare("UPDATE transactions SET customer_name = ?, subtotal = ?, total = ? WHERE id = ?")
        .bind(1, category)
        .bind(2, amount)
        .bind(3, amount)
        .bindInt(4, id)
        .run();
    db.prepare("UPDATE transaction_items SET menu_name = ?, price = ? WHERE transaction_id = ?")
        .bind(1, noteText)
        .bind(2, amount)
        .bindInt(3, id)
        .run();
    transaction.commit();
    return rowsAffected(link ? 2 : 1);
}

// Both halves of a transfer and their link in one write: a transfer never leaves money missing.
Json createCashTransfer(RouteCall& call)
{
    Database& db = call.db;
    const Json& body = requireObject(call.body);
    call.status = 201;
    const Json outgoing = body.value("outgoing", Json(nullptr));
    const Json incoming = body.value("incoming", Json(nullptr));
    const double out = transferHalfTotal(outgoing, "Mutasi Keluar");
    const double in = transferHalfTotal(incoming, "Mutasi Masuk");
    if (out > 0 || out != -in) refuse(400, "Nominal keluar harus sama dengan nominal masuk");
    const Column user{"user_id", Kind::Integer, false, nullptr};
    const Column time{"created_at", Kind::Time, false, nullptr};
    if (coerce(user, outgoing.value("user_id", Json(nullptr)))
        != coerce(user, incoming.value("user_id", Json(nullptr))))
        refuse(400, "Kedua sisi transfer harus milik akun yang sama");
    // A half without its time takes the transfer's one now, never a now of its own.
    const Json now = nowText();
    auto timeOf = [&](const Json& half) {
        const Json given = half.value("created_at", Json(nullptr));
        return given.is_null() ? now : coerce(time, given);
    };
    const Json when = timeOf(outgoing);
    if (timeOf(incoming) != when) refuse(400, "Kedua sisi transfer harus bertanggal sama");
    WriteTransaction transaction(db);
    std::int64_t ids[2] = {0, 0};
    const Json* halves[2] = {&outgoing, &incoming};
    for (int i = 0; i < 2; ++i) {
        ids[i] = insertRow(db, res("transactions"), *halves[i], Json{{"created_at", when}});
        insertRow(db, res("transaction_items"), (*halves[i])["items"][0], Json{{"transaction_id", ids[i]}});
    }
    db.prepare("INSERT INTO cash_transfers (outgoing_id, incoming_id) VALUES (?, ?)")
        .bindInt(1, ids[0])
        .bindInt(2, ids[1])
        .run();
    transaction.commit();
    return Json{{"outgoing", transactionById(db, ids[0])}, {"incoming", transactionById(db, ids[1])}};
}

} // namespace backend
