// The cashier's money and records without widgets: the amounts of a sale, the cart's merge rule,
// the stored lines, the receipt inputs and the choices a load makes.
#include "screens/cashier/cashier_rules.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Every helper item is priced "direct", with sellPrice as the unit price and buyPrice as its cost;
// stock tracking is off unless asked for.
MenuItem menuItem(int id, const char* name, double price, double hpp, bool trackStock = false)
{
    MenuItem item;
    item.id = id;
    item.name = QString::fromUtf8(name);
    item.priceMethod = QStringLiteral("direct");
    item.sellPrice = price;
    item.buyPrice = hpp;
    item.trackStock = trackStock;
    return item;
}

// Price and cost default to zero, so the merge tests can tell modifiers apart by id alone.
CartModifier modifier(int id, const char* name = "m", double price = 0, double cost = 0)
{
    return CartModifier{id, QString::fromUtf8(name), price, cost};
}

// Item A (20,000, cost 12,000) with a modifier (5,000, cost 2,000) twice, item B (15,000, cost
// 9,000) once: the worked sale.
std::vector<CartItem> workedCart()
{
    // A with its modifier sells at 25,000 a unit, so 2 × 25,000 + 15,000 = 65,000 gross; cost is 2
    // × (12,000 + 2,000) + 9,000 = 37,000, leaving 28,000 profit.
    return {CartItem{menuItem(1, "A", 20000, 12000), 2, {modifier(7, "Keju", 5000, 2000)}},
            CartItem{menuItem(2, "B", 15000, 9000), 1, {}}};
}

Customer member(int points, bool isMember = true)
{
    // The fixed id and the name "Budi" are what the sale record and the customer-name fallback
    // later expect to see.
    Customer c;
    c.id = 5;
    c.name = QStringLiteral("Budi");
    c.isMember = isMember;
    c.points = points;
    return c;
}

TaxSettings tax(double rate, bool included, bool enabled = true)
{
    TaxSettings t;
    t.taxEnabled = enabled;
    t.taxRate = rate;
    t.priceIncludesTax = included;
    return t;
}

// Only the lower-case type "percent" is taken as a percentage; the table shows "Percent" read as a
// fixed amount.
Json promo(const char* type, double value)
{
    return Json{{"name", "Promo"}, {"type", type}, {"value", value}};
}

// ---- Amounts ------------------------------------------------------------------------------------

struct AmountCase {
    // An empty optional becomes a null pointer in SaleInput, meaning no promo, no tax settings or
    // no customer; a default expected value is all zeros.
    const char* name;
    std::vector<CartItem> cart;
    double factor;
    std::optional<Json> promo;
    std::optional<TaxSettings> tax;
    std::optional<Customer> customer;
    bool pointsEnabled;
    int redeemRate;
    bool usePoints;
    SaleAmounts expected;
};

// Each row runs one sale through the whole chain, with its ten expected figures in the order given
// by the comment above the table.
class SaleAmountsTable : public ::testing::TestWithParam<AmountCase> {};

TEST_P(SaleAmountsTable, FollowTheChainFromLinesToTotalToPay)
{
    const AmountCase& c = GetParam();
    SaleInput input;
    input.cart = c.cart;
    input.salesTypeFactor = c.factor;
    // The pointers point into the test parameter, which outlives the call, so computeSaleAmounts
    // only borrows them.
    input.promo = c.promo ? &*c.promo : nullptr;
    input.taxSettings = c.tax ? &*c.tax : nullptr;
    input.customer = c.customer ? &*c.customer : nullptr;
    input.pointsEnabled = c.pointsEnabled;
    input.redeemRate = c.redeemRate;
    input.usePoints = c.usePoints;
    // Worked with tax added: 65,000 less 10 % = 58,500, plus 5,850 tax = 64,350; 300 points at 100
    // = 30,000, leaving 34,350. With tax included, 5,318.18 = 58,500 × 10 / 110 is taken out of
    // the 58,500 rather than added, so 28,500 is left to pay.
    const SaleAmounts a = computeSaleAmounts(input);
    const SaleAmounts& e = c.expected;
    // A cent of tolerance absorbs fractions such as 5,318.1818 from tax taken out of an inclusive
    // price.
    constexpr double tolerance = 0.01;
    EXPECT_NEAR(a.grossTotal, e.grossTotal, tolerance);
    EXPECT_NEAR(a.discountAmount, e.discountAmount, tolerance);
    EXPECT_NEAR(a.totalAfterPromo, e.totalAfterPromo, tolerance);
    EXPECT_NEAR(a.taxAmount, e.taxAmount, tolerance);
    EXPECT_NEAR(a.totalBeforePoints, e.totalBeforePoints, tolerance);
    // Points are whole numbers, so they are compared exactly.
    EXPECT_EQ(a.pointsUsedFromBalance, e.pointsUsedFromBalance);
    EXPECT_NEAR(a.pointDiscountInRupiah, e.pointDiscountInRupiah, tolerance);
    EXPECT_NEAR(a.totalToPay, e.totalToPay, tolerance);
    // With tax added, the panel subtotal is the gross total; with tax included, the tax is taken
    // off it: 65,000 − 5,318.18 = 59,681.82.
    EXPECT_NEAR(a.panelSubtotal, e.panelSubtotal, tolerance);
    // Profit comes from gross prices less costs and ignores promo, tax and points: at factor 1.1
    // it is 71,500 − 37,000 = 34,500.
    EXPECT_NEAR(a.totalProfit, e.totalProfit, tolerance);
}

