/*
 * Turns a stored sale into what the transaction detail shows and into the rewrite a return needs.
 * The detail splits the lines once with splitReturnedLines, then passes the remaining lines to the
 * summary, receipt, permission and refund helpers, which never look at "[RETUR]" lines themselves.
 * The return path shares one private step, returnSums followed by refundOf, so the refund shown
 * while choosing (returnRefund) and the refund planned (planReturn) agree. planReturn then
 * rebuilds every line of each touched menu item, and sameReturnBasis checks that a fresh read
 * still matches the sale the choice was made on.
 */
#include "screens/orders/transaction_detail_rules.h"

#include "utils/format.h"
#include "utils/permission_utils.h"

#include <QLocale>

#include <algorithm>

SplitLines splitReturnedLines(const std::vector<TransactionItem>& lines)
{
    SplitLines split;
    // One pass over the lines: each line goes to exactly one side, and stored order is kept on
    // both sides.
    for (const TransactionItem& line : lines) (isReturnLine(line) ? split.returned : split.active).push_back(line);
    return split;
}

QString returnedLineName(const TransactionItem& line)
{
    // The name is copied before remove, so the stored line is untouched, and remove drops every
    // occurrence of the prefix: quantity 2 with "[RETUR] Es Teh" gives "2x Es Teh".
    return QString::number(line.quantity) + QStringLiteral("x ") + QString(line.menuName).remove(returnLinePrefix);
}

Transaction receiptTransaction(const Transaction& transaction, const std::vector<TransactionItem>& activeLines)
{
    Transaction shown = transaction.copyWith(activeLines);
    // Only the tax is zeroed, and only when no line remains; subtotal, total and status stay as
    // stored.
    if (activeLines.empty()) shown.taxAmount = 0;
    return shown;
}

DetailSummary detailSummary(const Transaction& transaction, const std::vector<TransactionItem>& activeLines,
                            bool priceIncludesTax)
{
    const Transaction shown = receiptTransaction(transaction, activeLines);
    const ReceiptAmounts amounts = receiptAmounts(shown, priceIncludesTax);
    // Subtotal and discount come from the receipt rule over the shown sale, while tax and total
    // are taken as stored (tax 0 once nothing remains), so the summary matches the printed
    // receipt.
    return {amounts.subtotal, amounts.discount, shown.taxAmount, shown.total};
}

QString detailNumber(const std::optional<int>& id)
{
    return QStringLiteral("#") + transactionNumber(id);
}

QString detailType(const std::optional<QString>& tableNumber)
{
    if (!tableNumber) return QStringLiteral("Take Away");
    return QStringLiteral("Dine In (") + tableWithPrefix(*tableNumber) + QStringLiteral(")");
}

QString formatDetailDateTime(const QDateTime& at)
{
    // A fixed English (US) locale keeps month names the same whatever the system locale is.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(at, QStringLiteral("dd MMM yyyy HH:mm"));
}

QString formatDetailNumber(double amount)
{
    return formatThousands(amount);
}

bool canOfferReturn(const Transaction& transaction, const std::vector<TransactionItem>& activeLines,
                    const QString& permissions)
{
    // The id test rejects a sale that was never stored, and an empty activeLines list means there
    // is nothing left to return.
    return PermissionUtils::hasPermission(permissions, QStringLiteral("trx_return")) && transaction.id
           && !activeLines.empty() && !sameStatus(transaction.status, TransactionStatus::fullyReturned);
}

ReceiptInputs detailReceiptInputs(const Transaction& transaction, const std::vector<TransactionItem>& activeLines,
                                  const std::optional<Branch>& branch, const std::optional<User>& account,
                                  const std::optional<QString>& activeBranchName, bool priceIncludesTax, int paperSize)
{
    ReceiptInputs inputs;
    inputs.transaction = receiptTransaction(transaction, activeLines);
    fillReceiptSource(inputs, branch, account,
                      {QStringLiteral("Tavelo Resto"), activeBranchName,
                       QStringLiteral("Terima kasih atas pesanan Anda!")});
    // The reprint shows the sale as paid exactly: the paid amount is the current total and the
    // change is 0.
    inputs.paid = transaction.total;
    inputs.change = 0;
    inputs.cashierName = account ? account->accountName : QStringLiteral("Kasir");
    inputs.priceIncludesTax = priceIncludesTax;
    inputs.paperSize = paperSize;
    return inputs;
}

