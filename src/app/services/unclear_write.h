#pragma once

// A write whose answer may be lost (a time-out, a connection broken after the request went out)
// is never reported as failed and never sent blindly again: after each such failure the records of
// the last minutes are read for it, and only when it is not there does the same request go again,
// with the same idempotency key. When no attempt is answered and nothing is found, it is not known
// whether the write is stored (WriteUnclear).

#include "models/cash_book.h"
#include "models/transaction.h"
#include "services/api_service.h"
#include "utils/errors.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct RetryPolicy {
    int attempts = 4;                           // the first one included
    std::chrono::milliseconds firstDelay{1000}; // doubled before each further attempt
};

// Every attempt failed and at least one may have reached the server: the write may or may not be
// stored. `message()` is the last attempt's failure.
class WriteUnclear : public NetworkError {
public:
    explicit WriteUnclear(const QString& lastFailure) : NetworkError(lastFailure) {}
    QString message() const { return QString::fromStdString(what()); }
};

template <typename T>
struct SentOnce {
    T value;
    bool foundAfterLostAnswer = false; // no answer came; the stored copy was found by reading
    bool earlierPress = false;         // the copy found is an earlier press's other draft: nothing was sent
};

// Runs `send` until it answers. After a failure that may have reached the server, `findStored`
// looks for what it stored (a failed look-up counts as nothing found): a copy ends the attempts,
// so a back end that ignores the key stores it once too; otherwise the same request goes again
// after a back-off (`onRetry` runs first). Any other failure ends the attempts and is rethrown,
// or, when an earlier attempt may have been applied, turned into WriteUnclear, as is the end of
// the attempts.
template <typename T>
QCoro::Task<SentOnce<T>> sendAgainWhileUnclear(std::function<QCoro::Task<T>()> send,
                                               std::function<QCoro::Task<std::optional<T>>()> findStored,
                                               RetryPolicy policy, std::function<void()> onRetry)
{
    bool unclear = false;
    QString lastFailure;
    auto delay = policy.firstDelay;
    for (int attempt = 1; attempt <= policy.attempts; ++attempt) {
        if (attempt > 1) {
            if (onRetry) onRetry();
            co_await QCoro::sleepFor(delay);
            delay *= 2;
        }
        std::optional<T> answered;
        try {
            answered = co_await send();
        } catch (const NetworkError& e) {
            if (!e.maybeApplied()) {
                if (unclear) throw WriteUnclear(QString::fromStdString(e.what()));
                throw;
            }
            unclear = true;
            lastFailure = QString::fromStdString(e.what());
        }
        if (answered) {
            SentOnce<T> sent{std::move(*answered), false};
            co_return sent;
        }
        // An unclear failure: what did it store? (A co_await may not stand in the handler.)
        std::optional<T> found;
        try {
            found = co_await findStored();
        } catch (const std::exception& e) {
            qWarning("unclear write: look-up failed: %s", e.what());
        }
        if (found) {
            SentOnce<T> sent{std::move(*found), true};
            co_return sent;
        }
    }
    throw WriteUnclear(lastFailure);
}

// Whether `stored` is the record `sent` as stored: same account, branch, name (customer or
// category), payment method (cash box), total and lines (item, name, quantity, price), and created
// no earlier than `notBefore` (compared to the second: a back end may store whole seconds).
bool isStoredCopy(const Transaction& stored, const Transaction& sent, const QDateTime& notBefore);

// createTransaction with `key`, sent again while unclear; a stored copy created from `notBefore`
// counts as the answer.
QCoro::Task<SentOnce<Transaction>> createTransactionOnce(Transaction record, QString key, QDateTime notBefore,
                                                         RetryPolicy policy, std::function<void()> onRetry = {});
// createCashTransfer likewise; both halves must be found stored.
QCoro::Task<SentOnce<CashTransfer>> createCashTransferOnce(Transaction outgoing, Transaction incoming, QString key,
                                                           QDateTime notBefore, RetryPolicy policy,
                                                           std::function<void()> onRetry = {});

