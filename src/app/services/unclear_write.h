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
//   a request still on its way can no longer be stored. "Not stored" is believed only while the key
//   is surely still kept (keySurelyKept): a back end forgets keys by its own clock, and a key it has
//   forgotten is answered "not stored" too.
// - Against any back end, a read-back of the exact record finds it stored.
// - A read-back that does not find it is "not stored" only once lateCommitHorizon has passed since
//   the request last went: until then it may still wait in the back end and commit afterwards.
//
// What goes again: the same request with the same key only to a back end known to honour the key
// (which answers it with the stored answer), and only while the key is trusted to be remembered;
// to any other, nothing goes again until it is certainly not stored. An answer to a request sent
// again that does not carry its key back shows that the back end did not keep it: an earlier send
// may be stored as well, and the copies of that very request are read back to tell.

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
// than this is never sent again without a read-back. A first send that lies in the future (this
// machine's clock ran ahead when it went, or was set back since) counts as now.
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
    // How far the back end's clock stood ahead of this machine's when the key was made (seconds;
    // none when no answer had shown it yet): a later change shows that a clock jumped meanwhile.
    std::optional<qint64> serverClockOffset;
};

// A new key for a request that never went, or that is certainly not stored.
KeyedSend freshSend();

// What the back end says it kept under a key: the stored record, or that it is not stored under
// it (an empty `stored`), which is certain only while the key is surely still kept.
template <typename T>
struct KeyFate {
    std::optional<T> stored;
    std::optional<qint64> serverClockOffset; // the back end's clock as it answered (KeptUnderKey)
};

// Whether the back end surely still keeps `sent`'s key, had it ever arrived, when it answers with
// its clock `serverClockOffset` ahead of this machine's: the key is trusted (keyStillTrusted), and
// neither clock jumped since it was made far enough to make the back end's count of the key's age
// pass this machine's by more than the trust leaves (without the offset at the send, the two
// clocks must agree now). Without the back end's clock (no readable "Date"), only a key made
// minutes ago by this machine's clock is sure.
bool keySurelyKept(const KeyedSend& sent, std::optional<qint64> serverClockOffset);
// Whether a request that may have been stored may go again as it went: only to a back end known to
// honour keys, while it surely still keeps this one by its clock (`serverClockOffset` as it last
// answered); a back end that forgot the key would store it again.
bool maySendAgain(KeyHabit habit, const KeyedSend& sent, std::optional<qint64> serverClockOffset);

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
    // Every stored copy of the write (none of them, or more than one when a back end that stopped
    // keeping keys stored it again); empty when the write cannot be read back so. Throws when the
    // read fails.
    std::function<QCoro::Task<std::vector<T>>()> readCopies;
    // What the back end has shown of keys so far.
    std::function<KeyHabit()> habit;
    // How far its clock stood ahead of this machine's as it last answered (none when not known).
    std::function<std::optional<qint64>()> serverClock;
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
    // Stored by a back end that did not keep the key of a request sent again: the other stored
    // copies of that very request (stored twice), or `copiesUnknown` when they could not be read.
    std::vector<T> copies;
    bool copiesUnknown = false;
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
    std::vector<T> copies; // Stored, read back: its other stored copies (a back end that stopped keeping keys)
    QString failure;       // Unclear: why it is still not known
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

// Whether two stored records are the same one (by their ids).
bool isSameStoredRecord(const Transaction& a, const Transaction& b);
bool isSameStoredRecord(const CashTransfer& a, const CashTransfer& b);
bool isSameStoredRecord(const Json& a, const Json& b);

// Whether a failed attempt may have been applied: no answer after the request may have gone out
// (a time-out, a broken connection), a server error or an answer that is not the back end's (a
// gateway's 502 or 504 after the back end stored it, a page that is not JSON), a time-out or "too
// many requests" answer. Only a refusal (another 4xx) or a request that never went is certain.
bool mayHaveBeenApplied(const std::exception& failure);

// Waits `delay`; true when `stop` was pressed meanwhile (or before).
QCoro::Task<bool> pauseUnlessStopped(std::chrono::milliseconds delay, std::shared_ptr<WaitStop> stop);

