// The sums the finance home shows for a branch, computed where the rows are: a branch's whole
// history need not travel to be added up.
#include "routes.h"
#include "sales_narrowing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace backend {

namespace {

// A transfer half is a "Mutasi Masuk" or "Mutasi Keluar" that sells nothing.
constexpr const char* kTransferNames = "('Mutasi Masuk', 'Mutasi Keluar')";
constexpr const char* kSellsNothing =
    "NOT EXISTS (SELECT 1 FROM transaction_items i WHERE i.transaction_id = t.id AND i.menu_item_id > 0)";

// The all-time sums of one cash box, from the index on (branch, cash box, total) of the rows not
// named as transfers alone: the negative and the positive totals are two ranges of it, and the few
// rows named as transfers are read apart. Answers {total, income, expense}.
std::array<double, 3> cashBoxSums(Database& db, const Json& branch, const std::string& method)
{
    std::array<double, 3> sums{0, 0, 0};
    for (const auto& [range, into] : {std::pair{"t.total < 0", 2}, std::pair{"t.total > 0", 1}}) {
        // The index holds only these rows, so its condition is written as it stands there; named,
        // so that a condition that no longer matches it fails here instead of reading every row.
        auto part = db.prepare(std::string("SELECT TOTAL(t.total) FROM transactions t"
                                           " INDEXED BY transactions_branch_untransferred"
                                           " WHERE t.branch_id = ? AND t.payment_method = ? AND ")
                               + range + " AND t.customer_name NOT IN " + kTransferNames);
        part.bind(1, branch).bindText(2, method);
        part.step();
        sums[0] += part.columnReal(0);
        sums[into] += part.columnReal(0);
    }
    // By name: the planner, knowing no row counts, would otherwise scan the box's whole range.
    auto named = db.prepare(std::string("SELECT t.total, ") + kSellsNothing
                            + " FROM transactions t INDEXED BY transactions_branch_customer"
                              " WHERE t.branch_id = ? AND t.customer_name IN "
                            + kTransferNames + " AND t.payment_method = ?");
    named.bind(1, branch).bindText(2, method);
    while (named.step()) {
        const double total = named.columnReal(0);
        sums[0] += total;
        if (named.columnInt(1) != 0) continue; // a transfer half moves money between boxes: no income
        if (total > 0) sums[1] += total;
        else if (total < 0) sums[2] += total;
    }
    return sums;
}

// Amounts stored before they were bounded can still add up beyond a double: said in words, where
// the sum would otherwise go out as null.
double finiteSum(double sum)
{
    if (!std::isfinite(sum))
        refuse(422, "Jumlah tidak dapat dihitung: ada nominal tersimpan di luar batas (maks. 5.000.000.000)");
    return sum;
}

} // namespace

