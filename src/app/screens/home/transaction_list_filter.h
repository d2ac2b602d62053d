#pragma once

// What the home screen's transaction list keeps, counts and shows: today's order counts by status,
// and the search, status and date filters. The sale test (isSale) is the cash book's.

#include "models/transaction.h"
#include "models/cash_book.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// "Semua" (no status filter) and the statuses the filter sheet offers, in its order.
inline const QString kAllStatusesFilter = QStringLiteral("Semua");
const QStringList& transactionStatusFilters();

struct TransactionFilter {
    QString status = kAllStatusesFilter;
    // Calendar days, both ends included.
    std::optional<QDate> startDate;
    std::optional<QDate> endDate;

    // A status or a date is set; the search text does not count.
    bool isActive() const;
    bool operator==(const TransactionFilter&) const = default;
};

// How many of the transactions received a load looks at, in their order.
constexpr std::size_t kRecentTransactionRows = 100;

// Of the transactions received, in their order: the first `limit` are looked at; those without an
// id or failing the sale test are dropped.
std::vector<Transaction> keepRecentSales(const std::vector<Transaction>& received,
                                         std::size_t limit = kRecentTransactionRows);

struct OrderStatusCounts {
    int waiting = 0;
    int preparing = 0;
    int ready = 0;
    bool operator==(const OrderStatusCounts&) const = default;
};

// Orders created on `today` by status, trimmed and lower-cased.
OrderStatusCounts countTodaysOrders(const std::vector<Transaction>& sales, const QDate& today);

// Customer name, transaction number or its printed form ("POS-000040") containing the query, in
// any letter case; an empty query matches.
bool matchesSearch(const Transaction& transaction, const QString& query);
bool matchesStatus(const Transaction& transaction, const QString& status);
// From 00:00 of the start day up to, not including, 00:00 of the day after the end day.
bool matchesDateRange(const Transaction& transaction, const std::optional<QDate>& start,
                      const std::optional<QDate>& end);

std::vector<Transaction> filterTransactions(const std::vector<Transaction>& sales, const QString& query,
                                            const TransactionFilter& filter);
