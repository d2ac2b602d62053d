#include "services/unclear_write.h"

#include "services/api_service.h"

#include <algorithm>
#include <cmath>

namespace {

bool sameAmount(double a, double b)
{
    return std::abs(a - b) < 0.005;
}

bool sameLines(const std::vector<TransactionItem>& stored, const std::vector<TransactionItem>& sent)
{
    return std::equal(stored.begin(), stored.end(), sent.begin(), sent.end(),
                      [](const TransactionItem& a, const TransactionItem& b) {
                          return a.menuItemId == b.menuItemId && a.menuName == b.menuName && a.quantity == b.quantity
                                 && sameAmount(a.price, b.price);
                      });
}

QDateTime wholeSecond(const QDateTime& time)
{
    QDateTime second = time;
    second.setTime(QTime(time.time().hour(), time.time().minute(), time.time().second()));
    return second;
}

// The time a request carried as a back end kept it: to the millisecond, or, by one that keeps
// whole seconds, cut or rounded to the second.
bool sameStoredTime(const QDateTime& stored, const QDateTime& sent, bool keptWholeSeconds)
{
    if (stored == sent) return true;
    return keptWholeSeconds && stored.time().msec() == 0 && std::abs(stored.msecsTo(sent)) < 1000;
}

QCoro::Task<std::optional<CashTransfer>> storedTransfer(Transaction outgoing, Transaction incoming)
{
    std::optional<Transaction> out = co_await firstStoredCopy(outgoing);
    if (!out) co_return std::nullopt;
    std::optional<Transaction> in = co_await firstStoredCopy(incoming);
    if (!in) co_return std::nullopt;
    co_return CashTransfer{std::move(*out), std::move(*in)};
}

} // namespace

bool keyStillTrusted(const QDateTime& firstSentAt)
{
    if (!firstSentAt.isValid()) return false;
    return firstSentAt.secsTo(QDateTime::currentDateTime()) < std::chrono::seconds(keyTrustedFor).count();
}

bool isStoredCopy(const Transaction& stored, const Transaction& sent, bool keptWholeSeconds)
{
    return stored.userId == sent.userId && stored.branchId == sent.branchId && stored.customerName == sent.customerName
           && stored.paymentMethod == sent.paymentMethod && sameAmount(stored.total, sent.total)
           && sameStoredTime(stored.createdAt, sent.createdAt, keptWholeSeconds) && sameLines(stored.items, sent.items);
}

QCoro::Task<SentOnce<Transaction>> createTransactionOnce(Transaction record, QString key, RetryPolicy policy,
                                                         std::function<void()> onRetry)
{
    std::function<QCoro::Task<KeyedAnswer<Transaction>>()> send = [record, key]() {
        return ApiService::createTransactionWithKey(record, key);
    };
    std::function<QCoro::Task<std::optional<Transaction>>()> findStored = [record]() {
        return firstStoredCopy(record);
    };
    SentOnce<Transaction> sent = co_await sendAgainWhileUnclear<Transaction>(std::move(send), std::move(findStored),
                                                                             policy, std::move(onRetry));
    co_return sent;
}

QCoro::Task<SentOnce<CashTransfer>> createCashTransferOnce(Transaction outgoing, Transaction incoming, QString key,
                                                           RetryPolicy policy, std::function<void()> onRetry)
{
    std::function<QCoro::Task<KeyedAnswer<CashTransfer>>()> send = [outgoing, incoming, key]() {
        return ApiService::createCashTransferWithKey(outgoing, incoming, key);
    };
    std::function<QCoro::Task<std::optional<CashTransfer>>()> findStored = [outgoing, incoming]() {
        return storedTransfer(outgoing, incoming);
    };
    SentOnce<CashTransfer> sent = co_await sendAgainWhileUnclear<CashTransfer>(std::move(send), std::move(findStored),
                                                                               policy, std::move(onRetry));
    co_return sent;
}

QCoro::Task<std::vector<Transaction>> findStoredCopies(Transaction sent)
{
    // Only the time the record carries matters: the second before and after it cover a back end
    // that keeps whole seconds, and the read stays small however long ago the request was sent.
    const QDateTime at = wholeSecond(sent.createdAt);
    const std::vector<Transaction> around = co_await ApiService::getTransactionsByDateRange(sent.userId, at.addSecs(-1),
                                                                                            at.addSecs(1));
    // No record of the read with milliseconds: a back end that keeps whole seconds.
    const bool wholeSeconds = std::none_of(around.begin(), around.end(),
                                           [](const Transaction& record) { return record.createdAt.time().msec(); });
    std::vector<Transaction> copies;
    for (const Transaction& record : around)
        if (isStoredCopy(record, sent, wholeSeconds)) copies.push_back(record);
    co_return copies;
}

QCoro::Task<std::optional<Transaction>> firstStoredCopy(Transaction sent)
{
    std::vector<Transaction> copies = co_await findStoredCopies(std::move(sent));
    if (copies.empty()) co_return std::nullopt;
    co_return copies.front();
}

namespace {

Json bodyWithoutTime(const Transaction& record)
{
    Json body = record.toMap();
    body.erase("created_at");
    Json lines = Json::array();
    for (const TransactionItem& line : record.items) lines.push_back(line.toMap());
    body["items"] = std::move(lines);
    return body;
}

} // namespace

bool sameRequestBody(const Transaction& a, const Transaction& b)
{
    return bodyWithoutTime(a) == bodyWithoutTime(b);
}

bool sameRequestBody(const TransferPair& a, const TransferPair& b)
{
    return sameRequestBody(a.outgoing, b.outgoing) && sameRequestBody(a.incoming, b.incoming);
}

QCoro::Task<SentOnce<Transaction>> createTransactionOnce(std::shared_ptr<KeptRequest<Transaction>> kept,
                                                         Transaction record, RetryPolicy policy,
                                                         std::function<void()> onRetry)
{
    using Request = KeptRequest<Transaction>::Request;
    std::function<QCoro::Task<SentOnce<Transaction>>(Request)> send = [policy, onRetry](Request request) {
        return createTransactionOnce(request.body, request.key, policy, onRetry);
    };
    std::function<QCoro::Task<std::optional<Transaction>>(Request)> findStored = [](Request request) {
        return firstStoredCopy(request.body);
    };
    SentOnce<Transaction> sent = co_await sendKeptOnce<Transaction, Transaction>(std::move(kept), std::move(record),
                                                                                 std::move(send),
                                                                                 std::move(findStored));
    co_return sent;
}

QCoro::Task<SentOnce<CashTransfer>> createCashTransferOnce(std::shared_ptr<KeptRequest<TransferPair>> kept,
                                                           TransferPair pair, RetryPolicy policy,
                                                           std::function<void()> onRetry)
{
    using Request = KeptRequest<TransferPair>::Request;
    std::function<QCoro::Task<SentOnce<CashTransfer>>(Request)> send = [policy, onRetry](Request request) {
        return createCashTransferOnce(request.body.outgoing, request.body.incoming, request.key, policy, onRetry);
    };
    std::function<QCoro::Task<std::optional<CashTransfer>>(Request)> findStored = [](Request request) {
        return storedTransfer(request.body.outgoing, request.body.incoming);
    };
    SentOnce<CashTransfer> sent = co_await sendKeptOnce<TransferPair, CashTransfer>(std::move(kept), std::move(pair),
                                                                                    std::move(send),
                                                                                    std::move(findStored));
    co_return sent;
}
