#include "screens/cashier/sale_chain.h"

#include "screens/cashier/sale_notice.h"
#include "services/printing/receipt_content.h"
#include "services/sales_changes.h"
#include "utils/format.h"
#include "utils/signed_in_state.h"

#include <algorithm>
#include <utility>

namespace {

QString numbersText(const std::vector<Transaction>& sales)
{
    QStringList numbers;
    for (const Transaction& sale : sales) numbers << transactionNumber(sale.id);
    if (numbers.size() <= 1) return numbers.join(QString());
    const QString last = numbers.takeLast();
    return numbers.join(QStringLiteral(", ")) + QStringLiteral(" dan ") + last;
}

} // namespace

SaleFollowUps saleFollowUps(const SaleDraft& draft)
{
    SaleFollowUps followUps;
    followUps.stock = saleStockDecreases(draft.cart);
    const PointsChange points = salePointsChange(draft);
    if (points.applies && draft.customer && draft.customer->id) {
        followUps.memberId = draft.customer->id;
        followUps.pointsEarned = points.earned;
        followUps.pointsUsed = points.used;
    }
    return followUps;
}

SaleRequest saleRequestOf(const SaleDraft& draft)
{
    SaleRequest request;
    request.sale = buildSaleTransaction(draft, QDateTime::currentDateTime());
    request.followUps = saleFollowUps(draft);
    request.salesType = draft.salesType;
    return request;
}

SaleRequest newSaleRequest(const SaleDraft& draft, RetryPolicy retry)
{
    SaleRequest request = saleRequestOf(draft);
    request.send = freshSend();
    request.retry = retry;
    return request;
}

QCoro::Task<SaleOutcome> runSale(SaleRequest request, QPointer<UnclearSales> store, std::weak_ptr<WriteOwner> owner,
                                 std::function<void(int)> onRetry, std::shared_ptr<WaitStop> stop)
{
    using Kind = WriteFate<Transaction>::Kind;
    SaleOutcome outcome;
    outcome.send = request.send;
    if (const std::optional<QString> beyond = saleAmountProblem(request.sale)) {
        // Nothing is sent: the cart stays as it is, to be split or changed.
        outcome.error = *beyond;
        co_return outcome;
    }
    if (!store) {
        outcome.error = QStringLiteral("Aplikasi sedang ditutup; transaksi tidak dikirim.");
        co_return outcome;
    }
    const SaleBackEnd backEnd = store->backEnd();
    const QString key = request.send.key;
    // Kept before it goes: a program that ends halfway leaves it to be looked up after the restart.
    // A record that cannot be written keeps the sale from going: the cart stays.
    const bool keptBefore = store->request(key).has_value();
    try {
        if (keptBefore) {
            store->claim(key, owner);
            store->goes(key);
        } else {
            store->begin(request, owner);
        }
    } catch (const WriteNotRecorded& e) {
        // One kept from an earlier payment stays as unclear as it was.
        if (keptBefore) outcome.kind = SaleOutcome::Kind::Unclear;
        outcome.error = e.message();
        co_return outcome;
    }

    EarlierSale found;
    found.kind = EarlierSale::Kind::Stored;
    found.request = request;
    try {
        const WriteFate<Transaction> fate =
            co_await sendUntilKnown(backEnd.channel(request.sale), request.send, request.retry,
                                    store->notingAttempts(key, std::move(onRetry), stop), stop);
        outcome.send = fate.send;
        SaleRequest went = request;
        went.send = fate.send;
        found.request = went;
        switch (fate.kind) {
        case Kind::Stored:
            found.stored = fate.stored;
            found.copies = fate.copies;
            found.copiesUnknown = fate.copiesUnknown;
            found.afterLostAnswer = fate.afterLostAnswer;
            if (fate.afterLostAnswer) outcome.warnings << SaleWarning::foundAfterLostReply;
            break;
        case Kind::NotStored:
            // Nothing of this sale is stored: it stays on screen to be paid again.
            outcome.error =
                fate.refusal
                    ? fate.failure
                    : QStringLiteral("Transaksi tidak tersimpan (%1). Silakan bayar lagi.").arg(unclearText(fate));
            if (store) store->notStored(key, outcome.error);
            co_return outcome;
        case Kind::Unclear:
            outcome.kind = SaleOutcome::Kind::Unclear;
            outcome.error = QStringLiteral("Transaksi belum tentu tersimpan (%1). Transaksi ini diperiksa lagi "
                                           "sebelum pembayaran berikutnya; jangan dibayar ulang sebelum jelas.")
                                .arg(unclearText(fate));
            if (store) store->endedUnclear(went);
            co_return outcome;
        }
    } catch (const SaleStoredButUnreadable& e) {
        found.request.send.lastSentAt = QDateTime::currentDateTime();
        found.stored = withId(request.sale, e.storedId());
        found.afterLostAnswer = request.send.mayBeStored;
        outcome.send.mayBeStored = true;
        outcome.warnings << SaleWarning::unreadableReply;
    }
    // The sale is stored from here on: a failure below is a warning, never an error that keeps
    // the cart (the customer would be charged again).
    outcome.kind = SaleOutcome::Kind::Stored;
    outcome.stored = found.stored;
    outcome.copies = found.copies;
    if (found.copiesUnknown) outcome.warnings << SaleWarning::copiesNotRead;
    if (!store) co_return outcome;
    // Its follow-ups are written down before any of them goes, then sent once.
    store->storedAs(key, found);
    // "Berhenti menunggu" ends this wait too: the follow-ups go on by themselves, and what they
    // came to is told once they end.
    if (std::optional<StoredSteps> steps = co_await unlessStopped(store->complete(key), stop)) {
        outcome.warnings << steps->warnings;
        outcome.pointsEarned = steps->pointsEarned;
        outcome.pointsUsed = steps->pointsUsed;
        outcome.customer = std::move(steps->customer);
    } else {
        outcome.warnings << SaleWarning::followUpsGoOn;
    }
    SalesChanges::announce(outcome.stored->branchId.value_or(-1));
    co_return outcome;
}