// ---- Returns ----------------------------------------------------------------------------------

ReturnAmounts returnAmounts(const Transaction& transaction)
{
    // These four values are what planReturn writes before and after, and what sameReturnBasis
    // compares.
    return {transaction.status, transaction.subtotal, transaction.total, transaction.totalProfit};
}

namespace {

struct ReturnSums {
    double listValue = 0;
    double profitReduction = 0;
    bool everyUnit = false; // no unit of the remaining lines is left afterwards
};

// chosen[i] belongs to activeLines[i]; missing entries count as 0 and each value is clamped to the
// line's quantity. Example: one line with quantity 3, price 10000, hpp 6000 and chosen 5 gives q
// 3, listValue 30000, profitReduction 12000 and unitsLeft 0, so everyUnit is true. With no lines
// at all, everyUnit is also true.
ReturnSums returnSums(const std::vector<TransactionItem>& activeLines, const std::vector<int>& chosen)
{
    ReturnSums sums;
    int unitsLeft = 0;
    for (std::size_t i = 0; i < activeLines.size(); ++i) {
        const TransactionItem& line = activeLines[i];
        const int q = i < chosen.size() ? std::clamp(chosen[i], 0, std::max(line.quantity, 0)) : 0;
        sums.listValue += line.price * q;
        sums.profitReduction += q * (line.price - line.hpp);
        unitsLeft += line.quantity - q;
    }
    sums.everyUnit = unitsLeft <= 0;
    return sums;
}

double refundOf(const Transaction& transaction, const ReturnSums& sums)
{
    // What was paid is the most that goes back, and all of it once nothing is left.
    const double paid = std::max(transaction.total, 0.0);
    // Example: a total of 50000 with a listValue of 60000 refunds 50000 either way; with a
    // listValue of 20000 and units left, it refunds 20000. A negative total is treated as 0 paid.
    return sums.everyUnit ? paid : std::clamp(sums.listValue, 0.0, paid);
}

bool sameLine(const TransactionItem& a, const TransactionItem& b)
{
    // Ids and profit are left out on purpose, so a reload that only renumbers lines or recomputes
    // profit still counts as the same line.
    return a.menuItemId == b.menuItemId && a.menuName == b.menuName && a.quantity == b.quantity && a.price == b.price
           && a.hpp == b.hpp;
}

} // namespace

double returnRefund(const Transaction& transaction, const std::vector<TransactionItem>& activeLines,
                    const std::vector<int>& chosen)
{
    // Same steps as planReturn's refund, so the total shown while choosing is the refund that gets
    // applied.
    return refundOf(transaction, returnSums(activeLines, chosen));
}

