/*
 * Holds the cashier screen's rules as plain functions over values: reading loose JSON records,
 * merging cart lines, computing a sale's amounts, and turning a SaleDraft into a Transaction,
 * stock decreases, a points change and receipt inputs. computeSaleAmounts is the core path: gross
 * total, then promo, then tax, then points, then the amount to pay. buildSaleTransaction and
 * salePointsChange read those amounts through draft.amounts(). The file also covers load-time
 * choices (payment methods, sales type, table), menu filtering, payment-sheet helpers, display
 * texts and the grid layout by width. Only the cart functions change their argument in place;
 * everything else returns a new value.
 */
#include "screens/cashier/cashier_rules.h"

#include "utils/format.h"
#include "utils/json_value.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// "Semua" means no category filter in filterMenuItems. Makanan and Minuman are the labels that
// menuCategoryLabel gives to "food" and "drink".
const QString kAll = QStringLiteral("Semua");
const QString kFood = QStringLiteral("Makanan");
const QString kDrink = QStringLiteral("Minuman");

// A number read from a record value: JSON numbers and numeric text; none otherwise.
std::optional<double> recordNumber(const Json* value)
{
    // An absent field has no number.
    if (!value) return std::nullopt;
    try {
        // readParsedDecimal signals non-numeric values with a FormatError; it is caught here so
        // that a bad value reads as none.
        return readParsedDecimal(*value, "value");
    } catch (const FormatError&) {
        return std::nullopt;
    }
}