// Finds out what became of an unclear write, never by sending it again: the key is asked about
// when the back end may keep keys; else, or when its "not stored" is not sure, the record is read
// back. Throws only
// StoredButUnreadable (stored all the same).
template <typename T>
QCoro::Task<Settled<T>> settleWrite(WriteChannel<T> channel, KeyedSend sent)
{
    using Kind = typename WriteFate<T>::Kind;
    Settled<T> settled;
    // A stored answer is believable however old the key: it is always asked about. Only "not stored"
    // needs the key to be surely still kept.
    if (channel.habit() != KeyHabit::Ignores) {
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
        if (kept && kept->stored) {
            settled.kind = Kind::Stored;
            settled.stored = std::move(kept->stored);
            co_return settled;
        }
        if (kept && keySurelyKept(sent, kept->serverClockOffset)) {
            settled.kind = Kind::NotStored;
            settled.failure = unclear_detail::notStoredForCertain;
            co_return settled;
        }
        // A back end that keeps no keys, or one that may have forgotten this key (by its clock):
        // its records tell. One that answered "not stored" refuses the key from now on, so a
        // request still on its way cannot be stored later under it.
    }
    std::optional<T> found;
    try {
        if (channel.readCopies) {
            // Every copy: one sent again to a back end that stopped keeping keys may be stored twice.
            std::vector<T> copies = co_await channel.readCopies();
            if (!copies.empty()) {
                found = std::move(copies.front());
                copies.erase(copies.begin());
                settled.copies = std::move(copies);
            }
        } else {
            found = co_await channel.readBack();
        }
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
        return !sent.mayBeStored
               || maySendAgain(channel.habit(), sent, channel.serverClock ? channel.serverClock() : std::nullopt);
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
                fate.copies = std::move(settled->copies);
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
        const QDateTime earlierSentAt = sent.lastSentAt;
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
            const bool sentBefore = sent.mayBeStored;
            fate.stored = std::move(answered->value);
            fate.afterLostAnswer = sentBefore || answered->replayed;
            // Sent again and answered without its key: the back end did not keep the key (it does
            // not honour keys any more), so an earlier send of this very request may be stored too.
            if (sentBefore && !answered->keyEchoed) {
                try {
                    if (!channel.readCopies) throw std::runtime_error("no read-back of copies");
                    for (T& copy : co_await channel.readCopies())
                        if (!isSameStoredRecord(copy, *fate.stored)) fate.copies.push_back(std::move(copy));
                    // None found yet: the earlier send may still wait in the back end.
                    fate.copiesUnknown = fate.copies.empty() && !lateCommitRuledOut(earlierSentAt);
                } catch (const std::exception&) {
                    fate.copiesUnknown = true;
                }
            }
            co_return ended(Kind::Stored);
        }
    }
    if (!sent.mayBeStored) co_return ended(Kind::NotStored); // nothing went that could have been applied
    if (!fate.stopped && !lastLookedUp) {
        std::optional<Settled<T>> settled = co_await unlessStopped(settleWrite(channel, sent), stop);
        if (!settled) {
            fate.stopped = true;
            co_return ended(Kind::Unclear);
        }
        if (settled->kind == Kind::Stored) {
            fate.stored = std::move(settled->stored);
            fate.copies = std::move(settled->copies);
            fate.afterLostAnswer = true;
            co_return ended(Kind::Stored);
        }
        // Certainly not stored: what the attempts met is what the cashier is told.
        if (settled->kind == Kind::NotStored) co_return ended(Kind::NotStored);
        if (!settled->failure.isEmpty()) fate.failure = settled->failure;
    }
    co_return ended(Kind::Unclear);
}

// The attempts ended without a definite answer: the write may or may not be stored. `message()` is
// what its sheet shows in "…belum tentu tersimpan (…)".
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
    // Only looked up this time (it went before): no count of sends beside it.
    if (fate.attemptsSent == 0) return QStringLiteral("%1; menunggu %2").arg(text, waitedText(fate.waited));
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
