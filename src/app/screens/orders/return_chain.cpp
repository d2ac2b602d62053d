/*
 * Runs one return of a stored sale as a chain of back-end calls and reports how it ended.
 * runReturn reads the sale afresh through readSaleAgain and compares it with what was shown. It
 * then rewrites each planned item's lines through writeItemLines and stores status and amounts
 * last. On a failure it rewrites the started items with their former lines, newest first, and the
 * former amounts if they had been sent. The file-level counter `running` counts chains in flight
 * for runningReturns, and tryReadSaleAgain turns a failed closing read into nullopt so either path
 * can still report a sale.
 */
#include "screens/orders/return_chain.h"

#include "screens/orders/transaction_detail_rules.h"
#include "services/api_service.h"
#include "services/sales_changes.h"
#include "utils/errors.h"

#include <QEventLoopLocker>

#include <algorithm>
#include <memory>

namespace {

// Raised at the start of each runReturn and lowered by its scope guard when the coroutine ends,
// whether it returns early or finishes.
int running = 0;

// Builds the body of one inserted line; the given transactionId is used, not the id stored on the
// line.
Json lineRecord(const TransactionItem& line, int transactionId)
{
    Json record = Json::object();
    record["transaction_id"] = transactionId;
    record["menu_item_id"] = line.menuItemId;
    record["menu_name"] = line.menuName.toStdString();
    record["quantity"] = line.quantity;
    record["price"] = line.price;
    record["hpp"] = line.hpp;
    record["profit"] = line.profit;
    return record;
}

// Deletes the menu item's lines, then inserts each given line in order; an empty `lines` leaves
// the item with none. The rollback relies on it writing whole contents rather than differences.
QCoro::Task<> writeItemLines(int transactionId, int menuItemId, std::vector<TransactionItem> lines)
{
    co_await ApiService::deleteTransactionItemByMenuId(transactionId, menuItemId);
    for (const TransactionItem& line : lines) {
        const int id = co_await ApiService::insertTransactionItem(lineRecord(line, transactionId));
        Q_UNUSED(id);
    }
}

// Any std::exception becomes nullopt, so the callers can fall back on the plan or the snapshot
// instead of failing the outcome.
QCoro::Task<std::optional<Transaction>> tryReadSaleAgain(Transaction sale)
{
    try {
        Transaction fresh = co_await readSaleAgain(std::move(sale));
        co_return fresh;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

// The lines as a multiset of what a return works from: ids and order aside.
bool sameLinesAndAmounts(const Transaction& a, const Transaction& b)
{
    // Sorting makes the comparison ignore line order while keeping duplicates, so two equal lines
    // do not match one.
    auto key = [](const Transaction& t) {
        std::vector<std::tuple<int, QString, int, double, double, double>> lines;
        for (const TransactionItem& line : t.items)
            lines.emplace_back(line.menuItemId, line.menuName, line.quantity, line.price, line.hpp, line.profit);
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    return key(a) == key(b) && returnAmounts(a) == returnAmounts(b);
}

} // namespace

int runningReturns()
{
    return running;
}

QCoro::Task<Transaction> readSaleAgain(Transaction sale)
{
    // Without an id the sale cannot be picked out of the read.
    if (!sale.id) throw ApiException(QStringLiteral("Transaksi belum tersimpan"));
    // Start and end are the same creation time, so the read returns only sales of that moment; the
    // id loop picks this one.
    const QDateTime second = sale.createdAt;
    std::vector<Transaction> found;
    if (sale.branchId) found = co_await ApiService::getTransactionsByBranchAndDateRange(*sale.branchId, second, second);
    else found = co_await ApiService::getTransactionsByDateRange(sale.userId, second, second);
    for (Transaction& candidate : found)
        if (candidate.id == sale.id) co_return std::move(candidate);
    throw ApiException(QStringLiteral("Transaksi tidak ditemukan"));
}

QCoro::Task<ReturnOutcome> runReturn(Transaction shown, std::vector<int> chosen)
{
    // Keeps the application running until the chain has finished, also after its last window closed.
    const QEventLoopLocker keepRunning;
    ++running;
    const std::unique_ptr<int, void (*)(int*)> done(&running, [](int* count) { --*count; });

    ReturnOutcome outcome;
    Transaction fresh;
    try {
        fresh = co_await readSaleAgain(shown);
        // An empty item list from a sale that showed lines counts as a failed read, not as an
        // emptied sale.
        if (fresh.items.empty() && !shown.items.empty())
            throw ApiException(QStringLiteral("Item transaksi tidak dapat dibaca"));
    } catch (const std::exception& e) {
        outcome.kind = ReturnOutcome::Kind::ReadFailed;
        outcome.error = errorText(e);
        co_return outcome;
    }
    // Nothing is written when the stored sale no longer matches the shown basis; the fresh sale
    // goes back for display.
    if (!sameReturnBasis(shown, fresh)) {
        outcome.kind = ReturnOutcome::Kind::Changed;
        outcome.transaction = std::move(fresh);
        co_return outcome;
    }

    // The id is set: readSaleAgain matched it against a non-empty sale.id.
    const int id = *fresh.id;
    // Plans from the fresh sale, so the writes start from what is stored.
    const ReturnPlan plan = planReturn(fresh, fresh.items, chosen);
    outcome.refund = plan.refund;
    std::size_t itemsStarted = 0;
    bool amountsSent = false;
    try {
        for (const ReturnItemPlan& item : plan.items) {
            // Counted before the await, so an item whose write threw is undone as well.
            ++itemsStarted;
            co_await writeItemLines(id, item.menuItemId, item.after);
        }
        // The commit point: until the amounts are stored the sale reads as not returned.
        amountsSent = true;
        co_await ApiService::updateTransactionForReturn(id, plan.after.status, plan.after.subtotal, plan.after.total,
                                                        plan.after.totalProfit);
    } catch (const std::exception& e) {
        outcome.error = errorText(e);
    }

    if (outcome.error.isEmpty()) {
        outcome.kind = ReturnOutcome::Kind::Done;
        if (auto stored = co_await tryReadSaleAgain(fresh)) {
            outcome.transaction = std::move(*stored);
        } else {
            outcome.transaction = fresh.copyWith(plan.linesAfter, {plan.after.status, plan.after.subtotal,
                                                                   plan.after.total, plan.after.totalProfit});
            outcome.reloaded = false;
        }
        // Listeners are told with -1 when the sale has no branch.
        SalesChanges::announce(fresh.branchId.value_or(-1));
        co_return outcome;
    }

    // Put back what was started, newest first; absolute values, so a write whose answer was lost
    // but which was applied is undone as well.
    bool restored = true;
    try {
        // Walks itemsStarted-1 down to 0 without unsigned wrap; with itemsStarted 2 it visits 1,
        // then 0.
        for (std::size_t i = itemsStarted; i-- > 0;)
            co_await writeItemLines(id, plan.items[i].menuItemId, plan.items[i].before);
        if (amountsSent)
            co_await ApiService::updateTransactionForReturn(id, plan.before.status, plan.before.subtotal,
                                                            plan.before.total, plan.before.totalProfit);
    } catch (const std::exception&) {
        restored = false;
    }
    auto after = co_await tryReadSaleAgain(fresh);
    // What the back end now holds decides, when it can be read.
    if (restored && after && !sameLinesAndAmounts(*after, fresh)) restored = false;
    outcome.kind = restored ? ReturnOutcome::Kind::RolledBack : ReturnOutcome::Kind::RestoreFailed;
    // Only announced on a failed restore, since a restored sale matches what listeners already
    // hold.
    if (!restored) SalesChanges::announce(fresh.branchId.value_or(-1));
    // Without a reread, a restored sale shows as the snapshot and a failed restore shows none.
    outcome.transaction = after ? std::move(after) : (restored ? std::optional<Transaction>(fresh) : std::nullopt);
    co_return outcome;
}
