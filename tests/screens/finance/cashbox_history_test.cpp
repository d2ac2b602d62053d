// The cash-box history against the local back end: its range, adding, and a transfer half edited
// and deleted.
#include "finance_fixture.h"

#include "screens/finance/cashbox_history_screen.h"
#include "screens/finance/finance_widgets.h"
#include "widgets/amount_field.h"
#include "services/unclear_sales.h"
#include "support/screen_hooks.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTextDocument>

namespace finance_test {
namespace {

// Adds two helpers to the shared finance fixture: one opens the history screen of a named cash box
// in a branch, the other pulls the totals out of its rows.
class CashboxHistory : public FinanceFixture {
protected:
    // Puts a new history screen for this cash box as the window's only page, then waits for its
    // first load to end before returning it.
    CashboxHistoryScreen* open(const Branch& where, const char* cashboxName)
    {
        auto* screen = new CashboxHistoryScreen(userId, *where.id, QString::fromUtf8(cashboxName));
        window->clearAndPush(screen);
        // EXPECT rather than ASSERT, so a load that never ends is recorded as a failure but the
        // caller still gets the screen.
        EXPECT_TRUE(waitFor([screen] { return !screen->isLoading(); }));
        return screen;
    }

    // Keeps the order of the rows, so comparing the result also checks that order.
    static std::vector<double> totals(const std::vector<Transaction>& rows)
    {
        std::vector<double> result;
        for (const auto& t : rows) result.push_back(t.total);
        return result;
    }
};

// Traced: Cash records fall on May 2 at 23:59, May 3 at 00:00, May 5 at 23:59:59 and May 6 at
// 00:00, and a QRIS sale falls on May 4. The range May 3 to May 5 keeps only the totals -2 and 3.
// So income is 3, expense is 2 and the balance is 3 - 2 = 1.
TEST_F(CashboxHistory, TheRangeCoversWholeDaysAndTheTitleSaysWhich)
{
    const Branch main = branch("Pusat");
    // May of last year is always before today, so every record is in the past.
    const int year = QDate::currentDate().year() - 1;
    auto at = [year](int day, int h, int m, int s = 0) { return QDateTime(QDate(year, 5, day), QTime(h, m, s)); };
    entry(main, "Cash", "Gaji", -1, at(2, 23, 59));
    entry(main, "Cash", "Gaji", -2, at(3, 0, 0));
    sale(main, "Cash", 3, at(5, 23, 59, 59));
    entry(main, "Cash", "Gaji", -4, at(6, 0, 0));
    sale(main, "QRIS", 5, at(4, 12, 0));
    CashboxHistoryScreen* screen = open(main, "Cash");
    // The four Cash records with no range set; the QRIS sale belongs to another cash box and is
    // never listed.
    EXPECT_EQ(screen->rows().size(), 4u);
    EXPECT_EQ(screen->appBar()->findChild<QLabel*>(QStringLiteral("appBarSubtitle"))->text(), "Semua Waktu");

    ASSERT_TRUE(reloaded(screen, [&] { hooks(screen)._setRange(DayRange{QDate(year, 5, 3), QDate(year, 5, 5)}); }));
    // The two records at the edges of the range are inside it, and the one at 23:59:59 on May 5
    // comes first.
    EXPECT_EQ(totals(screen->rows()), (std::vector<double>{3, -2}));
    EXPECT_EQ(screen->appBar()->findChild<QLabel*>(QStringLiteral("appBarSubtitle"))->text(),
              QStringLiteral("03 May - 05 Mei %1").arg(year));
    EXPECT_EQ(find<FitLabel>("historyIncome")->text(), "Rp 3");
    EXPECT_EQ(find<FitLabel>("historyExpense")->text(), "Rp 2");
    EXPECT_EQ(find<FitLabel>("historyBalance")->text(), "Rp 1");
    EXPECT_TRUE(find("clearRange")->isVisible());

    // Clearing the range loads all four rows again.
    ASSERT_TRUE(reloaded(screen, [this] { click(find("clearRange")); }));
    EXPECT_EQ(screen->rows().size(), 4u);
}

// Names are stored text: a cash box or category that looks like markup is shown as typed.
TEST_F(CashboxHistory, StoredNamesInTitlesAndTooltipsAreShownAsTyped)
{
    const Branch main = branch("Pusat");
    // The cash box name is markup-like text; the title must show it as characters, not render it.
    CashboxHistoryScreen* screen = open(main, "<b>Kas</b> <img src=x>");
    auto* title = screen->appBar()->findChild<QLabel*>(QStringLiteral("appBarTitle"));
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_EQ(title->text(), QStringLiteral("<b>Kas</b> <img src=x>"));

    // Each name, including the empty one, must come back unchanged after the tooltip is parsed as
    // HTML and read back as plain text; the ampersand and tags check the escaping.
    for (const char* name : {"<b>Sewa</b> & <i>Gaji</i>", "Es Teh", ""}) {
        const QString tip = plainToolTip(QString::fromUtf8(name));
        QTextDocument shown;
        shown.setHtml(tip);
        EXPECT_EQ(shown.toPlainText(), QString::fromUtf8(name)) << name;
    }
}

TEST_F(CashboxHistory, AddsAnEntryToItsCashboxAndBranch)
{
    const Branch main = branch("Pusat");
    CashboxHistoryScreen* screen = open(main, "QRIS");
    EXPECT_TRUE(find("historyEmpty")->isVisible());
    click(find("addEntryButton"));
    ASSERT_TRUE(waitFor([this] { return inSheet("entrySheet") != nullptr; }));
    // A new entry starts as income with this category; switching the type to expense changes the
    // default to "Gaji".
    EXPECT_EQ(inSheet<QComboBox>("entryCategory")->currentText(), "Pemasukan Lain-lain");
    click(inSheet("typeExpense"));
    EXPECT_EQ(inSheet<QComboBox>("entryCategory")->currentText(), "Gaji");
    click(inSheet("entrySave"));
    // Save with no amount leaves the sheet open and stores nothing.
    EXPECT_NE(openSheet(window.get()), nullptr) << "an empty amount saves nothing";
    // Zero is a valid amount and is saved as a row with total 0.
    inSheet<AmountField>("entryAmount")->setText(QStringLiteral("0"));
    ASSERT_TRUE(reloaded(screen, [this] { click(inSheet("entrySave")); }));
    ASSERT_EQ(screen->rows().size(), 1u);
    EXPECT_EQ(screen->rows()[0].paymentMethod, "QRIS");
    // The entry's category is stored in the customer name field.
    EXPECT_EQ(screen->rows()[0].customerName, "Gaji");
    EXPECT_EQ(screen->rows()[0].total, 0);
    EXPECT_EQ(find<FitLabel>("historyExpense")->text(), "Rp 0");
}

TEST_F(CashboxHistory, EditingATransferHalfMovesTheOtherCashboxAndDeletingItRemovesBoth)
{
    const Branch main = branch("Pusat");
    // Builds the outgoing half from Cash and the incoming half into QRIS for 10000, and stores
    // both in one call.
    const TransferPair move = buildCashboxTransfer(userId, *main.id, "Cash", "QRIS", 10000, "",
                                                   QDateTime::currentDateTime());
    test::await(ApiService::createCashTransfer(move.outgoing, move.incoming));
    // The QRIS history lists only the incoming half.
    CashboxHistoryScreen* screen = open(main, "QRIS");
    ASSERT_EQ(screen->rows().size(), 1u);
    // The transfer is neither income nor expense here; the balance counts it.
    EXPECT_EQ(find<FitLabel>("historyIncome")->text(), "Rp 0");
    // The balance shows a dot as the thousands separator.
    EXPECT_EQ(find<FitLabel>("historyBalance")->text(), "Rp 10.000");

    hooks(screen)._showEditTransactionSheet(screen->rows()[0]);
    ASSERT_TRUE(waitFor([this] { return inSheet("entrySheet") != nullptr; }));
    // A transfer half cannot change type, and its category is fixed to the incoming transfer.
    EXPECT_FALSE(inSheet("typeExpense")->isEnabled());
    EXPECT_EQ(inSheet<QComboBox>("entryCategory")->currentText(), "Mutasi Masuk");
    EXPECT_EQ(inSheet<AmountField>("entryAmount")->text(), "10000");
    inSheet<AmountField>("entryAmount")->setText(QStringLiteral("12500"));
    ASSERT_TRUE(reloaded(screen, [this] { click(inSheet("entrySave")); }));
    // Summing every Cash row of the branch gives the other half, which the edit from 10000 to
    // 12500 must also have moved.
    double cash = 0;
    for (const Transaction& t : transactionsOf(main))
        if (t.paymentMethod == "Cash") cash += t.total;
    EXPECT_EQ(cash, -12500);
    // The edited half's line still names the cash box the money came from.
    EXPECT_EQ(screen->rows()[0].items.at(0).menuName, "Transfer Saldo (dari Cash)");

    hooks(screen)._deleteTransaction(screen->rows()[0]);
    QDialog* confirm = nullptr;
    // The assignment inside the lambda keeps the dialog for the later steps.
    ASSERT_TRUE(waitFor([&] { return (confirm = window->findChild<QDialog*>(QStringLiteral("confirmDialog"))); }));
    EXPECT_TRUE(confirm->findChild<QLabel*>(QStringLiteral("dialogText"))
                    ->text()
                    .contains(QStringLiteral("Kedua catatan transfer ini akan dihapus.")));
    ASSERT_TRUE(
        reloaded(screen, [confirm] { click(confirm->findChild<QPushButton*>(QStringLiteral("confirmButton"))); }));
    EXPECT_TRUE(screen->rows().empty());
    // Nothing is left in the branch, so the delete removed both halves, not just the shown one.
    EXPECT_TRUE(transactionsOf(main).empty());
}

// An edit or a delete the back end does not take is said, and the entry stays as stored.
TEST_F(CashboxHistory, AFailedEditOrDeleteIsShownAndChangesNothing)
{
    const Branch main = branch("Pusat");
    entry(main, "Cash", "Gaji", -1000);
    CashboxHistoryScreen* screen = open(main, "Cash");
    ASSERT_EQ(screen->rows().size(), 1u);

    hooks(screen)._showEditTransactionSheet(screen->rows()[0]);
    ASSERT_TRUE(waitFor([this] { return inSheet("entrySheet") != nullptr; }));
    inSheet<AmountField>("entryAmount")->setText(QStringLiteral("2500"));
    // Points the client at an address where no server is expected, so every request fails to
    // connect.
    setApiBaseAddress(QStringLiteral("http://127.0.0.1:1/api/api.php"));
    click(inSheet("entrySave"));
    ASSERT_TRUE(waitFor([&] { return snackText(window.get()) == QStringLiteral("Server tidak dapat dihubungi"); }));
    ASSERT_TRUE(
        waitFor([&] { return inSheet<QPushButton>("entrySave") && inSheet<QPushButton>("entrySave")->isEnabled(); }));
    EXPECT_EQ(inSheet<AmountField>("entryAmount")->text(), "2500") << "the sheet stays with what was typed";
    // The sheet is closed and the snack bar dismissed, so the wait at the delete step can only
    // match a new message.
    openSheet(window.get())->close();
    SnackBar::current(window.get())->dismiss();
    ASSERT_TRUE(waitFor([&] { return SnackBar::current(window.get()) == nullptr; }));

    hooks(screen)._deleteTransaction(screen->rows()[0]);
    QDialog* confirm = nullptr;
    ASSERT_TRUE(waitFor([&] { return (confirm = window->findChild<QDialog*>(QStringLiteral("confirmDialog"))); }));
    click(confirm->findChild<QPushButton*>(QStringLiteral("confirmButton")));
    ASSERT_TRUE(waitFor([&] { return snackText(window.get()) == QStringLiteral("Server tidak dapat dihubungi"); }));

    // The real back end is restored before reading, because transactionsOf also goes through the
    // client.
    setApiBaseAddress(backend->baseAddress());
    const auto stored = transactionsOf(main);
    ASSERT_EQ(stored.size(), 1u);
    // The stored entry keeps its amount of -1000, and the screen still shows it.
    EXPECT_EQ(stored[0].total, -1000);
    EXPECT_EQ(screen->rows().size(), 1u);
}

// A new entry that waits for the back end: "Berhenti menunggu" ends the wait at once; the entry is
// unclear, said so, and the sheet stays with what was typed, ready for its next press.
TEST_F(CashboxHistory, TheSheetCanStopWaitingForItsEntry)
{
    const Branch main = branch("Pusat");
    CashboxHistoryScreen* screen = open(main, "Cash");
    click(find("addEntryButton"));
    ASSERT_TRUE(waitFor([this] { return inSheet("entrySheet") != nullptr; }));
    EXPECT_FALSE(inSheet("entryStopWaiting")->isVisible()) << "nothing waits yet";
    inSheet<AmountField>("entryAmount")->setText(QStringLiteral("5000"));
    // This server answers the sum reads with 404 and holds every other request, so the save never
    // gets a reply.
    test::RawHttpServer silent;
    holdProtocolReads(silent);
    setApiBaseAddress(silent.baseAddress());
    click(inSheet("entrySave"));
    ASSERT_TRUE(waitFor([this] { return inSheet("entryStopWaiting")->isVisible(); }));
    // Pressing stop only after the server holds the request makes sure a write is really in
    // flight.
    ASSERT_TRUE(waitFor([&] { return silent.heldCount() > 0; }));
    click(inSheet("entryStopWaiting"));
    ASSERT_TRUE(waitFor([&] { return snackText(window.get()).startsWith(QStringLiteral("Catatan belum tentu")); }));
    EXPECT_TRUE(snackText(window.get()).contains(QStringLiteral("berhenti menunggu")));
    EXPECT_FALSE(inSheet("entryStopWaiting")->isVisible());
    EXPECT_TRUE(inSheet<QPushButton>("entrySave")->isEnabled());
    EXPECT_EQ(inSheet<AmountField>("entryAmount")->text(), "5000");
    // No row is added, because the back end never answered.
    EXPECT_EQ(screen->rows().size(), 0u);
    setApiBaseAddress(backend->baseAddress());
}

// A data folder that cannot be written keeps the entry from going: the sheet says which folder and
// what to do, stays with what was typed, and nothing is stored.
TEST_F(CashboxHistory, AnEntryWhoseRecordCannotBeWrittenDoesNotGo)
{
    const Branch main = branch("Pusat");
    open(main, "Cash");
    // Finds the folder of the file that records unclear sales, and moves it aside.
    const QString folder = QFileInfo(UnclearSales::defaultFilePath()).absolutePath();
    const QString moved = folder + QStringLiteral(".moved");
    QDir().mkpath(folder);
    ASSERT_TRUE(QDir().rename(folder, moved));
    {
        QFile blocker(folder); // a file where the folder was: no one may write there, root included
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    click(find("addEntryButton"));
    ASSERT_TRUE(waitFor([this] { return inSheet("entrySheet") != nullptr; }));
    inSheet<AmountField>("entryAmount")->setText(QStringLiteral("7000"));
    click(inSheet("entrySave"));
    // The result is kept rather than asserted at once, so the folder is restored before any ASSERT
    // can end the test.
    const bool said = waitFor([&] { return snackText(window.get()).contains(QStringLiteral("tidak dapat ditulis")); });
    const QString text = snackText(window.get());
    QFile::remove(folder);
    QDir().rename(moved, folder);
    ASSERT_TRUE(said) << text.toStdString();
    // The message opens with the folder path written with the platform's separators.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Data di folder ") + QDir::toNativeSeparators(folder)))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Periksa ruang disk"))) << text.toStdString();
    // Nothing reached the back end, and the sheet still holds the typed amount.
    EXPECT_TRUE(transactionsOf(main).empty());
    EXPECT_EQ(inSheet<AmountField>("entryAmount")->text(), "7000");
}

TEST_F(CashboxHistory, AFailedLoadOfAnotherRangeClearsTheRows)
{
    const Branch main = branch("Pusat");
    entry(main, "Cash", "Gaji", -1000);
    CashboxHistoryScreen* screen = open(main, "Cash");
    ASSERT_EQ(screen->rows().size(), 1u);
    setApiBaseAddress(QStringLiteral("http://127.0.0.1:1/api/api.php"));
    // Reloading the same range with no server keeps the rows already shown.
    ASSERT_TRUE(reloaded(screen, [screen] { hooks(screen)._loadHistory(); }));
    EXPECT_EQ(screen->rows().size(), 1u) << "a failed reload of the same range keeps the rows";
    // A failed load of a different range leaves no rows and shows an expense of zero, along with
    // the connection message.
    ASSERT_TRUE(reloaded(screen, [screen] {
        hooks(screen)._setRange(DayRange{QDate(2024, 1, 1), QDate(2024, 1, 2)});
    }));
    EXPECT_TRUE(screen->rows().empty());
    EXPECT_EQ(find<FitLabel>("historyExpense")->text(), "Rp 0");
    EXPECT_TRUE(snackText(window.get()) == QStringLiteral("Server tidak dapat dihubungi"));
}

} // namespace
} // namespace finance_test
