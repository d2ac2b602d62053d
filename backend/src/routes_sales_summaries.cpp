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
