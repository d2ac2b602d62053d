#include "screens/cashier/sale_chain.h"

#include "models/loyalty.h"
#include "services/api_service.h"
#include "services/printing/printer_choice.h"
#include "services/sales_changes.h"

#include <algorithm>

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
        const SentOnce<Transaction> sent = co_await createTransactionOnce(request.sale, request.idempotencyKey,
                                                                          request.openedAt, request.retry,
                                                                          std::move(onRetry));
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
        // Nothing was stored: the sale stays on screen to be paid again.
        outcome.error = errorText(e);
        co_return outcome;
    }
    // The sale is stored from here on: a failure below is a warning, never an error that keeps
    // the cart (the customer would be charged again).
    outcome.kind = SaleOutcome::Kind::Stored;
    const Transaction& stored = *outcome.stored;
    outcome.warnings << co_await decreaseStock(draft, stored.id);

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
            outcome.pointsEarned = points.earned;
            outcome.pointsUsed = points.used;
            outcome.customer = updated;
        } catch (const std::exception& e) {
            outcome.warnings << (mayHaveBeenApplied(e) ? SaleWarning::pointsUnclear : SaleWarning::pointsNotWritten)
                                    + errorText(e);
        }
    }

    try {
        // Only whether the default printer prints by itself: its paper is read when it prints.
        outcome.autoPrint = defaultPrinterPrintsEachSale(co_await ApiService::getSavedPrinters());
    } catch (const std::exception& e) {
        outcome.warnings << SaleWarning::printSkipped + errorText(e);
    }
    SalesChanges::announce(stored.branchId.value_or(-1));
    co_return outcome;
}
