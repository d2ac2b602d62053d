// The sums the finance home shows for a branch, computed where the rows are: a branch's whole
// history need not travel to be added up.
#include "routes.h"
#include "sales_narrowing.h"

namespace backend {

// {"balance": every total, "income": totals above 0 and "expense": totals below 0, both leaving
// out the halves of transfers (a "Mutasi Masuk" or "Mutasi Keluar" that sells nothing), and
// "payment_methods": [{"payment_method", "total"}] per payment-method text}.
Json getTransactionSums(RouteCall& call)
{
    if (protocolOnly()) refuse(404, "Endpoint tidak ditemukan: transaction_sums");
    static const std::string sql =
        "SELECT t.payment_method, SUM(t.total),"
        " SUM(CASE WHEN t.total > 0 AND NOT (" /* a transfer half */
        "   t.customer_name IN ('Mutasi Masuk', 'Mutasi Keluar') AND NOT EXISTS"
        "   (SELECT 1 FROM transaction_items i WHERE i.transaction_id = t.id AND i.menu_item_id > 0))"
        "  THEN t.total ELSE 0 END),"
        " SUM(CASE WHEN t.total < 0 AND NOT ("
        "   t.customer_name IN ('Mutasi Masuk', 'Mutasi Keluar') AND NOT EXISTS"
        "   (SELECT 1 FROM transaction_items i WHERE i.transaction_id = t.id AND i.menu_item_id > 0))"
        "  THEN t.total ELSE 0 END)"
        " FROM transactions t WHERE t.branch_id = ? GROUP BY t.payment_method ORDER BY t.payment_method";
    auto statement = call.db.prepare(sql);
    statement.bindInt(1, queryId(call.query, "branch_id"));
    double balance = 0, income = 0, expense = 0;
    Json methods = Json::array();
    while (statement.step()) {
        const double total = statement.columnReal(1);
        balance += total;
        income += statement.columnReal(2);
        expense += statement.columnReal(3);
        methods.push_back(Json{{"payment_method", statement.columnText(0)}, {"total", total}});
    }
    return Json{{"balance", balance}, {"income", income}, {"expense", expense}, {"payment_methods", std::move(methods)}};
}

} // namespace backend

namespace backend {

// The sums of a branch's transactions in a period whose customer name is none of
// "exclude_names" (joined by ","): {"count", "total", "subtotal", "cost" (hpp × quantity of the
// lines that do not begin "[RETUR]"), "newest_created_at" and "newest_id" (the row a list newest
// first would hold first; null without rows)}. The financial report reads the few cash-book
// entries themselves and only these sums of the sales.
Json getSalesSums(RouteCall& call)
{
    if (protocolOnly()) refuse(404, "Endpoint tidak ditemukan: sales_sums");
    const QueryMap& query = call.query;
    std::string where = "t.branch_id = ?";
    std::vector<Json> binds{queryId(query, "branch_id")};
    if (queryValue(query, "start")) {
        where += " AND t.created_at >= ?";
        binds.emplace_back(queryTime(query, "start") + ".000");
    }
    if (queryValue(query, "end")) {
        where += " AND t.created_at <= ?";
        binds.emplace_back(queryTime(query, "end") + ".999");
    }
    if (const auto* joined = queryValue(query, "exclude_names")) {
        where += " AND t.customer_name NOT IN (";
        std::size_t from = 0;
        for (bool first = true;; first = false) {
            const std::size_t comma = joined->find(',', from);
            where += first ? "?" : ",?";
            binds.emplace_back(joined->substr(from, comma == std::string::npos ? std::string::npos : comma - from));
            if (comma == std::string::npos) break;
            from = comma + 1;
        }
        where += ")";
        if (binds.size() > 70) refuse(400, "Parameter exclude_names terlalu panjang");
    }
    auto bindAll = [&binds](Statement& statement) {
        for (std::size_t i = 0; i < binds.size(); ++i) statement.bind(int(i) + 1, binds[i]);
    };
    Database& db = call.db;
    auto rows = db.prepare("SELECT COUNT(*), TOTAL(t.total), TOTAL(t.subtotal) FROM transactions t WHERE " + where);
    bindAll(rows);
    rows.step();
    Json answer{{"count", rows.columnInt(0)}, {"total", rows.columnReal(1)}, {"subtotal", rows.columnReal(2)}};
    auto cost = db.prepare("SELECT TOTAL(i.hpp * i.quantity) FROM transaction_items i WHERE i.transaction_id IN"
                           " (SELECT t.id FROM transactions t WHERE " + where + ")"
                           " AND substr(i.menu_name, 1, 7) <> '[RETUR]'");
    bindAll(cost);
    cost.step();
    answer["cost"] = cost.columnReal(0);
    auto newest = db.prepare("SELECT t.created_at, t.id FROM transactions t WHERE " + where
                             + " ORDER BY t.created_at DESC, t.id DESC LIMIT 1");
    bindAll(newest);
    if (newest.step()) {
        answer["newest_created_at"] = newest.columnText(0);
        answer["newest_id"] = newest.columnInt(1);
    } else {
        answer["newest_created_at"] = nullptr;
        answer["newest_id"] = nullptr;
    }
    return answer;
}

} // namespace backend
