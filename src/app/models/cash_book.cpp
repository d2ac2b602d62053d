/*
 * Holds the cash-book rules over Transaction records. A manual entry is stored as a transaction
 * whose customer name holds the category and whose payment method names the cash box. Its single
 * line, with menu item 0, carries the signed amount and the line text. Classifiers tell manual
 * entries, transfer halves and sales apart. Builders make entries and the two halves of a
 * transfer. Sums group totals by payment method and match them to cash-box names. The draft
 * functions take an entry to an editable sheet state and back to an update.
 */
#include "models/cash_book.h"

#include "utils/json_value.h"
#include "utils/report_period.h"

#include <QHash>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// A menu item id of 0 marks the line as no menu item, which is what isManualKas and isSale test.
TransactionItem entryLine(double amount, const QString& lineText)
{
    TransactionItem line;
    line.transactionId = 0;
    line.menuItemId = 0;
    line.menuName = lineText;
    line.quantity = 1;
    line.price = amount;
    return line;
}

bool contains(const QStringList& list, const QString& text)
{
    return list.contains(text, Qt::CaseSensitive);
}

} // namespace

const QStringList& manualCategories()
{
    // "Penyewaan" and "Sewa Tempat" are offered by the entry sheet, so they are entries too.
    static const QStringList categories{
        QStringLiteral("Mutasi Masuk"),
        QStringLiteral("Mutasi Keluar"),
        QStringLiteral("Lain-lain"),
        QStringLiteral("Transaksi Lain-lain"),
        QStringLiteral("Pemasukan Lain-lain"),
        QStringLiteral("Cashback"),
        QStringLiteral("Gaji"),
        QStringLiteral("Operasional"),
        QStringLiteral("Bahan Baku"),
        QStringLiteral("Pengeluaran Lain-lain"),
        QStringLiteral("Penambahan Saldo"),
        QStringLiteral("Pengurangan Saldo"),
        QStringLiteral("Penyewaan"),
        QStringLiteral("Sewa Tempat"),
    };
    return categories;
}

bool isManualKas(const Transaction& transaction)
{
    // The category must match exactly, case included. An entry with no lines at all also counts as
    // manual.
    if (!contains(manualCategories(), transaction.customerName)) return false;
    return std::none_of(transaction.items.begin(), transaction.items.end(),
                        [](const TransactionItem& item) { return item.menuItemId > 0; });
}

bool isTransferHalf(const Transaction& transaction)
{
    // This holds only when the transfer names are also in manualCategories, since isManualKas
    // requires that.
    return (transaction.customerName == CashBook::transferOut || transaction.customerName == CashBook::transferIn)
           && isManualKas(transaction);
}

bool isSale(const Transaction& transaction)
{
    // A transaction mixing menu and non-menu lines is neither a sale nor a manual entry.
    return !transaction.items.empty()
           && std::all_of(transaction.items.begin(), transaction.items.end(),
                          [](const TransactionItem& item) { return item.menuItemId > 0; });
}

// ---- Entries --------------------------------------------------------------------------------

QString entryLineText(const QString& category, const QString& note)
{
    // Example: category "Gaji" with note "Maret" gives "Gaji - Maret"; an empty note gives just
    // "Gaji".
    return note.isEmpty() ? category : category + QStringLiteral(" - ") + note;
}

QString entryNote(const Transaction& entry)
{
    if (entry.items.empty()) return {};
    QString note = entry.items.front().menuName;
    // An entry saved without a note carries its category alone.
    if (note == entry.customerName) return {};
    // This reverses entryLineText: "Gaji - Maret" under category "Gaji" gives "Maret".
    return note.remove(entry.customerName + QStringLiteral(" - "));
}

QString amountDigits(const QString& typed)
{
    QString digits;
    for (const QChar c : typed) {
        // The cap is checked before each character, so once full the rest is ignored. Separators
        // are dropped, so "Rp 1.500.000" gives "1500000".
        if (digits.size() == CashBook::maxAmountDigits) break;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits.append(c);
    }
    return digits;
}

std::optional<double> readAmount(const QString& text)
{
    const QString digits = amountDigits(text);
    // Text with no digits yields no amount, so the sheet cannot save it.
    if (digits.isEmpty()) return std::nullopt;
    return digits.toDouble();
}

double signedAmount(double amount, EntryType type)
{
    // Zero stays +0 instead of becoming -0.
    return type == EntryType::Expense && amount != 0 ? -amount : amount;
}

QString wholeAmountText(double total)
{
    // The sign is dropped because the draft keeps it in its type. Example: -1500.4 becomes "1500".
    return QString::number(std::round(std::fabs(total)), 'f', 0);
}

