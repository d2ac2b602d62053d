// ApiService: transactions, their lines, and the cash-book entry edits.
#include "services/api_service.h"

#include "utils/time_text.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QSet>
#include <QThreadPool>

#include <QCoro/QCoroFuture>

#include <exception>
#include <memory>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// The outcome of a read on a worker thread: either rows or the exception the read threw. It is
// carried back to the awaiting coroutine so the exception can be rethrown on that coroutine's
// side.
struct TransactionListRead {
    std::vector<Transaction> rows;
    std::exception_ptr error;
};

// A year of sales is megabytes of reply and parse tree, freed again once its rows are read. glibc
// keeps freed memory in the arena of the thread that used it, so without this a reader thread
// would hold the size of the largest list it ever read for as long as the till runs.
void returnFreedMemory()
{
#ifdef __GLIBC__
    // With a pad of 0, no extra free memory is kept back at the top of the heap. On other C
    // libraries the call is compiled out.
    malloc_trim(0);
#endif
}

// A year of sales takes far longer to read than a frame lasts: the reading runs on a worker, and
// the records come back behind a pointer so the UI thread never copies them.
QFuture<std::shared_ptr<TransactionListRead>> readOffThread(HttpReply reply, std::size_t rowLimit)
{
    // The promise is shared between this function and the worker lambda, so it stays alive until
    // the worker finishes it, even after the future has been returned.
    auto promise = std::make_shared<QPromise<std::shared_ptr<TransactionListRead>>>();
    QFuture<std::shared_ptr<TransactionListRead>> future = promise->future();
    // The future is marked as started before the work is queued; the worker then adds the result
    // and finishes it.
    promise->start();
    // The lambda is mutable so that the reply can be moved out of its capture.
    ApiService::readingThreads()->start([promise, reply = std::move(reply), rowLimit]() mutable {
        auto read = std::make_shared<TransactionListRead>();
        {
            // Moving the reply into a local inside this block destroys it when the block closes.
            // Its body and parse are therefore already freed before returnFreedMemory runs.
            const HttpReply body = std::move(reply);
            try {
                read->rows = ApiService::readTransactionReply(body, rowLimit);
            } catch (...) {
                read->error = std::current_exception();
            }
        }
        returnFreedMemory();
        // The result is added before finish(), so an awaiter woken by the finish finds a value.
        // The shared pointer is never null: either rows or error has been filled.
        promise->addResult(std::move(read));
        promise->finish();
    });
    return future;
}

// ownerKey names the id the range belongs to, "user_id" or "branch_id" in the callers here, and
// both times go out through toTimeText. For example, rangeQuery("branch_id", 5, s, e) gives
// branch_id=5, start and end.
QueryPairs rangeQuery(const char* ownerKey, int ownerId, const QDateTime& start, const QDateTime& end)
{
    return {{QLatin1String(ownerKey), QString::number(ownerId)},
            {QStringLiteral("start"), toTimeText(start)},
            {QStringLiteral("end"), toTimeText(end)}};
}

// For example, statusPath(12) gives "transactions/12/status". Both status updates PUT to this
// path.
QString statusPath(int id)
{
    return QStringLiteral("transactions/%1/status").arg(id);
}

} // namespace

// Lazily builds one pool capped at two threads, so further reads queue. The pool is parented to
// the application object and is deleted with it; QPointer sees the deletion, and a later call
// builds a new pool.
QThreadPool* ApiService::readingThreads()
{
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(2);
    }
    return pool;
}

