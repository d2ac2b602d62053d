#include "screens/cashier/sale_chain.h"

#include "models/loyalty.h"
#include "services/api_service.h"
#include "services/printing/printer_choice.h"
#include "services/printing/receipt_content.h"
#include "services/sales_changes.h"
#include "utils/format.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

QCoro::Task<> decreaseStockByApi(StockDecrease decrease, int userId, std::optional<int> saleId)
{
    co_await ApiService::updateStock(-decrease.quantity, decrease.menuItemId, QStringLiteral("sale"), userId,
                                     std::nullopt, saleId);
}

QCoro::Task<Customer> writePointsByApi(int userId, int memberId, int earned, int used)
{
    // Read afresh: the balance is written whole, and another till may have changed it.
    const std::vector<Customer> customers = co_await ApiService::getCustomersByUserId(userId);
    const auto fresh = std::find_if(customers.begin(), customers.end(),
                                    [&](const Customer& c) { return c.id == memberId; });
    if (fresh == customers.end()) throw ApiException(QStringLiteral("customer tidak ditemukan"));
    const Customer updated = fresh->copyWith(nextPointBalance(fresh->points, earned, used));
    co_await ApiService::updateCustomer(updated);
    co_return updated;
}

QCoro::Task<bool> printsEachSaleByApi()
{
    // Only whether the default printer prints by itself: its paper is read when it prints.
    co_return defaultPrinterPrintsEachSale(co_await ApiService::getSavedPrinters());
}

