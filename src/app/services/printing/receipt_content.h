#pragma once

#include "models/branch.h"
#include "models/transaction.h"
#include "models/user.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// What every rendering of a customer receipt is drawn from: the thermal printout, the PDF and the
// on-screen receipt show the same blocks, amounts and texts (each adds its own styling).
struct ReceiptInputs {
    // The caller decides which lines `transaction.items` holds.
    Transaction transaction;
    QString storeName;
    // Several lines separated by "\n" are allowed in the address and the footer.
    QString address;
    QString phone;
    QString footer;
    // A web address (beginning "http") or a local image file.
    std::optional<QString> logoPath;
    bool showLogo = true;
    double paid = 0;
    // Only the on-screen receipt takes it; the printout and the PDF compute paid - total.
    double change = 0;
    QString cashierName;
    bool priceIncludesTax = false;
    // Millimetres: 58, or anything else for the 80 mm layout. Printing and sharing only.
    int paperSize = 58;
};

// The header texts of a receipt, each taken from the branch, else from the account, else from
// the caller's fallback. An empty text counts as a value; only a missing one falls through.
struct ReceiptFallbacks {
    QString storeName;
    std::optional<QString> address;
    QString footer;
};
void fillReceiptSource(ReceiptInputs& inputs, const std::optional<Branch>& branch, const std::optional<User>& account,
                       const ReceiptFallbacks& fallbacks);

struct ReceiptAmounts {
    double itemsSum = 0;
    double discount = 0;
    // Subtotal - discount + tax always equals the total.
    double subtotal = 0;
};

// The discount is whatever brought the items' sum down to the total, the tax added on top taken
// out first. Below half a rupiah (or negative) it is no discount at all.
double receiptDiscount(double itemsSum, double taxAmount, double total, bool priceIncludesTax);
ReceiptAmounts receiptAmounts(const Transaction& transaction, bool priceIncludesTax);

// "POS-000042", "POS-1234567", "POS-N/A".
QString transactionNumber(const std::optional<int>& id);
QString receiptServiceLine(const std::optional<QString>& tableNumber);
QString receiptDate(const QDateTime& at);     // 13 Dec 2026
QString receiptDateTime(const QDateTime& at); // 13 Dec 2026 - 21:05
QString receiptStatusLine(const QString& status);
QString receiptPaymentMethod(const QString& paymentMethod);
QString receiptLineLabel(const TransactionItem& item);
QString receiptTaxLabel(bool priceIncludesTax);

struct ReceiptLine {
    QString label;
    QString amount;
    QStringList modifiers;
};

struct ReceiptRow {
    QString label;
    QString value;
};

// The texts of the printed and PDF receipts, block by block.
struct ReceiptContent {
    QString storeName;
    QString address;
    QString phone; // trimmed; empty means no phone line
    QString serviceLine;
    QString date;
    QString cashierName;
    QString transactionNumber;
    QString customer; // "Guest" when the sale has no name
    std::vector<ReceiptLine> lines;
    std::vector<ReceiptRow> paymentRows; // Subtotal, Diskon (when any), the tax row (when any)
    QString total;
    QString paymentMethod;
    QString paid;
    QString change;
    QString status;
    QString dateTime;
    QString footer;
};

ReceiptContent buildReceiptContent(const ReceiptInputs& inputs);