// Sends the GET itself instead of calling _get, so that readTransactionReply can parse the raw
// reply on a worker instead of on the calling thread. A parse error is rethrown here, and rows
// without lines are then filled in.
QCoro::Task<std::vector<Transaction>> ApiService::_getTransactionList(QueryPairs query, std::size_t rowLimit)
{
    HttpRequest request = _request(QByteArrayLiteral("GET"), _uri(QStringLiteral("transactions"), query), std::nullopt);
    HttpReply reply = co_await HttpTransport::send(std::move(request));
    const std::shared_ptr<TransactionListRead> read = co_await readOffThread(std::move(reply), rowLimit);
    // Rethrown on the coroutine's side, so a caller of the task sees the parse failure as an
    // ordinary exception.
    if (read->error) std::rethrow_exception(read->error);
    co_return co_await _withMissingLines(std::move(read->rows));
}

// Only a row with an id and no lines is filled; a row without an id is returned as it came.
// getTransactionItems turns any failure into an empty list, so a failed fill leaves that row
// without lines instead of failing the whole list.
QCoro::Task<std::vector<Transaction>> ApiService::_withMissingLines(std::vector<Transaction> transactions)
{
    // Rows that came without their lines get them one request after another, so a long list
    // never opens a burst of connections at once.
    for (Transaction& transaction : transactions)
        if (transaction.items.empty() && transaction.id)
            transaction.items = co_await getTransactionItems(*transaction.id);
    co_return transactions;
}

QCoro::Task<std::vector<Transaction>> ApiService::getTransactionsByDateRange(int userId, QDateTime start, QDateTime end)
{
    // Every row in the range, uncapped: the maximum size_t passed as rowLimit stands for "no
    // limit" here and in the other callers.
    return _getTransactionList(rangeQuery("user_id", userId, start, end), std::numeric_limits<std::size_t>::max());
}

QCoro::Task<std::vector<Transaction>> ApiService::getTransactionsByBranchId(int branchId, std::size_t rowLimit)
{
    // The maximum size_t means no limit. Any other value, for example 50, goes out as limit=50 and
    // is also passed to readTransactionReply as the row cap.
    QueryPairs query{{QStringLiteral("branch_id"), QString::number(branchId)}};
    // The newest rows only: a back end that knows "limit" sends no more than are kept.
    if (rowLimit != std::numeric_limits<std::size_t>::max())
        query.emplace_back(QStringLiteral("limit"), QString::number(rowLimit));
    return _getTransactionList(std::move(query), rowLimit);
}

namespace {

// Builds the branch query, adding each narrowing only when it is set: an unset start, end or
// payment method, or an empty customer list, leaves that key out. Customer names are joined with
// commas, so {"A", "B"} becomes customer_names=A,B.
QueryPairs narrowedQuery(int branchId, const ApiService::BranchNarrowing& narrowing)
{
    QueryPairs query{{QStringLiteral("branch_id"), QString::number(branchId)}};
    if (narrowing.start) query.emplace_back(QStringLiteral("start"), toTimeText(*narrowing.start));
    if (narrowing.end) query.emplace_back(QStringLiteral("end"), toTimeText(*narrowing.end));
    if (narrowing.paymentMethod) query.emplace_back(QStringLiteral("payment_method"), *narrowing.paymentMethod);
    if (!narrowing.customerNames.isEmpty())
        query.emplace_back(QStringLiteral("customer_names"), narrowing.customerNames.join(QLatin1Char(',')));
    // The offset is sent only together with a limit; without a limit, any offset that was set is
    // dropped.
    if (narrowing.limit) {
        query.emplace_back(QStringLiteral("limit"), QString::number(*narrowing.limit));
        query.emplace_back(QStringLiteral("offset"), QString::number(narrowing.offset));
    }
    return query;
}

} // namespace

QCoro::Task<std::vector<Transaction>> ApiService::getBranchTransactions(int branchId, BranchNarrowing narrowing)
{
    // A negative limit is clamped to zero rows before the conversion, since a negative int turned
    // into size_t would become a huge cap. For example, -5 becomes 0. No limit means the maximum
    // size_t.
    const std::size_t rows = narrowing.limit ? std::size_t(std::max(0, *narrowing.limit))
                                             : std::numeric_limits<std::size_t>::max();
    return _getTransactionList(narrowedQuery(branchId, narrowing), rows);
}

