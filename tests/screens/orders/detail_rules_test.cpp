// The transaction detail's summary, texts and "Return" offer, and the plan of a return.
#include "screens/orders/transaction_detail_rules.h"

#include <gtest/gtest.h>

namespace {

// Builds one sale line with transaction id 9, matching the sale built below. hpp and profit
// default to zero for cases that do not look at profit.
TransactionItem soldLine(int menuItemId, const QString& name, int quantity, double price, double hpp = 0,
                         double profit = 0)
{
    TransactionItem item;
    item.id = 0;
    item.transactionId = 9;
    item.menuItemId = menuItemId;
    item.menuName = name;
    item.quantity = quantity;
    item.price = price;
    item.hpp = hpp;
    item.profit = profit;
    return item;
}

// Status defaults to "Selesai". The stored subtotal is passed as given; the summary cases show the
// detail works out its subtotal from the lines instead.
Transaction sale(std::vector<TransactionItem> lines, double subtotal, double taxAmount, double total,
                 double totalProfit = 0, const QString& status = QStringLiteral("Selesai"))
{
    Transaction t;
    t.id = 9;
    t.userId = 1;
    t.items = std::move(lines);
    t.subtotal = subtotal;
    t.taxAmount = taxAmount;
    t.total = total;
    t.totalProfit = totalProfit;
    t.status = status;
    return t;
}

// One summary row: a sale, whether its prices include tax, and the four amounts the detail is
// expected to show.
struct SummaryCase {
    const char* name;
    Transaction transaction;
    bool priceIncludesTax;
    double subtotal, discount, tax, total;
};

class Summary : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(Summary, CountsTheLinesStillHeld)
{
    const auto& c = GetParam();
    const auto split = splitReturnedLines(c.transaction.items);
    // Only the lines splitReturnedLines leaves active reach detailSummary, so "[RETUR]" lines
    // never count toward the shown amounts.
    const DetailSummary s = detailSummary(c.transaction, split.active, c.priceIncludesTax);
    EXPECT_NEAR(s.subtotal, c.subtotal, 1e-6);
    EXPECT_NEAR(s.discount, c.discount, 1e-6);
    EXPECT_NEAR(s.tax, c.tax, 1e-6);
    EXPECT_NEAR(s.total, c.total, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Summary,
    ::testing::Values(
        SummaryCase{"Discount2000", sale({soldLine(1, "A", 2, 10000)}, 20000, 0, 18000), false, 20000, 2000, 0, 18000},
        SummaryCase{"TaxOnTop", sale({soldLine(1, "A", 2, 10000)}, 20000, 2000, 22000), false, 20000, 0, 2000, 22000},
        SummaryCase{"TaxIncluded", sale({soldLine(1, "A", 2, 10000)}, 20000, 2000, 20000), true, 18000, 0, 2000, 20000},
        SummaryCase{"DiscountBelowHalfRupiah", sale({soldLine(1, "A", 1, 10000.4)}, 10000, 0, 10000), false, 10000, 0,
                    0, 10000},
        // The cashier's worked sale: 65,000 of lines, 5,850 tax on top, paid 34,350.
        SummaryCase{"WorkedSale", sale({soldLine(1, "A", 1, 65000)}, 28500, 5850, 34350), false, 65000, 36500, 5850,
                    34350},
        // After a partial return the discount stays what it was (40,000 of lines paid 30,000).
        SummaryCase{"AfterPartialReturn",
                    sale({soldLine(1, "A", 3, 10000), soldLine(1, "[RETUR] A", 1, 10000)}, 17000, 0, 20000), false,
                    30000, 10000, 0, 20000},
        // Nothing left: the stored tax is not shown, nor a discount made of it.
        SummaryCase{"NoLineLeft", sale({soldLine(1, "[RETUR] A", 2, 10000)}, 0, 2000, 0, 0, "Full Retur"), false, 0, 0,
                    0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Numbers pad to six digits and longer ones stay unpadded. A missing table means take-away.
// Amounts drop their fraction.
TEST(DetailTexts, NumberTypeDateAndNames)
{
    EXPECT_EQ(detailNumber(7), QStringLiteral("#POS-000007"));
    EXPECT_EQ(detailNumber(1234567), QStringLiteral("#POS-1234567"));
    EXPECT_EQ(detailNumber(std::nullopt), QStringLiteral("#POS-N/A"));
    EXPECT_EQ(detailType(std::nullopt), QStringLiteral("Take Away"));
    EXPECT_EQ(detailType(QStringLiteral("A3")), QStringLiteral("Dine In (Meja A3)"));
    // An empty table text is still dine-in, leaving nothing after "Meja".
    EXPECT_EQ(detailType(QString()), QStringLiteral("Dine In (Meja )"));
    // A table already named "Meja 1" is wrapped as it stands, not stripped.
    EXPECT_EQ(detailType(QStringLiteral("Meja 1")), QStringLiteral("Dine In (Meja 1)"));
    EXPECT_EQ(formatDetailDateTime(QDateTime(QDate(2026, 3, 5), QTime(14, 7))), QStringLiteral("05 Mar 2026 14:07"));
    EXPECT_EQ(formatDetailNumber(1234567.4), QStringLiteral("1.234.567"));
    EXPECT_EQ(formatDetailNumber(999), QStringLiteral("999"));
    // The returned name loses its "[RETUR] " mark and gains the quantity in front.
    EXPECT_EQ(returnedLineName(soldLine(1, "[RETUR] Es Teh (Less sugar)", 2, 5000)),
              QStringLiteral("2x Es Teh (Less sugar)"));

    // "[RETUR]B" with no blank after the mark still counts as returned, so two of the three lines
    // go to returned.
    const auto split = splitReturnedLines(
        {soldLine(1, "A", 1, 1), soldLine(1, "[RETUR] A", 1, 1), soldLine(2, "[RETUR]B", 1, 1)});
    EXPECT_EQ(split.active.size(), 1u);
    EXPECT_EQ(split.returned.size(), 2u);
}

// One offer row: the permission list, status and id state of the sale, whether any line is still
// held, and whether Return should be offered.
struct OfferCase {
    const char* name;
    const char* permissions;
    const char* status;
    bool hasId;
    bool linesLeft;
    bool offered;
};

class ReturnOffer : public ::testing::TestWithParam<OfferCase> {};

// The offer needs "ALL" or an exact "trx_return" entry; a blank before the key makes it fail. It
// also needs a status other than "Full Retur", a stored id and at least one active line. A waiting
// sale still qualifies.
TEST_P(ReturnOffer, NeedsThePermissionAStoredSaleAndLinesLeft)
{
    const auto& c = GetParam();
    Transaction t = sale({soldLine(1, "A", 1, 1000)}, 1000, 0, 1000, 0, QString::fromUtf8(c.status));
    // Clearing the id stands for a sale that was never stored.
    if (!c.hasId) t.id.reset();
    // The sale's own items stay; only the active list passed in is emptied, so the check goes by
    // that list.
    const std::vector<TransactionItem> active = c.linesLeft ? t.items : std::vector<TransactionItem>{};
    EXPECT_EQ(canOfferReturn(t, active, QString::fromUtf8(c.permissions)), c.offered);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReturnOffer,
    ::testing::Values(OfferCase{"Owner", "ALL", "Selesai", true, true, true},
                      OfferCase{"WithKey", "pos_access,trx_return", "Menunggu", true, true, true},
                      OfferCase{"WithoutKey", "pos_access,trx_view", "Selesai", true, true, false},
                      OfferCase{"KeyWithBlank", "pos_access, trx_return", "Selesai", true, true, false},
                      OfferCase{"PartlyReturned", "ALL", "Dikembalikan Sebagian", true, true, true},
                      OfferCase{"FullyReturned", "ALL", "Full Retur", true, true, false},
                      OfferCase{"NoLineLeft", "ALL", "Dikembalikan Sebagian", true, false, false},
                      OfferCase{"NotStored", "ALL", "Selesai", false, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// With no branch and no account, the store name, footer and cashier fall to fixed texts and the
// address to the text passed in. With both present, the branch name and the account name are used.
TEST(DetailReceipt, FallsBackToTheAccountThenToFixedTexts)
{
    const Transaction t = sale({soldLine(1, "A", 2, 10000), soldLine(1, "[RETUR] A", 1, 10000)}, 17000, 0, 20000);
    const auto split = splitReturnedLines(t.items);

    // The arguments after the active lines are the branch, the account, the fallback address text,
    // whether prices include tax, and the paper width.
    const ReceiptInputs bare = detailReceiptInputs(t, split.active, std::nullopt, std::nullopt,
                                                   QStringLiteral("Cabang Aktif"), false, 80);
    EXPECT_EQ(bare.storeName, QStringLiteral("Tavelo Resto"));
    EXPECT_EQ(bare.address, QStringLiteral("Cabang Aktif"));
    EXPECT_EQ(bare.footer, QStringLiteral("Terima kasih atas pesanan Anda!"));
    EXPECT_EQ(bare.cashierName, QStringLiteral("Kasir"));
    EXPECT_TRUE(bare.showLogo);
    // Paid equals the total of 20000 with no change, since the detail has no cash amount of its
    // own.
    EXPECT_EQ(bare.paid, 20000);
    EXPECT_EQ(bare.change, 0);
    EXPECT_EQ(bare.paperSize, 80);
    // Only the two units still held go on the receipt, as one line; the returned line is left off.
    ASSERT_EQ(bare.transaction.items.size(), 1u) << "only the remaining lines";

    User account;
    account.accountName = QStringLiteral("Budi");
    account.restaurantName = QStringLiteral("Warung Budi");
    account.address = QStringLiteral("Jl. Mawar 1");
    account.footer = QStringLiteral("Sampai jumpa");
    Branch branch;
    branch.name = QStringLiteral("Cabang Kota");
    const ReceiptInputs full = detailReceiptInputs(t, split.active, branch, account, std::nullopt, true, 58);
    EXPECT_EQ(full.storeName, QStringLiteral("Cabang Kota"));
    EXPECT_EQ(full.cashierName, QStringLiteral("Budi"));
    EXPECT_TRUE(full.priceIncludesTax);
}

// ---- planReturn ------------------------------------------------------------------------------

struct Line {
    // Compares a line by item, quantity and profit. linesOf leaves name as nullptr, and the
    // defaulted == compares the pointers, which are always equal there.
    int menuItemId;
    const char* name;
    int quantity;
    double profit;
    bool operator==(const Line&) const = default;
};

// Reduces lines to the fields a plan is checked on, so a failing comparison prints them through
// operator<<.
std::vector<Line> linesOf(const std::vector<TransactionItem>& items)
{
    std::vector<Line> lines;
    for (const auto& item : items) lines.push_back({item.menuItemId, nullptr, item.quantity, item.profit});
    return lines;
}

// Prints a Line as item:quantity@profit in gtest failure messages; it sits in this namespace so
// lookup finds it.
std::ostream& operator<<(std::ostream& out, const Line& line)
{
    return out << line.menuItemId << ":" << line.quantity << "@" << line.profit;
}

// chosen holds one count of units to return per line not marked "[RETUR]", in order. after holds
// the status, subtotal, total and profit expected afterwards.
struct PlanCase {
    const char* name;
    Transaction transaction;
    std::vector<int> chosen;
    std::vector<std::pair<QString, int>> linesAfter; // name and quantity, in stored order
    double refund;
    ReturnAmounts after;
};

class PlanReturn : public ::testing::TestWithParam<PlanCase> {};

// Lines of a touched menu item are rewritten as a group after the untouched ones. That is why Roti
// comes first in OneOfTwoVariants while the unchosen "Es Teh" line moves behind it.
TEST_P(PlanReturn, RewritesTheTouchedItemsAndTheAmounts)
{
    const auto& c = GetParam();
    const ReturnPlan plan = planReturn(c.transaction, c.transaction.items, c.chosen);
    std::vector<std::pair<QString, int>> after;
    for (const auto& item : plan.linesAfter) after.emplace_back(item.menuName, item.quantity);
    EXPECT_EQ(after, c.linesAfter);
    EXPECT_NEAR(plan.refund, c.refund, 1e-6);
    EXPECT_EQ(plan.after.status, c.after.status);
    EXPECT_NEAR(plan.after.subtotal, c.after.subtotal, 1e-6);
    EXPECT_NEAR(plan.after.total, c.after.total, 1e-6);
    EXPECT_NEAR(plan.after.totalProfit, c.after.totalProfit, 1e-6);
    // The plan records the amounts it started from, equal to those read from the unchanged sale.
    EXPECT_EQ(plan.before, returnAmounts(c.transaction));
    // The bar shows what the plan refunds.
    EXPECT_NEAR(returnRefund(c.transaction, splitReturnedLines(c.transaction.items).active, c.chosen), c.refund, 1e-6);
}

// The status texts a plan writes for a partly and a fully returned sale.
const QString partly = QStringLiteral("Dikembalikan Sebagian");
const QString full = QStringLiteral("Full Retur");

// The refund is the list value of the units, capped by what is left of the total. A full return
// refunds the whole total, tax included (22000). The profit drops by units × (price - hpp), so
// OneOfThree loses 1 × (10000 - 6000) = 4000 and BelowCost loses 5000 - 7500 = -2500. The status
// is full once no unit is held.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlanReturn,
    ::testing::Values(
        PlanCase{"OneOfThree",
                 sale({soldLine(1, "Nasi Goreng", 3, 10000, 6000, 4000), soldLine(2, "Es Teh", 1, 5000, 1000, 4000)},
                      35000, 0, 35000, 16000),
                 {1, 0},
                 {{"Es Teh", 1}, {"Nasi Goreng", 2}, {"[RETUR] Nasi Goreng", 1}},
                 10000,
                 {partly, 25000, 25000, 12000}},
        // The list value is above what was paid: the whole total goes back, nothing more.
        PlanCase{"AllBackAboveTotal",
                 sale({soldLine(1, "A", 4, 10000)}, 27000, 0, 30000, 8000),
                 {4},
                 {{"[RETUR] A", 4}},
                 30000,
                 {full, 0, 0, 0}},
        PlanCase{"AllBackWithTaxOnTop",
                 sale({soldLine(1, "A", 2, 10000)}, 20000, 2000, 22000, 6000),
                 {2},
                 {{"[RETUR] A", 2}},
                 22000,
                 {full, 0, 0, 0}},
        // 25 % off: three of four back already refund all that was paid; one unit stays returnable.
        PlanCase{"ThreeOfFourUnderPromotion",
                 sale({soldLine(1, "A", 4, 10000, 6000)}, 40000, 0, 30000, 6000),
                 {3},
                 {{"A", 1}, {"[RETUR] A", 3}},
                 30000,
                 {partly, 10000, 0, -6000}},
        PlanCase{"LastUnitAfterTotalReachedZero",
                 sale({soldLine(1, "A", 1, 10000, 6000), soldLine(1, "[RETUR] A", 3, 10000, 6000)}, 10000, 0, 0, -6000,
                      partly),
                 {1},
                 {{"[RETUR] A", 4}},
                 0,
                 {full, 0, 0, 0}},
        // A second return from a line: its "[RETUR]" line takes the units, no second one appears.
        PlanCase{"SecondReturnFromALine",
                 sale({soldLine(1, "A", 2, 10000, 6000, 4000), soldLine(1, "[RETUR] A", 1, 10000, 6000)}, 20000, 0,
                      20000, 8000, partly),
                 {1},
                 {{"A", 1}, {"[RETUR] A", 2}},
                 10000,
                 {partly, 10000, 10000, 4000}},
        // Two variants of one item: only the chosen one changes.
        PlanCase{"OneOfTwoVariants",
                 sale({soldLine(3, "Es Teh (Less sugar)", 2, 5000), soldLine(3, "Es Teh", 3, 5000),
                       soldLine(4, "Roti", 1, 8000)},
                      33000, 0, 33000),
                 {1, 0, 0},
                 {{"Roti", 1}, {"Es Teh (Less sugar)", 1}, {"Es Teh", 3}, {"[RETUR] Es Teh (Less sugar)", 1}},
                 5000,
                 {partly, 28000, 28000, -5000}},
        // A sale below cost: its negative profit moves by the (negative) profit of what came back.
        PlanCase{"BelowCost",
                 sale({soldLine(1, "A", 2, 5000, 7500)}, 10000, 0, 10000, -5000),
                 {1},
                 {{"A", 1}, {"[RETUR] A", 1}},
                 5000,
                 {partly, 5000, 5000, -2500}}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the touched menu item gets a plan entry. Its before list holds the original line and its
// after list holds the kept and returned lines.
TEST(PlanReturnLines, KeepPricesAndUnitProfitAndSnapshotTheItem)
{
    const Transaction t = sale({soldLine(1, "A", 3, 10000, 6000, 4000), soldLine(2, "B", 1, 5000, 1000, 4000)}, 35000,
                               0, 35000, 16000);
    const ReturnPlan plan = planReturn(t, t.items, {1, 0});
    ASSERT_EQ(plan.items.size(), 1u);
    const ReturnItemPlan& item = plan.items[0];
    EXPECT_EQ(item.menuItemId, 1);
    // The kept line keeps the 4000 profit per unit and drops from 3 to 2 units.
    EXPECT_EQ(linesOf(item.before), (std::vector<Line>{{1, nullptr, 3, 4000}}));
    // The kept line keeps its per-unit profit; the returned line has none; both keep price and hpp.
    EXPECT_EQ(linesOf(item.after), (std::vector<Line>{{1, nullptr, 2, 4000}, {1, nullptr, 1, 0}}));
    for (const auto& l : item.after) {
        EXPECT_EQ(l.price, 10000);
        EXPECT_EQ(l.hpp, 6000);
        // The rewritten lines carry no id, so storing them adds rows instead of updating the old
        // ones.
        EXPECT_FALSE(l.id) << "inserted as new lines";
    }
    // Reduction and list value are both one unit: 10000 - 6000 = 4000 and 1 × 10000.
    EXPECT_NEAR(plan.profitReduction, 4000, 1e-6);
    EXPECT_NEAR(plan.listValue, 10000, 1e-6);
}

// Two reads count as the same basis while line quantities, the line set, total and status agree.
// Ids may differ.
TEST(ReturnBasis, ChangedLinesAmountsOrStatusAreNoticed)
{
    const Transaction shown = sale({soldLine(1, "A", 3, 10000, 6000)}, 30000, 0, 30000, 12000);
    EXPECT_TRUE(sameReturnBasis(shown, shown));
    Transaction other = shown;
    other.items[0].quantity = 2;
    EXPECT_FALSE(sameReturnBasis(shown, other));
    other = shown;
    other.items.push_back(soldLine(1, "[RETUR] A", 1, 10000, 6000));
    EXPECT_FALSE(sameReturnBasis(shown, other));
    other = shown;
    other.total = 20000;
    EXPECT_FALSE(sameReturnBasis(shown, other));
    other = shown;
    other.status = partly;
    EXPECT_FALSE(sameReturnBasis(shown, other));
    other = shown;
    other.items[0].id = 77; // new ids alone change nothing a return works from
    EXPECT_TRUE(sameReturnBasis(shown, other));
}

} // namespace
