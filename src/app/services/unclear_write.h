#pragma once

// A write whose answer may be lost (a time-out, a connection broken after the request went out)
// is never reported as failed and never sent blindly again. Against a back end that honours the
// idempotency key (it echoes it) the same request goes again with the same key, which it answers
// with the stored answer; against any other, the records are first read for it (the exact time it
// was built at), and only when it is not there does the same request go again. When no attempt is
// answered and nothing is found, it is not known whether the write is stored (WriteUnclear).

#include "models/cash_book.h"
#include "models/transaction.h"
#include "services/api_config.h"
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
    // An earlier send was stored though its answer was lost: its copy was found by reading, or the
    // back end answered the same request with the answer it kept under the key.
    bool foundAfterLostAnswer = false;
    bool earlierPress = false; // the copy found is an earlier press's other draft: nothing was sent
};

// How long a key is trusted to be remembered after its request was first sent: the local back end
// keeps keys 48 hours, another may keep them less long, and the clocks may differ. A request older
// than this is never sent again without a read-back that finds it not stored.
inline constexpr std::chrono::hours keyTrustedFor{24};
bool keyStillTrusted(const QDateTime& firstSentAt);

// Runs `send` until it answers. After a failure that may have reached the server, `findStored`
// looks for what it stored (a failed look-up counts as nothing found): a copy ends the attempts,
// so a back end that ignores the key stores it once too; otherwise the same request goes again
// after a back-off (`onRetry` runs first). Against a back end known to honour the key the same
// request is the exact question, so it goes again first and the records are read only after the
// last attempt. Any other failure ends the attempts and is rethrown, or, when an earlier attempt
// may have been applied, turned into WriteUnclear, as is the end of the attempts.
template <typename T>
QCoro::Task<SentOnce<T>> sendAgainWhileUnclear(std::function<QCoro::Task<KeyedAnswer<T>>()> send,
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
        std::optional<KeyedAnswer<T>> answered;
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
            SentOnce<T> sent{std::move(answered->value), answered->replayed};
            co_return sent;
        }
        if (apiHonoursIdempotencyKey() && attempt < policy.attempts) continue;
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
// category), payment method (cash box), total and lines (item, name, quantity, price), and the
// very time the request carried, to the millisecond, so that another till's identical sale is
// never taken for ours. `keptWholeSeconds`: the back end keeps no milliseconds, and the whole
// second next to that time counts.
bool isStoredCopy(const Transaction& stored, const Transaction& sent, bool keptWholeSeconds = false);

// createTransaction with `key`, sent again while unclear; a stored copy counts as the answer.
QCoro::Task<SentOnce<Transaction>> createTransactionOnce(Transaction record, QString key, RetryPolicy policy,
                                                         std::function<void()> onRetry = {});
// createCashTransfer likewise; both halves must be found stored.
QCoro::Task<SentOnce<CashTransfer>> createCashTransferOnce(Transaction outgoing, Transaction incoming, QString key,
                                                           RetryPolicy policy, std::function<void()> onRetry = {});

// The records of `sent`'s account stored around the time it carries that are stored copies of it.
// Throws when the read fails.
QCoro::Task<std::vector<Transaction>> findStoredCopies(Transaction sent);
// The first of them, or none.
QCoro::Task<std::optional<Transaction>> firstStoredCopy(Transaction sent);

// Whether two requests are one draft: the same body but for the time it was built at.
bool sameRequestBody(const Transaction& a, const Transaction& b);
bool sameRequestBody(const TransferPair& a, const TransferPair& b);

// The request of one draft, kept from its first press until it is stored: pressed again unchanged,
// it is the identical request (same time, same key), which a back end that knows the key answers
// with the first answer; a changed draft is a new request with a new key, and so is one kept
// longer than its key is trusted.
template <typename Body>
class KeptRequest {
public:
    struct Request {
        Body body;
        QString key;
        QDateTime firstSentAt;
    };

    // What to send for `fresh`: the kept request when it is the same draft, else `fresh` under a
    // new key.
    const Request& take(Body fresh)
    {
        if (!_kept || !sameRequestBody(_kept->body, fresh) || !keyStillTrusted(_kept->firstSentAt))
            _kept = Request{std::move(fresh), ApiService::newIdempotencyKey(), QDateTime::currentDateTime()};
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
// looked for is not sent either (WriteUnclear), nor one whose key may be forgotten; an unchanged
// one goes again as the identical request. Against a back end that honours the key, the unchanged
// draft's identical request is itself the look-up, and nothing is read.
template <typename Body, typename T>
QCoro::Task<SentOnce<T>> sendKeptOnce(
    std::shared_ptr<KeptRequest<Body>> kept, Body fresh,
    std::function<QCoro::Task<SentOnce<T>>(typename KeptRequest<Body>::Request)> send,
    std::function<QCoro::Task<std::optional<T>>(typename KeptRequest<Body>::Request)> findStored)
{
    if (const std::optional<typename KeptRequest<Body>::Request> earlier = kept->unclear()) {
        const bool sameDraft = sameRequestBody(earlier->body, fresh);
        const bool trusted = keyStillTrusted(earlier->firstSentAt);
        if (!(sameDraft && trusted && apiHonoursIdempotencyKey())) {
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
            else if (!sameDraft || !trusted) throw WriteUnclear(lookUpFailure);
        }
    }
    const typename KeptRequest<Body>::Request request = kept->take(std::move(fresh));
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