// The records of `sent`'s account created from `notBefore` to a minute from now that are stored
// copies of it. Throws when the read fails.
QCoro::Task<std::vector<Transaction>> findStoredCopies(Transaction sent, QDateTime notBefore);

// Whether two requests are one draft: the same body but for the time it was built at.
bool sameRequestBody(const Transaction& a, const Transaction& b);
bool sameRequestBody(const TransferPair& a, const TransferPair& b);

// The request of one draft, kept from its first press until it is stored: pressed again unchanged,
// it is the identical request (same time, same key), which a back end that knows the key answers
// with the first answer; a changed draft is a new request with a new key.
template <typename Body>
class KeptRequest {
public:
    struct Request {
        Body body;
        QString key;
        QDateTime notBefore; // a stored copy of it is not older
    };

    // What to send for `fresh`: the kept request when it is the same draft, else `fresh` under a
    // new key, stored copies counting from `notBefore`.
    const Request& take(Body fresh, QDateTime notBefore)
    {
        if (!_kept || !sameRequestBody(_kept->body, fresh))
            _kept = Request{std::move(fresh), ApiService::newIdempotencyKey(), std::move(notBefore)};
        return *_kept;
    }
    // The draft is stored (or given up): the next press is a new request.
    void clear()
    {
        _kept.reset();
        _unclear.reset();
    }
    // The request last taken ended with its storing not known; it is looked for before the next send.
    void endedUnclear() { _unclear = _kept; }
    const std::optional<Request>& unclear() const { return _unclear; }
    void forgetUnclear() { _unclear.reset(); }

private:
    std::optional<Request> _kept;
    std::optional<Request> _unclear;
};

// One press of a kept draft. When an earlier press ended unclear, its stored copy is looked for
// first: found, it is the answer (`earlierPress` when the draft changed since, and then nothing is
// sent), so that press is never stored a second time. A changed draft whose earlier press cannot be
// looked for is not sent either (WriteUnclear); an unchanged one goes again as the identical request.
template <typename Body, typename T>
QCoro::Task<SentOnce<T>> sendKeptOnce(
    std::shared_ptr<KeptRequest<Body>> kept, Body fresh, QDateTime builtAt,
    std::function<QCoro::Task<SentOnce<T>>(typename KeptRequest<Body>::Request)> send,
    std::function<QCoro::Task<std::optional<T>>(typename KeptRequest<Body>::Request)> findStored)
{
    if (const std::optional<typename KeptRequest<Body>::Request> earlier = kept->unclear()) {
        const bool sameDraft = sameRequestBody(earlier->body, fresh);
        std::optional<T> found;
        QString lookUpFailure;
        try {
            found = co_await findStored(*earlier);
        } catch (const std::exception& e) {
            lookUpFailure = QString::fromUtf8(e.what());
        }
        if (found) {
            kept->clear();
            SentOnce<T> sent{std::move(*found), true, !sameDraft};
            co_return sent;
        }
        if (lookUpFailure.isEmpty()) kept->forgetUnclear();
        else if (!sameDraft) throw WriteUnclear(lookUpFailure);
    }
    const typename KeptRequest<Body>::Request request = kept->take(std::move(fresh), std::move(builtAt));
    try {
        SentOnce<T> sent = co_await send(request);
        kept->clear();
        co_return sent;
    } catch (const WriteUnclear&) {
        kept->endedUnclear();
        throw;
    } catch (const SaleStoredButUnreadable&) {
        kept->clear();
        throw;
    } catch (const TransferStoredButUnreadable&) {
        kept->clear();
        throw;
    }
}

// A cash-book entry and a transfer pressed in a sheet that keeps its draft's request.
QCoro::Task<SentOnce<Transaction>> createTransactionOnce(std::shared_ptr<KeptRequest<Transaction>> kept,
                                                         Transaction record, RetryPolicy policy,
                                                         std::function<void()> onRetry = {});
QCoro::Task<SentOnce<CashTransfer>> createCashTransferOnce(std::shared_ptr<KeptRequest<TransferPair>> kept,
                                                           TransferPair pair, RetryPolicy policy,
                                                           std::function<void()> onRetry = {});