// Returns nullopt without a request once a route has answered 404 or 405, and otherwise returns
// the unwrapped data. The set is static, so it is shared by every ApiService and never cleared: a
// route remembered as missing stays skipped for the rest of the run.
QCoro::Task<std::optional<Json>> ApiService::_getIfOffered(QString path, QueryPairs query)
{
    // A back end without the read says so once (404 or 405); the address tells which back end.
    static QSet<QString> missing;
    const QUrl url = _uri(path, query);
    // The key is the full address without its query, so the same path on another host is
    // remembered separately.
    const QString route = url.adjusted(QUrl::RemoveQuery).toString();
    if (missing.contains(route)) co_return std::nullopt;
    HttpReply reply = co_await HttpTransport::send(_request(QByteArrayLiteral("GET"), url, std::nullopt));
    // Other error statuses are not remembered; they go on to _unwrap, which decides whether they
    // throw.
    if (reply.statusCode == 404 || reply.statusCode == 405) {
        missing.insert(route);
        co_return std::nullopt;
    }
    co_return _unwrap(reply);
}

QCoro::Task<std::optional<BranchSums>> ApiService::getBranchSums(int branchId)
{
    // Sums over the whole branch, with no narrowing applied.
    return getBranchSums(branchId, BranchNarrowing{});
}

QCoro::Task<std::optional<BranchSums>> ApiService::getBranchSums(int branchId, BranchNarrowing narrowing)
{
    // Totals ignore paging: clearing limit makes narrowedQuery send neither limit nor offset, so
    // the sums cover every matching row.
    narrowing.limit.reset();
    QueryPairs query = narrowedQuery(branchId, narrowing);
    const std::optional<Json> data = co_await _getIfOffered(QStringLiteral("transaction_sums"), std::move(query));
    if (!data) co_return std::nullopt;
    requireObject(*data, "data");
    BranchSums sums;
    sums.sums.balance = requiredField(*data, "balance", readNumber);
    sums.sums.income = requiredField(*data, "income", readNumber);
    sums.sums.expense = requiredField(*data, "expense", readNumber);
    const Json* methods = fieldValue(*data, "payment_methods");
    // Unlike the optional newest fields in getSalesSums, payment_methods is required: if it is
    // missing or not a list, the whole result throws. Each entry must then be an object with a
    // string and a number.
    if (!methods || !methods->is_array()) throw FormatError("payment_methods must be a list");
    for (const Json& row : *methods) {
        requireObject(row, "a payment-method total");
        sums.byPaymentMethod.push_back(
            {requiredField(row, "payment_method", readString), requiredField(row, "total", readNumber)});
    }
    co_return sums;
}

QCoro::Task<std::optional<SalesReportSums>> ApiService::getSalesReportSums(int branchId, ReportPeriod period)
{
    QueryPairs query = rangeQuery("branch_id", branchId, period.wireStart(), period.wireEnd());
    // Daily periods are bucketed by hour and monthly periods by day; any other kind is bucketed by
    // month.
    const QString bucket = period.kind == PeriodKind::Daily     ? QStringLiteral("hour")
                           : period.kind == PeriodKind::Monthly ? QStringLiteral("day")
                                                                : QStringLiteral("month");
    query.emplace_back(QStringLiteral("bucket"), bucket);
    const std::optional<Json> data = co_await _getIfOffered(QStringLiteral("sales_report_sums"), std::move(query));
    if (!data) co_return std::nullopt;
    requireObject(*data, "data");
    SalesReportSums sums;
    const Json* buckets = fieldValue(*data, "buckets");
    const Json* lines = fieldValue(*data, "lines");
    // Both lists must be present and be arrays. If either is missing, the whole report throws
    // FormatError instead of coming back partial.
    if (!buckets || !buckets->is_array() || !lines || !lines->is_array())
        throw FormatError("buckets and lines must be lists");
    for (const Json& row : *buckets) {
        requireObject(row, "a bucket");
        sums.buckets.push_back({requiredField(row, "bucket", readStrictInt),
                                requiredField(row, "count", readStrictInt64), requiredField(row, "total", readNumber),
                                requiredField(row, "subtotal", readNumber), requiredField(row, "cost", readNumber)});
    }
    for (const Json& row : *lines) {
        requireObject(row, "a line");
        // first_at must parse through parseTimeText; text it cannot read throws instead of being
        // skipped.
        const std::optional<QDateTime> at = parseTimeText(requiredField(row, "first_at", readString));
        if (!at) throw FormatError("\"first_at\" must be a date and time");
        sums.lines.push_back(
            {requiredField(row, "menu_name", readString), requiredField(row, "quantity", readStrictInt64), *at,
             requiredField(row, "first_sale", readStrictInt), requiredField(row, "first_line", readStrictInt)});
    }
    co_return sums;
}

