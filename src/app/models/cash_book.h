#pragma once

// The cash book kept on top of the stored transactions: which transaction is a manual entry, a
// transfer half or a sale, the shape of the entries the finance screens write, the balances of the
// cash boxes (the payment methods) within a branch, and the rules of the entry sheets.

#include "models/transaction.h"
#include "utils/json.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace CashBook {
inline const QString transferOut = QStringLiteral("Mutasi Keluar");
inline const QString transferIn = QStringLiteral("Mutasi Masuk");
inline const QString entryStatus = QStringLiteral("Selesai");
// Amount fields take at most this many digits: every such number is exact in a double.
inline constexpr int maxAmountDigits = 15;
} // namespace CashBook

enum class EntryType { Income, Expense };

// The categories a manual entry may carry in its customer-name field, compared exactly.
const QStringList& manualCategories();

// A manual entry carries one of the manual categories and sells nothing (no line for a menu item);
// a sale to a customer named "Gaji" is still a sale.
bool isManualKas(const Transaction& transaction);
// Half of a transfer between cash boxes or branches: neither income nor expense of the business.
bool isTransferHalf(const Transaction& transaction);
// A sale has at least one line and every line sells a menu item (id above 0); cash-book entries
// carry one line with menu item id 0.
bool isSale(const Transaction& transaction);

// ---- Entries --------------------------------------------------------------------------------

// The line text of an entry recorded by hand: "Gaji - makan siang", or the category alone.
QString entryLineText(const QString& category, const QString& note);
// What the user typed as note: the first line's text without any "<category> - "; empty without
// lines and when the text is the category alone.
QString entryNote(const Transaction& entry);

// An amount field's text after typing or pasting: its digits only, at most maxAmountDigits.
QString amountDigits(const QString& typed);
// The amount an amount field spells ("000250" is 250); none when it holds no digit.
std::optional<double> readAmount(const QString& text);
// Expense amounts are stored negative; an expense of 0 stays 0, never -0.
double signedAmount(double amount, EntryType type);
// The absolute total as whole digits for an edit sheet: 1234567.6 gives "1234568".
QString wholeAmountText(double total);

struct EntryFields {
    int userId = 0;
    int branchId = 0;
    QString cashbox{};
    QString category{};
    double amount = 0; // signed
    QString lineText{};
    QDateTime createdAt{};
};
// A cash-book entry: the category in the customer name, the cash box as payment method, status
// "Selesai" and one line for menu item 0 carrying the signed amount.
Transaction buildEntry(const EntryFields& fields);

struct TransferPair {
    Transaction outgoing;
    Transaction incoming;
};
// A move between two cash boxes of one branch; both halves carry `at`. An empty note becomes
// "Transfer Saldo".
TransferPair buildCashboxTransfer(int userId, int branchId, const QString& fromCashbox, const QString& toCashbox,
                                  double amount, const QString& note, const QDateTime& at);
struct BranchSide {
    int branchId = 0;
    QString branchName{};
    QString cashbox{};
};
// A move from a cash box of one branch to one of another; an empty note becomes
// "Transfer Antar Cabang".
TransferPair buildBranchTransfer(int userId, const BranchSide& from, const BranchSide& to, double amount,
                                 const QString& note, const QDateTime& at);

// ---- Cash boxes and sums --------------------------------------------------------------------

struct Cashbox {
    std::optional<int> id;
    QString name;
};
// The payment-method records as cash boxes, in their order; an id that cannot be read is none.
std::vector<Cashbox> readCashboxes(const std::vector<Json>& records);

struct CashboxBalance {
    QString name;
    std::optional<int> id;
    double balance = 0;
};
// One row per cash-box name in the order first listed (a later record of the same name gives its
// id); every transaction whose payment method names a cash box exactly adds its total.
std::vector<CashboxBalance> cashboxBalances(const std::vector<Transaction>& transactions,
                                            const std::vector<Cashbox>& cashboxes);