// {"balance": every total, "income": totals above 0 and "expense": totals below 0, both leaving
// out the halves of transfers, and "payment_methods": [{"payment_method", "total"}] per
// payment-method text}, over the branch's transactions narrowed as its lists are ("start", "end",
// "payment_method"; no page).
Json getTransactionSums(RouteCall& call)
{
    if (protocolOnly()) refuse(404, "Endpoint tidak ditemukan: transaction_sums");
    const Json branch = queryId(call.query, "branch_id");
    std::string where = "t.branch_id = ?";
    std::vector<Json> binds{branch};
    narrowSalesPeriod(call.query, where, binds);
    const bool allTime = binds.size() == 1 && !queryValue(call.query, "customer_names");
    if (narrowSalesList(call.query, where, binds)) refuse(400, "Parameter limit tidak berlaku untuk jumlah");
    double balance = 0, income = 0, expense = 0;
    Json methods = Json::array();
    if (allTime) {
        // Years of a busy branch: each cash box is found by a seek and summed from its index ranges.
        const std::string* only = queryValue(call.query, "payment_method");
        auto next = call.db.prepare("SELECT MIN(t.payment_method) FROM transactions t WHERE t.branch_id = ?"
                                    " AND t.payment_method > ?");
        std::optional<std::string> method;
        if (only) {
            auto any = call.db.prepare("SELECT 1 FROM transactions t WHERE t.branch_id = ? AND t.payment_method = ?");
            any.bind(1, branch).bindText(2, *only);
            if (any.step()) method = *only;
        } else {
            auto first = call.db.prepare("SELECT MIN(t.payment_method) FROM transactions t WHERE t.branch_id = ?");
            first.bind(1, branch);
            if (first.step() && !first.isNull(0)) method = first.columnText(0);
        }
        while (method) {
            const auto [total, in, out] = cashBoxSums(call.db, branch, *method);
            balance += total;
            income += in;
            expense += out;
            methods.push_back(Json{{"payment_method", *method}, {"total", finiteSum(total)}});
            if (only) break;
            next.bind(1, branch).bindText(2, *method);
            method.reset();
            if (next.step() && !next.isNull(0)) method = next.columnText(0);
            next.reset();
        }
    } else {
        const std::string transfer = std::string("t.customer_name IN ") + kTransferNames + " AND " + kSellsNothing;
        auto statement = call.db.prepare("SELECT t.payment_method, SUM(t.total),"
                                         " SUM(CASE WHEN t.total > 0 AND NOT ("
                                         + transfer
                                         + ") THEN t.total ELSE 0 END),"
                                           " SUM(CASE WHEN t.total < 0 AND NOT ("
                                         + transfer
                                         + ") THEN t.total ELSE 0 END)"
                                           " FROM transactions t WHERE "
                                         + where + " GROUP BY t.payment_method ORDER BY t.payment_method");
        for (std::size_t i = 0; i < binds.size(); ++i) statement.bind(int(i) + 1, binds[i]);
        while (statement.step()) {
            const double total = statement.columnReal(1);
            balance += total;
            income += statement.columnReal(2);
            expense += statement.columnReal(3);
            methods.push_back(Json{{"payment_method", statement.columnText(0)}, {"total", finiteSum(total)}});
        }
    }
    return Json{{"balance", finiteSum(balance)},
                {"income", finiteSum(income)},
                {"expense", finiteSum(expense)},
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
    Json answer{{"count", rows.columnInt(0)},
                {"total", finiteSum(rows.columnReal(1))},
                {"subtotal", finiteSum(rows.columnReal(2))}};
    // Each sale's lines are read from their index alone, next to the sale (in time order, where
    // a list of the sale ids went first before: the same sum, its last binary digits aside). The
    // names beginning "[RETUR]" are those from "[RETUR]" up to "[RETUR^" (']' + 1), which costs
    // less per line than cutting each name.
    auto cost = db.prepare("SELECT TOTAL(i.hpp * i.quantity) FROM transactions t"
                           " JOIN transaction_items i ON i.transaction_id = t.id WHERE "
                           + where + " AND NOT (i.menu_name >= '[RETUR]' AND i.menu_name < '[RETUR^')");
    bindAll(cost);
    cost.step();
    answer["cost"] = finiteSum(cost.columnReal(0));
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

namespace {

// The 0-based bucket of a stored time "yyyy-MM-ddTHH:mm:ss.zzz": its hour, day of month - 1 or
// month - 1, read from the two digits at `at` as CAST(substr(…) AS INTEGER) reads them.
int bucketOf(std::string_view createdAt, std::size_t at, int minus)
{
    int value = 0;
    for (std::size_t i = at; i < at + 2 && i < createdAt.size(); ++i) {
        const char c = createdAt[i];
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
    }
    return value - minus;
}

struct ReportBucket {
    std::int64_t count = 0;
    double total = 0, subtotal = 0, cost = 0;
};

// A line name's tally and the first place it stands in a list newest first: its newest sale and,
// in that sale, its lowest line id.
struct NameTally {
    std::int64_t quantity = 0;
    std::int64_t saleOrdinal = -1; // which sale of this pass last counted the name; -1: none yet
    std::string firstAt;
    std::int64_t firstSale = 0;
    std::int64_t firstLine = 0;
};

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

} // namespace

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
    std::size_t bucketAt = 0;
    int bucketMinus = 0;
    if (bucket && *bucket == "hour") bucketAt = 11;
    else if (bucket && *bucket == "day") bucketAt = 8, bucketMinus = 1;
    else if (bucket && *bucket == "month") bucketAt = 5, bucketMinus = 1;
    else refuse(400, "Parameter bucket harus hour, day atau month");
    const Json branch = queryId(query, "branch_id");
    const std::string start = queryTime(query, "start") + ".000";
    const std::string end = queryTime(query, "end") + ".999";
    // One pass over the period's lines, oldest sale first, each sale's lines together: a sale
    // counts once all its lines are seen, and a name's newest sale is the last one that counts it.
    // The sales themselves come from a second statement in the same order, stepped alongside, so
    // that no line row carries its sale's columns.
    const std::string period = " WHERE t.branch_id = ? AND t.created_at >= ? AND t.created_at <= ?"
                               " ORDER BY t.created_at, t.id";
    auto sales = call.db.prepare("SELECT t.id, t.created_at, t.total, t.subtotal FROM transactions t" + period);
    auto lines = call.db.prepare("SELECT t.id, i.id, i.menu_item_id > 0, i.menu_name, i.quantity, i.hpp * i.quantity"
                                 " FROM transactions t JOIN transaction_items i ON i.transaction_id = t.id"
                                 + period);
    for (Statement* statement : {&sales, &lines}) statement->bind(1, branch).bindText(2, start).bindText(3, end);

    std::map<int, ReportBucket> buckets;
    std::unordered_map<std::string, NameTally, TextHash, std::equal_to<>> names;
    struct PendingLine {
        NameTally* name;
        std::int64_t quantity;
        std::int64_t id;
    };
    std::vector<PendingLine> pending; // the current sale's lines that are not returns
    std::int64_t sale = 0, saleOrdinal = -1;
    std::string saleAt;
    double saleCost = 0;
    bool saleCounts = false;
    auto closeSale = [&] {
        if (saleOrdinal < 0 || !saleCounts) return;
        ReportBucket& into = buckets[bucketOf(saleAt, bucketAt, bucketMinus)];
        ++into.count;
        into.total += sales.columnReal(2);
        into.subtotal += sales.columnReal(3);
        into.cost += saleCost;
        for (const PendingLine& line : pending) {
            NameTally& name = *line.name;
            name.quantity += line.quantity;
            if (name.saleOrdinal != saleOrdinal) {
                name.saleOrdinal = saleOrdinal;
                name.firstAt = saleAt;
                name.firstSale = sale;
                name.firstLine = line.id;
            } else {
                name.firstLine = std::min(name.firstLine, line.id);
            }
        }
    };
    while (lines.step()) {
        const std::int64_t id = lines.columnInt(0);
        if (saleOrdinal < 0 || id != sale) {
            closeSale();
            // Sales without lines are passed over; both statements read one snapshot.
            do {
                if (!sales.step()) throw DatabaseError("the sales and their lines disagree");
            } while (sales.columnInt(0) != id);
            ++saleOrdinal;
            sale = id;
            saleAt = sales.columnTextView(1);
            saleCost = 0;
            saleCounts = true;
            pending.clear();
        }
        if (lines.columnInt(2) == 0) saleCounts = false; // also when NULL
        if (!saleCounts) continue;                       // the rest of a sale that does not count needs no reading
        const std::string_view name = lines.columnTextView(3);
        if (name.substr(0, 7) == "[RETUR]") continue;
        saleCost += lines.columnReal(5);
        auto found = names.find(name);
        if (found == names.end()) found = names.try_emplace(std::string(name)).first;
        pending.push_back({&found->second, lines.columnInt(4), lines.columnInt(1)});
    }
    closeSale();

    Json bucketRows = Json::array();
    for (const auto& [index, sums] : buckets)
        bucketRows.push_back(Json{{"bucket", index},
                                  {"count", sums.count},
                                  {"total", finiteSum(sums.total)},
                                  {"subtotal", finiteSum(sums.subtotal)},
                                  {"cost", finiteSum(sums.cost)}});
    std::vector<const std::pair<const std::string, NameTally>*> counted;
    for (const auto& entry : names)
        if (entry.second.saleOrdinal >= 0) counted.push_back(&entry);
    std::sort(counted.begin(), counted.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    Json lineRows = Json::array();
    for (const auto* entry : counted)
        lineRows.push_back(Json{{"menu_name", entry->first},
                                {"quantity", entry->second.quantity},
                                {"first_at", entry->second.firstAt},
                                {"first_sale", entry->second.firstSale},
                                {"first_line", entry->second.firstLine}});
    return Json{{"buckets", std::move(bucketRows)}, {"lines", std::move(lineRows)}};
}

} // namespace backend