int clampToInt(double value)
{
    // Zero, negative values and NaN (which fails `> 0`) all become 0. Values at or above INT_MAX
    // become INT_MAX. Anything else truncates, so 12.9 becomes 12.
    if (!(value > 0)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

bool sameModifierSet(const std::vector<CartModifier>& a, const std::vector<CartModifier>& b)
{
    // Compares modifier lists as sets of ids, ignoring order, names and prices. {1,2} matches
    // {2,1}; {1,1} does not match {1,2}, because 2 is missing from the first list.
    if (a.size() != b.size()) return false;
    auto contains = [](const std::vector<CartModifier>& list, int id) {
        return std::any_of(list.begin(), list.end(), [id](const CartModifier& m) { return m.id == id; });
    };
    return std::all_of(a.begin(), a.end(), [&](const CartModifier& m) { return contains(b, m.id); })
           && std::all_of(b.begin(), b.end(), [&](const CartModifier& m) { return contains(a, m.id); });
}

} // namespace

// ---- Cart ---------------------------------------------------------------------------------------

std::optional<CartModifier> CartModifier::fromMap(const Json& record)
{
    const auto id = recordId(record);
    const auto price = recordNumber(fieldValue(record, "price"));
    // A modifier needs an id and a numeric price. A missing cost counts as 0, but a cost that is
    // present and not numeric rejects the whole modifier.
    if (!id || !price) return std::nullopt;
    const Json* cost = fieldValue(record, "cost");
    const auto costValue = recordNumber(cost);
    if (cost && !costValue) return std::nullopt;
    return CartModifier{*id, recordName(record), *price, costValue.value_or(0)};
}

double CartItem::unitPrice(double salesTypeFactor) const
{
    // The unit price is the base sell price plus every modifier price, scaled by the sales-type
    // factor. For 20000 + 5000 at 1.1, that gives 27500.
    double price = menuItem.finalSellPrice();
    for (const CartModifier& modifier : modifiers) price += modifier.price;
    return price * salesTypeFactor;
}

double CartItem::unitCost() const
{
    // Cost is the menu item's HPP plus the modifier costs; the sales-type factor never scales it.
    double cost = menuItem.hpp();
    for (const CartModifier& modifier : modifiers) cost += modifier.cost;
    return cost;
}

double CartItem::lineAmount(double salesTypeFactor) const
{
    return unitPrice(salesTypeFactor) * quantity;
}

void addToCart(std::vector<CartItem>& cart, const MenuItem& item, std::vector<CartModifier> modifiers)
{
    // The same menu item with the same modifier set bumps the existing line by one; any other
    // combination starts a new line at quantity 1.
    for (CartItem& line : cart) {
        if (line.menuItem.id == item.id && sameModifierSet(line.modifiers, modifiers)) {
            ++line.quantity;
            return;
        }
    }
    cart.push_back(CartItem{item, 1, std::move(modifiers)});
}

void increaseQuantity(std::vector<CartItem>& cart, std::size_t index)
{
    // An index out of range is ignored.
    if (index < cart.size()) ++cart[index].quantity;
}

bool decreaseQuantity(std::vector<CartItem>& cart, std::size_t index)
{
    // Returns true only when a line was removed, which tells callers that the following indexes
    // have shifted down by one.
    if (index >= cart.size()) return false;
    // A line at quantity 1 is removed rather than dropped to 0.
    if (cart[index].quantity < 2) {
        cart.erase(cart.begin() + static_cast<std::ptrdiff_t>(index));
        return true;
    }
    --cart[index].quantity;
    return false;
}

// ---- Plain records ------------------------------------------------------------------------------

QString recordName(const Json& record)
{
    const Json* name = fieldValue(record, "name");
    // A record without a name gives an empty string.
    return name ? valueText(*name) : QString();
}

bool isActiveRecord(const Json& record)
{
    const Json* active = fieldValue(record, "is_active");
    // Only a value whose text is exactly "1" counts as active.
    return active && valueText(*active) == QLatin1String("1");
}

// ---- Sales type ---------------------------------------------------------------------------------

std::optional<Json> currentSalesType(const std::vector<Json>& salesTypes, std::optional<int> selectedId)
{
    // With no selection there is no sales type. A selected id that matches no record yields an
    // empty object, which reads as factor 1 and as not dine-in.
    if (!selectedId) return std::nullopt;
    for (const Json& type : salesTypes)
        if (recordId(type) == selectedId) return type;
    return Json::object();
}

bool isDineInType(const std::optional<Json>& salesType)
{
    if (!salesType || salesType->empty()) return false;
    // The name is compared case-insensitively, so "Dine In" and "DINE IN" both count.
    return recordName(*salesType).toLower() == QLatin1String("dine in");
}

double salesTypeFactor(const std::optional<Json>& salesType)
{
    if (!salesType) return 1;
    // A missing or non-numeric price_factor scales prices by 1.
    return recordNumber(fieldValue(*salesType, "price_factor")).value_or(1);
}

// ---- Amounts ------------------------------------------------------------------------------------

double promoDiscount(const Json& promo, double grossTotal)
{
    // A missing value means no discount. A "percent" promo takes value% of the gross (10 on 80000
    // gives 8000); any other type is a flat amount. Neither is capped here.
    const double value = recordNumber(fieldValue(promo, "value")).value_or(0);
    const Json* type = fieldValue(promo, "type");
    if (type && valueText(*type) == QLatin1String("percent")) return grossTotal * (value / 100);
    return value;
}

int pointsEarned(double totalBeforePoints, int earnRate)
{
    // An earn rate below 1 earns nothing. Otherwise one point is earned per full earn-rate amount:
    // 57500 at 10000 gives 5.
    if (earnRate < 1) return 0;
    return clampToInt(std::floor(totalBeforePoints / earnRate));
}

SaleAmounts computeSaleAmounts(const SaleInput& input)
{
    SaleAmounts a;
    for (const CartItem& line : input.cart) {
        a.grossTotal += line.lineAmount(input.salesTypeFactor);
        // Profit is the factor-scaled price minus the unscaled cost, per unit, times quantity.
        a.totalProfit += (line.unitPrice(input.salesTypeFactor) - line.unitCost()) * line.quantity;
    }
    a.discountAmount = input.promo ? promoDiscount(*input.promo, a.grossTotal) : 0;
    // A discount larger than the gross stops the total at 0 instead of going negative.
    a.totalAfterPromo = std::max(0.0, a.grossTotal - a.discountAmount);

    const TaxSettings* tax = input.taxSettings;
    const bool taxOn = tax && tax->taxEnabled;
    if (taxOn) {
        const double rate = tax->taxRate;
        // Inclusive tax is extracted from the total: 110000 at 10% gives 110000 − 100000 = 10000.
        // Exclusive tax is added on top: 100000 at 10% gives 10000.
        a.taxAmount = tax->priceIncludesTax ? a.totalAfterPromo - a.totalAfterPromo / (rate / 100 + 1)
                                            : a.totalAfterPromo * (rate / 100);
    }
    // Tax is added to the total only when it is exclusive; inclusive tax is already inside
    // totalAfterPromo.
    a.totalBeforePoints = taxOn && !tax->priceIncludesTax ? a.totalAfterPromo + a.taxAmount : a.totalAfterPromo;

    const Customer* customer = input.customer;
    // A redeem rate below 1 cannot price a point: no points are used rather than dividing by it.
    if (input.usePoints && customer && customer->isMember && input.pointsEnabled && customer->points > 0
        && input.redeemRate >= 1) {
        // Points used are limited both by what the total can absorb and by the balance. A total of
        // 57500 at redeem rate 1000 affords 57; with a balance of 40, 40 are used.
        const int affordable = clampToInt(std::floor(a.totalBeforePoints / input.redeemRate));
        a.pointsUsedFromBalance = std::min(affordable, customer->points);
    }
    // The product is formed in long long so that a large point count times the rate does not
    // overflow int. The resulting discount never exceeds the total.
    const auto pointValue = static_cast<long long>(a.pointsUsedFromBalance) * input.redeemRate;
    a.pointDiscountInRupiah = std::min(static_cast<double>(pointValue), a.totalBeforePoints);
    a.totalToPay = a.totalBeforePoints - a.pointDiscountInRupiah;
    // The panel's subtotal restores the promo discount and removes tax. With exclusive tax and a
    // discount no larger than the gross, this equals the gross; with inclusive tax, it is the
    // gross net of the included tax.
    a.panelSubtotal = a.totalBeforePoints - a.taxAmount + a.discountAmount;
    return a;
}

// ---- The sale record ----------------------------------------------------------------------------

SaleInput SaleDraft::input() const
{
    // The promo, tax and customer pointers point into this draft, so the SaleInput is valid only
    // while the draft lives unchanged.
    SaleInput in;
    in.cart = cart;
    in.salesTypeFactor = salesTypeFactor;
    in.promo = promo ? &*promo : nullptr;
    in.taxSettings = taxSettings ? &*taxSettings : nullptr;
    in.customer = customer ? &*customer : nullptr;
    in.pointsEnabled = pointsEnabled;
    in.redeemRate = redeemRate;
    in.usePoints = usePoints;
    return in;
}

QString saleLineName(const CartItem& line)
{
    // Modifier names are appended in brackets, for example "Kopi (Gula, Es)".
    if (line.modifiers.empty()) return line.menuItem.name;
    QStringList names;
    for (const CartModifier& modifier : line.modifiers) names << modifier.name;
    return line.menuItem.name + QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QLatin1Char(')');
}

TransactionItem saleLine(const CartItem& line, double salesTypeFactor)
{
    TransactionItem item;
    item.transactionId = 0;
    // An item without an id is recorded as 0.
    item.menuItemId = line.menuItem.id.value_or(0);
    item.menuName = saleLineName(line);
    item.quantity = line.quantity;
    item.price = line.unitPrice(salesTypeFactor);
    item.hpp = line.unitCost();
    // Profit here is per unit, not per line.
    item.profit = item.price - item.hpp;
    return item;
}

TransactionItem previewLine(const CartItem& line, double salesTypeFactor)
{
    // The preview keeps the sale's price but shows the plain menu name and the menu item's own
    // HPP, leaving modifier costs out; profit is recomputed to match.
    TransactionItem item = saleLine(line, salesTypeFactor);
    item.menuName = line.menuItem.name;
    item.hpp = line.menuItem.hpp();
    item.profit = item.price - item.hpp;
    return item;
}

QString saleCustomerName(const std::optional<Customer>& customer, const QString& typedName)
{
    if (customer) return customer->name;
    const QString typed = typedName.trimmed();
    // A chosen customer wins. Otherwise the typed name, trimmed, is used; a blank name becomes
    // "Guest".
    return typed.isEmpty() ? QStringLiteral("Guest") : typed;
}

QString paymentMethodName(const std::vector<Json>& paymentMethods, std::optional<int> methodId)
{
    if (methodId) {
        for (const Json& method : paymentMethods)
            if (recordId(method) == methodId) return recordName(method);
    }
    // No method id, or an id that matches no record, gives "Unknown".
    return QStringLiteral("Unknown");
}

Transaction buildSaleTransaction(const SaleDraft& draft, const QDateTime& createdAt)
{
    const SaleAmounts amounts = draft.amounts();
    Transaction sale;
    sale.userId = draft.userId;
    sale.branchId = draft.branchId;
    sale.tableNumber = draft.tableName;
    sale.customerName = saleCustomerName(draft.customer, draft.typedCustomerName);
    // Subtotal is derived from the amount actually paid, so a points discount lowers the stored
    // subtotal too.
    sale.subtotal = amounts.totalToPay - amounts.taxAmount;
    sale.taxEnabled = draft.taxSettings && draft.taxSettings->taxEnabled;
    sale.taxAmount = amounts.taxAmount;
    sale.total = amounts.totalToPay;
    sale.totalProfit = amounts.totalProfit;
    sale.paymentMethod = draft.paymentMethod;
    sale.status = QStringLiteral("Menunggu");
    sale.createdAt = createdAt;
    sale.items.reserve(draft.cart.size());
    for (const CartItem& line : draft.cart) sale.items.push_back(saleLine(line, draft.salesTypeFactor));
    return sale;
}

std::optional<QString> saleAmountProblem(const Transaction& sale)
{
    // Every sale-level amount, and each line's unit and line-total values, must pass
    // withinAmountLimit. Any single failure yields the one shared message.
    bool within = withinAmountLimit(sale.subtotal) && withinAmountLimit(sale.taxAmount)
                  && withinAmountLimit(sale.total) && withinAmountLimit(sale.totalProfit);
    for (const TransactionItem& line : sale.items)
        within = within && withinAmountLimit(line.price * line.quantity) && withinAmountLimit(line.hpp * line.quantity)
                 && withinAmountLimit(line.price) && withinAmountLimit(line.hpp) && withinAmountLimit(line.profit);
    if (within) return std::nullopt;
    return amountLimitMessage(QStringLiteral("Nilai satu transaksi"));
}

Transaction buildPreviewTransaction(const SaleDraft& draft, const QDateTime& createdAt)
{
    Transaction preview = buildSaleTransaction(draft, createdAt);
    preview.paymentMethod = QStringLiteral("Preview");
    // buildSaleTransaction built items in cart order, so item i belongs to cart line i.
    for (std::size_t i = 0; i < draft.cart.size(); ++i)
        preview.items[i] = previewLine(draft.cart[i], draft.salesTypeFactor);
    return preview;
}

std::vector<StockDecrease> saleStockDecreases(std::span<const CartItem> cart)
{
    std::vector<StockDecrease> decreases;
    // Only stock-tracked items that have an id produce a decrease, one per cart line.
    for (const CartItem& line : cart)
        if (line.menuItem.trackStock && line.menuItem.id)
            decreases.push_back({*line.menuItem.id, line.quantity, line.menuItem.name});
    return decreases;
}

PointsChange salePointsChange(const SaleDraft& draft)
{
    PointsChange change;
    // Without a member customer or with points turned off, the default PointsChange is returned
    // unchanged.
    if (!draft.customer || !draft.customer->isMember || !draft.pointsEnabled) return change;
    const SaleAmounts amounts = draft.amounts();
    change.applies = true;
    // Points are earned on the total before the points discount, so redeeming points does not
    // shrink what is earned.
    change.earned = pointsEarned(amounts.totalBeforePoints, draft.earnRate);
    change.used = amounts.pointsUsedFromBalance;
    return change;
}

// ---- Receipt ------------------------------------------------------------------------------------

ReceiptInputs cashierReceiptInputs(Transaction transaction, const std::optional<Branch>& branch,
                                   const std::optional<User>& account, const std::optional<TaxSettings>& taxSettings,
                                   const std::optional<QString>& cashierName, int paperSize,
                                   std::optional<double> received)
{
    ReceiptInputs inputs;
    // With no received amount, the paid amount equals the total and change is 0. A received amount
    // below the total gives negative change.
    inputs.paid = received.value_or(transaction.total);
    inputs.change = inputs.paid - transaction.total;
    inputs.transaction = std::move(transaction);
    fillReceiptSource(inputs, branch, account,
                      ReceiptFallbacks{QStringLiteral("Tavelo"), QStringLiteral("Branch"),
                                       QStringLiteral("Terima kasih!")});
    // An explicit cashier name wins, then the account name, then "Kasir".
    if (cashierName) inputs.cashierName = *cashierName;
    else inputs.cashierName = account ? account->accountName : QStringLiteral("Kasir");
    inputs.priceIncludesTax = taxSettings && taxSettings->priceIncludesTax;
    inputs.paperSize = paperSize;
    return inputs;
}

// ---- Loading ------------------------------------------------------------------------------------

std::vector<Json> cashierPaymentMethods(const std::vector<Json>& records)
{
    std::vector<Json> offered;
    // Keeps active methods whose lowercased name does not contain "poin".
    for (const Json& record : records)
        if (isActiveRecord(record) && !recordName(record).toLower().contains(QLatin1String("poin")))
            offered.push_back(record);
    return offered;
}

QStringList categoryChips(const std::vector<Json>& categories)
{
    // "Semua" always comes first, followed by the category names as given. Makanan and Minuman are
    // appended only when they are not already present.
    QStringList chips{kAll};
    for (const Json& category : categories) chips << recordName(category);
    if (!chips.contains(kFood)) chips << kFood;
    if (!chips.contains(kDrink)) chips << kDrink;
    return chips;
}

std::optional<int> defaultSalesTypeId(const std::vector<Json>& salesTypes)
{
    // Preference order: an active record named exactly "Dine In", then the first active record,
    // then the first record of any kind. The result is nullopt if that record has no id.
    if (salesTypes.empty()) return std::nullopt;
    const Json* chosen = nullptr;
    for (const Json& type : salesTypes)
        if (!chosen && recordName(type) == QLatin1String("Dine In") && isActiveRecord(type)) chosen = &type;
    for (const Json& type : salesTypes)
        if (!chosen && isActiveRecord(type)) chosen = &type;
    if (!chosen) chosen = &salesTypes.front();
    return recordId(*chosen);
}

std::optional<int> dineInSalesTypeId(const std::vector<Json>& salesTypes)
{
    // The first pass needs the exact name "Dine In"; the second accepts any capitalisation through
    // isDineInType.
    for (const Json& type : salesTypes)
        if (recordName(type) == QLatin1String("Dine In") && isActiveRecord(type)) return recordId(type);
    for (const Json& type : salesTypes)
        if (isActiveRecord(type) && isDineInType(type)) return recordId(type);
    return std::nullopt;
}

std::optional<QString> tableAfterLoad(bool dineIn, const std::vector<Json>& tables,
                                      const std::optional<QString>& current)
{
    // Outside dine-in there is no table. With no tables loaded, the current table is kept. A
    // current table still in the list is kept; otherwise the first table is used.
    if (!dineIn) return std::nullopt;
    if (tables.empty()) return current;
    for (const Json& table : tables)
        if (current && tableName(table) == *current) return current;
    return tableName(tables.front());
}

std::optional<QString> tableAfterSalesTypeChoice(bool dineIn, const std::vector<Json>& tables,
                                                 const std::optional<QString>& current)
{
    // Unlike after a load, changing the sales type always switches to the first table whenever
    // tables exist.
    if (!dineIn) return std::nullopt;
    if (tables.empty()) return current;
    return tableName(tables.front());
}

QString menuCategoryLabel(const QString& category)
{
    // Maps the raw values "food" and "drink" to their chip labels; any other category is shown
    // unchanged.
    if (category == QLatin1String("food")) return kFood;
    if (category == QLatin1String("drink")) return kDrink;
    return category;
}

std::vector<int> filterMenuItems(const std::vector<MenuItem>& items, const QString& category, const QString& query)
{
    // Matching lowercases both the chip and the item's mapped label, so an item with category
    // "food" appears under "Makanan". The function returns indexes into `items`.
    const bool everyCategory = category == kAll;
    const QString chip = category.toLower();
    const QString needle = query.toLower();
    std::vector<int> shown;
    shown.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const MenuItem& item = items[i];
        if (!everyCategory && menuCategoryLabel(item.category).toLower() != chip) continue;
        // An empty query matches every name; otherwise it is a case-insensitive substring test.
        if (!needle.isEmpty() && !item.name.toLower().contains(needle)) continue;
        shown.push_back(static_cast<int>(i));
    }
    return shown;
}

