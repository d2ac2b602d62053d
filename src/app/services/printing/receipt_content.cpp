/*
 * Turns a transaction plus branch and account settings into the texts and amounts shared by every
 * receipt rendering. fillReceiptSource chooses the header texts, and receiptAmounts derives the
 * discount and subtotal from the line items. buildReceiptContent then assembles the ordered blocks
 * with the small formatting helpers. The thermal and PDF builders both draw from the resulting
 * ReceiptContent.
 */
#include "services/printing/receipt_content.h"

#include "utils/format.h"

#include <QLocale>

namespace {

QString englishDate(const QDateTime& at, const QString& pattern)
{
    // The locale is fixed, so month abbreviations never follow the device's language.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(at, pattern);
}

} // namespace

void fillReceiptSource(ReceiptInputs& inputs, const std::optional<Branch>& branch, const std::optional<User>& account,
                       const ReceiptFallbacks& fallbacks)
{
    auto pick = [](const std::optional<QString>& first, const std::optional<QString>& second) {
        // The first value wins whenever it is present, even if it is an empty string.
        return first ? first : second;
    };
    const std::optional<QString> none;
    const auto branchName = branch ? std::optional<QString>(branch->name) : none;
    const auto accountName = account ? std::optional<QString>(account->restaurantName) : none;

    // Example: with no branch and an account whose restaurantName is "", the store name is "" and
    // the fallback goes unused.
    inputs.storeName = pick(branchName, accountName).value_or(fallbacks.storeName);
    inputs.address = pick(pick(branch ? branch->address : none, account ? account->address : none), fallbacks.address)
                         .value_or(QString());
    // The phone comes only from the branch; there is no account or fallback step.
    inputs.phone = (branch ? branch->phone : none).value_or(QString());
    inputs.footer = pick(branch ? branch->footer : none, account ? account->footer : none).value_or(fallbacks.footer);
    // The logo may stay none when neither the branch nor the account has an image.
    inputs.logoPath = pick(branch ? branch->logoPath : none, account ? account->profileImage : none);
    // A given branch's flag decides even when it is false; otherwise the account's flag applies,
    // and with neither the default is true.
    inputs.showLogo = branch ? branch->showLogo : account ? account->showLogo : true;
}

double receiptDiscount(double itemsSum, double taxAmount, double total, bool priceIncludesTax)
{
    // A tax added on top raised the total above what the lines are worth, so it is taken out
    // before comparing; a tax already inside the prices is not.
    const double discount = itemsSum - total + (priceIncludesTax ? 0.0 : taxAmount);
    // The threshold absorbs rounding left over in floating-point totals.
    return discount < 0.5 ? 0.0 : discount;
}

ReceiptAmounts receiptAmounts(const Transaction& transaction, bool priceIncludesTax)
{
    ReceiptAmounts amounts;
    for (const auto& item : transaction.items) amounts.itemsSum += item.price * item.quantity;
    amounts.discount = receiptDiscount(amounts.itemsSum, transaction.taxAmount, transaction.total, priceIncludesTax);
    // In the first example above: 99000 - 10000 + 11000 = 100000, which equals the items' sum.
    // Because subtotal is derived from discount, subtotal - discount + tax equals the total even
    // when the discount is clamped to zero.
    amounts.subtotal = transaction.total - transaction.taxAmount + amounts.discount;
    return amounts;
}

QString transactionNumber(const std::optional<int>& id)
{
    if (!id) return QStringLiteral("POS-N/A");
    const QString digits = QString::number(*id);
    // rightJustified only pads, so an id longer than six digits is kept whole.
    return QStringLiteral("POS-") + digits.rightJustified(6, QLatin1Char('0'));
}

QString receiptServiceLine(const std::optional<QString>& tableNumber)
{
    // Only an absent table means take-away; an empty table string still prints the dine-in line.
    if (!tableNumber) return QStringLiteral("Take Away");
    return QStringLiteral("Dine in / ") + tableWithPrefix(*tableNumber);
}

QString receiptDate(const QDateTime& at)
{
    return englishDate(at, QStringLiteral("dd MMM yyyy"));
}

QString receiptDateTime(const QDateTime& at)
{
    return englishDate(at, QStringLiteral("dd MMM yyyy - HH:mm"));
}

QString receiptStatusLine(const QString& status)
{
    // Only the exact status "Full Retur" selects the refund label; every other status prints the
    // paid label.
    return status == QLatin1String("Full Retur") ? QStringLiteral("DIKEMBALIKAN") : QStringLiteral("LUNAS");
}

QString receiptPaymentMethod(const QString& paymentMethod)
{
    return paymentMethod.isEmpty() ? QStringLiteral("Tunai") : paymentMethod;
}

QString receiptLineLabel(const TransactionItem& item)
{
    // Only the base part of the name goes into the label; its modifiers are printed as separate
    // lines below it.
    return splitLineName(item.menuName).base + QStringLiteral(" x") + QString::number(item.quantity);
}

QString receiptTaxLabel(bool priceIncludesTax)
{
    return priceIncludesTax ? QStringLiteral("Pajak (Termasuk)") : QStringLiteral("Pajak");
}

ReceiptContent buildReceiptContent(const ReceiptInputs& inputs)
{
    const Transaction& transaction = inputs.transaction;
    const ReceiptAmounts amounts = receiptAmounts(transaction, inputs.priceIncludesTax);

    ReceiptContent content;
    content.storeName = inputs.storeName;
    content.address = inputs.address;
    // Trimming makes a phone of only spaces count as no phone line.
    content.phone = inputs.phone.trimmed();
    content.serviceLine = receiptServiceLine(transaction.tableNumber);
    content.date = receiptDate(transaction.createdAt);
    content.cashierName = inputs.cashierName;
    content.transactionNumber = transactionNumber(transaction.id);
    content.customer = transaction.customerName.isEmpty() ? QStringLiteral("Guest") : transaction.customerName;
    for (const auto& item : transaction.items) {
        content.lines.push_back({receiptLineLabel(item), formatReceiptLineAmount(item.price * item.quantity),
                                 splitLineName(item.menuName).modifiers});
    }
    content.paymentRows.push_back({QStringLiteral("Subtotal"), formatReceiptAmount(amounts.subtotal)});
    // The discount row appears only when the discount is positive, and the tax row only when the
    // tax is positive.
    if (amounts.discount > 0)
        content.paymentRows.push_back({QStringLiteral("Diskon"), formatReceiptDeduction(amounts.discount)});
    if (transaction.taxAmount > 0)
        content.paymentRows.push_back(
            {receiptTaxLabel(inputs.priceIncludesTax), formatReceiptAmount(transaction.taxAmount)});
    content.total = formatReceiptAmount(transaction.total);
    content.paymentMethod = receiptPaymentMethod(transaction.paymentMethod);
    content.paid = formatReceiptAmount(inputs.paid);
    // Change is always paid minus total; inputs.change is not used here. An underpayment gives a
    // negative change.
    content.change = formatReceiptAmount(inputs.paid - transaction.total);
    content.status = receiptStatusLine(transaction.status);
    content.dateTime = receiptDateTime(transaction.createdAt);
    content.footer = inputs.footer;
    return content;
}
