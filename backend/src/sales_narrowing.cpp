/*
 * Turns a sales list's query keys into conditions appended to a caller's WHERE text and values
 * appended to its binds, and answers the requested page, if any. Every condition begins with " AND
 * ", so the caller's where must already hold a condition. A process-wide flag, set before serving,
 * makes narrowSalesList add nothing and answer no page.
 */
#include "sales_narrowing.h"

namespace backend {

namespace {

// A page of the home list is a hundred rows; a larger limit gains nothing over the whole list.
constexpr std::int64_t kMaxLimit = 10000;

// Empty pieces are kept: "a,,b" gives "a", "" and "b", and an empty string gives one empty name.
std::vector<std::string> splitNames(const std::string& joined)
{
    std::vector<std::string> names;
    std::size_t from = 0;
    while (true) {
        const std::size_t comma = joined.find(',', from);
        names.push_back(joined.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return names;
}

bool protocolOnlyMode = false;

} // namespace

void setProtocolOnly(bool only)
{
    protocolOnlyMode = only;
}

bool protocolOnly()
{
    return protocolOnlyMode;
}

void narrowCustomerNames(const std::string& joined, bool exclude, std::string& where, std::vector<Json>& binds)
{
    const std::vector<std::string> names = splitNames(joined);
    // Each name becomes one bound parameter, so at most 64 of them are added.
    if (names.size() > 64) refuse(400, "Daftar nama terlalu panjang");
    where += exclude ? " AND t.customer_name NOT IN (" : " AND t.customer_name IN (";
    for (std::size_t i = 0; i < names.size(); ++i) {
        where += i == 0 ? "?" : ",?";
        binds.emplace_back(names[i]);
    }
    where += ")";
}

void narrowSalesPeriod(const QueryMap& query, std::string& where, std::vector<Json>& binds)
{
    // Whole seconds: the end of a day is sent as "…T23:59:59.000" and must include that second.
    if (queryValue(query, "start")) {
        where += " AND t.created_at >= ?";
        // Start takes ".000" and end takes ".999", so every millisecond of the end second falls
        // inside the period.
        binds.emplace_back(queryTime(query, "start") + ".000");
    }
    if (queryValue(query, "end")) {
        where += " AND t.created_at <= ?";
        binds.emplace_back(queryTime(query, "end") + ".999");
    }
}

std::optional<SalesPage> narrowSalesList(const QueryMap& query, std::string& where, std::vector<Json>& binds)
{
    // In protocol-only mode the query adds neither conditions nor a page.
    if (protocolOnlyMode) return std::nullopt;
    if (const auto* method = queryValue(query, "payment_method")) {
        where += " AND t.payment_method = ?";
        binds.emplace_back(*method);
    }
    if (const auto* joined = queryValue(query, "customer_names")) narrowCustomerNames(*joined, false, where, binds);
    // Without a limit there is no page, and an offset given alone is ignored.
    if (!queryValue(query, "limit")) return std::nullopt;
    SalesPage page{queryId(query, "limit"), 0};
    if (page.limit > kMaxLimit) refuse(400, "Parameter limit tidak valid");
    // An offset of "0" is not parsed, since page.offset already starts at 0.
    if (const auto* offset = queryValue(query, "offset"); offset && *offset != "0")
        page.offset = queryId(query, "offset");
    return page;
}

} // namespace backend
