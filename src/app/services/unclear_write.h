#pragma once

// A write whose answer may be lost (a time-out, a connection broken after the request went out) is
// never reported as failed, never reported as not stored, and never sent blindly again. One rule
// decides every such write (a sale, a cash-book entry, a transfer), written once below:
//
// After an attempt that may have been applied, the write is unclear until a definite answer about
// that very request comes: its answer or its key's replay; a read-back that succeeded and found it;
// or a certain "not stored". An error answer, a failed look-up and a time-out are never "not
// stored" and never a refusal, and the request keeps its key.
//
// What is certain:
// - Against a back end that keeps keys, the question about the key (ApiService::settleIdempotencyKey)
//   answers "stored" with the kept answer, or "not stored", after which the back end refuses the key:
//   a request still on its way can no longer be stored.
// - Against any back end, a read-back of the exact record finds it stored.
// - A read-back that does not find it is "not stored" only once lateCommitHorizon has passed since
//   the request last went: until then it may still wait in the back end and commit afterwards.
//
// What goes again: the same request with the same key only to a back end known to honour the key
// (which answers it with the stored answer), and only while the key is trusted to be remembered;
// to any other, nothing goes again until it is certainly not stored.

#include "models/cash_book.h"
#include "models/transaction.h"
#include "services/api_config.h"
#include "services/api_service.h"
#include "utils/errors.h"
#include "utils/wakeups.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct RetryPolicy {
    int attempts = 4;                           // the first one included
    std::chrono::milliseconds firstDelay{1000}; // doubled before each further attempt
};

// How long a key is trusted to be remembered after its request was first sent: the local back end
// keeps keys 48 hours, another may keep them less long, and the clocks may differ. A request older
// than this is never sent again, nor asked about by its key, without a read-back.
inline constexpr std::chrono::hours keyTrustedFor{24};
bool keyStillTrusted(const QDateTime& firstSentAt);

// How long after a request last went a read-back that does not find it means that it is not
// stored: longer than any request waits in a back end (ours drops a request whose client has gone;
// a client gives up after two minutes).
inline constexpr std::chrono::minutes lateCommitHorizon{10};
bool lateCommitRuledOut(const QDateTime& lastSentAt);

// "2 menit 36 detik", "45 detik": how long a write waited in all.
QString waitedText(std::chrono::milliseconds waited);

// Lets a cashier stop waiting for a write: the wait ends at once and the write is unclear, as after
// its last attempt (a request in flight goes on by itself; its outcome is looked up later).
class WaitStop {
public:
    void stop();
    bool isStopped() const { return _stopped; }
    // The waiter wakes: stopped, or a watched step finished.
    void wake() { _wakeups.notify(); }
    auto changed(std::chrono::milliseconds timeout = std::chrono::milliseconds(-1)) { return _wakeups.next(timeout); }

private:
    bool _stopped = false;
    Wakeups _wakeups;
};

// One request as it went under its key.
struct KeyedSend {
    QString key;
    QDateTime firstSentAt;    // its key is trusted for keyTrustedFor from then
    QDateTime lastSentAt;     // invalid: it never went
    bool mayBeStored = false; // an attempt may have been applied without its answer
};

// A new key for a request that never went, or that is certainly not stored.
KeyedSend freshSend();

// What the back end says it kept under a key: the stored record, or that it is certainly not
// stored (an empty `stored`).
template <typename T>
struct KeyFate {
    std::optional<T> stored;
};

// The back end as one keyed write meets it. ApiService is behind it; the tests put a simulated
// back end there.
template <typename T>
struct WriteChannel {
    // The write with this key; its answer, or throws (NetworkError without an answer, ApiException
    // for an error answer, StoredButUnreadable for a success it cannot read).
    std::function<QCoro::Task<KeyedAnswer<T>>(QString key)> send;
    // What the back end kept under the key; none when it keeps no keys. Throws when the question fails.
    std::function<QCoro::Task<std::optional<KeyFate<T>>>(QString key)> askKey;
    // The stored copy of the write, or none. Throws when the read fails.
    std::function<QCoro::Task<std::optional<T>>()> readBack;
    // What the back end has shown of keys so far.
    std::function<KeyHabit()> habit;
};

