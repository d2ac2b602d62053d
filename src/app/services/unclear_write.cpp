#include "services/unclear_write.h"

#include "services/api_service.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace unclear_detail {

const QString notFoundYet = QStringLiteral("belum ditemukan di server; mungkin masih diproses");
const QString notStoredForCertain = QStringLiteral("tidak tersimpan di server");

QString lookUpFailure(const std::exception& e)
{
    return QStringLiteral("pemeriksaan gagal: ") + errorText(e);
}

} // namespace unclear_detail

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

// The question about a key, the stored answer read by `storedOf`.
template <typename T>
QCoro::Task<std::optional<KeyFate<T>>> askKey(QString key, T (*storedOf)(const KeptUnderKey&))
{
    const std::optional<KeptUnderKey> kept = co_await ApiService::settleIdempotencyKey(key);
    if (!kept) co_return std::nullopt;
    KeyFate<T> fate;
    if (kept->stored) fate.stored = storedOf(*kept);
    fate.serverClockOffset = kept->serverClockOffset;
    co_return fate;
}

Json bodyWithoutTime(const Transaction& record)
{
    Json body = transactionRequestBody(record);
    body.erase("created_at");
    return body;
}

} // namespace

bool keyStillTrusted(const QDateTime& firstSentAt)
{
    if (!firstSentAt.isValid()) return false;
    // A first send that lies ahead of this machine's clock counts as now: the clock ran ahead when
    // it went, or was set back since.
    const qint64 age = std::max<qint64>(0, firstSentAt.msecsTo(QDateTime::currentDateTime()));
    return age < std::chrono::milliseconds(keyTrustedFor).count();
}

bool keySurelyKept(const KeyedSend& sent, std::optional<qint64> serverClockOffset)
{
    // A clock that drifts or is set right by a few minutes changes nothing that matters here.
    constexpr qint64 clocksAgree = 10 * 60;
    if (!sent.firstSentAt.isValid()) return false;
    const qint64 trusted = std::chrono::seconds(keyTrustedFor).count();
    // Negative when the first send lies ahead of this machine's clock.
    const qint64 age = sent.firstSentAt.secsTo(QDateTime::currentDateTime());
    if (!serverClockOffset) {
        // The back end's time cannot be read: only this machine's clock tells, and no back end's
        // clock leaps a day while a key is minutes old. A send time this clock does not explain
        // (set back by more than a few minutes) leaves nothing sure.
        return age > -clocksAgree && age < clocksAgree;
    }
    if (!sent.serverClockOffset) {
        // Nothing shows how the clocks stood at the send: they must agree now, and a send time in
        // the future counts as now.
        return std::abs(*serverClockOffset) <= clocksAgree && std::max<qint64>(0, age) < trusted;
    }
    // The back end counts the key's age by its clock: this machine's count, plus how far the back
    // end's clock moved ahead of this machine's since the key was made. A till whose clock ran
    // ahead at the send and was set right since shows both: a send time in the future, and the
    // back end's clock moved ahead by as much.
    const qint64 serverAge = age + std::max<qint64>(0, *serverClockOffset - *sent.serverClockOffset);
    if (serverAge < -clocksAgree) return false; // a send time the two clocks do not explain
    return std::max<qint64>(0, serverAge) < trusted;
}

bool lateCommitRuledOut(const QDateTime& lastSentAt)
{
    if (!lastSentAt.isValid()) return true; // it never went
    return lastSentAt.secsTo(QDateTime::currentDateTime()) >= std::chrono::seconds(lateCommitHorizon).count();
}

QString waitedText(std::chrono::milliseconds waited)
{
    const qint64 seconds = std::max<qint64>(0, (waited.count() + 500) / 1000);
    if (seconds < 60) return QStringLiteral("%1 detik").arg(seconds);
    if (seconds % 60 == 0) return QStringLiteral("%1 menit").arg(seconds / 60);
    return QStringLiteral("%1 menit %2 detik").arg(seconds / 60).arg(seconds % 60);
}

