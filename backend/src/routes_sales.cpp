#include "row_sql.h"
#include "routes.h"
#include "sales_narrowing.h"
#include "sales_text.h"

#include <optional>

namespace backend {

namespace {

void checkQuantity(const Json& line)
{
    const auto quantity = line.find("quantity");
    if (quantity != line.end() && !quantity->is_null() && asInteger(*quantity).value_or(0) < 1)
        refuse(400, "quantity setiap item minimal 1");
}

// A line names what was sold and at least one of it (left out, the quantity is 1): millions of
// `{}` lines in one body were once stored as a sale that no till could load again.
void checkSaleLine(const Json& line)
{
    if (!line.is_object()) refuse(400, "Setiap item harus berupa objek");
    const auto name = line.find("menu_name");
    if (name == line.end() || name->is_null()) refuse(400, "menu_name wajib diisi pada setiap item");
    checkQuantity(line);
    checkLineAmounts(line);
}

} // namespace

Json getTransactions(RouteCall& call)
{
    Database& db = call.db;
    const QueryMap& query = call.query;
    const std::string newestFirst = "t.created_at DESC, t.id DESC";
    if (queryValue(query, "table_name")) {
        std::string where = "t.branch_id = ? AND t.table_number = ?";
        std::vector<Json> binds{queryId(query, "branch_id"), *queryValue(query, "table_name")};
        const auto* status = queryValue(query, "status");
        if (status) {
            where += " AND t.status = ?";
            binds.emplace_back(*status);
        }
        // Through the tables' index, in time order with a status. Without one the table's sales are
        // sorted: the "+" keeps out the branch's time index, which would read back through years
        // of sales to a table unused for long.
        call.rawReply = writeFirstTransaction(db, where, binds, status ? newestFirst : "+" + newestFirst);
        return nullptr;
    }
    std::string where;
    std::vector<Json> binds;
    if (queryValue(query, "branch_id")) {
        where = "t.branch_id = ?";
        binds.emplace_back(queryId(query, "branch_id"));
    } else if (queryValue(query, "user_id")) {
        where = "t.user_id = ?";
        binds.emplace_back(queryId(query, "user_id"));
    } else {
        refuse(400, "Parameter branch_id atau user_id wajib diisi");
    }
    narrowSalesPeriod(query, where, binds);
    const auto page = narrowSalesList(query, where, binds);
    // A few names among years of sales: found through the names' index and sorted after, rather
    // than every sale of the branch read in time order (the "+" keeps the time index out).
    const std::string order = queryValue(query, "customer_names") && !protocolOnly() ? "+t.created_at DESC, t.id DESC"
                                                                                     : newestFirst;
    call.rawReply = page ? writeTransactionList(db, where, binds, order, page->limit, page->offset)
                         : writeTransactionList(db, where, binds, order);
    return nullptr;
}

Json createTransaction(RouteCall& call)
{
    Database& db = call.db;
    const Json& body = call.body;
    static const Resource& transactions = res("transactions");
    static const Resource& lines = res("transaction_items");
    requireObject(body);
    static const Json noItems = Json::array();
    const auto given = body.find("items");
    const Json& items = given == body.end() || given->is_null() ? noItems : *given;
    if (!items.is_array()) refuse(400, "items harus berupa array");
    if (items.size() > std::size_t(call.limits.maxSaleLines))
        refuse(400, "Satu transaksi paling banyak " + std::to_string(call.limits.maxSaleLines) + " item");
    for (const auto& item : items) checkSaleLine(item);
    WriteTransaction transaction(db);
    InsertedText sale, saleLines;
    const auto id = insertRow(db, transactions, body, noOverrides(), &sale);
    const Json ofSale{{"transaction_id", id}};
    for (const auto& item : items) insertRow(db, lines, item, ofSale, &saleLines);
    QByteArray stored;
    if (sale.exact && saleLines.exact) {
        // As writeTransactionById would read it: the lines in id order, which is the order they
        // went in.
        TextWriter out(sale.rows.size() + saleLines.rows.size() + 64);
        out.append(R"({"success":true,"data":)");
        out.append(sale.rows.view(0, sale.rows.size()));
        out.chop(1); // the sale's closing brace: its lines go inside
        out.append(",\"items\":[");
        out.append(saleLines.rows.view(0, saleLines.rows.size()));
        out.append(R"(]},"message":"Berhasil"})");
        stored = out.take();
    } else {
        // Read back before the commit, while the pages just written are this connection's own.
        stored = writeTransactionById(db, id);
    }
    transaction.commit();
    call.status = 201;
    call.rawReply = std::move(stored);
    return nullptr;
}

Json getTransaction(RouteCall& call)
{
    call.rawReply = writeTransactionById(call.db, call.pathId(1));
    return nullptr;
}

Json updateTransactionStatus(RouteCall& call)
{
    const auto id = call.pathId(1);
    const Json& body = requireObject(call.body);
    static const std::vector<std::string> allowed{"status", "subtotal", "total", "total_profit"};
    Json picked = Json::object();
    for (const auto& key : allowed)
        if (body.contains(key)) picked[key] = body[key];
    return rowsAffected(updateRow(call.db, res("transactions"), "id = ?", {id}, picked));
}

Json getTransactionItems(RouteCall& call)
{
    Database& db = call.db;
    const QueryMap& query = call.query;
    const auto& items = res("transaction_items");
    const auto transactionId = queryId(query, "transaction_id");
    if (const auto* name = queryValue(query, "menu_name")) {
        Json rows = fetchRows(db, items, "t.transaction_id = ? AND t.menu_item_id = ? AND t.menu_name = ?",
                              {transactionId, queryId(query, "menu_item_id"), *name});
        return rows.empty() ? Json(nullptr) : rows.front();
    }
    if (auto menuItem = optionalQueryId(query, "menu_item_id"))
        return fetchRows(db, items, "t.transaction_id = ? AND t.menu_item_id = ?", {transactionId, *menuItem});
    return fetchRows(db, items, "t.transaction_id = ?", {transactionId});
}

Json createTransactionItem(RouteCall& call)
{
    const auto transactionId = bodyId(requireObject(call.body), "transaction_id");
    if (!call.db.scalar("SELECT id FROM transactions WHERE id = ?", transactionId))
        refuse(404, "Transaksi tidak ditemukan");
    checkSaleLine(call.body);
    if (call.db.scalar("SELECT COUNT(*) FROM transaction_items WHERE transaction_id = ?", transactionId)
        >= call.limits.maxSaleLines)
        refuse(400, "Satu transaksi paling banyak " + std::to_string(call.limits.maxSaleLines) + " item");
    const Resource& items = res("transaction_items");
    call.status = 201;
    return fetchById(call.db, items, insertRow(call.db, items, call.body));
}

Json updateTransactionItems(RouteCall& call)
{
    const Json& body = requireObject(call.body);
    const auto transactionId = bodyId(body, "transaction_id");
    const auto menuItemId = bodyId(body, "menu_item_id");
    checkQuantity(body);
    const int changed = updateRow(call.db, res("transaction_items"), "transaction_id = ? AND menu_item_id = ?",
                                  {transactionId, menuItemId}, body, {"menu_item_id"});
    // A new quantity multiplies the stored price and cost: refused (and undone) beyond the limit.
    auto beyond = call.db.prepare("SELECT price * quantity, hpp * quantity FROM transaction_items"
                                  " WHERE transaction_id = ? AND menu_item_id = ?");
    beyond.bindInt(1, transactionId).bindInt(2, menuItemId);
    while (beyond.step()) {
        amountInRange(beyond.columnReal(0), "price × quantity");
        amountInRange(beyond.columnReal(1), "hpp × quantity");
    }
    return rowsAffected(changed);
}

Json deleteTransactionItems(RouteCall& call)
{
    auto statement = call.db.prepare("DELETE FROM transaction_items WHERE transaction_id = ? AND menu_item_id = ?");
    statement.bindInt(1, queryId(call.query, "transaction_id")).bindInt(2, queryId(call.query, "menu_item_id")).run();
    return rowsAffected(call.db.changes());
}

} // namespace backend