// A write's end as far as it is known.
template <typename T>
struct WriteFate {
    enum class Kind {
        Stored,    // `stored` is it
        NotStored, // certainly not stored: refused (`refusal`), or found absent for certain
        Unclear,   // it may or may not be stored
    };
    Kind kind = Kind::Unclear;
    std::optional<T> stored;
    bool afterLostAnswer = false; // Stored: an attempt's answer was lost; it was found, or its key answered
    std::exception_ptr refusal;   // NotStored: the back end's refusal, when it refused
    QString failure;              // why it is not known, or not stored without a refusal
    KeyedSend send;               // as it went in the end (a certain "not stored" gives it a new key)
    std::chrono::milliseconds waited{0};
    int attemptsSent = 0;
    bool stopped = false; // the cashier stopped waiting
};

// What a look-up of an unclear write found.
template <typename T>
struct Settled {
    typename WriteFate<T>::Kind kind = WriteFate<T>::Kind::Unclear;
    std::optional<T> stored;
    QString failure; // Unclear: why it is still not known
};

namespace unclear_detail {

QString lookUpFailure(const std::exception& e);
extern const QString notFoundYet;
extern const QString notStoredForCertain;

template <typename T>
struct Race {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
};

template <typename T>
QCoro::Task<> runRace(QCoro::Task<T> task, std::shared_ptr<Race<T>> race, std::weak_ptr<WaitStop> stop)
{
    // Nobody may await this one: it catches everything.
    try {
        race->value.emplace(co_await std::move(task));
    } catch (...) {
        race->error = std::current_exception();
    }
    race->done = true;
    if (const std::shared_ptr<WaitStop> waiting = stop.lock()) waiting->wake();
}

} // namespace unclear_detail

// `task`'s value, or none when `stop` is pressed first; the task then goes on unwatched.
template <typename T>
QCoro::Task<std::optional<T>> unlessStopped(QCoro::Task<T> task, std::shared_ptr<WaitStop> stop)
{
    if (!stop) co_return co_await std::move(task);
    auto race = std::make_shared<unclear_detail::Race<T>>();
    unclear_detail::runRace<T>(std::move(task), race, stop);
    while (!race->done && !stop->isStopped()) co_await stop->changed();
    if (!race->done) co_return std::nullopt;
    if (race->error) std::rethrow_exception(race->error);
    co_return std::move(race->value);
}

// Whether a failed attempt may have been applied: no answer after the request may have gone out
// (a time-out, a broken connection), a server error or an answer that is not the back end's (a
// gateway's 502 or 504 after the back end stored it, a page that is not JSON), a time-out or "too
// many requests" answer. Only a refusal (another 4xx) or a request that never went is certain.
bool mayHaveBeenApplied(const std::exception& failure);

// Waits `delay`; true when `stop` was pressed meanwhile (or before).
QCoro::Task<bool> pauseUnlessStopped(std::chrono::milliseconds delay, std::shared_ptr<WaitStop> stop);

// Finds out what became of an unclear write, never by sending it again: the key is asked about
// while it is trusted and the back end may keep keys; else the record is read back. Throws only
// StoredButUnreadable (stored all the same).
template <typename T>
QCoro::Task<Settled<T>> settleWrite(WriteChannel<T> channel, KeyedSend sent)
{
    using Kind = typename WriteFate<T>::Kind;
    Settled<T> settled;
    if (channel.habit() != KeyHabit::Ignores && keyStillTrusted(sent.firstSentAt)) {
        std::optional<KeyFate<T>> kept;
        bool failed = false;
        try {
            kept = co_await channel.askKey(sent.key);
        } catch (const StoredButUnreadable&) {
            throw;
        } catch (const std::exception& e) {
            settled.failure = unclear_detail::lookUpFailure(e);
            failed = true;
        }
        if (failed) co_return settled;
        if (kept) {
            settled.kind = kept->stored ? Kind::Stored : Kind::NotStored;
            settled.stored = std::move(kept->stored);
            if (!settled.stored) settled.failure = unclear_detail::notStoredForCertain;
            co_return settled;
        }
        // A back end that keeps no keys: its records tell.
    }
    std::optional<T> found;
    try {
        found = co_await channel.readBack();
    } catch (const std::exception& e) {
        settled.failure = unclear_detail::lookUpFailure(e);
        co_return settled;
    }
    if (found) {
        settled.kind = Kind::Stored;
        settled.stored = std::move(found);
    } else if (lateCommitRuledOut(sent.lastSentAt)) {
        settled.kind = Kind::NotStored;
        settled.failure = unclear_detail::notStoredForCertain;
    } else {
        settled.failure = unclear_detail::notFoundYet;
    }
    co_return settled;
}