// Subtotal and total both take the signed amount, with no tax or profit; the one line comes from
// entryLine.
Transaction buildEntry(const EntryFields& fields)
{
    Transaction entry;
    entry.userId = fields.userId;
    entry.branchId = fields.branchId;
    entry.customerName = fields.category;
    entry.subtotal = fields.amount;
    entry.taxEnabled = false;
    entry.taxAmount = 0;
    entry.total = fields.amount;
    entry.totalProfit = 0;
    entry.paymentMethod = fields.cashbox;
    entry.status = CashBook::entryStatus;
    entry.createdAt = fields.createdAt;
    entry.items.push_back(entryLine(fields.amount, fields.lineText));
    return entry;
}

TransferPair buildCashboxTransfer(int userId, int branchId, const QString& fromCashbox, const QString& toCashbox,
                                  double amount, const QString& note, const QDateTime& at)
{
    const QString text = note.isEmpty() ? QStringLiteral("Transfer Saldo") : note;
    // The two halves share the time and are opposite in sign, so within the branch they cancel.
    // Example: 50000 from "Kas A" to "Kas B" gives -50000 "Transfer Saldo (ke Kas B)" in Kas A and
    // +50000 "Transfer Saldo (dari Kas A)" in Kas B.
    return {buildEntry({userId, branchId, fromCashbox, CashBook::transferOut, signedAmount(amount, EntryType::Expense),
                        text + QStringLiteral(" (ke ") + toCashbox + QLatin1Char(')'), at}),
            buildEntry({userId, branchId, toCashbox, CashBook::transferIn, amount,
                        text + QStringLiteral(" (dari ") + fromCashbox + QLatin1Char(')'), at})};
}

TransferPair buildBranchTransfer(int userId, const BranchSide& from, const BranchSide& to, double amount,
                                 const QString& note, const QDateTime& at)
{
    const QString text = note.isEmpty() ? QStringLiteral("Transfer Antar Cabang") : note;
    // Each half is booked in its own branch, so each branch's balance changes by the amount, in
    // opposite directions.
    return {buildEntry(
                {userId, from.branchId, from.cashbox, CashBook::transferOut, signedAmount(amount, EntryType::Expense),
                 text + QStringLiteral(" → ") + to.branchName + QStringLiteral(" (") + to.cashbox + QLatin1Char(')'),
                 at}),
            buildEntry({userId, to.branchId, to.cashbox, CashBook::transferIn, amount,
                        text + QStringLiteral(" ← ") + from.branchName + QStringLiteral(" (") + from.cashbox
                            + QLatin1Char(')'),
                        at})};
}

// ---- Cash boxes and sums --------------------------------------------------------------------

std::vector<Cashbox> readCashboxes(const std::vector<Json>& records)
{
    std::vector<Cashbox> cashboxes;
    cashboxes.reserve(records.size());
    for (const Json& record : records) {
        Cashbox cashbox;
        if (const Json* id = fieldValue(record, "id")) {
            try {
                // An id that cannot be read is ignored and leaves the Cashbox's default id; a
                // record without a name keeps the default name.
                cashbox.id = readParsedInt(*id, "id");
            } catch (const std::exception&) {
            }
        }
        if (const Json* name = fieldValue(record, "name")) cashbox.name = valueText(*name);
        cashboxes.push_back(std::move(cashbox));
    }
    return cashboxes;
}

namespace {

// One row per cash-box name in the order first listed; a later record of the same name gives its id.
std::vector<CashboxBalance> emptyBalances(const std::vector<Cashbox>& cashboxes, QHash<QString, std::size_t>& rowOf)
{
    std::vector<CashboxBalance> rows;
    for (const Cashbox& cashbox : cashboxes) {
        if (auto it = rowOf.constFind(cashbox.name); it != rowOf.cend()) {
            rows[*it].id = cashbox.id;
            continue;
        }
        // rowOf is filled for the caller, so the sums can find a name's row without searching.
        rowOf.insert(cashbox.name, rows.size());
        rows.push_back({cashbox.name, cashbox.id, 0});
    }
    return rows;
}

} // namespace

std::vector<CashboxBalance> cashboxBalances(const std::vector<PaymentMethodTotal>& totals,
                                            const std::vector<Cashbox>& cashboxes)
{
    QHash<QString, std::size_t> rowOf;
    std::vector<CashboxBalance> rows = emptyBalances(cashboxes, rowOf);
    for (const PaymentMethodTotal& total : totals)
        if (auto it = rowOf.constFind(total.paymentMethod); it != rowOf.cend()) rows[*it].balance += total.total;
    return rows;
}

