/*
 * Tests how a transaction becomes receipt text. receiptAmounts derives the items' sum, the
 * discount and the subtotal. buildReceiptContent turns the inputs into item lines, payment rows
 * and display strings. Small helpers format the transaction number, dates, the table line and the
 * status line. fillReceiptSource fills store details from the branch, then the account, then the
 * caller's fallbacks. Amounts are doubles compared within 1e-6, and rupiah texts group thousands
 * with dots.
 */
#include "services/printing/receipt_content.h"
#include "sale_line.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Builds a transaction from its lines plus the tax and total as stored; no discount is given, so
// tests show it being derived from these.
Transaction sale(std::vector<TransactionItem> items, double taxAmount, double total)
{
    Transaction transaction;
    transaction.items = std::move(items);
    transaction.taxAmount = taxAmount;
    transaction.total = total;
    return transaction;
}

// One row: the lines' sum, stored tax and total, and whether prices include tax, with the
// discount, subtotal and printed row expected.
struct DiscountCase {
    const char* name;
    double itemsSum;
    double taxAmount;
    double total;
    bool priceIncludesTax;
    double discount;
    double subtotal;
    const char* printedDiscount; // the "Diskon" row's amount, none when there is no row
};

class ReceiptDiscount : public ::testing::TestWithParam<DiscountCase> {};

