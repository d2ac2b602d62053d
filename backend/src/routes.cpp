/*
 * Resolves a request's method and path to an entry of a fixed route table. Each pattern is split
 * once into segments, kept in the table's order so that index i means the same route in both. Each
 * request path is split the same way and compared pattern by pattern in table order. The first
 * pattern that fits fixes the outcome: only entries with that same pattern text are then searched
 * for the method, so a later generic "{resource}" entry is never reached for a path an earlier
 * pattern claimed. findRoute turns the outcome into refusals, while matchRoute turns it into a
 * null pointer.
 */
#include "routes.h"

#include "resources.h"

#include <array>
#include <span>
#include <vector>

namespace backend {

namespace {

// Every route of the endpoint script. The first pattern that matches a path decides; a resource's
// own routes therefore stand above the generic "{resource}" ones.
std::span<const Route> routeTable()
{
    using enum RouteKind;
    using enum Quick;
    // A static constexpr array lives for the whole program, so the span returned here and the
    // Route pointers lookup hands out stay valid; shapes() depends on this order.
    static constexpr Route table[] = {
        // method, pattern, kind, quick, handler
        {"GET", "users", Read, Yes, getUserByEmail},
        {"POST", "users", Slow, No, createUser},
        {"GET", "users/{id}", Read, Yes, getRecord},
        {"PUT", "users/{id}", Write, Yes, updateUser},
        {"POST", "verify_password", Slow, No, verifyPasswordRoute},
        {"POST", "reset_data", Write, No, resetData},
        {"GET", "tax_settings", Read, Yes, getTaxSettings},
        {"POST", "tax_settings", Write, Yes, saveTaxSettings},
        {"POST", "upload_image", Slow, No, uploadImage},
        {"POST", "settle_idempotency_key", Write, Yes, settleIdempotencyKey},
        {"GET", "transactions", Read, OpenTable, getTransactions},
        {"POST", "transactions", Write, Yes, createTransaction},
        {"GET", "transactions/{id}", Read, Yes, getTransaction},
        {"PUT", "transactions/{id}/status", Write, Yes, updateTransactionStatus},
        {"GET", "transaction_items", Read, Yes, getTransactionItems},
        {"GET", "transaction_sums", Read, Scan, getTransactionSums},
        {"GET", "sales_sums", Read, Scan, getSalesSums},
        {"GET", "sales_report_sums", Read, Scan, getSalesReportSums},
        {"POST", "transaction_items", Write, Yes, createTransactionItem},
        {"PUT", "transaction_items", Write, Yes, updateTransactionItems},
        {"DELETE", "transaction_items", Write, Yes, deleteTransactionItems},
        {"GET", "delete_transaction", Write, Yes, deleteTransaction},
        {"POST", "update_financial_transaction", Write, Yes, updateFinancialTransaction},
        {"POST", "cash_transfer", Write, No, createCashTransfer},
        {"POST", "stock/update", Write, Yes, stockUpdate},
        {"POST", "stock/settings", Write, Yes, stockSettings},
        {"GET", "stock/history", Read, Scan, stockHistory},
        {"PUT", "stock/log/{id}", Write, No, stockLogUpdate},
        {"DELETE", "stock/log/{id}", Write, No, stockLogDelete},
        {"GET", "menu_modifiers", Read, Yes, getMenuModifiers},
        {"POST", "menu_modifiers", Write, Yes, addMenuModifier},
        {"DELETE", "menu_modifiers", Write, Yes, deleteMenuModifiers},
        {"GET", "recipes", Read, Yes, listRecordsRoute},
        {"POST", "recipes", Write, Yes, createRecord},
        {"DELETE", "recipes", Write, Yes, deleteRecipes},
        {"GET", "customers", Read, No, listRecordsRoute},
        {"POST", "customers", Write, Yes, createCustomer},
        {"GET", "customers/{id}", Read, Yes, getRecord},
        {"PUT", "customers/{id}", Write, Yes, updateCustomer},
        {"DELETE", "customers/{id}", Write, Yes, deleteRecordRoute},
        {"GET", "{resource}", Read, FewRows, listRecordsRoute},
        {"POST", "{resource}", Write, Yes, createRecord},
        {"GET", "{resource}/{id}", Read, Yes, getRecord},
        {"PUT", "{resource}/{id}", Write, Yes, updateRecord},
        {"DELETE", "{resource}/{id}", Write, Yes, deleteRecordRoute},
    };
    return table;
}

constexpr std::size_t maxSegments = 4;
using Segments = std::array<std::string_view, maxSegments>;

// Splits into at most maxSegments; answers the count, or maxSegments + 1 when there are more.
std::size_t segmentsOf(std::string_view path, Segments& out)
{
    std::size_t count = 0;
    while (true) {
        const auto slash = path.find('/');
        // The limit is checked only when another segment is due. So "a/b/c/d" gives 4 while
        // "a/b/c/d/e" stops at the fifth and answers 5. An empty path gives one empty segment, and
        // "users/" gives 2 with an empty last one.
        if (count == maxSegments) return maxSegments + 1;
        out[count++] = path.substr(0, slash);
        if (slash == std::string_view::npos) return count;
        path.remove_prefix(slash + 1);
    }
}

// As parseStrictId would find, without making a string of it.
bool isId(std::string_view text)
{
    // Eighteen digits at most keep every accepted id below the signed 64-bit limit, which has 19
    // digits. Leading zeros pass, but a sign or a space does not.
    if (text.empty() || text.size() > 18) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Yes and BadId both mean the shape matched; BadId lets the bad id be reported ahead of any method
// check.
enum class Fit { No, Yes, BadId };

// A pattern split once into its segments.
struct Shape {
    Segments segments;
    std::size_t count;
};

const std::vector<Shape>& shapes()
{
    // Built once on first use, since a function-local static is initialized only once, even across
    // threads. It follows routeTable's order so that lookup can pair shapes()[i] with table[i].
    static const std::vector<Shape> list = [] {
        std::vector<Shape> made;
        for (const Route& route : routeTable()) {
            Shape shape{};
            shape.count = segmentsOf(route.pattern, shape.segments);
            made.push_back(shape);
        }
        return made;
    }();
    return list;
}

bool isResource(std::string_view name)
{
    for (const Resource& resource : resources())
        if (resource.path == name) return true;
    return false;
}

// Whether the path has the pattern's shape; BadId when it has, but a "{id}" segment is no id.
Fit fits(const Shape& shape, const Segments& parts, std::size_t count, std::string_view& badId)
{
    if (shape.count != count) return Fit::No;
    bool bad = false;
    // A bad id does not end the loop: a later literal that differs still answers No, so BadId
    // means every other segment fits. Only the first bad segment is kept in badId.
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view want = shape.segments[i];
        if (want == "{resource}") {
            if (!isResource(parts[i])) return Fit::No;
        } else if (want == "{id}") {
            if (!bad && !isId(parts[i])) {
                bad = true;
                badId = parts[i];
            }
        } else if (want != parts[i]) {
            return Fit::No;
        }
    }
    return bad ? Fit::BadId : Fit::Yes;
}

struct Lookup {
    const Route* route = nullptr; // the entry for the method
    bool matched = false;         // some pattern matched
    Fit fit = Fit::No;
    std::string_view badId; // with Fit::BadId
};

Lookup lookup(std::string_view method, std::string_view path)
{
    Segments parts;
    const std::size_t count = segmentsOf(path, parts);
    Lookup found;
    // More than four segments fit no pattern, so found stays unmatched and findRoute answers 404.
    if (count > maxSegments) return found;
    const auto table = routeTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const Route& route = table[i];
        // Patterns are tried only until one fits. After that, fit and badId stay as that pattern
        // gave them, and later entries count only when their pattern text is the same.
        if (!found.matched) {
            found.fit = fits(shapes()[i], parts, count, found.badId);
            if (found.fit == Fit::No) continue;
            found.matched = true;
        } else if (route.pattern != found.route->pattern) {
            continue;
        }
        // This also keeps found.route non-null for the pattern comparison above once matched is
        // true.
        if (!found.route) found.route = &route; // the pattern's first entry, until the method's is found
        // A HEAD is its GET without the body; a GET that writes has none, since a HEAD changes nothing.
        if (route.method == method || (method == "HEAD" && route.method == "GET" && route.kind == RouteKind::Read)) {
            // A HEAD to "delete_transaction", whose GET is a Write, finds no entry and so ends in
            // 405.
            found.route = &route;
            return found;
        }
    }
    // A pattern matched but none of its entries had the method: matched stays true and route is
    // null, which findRoute reports as 405.
    found.route = nullptr;
    return found;
}

} // namespace