BranchSums branchSums(const std::vector<Transaction>& transactions)
{
    BranchSums sums{cashSums(transactions), {}};
    QHash<QString, std::size_t> rowOf;
    for (const Transaction& transaction : transactions) {
        auto it = rowOf.constFind(transaction.paymentMethod);
        if (it == rowOf.cend()) {
            // Rows appear in the order their payment method is first met in the transactions.
            it = rowOf.insert(transaction.paymentMethod, sums.byPaymentMethod.size());
            sums.byPaymentMethod.push_back({transaction.paymentMethod, 0});
        }
        sums.byPaymentMethod[*it].total += transaction.total;
    }
    return sums;
}

std::vector<CashboxBalance> cashboxBalances(const std::vector<Transaction>& transactions,
                                            const std::vector<Cashbox>& cashboxes)
{
    return cashboxBalances(branchSums(transactions).byPaymentMethod, cashboxes);
}

CashSums cashSums(const std::vector<Transaction>& transactions)
{
    CashSums sums;
    for (const Transaction& transaction : transactions) {
        // A NaN total would make every sum NaN, so it is skipped. Transfer halves count toward the
        // balance but not toward income or expense, so moving money is neither earning nor
        // spending. A zero total counts toward neither.
        if (std::isnan(transaction.total)) continue;
        sums.balance += transaction.total;
        if (isTransferHalf(transaction)) continue;
        if (transaction.total > 0) sums.income += transaction.total;
        else if (transaction.total < 0) sums.expense += transaction.total;
    }
    return sums;
}

std::vector<Transaction> cashboxRows(const std::vector<Transaction>& branchTransactions, const QString& cashbox,
                                     const std::optional<DayRange>& range)
{
    const QDateTime start = range ? range->first.startOfDay() : QDateTime();
    // The last day is inclusive: the end is the start of the following day, compared exclusively.
    // Without a range the bounds stay unset and are never tested.
    const QDateTime end = range ? range->last.addDays(1).startOfDay() : QDateTime();
    std::vector<Transaction> rows;
    for (const Transaction& transaction : branchTransactions) {
        if (transaction.paymentMethod != cashbox) continue;
        if (range && (transaction.createdAt < start || transaction.createdAt >= end)) continue;
        rows.push_back(transaction);
    }
    return rows;
}

QString rangeSubtitle(const std::optional<DayRange>& range)
{
    if (!range) return QStringLiteral("Semua Waktu");
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale indonesian(QLocale::Indonesian, QLocale::Indonesia);
    // The first day is shown without a year, the last with one. The English locale applies only to
    // the first day's month name.
    return english.toString(range->first, QStringLiteral("dd MMM")) + QStringLiteral(" - ")
           + indonesian.toString(range->last, QStringLiteral("dd MMM yyyy"));
}

QString cashboxRowTime(const QDateTime& time)
{
    return QLocale(QLocale::Indonesian, QLocale::Indonesia).toString(time, QStringLiteral("dd MMM yyyy HH:mm"));
}

QString entryCardTime(const QDateTime& time)
{
    const QDate day = time.date();
    // The day is zero-padded to two digits; shortMonthNames is indexed from 0, hence month - 1.
    return QStringLiteral("%1 %2 %3, %4")
        .arg(day.day(), 2, 10, QLatin1Char('0'))
        .arg(shortMonthNames().at(day.month() - 1))
        .arg(day.year())
        .arg(time.toString(QStringLiteral("HH:mm")));
}

std::vector<Transaction> filterEntries(const std::vector<Transaction>& entries, const QDateTime& start,
                                       const QDateTime& end, TypeFilter type, const QString& search)
{
    const QString needle = search.toLower();
    std::vector<Transaction> shown;
    for (const Transaction& entry : entries) {
        // The start is inclusive and the end exclusive.
        if (entry.createdAt < start || entry.createdAt >= end) continue;
        if (type == TypeFilter::Income && entry.total < 0) continue;
        // A zero total passes the income filter but not the expense one.
        if (type == TypeFilter::Expense && !(entry.total < 0)) continue;
        // The search is case-insensitive and matches either the category or the first line's text;
        // an empty search keeps everything.
        if (!needle.isEmpty() && !entry.customerName.toLower().contains(needle)
            && (entry.items.empty() || !entry.items.front().menuName.toLower().contains(needle)))
            continue;
        shown.push_back(entry);
    }
    return shown;
}

// ---- Entry sheets ---------------------------------------------------------------------------