TEST_P(ReceiptDiscount, TakesTheTaxOnTopOutBeforeComparing)
{
    const auto& c = GetParam();
    ReceiptInputs inputs;
    inputs.transaction = sale({saleLine("Menu", 1, c.itemsSum)}, c.taxAmount, c.total);
    inputs.priceIncludesTax = c.priceIncludesTax;
    const auto amounts = receiptAmounts(inputs.transaction, c.priceIncludesTax);
    EXPECT_NEAR(amounts.discount, c.discount, 1e-6);
    EXPECT_NEAR(amounts.subtotal, c.subtotal, 1e-6);
    // The rows always add up to the total.
    EXPECT_NEAR(amounts.subtotal - amounts.discount + c.taxAmount, c.total, 1e-6);

    // The last "Diskon" row, if any, gives the printed amount; with no such row printed stays
    // nullopt, matching a null printedDiscount.
    std::optional<QString> printed;
    for (const auto& row : buildReceiptContent(inputs).paymentRows)
        if (row.label == QLatin1String("Diskon")) printed = row.value;
    EXPECT_EQ(printed, c.printedDiscount ? std::optional<QString>(QString::fromUtf8(c.printedDiscount)) : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ReceiptDiscount,
    ::testing::Values(DiscountCase{"TaxOnTopNoDiscount", 200000, 1025, 201025, false, 0, 200000, nullptr},
                      DiscountCase{"TaxOnTopDiscount5000", 100000, 9500, 104500, false, 5000, 100000, "-Rp5.000"},
                      // A discount that brings the total below the items' sum still counts the tax on top.
                      DiscountCase{"TaxOnTopDiscount20000", 100000, 8000, 88000, false, 20000, 100000, "-Rp20.000"},
                      DiscountCase{"TaxIncludedDiscount10000", 110000, 9090.91, 100000, true, 10000, 100909.09,
                                   "-Rp10.000"},
                      DiscountCase{"TaxIncludedNoDiscount", 50000, 4545.45, 50000, true, 0, 45454.55, nullptr},
                      DiscountCase{"BelowHalfRupiahIsNone", 100000.4, 0, 100000, false, 0, 100000, nullptr},
                      // Half a rupiah is a discount, and it prints rounded away from zero.
                      DiscountCase{"ExactlyHalfRupiahCounts", 100000.5, 0, 100000, false, 0.5, 100000.5, "-Rp1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReceiptAmounts, WithoutLinesTheSubtotalIsTotalLessTax)
{
    // With no lines, items + tax - total would be -10000, yet the discount stays 0, and the
    // subtotal is 11000 - 1000 = 10000.
    const auto amounts = receiptAmounts(sale({}, 1000, 11000), false);
    EXPECT_EQ(amounts.itemsSum, 0);
    EXPECT_EQ(amounts.discount, 0);
    EXPECT_EQ(amounts.subtotal, 10000);
}

TEST(ReceiptAmounts, SumsPriceTimesQuantityOfEveryLine)
{
    // 2 x 15000 + 3 x 500 = 31500, the same as the total, so there is no discount.
    const auto amounts = receiptAmounts(sale({saleLine("A", 2, 15000), saleLine("B", 3, 500)}, 0, 31500), false);
    EXPECT_EQ(amounts.itemsSum, 31500);
    EXPECT_EQ(amounts.discount, 0);
}

TEST(ReceiptTexts, TransactionNumber)
{
    // Ids are zero-padded to six digits, longer ids print in full, and a missing id prints N/A.
    EXPECT_EQ(transactionNumber(42), "POS-000042");
    EXPECT_EQ(transactionNumber(1234567), "POS-1234567");
    EXPECT_EQ(transactionNumber(std::nullopt), "POS-N/A");
}

TEST(ReceiptTexts, ServiceLineFollowsTheTableAlone)
{
    EXPECT_EQ(receiptServiceLine(std::nullopt), "Take Away");
    EXPECT_EQ(receiptServiceLine(QString("A3")), "Dine in / Meja A3");
    // An empty table name still counts as dine in.
    EXPECT_EQ(receiptServiceLine(QString("")), "Dine in / Meja ");
    // A table named with the word already is not called "Meja Meja 1".
    EXPECT_EQ(receiptServiceLine(QString("Meja 1")), "Dine in / Meja 1");
    EXPECT_EQ(receiptServiceLine(QString("meja vip")), "Dine in / meja vip");
    // The word must stand alone to be left out, so "Mejanya" still gets the prefix; the match
    // ignores case, as "meja vip" shows.
    EXPECT_EQ(receiptServiceLine(QString("Mejanya")), "Dine in / Meja Mejanya");
}

TEST(ReceiptTexts, StatusLine)
{
    // Only the exact text "Full Retur" gives the returned status; other statuses and other casings
    // all give LUNAS.
    EXPECT_EQ(receiptStatusLine("Full Retur"), "DIKEMBALIKAN");
    EXPECT_EQ(receiptStatusLine("Dikembalikan Sebagian"), "LUNAS");
    EXPECT_EQ(receiptStatusLine("full retur"), "LUNAS");
    EXPECT_EQ(receiptStatusLine("Menunggu"), "LUNAS");
}

TEST(ReceiptTexts, DatesUseEnglishMonthsAndTheStoredLocalTime)
{
    const QDateTime at(QDate(2026, 12, 3), QTime(21, 5));
    // The day is zero-padded and the time is 24-hour, taken from the value as given.
    EXPECT_EQ(receiptDate(at), "03 Dec 2026");
    EXPECT_EQ(receiptDateTime(at), "03 Dec 2026 - 21:05");
}

TEST(ReceiptContent, SplitsModifiersOffTheLineName)
{
    ReceiptInputs inputs;
    // Modifiers are the comma-separated texts inside the parentheses, trimmed, so a trailing comma
    // leaves an empty one; a ")" before "(" is no group, and the name stays whole before " xN".
    inputs.transaction = sale({saleLine("Es Teh (Less sugar, )", 2, 5000), saleLine("Es Teh )(", 1, 5000),
                               saleLine("Fried Kwetiau (Spicy lv 1, No onion) extra", 1, 30000)},
                              0, 45000);
    const auto content = buildReceiptContent(inputs);
    ASSERT_EQ(content.lines.size(), 3u);
    EXPECT_EQ(content.lines[0].label, "Es Teh x2");
    EXPECT_EQ(content.lines[0].modifiers, QStringList({"Less sugar", ""}));
    EXPECT_EQ(content.lines[1].label, "Es Teh )( x1");
    EXPECT_TRUE(content.lines[1].modifiers.isEmpty());
    // Text after the last ")" is dropped.
    EXPECT_EQ(content.lines[2].label, "Fried Kwetiau x1");
    EXPECT_EQ(content.lines[2].modifiers, QStringList({"Spicy lv 1", "No onion"}));
}

TEST(ReceiptContent, PrintsAReturnedLineAsTheCallerHandsItIn)
{
    // The callers pass only the lines to show; a "[RETUR] " line that reaches the receipt keeps
    // its mark, so it is never mistaken for a sold line.
    ReceiptInputs inputs;
    inputs.transaction = sale({saleLine("[RETUR] Es Teh (Less sugar)", 1, 5000)}, 0, 5000);
    const auto content = buildReceiptContent(inputs);
    ASSERT_EQ(content.lines.size(), 1u);
    EXPECT_EQ(content.lines[0].label, "[RETUR] Es Teh x1");
    EXPECT_EQ(content.lines[0].modifiers, QStringList({"Less sugar"}));
}

TEST(ReceiptContent, SampleOfTheReceiptSettings)
{
    ReceiptInputs inputs;
    inputs.transaction = sale({saleLine("A", 1, 100000), saleLine("B", 1, 50000), saleLine("C", 1, 50000)}, 1025,
                              201025);
    // Paid equals the total, so the change is 0; with no discount and tax on top only the subtotal
    // and tax rows appear.
    inputs.paid = 201025;
    const auto content = buildReceiptContent(inputs);
    ASSERT_EQ(content.paymentRows.size(), 2u);
    EXPECT_EQ(content.paymentRows[0].label, "Subtotal");
    EXPECT_EQ(content.paymentRows[0].value, "Rp200.000");
    EXPECT_EQ(content.paymentRows[1].label, "Pajak");
    EXPECT_EQ(content.paymentRows[1].value, "Rp1.025");
    EXPECT_EQ(content.total, "Rp201.025");
    EXPECT_EQ(content.change, "Rp0");
}

TEST(ReceiptContent, RowsAndFallbackTexts)
{
    ReceiptInputs inputs;
    // Tax included: the discount is 110000 - 100000 = 10000, the tax row is marked as included,
    // and 9090.91 prints rounded as Rp9.091.
    inputs.transaction = sale({saleLine("A", 1, 110000)}, 9090.91, 100000);
    inputs.transaction.id = 7;
    inputs.transaction.paymentMethod = "";
    inputs.transaction.customerName = "";
    inputs.transaction.status = "Full Retur";
    inputs.priceIncludesTax = true;
    // Paying 95000 on a 100000 total gives change of -5000, printed with the minus after Rp.
    inputs.paid = 95000;
    // A phone of only spaces becomes empty; the empty payment method and customer take default
    // texts.
    inputs.phone = "  ";
    const auto content = buildReceiptContent(inputs);
    ASSERT_EQ(content.paymentRows.size(), 3u);
    EXPECT_EQ(content.paymentRows[1].label, "Diskon");
    EXPECT_EQ(content.paymentRows[1].value, "-Rp10.000");
    EXPECT_EQ(content.paymentRows[2].label, "Pajak (Termasuk)");
    EXPECT_EQ(content.paymentRows[2].value, "Rp9.091");
    EXPECT_EQ(content.customer, "Guest");
    EXPECT_EQ(content.paymentMethod, "Tunai");
    EXPECT_EQ(content.transactionNumber, "POS-000007");
    EXPECT_EQ(content.status, "DIKEMBALIKAN");
    EXPECT_EQ(content.change, "Rp-5.000");
    EXPECT_TRUE(content.phone.isEmpty());
}

TEST(ReceiptContent, NoTaxRowWhenTheTaxIsZero)
{
    ReceiptInputs inputs;
    inputs.transaction = sale({saleLine("A", 1, 10000)}, 0, 10000);
    // Zero tax drops the tax row even with tax included, and with no discount only the subtotal
    // row remains.
    inputs.priceIncludesTax = true;
    const auto content = buildReceiptContent(inputs);
    ASSERT_EQ(content.paymentRows.size(), 1u);
    EXPECT_EQ(content.paymentRows[0].label, "Subtotal");
}

// nullopt means the branch has no value for a field, while an empty text counts as a value.
Branch branchWith(std::optional<QString> address, std::optional<QString> phone, std::optional<QString> footer,
                  std::optional<QString> logo, bool showLogo)
{
    Branch branch;
    branch.name = "Cabang Dago";
    branch.address = std::move(address);
    branch.phone = std::move(phone);
    branch.footer = std::move(footer);
    branch.logoPath = std::move(logo);
    branch.showLogo = showLogo;
    return branch;
}

// Every field differs from the branch's, so each test can see which source won; the account's logo
// is off.
User account()
{
    User user;
    user.restaurantName = "Warung Tavelo";
    user.address = "Jl. Akun 1";
    user.phone = "0800";
    user.footer = "Footer akun";
    user.profileImage = "http://example.test/profile.png";
    user.showLogo = false;
    return user;
}

// Caller fallbacks for store name, address and footer, used when neither record supplies the
// field.
const ReceiptFallbacks kCashierFallbacks{"Tavelo", QString("Branch"), "Terima kasih!"};

TEST(ReceiptSource, TheBranchComesBeforeTheAccount)
{
    ReceiptInputs inputs;
    fillReceiptSource(inputs,
                      branchWith(QString(""), QString("0812"), QString("Footer cabang"), QString("/tmp/logo.png"),
                                 true),
                      account(), kCashierFallbacks);
    EXPECT_EQ(inputs.storeName, "Cabang Dago");
    // An empty text is a value of the branch and hides the account's.
    EXPECT_EQ(inputs.address, "");
    EXPECT_EQ(inputs.phone, "0812");
    EXPECT_EQ(inputs.footer, "Footer cabang");
    // The branch's logo path and showLogo are taken as given.
    EXPECT_EQ(inputs.logoPath, QString("/tmp/logo.png"));
    EXPECT_TRUE(inputs.showLogo);
}

TEST(ReceiptSource, MissingBranchValuesFallToTheAccountButNeverItsPhone)
{
    ReceiptInputs inputs;
    fillReceiptSource(inputs, branchWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt, true), account(),
                      kCashierFallbacks);
    EXPECT_EQ(inputs.address, "Jl. Akun 1");
    // The phone never falls back to the account: a branch without one leaves it empty.
    EXPECT_EQ(inputs.phone, "");
    EXPECT_EQ(inputs.footer, "Footer akun");
    // With no branch logo, the account's profile image serves as the logo path.
    EXPECT_EQ(inputs.logoPath, QString("http://example.test/profile.png"));

    // Without a branch, the store name and the logo setting come from the account.
    fillReceiptSource(inputs, std::nullopt, account(), kCashierFallbacks);
    EXPECT_EQ(inputs.storeName, "Warung Tavelo");
    EXPECT_FALSE(inputs.showLogo);
}

TEST(ReceiptSource, WithNeitherRecordTheCallersFallbacksHold)
{
    ReceiptInputs inputs;
    fillReceiptSource(inputs, std::nullopt, std::nullopt, kCashierFallbacks);
    EXPECT_EQ(inputs.storeName, "Tavelo");
    EXPECT_EQ(inputs.address, "Branch");
    EXPECT_EQ(inputs.phone, "");
    EXPECT_EQ(inputs.footer, "Terima kasih!");
    EXPECT_EQ(inputs.logoPath, std::nullopt);
    // With neither record, showLogo ends up true and no logo path is set.
    EXPECT_TRUE(inputs.showLogo);

    // A fallback with no address empties it rather than keeping the earlier "Branch".
    fillReceiptSource(inputs, std::nullopt, std::nullopt,
                      {"Tavelo Resto", std::nullopt, "Terima kasih atas pesanan Anda!"});
    EXPECT_EQ(inputs.address, "");
}

} // namespace
