// The sums the finance home shows for a branch, computed where the rows are: a branch's whole
// history need not travel to be added up.
#include "routes.h"
#include "sales_narrowing.h"

namespace backend {

// {"balance": every total, "income": totals above 0 and "expense": totals below 0, both leaving
// out the halves of transfers (a "Mutasi Masuk" or "Mutasi Keluar" that sells nothing), and
// "payment_methods": [{"payment_method", "total"}] per payment-method text}, over the branch's
// transactions narrowed as its lists are ("start", "end", "payment_method"; no page).
Json getTransactionSums(RouteCall& call)
{
    if (protocolOnly()) refuse(404, "Endpoint tidak ditemukan: transaction_sums");
    std::string where = "t.branch_id = ?";
    std::vector<Json> binds{queryId(call.query, "branch_id")};
    narrowSalesPeriod(call.query, where, binds);
    if (narrowSalesList(call.query, where, binds)) refuse(400, "Parameter limit tidak berlaku untuk jumlah");
    const std::string sql =
        "SELECT t.payment_method, SUM(t.total),"
        " SUM(CASE WHEN t.total > 0 AND NOT (" /* a transfer half */
        "   t.customer_name IN ('Mutasi Masuk', 'Mutasi Keluar') AND NOT EXISTS"
        "   (SELECT 1 FROM transaction_items i WHERE i.transaction_id = t.id AND i.menu_item_id > 0))"
        "  THEN t.total ELSE 0 END),"
        " SUM(CASE WHEN t.total < 0 AND NOT ("
        "   t.customer_name IN ('Mutasi Masuk', 'Mutasi Keluar') AND NOT EXISTS"
        "   (SELECT 1 FROM transaction_items i WHERE i.transaction_id = t.id AND i.menu_item_id > 0))"
        "  THEN t.total ELSE 0 END)"
        " FROM transactions t WHERE "
        + where + " GROUP BY t.payment_method ORDER BY t.payment_method";
    auto statement = call.db.prepare(sql);
    for (std::size_t i = 0; i < binds.size(); ++i) statement.bind(int(i) + 1, binds[i]);
    double balance = 0, income = 0, expense = 0;
    Json methods = Json::array();
    while (statement.step()) {
        const double total = statement.columnReal(1);
        balance += total;
        income += statement.columnReal(2);
        expense += statement.columnReal(3);
        methods.push_back(Json{{"payment_method", statement.columnText(0)}, {"total", total}});
    }
    return Json{{"balance", balance},
                {"income", income},
                {"expense", expense},
                {"payment_methods", std::move(methods)}};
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
    narrowSalesPeriod(query, where, binds);
    if (const auto* joined = queryValue(query, "exclude_names")) narrowCustomerNames(*joined, true, where, binds);
    auto bindAll = [&binds](Statement& statement) {
        for (std::size_t i = 0; i < binds.size(); ++i) statement.bind(int(i) + 1, binds[i]);
    };
    Database& db = call.db;
    auto rows = db.prepare("SELECT COUNT(*), TOTAL(t.total), TOTAL(t.subtotal) FROM transactions t WHERE " + where);
    bindAll(rows);
    rows.step();
    Json answer{{"count", rows.columnInt(0)}, {"total", rows.columnReal(1)}, {"subtotal", rows.columnReal(2)}};
    auto cost = db.prepare("SELECT TOTAL(i.hpp * i.quantity) FROM transaction_items i WHERE i.transaction_id IN"
                           " (SELECT t.id FROM transactions t WHERE "
                           + where
                           + ")"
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

namespace backend {

// The sales report of a branch and period added up: the sales (transactions with lines, every one
// for a menu item above 0) by "bucket" (hour, day or month of their time): {"buckets": [{"bucket"
// (0-based hour, day of month or month), "count", "total", "subtotal", "cost"}], "lines":
// [{"menu_name", "quantity", "first_at", "first_sale", "first_line"}]}, where the lines leave out
// those beginning "[RETUR]" and "first_…" is the first place the name stands in a list newest first.
Json getSalesReportSums(RouteCall& call)
{
    if (protocolOnly()) refuse(404, "Endpoint tidak ditemukan: sales_report_sums");
    const QueryMap& query = call.query;
    const std::string* bucket = queryValue(query, "bucket");
    std::string bucketSql;
    if (bucket && *bucket == "hour") bucketSql = "CAST(substr(t.created_at, 12, 2) AS INTEGER)";
    else if (bucket && *bucket == "day") bucketSql = "CAST(substr(t.created_at, 9, 2) AS INTEGER) - 1";
    else if (bucket && *bucket == "month") bucketSql = "CAST(substr(t.created_at, 6, 2) AS INTEGER) - 1";
    else refuse(400, "Parameter bucket harus hour, day atau month");
    std::string where = "t.branch_id = ? AND t.created_at >= ? AND t.created_at <= ?"
                        " AND EXISTS (SELECT 1 FROM transaction_items i WHERE i.transaction_id = t.id)"
                        " AND NOT EXISTS (SELECT 1 FROM transaction_items i WHERE i.transaction_id = t.id"
                        " AND (i.menu_item_id IS NULL OR i.menu_item_id <= 0))";
    const Json branch = queryId(query, "branch_id");
    const std::string start = queryTime(query, "start") + ".000";
    const std::string end = queryTime(query, "end") + ".999";
    auto bindAll = [&](Statement& statement) { statement.bind(1, branch).bindText(2, start).bindText(3, end); };
    Database& db = call.db;
    auto buckets = db.prepare("SELECT " + bucketSql
                              + " AS b, COUNT(*), TOTAL(t.total), TOTAL(t.subtotal),"
                                " TOTAL((SELECT TOTAL(i.hpp * i.quantity) FROM transaction_items i"
                                " WHERE i.transaction_id = t.id AND substr(i.menu_name, 1, 7) <> '[RETUR]'))"
                                " FROM transactions t WHERE "
                              + where + " GROUP BY b ORDER BY b");
    bindAll(buckets);
    Json bucketRows = Json::array();
    while (buckets.step())
        bucketRows.push_back(Json{{"bucket", buckets.columnInt(0)},
                                  {"count", buckets.columnInt(1)},
                                  {"total", buckets.columnReal(2)},
                                  {"subtotal", buckets.columnReal(3)},
                                  {"cost", buckets.columnReal(4)}});
    // Per name its quantity and its newest sale; then the name's first line in that sale.
    auto lines = db.prepare("SELECT i.menu_name, SUM(i.quantity), MAX(t.created_at || printf('%020d', t.id))"
                            " FROM transactions t JOIN transaction_items i ON i.transaction_id = t.id WHERE "
                            + where + " AND substr(i.menu_name, 1, 7) <> '[RETUR]' GROUP BY i.menu_name");
    bindAll(lines);
    auto firstLine = db.prepare("SELECT MIN(id) FROM transaction_items WHERE transaction_id = ? AND menu_name = ?");
    Json lineRows = Json::array();
    while (lines.step()) {
        const std::string newest = lines.columnText(2);
        const std::string at = newest.substr(0, newest.size() - 20);
        const std::int64_t sale = std::stoll(newest.substr(newest.size() - 20));
        const std::string name = lines.columnText(0);
        firstLine.bindInt(1, sale).bindText(2, name);
        firstLine.step();
        lineRows.push_back(Json{{"menu_name", name},
                                {"quantity", lines.columnInt(1)},
                                {"first_at", at},
                                {"first_sale", sale},
                                {"first_line", firstLine.columnInt(0)}});
        firstLine.reset();
    }
    return Json{{"buckets", std::move(bucketRows)}, {"lines", std::move(lineRows)}};
}

} // namespace backend