// Stock of each tracked line; never repeated: a decrease whose answer is lost may be stored.
QCoro::Task<QStringList> decreaseStock(SaleBackEnd backEnd, int userId, std::vector<StockDecrease> decreases,
                                       std::optional<int> saleId)
{
    QStringList notDecreased;
    QStringList notSure;
    for (const StockDecrease& decrease : decreases) {
        try {
            co_await backEnd.decreaseStock(decrease, userId, saleId);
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

QString saleSummary(const Transaction& sale)
{
    return QStringLiteral("%1, %2, pukul %3")
        .arg(sale.customerName, formatRupiah(sale.total), sale.createdAt.toString(QStringLiteral("HH:mm")));
}

Json orderOf(const Transaction& sale)
{
    Json order = Json::object();
    order["user_id"] = sale.userId;
    order["branch_id"] = sale.branchId ? Json(*sale.branchId) : Json();
    order["customer_name"] = sale.customerName.toStdString();
    order["total"] = std::llround(sale.total * 100);
    Json lines = Json::array();
    for (const TransactionItem& line : sale.items) {
        Json row = Json::object();
        row["menu_item_id"] = line.menuItemId;
        row["menu_name"] = line.menuName.toStdString();
        row["quantity"] = line.quantity;
        row["price"] = std::llround(line.price * 100);
        lines.push_back(std::move(row));
    }
    order["items"] = std::move(lines);
    return order;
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
    return request;
}

SaleRequest newSaleRequest(const SaleDraft& draft, RetryPolicy retry)
{
    SaleRequest request = saleRequestOf(draft);
    request.send = freshSend();
    request.retry = retry;
    return request;
}

bool sameSale(const SaleRequest& a, const SaleRequest& b)
{
    return sameRequestBody(a.sale, b.sale) && a.followUps == b.followUps;
}

bool sameOrder(const Transaction& a, const Transaction& b)
{
    return orderOf(a) == orderOf(b);
}

SaleBackEnd SaleBackEnd::api()
{
    SaleBackEnd backEnd;
    backEnd.channel = [](const Transaction& sale) { return saleChannel(sale); };
    backEnd.decreaseStock = [](StockDecrease decrease, int userId, std::optional<int> saleId) {
        return decreaseStockByApi(std::move(decrease), userId, saleId);
    };
    backEnd.writePoints = [](int userId, int memberId, int earned, int used) {
        return writePointsByApi(userId, memberId, earned, used);
    };
    backEnd.printsEachSale = [] { return printsEachSaleByApi(); };
    return backEnd;
}

QCoro::Task<StoredSteps> completeStoredSale(SaleBackEnd backEnd, int userId, SaleFollowUps followUps,
                                            std::optional<int> saleId)
{
    StoredSteps steps;
    steps.warnings << co_await decreaseStock(backEnd, userId, followUps.stock, saleId);
    if (followUps.memberId) {
        try {
            steps.customer = co_await backEnd.writePoints(userId, *followUps.memberId, followUps.pointsEarned,
                                                          followUps.pointsUsed);
            steps.pointsEarned = followUps.pointsEarned;
            steps.pointsUsed = followUps.pointsUsed;
        } catch (const std::exception& e) {
            steps.warnings << (mayHaveBeenApplied(e) ? SaleWarning::pointsUnclear : SaleWarning::pointsNotWritten)
                                  + errorText(e);
        }
    }
    co_return steps;
}

QCoro::Task<SaleOutcome> runSale(SaleRequest request, SaleBackEnd backEnd, std::function<void(int)> onRetry,
                                 std::shared_ptr<WaitStop> stop)
{
    using Kind = WriteFate<Transaction>::Kind;
    SaleOutcome outcome;
    outcome.send = request.send;
    if (const std::optional<QString> beyond = saleAmountProblem(request.sale)) {
        // Nothing is sent: the cart stays as it is, to be split or changed.
        outcome.error = *beyond;
        co_return outcome;
    }
    try {
        const WriteFate<Transaction> fate = co_await sendUntilKnown(backEnd.channel(request.sale), request.send,
                                                                    request.retry, std::move(onRetry), stop);
        outcome.send = fate.send;
        switch (fate.kind) {
        case Kind::Stored:
            outcome.stored = fate.stored;
            if (fate.afterLostAnswer) outcome.warnings << SaleWarning::foundAfterLostReply;
            break;
        case Kind::NotStored:
            // Nothing of this sale is stored: it stays on screen to be paid again.
            outcome.error =
                fate.refusal
                    ? fate.failure
                    : QStringLiteral("Transaksi tidak tersimpan (%1). Silakan bayar lagi.").arg(unclearText(fate));
            co_return outcome;
        case Kind::Unclear:
            outcome.kind = SaleOutcome::Kind::Unclear;
            outcome.error = QStringLiteral("Transaksi belum tentu tersimpan (%1). Transaksi ini diperiksa lagi "
                                           "sebelum pembayaran berikutnya; jangan dibayar ulang sebelum jelas.")
                                .arg(unclearText(fate));
            co_return outcome;
        }
    } catch (const SaleStoredButUnreadable& e) {
        outcome.stored = request.sale;
        outcome.stored->id = e.storedId();
        outcome.send.mayBeStored = true;
        outcome.warnings << SaleWarning::unreadableReply;
    }
    // The sale is stored from here on: a failure below is a warning, never an error that keeps
    // the cart (the customer would be charged again).
    outcome.kind = SaleOutcome::Kind::Stored;
    const Transaction& stored = *outcome.stored;
    StoredSteps steps = co_await completeStoredSale(backEnd, request.sale.userId, request.followUps, stored.id);
    outcome.warnings << steps.warnings;
    outcome.pointsEarned = steps.pointsEarned;
    outcome.pointsUsed = steps.pointsUsed;
    outcome.customer = std::move(steps.customer);
    try {
        outcome.autoPrint = co_await backEnd.printsEachSale();
    } catch (const std::exception& e) {
        outcome.warnings << SaleWarning::printSkipped + errorText(e);
    }
    SalesChanges::announce(stored.branchId.value_or(-1));
    co_return outcome;
}

QString earlierSaleText(const EarlierSale& earlier)
{
    switch (earlier.kind) {
    case EarlierSale::Kind::Stored:
        return QStringLiteral("Transaksi sebelumnya ternyata tersimpan (%1)")
            .arg(transactionNumber(earlier.stored->id));
    case EarlierSale::Kind::NotStored:
        return QStringLiteral("Transaksi sebelumnya (%1) tidak tersimpan di server.")
            .arg(saleSummary(earlier.request.sale));
    case EarlierSale::Kind::Unknown: break;
    }
    return QStringLiteral("Transaksi sebelumnya (%1) belum dapat dipastikan: %2. Transaksi itu belum tentu tersimpan.")
        .arg(saleSummary(earlier.request.sale), earlier.failure);
}

QString SaleProgress::retrying(int attempt, int attempts)
{
    return QStringLiteral("Server belum menjawab; mencoba lagi (%1 dari %2)…").arg(attempt).arg(attempts);
}
