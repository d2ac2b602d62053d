#include "screens/cashier/sale_chain.h"

#include "models/loyalty.h"
#include "services/api_service.h"
#include "services/printing/printer_choice.h"
#include "services/api_config.h"
#include "services/printing/receipt_content.h"
#include "services/sales_changes.h"
#include "utils/format.h"

#include <algorithm>
#include <utility>

namespace {

bool mayHaveBeenApplied(const std::exception& e)
{
    const auto* network = dynamic_cast<const NetworkError*>(&e);
    return network && network->maybeApplied();
}

// Stock of each tracked line; never repeated: a decrease whose answer is lost may be stored.
QCoro::Task<QStringList> decreaseStock(SaleDraft draft, std::optional<int> saleId)
{
    QStringList notDecreased;
    QStringList notSure;
    for (const StockDecrease& decrease : saleStockDecreases(draft.cart)) {
        try {
            co_await ApiService::updateStock(-decrease.quantity, decrease.menuItemId, QStringLiteral("sale"),
                                             draft.userId, std::nullopt, saleId);
        } catch (const std::exception& e) {
            qWarning("sale: stock of item %d not decreased: %s", decrease.menuItemId, e.what());
            (mayHaveBeenApplied(e) ? notSure : notDecreased) << decrease.name;
        }
    }
    QStringList warnings;
    if (!notDecreased.isEmpty()) warnings << SaleWarning::stockNotDecreased + notDecreased.join(QStringLiteral(", "));
    if (!notSure.isEmpty()) warnings << SaleWarning::stockUnclear + notSure.join(QStringLiteral(", "));
    co_return warnings;
}

// What follows a stored sale: the stock of its tracked lines and the member's points. Failures
// are warnings: the sale is stored.
struct StoredSteps {
    QStringList warnings;
    int pointsEarned = 0;
    int pointsUsed = 0;
    std::optional<Customer> customer;
};

QCoro::Task<StoredSteps> completeStoredSale(SaleDraft draft, std::optional<int> saleId)
{
    StoredSteps steps;
    steps.warnings << co_await decreaseStock(draft, saleId);
    const PointsChange points = salePointsChange(draft);
    if (points.applies && draft.customer->id) {
        try {
            // Read afresh: the balance is written whole, and another till may have changed it.
            const std::vector<Customer> customers = co_await ApiService::getCustomersByUserId(draft.userId);
            const auto fresh = std::find_if(customers.begin(), customers.end(),
                                            [&](const Customer& c) { return c.id == draft.customer->id; });
            if (fresh == customers.end()) throw ApiException(QStringLiteral("customer tidak ditemukan"));
            const Customer updated = fresh->copyWith(nextPointBalance(fresh->points, points.earned, points.used));
            co_await ApiService::updateCustomer(updated);
            steps.pointsEarned = points.earned;
            steps.pointsUsed = points.used;
            steps.customer = updated;
        } catch (const std::exception& e) {
            steps.warnings << (mayHaveBeenApplied(e) ? SaleWarning::pointsUnclear : SaleWarning::pointsNotWritten)
                                  + errorText(e);
        }
    }
    co_return steps;
}

// The sale's request, sent until answered. One sent before is looked for first, unless the back
// end honours its key, which is then the exact question; one whose key may be forgotten is sent
// again only after a look-up that finds it absent.
QCoro::Task<SentOnce<Transaction>> storeSale(SaleRequest request, std::function<void()> onRetry)
{
    const bool trusted = keyStillTrusted(request.firstSentAt);
    if (request.sentBefore && !(trusted && apiHonoursIdempotencyKey())) {
        std::optional<Transaction> found;
        QString lookUpFailure;
        try {
            found = co_await firstStoredCopy(request.sale);
        } catch (const std::exception& e) {
            lookUpFailure = QString::fromUtf8(e.what());
        }
        if (found) {
            SentOnce<Transaction> sent{std::move(*found), true};
            co_return sent;
        }
        if (!trusted && !lookUpFailure.isEmpty()) throw WriteUnclear(lookUpFailure);
    }
    SentOnce<Transaction> sent = co_await createTransactionOnce(request.sale, request.idempotencyKey, request.retry,
                                                                std::move(onRetry));
    co_return sent;
}

QString saleSummary(const Transaction& sale)
{
    return QStringLiteral("%1, %2, pukul %3")
        .arg(sale.customerName, formatRupiah(sale.total), sale.createdAt.toString(QStringLiteral("HH:mm")));
}

} // namespace

