#pragma once

// The cashier's rules, free of widgets: the cart and its merge rule, every amount of a sale, the
// sale record with its lines, stock decreases and points, the receipt inputs, the menu filter, the
// defaults a load picks, the payment sheet's rules and the layout by width. Money is a double in
// Rupiah and is never rounded here; only its display rounds.

#include "models/branch.h"
#include "models/customer.h"
#include "models/dining_table.h"
#include "models/menu_item.h"
#include "models/tax_settings.h"
#include "models/transaction.h"
#include "models/user.h"
#include "services/printing/receipt_content.h"
#include "services/sale_records.h"
#include "utils/json.h"
#include "utils/json_value.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <span>
#include <vector>

// ---- Cart ---------------------------------------------------------------------------------------

// A modifier of the account as a cart line carries it.
struct CartModifier {
    int id = 0;
    QString name;
    double price = 0; // what the customer pays extra per unit
    double cost = 0;  // what it costs the business per unit

    // "id" and "price" are required ("price" a number or numeric text), a missing "cost" is 0;
    // none when the record cannot be read, so a broken record is never offered.
    static std::optional<CartModifier> fromMap(const Json& record);
};

// One line of the sale: one menu item with one set of modifiers (in the order they were ticked).
struct CartItem {
    MenuItem menuItem;
    int quantity = 1;
    std::vector<CartModifier> modifiers;

    // (finalSellPrice + the modifiers' prices) × factor: the price one unit is sold at.
    double unitPrice(double salesTypeFactor) const;
    // hpp + the modifiers' costs; the sales type does not change what a unit costs.
    double unitCost() const;
    double lineAmount(double salesTypeFactor) const;
};

// Adds one unit: a line of the same item with the same set of modifier ids grows (the order they
// were ticked in does not matter), otherwise a new line goes at the end.
void addToCart(std::vector<CartItem>& cart, const MenuItem& item, std::vector<CartModifier> modifiers);
// The quantity buttons of a line. The minus removes the line at quantity 1; answers whether it did.
void increaseQuantity(std::vector<CartItem>& cart, std::size_t index);
bool decreaseQuantity(std::vector<CartItem>& cart, std::size_t index);

// ---- Plain records ------------------------------------------------------------------------------

// A record's "id" is recordId(record) in utils/json_value.h: 12 and "12" read, else none.
// A record's "name" as text (empty when missing).
QString recordName(const Json& record);
// "is_active" whose text is exactly "1" (1 and "1"; not 1.0 or true).
bool isActiveRecord(const Json& record);

// ---- Sales type ---------------------------------------------------------------------------------

// The selected sales type: none without a selection, an empty record when no loaded type has the id.
std::optional<Json> currentSalesType(const std::vector<Json>& salesTypes, std::optional<int> selectedId);
// A type whose lower-cased name is exactly "dine in".
bool isDineInType(const std::optional<Json>& salesType);
// Its "price_factor"; 1 without a type or a readable factor.
double salesTypeFactor(const std::optional<Json>& salesType);

// ---- Amounts ------------------------------------------------------------------------------------

// Everything the amounts depend on; the pointers may be null (no promotion, tax settings, customer).
struct SaleInput {
    std::span<const CartItem> cart;
    double salesTypeFactor = 1;
    const Json* promo = nullptr;
    const TaxSettings* taxSettings = nullptr;
    const Customer* customer = nullptr;
    bool pointsEnabled = false;
    int redeemRate = 100; // rupiah per redeemed point; below 1 no points are used
    bool usePoints = false;
};

// The chain of a sale's amounts, each step reading only those before it.
struct SaleAmounts {
    double grossTotal = 0;
    double discountAmount = 0;
    double totalAfterPromo = 0; // not below 0
    double taxAmount = 0;       // contained in, or added to, the total after promotion
    double totalBeforePoints = 0;
    int pointsUsedFromBalance = 0;
    double pointDiscountInRupiah = 0;
    double totalToPay = 0;
    // The order panel's "Sub Total": subtotal − discount + tax = total before points.
    double panelSubtotal = 0;
    // Per unit sold price minus cost, before promotion, tax and points.
    double totalProfit = 0;
};

SaleAmounts computeSaleAmounts(const SaleInput& input);

// The promotion's discount on a gross: "type" exactly "percent" takes "value" percent, any other
// type is a fixed amount; an unreadable value gives no discount.
double promoDiscount(const Json& promo, double grossTotal);

// Points earned on a sale: whole points per `earnRate` rupiah; none at a rate below 1.
int pointsEarned(double totalBeforePoints, int earnRate);

// ---- The sale record ----------------------------------------------------------------------------

// What was on screen when "Bayar" was pressed: the recording works on this copy alone, so what is
// stored is what the cashier saw, whatever happens to the screen while the requests run.
struct SaleDraft {
    int userId = 0;
    std::optional<int> branchId;
    std::optional<QString> tableName;
    std::vector<CartItem> cart;
    std::optional<Customer> customer;
    QString typedCustomerName; // the walk-in name (or the chosen customer's)
    std::optional<Json> promo;
    std::optional<TaxSettings> taxSettings;
    double salesTypeFactor = 1;
    QString salesType; // the chosen sales type's name
    bool pointsEnabled = false;
    int earnRate = 1000;
    int redeemRate = 100;
    bool usePoints = false;
    QString paymentMethod;

    SaleInput input() const;
    SaleAmounts amounts() const { return computeSaleAmounts(input()); }
};