struct CashSums {
    double income = 0;  // totals above 0, transfers left out
    double expense = 0; // totals below 0 (so 0 or less), transfers left out
    double balance = 0; // every total, transfers included
};
CashSums cashSums(const std::vector<Transaction>& transactions);

// What the finance home shows of a branch: its sums and the total of each payment-method text.
// The back end can add these up where the rows are; without it they come from the transactions.
struct PaymentMethodTotal {
    QString paymentMethod;
    double total = 0;
};
struct BranchSums {
    CashSums sums;
    std::vector<PaymentMethodTotal> byPaymentMethod;
};
BranchSums branchSums(const std::vector<Transaction>& transactions);
// The cash-box balances from those totals, as cashboxBalances gives them from the transactions.
std::vector<CashboxBalance> cashboxBalances(const std::vector<PaymentMethodTotal>& totals,
                                            const std::vector<Cashbox>& cashboxes);

// Calendar days, both included.
struct DayRange {
    QDate first;
    QDate last;
    bool operator==(const DayRange&) const = default;
};
// The rows of one cash box (exact name) inside the range, from 00:00 of the first day up to, not
// including, 00:00 of the day after the last; all of them without a range.
std::vector<Transaction> cashboxRows(const std::vector<Transaction>& branchTransactions, const QString& cashbox,
                                     const std::optional<DayRange>& range);

// The cash-box history's subtitle: "Semua Waktu", or "01 May - 31 Mei 2025" (the first day in
// English, the last in Indonesian).
QString rangeSubtitle(const std::optional<DayRange>& range);
// A cash-box history row's time in Indonesian: "05 Mei 2025 14:30".
QString cashboxRowTime(const QDateTime& time);
// A financial history card's time: "05 Agt 2025, 14:30".
QString entryCardTime(const QDateTime& time);

enum class TypeFilter { All, Income, Expense };
// The financial history's list: entries created in [start, end), of the type (a total of 0 counts
// as income), whose category or first line's text contains the search text in any letter case.
std::vector<Transaction> filterEntries(const std::vector<Transaction>& entries, const QDateTime& start,
                                       const QDateTime& end, TypeFilter type, const QString& search);

// ---- Entry sheets ---------------------------------------------------------------------------

struct CategoryLists {
    QStringList income;
    QStringList expense;
    QString incomeDefault;
    QString expenseDefault;

    const QStringList& of(EntryType type) const { return type == EntryType::Income ? income : expense; }
    const QString& defaultOf(EntryType type) const
    {
        return type == EntryType::Income ? incomeDefault : expenseDefault;
    }
};
// The finance home's entry sheet.
const CategoryLists& entrySheetCategories();
// The cash-box history's add and edit sheets.
const CategoryLists& cashboxHistoryCategories();
// The financial history's edit sheet.
const CategoryLists& financialHistoryCategories();

// What an add or edit sheet holds while it is open.
struct EntryDraft {
    EntryType type = EntryType::Income;
    QString category{};
    // An edited entry's category that the lists do not offer: kept as the first choice of both.
    QString extraCategory{};
    // A transfer half: type and category stay, the note is sent as typed.
    bool locked = false;
    QString amountText{};
    QString note{};
};
EntryDraft newEntryDraft(const CategoryLists& lists);
EntryDraft editDraft(const Transaction& entry, const CategoryLists& lists);
// The categories the sheet offers for its current type.
QStringList categoryChoices(const EntryDraft& draft, const CategoryLists& lists);
// A new type keeps a category the new list also offers (or the untouched extra one) and otherwise
// takes the list's default.
void switchType(EntryDraft& draft, EntryType type, const CategoryLists& lists);

struct EntryUpdate {
    double nominal = 0;
    QString category{};
    QString note{}; // the line text
};
// What "Update" or "Simpan" sends; none while the amount field is empty.
std::optional<EntryUpdate> entryUpdate(const EntryDraft& draft);
