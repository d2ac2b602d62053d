// Accounts: their users, password checks, tax settings and the reset of a branch's data.
#include "idempotency.h"
#include "passwords.h"
#include "row_sql.h"
#include "routes.h"

namespace backend {

namespace {

void checkEmailFree(Database& db, const Json& email, std::int64_t exceptId)
{
    if (db.scalar("SELECT id FROM users WHERE email = ? COLLATE NOCASE AND id <> ?", email, exceptId))
        refuse(409, "Email sudah terdaftar");
}

} // namespace

Json getUserByEmail(RouteCall& call)
{
    Database& db = call.db;
    const auto* email = queryValue(call.query, "email");
    if (!email) refuse(400, "Parameter email wajib diisi");
    Json rows = fetchRows(db, res("users"), "t.email = ? COLLATE NOCASE", {*email});
    return rows.empty() ? Json(nullptr) : rows.front();
}

Json createUser(RouteCall& call)
{
    Database& db = call.db;
    const Json& body = requireObject(call.body);
    call.status = 201;
    const Column emailColumn{"email", Kind::Text, false, nullptr};
    const Json email = coerce(emailColumn, body.value("email", Json(nullptr)));
    if (email.get<std::string>().empty()) refuse(400, "email wajib diisi");
    const Json password = body.value("password", Json(nullptr));
    if (!password.is_null() && !password.is_string()) refuse(400, "Nilai tidak valid untuk password");
    if (password.is_string() && password.get_ref<const std::string&>().size() > maxTextBytes)
        refuse(400, "Teks terlalu panjang untuk password");
    // Hashed before the write turn is taken: it is slow on purpose, and other writers must not wait.
    const std::string hash = password.is_string() && !password.get<std::string>().empty()
                                 ? hashPassword(password.get<std::string>())
                                 : std::string();
    WriteTransaction transaction(db);
    checkEmailFree(db, email, 0);
    const auto id = insertRow(db, res("users"), body);
    if (!hash.empty())
        db.prepare("UPDATE users SET password_hash = ? WHERE id = ?").bindText(1, hash).bindInt(2, id).run();
    transaction.commit();
    return fetchById(db, res("users"), id);
}

Json updateUser(RouteCall& call)
{
    Database& db = call.db;
    const auto id = call.pathId(1);
    const Json& body = requireObject(call.body);
    WriteTransaction transaction(db);
    if (body.contains("email")) {
        const Column emailColumn{"email", Kind::Text, false, nullptr};
        const Json email = coerce(emailColumn, body["email"]);
        if (email.get<std::string>().empty()) refuse(400, "email wajib diisi");
        checkEmailFree(db, email, id);
    }
    // The password is never changed here: it is checked by verify_password only.
    const int changed = updateRow(db, res("users"), "id = ?", {id}, body);
    transaction.commit();
    return rowsAffected(changed);
}

// A failed answer is held back, longer with each failure in a row for the account.
Json verifyPasswordRoute(RouteCall& call)
{
    Database& db = call.db;
    const Json& body = requireObject(call.body);
    const auto userId = bodyId(body, "user_id");
    const Json password = body.value("password", Json(nullptr));
    if (!password.is_string()) refuse(400, "password wajib diisi");
    std::string hash;
    {
        ReadTransaction snapshot(db);
        auto statement = db.prepare("SELECT password_hash FROM users WHERE id = ?");
        statement.bindInt(1, userId);
        // A made-up account is answered alike, but not tracked: guesses at them must not fill the table.
        if (!statement.step()) refuse(401, "Password salah");
        hash = statement.columnText(0);
    }
    if (!verifyPassword(hash, password.get<std::string>())) {
        call.replyDelay = call.failedSignIns.recordFailure(userId);
        refuse(401, "Password salah");
    }
    call.failedSignIns.recordSuccess(userId);
    return Json{{"valid", true}};
}

Json resetData(RouteCall& call)
{
    Database& db = call.db;
    const Json& body = requireObject(call.body);
    const auto userId = bodyId(body, "user_id");
    if (!body.contains("branch_id") || body["branch_id"].is_null())
        refuse(400, "Cabang wajib dipilih: reset data hanya untuk satu cabang (branch_id)");
    const auto branchId = bodyId(body, "branch_id");
    WriteTransaction transaction(db);
    if (!db.scalar("SELECT id FROM branches WHERE id = ? AND user_id = ?", branchId, userId))
        refuse(404, "Cabang tidak ditemukan");
    // What belongs to the account rather than to a branch (items without a branch, ingredients,
    // modifiers, customers) goes only with the account's last branch, when no other can still need it.
    const bool onlyBranch = db.scalar("SELECT COUNT(*) FROM branches WHERE user_id = ?", userId) == 1;
    const std::vector<Json> sales{branchId, userId};
    const std::vector<Json> items{userId, branchId, onlyBranch};
    const std::vector<Json> account{userId, onlyBranch};
    const std::vector<std::pair<const char*, std::vector<Json>>> steps{
        // The other branch's half of a transfer stays, as a plain entry.
        {"DELETE FROM cash_transfers WHERE outgoing_id IN (SELECT id FROM transactions WHERE branch_id = ? AND user_id "
         "= ?)"
         " OR incoming_id IN (SELECT id FROM transactions WHERE branch_id = ? AND user_id = ?)",
         {branchId, userId, branchId, userId}},
        {"DELETE FROM transaction_items WHERE transaction_id IN "
         "(SELECT id FROM transactions WHERE branch_id = ? AND user_id = ?)",
         sales},
        {"DELETE FROM transactions WHERE branch_id = ? AND user_id = ?", sales},
        {"DELETE FROM menu_modifiers WHERE menu_item_id IN "
         "(SELECT id FROM menu_items WHERE user_id = ? AND (branch_id = ? OR ?))",
         items},
        {"DELETE FROM recipes WHERE menu_item_id IN "
         "(SELECT id FROM menu_items WHERE user_id = ? AND (branch_id = ? OR ?))",
         items},
        {"DELETE FROM stock_logs WHERE menu_item_id IN "
         "(SELECT id FROM menu_items WHERE user_id = ? AND (branch_id = ? OR ?))",
         items},
        {"DELETE FROM menu_items WHERE user_id = ? AND (branch_id = ? OR ?)", items},
        {"DELETE FROM ingredients WHERE user_id = ? AND ?", account},
        {"DELETE FROM modifiers WHERE user_id = ? AND ?", account},
        {"DELETE FROM customers WHERE user_id = ? AND ?", account},
    };
    for (const auto& [sql, binds] : steps) {
        auto statement = db.prepare(sql);
        for (std::size_t i = 0; i < binds.size(); ++i) statement.bind(int(i) + 1, binds[i]);
        statement.run();
    }
    // A replay must not answer for a sale the reset removed, nor keep its text.
    forgetKeptAnswers(db, userId, branchId, onlyBranch);
    transaction.commit();
    return nullptr;
}

Json getTaxSettings(RouteCall& call)
{
    Json rows = fetchRows(call.db, res("tax_settings"), "t.user_id = ?", {queryId(call.query, "user_id")});
    return rows.empty() ? Json(nullptr) : rows.front();
}

// One row per account: a second save replaces the first.
Json saveTaxSettings(RouteCall& call)
{
    Database& db = call.db;
    const Json& body = requireObject(call.body);
    const auto userId = bodyId(body, "user_id");
    const auto& tax = res("tax_settings");
    WriteTransaction transaction(db);
    const auto existing = db.scalar("SELECT id FROM tax_settings WHERE user_id = ?", userId);
    const auto id = existing ? *existing : insertRow(db, tax, body, Json{{"user_id", userId}});
    if (existing) updateRow(db, tax, "id = ?", {id}, body);
    transaction.commit();
    return fetchById(db, tax, id);
}

} // namespace backend