// ---- Payment sheet ------------------------------------------------------------------------------

bool isCashMethodName(const QString& name)
{
    // A substring match on the lowercased name: "Tunai" and "Cash" count, "QRIS" does not.
    static const QRegularExpression cash(QStringLiteral("cash|tunai"));
    return cash.match(name.toLower()).hasMatch();
}

bool isCashMethod(const std::vector<Json>& paymentMethods, int methodId)
{
    for (const Json& method : paymentMethods)
        if (recordId(method) == methodId) return fieldValue(method, "name") && isCashMethodName(recordName(method));
    return false;
}

int paymentSheetMethodId(std::optional<int> selectedId, const std::vector<Json>& paymentMethods)
{
    // The selection wins. Otherwise the first method's id is used, or 0 when there are no methods
    // or the first has no id.
    if (selectedId) return *selectedId;
    if (!paymentMethods.empty()) return recordId(paymentMethods.front()).value_or(0);
    return 0;
}

std::vector<QuickCash> quickCashChips(double totalToPay)
{
    // "Uang Pas" (exact amount, flagged true) is always offered first, followed by each note at or
    // above the total. For 35000, that is 50000 through 250000; above 250000, only "Uang Pas" is
    // offered.
    std::vector<QuickCash> chips{{QStringLiteral("Uang Pas"), totalToPay, true}};
    for (const double note : {10000.0, 20000.0, 50000.0, 100000.0, 150000.0, 200000.0, 250000.0})
        if (note >= totalToPay) chips.push_back({formatThousands(note), note, false});
    return chips;
}