// Unlike segmentsOf, this has no limit and copies each segment; an empty path gives one empty
// string.
std::vector<std::string> splitPath(std::string_view path)
{
    std::vector<std::string> parts;
    while (true) {
        const auto slash = path.find('/');
        parts.emplace_back(path.substr(0, slash));
        if (slash == std::string_view::npos) return parts;
        path.remove_prefix(slash + 1);
    }
}

const Route* matchRoute(std::string_view method, std::string_view path)
{
    const Lookup found = lookup(method, path);
    // A BadId match is treated like no match at all.
    return found.fit == Fit::Yes ? found.route : nullptr;
}

const Route& findRoute(std::string_view method, std::string_view path)
{
    const Lookup found = lookup(method, path);
    if (!found.matched) refuse(404, "Endpoint tidak ditemukan: " + std::string(path));
    // The path's ids are read before its method is looked at.
    if (found.fit == Fit::BadId) refuse(400, "ID tidak valid: " + std::string(found.badId));
    // Example: "PATCH customers/5" fits "customers/{id}", which has no PATCH entry. The later
    // "{resource}/{id}" entries have other pattern text and are not searched, so the answer is
    // 405.
    if (!found.route) refuse(405, "Metode " + std::string(method) + " tidak didukung untuk " + std::string(path));
    return *found.route;
}

} // namespace backend