QCoro::Task<SaleOutcome> runSale(SaleRequest request, std::function<void()> onRetry)
{
    SaleOutcome outcome;
    const SaleDraft& draft = request.draft;
    if (const std::optional<QString> beyond = saleAmountProblem(request.sale)) {
        // Nothing is sent: the cart stays as it is, to be split or changed.
        outcome.error = *beyond;
        co_return outcome;
    }
    try {
        const SentOnce<Transaction> sent = co_await storeSale(request, std::move(onRetry));
        outcome.stored = sent.value;
        if (sent.foundAfterLostAnswer) outcome.warnings << SaleWarning::foundAfterLostReply;
    } catch (const SaleStoredButUnreadable& e) {
        outcome.stored = request.sale;
        outcome.stored->id = e.storedId();
        outcome.warnings << SaleWarning::unreadableReply;
    } catch (const WriteUnclear& e) {
        outcome.kind = SaleOutcome::Kind::Unclear;
        outcome.error = QStringLiteral("Transaksi belum tentu tersimpan (%1). Periksa daftar transaksi sebelum "
                                       "membayar lagi.")
                            .arg(e.message());
        co_return outcome;
    } catch (const std::exception& e) {
        // Nothing was stored by this payment: the sale stays on screen to be paid again.
        outcome.error = errorText(e);
        co_return outcome;
    }
    // The sale is stored from here on: a failure below is a warning, never an error that keeps
    // the cart (the customer would be charged again).
    outcome.kind = SaleOutcome::Kind::Stored;
    const Transaction& stored = *outcome.stored;
    StoredSteps steps = co_await completeStoredSale(draft, stored.id);
    outcome.warnings << steps.warnings;
    outcome.pointsEarned = steps.pointsEarned;
    outcome.pointsUsed = steps.pointsUsed;
    outcome.customer = std::move(steps.customer);

    try {
        // Only whether the default printer prints by itself: its paper is read when it prints.
        outcome.autoPrint = defaultPrinterPrintsEachSale(co_await ApiService::getSavedPrinters());
    } catch (const std::exception& e) {
        outcome.warnings << SaleWarning::printSkipped + errorText(e);
    }
    SalesChanges::announce(stored.branchId.value_or(-1));
    co_return outcome;
}

// ---- The cashier's requests -------------------------------------------------------------------

void SaleRequests::endDraft()
{
    std::optional<SaleRequest> ended = std::exchange(_draft, std::nullopt);
    if (ended && ended->sentBefore) endedUnclear(std::move(*ended));
}

SaleRequest SaleRequests::take(SaleRequest fresh)
{
    if (_draft && sameRequestBody(_draft->sale, fresh.sale) && keyStillTrusted(_draft->firstSentAt)) {
        // The kept request as it went, with the retry policy of this payment.
        _draft->retry = fresh.retry;
        return *_draft;
    }
    // The same draft paid otherwise (another method): the earlier request is another sale now.
    endDraft();
    _draft = std::move(fresh);
    return *_draft;
}

void SaleRequests::settled(const QString& key)
{
    if (_draft && _draft->idempotencyKey == key) _draft.reset();
    forgetUnclear(key);
}

void SaleRequests::endedUnclear(SaleRequest sent)
{
    sent.sentBefore = true;
    if (_draft && _draft->idempotencyKey == sent.idempotencyKey) {
        _draft = std::move(sent);
        return;
    }
    const auto known = std::find_if(_unclear.begin(), _unclear.end(),
                                    [&](const SaleRequest& r) { return r.idempotencyKey == sent.idempotencyKey; });
    if (known == _unclear.end()) _unclear.push_back(std::move(sent));
}

void SaleRequests::forgetUnclear(const QString& key)
{
    std::erase_if(_unclear, [&](const SaleRequest& r) { return r.idempotencyKey == key; });
}

QCoro::Task<std::vector<EarlierSale>> checkEarlierSales(std::vector<SaleRequest> unclear)
{
    std::vector<EarlierSale> checked;
    for (SaleRequest& request : unclear) {
        EarlierSale earlier;
        try {
            earlier.stored = co_await firstStoredCopy(request.sale);
            earlier.kind = earlier.stored ? EarlierSale::Kind::Stored : EarlierSale::Kind::NotStored;
        } catch (const std::exception& e) {
            earlier.failure = errorText(e);
        }
        if (earlier.stored) {
            // Its answer never came, so nothing after it ran: it is completed as any stored sale.
            StoredSteps steps = co_await completeStoredSale(request.draft, earlier.stored->id);
            earlier.warnings = std::move(steps.warnings);
            SalesChanges::announce(earlier.stored->branchId.value_or(-1));
        }
        earlier.request = std::move(request);
        checked.push_back(std::move(earlier));
    }
    co_return checked;
}

QString earlierSaleText(const EarlierSale& earlier)
{
    switch (earlier.kind) {
    case EarlierSale::Kind::Stored:
        return QStringLiteral("Transaksi sebelumnya ternyata tersimpan (%1)")
            .arg(transactionNumber(earlier.stored->id));
    case EarlierSale::Kind::NotStored:
        return QStringLiteral("Transaksi sebelumnya (%1) tidak ditemukan di server: tidak tersimpan.")
            .arg(saleSummary(earlier.request.sale));
    case EarlierSale::Kind::Unknown: break;
    }
    return QStringLiteral("Transaksi sebelumnya (%1) belum dapat diperiksa: %2. Transaksi itu belum tentu tersimpan.")
        .arg(saleSummary(earlier.request.sale), earlier.failure);
}

QString SaleProgress::retrying(int attempt, int attempts)
{
    return QStringLiteral("Server belum menjawab; mencoba lagi (%1 dari %2)…").arg(attempt).arg(attempts);
}