QCoro::Task<std::optional<SalesSums>> ApiService::getSalesSums(int branchId, QDateTime start, QDateTime end,
                                                               QStringList excludedNames)
{
    QueryPairs query = rangeQuery("branch_id", branchId, start, end);
    // exclude_names is always sent, including when no names are excluded.
    query.emplace_back(QStringLiteral("exclude_names"), excludedNames.join(QLatin1Char(',')));
    const std::optional<Json> data = co_await _getIfOffered(QStringLiteral("sales_sums"), std::move(query));
    if (!data) co_return std::nullopt;
    requireObject(*data, "data");
    SalesSums sums;
    sums.count = requiredField(*data, "count", readStrictInt64);
    sums.total = requiredField(*data, "total", readNumber);
    sums.subtotal = requiredField(*data, "subtotal", readNumber);
    sums.cost = requiredField(*data, "cost", readNumber);
    // newest_created_at is optional, but when present it must parse, and newest_id then becomes
    // required. When it is absent, neither newest field is filled here.
    if (const Json* at = fieldValue(*data, "newest_created_at")) {
        sums.newestAt = parseTimeText(readString(*at, "newest_created_at"));
        if (!sums.newestAt) throw FormatError("\"newest_created_at\" must be a date and time");
        sums.newestId = requiredField(*data, "newest_id", readStrictInt);
    }
    co_return sums;
}

QCoro::Task<std::vector<Transaction>> ApiService::getTransactionsByBranchAndDateRange(int branchId, QDateTime start,
                                                                                      QDateTime end)
{
    return _getTransactionList(rangeQuery("branch_id", branchId, start, end), std::numeric_limits<std::size_t>::max());
}