QString saleSummary(const Transaction& sale)
{
    QStringList parts;
    if (sale.tableNumber && !sale.tableNumber->isEmpty()) parts << tableWithPrefix(*sale.tableNumber);
    parts << sale.customerName << formatRupiah(sale.total)
          << QStringLiteral("pukul ") + sale.createdAt.toString(QStringLiteral("HH:mm"));
    return parts.join(QStringLiteral(", "));
}

QString storedTwiceText(const Transaction& stored, const std::vector<Transaction>& copies)
{
    std::vector<Transaction> all{stored};
    all.insert(all.end(), copies.begin(), copies.end());
    std::sort(all.begin(), all.end(),
              [](const Transaction& a, const Transaction& b) { return a.id.value_or(0) < b.id.value_or(0); });
    const QString times = all.size() == 2 ? QStringLiteral("dua kali") : QStringLiteral("%1 kali").arg(all.size());
    return QStringLiteral("Transaksi ini tersimpan %1 di server (%2): server tidak lagi menyimpan kunci transaksi, "
                          "sehingga kiriman ulang tersimpan sebagai transaksi baru. Stok dan poin dihitung sekali. ")
               .arg(times, numbersText(all))
           + storedTwiceAdvice(SignedInState::userPermissions().value_or(QString()));
}

QString earlierSaleText(const EarlierSale& earlier)
{
    const Transaction& sale = earlier.stored ? *earlier.stored : earlier.request.sale;
    if (earlier.saleTold && earlier.kind == EarlierSale::Kind::Stored) {
        // The sale itself was told already: what became of its stock and points is all that is new.
        const QString what = QStringLiteral("Pembaruan stok dan poin member transaksi %1 (%2) sudah selesai")
                                 .arg(transactionNumber(sale.id), saleSummary(sale));
        return earlier.steps.warnings.isEmpty() ? what + QStringLiteral(": semuanya diperbarui.")
                                                : what + QStringLiteral(", dengan catatan berikut.");
    }
    switch (earlier.kind) {
    case EarlierSale::Kind::Stored: {
        QString text = QStringLiteral("Transaksi sebelumnya ternyata tersimpan (%1): %2.")
                           .arg(transactionNumber(sale.id), saleSummary(sale));
        if (!earlier.copies.empty()) text += QLatin1Char(' ') + storedTwiceText(sale, earlier.copies);
        return text;
    }
    case EarlierSale::Kind::NotStored:
        return QStringLiteral("Transaksi sebelumnya (%1) tidak tersimpan di server.").arg(saleSummary(sale));
    case EarlierSale::Kind::Unknown: break;
    }
    if (!earlier.waitsFor.isEmpty())
        return QStringLiteral("Transaksi sebelumnya (%1) dikirim ke server lain (%2) dan belum dapat dipastikan. "
                              "Transaksi itu diperiksa lagi saat aplikasi kembali memakai server tersebut.")
            .arg(saleSummary(sale), serverName(earlier.waitsFor));
    return QStringLiteral("Transaksi sebelumnya (%1) belum dapat dipastikan: %2. Transaksi itu belum tentu tersimpan.")
        .arg(saleSummary(sale), earlier.failure);
}

QString SaleProgress::retrying(int attempt, int attempts)
{
    // After the last attempt the sale is looked up once more: the line stays for that look-up too.
    if (attempt >= attempts)
        return QStringLiteral("Server belum menjawab; percobaan terakhir (%1 dari %2), lalu transaksi diperiksa di "
                              "server…")
            .arg(attempt)
            .arg(attempts);
    return QStringLiteral("Server belum menjawab; mencoba lagi (%1 dari %2)…").arg(attempt).arg(attempts);
}
