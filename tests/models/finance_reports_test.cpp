// The two reports' figures: profit and loss by category, and sales by bucket with best sellers,
// margin and the bar charts' axes.
#include "models/finance_reports.h"

#include "support/time_zone.h"
#include "utils/format.h"

#include <gtest/gtest.h>

namespace {

// One sold line for the helpers below; hpp is the cost of one unit and is multiplied by quantity.
struct Line {
    int menuItemId;
    const char* name;
    int quantity;
    double hpp = 0;
};

// Builds a sale in branch 1 whose subtotal and total both equal total, with one item per Line.
Transaction transaction(const char* customer, double total, std::vector<Line> lines, QDateTime at = {},
                        int branchId = 1)
{
    Transaction t;
    t.branchId = branchId;
    t.customerName = QString::fromUtf8(customer);
    t.subtotal = total;
    t.total = total;
    // An invalid (default) time stands for 10:00 on 2025-05-03, the day the sales fixture reports
    // on.
    t.createdAt = at.isValid() ? at : QDateTime(QDate(2025, 5, 3), QTime(10, 0));
    for (const Line& line : lines)
        t.items.push_back(TransactionItem{.menuItemId = line.menuItemId,
                                          .menuName = QString::fromUtf8(line.name),
                                          .quantity = line.quantity,
                                          .hpp = line.hpp});
    return t;
}

// A cash-book entry: one line with menu id 0 and the category as both customer and line name. Its
// sign decides whether it counts as income or expense.
Transaction entry(const char* category, double total)
{
    return transaction(category, total, {{0, category, 1}});
}

// A sale with tax added, promotion and points: paid 34,350 of which 5,850 tax, cost of goods 37,000.
Transaction taxedSale()
{
    // Cost of goods is 2 × 14000 + 1 × 9000 = 37000. totalProfit is stored as 28000, yet the
    // reports below derive −8500 from the lines, so that field does not drive them.
    Transaction sale = transaction("Budi", 34350, {{1, "Nasi Goreng", 2, 14000}, {2, "Es Jeruk", 1, 9000}});
    sale.subtotal = 28500;
    sale.taxEnabled = true;
    sale.taxAmount = 5850;
    sale.totalProfit = 28000;
    return sale;
}

// ---- Profit and loss ------------------------------------------------------------------------

TEST(ProfitAndLoss, SalesCountWhatWasPaidLessTaxAndCostAndEntriesByTheirSign)
{
    // Income is the sale's paid total 34350 under Omzet Kasir plus 50000 + 50000 + 100000 from
    // positive entries, 234350. Expense is 200000 + 30000 + 500000 + 0 = 730000, so a zero entry
    // lands among expenses. The two transfers and the two balance adjustments appear in neither
    // list.
    const std::vector<Transaction> rows{taxedSale(),
                                        entry("Lain-lain", 50000),
                                        entry("Gaji", 50000),
                                        entry("Penyewaan", 100000),
                                        entry("Gaji", -200000),
                                        entry("Operasional", -30000),
                                        entry("Sewa Tempat", -500000),
                                        entry("Bahan Baku", 0),
                                        entry("Mutasi Keluar", -10000),
                                        entry("Mutasi Masuk", 10000),
                                        entry("Penambahan Saldo", 1000000),
                                        entry("Pengurangan Saldo", -100000)};
    const ProfitAndLoss pl = computeProfitAndLoss(rows);
    EXPECT_EQ(pl.turnover, 34350);
    EXPECT_EQ(pl.totalIncome, 234350);
    EXPECT_EQ(pl.totalExpense, 730000);
    EXPECT_EQ(pl.grossProfit, 141500);
    // Net is gross less all expenses: 141500 − 730000 = −588500.
    EXPECT_EQ(pl.netProfit, -588500);
    EXPECT_EQ(pl.incomeByCategory,
              (std::vector<CategoryAmount>{
                  {"Omzet Kasir", 34350}, {"Lain-lain", 50000}, {"Gaji", 50000}, {"Penyewaan", 100000}}));
    EXPECT_EQ(pl.expenseByCategory,
              (std::vector<CategoryAmount>{
                  {"Gaji", 200000}, {"Operasional", 30000}, {"Sewa Tempat", 500000}, {"Bahan Baku", 0}}));

    // categoryRows sorts by amount, largest first, and writes each share of the list's total to
    // one decimal: 100000 / 234350 = 42.67% gives 42.7%, and 34350 / 234350 = 14.66% gives 14.7%.
    const auto income = categoryRows(pl.incomeByCategory);
    std::vector<QString> order;
    for (const auto& r : income) order.push_back(r.category + ' ' + r.shareText);
    // Equal amounts keep the order first met.
    EXPECT_EQ(order, (std::vector<QString>{"Penyewaan 42.7%", "Lain-lain 21.3%", "Gaji 21.3%", "Omzet Kasir 14.7%"}));
    EXPECT_EQ(categoryRows(pl.expenseByCategory).back().shareText, "0.0%");
}

TEST(ProfitAndLoss, TheWorkedSaleAloneIsALossOfItsPromotionAndPoints)
{
    // Paid 34350, less tax 5850, less cost 37000, gives −8500 for gross and net alike, since there
    // is no expense.
    const ProfitAndLoss pl = computeProfitAndLoss({taxedSale()});
    EXPECT_EQ(pl.grossProfit, -8500);
    EXPECT_EQ(pl.netProfit, -8500);
    EXPECT_EQ(formatRupiah(std::fabs(pl.netProfit)), "Rp 8.500");
}

TEST(ProfitAndLoss, ReturnLinesCostNothingAndAnEmptyPeriodIsZero)
{
    // The [RETUR] line has a cost of 3000 but adds none: 20000 − 2 × 3000 = 14000.
    Transaction sale = transaction("Ani", 20000, {{1, "Es Teh", 2, 3000}, {1, "[RETUR] Es Teh", 1, 3000}});
    EXPECT_EQ(saleProfit(sale), 14000);
    const ProfitAndLoss empty = computeProfitAndLoss({});
    EXPECT_EQ(empty.totalIncome, 0);
    EXPECT_TRUE(empty.incomeByCategory.empty());
    EXPECT_TRUE(empty.expenseByCategory.empty());
    EXPECT_TRUE(categoryRows({}).empty());
}

// ---- Money and axis texts -------------------------------------------------------------------

struct ShortCase {
    double amount;
    const char* text;
};
class NumberShort : public ::testing::TestWithParam<ShortCase> {};

TEST_P(NumberShort, WritesThousandsAndMillionsShort)
{
    EXPECT_EQ(formatNumberShort(GetParam().amount), QString::fromUtf8(GetParam().text));
}

// Below 1000 the value is truncated (999.9 gives 999). Thousands round to whole rb (1499 gives
// 1rb, 1500 gives 2rb) and stay rb even when rounding reaches 1000, as 999600 does. Millions get
// one decimal of jt (1250000 gives 1.3jt). A negative amount is not shortened and keeps its dot
// separators.
INSTANTIATE_TEST_SUITE_P(Amounts, NumberShort,
                         ::testing::Values(ShortCase{999, "999"}, ShortCase{999.9, "999"}, ShortCase{1499, "1rb"},
                                           ShortCase{1500, "2rb"}, ShortCase{999600, "1.000rb"},
                                           ShortCase{1000000, "1.0jt"}, ShortCase{1250000, "1.3jt"},
                                           ShortCase{-5000, "-5.000"}, ShortCase{0, "0"}));

TEST(SalesMoney, TruncatesWithTheMinusAfterTheSymbol)
{
    // −1500.9 becomes −1.500 rather than −1.501, so the cut is toward zero.
    EXPECT_EQ(formatSalesMoney(-1500.9), "Rp -1.500");
    EXPECT_EQ(formatSalesMoney(1234567.9), "Rp 1.234.567");
}

// ---- Sales report ---------------------------------------------------------------------------

std::vector<QString> tally(const SalesReport& report)
{
    std::vector<QString> result;
    // A key with a trailing space therefore shows two spaces before its quantity.
    for (const auto& entry : report.bestSellers) result.push_back(entry.key + ' ' + QString::number(entry.quantity));
    return result;
}

class SalesAggregate : public ::testing::Test {
protected:
    test::ScopedTimeZone zone{"WIB-7"};
    const ReportPeriod day{PeriodKind::Daily, QDate(2025, 5, 3)};
    QDateTime at(int hour, int minute) const { return QDateTime(QDate(2025, 5, 3), QTime(hour, minute)); }
};

TEST_F(SalesAggregate, TalliesMenuKeysAndKeepsOnlyTheBranchsSalesOfThePeriod)
{
    std::vector<Transaction> rows{
        transaction("A", 60000, {{1, "Nasi Goreng (Pedas, Telur)", 2}, {1, "Nasi Goreng (Biasa)", 1}}, at(9, 15)),
        transaction("B", 20000, {{2, "Es Teh ", 1}, {2, "Es Teh (Manis)", 1}, {2, "[RETUR] Es Teh (Manis)", 1}},
                    at(9, 45)),
        // Dropped: a line that sells nothing, another branch, outside the day, an entry.
        transaction("C", 99000, {{1, "Nasi Goreng", 5}, {0, "Gaji", 1}}, at(10, 0)),
        transaction("D", 99000, {{1, "Nasi Goreng", 5}}, at(10, 0), 2),
        transaction("E", 99000, {{1, "Nasi Goreng", 5}}, QDateTime(QDate(2025, 5, 4), QTime(0, 0))),
        transaction("Gaji", -5000, {{0, "Gaji", 1}}, at(11, 0)),
        transaction("F", 1000, {{3, "Kerupuk", 0}}, at(23, 59))};
    // A, B and F are kept: 60000 + 20000 + 1000 = 81000. C, though in branch 1 and on the day,
    // counts toward nothing; its only difference from A is the menu id 0 line. E at midnight of
    // the next day is outside, so the day's end is exclusive.
    const SalesReport report = computeSalesReport(rows, 1, day);
    EXPECT_EQ(report.saleCount, 3);
    EXPECT_EQ(report.totalSales, 81000);
    // Lines tally under the name before the first parenthesis, so both Nasi Goreng variants make
    // 3. "Es Teh " with its trailing space is a different key from the base of "Es Teh (Manis)".
    // The [RETUR] line and F's zero-quantity line add nothing.
    EXPECT_EQ(tally(report), (std::vector<QString>{"Nasi Goreng 3", "Es Teh  1", "Es Teh 1"}));
    ASSERT_EQ(report.bucketKeys.size(), 24);
    EXPECT_EQ(report.bucketKeys.at(9), "09");
    // A at 9:15 and B at 9:45 share bucket 09, and F's 1000 still counts in bucket 23 though its
    // line sold nothing.
    EXPECT_EQ(report.salesByBucket.at(9), 80000);
    EXPECT_EQ(report.salesByBucket.at(23), 1000);
}

TEST_F(SalesAggregate, BestFiveKeepTheFirstMetOfEqualQuantitiesAndRingSharesAreWholePercent)
{
    std::vector<Line> lines;
    const char* names[] = {"A", "B", "C", "D", "E", "F"};
    for (const char* name : names) lines.push_back({1, name, 2});
    // Six names tie at 2; only five are kept, in the order met, so F is dropped.
    const SalesReport six = computeSalesReport({transaction("X", 1, lines, at(8, 0))}, 1, day);
    EXPECT_EQ(tally(six), (std::vector<QString>{"A 2", "B 2", "C 2", "D 2", "E 2"}));
    EXPECT_EQ(ringShareTexts({{"A", 3}, {"B", 1}}), (QStringList{"75%", "25%"}));
}

TEST_F(SalesAggregate, MarginComesFromTheSaleProfit)
{
    Transaction sale = transaction("A", 200000, {{1, "Paket", 1, 130000}}, at(12, 0));
    const SalesReport report = computeSalesReport({sale}, 1, day);
    // Profit is total less cost: 200000 − 130000 = 70000. The margin is 70000 / 200000 = 35.0%
    // with one decimal, while a report with no sales writes 0% without a decimal.
    EXPECT_EQ(report.totalProfit, 70000);
    EXPECT_EQ(report.marginText(), "35.0% margin");
    EXPECT_EQ(report.profitByBucket.at(12), 70000);
    EXPECT_EQ(emptySalesReport(day).marginText(), "0% margin");
}

TEST_F(SalesAggregate, MonthBucketsFollowTheMonthAndShowSparseLabels)
{
    const ReportPeriod february{PeriodKind::Monthly, QDate(2024, 2, 10)};
    const SalesReport report = emptySalesReport(february);
    ASSERT_EQ(report.bucketKeys.size(), 29);
    QStringList shown;
    for (int i = 0; i < report.bucketKeys.size(); ++i)
        if (bucketLabelShown(PeriodKind::Monthly, i, report.bucketKeys.size())) shown.append(report.bucketKeys.at(i));
    // Every fifth day from the 1st is labelled, and so is the last day, though 29 is off that
    // step.
    EXPECT_EQ(shown, (QStringList{"1", "6", "11", "16", "21", "26", "29"}));
    // Yearly buckets are month abbreviations, and index 7 is the eighth month.
    EXPECT_EQ(bucketKeys({PeriodKind::Yearly, QDate(2024, 2, 10)}).at(7), "Agt");
    EXPECT_TRUE(bucketLabelShown(PeriodKind::Daily, 18, 24));
    EXPECT_FALSE(bucketLabelShown(PeriodKind::Daily, 19, 24));
}

struct AxisCase {
    std::vector<double> values;
    double lower, upper;
    QStringList labels;
};
class BarAxisTest : public ::testing::TestWithParam<AxisCase> {};

TEST_P(BarAxisTest, HasTicksThroughZeroAtAQuarterOfTheLongerSide)
{
    const AxisCase& c = GetParam();
    const BarAxis axis = barAxis(c.values);
    EXPECT_DOUBLE_EQ(axis.lower, c.lower);
    EXPECT_DOUBLE_EQ(axis.upper, c.upper);
    QStringList labels;
    for (const double tick : axis.ticks) labels.append(formatNumberShort(tick));
    EXPECT_EQ(labels, c.labels);
}

// 800000 is padded by a quarter to 1000000 and ticked every 250000. With 400000 and −100000, the
// longer side gives 500000 and a step of 125000, and the negative side extends by whole steps to
// −125000. Zero or empty values fall back to 0–100 in steps of 25, and all-negative values keep an
// upper bound of 100 while the ticks stop at 0.
INSTANTIATE_TEST_SUITE_P(
    Values, BarAxisTest,
    ::testing::Values(
        AxisCase{{0, 0, 0}, 0, 100, {"0", "25", "50", "75", "100"}},
        AxisCase{{}, 0, 100, {"0", "25", "50", "75", "100"}},
        AxisCase{{0, 800000, 120000}, 0, 1000000, {"0", "250rb", "500rb", "750rb", "1.0jt"}},
        // All below zero: five labels, not a grid line every 25.
        AxisCase{{0, -50000, -20000}, -62500, 100, {"-62.500", "-46.875", "-31.250", "-15.625", "0"}},
        AxisCase{{400000, -100000}, -125000, 500000, {"-125.000", "0", "125rb", "250rb", "375rb", "500rb"}}));

} // namespace
