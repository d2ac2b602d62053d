/*
 * Implements the transaction list's selection rules. keepRecentSales trims what a load received
 * down to sales with ids. countTodaysOrders tallies today's open orders by status. Three
 * predicates test search text, status and date range, and filterTransactions keeps the sales that
 * pass all three, in their incoming order.
 */
#include "screens/home/transaction_list_filter.h"

#include "services/printing/receipt_content.h"

#include <algorithm>

const QStringList& transactionStatusFilters()
{
    // A function-local static, built on first call and then shared by every caller.
    static const QStringList statuses{kAllStatusesFilter, QStringLiteral("Menunggu"),
                                      QStringLiteral("Sedang Disiapkan"), QStringLiteral("Siap"),
                                      QStringLiteral("Selesai")};
    return statuses;
}

bool TransactionFilter::isActive() const
{
    return status != kAllStatusesFilter || startDate.has_value() || endDate.has_value();
}

std::vector<Transaction> keepRecentSales(const std::vector<Transaction>& received, std::size_t limit)
{
    std::vector<Transaction> kept;
    // The limit counts the rows looked at, not the rows kept. If 10 of the first 100 are not
    // sales, 90 are kept.
    const std::size_t count = std::min(limit, received.size());
    for (std::size_t i = 0; i < count; ++i) {
        const Transaction& transaction = received[i];
        // Rows whose optional id is empty are dropped along with non-sales.
        if (transaction.id && isSale(transaction)) kept.push_back(transaction);
    }
    return kept;
}

OrderStatusCounts countTodaysOrders(const std::vector<Transaction>& sales, const QDate& today)
{
    OrderStatusCounts counts;
    for (const Transaction& transaction : sales) {
        // Only the calendar date counts; the time of day does not matter.
        if (transaction.createdAt.date() != today) continue;
        // Statuses outside these three, such as finished orders, are not counted.
        if (sameStatus(transaction.status, TransactionStatus::waiting)) ++counts.waiting;
        else if (sameStatus(transaction.status, TransactionStatus::preparing)) ++counts.preparing;
        else if (sameStatus(transaction.status, TransactionStatus::ready)) ++counts.ready;
    }
    return counts;
}

bool matchesSearch(const Transaction& transaction, const QString& query)
{
    // Both sides are lower-cased with toLower before comparing.
    const QString needle = query.toLower();
    if (needle.isEmpty()) return true;
    if (transaction.customerName.toLower().contains(needle)) return true;
    // Without an id only the customer name can match.
    if (!transaction.id) return false;
    // The number as stored ("40") or as the receipt and the detail print it ("POS-000040").
    return QString::number(*transaction.id).contains(needle)
           || transactionNumber(transaction.id).toLower().contains(needle);
}

bool matchesStatus(const Transaction& transaction, const QString& status)
{
    return status == kAllStatusesFilter || sameStatus(transaction.status, status);
}

bool matchesDateRange(const Transaction& transaction, const std::optional<QDate>& start,
                      const std::optional<QDate>& end)
{
    const QDateTime& time = transaction.createdAt;
    // The start day is included from its midnight.
    if (start && time < start->startOfDay()) return false;
    // The next midnight, not 23:59:59: a sale at 23:59:59.5 still belongs to its day.
    if (end && time >= end->addDays(1).startOfDay()) return false;
    return true;
}

std::vector<Transaction> filterTransactions(const std::vector<Transaction>& sales, const QString& query,
                                            const TransactionFilter& filter)
{
    std::vector<Transaction> shown;
    for (const Transaction& transaction : sales) {
        // The tests run from cheapest to most specific and stop at the first failure. Output order
        // follows `sales`.
        if (matchesSearch(transaction, query) && matchesStatus(transaction, filter.status)
            && matchesDateRange(transaction, filter.startDate, filter.endDate))
            shown.push_back(transaction);
    }
    return shown;
}
