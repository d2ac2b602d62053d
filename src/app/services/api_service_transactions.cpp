// ApiService: transactions, their lines, and the cash-book entry edits.
#include "services/api_service.h"

#include "utils/time_text.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>

#include <QCoro/QCoroFuture>

#include <exception>
#include <memory>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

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
    malloc_trim(0);
#endif
}

// A year of sales takes far longer to read than a frame lasts: the reading runs on a worker, and
// the records come back behind a pointer so the UI thread never copies them.
QFuture<std::shared_ptr<TransactionListRead>> readOffThread(HttpReply reply, std::size_t rowLimit)
{
    auto promise = std::make_shared<QPromise<std::shared_ptr<TransactionListRead>>>();
    QFuture<std::shared_ptr<TransactionListRead>> future = promise->future();
    promise->start();
    ApiService::readingThreads()->start([promise, reply = std::move(reply), rowLimit]() mutable {
        auto read = std::make_shared<TransactionListRead>();
        {
            const HttpReply body = std::move(reply);
            try {
                read->rows = ApiService::readTransactionReply(body, rowLimit);
            } catch (...) {
                read->error = std::current_exception();
            }
        }
        returnFreedMemory();
        promise->addResult(std::move(read));
        promise->finish();
    });
    return future;
}

QueryPairs rangeQuery(const char* ownerKey, int ownerId, const QDateTime& start, const QDateTime& end)
{
    return {{QLatin1String(ownerKey), QString::number(ownerId)},
            {QStringLiteral("start"), toTimeText(start)},
            {QStringLiteral("end"), toTimeText(end)}};
}

QString statusPath(int id)
{
    return QStringLiteral("transactions/%1/status").arg(id);
}

// A transaction's row with its lines under "items", each line sent for transaction 0.
Json transactionBody(const Transaction& transaction)
{
    Json body = transaction.toMap();
    Json items = Json::array();
    for (const TransactionItem& line : transaction.items) items.push_back(line.copyWith(0).toMap());
    body["items"] = std::move(items);
    return body;
}

Transaction readStoredTransaction(const Json& data)
{
    requireObject(data, "data");
    Transaction stored = Transaction::fromMap(data);
    const Json* lines = fieldValue(data, "items");
    stored.items = lines ? readTransactionItems(*lines) : std::vector<TransactionItem>{};
    return stored;
}

} // namespace

QThreadPool* ApiService::readingThreads()
{
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(2);
    }
    return pool;
}

QCoro::Task<std::vector<Transaction>> ApiService::_getTransactionList(QueryPairs query, std::size_t rowLimit)
{
    HttpRequest request = _request(QByteArrayLiteral("GET"), _uri(QStringLiteral("transactions"), query), std::nullopt);
    HttpReply reply = co_await HttpTransport::send(std::move(request));
    const std::shared_ptr<TransactionListRead> read = co_await readOffThread(std::move(reply), rowLimit);
    if (read->error) std::rethrow_exception(read->error);
    co_return co_await _withMissingLines(std::move(read->rows));
}

QCoro::Task<std::vector<Transaction>> ApiService::_withMissingLines(std::vector<Transaction> transactions)
{
    // Rows that came without their lines get them one request after another, so a long list
    // never opens a burst of connections at once.
    for (Transaction& transaction : transactions)
        if (transaction.items.empty() && transaction.id)
            transaction.items = co_await getTransactionItems(*transaction.id);
    co_return transactions;
}

QCoro::Task<std::vector<Transaction>> ApiService::getTransactionsByDateRange(int userId, QDateTime start,
                                                                            QDateTime end)
{
    return _getTransactionList(rangeQuery("user_id", userId, start, end), std::numeric_limits<std::size_t>::max());
}

QCoro::Task<std::vector<Transaction>> ApiService::getTransactionsByBranchId(int branchId, std::size_t rowLimit)
{
    return _getTransactionList({{QStringLiteral("branch_id"), QString::number(branchId)}}, rowLimit);
}

QCoro::Task<std::vector<Transaction>> ApiService::getTransactionsByBranchAndDateRange(int branchId,
                                                                                     QDateTime start,
                                                                                     QDateTime end)
{
    return _getTransactionList(rangeQuery("branch_id", branchId, start, end), std::numeric_limits<std::size_t>::max());
}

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
    const Json data = co_await _postOnce(QStringLiteral("transactions"), transactionBody(transaction), idempotencyKey);
    // From here on the sale is stored: any failure must say so, or the cashier would store it
    // again.
    try {
        co_return readStoredTransaction(data);
    } catch (const std::exception&) {
        const Json* id = fieldValue(data, "id");
        const bool readableId = id && id->is_number_integer();
        throw SaleStoredButUnreadable(readableId ? std::optional<int>(readStrictInt(*id, "id"))
                                                 : std::nullopt);
    }
}

QCoro::Task<CashTransfer> ApiService::createCashTransfer(Transaction outgoing, Transaction incoming,
                                                        QString idempotencyKey)
{
    Json body = Json::object();
    body["outgoing"] = transactionBody(outgoing);
    body["incoming"] = transactionBody(incoming);
    const Json data = co_await _postOnce(QStringLiteral("cash_transfer"), std::move(body), idempotencyKey);
    // Both halves are stored from here on: a reply that cannot be read must not invite a resend.
    try {
        requireObject(data, "data");
        const Json* out = fieldValue(data, "outgoing");
        const Json* in = fieldValue(data, "incoming");
        if (!out || !in) throw FormatError("missing transfer halves");
        co_return CashTransfer{readStoredTransaction(*out), readStoredTransaction(*in)};
    } catch (const std::exception&) {
        throw TransferStoredButUnreadable();
    }
}

QCoro::Task<int> ApiService::updateTransactionStatus(int id, QString status)
{
    Json body = Json::object();
    body["status"] = status.toStdString();
    const Json data = co_await _put(statusPath(id), std::move(body));
    co_return _rowsAffected(data);
}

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
    co_await _get(QStringLiteral("delete_transaction"), std::move(query));
}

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
        co_return _recordList<TransactionItem>(data);
    } catch (...) {
        co_return std::vector<TransactionItem>{};
    }
}

QCoro::Task<int> ApiService::insertTransactionItem(Json data)
{
    return _createRow("transaction_items", std::move(data));
}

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

QCoro::Task<> ApiService::updateTransactionItemByMenuId(int menuItemId, int quantity, int transactionId,
                                                        double profit)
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
    QueryPairs query{{QStringLiteral("transaction_id"), QString::number(transactionId)},
                     {QStringLiteral("menu_item_id"), QString::number(menuItemId)}};
    co_await _delete(QStringLiteral("transaction_items"), std::move(query));
}
