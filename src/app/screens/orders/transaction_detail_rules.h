#pragma once

// What the transaction detail shows and what a return rewrites: the split into remaining and
// returned lines, the order summary, the header texts, who may return, and the plan of a return.

#include "models/branch.h"
#include "models/transaction.h"
#include "models/user.h"
#include "services/printing/receipt_content.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// A returned quantity is a line of its own named with this prefix and the sold line's full name.
inline const QString returnLinePrefix = QStringLiteral("[RETUR] ");

struct SplitLines {
    std::vector<TransactionItem> active;   // sold lines still held, in stored order
    std::vector<TransactionItem> returned; // "[RETUR]" lines, in stored order
};
SplitLines splitReturnedLines(const std::vector<TransactionItem>& lines);

// "1x Es Teh" for the returned-lines box: every "[RETUR] " taken out of the name.
QString returnedLineName(const TransactionItem& line);

struct DetailSummary {
    double subtotal = 0;
    double discount = 0; // shown only above 0
    double tax = 0;      // shown only above 0
    double total = 0;
};
// The summary over the lines still held, with the receipts' discount rule. With no line left the
// stored tax is taken as 0: a fully returned sale keeps its tax amount on the back end, which
// would otherwise show as a discount and a tax on a total of 0.
DetailSummary detailSummary(const Transaction& transaction, const std::vector<TransactionItem>& activeLines,
                            bool priceIncludesTax);

// The sale every receipt of the detail shows: the remaining lines, and no tax once none is left.
Transaction receiptTransaction(const Transaction& transaction, const std::vector<TransactionItem>& activeLines);

// "#POS-000007"; "Take Away" or "Dine In (Meja A3)" (an empty table name counts as dine-in);
// "05 Mar 2026 14:07" in English; amounts as 1.234.567.
QString detailNumber(const std::optional<int>& id);
QString detailType(const std::optional<QString>& tableNumber);
QString formatDetailDateTime(const QDateTime& at);
QString formatDetailNumber(double amount);

// "Return" is offered with the "trx_return" permission (or "ALL"), to a stored sale that still
// has lines and is not fully returned.
bool canOfferReturn(const Transaction& transaction, const std::vector<TransactionItem>& activeLines,
                    const QString& permissions);

// The receipt of the detail: the remaining lines, the branch's texts else the account's, paid the
// total, no change, "Kasir" without an account.
ReceiptInputs detailReceiptInputs(const Transaction& transaction, const std::vector<TransactionItem>& activeLines,
                                  const std::optional<Branch>& branch, const std::optional<User>& account,
                                  const std::optional<QString>& activeBranchName, bool priceIncludesTax, int paperSize);

// ---- Returns ----------------------------------------------------------------------------------

struct ReturnAmounts {
    QString status;
    double subtotal = 0;
    double total = 0;
    double totalProfit = 0;
    bool operator==(const ReturnAmounts&) const = default;
};
ReturnAmounts returnAmounts(const Transaction& transaction);

// The lines one menu item holds before and after a return. The protocol writes lines per menu
// item only (its update and delete reach every line of the item), so a return replaces them all.
struct ReturnItemPlan {
    int menuItemId = 0;
    std::vector<TransactionItem> before; // as stored, for the restore
    std::vector<TransactionItem> after;  // to insert, in order
};

struct ReturnPlan {
    std::vector<ReturnItemPlan> items; // per touched menu item, in the order first chosen
    double listValue = 0;              // sum of price x quantity returned
    double refund = 0;                 // what the customer gets back
    double profitReduction = 0;        // sum of quantity x (price - hpp)
    ReturnAmounts before;
    ReturnAmounts after;
    // The sale's lines as they will be stored: untouched items first, then each touched item's.
    std::vector<TransactionItem> linesAfter;
};

// `chosen[i]` is the quantity returned from the i-th remaining (not "[RETUR]") line of
// `freshLines`, held between 0 and the line's quantity. The chosen line keeps the rest of its units
// (and its per-unit profit) or goes; its "[RETUR]" line, found among the fresh lines by its exact
// name, takes the units or is created after the item's lines; every other line stays. A return of
// every remaining unit refunds the whole current total and sets the amounts to 0 ("Full Retur");
// otherwise the refund is the list value capped at the total ("Dikembalikan Sebagian").
ReturnPlan planReturn(const Transaction& transaction, const std::vector<TransactionItem>& freshLines,
                      const std::vector<int>& chosen);

// What a return of `chosen` from `activeLines` refunds ("Total Pengembalian" while choosing): the
// whole total when no unit would remain, else price x quantity capped at the total.
double returnRefund(const Transaction& transaction, const std::vector<TransactionItem>& activeLines,
                    const std::vector<int>& chosen);

// Whether two reads of a sale agree on what a return works from: the lines (menu item, name,
// quantity, price, hpp, in order), the amounts and the status.
bool sameReturnBasis(const Transaction& shown, const Transaction& fresh);