ReturnPlan planReturn(const Transaction& transaction, const std::vector<TransactionItem>& freshLines,
                      const std::vector<int>& chosen)
{
    ReturnPlan plan;
    plan.before = returnAmounts(transaction);

    // Positions of the remaining lines among all fresh lines, and what is taken from each.
    std::vector<int> taken(freshLines.size(), 0);
    std::vector<TransactionItem> activeLines;
    std::vector<int> touchedItems;
    {
        // Only non-"[RETUR]" lines advance position, so chosen lines up with the detail's active
        // lines even though freshLines also holds returned lines.
        std::size_t position = 0;
        for (std::size_t i = 0; i < freshLines.size(); ++i) {
            const TransactionItem& line = freshLines[i];
            if (isReturnLine(line)) continue;
            activeLines.push_back(line);
            const int q = position < chosen.size() ? std::clamp(chosen[position], 0, std::max(line.quantity, 0)) : 0;
            ++position;
            if (q == 0) continue;
            taken[i] = q;
            // touchedItems keeps each menu item once, in the order its first chosen line appears.
            if (std::find(touchedItems.begin(), touchedItems.end(), line.menuItemId) == touchedItems.end())
                touchedItems.push_back(line.menuItemId);
        }
    }

    for (const int menuItemId : touchedItems) {
        ReturnItemPlan item;
        item.menuItemId = menuItemId;
        std::vector<TransactionItem> created;
        for (std::size_t i = 0; i < freshLines.size(); ++i)
            if (freshLines[i].menuItemId == menuItemId) item.before.push_back(freshLines[i]);
        for (std::size_t i = 0; i < freshLines.size(); ++i) {
            const TransactionItem& line = freshLines[i];
            if (line.menuItemId != menuItemId) continue;
            TransactionItem kept = line;
            // The id is cleared so the line is inserted as a new one. A line whose quantity drops
            // to 0 leaves the item, while lines with nothing taken (taken 0) stay at their full
            // quantity.
            kept.id.reset();
            kept.quantity -= taken[i];
            if (kept.quantity > 0) item.after.push_back(kept);
        }
        // Each chosen line's units go to its own "[RETUR]" line: the first one already stored under
        // its exact name, or one made now after the item's lines.
        for (std::size_t i = 0; i < freshLines.size(); ++i) {
            const TransactionItem& line = freshLines[i];
            if (line.menuItemId != menuItemId || taken[i] == 0) continue;
            const QString name = returnLinePrefix + line.menuName;
            TransactionItem* target = nullptr;
            for (auto* lines : {&item.after, &created})
                for (TransactionItem& candidate : *lines)
                    if (!target && candidate.menuName == name) target = &candidate;
            if (target) {
                target->quantity += taken[i];
                target->profit = 0;
                continue;
            }
            TransactionItem returned = line;
            returned.id.reset();
            returned.menuName = name;
            returned.quantity = taken[i];
            returned.profit = 0;
            created.push_back(returned);
        }
        // Newly made "[RETUR]" lines follow the item's kept lines.
        item.after.insert(item.after.end(), created.begin(), created.end());
        plan.items.push_back(std::move(item));
    }

    const ReturnSums sums = returnSums(activeLines, chosen);
    plan.listValue = sums.listValue;
    plan.profitReduction = sums.profitReduction;
    plan.refund = refundOf(transaction, sums);
    if (sums.everyUnit) {
        // Returning every remaining unit marks the sale fully returned and zeroes subtotal, total
        // and profit, whatever the list value is.
        plan.after = {TransactionStatus::fullyReturned, 0, 0, 0};
    } else {
        // The profit is not held at 0: a sale below cost had a negative profit to begin with.
        plan.after = {TransactionStatus::partlyReturned, std::max(transaction.subtotal - plan.refund, 0.0),
                      transaction.total - plan.refund, transaction.totalProfit - plan.profitReduction};
    }

    // Lines of untouched items keep their ids and their order; each touched item's new lines
    // follow, in plan order.
    for (const TransactionItem& line : freshLines)
        if (std::find(touchedItems.begin(), touchedItems.end(), line.menuItemId) == touchedItems.end())
            plan.linesAfter.push_back(line);
    for (const ReturnItemPlan& item : plan.items)
        plan.linesAfter.insert(plan.linesAfter.end(), item.after.begin(), item.after.end());
    return plan;
}

bool sameReturnBasis(const Transaction& shown, const Transaction& fresh)
{
    // The four-iterator std::equal also fails when the line counts differ. Tax is compared
    // separately because returnAmounts does not carry it.
    return std::equal(shown.items.begin(), shown.items.end(), fresh.items.begin(), fresh.items.end(), sameLine)
           && returnAmounts(shown) == returnAmounts(fresh) && shown.taxAmount == fresh.taxAmount;
}
