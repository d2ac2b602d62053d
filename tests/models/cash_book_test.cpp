// The cash book: telling entries, transfers and sales apart, the entries it writes, cash-box
// balances and sums, the history filters and the entry sheets' rules.
#include "models/cash_book.h"

#include "support/time_zone.h"

#include <gtest/gtest.h>

namespace {

// customerName carries the category and paymentMethod the cash box; subtotal equals total, and one
// item of quantity 1 is added per menu item id, so the default single id 0 gives an entry-shaped
// row.
Transaction row(const char* category, const char* cashbox, double total, std::vector<int> menuItemIds = {0},
                const char* line = "")
{
    Transaction t;
    t.customerName = QString::fromUtf8(category);
    t.paymentMethod = QString::fromUtf8(cashbox);
    t.total = total;
    t.subtotal = total;
    for (const int id : menuItemIds)
        t.items.push_back(TransactionItem{.menuItemId = id, .menuName = QString::fromUtf8(line), .quantity = 1});
    return t;
}

// Returns a copy with createdAt set from a local date and time, read under the scoped time zone in
// the filter tests.
Transaction at(Transaction t, QDate day, QTime time)
{
    t.createdAt = QDateTime(day, time);
    return t;
}

// ---- Classification -------------------------------------------------------------------------

struct KindCase {
    const char* category;
    std::vector<int> menuItemIds;
    // Expected results of isManualKas, isTransferHalf and isSale for the row.
    bool manual, transfer, sale;
};
class Classification : public ::testing::TestWithParam<KindCase> {};

TEST_P(Classification, TellsEntriesTransfersAndSalesApart)
{
    const KindCase& c = GetParam();
    const Transaction t = row(c.category, "Cash", 1000, c.menuItemIds);
    EXPECT_EQ(isManualKas(t), c.manual) << c.category;
    EXPECT_EQ(isTransferHalf(t), c.transfer) << c.category;
    EXPECT_EQ(isSale(t), c.sale) << c.category;
}

// Traced from the cases: an entry needs an exact category (lowercase or a trailing space does not
// count) and no item with a nonzero menu id, so an empty item list still counts; a sale needs
// items that are all nonzero, so {5, 0} is neither; a transfer half is also an entry.
INSTANTIATE_TEST_SUITE_P(
    Rows, Classification,
    ::testing::Values(KindCase{"Gaji", {0}, true, false, false}, KindCase{"Mutasi Keluar", {0}, true, true, false},
                      KindCase{"Mutasi Masuk", {0}, true, true, false},
                      KindCase{"Sewa Tempat", {0}, true, false, false}, KindCase{"Penyewaan", {0}, true, false, false},
                      KindCase{"gaji", {0}, false, false, false}, KindCase{"Gaji ", {0}, false, false, false},
                      KindCase{"", {0}, false, false, false},
                      // A sale to a customer named "Gaji" is a sale, never an entry to edit.
                      KindCase{"Gaji", {5}, false, false, true}, KindCase{"Mutasi Keluar", {5, 0}, false, false, false},
                      KindCase{"Gaji", {}, true, false, false}, KindCase{"Guest", {}, false, false, false},
                      KindCase{"Guest", {3, 4}, false, false, true}));

TEST(Classification, EveryManualCategoryIsAnEntry)
{
    // The list holds exactly 14 names, and each one, written as a row with the default item id 0,
    // must count as an entry.
    ASSERT_EQ(manualCategories().size(), 14);
    for (const QString& category : manualCategories())
        EXPECT_TRUE(isManualKas(row(category.toUtf8().constData(), "Cash", 0))) << category.toStdString();
}

// ---- Balances and sums ----------------------------------------------------------------------

TEST(CashboxBalances, SameNameIsOneRowWithTheLaterIdAndOnlyExactNamesCount)
{
    // Two boxes share the name Cash; the result keeps one row for it, with the later id 3.
    const std::vector<Cashbox> cashboxes{{1, "Cash"}, {2, "BCA"}, {3, "Cash"}};
    // Worked balances: Cash is 50000 - 20000 - 10000 = 20000 and the second box 12000 + 10000 + 0
    // = 22000; the lowercase cash row and the row of an unknown box go into no balance.
    std::vector<Transaction> rows{row("Budi", "Cash", 50000, {7}),    row("Guest", "BCA", 12000, {7}),
                                  row("Operasional", "Cash", -20000), row("Mutasi Keluar", "Cash", -10000),
                                  row("Mutasi Masuk", "BCA", 10000),  row("Ani", "cash", 15000, {7}),
                                  row("Guest", "Unknown", 5000, {7}), row("Lain-lain", "BCA", 0)};
    // Rows with these two statuses still count at their full totals in the balances below.
    rows[0].status = "Menunggu";
    rows[1].status = "Dikembalikan Sebagian";

    const auto balances = cashboxBalances(rows, cashboxes);
    ASSERT_EQ(balances.size(), 2u);
    EXPECT_EQ(balances[0].name, "Cash");
    EXPECT_EQ(balances[0].id, 3);
    EXPECT_EQ(balances[0].balance, 20000);
    EXPECT_EQ(balances[1].name, "BCA");
    EXPECT_EQ(balances[1].id, 2);
    EXPECT_EQ(balances[1].balance, 22000);

    // Transfers move money between the owner's boxes: in the balance, not in income or expense.
    const CashSums sums = cashSums(rows);
    // Income is the four positive non-transfer rows, 50000 + 12000 + 15000 + 5000 = 82000,
    // including the lowercase and unknown-box rows that no balance holds.
    EXPECT_EQ(sums.income, 82000);
    // Only the Operasional row; the -10000 transfer half is left out.
    EXPECT_EQ(sums.expense, -20000);
    // 82000 - 20000.
    EXPECT_EQ(sums.balance, 62000);
}

TEST(CashboxBalances, ReadsPaymentMethodRecords)
{
    // The second record has a non-numeric id and a null name, and the reader keeps it rather than
    // dropping it.
    const std::vector<Json> records{Json{{"id", 4}, {"name", "QRIS"}, {"is_active", 0}},
                                    Json{{"id", "x"}, {"name", nullptr}}};
    const auto cashboxes = readCashboxes(records);
    ASSERT_EQ(cashboxes.size(), 2u);
    EXPECT_EQ(cashboxes[0].id, 4);
    EXPECT_EQ(cashboxes[0].name, "QRIS");
    // It comes back with no id and an empty name.
    EXPECT_FALSE(cashboxes[1].id.has_value());
    EXPECT_EQ(cashboxes[1].name, "");
}

// ---- Entries --------------------------------------------------------------------------------

TEST(Entries, AnExpenseCarriesItsSignedAmountEverywhere)
{
    const QDateTime now(QDate(2025, 5, 3), QTime(14, 30));
    // signedAmount turns the typed 50000 into -50000 for an expense, and that signed value lands
    // in subtotal, total and the item price alike.
    const Transaction entry = buildEntry({1, 2, "Cash", "Operasional", signedAmount(50000, EntryType::Expense),
                                          entryLineText("Operasional", "listrik"), now});
    Json map = entry.toMap();
    // The entry is written with the category in customer_name, table_number null, no tax and zero
    // profit.
    EXPECT_EQ(map.dump(), R"({"id":null,"user_id":1,"branch_id":2,"table_number":null,)"
                          R"("customer_name":"Operasional","subtotal":-50000.0,"tax_enabled":0,"tax_amount":0.0,)"
                          R"("total":-50000.0,"total_profit":0.0,"payment_method":"Cash","status":"Selesai",)"
                          R"("created_at":"2025-05-03T14:30:00.000"})");
    ASSERT_EQ(entry.items.size(), 1u);
    EXPECT_EQ(entry.items[0].toMap().dump(), R"({"id":null,"transaction_id":0,"menu_item_id":0,)"
                                             R"("menu_name":"Operasional - listrik","quantity":1,"price":-50000.0,)"
                                             R"("hpp":0.0,"profit":0.0})");
    // An empty note leaves the category alone; any other note is joined with " - " exactly as
    // typed, spaces included.
    EXPECT_EQ(entryLineText("Gaji", ""), "Gaji");
    EXPECT_EQ(entryLineText("Gaji", " x "), "Gaji -  x ");
    EXPECT_EQ(signedAmount(0, EntryType::Expense), 0.0);
    // A zero expense is stored as positive zero, so -0.0 is never written.
    EXPECT_FALSE(std::signbit(signedAmount(0, EntryType::Expense)));
}

TEST(Entries, TransfersWriteTwoHalvesWithOneTimeAndTheirLineTexts)
{
    // The milliseconds show that both halves get exactly the same timestamp.
    const QDateTime at(QDate(2025, 5, 3), QTime(9, 0, 0, 123));
    const TransferPair boxes = buildCashboxTransfer(1, 2, "Cash", "QRIS", 25000, "", at);
    EXPECT_EQ(boxes.outgoing.customerName, "Mutasi Keluar");
    EXPECT_EQ(boxes.outgoing.paymentMethod, "Cash");
    // The same 25000 is negative on the outgoing half and positive on the incoming one.
    EXPECT_EQ(boxes.outgoing.total, -25000);
    EXPECT_EQ(boxes.outgoing.items[0].menuName, "Transfer Saldo (ke QRIS)");
    EXPECT_EQ(boxes.incoming.customerName, "Mutasi Masuk");
    EXPECT_EQ(boxes.incoming.paymentMethod, "QRIS");
    EXPECT_EQ(boxes.incoming.items[0].price, 25000);
    EXPECT_EQ(boxes.incoming.items[0].menuName, "Transfer Saldo (dari Cash)");
    EXPECT_EQ(boxes.outgoing.createdAt, at);
    EXPECT_EQ(boxes.incoming.createdAt, at);

    // Each side gives a branch id, branch name and box; each half's line text is the note, an
    // arrow and the other branch with its box.
    const TransferPair branches = buildBranchTransfer(1, {2, "Pusat", "Cash"}, {3, "Selatan", "BCA"}, 40000, "setoran",
                                                      at);
    EXPECT_EQ(branches.outgoing.branchId, 2);
    EXPECT_EQ(branches.outgoing.items[0].menuName, QString::fromUtf8("setoran → Selatan (BCA)"));
    EXPECT_EQ(branches.incoming.branchId, 3);
    EXPECT_EQ(branches.incoming.items[0].menuName, QString::fromUtf8("setoran ← Pusat (Cash)"));
    // With an empty note a fixed default text takes the note's place before the arrow.
    EXPECT_EQ(buildBranchTransfer(1, {2, "A", "Cash"}, {3, "B", "Cash"}, 0, "", at).outgoing.items[0].menuName,
              QString::fromUtf8("Transfer Antar Cabang → B (Cash)"));
}

struct AmountCase {
    const char* typed;
    const char* digits;
    // nullopt when no digit is left.
    std::optional<double> amount;
};
class AmountField : public ::testing::TestWithParam<AmountCase> {};

TEST_P(AmountField, KeepsDigitsOnlyAndReadsTheirNumber)
{
    const AmountCase& c = GetParam();
    EXPECT_EQ(amountDigits(QString::fromUtf8(c.typed)), QString::fromUtf8(c.digits));
    EXPECT_EQ(readAmount(QString::fromUtf8(c.typed)), c.amount);
}

// Traced: "12.500" drops the dot to 12500; "-7e3" keeps only 7 and 3, giving 73 with no sign or
// exponent; 16 typed digits keep only the first 15; leading zeros stay in the text but not in the
// number.
INSTANTIATE_TEST_SUITE_P(Texts, AmountField,
                         ::testing::Values(AmountCase{"", "", std::nullopt}, AmountCase{"Rp ", "", std::nullopt},
                                           AmountCase{"000250", "000250", 250}, AmountCase{"0", "0", 0},
                                           AmountCase{"12.500", "12500", 12500}, AmountCase{"-7e3", "73", 73},
                                           AmountCase{"1234567890123456", "123456789012345", 123456789012345.0}));

// ---- Entry sheets ---------------------------------------------------------------------------

Transaction entry(const char* category, double total, const char* line)
{
    // An entry-shaped row in the Cash box with one item of id 0 carrying the given line text.
    return row(category, "Cash", total, {0}, line);
}

TEST(EntrySheet, EditOpensWithTheNoteAloneAndTheWholeAmount)
{
    // Traced: the line "Gaji - x" loses its category prefix so the note is "x", -1234567.6 rounds
    // to the magnitude 1234568, and the negative total makes an expense; entryUpdate signs the
    // amount again and rebuilds the line text.
    const EntryDraft withNote = editDraft(entry("Gaji", -1234567.6, "Gaji - x"), cashboxHistoryCategories());
    EXPECT_EQ(withNote.type, EntryType::Expense);
    EXPECT_EQ(withNote.category, "Gaji");
    EXPECT_EQ(withNote.note, "x");
    EXPECT_EQ(withNote.amountText, "1234568");
    EXPECT_EQ(entryUpdate(withNote)->nominal, -1234568);
    EXPECT_EQ(entryUpdate(withNote)->note, "Gaji - x");

    // A line equal to the category, or a row without items, opens with an empty note.
    EXPECT_EQ(editDraft(entry("Gaji", -5, "Gaji"), cashboxHistoryCategories()).note, "");
    EXPECT_EQ(editDraft(row("Gaji", "Cash", 5, {}), cashboxHistoryCategories()).note, "");
    // A total of 0 is income.
    EXPECT_EQ(editDraft(entry("Gaji", 0, "Gaji"), cashboxHistoryCategories()).type, EntryType::Income);
}

TEST(EntrySheet, KeepsACategoryTheListsDoNotOfferUntilAnotherIsPicked)
{
    const CategoryLists& lists = financialHistoryCategories();
    EntryDraft draft = editDraft(entry("Cashback", 20000, "Cashback - pemasok"), lists);
    EXPECT_EQ(draft.category, "Cashback");
    EXPECT_EQ(categoryChoices(draft, lists).front(), "Cashback");
    // The switch keeps the unlisted category, and the choices show it ahead of the expense list.
    switchType(draft, EntryType::Expense, lists);
    EXPECT_EQ(draft.category, "Cashback");
    EXPECT_EQ(categoryChoices(draft, lists), (QStringList{"Cashback", "Gaji", "Operasional", "Bahan Baku",
                                                          "Pengeluaran Lain-lain", "Pengurangan Saldo", "Lain-lain"}));
    draft.category = "Operasional";
    // Operasional is not in the income list, so the switch falls to the income default; the 20000
    // stays positive as income.
    switchType(draft, EntryType::Income, lists);
    EXPECT_EQ(draft.category, "Pemasukan Lain-lain");
    EXPECT_EQ(entryUpdate(draft)->nominal, 20000);
}

TEST(EntrySheet, ATypeChangeKeepsACategoryOfBothListsAndElseTakesTheDefault)
{
    EntryDraft history = editDraft(entry("Lain-lain", -100, "Lain-lain"), financialHistoryCategories());
    // Lain-lain is in both lists of the financial history, so it survives the switch.
    switchType(history, EntryType::Income, financialHistoryCategories());
    EXPECT_EQ(history.category, "Lain-lain");

    // The finance home preselects the ordinary income and expense, not deposits and withdrawals.
    EntryDraft home = newEntryDraft(entrySheetCategories());
    EXPECT_EQ(home.category, "Pemasukan Lain-lain");
    switchType(home, EntryType::Expense, entrySheetCategories());
    EXPECT_EQ(home.category, "Pengeluaran Lain-lain");
    switchType(home, EntryType::Income, entrySheetCategories());
    EXPECT_EQ(home.category, "Pemasukan Lain-lain");

    EntryDraft add = newEntryDraft(cashboxHistoryCategories());
    // In the cash-box history lists the expense default is Gaji.
    switchType(add, EntryType::Expense, cashboxHistoryCategories());
    EXPECT_EQ(add.category, "Gaji");
    add.amountText.clear();
    // Without an amount there is no update to send.
    EXPECT_FALSE(entryUpdate(add).has_value());
}

TEST(EntrySheet, ATransferHalfKeepsItsTypeAndCategoryAndSendsTheNoteAsTyped)
{
    // A transfer half opens locked and keeps its whole line as the note, without the prefix split
    // used for ordinary entries.
    EntryDraft draft = editDraft(entry("Mutasi Keluar", -25000, "Transfer Saldo (ke QRIS)"),
                                 cashboxHistoryCategories());
    EXPECT_TRUE(draft.locked);
    EXPECT_EQ(draft.note, "Transfer Saldo (ke QRIS)");
    EXPECT_EQ(categoryChoices(draft, cashboxHistoryCategories()), QStringList{"Mutasi Keluar"});
    // The half is locked, so the type switch is ignored.
    switchType(draft, EntryType::Income, cashboxHistoryCategories());
    EXPECT_EQ(draft.type, EntryType::Expense);
    draft.amountText = "30000";
    draft.note = "pindah";
    const auto update = entryUpdate(draft);
    // The typed 30000 takes its sign from the half's kind, and the note goes out without a
    // category prefix.
    EXPECT_EQ(update->nominal, -30000);
    EXPECT_EQ(update->category, "Mutasi Keluar");
    EXPECT_EQ(update->note, "pindah");
}

// The direction of a transfer half is its kind, never its amount's sign: the outgoing half of a
// transfer of 0 must not open (and save) as income.
TEST(EntrySheet, ATransferHalfTakesItsDirectionFromItsKind)
{
    struct Case {
        const char* category;
        double total;
        EntryType type;
    };
    // The zero totals are the cases a sign check would get wrong; each case saves 500 and checks
    // its sign.
    const Case cases[] = {{"Mutasi Keluar", 0, EntryType::Expense},
                          {"Mutasi Keluar", -25000, EntryType::Expense},
                          {"Mutasi Masuk", 0, EntryType::Income},
                          {"Mutasi Masuk", 25000, EntryType::Income}};
    for (const Case& c : cases) {
        EntryDraft draft = editDraft(entry(c.category, c.total, "Transfer Saldo"), cashboxHistoryCategories());
        EXPECT_EQ(draft.type, c.type) << c.category << " " << c.total;
        draft.amountText = "500";
        EXPECT_EQ(entryUpdate(draft)->nominal, c.type == EntryType::Expense ? -500 : 500) << c.category;
    }
}

TEST(HistoryTexts, MixedLocaleRangeAndTheCardTimes)
{
    EXPECT_EQ(rangeSubtitle(std::nullopt), "Semua Waktu");
    // The start month is written in English and the end month in Indonesian.
    EXPECT_EQ(rangeSubtitle(DayRange{QDate(2025, 5, 1), QDate(2025, 5, 31)}), "01 May - 31 Mei 2025");
    EXPECT_EQ(cashboxRowTime(QDateTime(QDate(2025, 5, 5), QTime(14, 30))), "05 Mei 2025 14:30");
    // The card time uses a three-letter month and a comma before the time.
    EXPECT_EQ(entryCardTime(QDateTime(QDate(2025, 8, 5), QTime(14, 30))), "05 Agt 2025, 14:30");
}

// ---- History filters ------------------------------------------------------------------------

TEST(CashboxRows, TheRangeCoversItsDaysWholeAndNamesMatchExactly)
{
    // A POSIX zone string at UTC+7 fixes local time, so the day edges below do not depend on the
    // machine.
    test::ScopedTimeZone zone("WIB-7");
    const std::vector<Transaction> rows{at(row("Guest", "Cash", 1, {7}), QDate(2025, 5, 2), QTime(23, 59)),
                                        at(row("Guest", "Cash", 2, {7}), QDate(2025, 5, 3), QTime(0, 0)),
                                        at(row("Guest", "Cash", 3, {7}), QDate(2025, 5, 5), QTime(23, 59, 59, 500)),
                                        at(row("Guest", "Cash", 4, {7}), QDate(2025, 5, 6), QTime(0, 0)),
                                        at(row("Guest", "cash", 5, {7}), QDate(2025, 5, 4), QTime(12, 0)),
                                        at(row("Guest", "Cash ", 6, {7}), QDate(2025, 5, 4), QTime(12, 0))};
    auto totals = [](const std::vector<Transaction>& kept) {
        std::vector<double> result;
        for (const auto& t : kept) result.push_back(t.total);
        return result;
    };
    // The range 3 to 5 May keeps midnight on the 3rd and 23:59:59.500 on the 5th, drops 23:59 on
    // the 2nd and midnight on the 6th, and drops both misnamed rows.
    EXPECT_EQ(totals(cashboxRows(rows, "Cash", DayRange{QDate(2025, 5, 3), QDate(2025, 5, 5)})),
              (std::vector<double>{2, 3}));
    // With no range all four exactly named rows stay, in input order.
    EXPECT_EQ(totals(cashboxRows(rows, "Cash", std::nullopt)), (std::vector<double>{1, 2, 3, 4}));
}

TEST(FilterEntries, PeriodTypeAndSearch)
{
    test::ScopedTimeZone zone("WIB-7");
    const QDateTime start(QDate(2025, 1, 1), QTime(0, 0));
    const QDateTime end(QDate(2025, 2, 1), QTime(0, 0));
    const std::vector<Transaction> entries{at(entry("Gaji", -100, "Gaji - bonus"), QDate(2025, 1, 31),
                                              QTime(23, 59, 59, 500)),
                                           at(entry("Operasional", -200, "Operasional - GAJI satpam"),
                                              QDate(2025, 1, 10), QTime(8, 0)),
                                           at(entry("Lain-lain", 0, "Lain-lain"), QDate(2025, 1, 10), QTime(8, 0)),
                                           at(entry("Cashback", 300, "Cashback"), QDate(2025, 2, 1), QTime(0, 0)),
                                           at(row("Gaji", "Cash", 400, {}), QDate(2024, 12, 31), QTime(23, 59, 59))};
    auto totals = [](const std::vector<Transaction>& kept) {
        std::vector<double> result;
        for (const auto& t : kept) result.push_back(t.total);
        return result;
    };
    // The period includes its start and excludes its end: the row at exactly 1 Feb 00:00 and the
    // one on 31 Dec drop out, while 31 Jan 23:59:59.500 stays.
    EXPECT_EQ(totals(filterEntries(entries, start, end, TypeFilter::All, "")), (std::vector<double>{-100, -200, 0}));
    // A zero total counts as income, so the Income filter keeps only the 0 entry.
    EXPECT_EQ(totals(filterEntries(entries, start, end, TypeFilter::Income, "")), (std::vector<double>{0}));
    EXPECT_EQ(totals(filterEntries(entries, start, end, TypeFilter::Expense, "")), (std::vector<double>{-100, -200}));
    // Search ignores case: "gaji" matches the Gaji line and the upper-case word in the Operasional
    // line.
    EXPECT_EQ(totals(filterEntries(entries, start, end, TypeFilter::All, "gaji")), (std::vector<double>{-100, -200}));
    // The search text is not trimmed.
    EXPECT_EQ(totals(filterEntries(entries, start, end, TypeFilter::All, "BONUS")), (std::vector<double>{-100}));
    // The trailing space makes the search miss the word, so nothing is found.
    EXPECT_TRUE(filterEntries(entries, start, end, TypeFilter::All, "bonus ").empty());
}

} // namespace