const CategoryLists& entrySheetCategories()
{
    // The first names are the owner's deposits and withdrawals, which profit and loss leaves out;
    // the preselected ones are the ordinary income and expense.
    static const CategoryLists lists{
        {QStringLiteral("Penambahan Saldo"), QStringLiteral("Cashback"), QStringLiteral("Penyewaan"),
         QStringLiteral("Pemasukan Lain-lain")},
        {QStringLiteral("Pengurangan Saldo"), QStringLiteral("Operasional"), QStringLiteral("Bahan Baku"),
         QStringLiteral("Gaji"), QStringLiteral("Sewa Tempat"), QStringLiteral("Pengeluaran Lain-lain")},
        QStringLiteral("Pemasukan Lain-lain"),
        QStringLiteral("Pengeluaran Lain-lain"),
    };
    return lists;
}

const CategoryLists& cashboxHistoryCategories()
{
    static const CategoryLists lists{
        {QStringLiteral("Pemasukan Lain-lain"), QStringLiteral("Cashback"), QStringLiteral("Transaksi Lain-lain"),
         QStringLiteral("Penambahan Saldo")},
        {QStringLiteral("Gaji"), QStringLiteral("Operasional"), QStringLiteral("Bahan Baku"),
         QStringLiteral("Pengeluaran Lain-lain"), QStringLiteral("Pengurangan Saldo")},
        QStringLiteral("Pemasukan Lain-lain"),
        QStringLiteral("Gaji"),
    };
    return lists;
}

const CategoryLists& financialHistoryCategories()
{
    static const CategoryLists lists{
        {QStringLiteral("Pemasukan Lain-lain"), QStringLiteral("Penambahan Saldo"), QStringLiteral("Lain-lain")},
        {QStringLiteral("Gaji"), QStringLiteral("Operasional"), QStringLiteral("Bahan Baku"),
         QStringLiteral("Pengeluaran Lain-lain"), QStringLiteral("Pengurangan Saldo"), QStringLiteral("Lain-lain")},
        QStringLiteral("Pemasukan Lain-lain"),
        QStringLiteral("Gaji"),
    };
    return lists;
}

EntryDraft newEntryDraft(const CategoryLists& lists)
{
    EntryDraft draft;
    // Only the category is set, to the income default; every other field keeps EntryDraft's
    // default.
    draft.category = lists.incomeDefault;
    return draft;
}

EntryDraft editDraft(const Transaction& entry, const CategoryLists& lists)
{
    EntryDraft draft;
    draft.category = entry.customerName;
    // A transfer half is locked: its category and type cannot be changed from the sheet.
    draft.locked = isTransferHalf(entry);
    // A transfer half's direction is its kind: the outgoing half of a transfer of 0 is still outgoing.
    if (draft.locked) draft.type = entry.customerName == CashBook::transferOut ? EntryType::Expense : EntryType::Income;
    else draft.type = entry.total < 0 ? EntryType::Expense : EntryType::Income;
    // A category found in neither list is kept as an extra choice, so the sheet can still show it.
    // Example: "Lain-lain" under the entry-sheet lists.
    if (!draft.locked && !contains(lists.income, draft.category) && !contains(lists.expense, draft.category))
        draft.extraCategory = draft.category;
    draft.amountText = wholeAmountText(entry.total);
    // A transfer's line text carries no category prefix: its note is the whole text.
    draft.note = draft.locked ? (entry.items.empty() ? QString() : entry.items.front().menuName) : entryNote(entry);
    return draft;
}

QStringList categoryChoices(const EntryDraft& draft, const CategoryLists& lists)
{
    // A locked draft offers only its own category.
    if (draft.locked) return {draft.category};
    QStringList choices = lists.of(draft.type);
    if (!draft.extraCategory.isEmpty()) choices.prepend(draft.extraCategory);
    return choices;
}

void switchType(EntryDraft& draft, EntryType type, const CategoryLists& lists)
{
    if (draft.locked) return;
    draft.type = type;
    // An extra category survives a type switch. Any other category not in the new type's list is
    // replaced by that type's default, for example "Gaji" switched to income.
    if (draft.category == draft.extraCategory && !draft.extraCategory.isEmpty()) return;
    if (!contains(lists.of(type), draft.category)) draft.category = lists.defaultOf(type);
}

std::optional<EntryUpdate> entryUpdate(const EntryDraft& draft)
{
    const std::optional<double> amount = readAmount(draft.amountText);
    if (!amount) return std::nullopt;
    // Example: an expense draft with "25.000", category "Gaji" and no note gives -25000, "Gaji"
    // and "Gaji". A locked draft keeps its note verbatim as the line text, since transfer lines
    // have no category prefix.
    return EntryUpdate{signedAmount(*amount, draft.type), draft.category,
                       draft.locked ? draft.note : entryLineText(draft.category, draft.note)};
}