// "Nasi Goreng (Extra Pedas, Tanpa Bawang)": the modifiers in the order ticked.
QString saleLineName(const CartItem& line);
// A stored line: the name with modifiers, one unit's price, cost (hpp) and profit.
TransactionItem saleLine(const CartItem& line, double salesTypeFactor);
// A line of the print preview: the bare item name and the item's own cost.
TransactionItem previewLine(const CartItem& line, double salesTypeFactor);
// The chosen customer's name, else the trimmed typed name, else "Guest".
QString saleCustomerName(const std::optional<Customer>& customer, const QString& typedName);
// The name of the method whose id is `methodId`, else "Unknown".
QString paymentMethodName(const std::vector<Json>& paymentMethods, std::optional<int> methodId);

// The sale as createTransaction sends it: status "Menunggu", no id, one line per cart line.
Transaction buildSaleTransaction(const SaleDraft& draft, const QDateTime& createdAt);
// Why the back end would refuse the sale's amounts, or none: every amount, and each line's price
// and cost times its quantity, within maxAmount.
std::optional<QString> saleAmountProblem(const Transaction& sale);
// The same sale for the print preview: no id, payment method "Preview", lines as previewLine.
Transaction buildPreviewTransaction(const SaleDraft& draft, const QDateTime& createdAt);

// One decrease per line whose item tracks stock and has an id, in cart order.
std::vector<StockDecrease> saleStockDecreases(std::span<const CartItem> cart);

struct PointsChange {
    bool applies = false; // a member is chosen and points are on
    int earned = 0;
    int used = 0;
};
PointsChange salePointsChange(const SaleDraft& draft);

// ---- Receipt ------------------------------------------------------------------------------------

// The receipt of a sale from the cashier: branch texts, else the account's, else the cashier's
// fallbacks ("Tavelo", "Branch", "Terima kasih!"); `paid` is the cash received, else the total.
ReceiptInputs cashierReceiptInputs(Transaction transaction, const std::optional<Branch>& branch,
                                   const std::optional<User>& account, const std::optional<TaxSettings>& taxSettings,
                                   const std::optional<QString>& cashierName, int paperSize,
                                   std::optional<double> received);

// ---- Loading ------------------------------------------------------------------------------------

// The methods the cashier offers: active, and no "poin" in the name in any case.
std::vector<Json> cashierPaymentMethods(const std::vector<Json>& records);
// "Semua", the categories' names in order, then "Makanan" and "Minuman" when missing.
QStringList categoryChips(const std::vector<Json>& categories);
// The active "Dine In", else the first active type, else the first; none without types.
std::optional<int> defaultSalesTypeId(const std::vector<Json>& salesTypes);
// For a cashier opened at a table: the active "Dine In", else an active type that reads as dine-in.
std::optional<int> dineInSalesTypeId(const std::vector<Json>& salesTypes);
// The table after a load: for dine-in keeps a table that exists, else takes the first (keeps the
// current one when the branch has none); no table when the sale is not dine-in.
std::optional<QString> tableAfterLoad(bool dineIn, const std::vector<Json>& tables,
                                      const std::optional<QString>& current);
// The table after choosing a sales type (and after a reset): dine-in takes the first table (keeps
// the current one when the branch has none); no table otherwise.
std::optional<QString> tableAfterSalesTypeChoice(bool dineIn, const std::vector<Json>& tables,
                                                 const std::optional<QString>& current);
// A table record's "table_name" as text: tableName(table) in models/dining_table.h.

// The category chip an item is listed under: "food" is "Makanan", "drink" is "Minuman".
QString menuCategoryLabel(const QString& category);
// Positions of the items shown for a chip and a search text (lower-cased, not trimmed).
std::vector<int> filterMenuItems(const std::vector<MenuItem>& items, const QString& category, const QString& query);

// ---- Payment sheet ------------------------------------------------------------------------------

// A name holding "cash" or "tunai" in any case counts as cash.
bool isCashMethodName(const QString& name);
bool isCashMethod(const std::vector<Json>& paymentMethods, int methodId);
// The sheet's method at opening: the chosen one, else the first offered, else 0.
int paymentSheetMethodId(std::optional<int> selectedId, const std::vector<Json>& paymentMethods);

struct QuickCash {
    QString label;
    double amount = 0;
    bool exact = false; // "Uang Pas"
};
// "Uang Pas", then each of 10.000 … 250.000 that covers the total.
std::vector<QuickCash> quickCashChips(double totalToPay);
// The received-amount field holds digits only; empty reads as 0.
double receivedFromText(const QString& text);
// The field's text for an amount: its whole part in plain digits.
QString receivedFieldText(double amount);

// ---- Texts --------------------------------------------------------------------------------------

// "Pajak (Termasuk)", or "Pajak (" the rate with at least one decimal "%)": 10 gives "Pajak (10.0%)".
QString taxRowLabel(const TaxSettings& taxSettings);
// The narrow layout's floating button: "2 Item - Rp 34.350", or "Buka Order Details".
QString cartButtonText(std::size_t lines, double totalToPay);
// The modifier dialog's price line: "+ Rp " and the stored number's plain text.
QString modifierPriceText(const Json& modifierRecord);
// The customer block's date line: "Monday, 05 January 2026 14:30".
QString orderPanelDate(const QDateTime& at);

// ---- Layout by width ----------------------------------------------------------------------------

inline constexpr int kCashierWideBreakpoint = 900;
inline constexpr int kOrderPanelWidth = 380;

// The width the menu grid is given, the grid's columns and a card's width-to-height ratio.
int menuGridWidth(int pageWidth);
int menuGridColumns(int gridWidth);
double menuCardAspect(int gridWidth);