void WaitStop::stop()
{
    if (std::exchange(_stopped, true)) return;
    wake();
}

bool mayHaveBeenApplied(const std::exception& failure)
{
    if (const auto* network = dynamic_cast<const NetworkError*>(&failure)) return network->maybeApplied();
    if (const auto* answer = dynamic_cast<const ApiException*>(&failure)) {
        const int status = answer->statusCode();
        const bool refused = status >= 400 && status < 500 && status != 408 && status != 429;
        return !refused && status != 0;
    }
    return false; // refused before it went (a body that cannot be sent)
}

bool maySendAgain(KeyHabit habit, const KeyedSend& sent, std::optional<qint64> serverClockOffset)
{
    return habit == KeyHabit::Honours && keySurelyKept(sent, serverClockOffset);
}

KeyedSend freshSend()
{
    KeyedSend sent;
    sent.key = ApiService::newIdempotencyKey();
    sent.firstSentAt = QDateTime::currentDateTime();
    sent.serverClockOffset = apiServerClockOffset();
    return sent;
}

bool isSameStoredRecord(const Transaction& a, const Transaction& b)
{
    return a.id && a.id == b.id;
}

bool isSameStoredRecord(const CashTransfer& a, const CashTransfer& b)
{
    return isSameStoredRecord(a.outgoing, b.outgoing);
}

bool isSameStoredRecord(const Json& a, const Json& b)
{
    return a == b;
}

QCoro::Task<bool> pauseUnlessStopped(std::chrono::milliseconds delay, std::shared_ptr<WaitStop> stop)
{
    if (stop && stop->isStopped()) co_return true;
    if (delay.count() <= 0) co_return false;
    if (!stop) {
        co_await QCoro::sleepFor(delay);
        co_return false;
    }
    const auto until = std::chrono::steady_clock::now() + delay;
    while (!stop->isStopped()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        co_await stop->changed(left);
    }
    co_return stop->isStopped();
}

WriteChannel<Transaction> saleChannel(Transaction sale)
{
    WriteChannel<Transaction> channel;
    channel.send = [sale](QString key) { return ApiService::createTransactionWithKey(sale, std::move(key)); };
    channel.askKey = [](QString key) { return askKey<Transaction>(std::move(key), &ApiService::storedSaleOf); };
    channel.readBack = [sale]() { return firstStoredCopy(sale); };
    channel.readCopies = [sale]() { return findStoredCopies(sale); };
    channel.habit = [] { return apiKeyHabit(); };
    channel.serverClock = [] { return apiServerClockOffset(); };
    return channel;
}

WriteChannel<CashTransfer> transferChannel(Transaction outgoing, Transaction incoming)
{
    WriteChannel<CashTransfer> channel;
    channel.send = [outgoing, incoming](QString key) {
        return ApiService::createCashTransferWithKey(outgoing, incoming, std::move(key));
    };
    channel.askKey = [](QString key) { return askKey<CashTransfer>(std::move(key), &ApiService::storedTransferOf); };
    channel.readBack = [outgoing, incoming]() { return storedTransfer(outgoing, incoming); };
    channel.habit = [] { return apiKeyHabit(); };
    channel.serverClock = [] { return apiServerClockOffset(); };
    return channel;
}

bool isStoredCopy(const Transaction& stored, const Transaction& sent, bool keptWholeSeconds)
{
    return stored.userId == sent.userId && stored.branchId == sent.branchId && stored.customerName == sent.customerName
           && stored.paymentMethod == sent.paymentMethod && sameAmount(stored.total, sent.total)
           && sameStoredTime(stored.createdAt, sent.createdAt, keptWholeSeconds) && sameLines(stored.items, sent.items);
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

bool sameRequestBody(const Transaction& a, const Transaction& b)
{
    return bodyWithoutTime(a) == bodyWithoutTime(b);
}

bool sameRequestBody(const TransferPair& a, const TransferPair& b)
{
    return sameRequestBody(a.outgoing, b.outgoing) && sameRequestBody(a.incoming, b.incoming);
}
