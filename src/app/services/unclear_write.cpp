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

} // namespace

bool isStoredCopy(const Transaction& stored, const Transaction& sent, const QDateTime& notBefore)
{
    return stored.userId == sent.userId && stored.branchId == sent.branchId && stored.customerName == sent.customerName
           && stored.paymentMethod == sent.paymentMethod && sameAmount(stored.total, sent.total)
           && stored.createdAt >= wholeSecond(notBefore) && sameLines(stored.items, sent.items);
}

namespace {

QCoro::Task<std::optional<Transaction>> firstStoredCopy(Transaction record, QDateTime notBefore)
{
    std::vector<Transaction> copies = co_await findStoredCopies(record, notBefore);
    if (copies.empty()) co_return std::nullopt;
    co_return copies.front();
}

QCoro::Task<std::optional<CashTransfer>> storedTransfer(Transaction outgoing, Transaction incoming, QDateTime notBefore)
{
    std::optional<Transaction> out = co_await firstStoredCopy(outgoing, notBefore);
    if (!out) co_return std::nullopt;
    std::optional<Transaction> in = co_await firstStoredCopy(incoming, notBefore);
    if (!in) co_return std::nullopt;
    co_return CashTransfer{std::move(*out), std::move(*in)};
}

} // namespace

QCoro::Task<SentOnce<Transaction>> createTransactionOnce(Transaction record, QString key, QDateTime notBefore,
                                                         RetryPolicy policy, std::function<void()> onRetry)
{
    std::function<QCoro::Task<Transaction>()> send = [record, key]() {
        return ApiService::createTransaction(record, key);
    };
    std::function<QCoro::Task<std::optional<Transaction>>()> findStored = [record, notBefore]() {
        return firstStoredCopy(record, notBefore);
    };
    SentOnce<Transaction> sent = co_await sendAgainWhileUnclear<Transaction>(std::move(send), std::move(findStored),
                                                                             policy, std::move(onRetry));
    co_return sent;
}

QCoro::Task<SentOnce<CashTransfer>> createCashTransferOnce(Transaction outgoing, Transaction incoming, QString key,
                                                           QDateTime notBefore, RetryPolicy policy,
                                                           std::function<void()> onRetry)
{
    std::function<QCoro::Task<CashTransfer>()> send = [outgoing, incoming, key]() {
        return ApiService::createCashTransfer(outgoing, incoming, key);
    };
    std::function<QCoro::Task<std::optional<CashTransfer>>()> findStored = [outgoing, incoming, notBefore]() {
        return storedTransfer(outgoing, incoming, notBefore);
    };
    SentOnce<CashTransfer> sent = co_await sendAgainWhileUnclear<CashTransfer>(std::move(send), std::move(findStored),
                                                                               policy, std::move(onRetry));
    co_return sent;
}

QCoro::Task<std::vector<Transaction>> findStoredCopies(Transaction sent, QDateTime notBefore)
{
    // A minute ahead: the record carries the time it was built at, which the read must include.
    const QDateTime end = std::max(QDateTime::currentDateTime(), sent.createdAt).addSecs(60);
    const std::vector<Transaction> recent = co_await ApiService::getTransactionsByDateRange(sent.userId,
                                                                                            wholeSecond(notBefore),
                                                                                            end);
    std::vector<Transaction> copies;
    for (const Transaction& record : recent)
        if (isStoredCopy(record, sent, notBefore)) copies.push_back(record);
    co_return copies;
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
        return createTransactionOnce(request.body, request.key, request.notBefore, policy, onRetry);
    };
    std::function<QCoro::Task<std::optional<Transaction>>(Request)> findStored = [](Request request) {
        return firstStoredCopy(request.body, request.notBefore);
    };
    const QDateTime builtAt = record.createdAt;
    SentOnce<Transaction> sent = co_await sendKeptOnce<Transaction, Transaction>(std::move(kept), std::move(record),
                                                                                 builtAt, std::move(send),
                                                                                 std::move(findStored));
    co_return sent;
}

QCoro::Task<SentOnce<CashTransfer>> createCashTransferOnce(std::shared_ptr<KeptRequest<TransferPair>> kept,
                                                           TransferPair pair, RetryPolicy policy,
                                                           std::function<void()> onRetry)
{
    using Request = KeptRequest<TransferPair>::Request;
    std::function<QCoro::Task<SentOnce<CashTransfer>>(Request)> send = [policy, onRetry](Request request) {
        return createCashTransferOnce(request.body.outgoing, request.body.incoming, request.key, request.notBefore,
                                      policy, onRetry);
    };
    std::function<QCoro::Task<std::optional<CashTransfer>>(Request)> findStored = [](Request request) {
        return storedTransfer(request.body.outgoing, request.body.incoming, request.notBefore);
    };
    const QDateTime builtAt = pair.outgoing.createdAt;
    SentOnce<CashTransfer> sent = co_await sendKeptOnce<TransferPair, CashTransfer>(std::move(kept), std::move(pair),
                                                                                    builtAt, std::move(send),
                                                                                    std::move(findStored));
    co_return sent;
}
