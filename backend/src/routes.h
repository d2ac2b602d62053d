#pragma once

#include "api_values.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <string_view>
#include <vector>

namespace backend {

class FailedSignIns;

// How a route runs. Read: in one snapshot that cannot write. Write: in one transaction, writers
// taking turns. Slow: on threads of its own (password hashing, image decoding), opening its own
// transactions.
enum class RouteKind { Read, Write, Slow };

// Whether a read may run on the socket's thread without holding up other requests: it touches a
// handful of rows whatever the size of the restaurant's history (one record, one sale, the set-up
// lists). Lists that grow with time and slow routes may not. No write runs there, since each waits
// for the disk: a write's entry says only how small it is.
enum class Quick {
    No,
    Yes,
    OpenTable, // one open table's sale when the query names the table, else a list of sales as Scan
    FewRows,   // a resource's list, when the resource is one set up by hand: a few dozen rows at most
    Scan,      // rows of a period or of a whole history, listed or summed: a big read (Api::isBigRead)
};

// One request as a handler sees it. A handler answers the reply's data, or sets rawReply to the
// whole answer written straight as text.
struct RouteCall {
    Database& db;
    const std::vector<std::string>& parts; // the path's segments, still percent-encoded
    const QueryMap& query;
    const Json& body;
    FailedSignIns& failedSignIns;
    const QString& uploadsDir;
    const QString& publicBase;
    const ApiLimits& limits;
    int status = 200;
    QByteArray rawReply;
    QByteArray headers;                      // header lines of the answer besides the usual ones, each ending in "\r\n"
    std::chrono::milliseconds replyDelay{0}; // how long a refusal is held back

    // The path's segment `index` as an id (the table checked it when it matched).
    std::int64_t pathId(std::size_t index) const { return backend::pathId(parts[index]); }
};

using RouteHandler = Json (*)(RouteCall&);

// One entry of the route table. A pattern's segments are literal, "{id}" (a record id) or
// "{resource}" (any resource the generic record routes serve).
struct Route {
    std::string_view method;
    std::string_view pattern;
    RouteKind kind;
    Quick quick;
    RouteHandler handler;
};

// The route for a request: the entries of the first pattern that matches the path, by method.
// Refuses with 404 when no pattern matches, 405 when the pattern has no entry for the method, and
// 400 when a "{id}" segment is not an id.
const Route& findRoute(std::string_view method, std::string_view path);
// As findRoute, or none instead of a refusal.
const Route* matchRoute(std::string_view method, std::string_view path);

std::vector<std::string> splitPath(std::string_view path);

// Handlers, by resource file.
// routes_records.cpp: any resource of the table in resources.cpp
Json listRecordsRoute(RouteCall& call);
Json createRecord(RouteCall& call);
Json getRecord(RouteCall& call);
Json updateRecord(RouteCall& call);
Json deleteRecordRoute(RouteCall& call);
Json createCustomer(RouteCall& call);
Json updateCustomer(RouteCall& call);
// routes_sales.cpp
Json getTransactions(RouteCall& call);
Json createTransaction(RouteCall& call);
Json getTransaction(RouteCall& call);
Json updateTransactionStatus(RouteCall& call);
Json getTransactionItems(RouteCall& call);
Json createTransactionItem(RouteCall& call);
Json updateTransactionItems(RouteCall& call);
Json deleteTransactionItems(RouteCall& call);
// routes_sales_summaries.cpp
Json getTransactionSums(RouteCall& call);
Json getSalesSums(RouteCall& call);
Json getSalesReportSums(RouteCall& call);
// routes_cash_book.cpp
Json deleteTransaction(RouteCall& call);
Json updateFinancialTransaction(RouteCall& call);
Json createCashTransfer(RouteCall& call);
// routes_stock.cpp
Json stockUpdate(RouteCall& call);
Json stockSettings(RouteCall& call);
Json stockHistory(RouteCall& call);
Json stockLogUpdate(RouteCall& call);
Json stockLogDelete(RouteCall& call);
// routes_accounts.cpp
Json getUserByEmail(RouteCall& call);
Json createUser(RouteCall& call);
Json updateUser(RouteCall& call);
Json verifyPasswordRoute(RouteCall& call);
Json resetData(RouteCall& call);
Json getTaxSettings(RouteCall& call);
Json saveTaxSettings(RouteCall& call);
// routes_catalog.cpp
Json getMenuModifiers(RouteCall& call);
Json addMenuModifier(RouteCall& call);
Json deleteMenuModifiers(RouteCall& call);
Json deleteRecipes(RouteCall& call);
// routes_uploads.cpp
Json uploadImage(RouteCall& call);
// idempotency.cpp
Json settleIdempotencyKey(RouteCall& call);

} // namespace backend