// Sends the write until its end is known, by the rule above: up to `policy.attempts` attempts with
// a growing pause between them (`onRetry(attempt)` runs before each further one). After an attempt
// that may have been applied, a further attempt is the same request again when the back end honours
// its trusted key, and otherwise a look-up (settleWrite), which ends the attempts once it knows.
// When the attempts are over and the last one sent the write, it is looked up once more. `sent` says
// how the request went before (an earlier payment); its key never changes here. Throws only
// StoredButUnreadable.
template <typename T>
QCoro::Task<WriteFate<T>> sendUntilKnown(WriteChannel<T> channel, KeyedSend sent, RetryPolicy policy,
                                         std::function<void(int attempt)> onRetry = {},
                                         std::shared_ptr<WaitStop> stop = {})
{
    using Kind = typename WriteFate<T>::Kind;
    const auto started = std::chrono::steady_clock::now();
    WriteFate<T> fate;
    auto ended = [&](Kind kind) -> WriteFate<T> {
        fate.kind = kind;
        fate.send = sent;
        fate.waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        return std::move(fate);
    };
    auto sendIsSafe = [&] {
        return !sent.mayBeStored || (channel.habit() == KeyHabit::Honours && keyStillTrusted(sent.firstSentAt));
    };
    auto delay = policy.firstDelay;
    bool lastLookedUp = false; // the last attempt was a look-up that did not know
    for (int attempt = 1; attempt <= policy.attempts; ++attempt) {
        if (attempt > 1) {
            if (onRetry) onRetry(attempt);
            if (co_await pauseUnlessStopped(delay, stop)) fate.stopped = true;
            if (fate.stopped) break;
            delay *= 2;
        }
        if (!sendIsSafe()) {
            std::optional<Settled<T>> settled = co_await unlessStopped(settleWrite(channel, sent), stop);
            if (!settled) {
                fate.stopped = true;
                break;
            }
            if (settled->kind == Kind::Stored) {
                fate.stored = std::move(settled->stored);
                fate.afterLostAnswer = true;
                co_return ended(Kind::Stored);
            }
            // Certainly not stored: this request is done with (its key may now be refused); the
            // caller sends a new one when the cashier pays again.
            if (settled->kind == Kind::NotStored) co_return ended(Kind::NotStored);
            fate.failure = settled->failure;
            lastLookedUp = true;
            continue;
        }
        lastLookedUp = false;
        sent.lastSentAt = QDateTime::currentDateTime();
        ++fate.attemptsSent;
        std::optional<KeyedAnswer<T>> answered;
        bool stopped = false;
        try {
            answered = co_await unlessStopped(channel.send(sent.key), stop);
            stopped = !answered;
        } catch (const StoredButUnreadable&) {
            throw;
        } catch (const std::exception& e) {
            // A refusal ends the write only when nothing before it may have been applied.
            const bool applied = mayHaveBeenApplied(e);
            if (!applied && !sent.mayBeStored) {
                fate.refusal = std::current_exception();
                fate.failure = errorText(e);
                co_return ended(Kind::NotStored);
            }
            sent.mayBeStored = sent.mayBeStored || applied;
            fate.failure = errorText(e);
        }
        if (stopped) {
            sent.mayBeStored = true;
            fate.stopped = true;
            break;
        }
        if (answered) {
            fate.stored = std::move(answered->value);
            fate.afterLostAnswer = sent.mayBeStored || answered->replayed;
            co_return ended(Kind::Stored);
        }
    }
    if (!sent.mayBeStored) co_return ended(Kind::NotStored); // nothing went that could have been applied
    if (!fate.stopped && !lastLookedUp) {
        Settled<T> settled = co_await settleWrite(channel, sent);
        if (settled.kind == Kind::Stored) {
            fate.stored = std::move(settled.stored);
            fate.afterLostAnswer = true;
            co_return ended(Kind::Stored);
        }
        // Certainly not stored: what the attempts met is what the cashier is told.
        if (settled.kind == Kind::NotStored) co_return ended(Kind::NotStored);
        if (!settled.failure.isEmpty()) fate.failure = settled.failure;
    }
    co_return ended(Kind::Unclear);
}

