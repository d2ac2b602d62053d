#pragma once

#include "api_values.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace backend {

// Whether the server answers only what the protocol defines: no narrowing and no sums, as a back
// end without them would (set once at start, before serving).
void setProtocolOnly(bool only);
bool protocolOnly();

// What a client may add to a list of sales so that it is sent only the rows it will keep:
// "payment_method" (one cash box, exactly), "customer_names" (any of these names, joined by ","),
// "limit" (the newest rows only) and "offset" (after skipping this many of them, with a limit). A
// client applies its own test to what comes back, so a server that ignores them answers the same
// screens, only with more bytes.
// Adds the conditions to `where` and their values to `binds`; answers the page, if any.
struct SalesPage {
    std::int64_t limit = 0;
    std::int64_t offset = 0;
};
std::optional<SalesPage> narrowSalesList(const QueryMap& query, std::string& where, std::vector<Json>& binds);
// " AND t.customer_name IN (…)" (or NOT IN) for names joined by ","; refuses too many.
void narrowCustomerNames(const std::string& joined, bool exclude, std::string& where, std::vector<Json>& binds);
// The period of "start" and "end", whole seconds, both included.
void narrowSalesPeriod(const QueryMap& query, std::string& where, std::vector<Json>& binds);

} // namespace backend
