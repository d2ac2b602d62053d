/*
 * Checks the helpers that narrow a transaction list for the home screen: `isSale` decides which
 * rows count as sales, `keepRecentSales` trims what was received, `countTodaysOrders` tallies
 * today's open orders by status, and `filterTransactions` applies a search text and a
 * `TransactionFilter` together. Each test builds rows with `sale` on the fixed `kToday`, so no
 * result depends on the clock. Results are compared as id lists, which also checks that the input
 * order is kept.
 */
#include "screens/home/transaction_list_filter.h"

#include <gtest/gtest.h>

namespace {

// Adds one line per menu item id, tied to the transaction id or 0 when there is none. The default
// single line with menu item 7 makes the row a sale.
Transaction sale(std::optional<int> id, const QString& customer, const QString& status, const QDateTime& createdAt,
                 std::vector<int> menuItemIds = {7})
{
    Transaction t;
    t.id = id;
    t.userId = 1;
    t.branchId = 3;
    t.customerName = customer;
    t.status = status;
    t.createdAt = createdAt;
    for (int menuItemId : menuItemIds) {
        TransactionItem line;
        line.transactionId = id.value_or(0);
        line.menuItemId = menuItemId;
        line.menuName = QStringLiteral("Es Teh");
        line.quantity = 1;
        t.items.push_back(line);
    }
    return t;
}

// A fixed day that is passed into the counting and filtering calls in place of the real date.
const QDate kToday(2026, 2, 13);
QDateTime at(const QDate& day, int h, int m, int s = 0, int ms = 0)
{
    return QDateTime(day, QTime(h, m, s, ms));
}

// A row without an id shows up as -1.
std::vector<int> ids(const std::vector<Transaction>& list)
{
    std::vector<int> result;
    for (const auto& t : list) result.push_back(t.id.value_or(-1));
    return result;
}

struct SaleCase {
    const char* name;
    std::vector<int> menuItemIds;
    bool isSale;
};
class SaleTest : public ::testing::TestWithParam<SaleCase> {};

// A row is a sale only when it has at least one line and every line has a menu item id above zero.
// A 0 marks a cash-book entry, and one such line spoils the whole row.
TEST_P(SaleTest, NeedsLinesThatAllSellAMenuItem)
{
    EXPECT_EQ(isSale(sale(1, "A", "Selesai", at(kToday, 9, 0), GetParam().menuItemIds)), GetParam().isSale)
        << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Lines, SaleTest,
                         ::testing::Values(SaleCase{"one sold line", {7}, true},
                                           SaleCase{"several sold lines", {7, 8, 9}, true},
                                           SaleCase{"no lines", {}, false}, SaleCase{"cash-book entry", {0}, false},
                                           SaleCase{"one line without a menu item", {7, 0}, false},
                                           SaleCase{"negative id", {-1}, false}));

// Of 150 rows only ids 1 to 100 are looked at. Id 4 (cash-book), the row at index 5 (no id) and id
// 7 (no lines) are dropped, leaving 97 rows from id 1 to id 100. Rows 101 to 150 are never kept,
// even though they are valid sales.
TEST(KeepRecentSales, LooksAtTheFirstHundredOnlyAndDropsEntriesAndRowsWithoutId)
{
    std::vector<Transaction> received;
    for (int i = 1; i <= 150; ++i) received.push_back(sale(i, "A", "Selesai", at(kToday, 9, 0)));
    received[3] = sale(4, "Pemasukan", "Selesai", at(kToday, 9, 0), {0}); // cash-book entry
    received[5] = sale(std::nullopt, "A", "Selesai", at(kToday, 9, 0));
    received[6].items.clear();
    const auto kept = keepRecentSales(received);
    EXPECT_EQ(kept.size(), 97u);
    EXPECT_EQ(kept.front().id, 1);
    EXPECT_EQ(kept.back().id, 100);
}

// Ids 1 and 6 make two waiting orders, and ids 2 (trimmed to "siap") and 3 (half a second before
// midnight) make one each of the other two statuses. Ids 4, 5 and 7 count nowhere.
TEST(CountTodaysOrders, CountsTodayByTrimmedLowerCasedStatus)
{
    const std::vector<Transaction> sales{
        sale(1, "A", "Menunggu", at(kToday, 0, 0)),
        sale(2, "A", " Siap ", at(kToday, 12, 0)),
        sale(3, "A", "SEDANG DISIAPKAN", at(kToday, 23, 59, 59, 500)),
        sale(4, "A", "Menunggu", at(kToday.addDays(-1), 23, 59)), // yesterday: listed, not counted
        sale(5, "A", "Selesai", at(kToday, 10, 0)),               // counts nowhere
        sale(6, "A", "menunggu", at(kToday, 10, 0)),
        sale(7, "A", "Sedang  Disiapkan", at(kToday, 10, 0)), // inner blanks are not trimmed
    };
    EXPECT_EQ(countTodaysOrders(sales, kToday), (OrderStatusCounts{2, 1, 1}));
    // An empty list gives all-zero counts.
    EXPECT_EQ(countTodaysOrders({}, kToday), OrderStatusCounts{});
}

struct SearchCase {
    const char* query;
    std::vector<int> ids;
};
class SearchTest : public ::testing::TestWithParam<SearchCase> {};

// The query matches the customer name case-insensitively, the bare number, or the number printed
// as POS- with six zero-padded digits. "12" finds 112 by its number and "Meja 12" by its name. The
// query is not trimmed, so " budi" finds nothing, and "POS-0000" matches 5, 6 and 7 but not
// 000112.
TEST_P(SearchTest, MatchesCustomerNameOrNumberOrPrintedNumber)
{
    const std::vector<Transaction> sales{
        sale(112, "Budi", "Selesai", at(kToday, 9, 0)),
        sale(5, "Meja 12", "Selesai", at(kToday, 9, 0)),
        sale(6, "SITI aminah", "Selesai", at(kToday, 9, 0)),
        sale(7, "Guest", "Selesai", at(kToday, 9, 0)),
    };
    EXPECT_EQ(ids(filterTransactions(sales, QString::fromUtf8(GetParam().query), {})), GetParam().ids)
        << GetParam().query;
}

INSTANTIATE_TEST_SUITE_P(Queries, SearchTest,
                         ::testing::Values(SearchCase{"", {112, 5, 6, 7}}, SearchCase{"12", {112, 5}},
                                           SearchCase{"Siti", {6}}, SearchCase{"AMINAH", {6}}, SearchCase{"7", {7}},
                                           SearchCase{"zzz", {}}, SearchCase{" budi", {}},
                                           // The number as the receipt and the detail print it.
                                           SearchCase{"POS-000112", {112}}, SearchCase{"pos-000007", {7}},
                                           SearchCase{"POS-0000", {5, 6, 7}}, SearchCase{"POS-112", {}}));

struct StatusCase {
    const char* filter;
    std::vector<int> ids;
};
class StatusFilterTest : public ::testing::TestWithParam<StatusCase> {};

// "Semua" keeps every row, including the "Full Retur" row that no other choice reaches. Other
// choices match the trimmed, lower-cased status, so " Siap " and "siap" both pass "Siap".
TEST_P(StatusFilterTest, ComparesTrimmedAndLowerCased)
{
    const std::vector<Transaction> sales{
        sale(1, "A", "Menunggu", at(kToday, 9, 0)),   sale(2, "A", " Siap ", at(kToday, 9, 0)),
        sale(3, "A", "siap", at(kToday, 9, 0)),       sale(4, "A", "Selesai", at(kToday, 9, 0)),
        sale(5, "A", "Full Retur", at(kToday, 9, 0)),
    };
    TransactionFilter filter;
    filter.status = QString::fromUtf8(GetParam().filter);
    EXPECT_EQ(ids(filterTransactions(sales, {}, filter)), GetParam().ids) << GetParam().filter;
}

INSTANTIATE_TEST_SUITE_P(Statuses, StatusFilterTest,
                         ::testing::Values(StatusCase{"Semua", {1, 2, 3, 4, 5}}, StatusCase{"Siap", {2, 3}},
                                           StatusCase{"Menunggu", {1}}, StatusCase{"Sedang Disiapkan", {}},
                                           StatusCase{"Selesai", {4}}));

struct DateCase {
    const char* name;
    std::optional<QDate> start;
    std::optional<QDate> end;
    std::vector<int> ids;
};
class DateRangeTest : public ::testing::TestWithParam<DateCase> {};

// Start and end cover whole days. End today keeps id 4 at 23:59:59.500 but drops id 5 at the next
// midnight. Start yesterday drops id 1 one millisecond earlier. A start after the end keeps
// nothing, because the dates are not swapped.
TEST_P(DateRangeTest, KeepsWholeCalendarDays)
{
    const std::vector<Transaction> sales{
        sale(1, "A", "Selesai", at(kToday.addDays(-2), 23, 59, 59, 999)),
        sale(2, "A", "Selesai", at(kToday.addDays(-1), 0, 0)),
        sale(3, "A", "Selesai", at(kToday, 12, 0)),
        sale(4, "A", "Selesai", at(kToday, 23, 59, 59, 500)),
        sale(5, "A", "Selesai", at(kToday.addDays(1), 0, 0)),
    };
    TransactionFilter filter;
    filter.startDate = GetParam().start;
    filter.endDate = GetParam().end;
    EXPECT_EQ(ids(filterTransactions(sales, {}, filter)), GetParam().ids) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, DateRangeTest,
    ::testing::Values(DateCase{"no dates", std::nullopt, std::nullopt, {1, 2, 3, 4, 5}},
                      DateCase{"end today keeps the last half second", std::nullopt, kToday, {1, 2, 3, 4}},
                      DateCase{"start yesterday", kToday.addDays(-1), std::nullopt, {2, 3, 4, 5}},
                      DateCase{"one day", kToday, kToday, {3, 4}},
                      DateCase{"start after end", kToday, kToday.addDays(-1), {}}));

// Only id 1 passes all three: id 2 fails the status, id 3 fails the "bud" search and id 4 falls
// before the start date.
TEST(TransactionFilter, AllThreeTestsMustPass)
{
    const std::vector<Transaction> sales{
        sale(1, "Budi", "Siap", at(kToday, 9, 0)),
        sale(2, "Budi", "Menunggu", at(kToday, 9, 0)),
        sale(3, "Ani", "Siap", at(kToday, 9, 0)),
        sale(4, "Budi", "Siap", at(kToday.addDays(-3), 9, 0)),
    };
    TransactionFilter filter;
    filter.status = QStringLiteral("Siap");
    filter.startDate = kToday;
    EXPECT_EQ(ids(filterTransactions(sales, QStringLiteral("bud"), filter)), std::vector<int>{1});
}

// The search text is not part of the filter, so only a status or a date makes it active.
TEST(TransactionFilter, IsActiveOnlyForStatusOrDates)
{
    TransactionFilter filter;
    EXPECT_FALSE(filter.isActive());
    filter.status = QStringLiteral("Siap");
    EXPECT_TRUE(filter.isActive());
    filter = {};
    filter.endDate = kToday;
    EXPECT_TRUE(filter.isActive());
    // "Semua", the keep-all choice, comes first, followed by the statuses in order.
    EXPECT_EQ(transactionStatusFilters(), (QStringList{"Semua", "Menunggu", "Sedang Disiapkan", "Siap", "Selesai"}));
}

} // namespace