// The attempts ended without a definite answer: the write may or may not be stored. `message()` is
// what its sheet shows after "Error: …belum tentu tersimpan (".
class WriteUnclear : public NetworkError {
public:
    explicit WriteUnclear(const QString& message) : NetworkError(message) {}
    QString message() const { return QString::fromStdString(what()); }
};

// "Server tidak menjawab dalam 30 detik; menunggu 2 menit 36 detik, 4 kali dikirim": what an
// unclear write met and how long it waited in all.
template <typename T>
QString unclearText(const WriteFate<T>& fate)
{
    QString text = fate.stopped ? QStringLiteral("berhenti menunggu") : fate.failure;
    if (text.isEmpty()) text = QStringLiteral("tidak ada jawaban");
    return QStringLiteral("%1; menunggu %2, %3 kali dikirim").arg(text, waitedText(fate.waited)).arg(fate.attemptsSent);
}

// "Tidak tersimpan (…). Silakan simpan lagi.": attempts that were all lost, and then certainly not
// stored.
template <typename T>
QString notStoredText(const WriteFate<T>& fate)
{
    return QStringLiteral("Tidak tersimpan (%1). Silakan simpan lagi.").arg(unclearText(fate));
}

// The channel of a sale or a transfer against ApiService.
WriteChannel<Transaction> saleChannel(Transaction sale);
WriteChannel<CashTransfer> transferChannel(Transaction outgoing, Transaction incoming);

// Whether `stored` is the record `sent` as stored: same account, branch, name (customer or
// category), payment method (cash box), total and lines (item, name, quantity, price), and the
// very time the request carried, to the millisecond, so that another till's identical sale is
// never taken for ours. `keptWholeSeconds`: the back end keeps no milliseconds, and the whole
// second next to that time counts.
bool isStoredCopy(const Transaction& stored, const Transaction& sent, bool keptWholeSeconds = false);

// The records of `sent`'s account stored around the time it carries that are stored copies of it.
// Throws when the read fails.
QCoro::Task<std::vector<Transaction>> findStoredCopies(Transaction sent);
// The first of them, or none.
QCoro::Task<std::optional<Transaction>> firstStoredCopy(Transaction sent);

// Whether two requests are one draft: the same body but for the time it was built at.
bool sameRequestBody(const Transaction& a, const Transaction& b);
bool sameRequestBody(const TransferPair& a, const TransferPair& b);

// What one press of a sheet's draft came to.
template <typename T>
struct SentOnce {
    T value;
    // An earlier send was stored though its answer was lost: its copy was found by reading, or the
    // back end answered about its key.
    bool foundAfterLostAnswer = false;
    bool earlierPress = false; // the copy found is an earlier press's other draft: nothing was sent
};

// The request of one sheet's draft, kept from its first press until it is known: pressed again
// unchanged, it is the identical request (same time, same key); a changed draft is a new request
// with a new key, and so is one kept longer than its key is trusted.
template <typename Body>
class KeptRequest {
public:
    struct Request {
        Body body;
        KeyedSend send;
    };