double receivedFromText(const QString& text)
{
    // Empty or unparseable text counts as 0 received.
    return text.isEmpty() ? 0 : parseNumber(text).value_or(0);
}

QString receivedFieldText(double amount)
{
    // Drops fractional rupiah: 35000.75 becomes "35000".
    return QString::number(std::trunc(amount), 'f', 0);
}

// ---- Texts --------------------------------------------------------------------------------------

QString taxRowLabel(const TaxSettings& taxSettings)
{
    // Inclusive tax shows "Termasuk" with no rate; exclusive tax shows the rate, for example
    // "Pajak (10%)".
    if (taxSettings.priceIncludesTax) return QStringLiteral("Pajak (Termasuk)");
    return QStringLiteral("Pajak (") + formatQuantity(taxSettings.taxRate) + QStringLiteral("%)");
}

QString cartButtonText(std::size_t lines, double totalToPay)
{
    // An empty cart shows the open label instead of a count and total.
    if (lines == 0) return QStringLiteral("Buka Order Details");
    return QString::number(lines) + QStringLiteral(" Item - Rp ") + formatThousands(totalToPay);
}

QString modifierPriceText(const Json& modifierRecord)
{
    // A missing price shows as the rupiah text for 0.
    return QStringLiteral("+ ") + formatRupiah(fieldNumber(modifierRecord, "price").value_or(0));
}

QString orderPanelDate(const QDateTime& at)
{
    // A fixed English (US) locale keeps day and month names the same whatever the system locale
    // is.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(at, QStringLiteral("dddd, dd MMMM yyyy HH:mm"));
}

// ---- Layout by width ----------------------------------------------------------------------------

int menuGridWidth(int pageWidth)
{
    // At or above the wide breakpoint the order panel sits beside the grid and takes its width
    // from it.
    return pageWidth >= kCashierWideBreakpoint ? pageWidth - kOrderPanelWidth : pageWidth;
}

int menuGridColumns(int gridWidth)
{
    // Columns step with width: 900 px gives 5 columns, 450 px gives 3.
    if (gridWidth >= 1200) return 6;
    if (gridWidth >= 800) return 5;
    if (gridWidth >= 500) return 4;
    return 3;
}

double menuCardAspect(int gridWidth)
{
    // Narrow grids (below 500 px) use the 0.58 aspect; wider grids use 0.65.
    return gridWidth >= 500 ? 0.65 : 0.58;
}