// Looks up a table's open sale by filtering on the status "Menunggu". The reply data must be a
// single object; anything else, and every exception, gives nullopt. Lines are read only when an
// "items" field is present.
QCoro::Task<std::optional<Transaction>> ApiService::getActiveTransactionByTable(int branchId, QString tableName)
{
    try {
        QueryPairs query{{QStringLiteral("branch_id"), QString::number(branchId)},
                         {QStringLiteral("table_name"), tableName},
                         {QStringLiteral("status"), QStringLiteral("Menunggu")}};
        const Json data = co_await _get(QStringLiteral("transactions"), std::move(query));
        if (!data.is_object()) co_return std::nullopt;
        Transaction transaction = Transaction::fromMap(data);
        if (const Json* items = fieldValue(data, "items")) transaction.items = readTransactionItems(*items);
        co_return transaction;
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<Transaction> ApiService::createTransaction(Transaction transaction, QString idempotencyKey)
{
    // Drops the replay and echo flags and keeps only the sale.
    co_return (co_await createTransactionWithKey(std::move(transaction), std::move(idempotencyKey))).value;
}

QCoro::Task<KeyedAnswer<Transaction>> ApiService::createTransactionWithKey(Transaction transaction,
                                                                           QString idempotencyKey)
{
    // The key goes to _postOnce together with the body, and its replayed and keyEchoed flags are
    // passed through untouched.
    const KeyedAnswer<Json> answer = co_await _postOnce(QStringLiteral("transactions"),
                                                        transactionRequestBody(transaction), idempotencyKey);
    co_return KeyedAnswer<Transaction>{_createdSale(answer.value), answer.replayed, answer.keyEchoed};
}

// Any read failure becomes SaleStoredButUnreadable. It carries the id only when "id" is an
// integer: {"id": 17} with a bad line gives 17, while {"id": "17"} gives no id.
Transaction ApiService::_createdSale(const Json& data)
{
    // The sale is stored: any failure must say so, or the cashier would store it again.
    try {
        return readTransactionWithItems(data);
    } catch (const std::exception&) {
        const Json* id = fieldValue(data, "id");
        const bool readableId = id && id->is_number_integer();
        throw SaleStoredButUnreadable(readableId ? std::optional<int>(readStrictInt(*id, "id")) : std::nullopt);
    }
}

// Reads a sale from an answer kept under its key. An envelope that cannot be opened throws
// SaleStoredButUnreadable without an id; otherwise the same reading as for a fresh reply applies.
Transaction ApiService::storedSaleOf(const KeptUnderKey& kept)
{
    Json data;
    try {
        data = _envelopeData(kept.answer, kept.status);
    } catch (const std::exception&) {
        throw SaleStoredButUnreadable(std::nullopt);
    }
    return _createdSale(data);
}

QCoro::Task<CashTransfer> ApiService::createCashTransfer(Transaction outgoing, Transaction incoming,
                                                         QString idempotencyKey)
{
    co_return (co_await createCashTransferWithKey(std::move(outgoing), std::move(incoming), std::move(idempotencyKey)))
        .value;
}

QCoro::Task<KeyedAnswer<CashTransfer>> ApiService::createCashTransferWithKey(Transaction outgoing, Transaction incoming,
                                                                             QString idempotencyKey)
{
    Json body = Json::object();
    // Both halves go in one body, sent under one key in a single POST.
    body["outgoing"] = transactionRequestBody(outgoing);
    body["incoming"] = transactionRequestBody(incoming);
    const KeyedAnswer<Json> answer = co_await _postOnce(QStringLiteral("cash_transfer"), std::move(body),
                                                        idempotencyKey);
    co_return KeyedAnswer<CashTransfer>{_createdTransfer(answer.value), answer.replayed, answer.keyEchoed};
}

// Any failure, including a missing half or data that is not an object, becomes
// TransferStoredButUnreadable, which carries no id.
CashTransfer ApiService::_createdTransfer(const Json& data)
{
    // Both halves are stored: a reply that cannot be read must not invite a resend.
    try {
        requireObject(data, "data");
        const Json* out = fieldValue(data, "outgoing");
        const Json* in = fieldValue(data, "incoming");
        if (!out || !in) throw FormatError("missing transfer halves");
        return CashTransfer{readTransactionWithItems(*out), readTransactionWithItems(*in)};
    } catch (const std::exception&) {
        throw TransferStoredButUnreadable();
    }
}

// Mirrors storedSaleOf for transfers: an envelope that fails to open and data that fails to read
// both end in TransferStoredButUnreadable.
CashTransfer ApiService::storedTransferOf(const KeptUnderKey& kept)
{
    Json data;
    try {
        data = _envelopeData(kept.answer, kept.status);
    } catch (const std::exception&) {
        throw TransferStoredButUnreadable();
    }
    return _createdTransfer(data);
}

// Returns the row count from the reply. updateTransactionForReturn uses the same path but discards
// the reply.
QCoro::Task<int> ApiService::updateTransactionStatus(int id, QString status)
{
    Json body = Json::object();
    body["status"] = status.toStdString();
    const Json data = co_await _put(statusPath(id), std::move(body));
    co_return _rowsAffected(data);
}

// Uses the same path as updateTransactionStatus, with the recomputed amounts added to the body.
// The reply is not read, so a caller learns of failure only through exceptions.
QCoro::Task<> ApiService::updateTransactionForReturn(int id, QString status, double subtotal, double total,
                                                     double totalProfit)
{
    Json body = Json::object();
    body["status"] = status.toStdString();
    body["subtotal"] = subtotal;
    body["total"] = total;
    body["total_profit"] = totalProfit;
    co_await _put(statusPath(id), std::move(body));
}

QCoro::Task<> ApiService::deleteTransaction(int id)
{
    QueryPairs query{{QStringLiteral("id"), QString::number(id)}};
    // A GET that deletes: sent once, as every write.
    HttpRequest request = _request(QByteArrayLiteral("GET"), _uri(QStringLiteral("delete_transaction"), query),
                                   std::nullopt);
    request.sendOnce = true;
    // _unwrap still checks the reply, so a refusal from the back end throws even though no data is
    // used.
    _unwrap(co_await HttpTransport::send(std::move(request)));
}

// Edits a cash-book entry by id. All four fields are sent in every request; this method cannot
// send a partial edit.
QCoro::Task<> ApiService::updateFinancialTransaction(int id, double nominal, QString category, QString note)
{
    Json body = Json::object();
    body["id"] = id;
    body["nominal"] = nominal;
    body["category"] = category.toStdString();
    body["note"] = note.toStdString();
    co_await _post(QStringLiteral("update_financial_transaction"), std::move(body));
}

// ---- Lines ------------------------------------------------------------------------------------

QCoro::Task<std::vector<TransactionItem>> ApiService::getTransactionItems(int transactionId)
{
    try {
        QueryPairs query{{QStringLiteral("transaction_id"), QString::number(transactionId)}};
        const Json data = co_await _get(QStringLiteral("transaction_items"), std::move(query));
        // Any failure gives an empty list instead of an exception. _withMissingLines depends on
        // this when it fills rows one by one.
        co_return _recordList<TransactionItem>(data);
    } catch (...) {
        co_return std::vector<TransactionItem>{};
    }
}

QCoro::Task<int> ApiService::insertTransactionItem(Json data)
{
    return _createRow("transaction_items", std::move(data));
}

// Filters on transaction, menu id and name together. The data must be one object; anything else,
// or any exception, gives nullopt.
QCoro::Task<std::optional<Json>> ApiService::getTransactionItemByName(int transactionId, int menuItemId,
                                                                      QString menuName)
{
    try {
        QueryPairs query{{QStringLiteral("transaction_id"), QString::number(transactionId)},
                         {QStringLiteral("menu_item_id"), QString::number(menuItemId)},
                         {QStringLiteral("menu_name"), menuName}};
        const Json data = co_await _get(QStringLiteral("transaction_items"), std::move(query));
        if (!data.is_object()) co_return std::nullopt;
        co_return data;
    } catch (...) {
        co_return std::nullopt;
    }
}

// The line is identified by transaction and menu item instead of by its own id, so the PUT goes to
// the collection path with both ids in the body.
QCoro::Task<> ApiService::updateTransactionItemByMenuId(int menuItemId, int quantity, int transactionId, double profit)
{
    Json body = Json::object();
    body["transaction_id"] = transactionId;
    body["menu_item_id"] = menuItemId;
    body["quantity"] = quantity;
    body["profit"] = profit;
    co_await _put(QStringLiteral("transaction_items"), std::move(body));
}

QCoro::Task<> ApiService::deleteTransactionItemByMenuId(int transactionId, int menuItemId)
{
    // The line to delete is addressed by these two query pairs, not by a record path.
    QueryPairs query{{QStringLiteral("transaction_id"), QString::number(transactionId)},
                     {QStringLiteral("menu_item_id"), QString::number(menuItemId)}};
    co_await _delete(QStringLiteral("transaction_items"), std::move(query));
}