    // What to send for `fresh`: the kept request when it is the same draft, else `fresh` under a
    // new key.
    const Request& take(Body fresh)
    {
        if (!_kept || !sameRequestBody(_kept->body, fresh) || !keyStillTrusted(_kept->send.firstSentAt))
            _kept = Request{std::move(fresh), freshSend()};
        return *_kept;
    }
    // The draft is known (stored, or not): the next press is a new request.
    void clear()
    {
        _kept.reset();
        _unclear.reset();
    }
    // The request last taken ended unclear, as `sent` says it went; it is looked up before the next send.
    void endedUnclear(KeyedSend sent)
    {
        if (!_kept) return;
        _kept->send = std::move(sent);
        _unclear = _kept;
    }
    const std::optional<Request>& unclear() const { return _unclear; }

private:
    std::optional<Request> _kept;
    std::optional<Request> _unclear;
};

// One press of a kept draft. When an earlier press ended unclear, it is looked up first (never sent
// again blindly): found, it is the answer (`earlierPress` when the draft changed since, and then
// nothing is sent); certainly absent, the draft goes as a new request; not known, nothing goes
// (WriteUnclear), unless the draft is unchanged and the back end honours its trusted key, when the
// identical request is itself the question. Throws WriteUnclear, StoredButUnreadable, or the back
// end's refusal.
template <typename Body, typename T>
QCoro::Task<SentOnce<T>> sendKeptOnce(std::shared_ptr<KeptRequest<Body>> kept, Body fresh,
                                      std::function<WriteChannel<T>(const Body&)> channelFor, RetryPolicy policy,
                                      std::function<void(int)> onRetry)
{
    using Kind = typename WriteFate<T>::Kind;
    if (const std::optional<typename KeptRequest<Body>::Request> earlier = kept->unclear()) {
        const bool sameDraft = sameRequestBody(earlier->body, fresh);
        const WriteChannel<T> channel = channelFor(earlier->body);
        const bool askAgainBySending = sameDraft && channel.habit() == KeyHabit::Honours
                                       && keyStillTrusted(earlier->send.firstSentAt);
        if (!askAgainBySending) {
            Settled<T> settled = co_await settleWrite(channel, earlier->send);
            if (settled.kind == Kind::Stored) {
                kept->clear();
                SentOnce<T> sent{std::move(*settled.stored), true, !sameDraft};
                co_return sent;
            }
            if (settled.kind == Kind::Unclear) throw WriteUnclear(settled.failure);
            kept->clear(); // certainly not stored: the draft goes as a new request
        }
    }
    const typename KeptRequest<Body>::Request request = kept->take(std::move(fresh));
    WriteFate<T> fate;
    try {
        fate = co_await sendUntilKnown(channelFor(request.body), request.send, policy, std::move(onRetry));
    } catch (const StoredButUnreadable&) {
        kept->clear();
        throw;
    }
    switch (fate.kind) {
    case Kind::Stored: {
        kept->clear();
        SentOnce<T> sent{std::move(*fate.stored), fate.afterLostAnswer};
        co_return sent;
    }
    case Kind::NotStored:
        // Refused, the draft's request stays as it was (the back end keeps no refusal under its
        // key); found not stored by asking about its key, the key is spent.
        if (fate.refusal) std::rethrow_exception(fate.refusal);
        kept->clear();
        throw ApiException(notStoredText(fate));
    case Kind::Unclear: break;
    }
    kept->endedUnclear(fate.send);
    throw WriteUnclear(unclearText(fate));
}

// A cash-book entry and a transfer pressed in a sheet that keeps its draft's request.
QCoro::Task<SentOnce<Transaction>> createTransactionOnce(std::shared_ptr<KeptRequest<Transaction>> kept,
                                                         Transaction record, RetryPolicy policy,
                                                         std::function<void()> onRetry = {});
QCoro::Task<SentOnce<CashTransfer>> createCashTransferOnce(std::shared_ptr<KeptRequest<TransferPair>> kept,
                                                           TransferPair pair, RetryPolicy policy,
                                                           std::function<void()> onRetry = {});