// gross, discount, after promo, tax, before points, points, point value, to pay, panel subtotal, profit
INSTANTIATE_TEST_SUITE_P(
    Sales, SaleAmountsTable,
    ::testing::Values(
        AmountCase{"WorkedTaxAdded",
                   workedCart(),
                   1,
                   promo("percent", 10),
                   tax(10, false),
                   member(300),
                   true,
                   100,
                   true,
                   {65000, 6500, 58500, 5850, 64350, 300, 30000, 34350, 65000, 28000}},
        AmountCase{"WorkedTaxIncluded",
                   workedCart(),
                   1,
                   promo("percent", 10),
                   tax(10, true),
                   member(300),
                   true,
                   100,
                   true,
                   {65000, 6500, 58500, 5318.1818, 58500, 300, 30000, 28500, 59681.8182, 28000}},
        // The factor raises modifier prices as well, and with them the profit.
        AmountCase{"WorkedFactor1_1",
                   workedCart(),
                   1.1,
                   promo("percent", 10),
                   tax(10, false),
                   member(300),
                   true,
                   100,
                   true,
                   {71500, 7150, 64350, 6435, 70785, 300, 30000, 40785, 71500, 34500}},
        AmountCase{"FixedPromoAboveGross",
                   workedCart(),
                   1,
                   promo("amount", 100000),
                   tax(10, false),
                   std::nullopt,
                   false,
                   100,
                   false,
                   {65000, 100000, 0, 0, 0, 0, 0, 0, 100000, 28000}},
        AmountCase{"CapitalPercentIsFixed",
                   workedCart(),
                   1,
                   promo("Percent", 10),
                   std::nullopt,
                   std::nullopt,
                   false,
                   100,
                   false,
                   {65000, 10, 64990, 0, 64990, 0, 0, 64990, 65000, 28000}},
        // 1,000 points would be worth 100,000: only what the total allows is spent, 50 is left to pay.
        AmountCase{"PointsCappedByTotal",
                   workedCart(),
                   1,
                   promo("percent", 10),
                   tax(10, false),
                   member(1000),
                   true,
                   100,
                   true,
                   {65000, 6500, 58500, 5850, 64350, 643, 64300, 50, 65000, 28000}},
        AmountCase{"RedeemRateZeroUsesNoPoints",
                   workedCart(),
                   1,
                   std::nullopt,
                   std::nullopt,
                   member(300),
                   true,
                   0,
                   true,
                   {65000, 0, 65000, 0, 65000, 0, 0, 65000, 65000, 28000}},
        AmountCase{"NonMemberUsesNoPoints",
                   workedCart(),
                   1,
                   std::nullopt,
                   std::nullopt,
                   member(300, false),
                   true,
                   100,
                   true,
                   {65000, 0, 65000, 0, 65000, 0, 0, 65000, 65000, 28000}},
        AmountCase{"PointsOffForTheAccount",
                   workedCart(),
                   1,
                   std::nullopt,
                   std::nullopt,
                   member(300),
                   false,
                   100,
                   true,
                   {65000, 0, 65000, 0, 65000, 0, 0, 65000, 65000, 28000}},
        AmountCase{"TaxSwitchedOff",
                   workedCart(),
                   1,
                   std::nullopt,
                   tax(10, false, false),
                   std::nullopt,
                   false,
                   100,
                   false,
                   {65000, 0, 65000, 0, 65000, 0, 0, 65000, 65000, 28000}},
        AmountCase{"EmptyCart", {}, 1, promo("percent", 10), tax(10, false), member(300), true, 100, true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// An id that matches no type gives factor 1 and is not dine-in; an id stored as text still
// matches, and an inactive type is still found by id.
TEST(SalesType, AnUnknownIdGivesFactorOneAndIsNotDineIn)
{
    const std::vector<Json> types{Json{{"id", 1}, {"name", "Dine In"}, {"price_factor", 1.0}, {"is_active", 1}},
                                  Json{{"id", "2"}, {"name", "Take Away"}, {"price_factor", 1.1}, {"is_active", 1}},
                                  Json{{"id", 3}, {"name", "DINE IN"}, {"is_active", 0}}};
    EXPECT_EQ(salesTypeFactor(currentSalesType(types, 99)), 1);
    EXPECT_FALSE(isDineInType(currentSalesType(types, 99)));
    EXPECT_FALSE(isDineInType(currentSalesType(types, std::nullopt)));
    EXPECT_DOUBLE_EQ(salesTypeFactor(currentSalesType(types, 2)), 1.1) << "an id stored as text still matches";
    EXPECT_TRUE(isDineInType(currentSalesType(types, 1)));
    EXPECT_TRUE(isDineInType(currentSalesType(types, 3))) << "dine-in by the lower-cased name";
    EXPECT_EQ(salesTypeFactor(currentSalesType(types, 3)), 1) << "no price_factor";
}

TEST(Points, EarnedFloorAndNoneAtARateBelowOne)
{
    // 64,350 / 1,000 = 64.35, floored to 64; a rate of zero or less earns nothing, and a result
    // too big for an int stops at INT_MAX.
    EXPECT_EQ(pointsEarned(64350, 1000), 64);
    EXPECT_EQ(pointsEarned(999.99, 1000), 0);
    EXPECT_EQ(pointsEarned(64350, 0), 0);
    EXPECT_EQ(pointsEarned(64350, -5), 0);
    EXPECT_EQ(pointsEarned(1e15, 1), std::numeric_limits<int>::max());
}

// ---- Cart ---------------------------------------------------------------------------------------

struct Add {
    int item;
    std::vector<int> modifiers;
};
struct Line {
    int item;
    std::vector<int> modifiers; // in the order they were first ticked
    int quantity;
    bool operator==(const Line&) const = default;
};
// The adds are applied in order and the expected lines give item, modifier ids in first-ticked
// order, and quantity.
struct MergeCase {
    const char* name;
    std::vector<Add> adds;
    std::vector<Line> lines;
};

class CartMerge : public ::testing::TestWithParam<MergeCase> {};

// The cases show that the tick order of modifiers is ignored when matching, a subset of modifiers
// makes a separate line, and lines keep the order in which they were first added.
TEST_P(CartMerge, SameItemAndSameSetOfModifiersMerge)
{
    std::vector<CartItem> cart;
    for (const Add& add : GetParam().adds) {
        std::vector<CartModifier> mods;
        for (int id : add.modifiers) mods.push_back(modifier(id));
        // Every add uses the same price and zero cost, so only the item id and modifier ids can
        // decide whether a line merges.
        addToCart(cart, menuItem(add.item, "X", 1000, 0), mods);
    }
    std::vector<Line> lines;
    for (const CartItem& line : cart) {
        std::vector<int> ids;
        for (const CartModifier& m : line.modifiers) ids.push_back(m.id);
        // The helper always sets the id, so dereferencing it is fine here.
        lines.push_back({*line.menuItem.id, ids, line.quantity});
    }
    EXPECT_EQ(lines, GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cart, CartMerge,
    ::testing::Values(
        MergeCase{"TwiceWithoutModifiers", {{1, {}}, {1, {}}}, {{1, {}, 2}}},
        MergeCase{"TickOrderDoesNotMatter", {{1, {10, 11}}, {1, {11, 10}}}, {{1, {10, 11}, 2}}},
        MergeCase{"SubsetStaysApart", {{1, {10}}, {1, {10, 11}}}, {{1, {10}, 1}, {1, {10, 11}, 1}}},
        MergeCase{"NoneAndSomeStayApart", {{1, {}}, {1, {10}}, {1, {}}}, {{1, {}, 2}, {1, {10}, 1}}},
        MergeCase{"OtherItemsKeepFirstAddedOrder", {{2, {}}, {1, {}}, {2, {}}}, {{2, {}, 2}, {1, {}, 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

// decreaseQuantity returns true only when it removes the line; removing the first line moves B to
// index 0.
TEST(CartQuantity, MinusAtOneRemovesTheLineAndAtTwoTakesOne)
{
    std::vector<CartItem> cart;
    addToCart(cart, menuItem(1, "A", 1000, 0), {});
    addToCart(cart, menuItem(1, "A", 1000, 0), {});
    addToCart(cart, menuItem(2, "B", 1000, 0), {});
    EXPECT_FALSE(decreaseQuantity(cart, 0));
    EXPECT_EQ(cart[0].quantity, 1);
    EXPECT_TRUE(decreaseQuantity(cart, 0));
    ASSERT_EQ(cart.size(), 1u);
    EXPECT_EQ(*cart[0].menuItem.id, 2);
    increaseQuantity(cart, 0);
    EXPECT_EQ(cart[0].quantity, 2);
}

TEST(CartModifierRecord, PriceMustReadAsANumberAndAMissingCostIsZero)
{
    // A missing cost reads as 0, an id or price given as text is read as a number, a price that is
    // not a number gives no modifier, and so does a missing id.
    EXPECT_EQ(CartModifier::fromMap(Json{{"id", 3}, {"name", "Keju"}, {"price", 5000.0}})->cost, 0);
    EXPECT_EQ(CartModifier::fromMap(Json{{"id", "3"}, {"name", "Keju"}, {"price", "5000"}, {"cost", 1}})->price, 5000);
    EXPECT_FALSE(CartModifier::fromMap(Json{{"id", 3}, {"name", "Keju"}, {"price", "lima"}}));
    EXPECT_FALSE(CartModifier::fromMap(Json{{"name", "Keju"}, {"price", 1}}));
}

// ---- The sale record ----------------------------------------------------------------------------

SaleDraft workedDraft()
{
    // The draft carries the worked cart, a member with 300 points, a 10 % promo, 10 % tax added on
    // top and points switched on.
    SaleDraft draft;
    draft.userId = 9;
    draft.branchId = 4;
    draft.tableName = QStringLiteral("Meja 1");
    draft.cart = workedCart();
    draft.customer = member(300);
    draft.promo = promo("percent", 10);
    draft.taxSettings = tax(10, false);
    draft.pointsEnabled = true;
    draft.usePoints = true;
    draft.paymentMethod = QStringLiteral("Cash");
    return draft;
}

TEST(SaleRecord, BodyKeepsTheWireOrderWithNullIdAndPerUnitLines)
{
    SaleDraft draft = workedDraft();
    // A free modifier and a quantity of 3 change the line's name and count but not its 25,000 unit
    // price.
    draft.cart[0].modifiers.push_back(modifier(8, "Pedas", 0, 0));
    draft.cart[0].quantity = 3;
    // The fixed date and time keep the built record the same on every run.
    const Transaction sale = buildSaleTransaction(draft, QDateTime(QDate(2026, 1, 5), QTime(14, 30)));
    Json body = sale.toMap();
    EXPECT_TRUE(body["id"].is_null());
    // The id comes first and is null in the body, since the record has not been stored yet.
    EXPECT_EQ(body.begin().key(), "id");
    EXPECT_EQ(body["status"], "Menunggu");
    EXPECT_EQ(body["table_number"], "Meja 1");
    EXPECT_EQ(body["customer_name"], "Budi");
    EXPECT_EQ(body["payment_method"], "Cash");
    EXPECT_EQ(body["tax_enabled"], 1);
    // 3 × 25,000 + 15,000 = 90,000; less 10 % = 81,000; 10 % tax added = 89,100; less 300 points
    // of 100 = 59,100 to pay. The subtotal is what is paid without the tax: 51,000.
    EXPECT_DOUBLE_EQ(sale.subtotal, 51000);
    EXPECT_DOUBLE_EQ(sale.taxAmount, 8100);
    EXPECT_DOUBLE_EQ(sale.total, 59100);
    // (25,000 − 14,000) × 3 + (15,000 − 9,000) = 33,000 + 6,000 = 39,000.
    EXPECT_DOUBLE_EQ(sale.totalProfit, 39000) << "before the promotion and the points";

    ASSERT_EQ(sale.items.size(), 2u);
    const TransactionItem& a = sale.items[0];
    EXPECT_EQ(a.menuName, QStringLiteral("A (Keju, Pedas)"));
    EXPECT_EQ(a.quantity, 3);
    EXPECT_DOUBLE_EQ(a.price, 25000);
    // The unit cost includes every modifier's cost: 12,000 + 2,000 + 0 = 14,000.
    EXPECT_DOUBLE_EQ(a.hpp, 14000);
    EXPECT_DOUBLE_EQ(a.profit, 11000) << "one unit's profit, whatever the quantity";
    EXPECT_EQ(sale.items[1].menuName, QStringLiteral("B"));

    // The preview line shows the bare item name; its price 27,500 = 25,000 × 1.1 includes
    // modifiers, but its cost is the item's alone.
    const TransactionItem preview = previewLine(draft.cart[0], 1.1);
    EXPECT_EQ(preview.menuName, QStringLiteral("A"));
    EXPECT_DOUBLE_EQ(preview.price, 27500);
    EXPECT_DOUBLE_EQ(preview.hpp, 12000) << "the preview leaves modifier costs out";
}

TEST(SaleRecord, AmountsBeyondTheBackEndsLimitAreRefusedBeforeSending)
{
    const Transaction sale = buildSaleTransaction(workedDraft(), QDateTime(QDate(2026, 1, 5), QTime(14, 30)));
    EXPECT_EQ(saleAmountProblem(sale), std::nullopt);
    const QString message = QStringLiteral("Nilai satu transaksi maksimal Rp 5.000.000.000");
    const std::vector<std::pair<const char*, std::function<void(Transaction&)>>> changes{
        {"total", [](Transaction& t) { t.total = 5e9 + 1; }},
        {"negative tax", [](Transaction& t) { t.taxAmount = -6e9; }},
        {"profit", [](Transaction& t) { t.totalProfit = 1e308 * 10; }},
        // Each line within the limit, but not times its quantity: the back end's cost sum multiplies.
        {"line times quantity", [](Transaction& t) { t.items[0].quantity = 300000; }},
        {"cost times quantity", [](Transaction& t) { t.items[0].hpp = 2e9, t.items[0].quantity = 3; }},
    };
    for (const auto& [what, change] : changes) {
        // Each change is applied to a fresh copy, so only one figure is out of range in each case.
        Transaction changed = sale;
        change(changed);
        EXPECT_EQ(saleAmountProblem(changed), message) << what;
    }
}

TEST(SaleRecord, CustomerNameAndPaymentMethodFallBack)
{
    // A chosen customer's name wins over typed text; typed text is trimmed, and blank text gives
    // "Guest".
    EXPECT_EQ(saleCustomerName(member(0), QStringLiteral("Walk")), QStringLiteral("Budi"));
    EXPECT_EQ(saleCustomerName(std::nullopt, QStringLiteral("  Sari ")), QStringLiteral("Sari"));
    EXPECT_EQ(saleCustomerName(std::nullopt, QStringLiteral("   ")), QStringLiteral("Guest"));
    const std::vector<Json> methods{Json{{"id", 1}, {"name", "Cash"}}, Json{{"id", "2"}, {"name", "QRIS"}}};
    // A method id stored as text still matches; an unknown or absent id gives "Unknown".
    EXPECT_EQ(paymentMethodName(methods, 2), QStringLiteral("QRIS"));
    EXPECT_EQ(paymentMethodName(methods, 5), QStringLiteral("Unknown"));
    EXPECT_EQ(paymentMethodName({}, std::nullopt), QStringLiteral("Unknown"));
}

TEST(SaleRecord, StockDecreasesOnlyForTrackedItemsAndPointsOnlyForMembersWithPointsOn)
{
    SaleDraft draft = workedDraft();
    draft.cart[1].menuItem.trackStock = true;
    // Only B, once marked as tracked, yields a stock decrease, with its quantity of 1.
    const auto decreases = saleStockDecreases(draft.cart);
    ASSERT_EQ(decreases.size(), 1u);
    EXPECT_EQ(decreases[0].menuItemId, 2);
    EXPECT_EQ(decreases[0].quantity, 1);

    const PointsChange change = salePointsChange(draft);
    EXPECT_TRUE(change.applies);
    EXPECT_EQ(change.earned, 64) << "floor(64,350 / 1,000), before the points are spent";
    EXPECT_EQ(change.used, 300);

    // Switching points off, making the customer a non-member or removing the customer each stops
    // the points change on its own.
    draft.pointsEnabled = false;
    EXPECT_FALSE(salePointsChange(draft).applies);
    draft.pointsEnabled = true;
    draft.customer = member(300, false);
    EXPECT_FALSE(salePointsChange(draft).applies);
    draft.customer.reset();
    EXPECT_FALSE(salePointsChange(draft).applies);
}

// ---- Receipt ------------------------------------------------------------------------------------

struct ReceiptCase {
    // Each case gives the receipt's inputs and then the expected store name, address, phone,
    // footer, cashier and logo flag.
    const char* name;
    std::optional<Branch> branch;
    std::optional<User> account;
    std::optional<QString> cashierName;
    const char* storeName;
    const char* address;
    const char* phone;
    const char* footer;
    const char* cashier;
    bool showLogo;
};

// The branch name is fixed; the address and phone may be absent, and the logo is off.
Branch branchWith(std::optional<QString> address, std::optional<QString> phone)
{
    Branch b;
    b.name = QStringLiteral("Cabang Pusat");
    b.address = address;
    b.phone = phone;
    b.showLogo = false;
    return b;
}

// The account gives an owner name, its own store name, address, phone and footer to fall back on.
User account()
{
    User u;
    u.accountName = QStringLiteral("Pemilik");
    u.restaurantName = QStringLiteral("Warung");
    u.address = QStringLiteral("Jl. Akun");
    u.phone = QStringLiteral("0811");
    u.footer = QStringLiteral("Salam");
    return u;
}

class CashierReceipt : public ::testing::TestWithParam<ReceiptCase> {};

TEST_P(CashierReceipt, TakesTheBranchElseTheAccountElseTheCashierFallbacks)
{
    // The cases show that branch fields win; a missing branch address falls back to the account's,
    // but an empty one stays empty; the footer comes from the account and the cashier falls back
    // to the account name; with neither branch nor account the fixed defaults and a logo are used.
    const ReceiptCase& c = GetParam();
    Transaction sale;
    sale.total = 34350;
    // Paper size 80 is passed straight through, and with no cash amount the stored total counts as
    // paid.
    const ReceiptInputs inputs = cashierReceiptInputs(sale, c.branch, c.account, tax(10, true), c.cashierName, 80, {});
    EXPECT_EQ(inputs.storeName, QString::fromUtf8(c.storeName));
    EXPECT_EQ(inputs.address, QString::fromUtf8(c.address));
    EXPECT_EQ(inputs.phone, QString::fromUtf8(c.phone));
    EXPECT_EQ(inputs.footer, QString::fromUtf8(c.footer));
    EXPECT_EQ(inputs.cashierName, QString::fromUtf8(c.cashier));
    EXPECT_EQ(inputs.showLogo, c.showLogo);
    EXPECT_DOUBLE_EQ(inputs.paid, 34350) << "without cash the stored total is paid";
    EXPECT_TRUE(inputs.priceIncludesTax);
    EXPECT_EQ(inputs.paperSize, 80);
}

INSTANTIATE_TEST_SUITE_P(
    Fallbacks, CashierReceipt,
    ::testing::Values(ReceiptCase{"BranchWins", branchWith(QStringLiteral("Jl. Cabang"), QStringLiteral("022")),
                                  account(), QStringLiteral("Sari"), "Cabang Pusat", "Jl. Cabang", "022", "Salam",
                                  "Sari", false},
                      // The account's phone never reaches the receipt.
                      ReceiptCase{"BranchWithoutAddressOrPhone", branchWith(std::nullopt, std::nullopt), account(),
                                  std::nullopt, "Cabang Pusat", "Jl. Akun", "", "Salam", "Pemilik", false},
                      ReceiptCase{"EmptyAddressIsAValue", branchWith(QString(""), std::nullopt), account(),
                                  std::nullopt, "Cabang Pusat", "", "", "Salam", "Pemilik", false},
                      ReceiptCase{"NoBranchNoAccount", std::nullopt, std::nullopt, std::nullopt, "Tavelo", "Branch", "",
                                  "Terima kasih!", "Kasir", true},
                      ReceiptCase{"NoBranchNoAccountCashierKnown", std::nullopt, std::nullopt, QStringLiteral("Andi"),
                                  "Tavelo", "Branch", "", "Terima kasih!", "Andi", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CashierReceiptPaid, CashReceivedIsPaid)
{
    Transaction sale;
    sale.total = 34350;
    // Change is cash less total: 50,000 − 34,350 = 15,650; with empty tax settings the price does
    // not include tax.
    const ReceiptInputs inputs = cashierReceiptInputs(sale, {}, {}, {}, {}, 58, 50000.0);
    EXPECT_DOUBLE_EQ(inputs.paid, 50000);
    EXPECT_DOUBLE_EQ(inputs.change, 15650);
    EXPECT_FALSE(inputs.priceIncludesTax);
}

// ---- Loading ------------------------------------------------------------------------------------

TEST(CashierLoad, PaymentMethodsCategoriesAndSalesTypeDefault)
{
    // Of the four methods, only Tunai is kept: the member-points method is left out even when
    // active, and so are the others as given here.
    const auto methods = cashierPaymentMethods({Json{{"id", 1}, {"name", "Poin Member"}, {"is_active", 1}},
                                                Json{{"id", 2}, {"name", "Tunai"}, {"is_active", "1"}},
                                                Json{{"id", 3}, {"name", "QRIS"}, {"is_active", 0}},
                                                Json{{"id", 4}, {"name", "Kartu"}, {"is_active", 1.0}}});
    ASSERT_EQ(methods.size(), 1u);
    EXPECT_EQ(recordName(methods[0]), QStringLiteral("Tunai"));

    // "Semua" comes first, and "Minuman" is added even though no category record names it.
    EXPECT_EQ(categoryChips({Json{{"name", "Kopi"}}, Json{{"name", "Makanan"}}}),
              (QStringList{"Semua", "Kopi", "Makanan", "Minuman"}));

    auto type = [](int id, const char* name, int active) {
        return Json{{"id", id}, {"name", name}, {"is_active", active}};
    };
    // A type named exactly "Dine In" and active is preferred; otherwise the first active type is
    // chosen; if all are inactive, the first type is used; an empty list gives no id.
    EXPECT_EQ(defaultSalesTypeId(
                  {type(1, "Kirim", 0), type(2, "Take Away", 1), type(3, "dine in", 1), type(4, "Dine In", 0)}),
              2)
        << "only an active type named exactly \"Dine In\" is preferred";
    // Finding dine-in ignores letter case but needs the type to be active.
    EXPECT_EQ(dineInSalesTypeId({type(1, "Take Away", 1), type(2, "dine in", 1)}), 2);
    EXPECT_EQ(dineInSalesTypeId({type(1, "Take Away", 1), type(2, "Dine In", 0)}), std::nullopt);
    EXPECT_EQ(defaultSalesTypeId({type(1, "Take Away", 1), type(2, "Dine In", 1)}), 2);
    EXPECT_EQ(defaultSalesTypeId({type(1, "A", 0), type(2, "B", 0)}), 1);
    EXPECT_EQ(defaultSalesTypeId({}), std::nullopt);
}

TEST(CashierLoad, TableFollowsTheSalesType)
{
    const std::vector<Json> tables{Json{{"table_name", "Meja 1"}}, Json{{"table_name", "Meja 2"}}};
    const auto given = std::optional<QString>(QStringLiteral("Meja 2"));
    // For dine-in, a given table that exists is kept, an unknown one becomes the first table, and
    // with no tables listed the given one stays; for other types, the table is cleared.
    EXPECT_EQ(tableAfterLoad(true, tables, given), given) << "a table from the board that exists stays";
    EXPECT_EQ(tableAfterLoad(true, tables, QStringLiteral("Meja 9")), QStringLiteral("Meja 1"));
    EXPECT_EQ(tableAfterLoad(true, {}, given), given);
    EXPECT_EQ(tableAfterLoad(false, tables, given), std::nullopt);
    // Choosing a dine-in type always takes the first table, even over a table that exists.
    EXPECT_EQ(tableAfterSalesTypeChoice(true, tables, given), QStringLiteral("Meja 1"));
    EXPECT_EQ(tableAfterSalesTypeChoice(false, tables, given), std::nullopt);
}

TEST(CashierLoad, MenuFilterMapsOldCategoriesAndSearchesUntrimmed)
{
    auto item = [](const char* name, const char* category) {
        MenuItem m;
        m.name = QString::fromUtf8(name);
        m.category = QString::fromUtf8(category);
        return m;
    };
    // "Makanan" takes "food" and "makanan" regardless of case; "Minuman" takes "Minuman" and only
    // the lower-case "drink". The search ignores case but not spaces, so "teh " finds only "Teh
    // Tarik".
    const std::vector<MenuItem> items{item("Nasi Goreng", "food"), item("Es Teh", "Drink"), item("Mie", "makanan"),
                                      item("Kopi Susu", "Minuman"), item("Teh Tarik", "drink")};
    EXPECT_EQ(filterMenuItems(items, "Makanan", ""), (std::vector<int>{0, 2}));
    EXPECT_EQ(filterMenuItems(items, "Minuman", ""), (std::vector<int>{3, 4})) << "only the exact \"drink\" maps";
    EXPECT_EQ(filterMenuItems(items, "Semua", "TEH"), (std::vector<int>{1, 4}));
    EXPECT_EQ(filterMenuItems(items, "Semua", "teh "), (std::vector<int>{4}));
}

// ---- Payment sheet and texts --------------------------------------------------------------------

struct ChipCase {
    double total;
    std::vector<const char*> labels;
};

class QuickCashTable : public ::testing::TestWithParam<ChipCase> {};

TEST_P(QuickCashTable, UangPasThenTheNotesThatCoverTheTotal)
{
    std::vector<QString> labels;
    // Chips are "Uang Pas" followed by each multiple of 50,000 from the first that covers the
    // total up to 250,000; a total above 250,000 gets "Uang Pas" alone.
    for (const QuickCash& chip : quickCashChips(GetParam().total)) labels.push_back(chip.label);
    std::vector<QString> expected;
    for (const char* label : GetParam().labels) expected.push_back(QString::fromUtf8(label));
    EXPECT_EQ(labels, expected);
}

INSTANTIATE_TEST_SUITE_P(Totals, QuickCashTable,
                         ::testing::Values(ChipCase{34350,
                                                    {"Uang Pas", "50.000", "100.000", "150.000", "200.000", "250.000"}},
                                           ChipCase{60000, {"Uang Pas", "100.000", "150.000", "200.000", "250.000"}},
                                           ChipCase{250000, {"Uang Pas", "250.000"}}, ChipCase{250001, {"Uang Pas"}}));

TEST(PaymentSheet, CashByNameAndTheReceivedField)
{
    // Cash is recognised by name regardless of case and also when "cash" or "tunai" appears inside
    // a longer name.
    EXPECT_TRUE(isCashMethodName(QStringLiteral("CASH")));
    EXPECT_TRUE(isCashMethodName(QStringLiteral("Bukan Tunai")));
    EXPECT_TRUE(isCashMethodName(QStringLiteral("Cashless")));
    EXPECT_FALSE(isCashMethodName(QStringLiteral("QRIS")));
    // A method without a name, or an id that is not in the list, is not cash.
    const std::vector<Json> methods{Json{{"id", "1"}, {"name", "Tunai"}}, Json{{"id", 2}}};
    EXPECT_TRUE(isCashMethod(methods, 1));
    EXPECT_FALSE(isCashMethod(methods, 2)) << "a method without a name";
    EXPECT_FALSE(isCashMethod(methods, 3));
    // With no method chosen, the sheet takes the first method's id, read from text; an empty list
    // gives 0.
    EXPECT_EQ(paymentSheetMethodId(std::nullopt, methods), 1);
    EXPECT_EQ(paymentSheetMethodId(2, methods), 2);
    EXPECT_EQ(paymentSheetMethodId(std::nullopt, {}), 0);

    // Empty text reads as 0; the received field shows no fraction, so 34,350.5 becomes "34350",
    // while the cart button below rounds the same total to 34.351.
    EXPECT_EQ(receivedFromText(QString()), 0);
    EXPECT_EQ(receivedFromText(QStringLiteral("50000")), 50000);
    EXPECT_EQ(receivedFieldText(34350.5), QStringLiteral("34350"));
}

TEST(CashierTexts, TaxLabelCartButtonAndModifierPrice)
{
    // The label shows the rate with any fraction kept, or "Termasuk" when prices include tax.
    EXPECT_EQ(taxRowLabel(tax(10, false)), QStringLiteral("Pajak (10%)"));
    EXPECT_EQ(taxRowLabel(tax(12.5, false)), QStringLiteral("Pajak (12.5%)"));
    EXPECT_EQ(taxRowLabel(tax(10, true)), QStringLiteral("Pajak (Termasuk)"));
    EXPECT_EQ(cartButtonText(0, 0), QStringLiteral("Buka Order Details"));
    // Amounts use a dot to group thousands, and whole and fractional prices print the same way.
    EXPECT_EQ(cartButtonText(1, 34350.5), QStringLiteral("1 Item - Rp 34.351"));
    EXPECT_EQ(modifierPriceText(Json{{"price", 2000.0}}), QStringLiteral("+ Rp 2.000"));
    EXPECT_EQ(modifierPriceText(Json{{"price", 2000}}), QStringLiteral("+ Rp 2.000"));
    // The date reads in English, with the day name, a two-digit day, the month name, the year and
    // 24-hour time.
    EXPECT_EQ(orderPanelDate(QDateTime(QDate(2026, 1, 5), QTime(14, 30))),
              QStringLiteral("Monday, 05 January 2026 14:30"));
}

// ---- Layout -------------------------------------------------------------------------------------

struct LayoutCase {
    int pageWidth;
    int gridWidth;
    int columns;
    double aspect;
};

class CashierLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(CashierLayout, GridWidthColumnsAndAspectByBreakpoint)
{
    const LayoutCase& c = GetParam();
    EXPECT_EQ(menuGridWidth(c.pageWidth), c.gridWidth);
    EXPECT_EQ(menuGridColumns(c.gridWidth), c.columns);
    EXPECT_DOUBLE_EQ(menuCardAspect(c.gridWidth), c.aspect);
}

// A page of 900 or wider gives the grid its width less 380; below that the grid takes the full
// page. A grid of 1,200 or wider has 6 columns, 800 or wider 5, 500 or wider 4, and narrower 3;
// only below 500 does the card aspect drop from 0.65 to 0.58.
INSTANTIATE_TEST_SUITE_P(Widths, CashierLayout,
                         ::testing::Values(LayoutCase{1580, 1200, 6, 0.65}, LayoutCase{1579, 1199, 5, 0.65},
                                           LayoutCase{1180, 800, 5, 0.65}, LayoutCase{900, 520, 4, 0.65},
                                           LayoutCase{899, 899, 5, 0.65}, LayoutCase{799, 799, 4, 0.65},
                                           LayoutCase{500, 500, 4, 0.65}, LayoutCase{499, 499, 3, 0.58}),
                         [](const auto& info) { return "w" + std::to_string(info.param.pageWidth); });

} // namespace
