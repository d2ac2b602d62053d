// The finance home against the local back end: sections and sums, cash-box changes, the entry sheet
// and both transfers.
#include "finance_fixture.h"

#include "screens/finance/cashbox_history_screen.h"
#include "screens/finance/finance_widgets.h"
#include "screens/finance/financial_screen.h"
#include "services/sales_changes.h"
#include "support/fault_proxy.h"
#include "widgets/amount_field.h"
#include "widgets/dialogs.h"
#include "support/screen_hooks.h"

#include <QComboBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

namespace finance_test {
namespace {

// Fixture for the finance home: it opens the screen and reads each branch section's figures,
// cash-box rows and visible dialogs.
class FinanceHome : public FinanceFixture {
protected:
    // Same pattern as the report fixture: the screen replaces the stack, and the call waits for
    // its first load to end.
    FinancialScreen* open()
    {
        auto* screen = new FinancialScreen(userId);
        window->clearAndPush(screen);
        EXPECT_TRUE(waitFor([screen] { return !screen->isLoading(); }));
        return screen;
    }

    // Looks up the section named "branchSection_<id>" and then a FitLabel inside it. The two
    // distinct markers tell a missing section from a missing label in a failure message.
    QString figure(FinancialScreen* screen, int branchId, const char* name)
    {
        auto* section = screen->findChild<QWidget*>(QStringLiteral("branchSection_%1").arg(branchId));
        if (!section) return QStringLiteral("<no section>");
        auto* label = section->findChild<FitLabel*>(QString::fromUtf8(name));
        return label ? label->text() : QStringLiteral("<no %1>").arg(QString::fromUtf8(name));
    }

    // Builds "<accessible name> <balance text>" for each cash-box row of a branch, in child order.
    // A missing section gives an empty list.
    QStringList cashboxRows(FinancialScreen* screen, int branchId)
    {
        QStringList rows;
        auto* section = screen->findChild<QWidget*>(QStringLiteral("branchSection_%1").arg(branchId));
        if (!section) return rows;
        for (auto* row : section->findChildren<QWidget*>(QStringLiteral("cashboxRow")))
            rows.append(row->accessibleName() + ' '
                        + row->findChild<QLabel*>(QStringLiteral("cashboxBalance"))->text());
        return rows;
    }

    // Returns the first visible dialog with that object name, so hidden dialogs left over from
    // earlier steps are skipped.
    QDialog* dialog(const char* objectName) const
    {
        for (auto* d : window->findChildren<QDialog*>(QString::fromUtf8(objectName)))
            if (d->isVisible()) return d;
        return nullptr;
    }
};

TEST_F(FinanceHome, ShowsEachBranchWithItsSumsAndCashboxBalances)
{
    const Branch main = branch("Pusat");
    const Branch south = branch("Selatan");
    cashbox("Cash");
    cashbox("BCA");
    sale(main, "Cash", 50000);
    entry(main, "Cash", "Operasional", -20000);
    // "Bekas Kas" is never created as a cash box, yet this sale is still counted in the branch
    // income.
    sale(main, "Bekas Kas", 5000);
    // A transfer is a pair of transactions, outgoing and incoming, stored together by one call.
    const TransferPair move = buildCashboxTransfer(userId, *main.id, "Cash", "BCA", 10000, "",
                                                   QDateTime::currentDateTime());
    test::await(ApiService::createCashTransfer(move.outgoing, move.incoming));
    entry(south, "BCA", "Penambahan Saldo", 100000);

    FinancialScreen* screen = open();
    // 50000 − 20000 + 5000 + 100000 gives 135000. The transfer's two sides cancel out.
    EXPECT_EQ(find<QLabel>("grandTotal")->text(), "Rp 135.000");
    // Only the two created cash boxes are counted, not the gone one.
    EXPECT_EQ(figure(screen, *main.id, "totalCashbox"), "2");
    // The transfer is in the balances, not in income or expense; a sale to a gone cash box is.
    EXPECT_EQ(figure(screen, *main.id, "branchIncome"), "Rp 55.000");
    EXPECT_EQ(figure(screen, *main.id, "branchExpense"), "Rp 20.000");
    EXPECT_EQ(figure(screen, *main.id, "branchBalance"), "Rp 35.000");
    // Cash: 50000 − 20000 − 10000 gives 20000. BCA receives the 10000. The gone cash box gets no
    // row, and each branch lists every created cash box, even at Rp 0.
    EXPECT_EQ(cashboxRows(screen, *main.id), (QStringList{"Cash Saldo: Rp 20.000", "BCA Saldo: Rp 10.000"}));
    EXPECT_EQ(cashboxRows(screen, *south.id), (QStringList{"Cash Saldo: Rp 0", "BCA Saldo: Rp 100.000"}));
    EXPECT_EQ(figure(screen, *south.id, "branchExpense"), "Rp 0");
}

TEST_F(FinanceHome, AddsRenamesAndDeletesACashbox)
{
    branch("Pusat");
    FinancialScreen* screen = open();
    // The branch exists but no cash box does yet.
    ASSERT_TRUE(screen->cashboxes().empty());

    hooks(screen)._showActionMenu();
    ASSERT_TRUE(waitFor([this] { return inSheet("actionNewCashbox") != nullptr; }));
    click(inSheet("actionNewCashbox"));
    ASSERT_TRUE(waitFor([this] { return dialog("cashboxDialog") != nullptr; }));
    auto* field = dialog("cashboxDialog")->findChild<QLineEdit*>(QStringLiteral("cashboxName"));
    // Saving with an empty field leaves the dialog open.
    click(dialog("cashboxDialog")->findChild<QPushButton*>(QStringLiteral("cashboxSave")));
    EXPECT_NE(dialog("cashboxDialog"), nullptr) << "an empty name saves nothing";
    // Blanks are not trimmed away: two spaces are saved as the name.
    field->setText(QStringLiteral("  "));
    ASSERT_TRUE(reloaded(screen, [this] {
        click(dialog("cashboxDialog")->findChild<QPushButton*>(QStringLiteral("cashboxSave")));
    }));
    ASSERT_EQ(screen->cashboxes().size(), 1u);
    EXPECT_EQ(screen->cashboxes()[0].name, "  ") << "a name of blanks is a name";

    click(find("cashboxMenu"));
    auto* menu = window->findChild<QMenu*>(QStringLiteral("cashboxActions"));
    ASSERT_NE(menu, nullptr);
    // In the cash-box menu, action 0 renames and action 1 deletes, which the later trigger relies
    // on.
    menu->actions().at(0)->trigger();
    ASSERT_TRUE(waitFor([this] { return dialog("cashboxDialog") != nullptr; }));
    // The rename hint appears only when the dialog edits an existing cash box.
    EXPECT_NE(dialog("cashboxDialog")->findChild<QLabel*>(QStringLiteral("renameHint")), nullptr);
    dialog("cashboxDialog")->findChild<QLineEdit*>(QStringLiteral("cashboxName"))->setText(QStringLiteral("GoPay"));
    ASSERT_TRUE(reloaded(screen, [this] {
        click(dialog("cashboxDialog")->findChild<QPushButton*>(QStringLiteral("cashboxSave")));
    }));
    EXPECT_EQ(screen->cashboxes()[0].name, "GoPay");

    click(find("cashboxMenu"));
    window->findChild<QMenu*>(QStringLiteral("cashboxActions"))->actions().at(1)->trigger();
    ASSERT_TRUE(waitFor([this] { return dialog("confirmDialog") != nullptr; }));
    ASSERT_TRUE(reloaded(screen, [this] {
        click(dialog("confirmDialog")->findChild<QPushButton*>(QStringLiteral("confirmButton")));
    }));
    EXPECT_TRUE(screen->cashboxes().empty());
}

TEST_F(FinanceHome, TheEntrySheetPreselectsOrdinaryCategoriesAndStoresOneEntryForTwoPresses)
{
    const Branch main = branch("Pusat");
    const Branch south = branch("Selatan");
    cashbox("Cash");
    cashbox("BCA");
    // The active branch is the one the entry sheet preselects.
    BranchProvider::setActiveBranch(*south.id, south.name);
    FinancialScreen* screen = open();

    hooks(screen)._showTransactionDialog();
    ASSERT_TRUE(waitFor([this] { return inSheet("entrySheet") != nullptr; }));
    EXPECT_EQ(inSheet<QComboBox>("entryBranch")->currentText(), "Selatan");
    // Income is the default type, with its ordinary category selected. Switching to expense swaps
    // in the expense counterpart.
    EXPECT_EQ(inSheet<QComboBox>("entryCategory")->currentText(), "Pemasukan Lain-lain");
    click(inSheet("typeExpense"));
    EXPECT_EQ(inSheet<QComboBox>("entryCategory")->currentText(), "Pengeluaran Lain-lain");
    // Index 1 is BCA, the second cash box created.
    inSheet<QComboBox>("entryCashbox")->setCurrentIndex(1);
    inSheet<AmountField>("entryAmount")->setText(QStringLiteral("Rp 7.500x"));
    // The field keeps digits only: "Rp 7.500x" becomes "7500".
    EXPECT_EQ(inSheet<AmountField>("entryAmount")->text(), "7500");
    inSheet<QPlainTextEdit>("entryNote")->setPlainText(QStringLiteral("sabun"));

    auto* save = inSheet<QPushButton>("entrySave");
    // Two presses in a row must still store a single entry, as the check below requires.
    ASSERT_TRUE(reloaded(screen, [save] {
        QTest::mouseClick(save, Qt::LeftButton);
        QTest::mouseClick(save, Qt::LeftButton);
    }));
    EXPECT_TRUE(waitFor([this] { return openSheet(window.get()) == nullptr; }));
    const auto stored = transactionsOf(south);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].customerName, "Pengeluaran Lain-lain");
    EXPECT_EQ(stored[0].paymentMethod, "BCA");
    // An expense is stored as a negative total.
    EXPECT_EQ(stored[0].total, -7500);
    // The stored item name joins the category and the note with " - ".
    EXPECT_EQ(stored[0].items.at(0).menuName, "Pengeluaran Lain-lain - sabun");
    EXPECT_TRUE(transactionsOf(main).empty());
}

TEST_F(FinanceHome, ATransferBetweenCashboxesMovesBothBalancesAndNotTheBranchsIncome)
{
    const Branch main = branch("Pusat");
    cashbox("Cash");
    cashbox("QRIS");
    sale(main, "Cash", 80000);
    FinancialScreen* screen = open();
    hooks(screen)._showTransferDialog();
    ASSERT_TRUE(waitFor([this] { return inSheet("transferSheet") != nullptr; }));
    // Each transfer choice shows the cash box's balance. Cash holds the 80000 from the sale.
    EXPECT_EQ(inSheet<QComboBox>("transferFrom")->currentText(), "Cash (Saldo: Rp 80.000)");
    EXPECT_EQ(inSheet<QComboBox>("transferTo")->currentText(), "QRIS (Saldo: Rp 0)");
    inSheet<AmountField>("transferAmount")->setText(QStringLiteral("30000"));

    // The same cash box on both sides sends nothing.
    inSheet<QComboBox>("transferTo")->setCurrentIndex(0);
    click(inSheet("transferSave"));
    // No reload is expected here, so a fixed pause stands in for a wait. Afterwards only the sale
    // is stored.
    test::processEvents(std::chrono::milliseconds(200));
    EXPECT_EQ(transactionsOf(main).size(), 1u);
    inSheet<QComboBox>("transferTo")->setCurrentIndex(1);

    ASSERT_TRUE(reloaded(screen, [this] { click(inSheet("transferSave")); }));
    // Cash: 80000 − 30000 gives 50000, and QRIS holds 30000. Income and expense stay as the sale
    // left them.
    EXPECT_EQ(cashboxRows(screen, *main.id), (QStringList{"Cash Saldo: Rp 50.000", "QRIS Saldo: Rp 30.000"}));
    EXPECT_EQ(figure(screen, *main.id, "branchIncome"), "Rp 80.000");
    EXPECT_EQ(figure(screen, *main.id, "branchExpense"), "Rp 0");
}

TEST_F(FinanceHome, ATransferBetweenBranchesNeverOffersTheSourceAndSaysSoInPurple)
{
    const Branch main = branch("Pusat");
    const Branch south = branch("Selatan");
    const Branch east = branch("Timur");
    cashbox("Cash");
    FinancialScreen* screen = open();
    hooks(screen)._showTransferAntarCabangDialog();
    ASSERT_TRUE(waitFor([this] { return inSheet("branchTransferSheet") != nullptr; }));
    auto* from = inSheet<QComboBox>("fromBranch");
    auto* to = inSheet<QComboBox>("toBranch");
    // With Pusat as the source, the destination lists the other two branches, Selatan first.
    EXPECT_EQ(to->currentText(), "Selatan");
    EXPECT_EQ(to->count(), 2);
    from->setCurrentIndex(1); // the source moves onto the destination
    EXPECT_EQ(to->currentText(), "Pusat");
    // Once Selatan is the source, it is gone from the destination list.
    EXPECT_EQ(to->findText(QStringLiteral("Selatan")), -1);
    from->setCurrentIndex(0);
    EXPECT_EQ(to->currentText(), "Selatan");

    inSheet<AmountField>("branchTransferAmount")->setText(QStringLiteral("25000"));
    ASSERT_TRUE(reloaded(screen, [this] { click(inSheet("branchTransferSave")); }));
    SnackBar* bar = SnackBar::current(window.get());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->text(), QString::fromUtf8("Transfer Rp 25.000 dari Pusat ke Selatan berhasil ✓"));
    EXPECT_EQ(bar->background(), FinanceColors::purple);
    // The source cash box may go below zero: 0 − 25000.
    EXPECT_EQ(cashboxRows(screen, *main.id), QStringList{"Cash Saldo: -Rp 25.000"});
    EXPECT_EQ(cashboxRows(screen, *south.id), QStringList{"Cash Saldo: Rp 25.000"});
    // The receiving branch's balance rises, but the transfer is not counted as its income.
    EXPECT_EQ(figure(screen, *south.id, "branchIncome"), "Rp 0");
    // Timur, which took no part, gets no transaction.
    EXPECT_TRUE(transactionsOf(east).empty());
}

TEST_F(FinanceHome, PreconditionsOpenNothing)
{
    branch("Pusat");
    FinancialScreen* screen = open();
    hooks(screen)._showTransactionDialog();
    // Without a cash box, the entry sheet is refused. With only one branch, the branch transfer is
    // refused as well.
    EXPECT_EQ(snackText(window.get()), "Buat Cabang dan Metode Pembayaran terlebih dahulu.");
    hooks(screen)._showTransferAntarCabangDialog();
    EXPECT_EQ(snackText(window.get()), "Minimal butuh 2 Cabang untuk transfer antar cabang");
    EXPECT_EQ(openSheet(window.get()), nullptr);
}

TEST_F(FinanceHome, ACashboxRowOpensItsHistoryAndTheHomeReloadsOnReturn)
{
    const Branch main = branch("Pusat");
    cashbox("Cash");
    FinancialScreen* screen = open();
    // The row opens that cash box's history page, titled with its name.
    click(find("cashboxRow"));
    auto* history = qobject_cast<CashboxHistoryScreen*>(window->top());
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->title(), "Cash");
    ASSERT_TRUE(waitFor([history] { return !history->isLoading(); }));
    // The entry is written straight through the fixture while the history is on top. The home
    // learns of it only after the history closes.
    entry(main, "Cash", "Gaji", -1000);
    ASSERT_TRUE(reloaded(screen, [history] { history->close(); }));
    EXPECT_EQ(cashboxRows(screen, *main.id), QStringList{"Cash Saldo: -Rp 1.000"});
}

// A write on a page above the finance home (an entry in a cash-box history, a sale elsewhere)
// shows when the home is seen again, with one load, and nothing loads while it is hidden.
TEST_F(FinanceHome, AChangeElsewhereReloadsTheHomeOnceWhenItIsSeenAgain)
{
    const Branch main = branch("Pusat");
    cashbox("Cash");
    FinancialScreen* screen = open();
    int loads = 0;
    // The connection is made after open() has finished, so the first load is not counted.
    QObject::connect(screen, &FinancialScreen::loadFinished, screen, [&loads] { ++loads; });
    // The pause gives any load that should not happen time to start.
    const auto settle = [] { test::processEvents(std::chrono::milliseconds(100)); };

    // An entry added in the history its row opens.
    click(find("cashboxRow"));
    auto* history = qobject_cast<CashboxHistoryScreen*>(window->top());
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(waitFor([history] { return !history->isLoading(); }));
    click(find("addEntryButton"));
    ASSERT_TRUE(waitFor([this] { return inSheet("entrySheet") != nullptr; }));
    click(inSheet("typeExpense"));
    inSheet<AmountField>("entryAmount")->setText(QStringLiteral("2500"));
    ASSERT_TRUE(reloaded(history, [this] { click(inSheet("entrySave")); }));
    settle();
    // The home stays hidden under the history, so it must not have reloaded yet.
    EXPECT_EQ(loads, 0);
    history->close();
    ASSERT_TRUE(waitFor([&] { return loads > 0; }));
    settle();
    // Exactly one load follows the return, not one per change.
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(cashboxRows(screen, *main.id), QStringList{"Cash Saldo: -Rp 2.500"});

    // A sale stored while another page covers the home.
    window->push(new Page(QStringLiteral("Lain")));
    sale(main, "Cash", 10000, QDateTime::currentDateTime());
    // Announces a sales change for the branch while the home is covered. It must not load until
    // uncovered.
    SalesChanges::announce(*main.id);
    settle();
    EXPECT_EQ(loads, 1);
    window->pop();
    ASSERT_TRUE(waitFor([&] { return loads > 1; }));
    settle();
    EXPECT_EQ(loads, 2);
    // −2500 + 10000 gives 7500.
    EXPECT_EQ(cashboxRows(screen, *main.id), QStringList{"Cash Saldo: Rp 7.500"});
}

// The three sheets of the finance home that store money.
struct SheetCase {
    // The case name, the hook that opens the sheet, and the object names of the sheet, its amount
    // field and its save button.
    const char* name;
    std::function<void(FinancialScreen*)> open;
    const char* sheet;
    const char* amountField;
    const char* save;
    // The entry sheet stores 1 transaction. Each transfer stores 2, its outgoing and incoming
    // sides.
    std::size_t stored; // entries a successful save stores
};

std::vector<SheetCase> moneySheets()
{
    // The three money sheets, each opened through its screen hook.
    return {
        {"entry", [](FinancialScreen* s) { hooks(s)._showTransactionDialog(); }, "entrySheet", "entryAmount",
         "entrySave", 1},
        {"cashboxTransfer", [](FinancialScreen* s) { hooks(s)._showTransferDialog(); }, "transferSheet",
         "transferAmount", "transferSave", 2},
        {"branchTransfer", [](FinancialScreen* s) { hooks(s)._showTransferAntarCabangDialog(); }, "branchTransferSheet",
         "branchTransferAmount", "branchTransferSave", 2},
    };
}

// Each sheet of the finance home whose write fails says so, stays open with what was typed, and
// stores nothing; pressing again once the back end answers stores it once.
TEST_F(FinanceHome, AFailedWriteOnEachSheetIsShownAndKeepsTheSheet)
{
    using Case = SheetCase;
    // The cases share the branches and cash boxes made once below, and each case opens a fresh
    // home.
    const std::vector<Case> cases = moneySheets();
    const Branch main = branch("Pusat");
    const Branch south = branch("Selatan");
    cashbox("Cash");
    cashbox("QRIS");
    // Counts both branches, because a branch transfer writes into both.
    const auto storedCount = [&] { return transactionsOf(main).size() + transactionsOf(south).size(); };
    // The proxy forwards to the real back end, records each request, and can answer matching ones
    // itself.
    test::FaultProxy proxy(backend->baseAddress());
    test::RawHttpServer::Reply refused;
    refused.status = 400;
    refused.body = R"({"success":false,"message":"Ditolak"})";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FinancialScreen* screen = open();
        // Read per case, because earlier cases have already stored transactions.
        const std::size_t before = storedCount();
        c.open(screen);
        ASSERT_TRUE(waitFor([&] { return inSheet(c.sheet) != nullptr; }));
        inSheet<AmountField>(c.amountField)->setText(QStringLiteral("4000"));

        // From here on, every request passes through the proxy.
        setApiBaseAddress(proxy.baseAddress());
        // The proxy's record keeps all cases' requests, so this index marks where this case
        // begins.
        const std::size_t seen = proxy.allRequests().size();
        // Only POSTs are refused, so reads still reach the back end.
        proxy.answerWhere([](const test::RawRequest& r) { return r.method == "POST"; }, refused);
        click(inSheet(c.save));
        ASSERT_TRUE(waitFor([&] { return snackText(window.get()) == QStringLiteral("Ditolak"); }));
        // After the failure, the save button must become usable again for the retry.
        ASSERT_TRUE(waitFor([&] { return inSheet<QPushButton>(c.save) && inSheet<QPushButton>(c.save)->isEnabled(); }));
        EXPECT_EQ(inSheet<AmountField>(c.amountField)->text(), "4000") << "the sheet keeps what was typed";

        // From here, POSTs reach the back end again.
        proxy.reset();
        EXPECT_EQ(storedCount(), before);
        ASSERT_TRUE(reloaded(screen, [&] { click(inSheet(c.save)); }));
        EXPECT_EQ(storedCount(), before + c.stored);
        // Pressed again unchanged, the sheet sent its draft's request as it was: same time, same key.
        std::vector<test::RawRequest> posts;
        for (std::size_t i = seen; i < proxy.allRequests().size(); ++i)
            if (proxy.allRequests()[i].method == "POST") posts.push_back(proxy.allRequests()[i]);
        // Exactly the refused POST and the accepted POST are expected. The reload that follows
        // sends none.
        ASSERT_EQ(posts.size(), 2u);
        EXPECT_FALSE(posts[0].header("Idempotency-Key").isEmpty());
        EXPECT_EQ(posts[0].header("Idempotency-Key").toStdString(), posts[1].header("Idempotency-Key").toStdString());
        // The retry repeats the same key and body, so the back end can tell it from a new write.
        EXPECT_EQ(posts[0].body.toStdString(), posts[1].body.toStdString());
        // Points the client back at the real back end for the next case.
        setApiBaseAddress(backend->baseAddress());
    }
}

// Each sheet whose write waits for a silent back end offers "Berhenti menunggu": pressed, the wait
// ends at once, the write is said to be unclear, and the sheet stays with what was typed.
TEST_F(FinanceHome, EachSheetCanStopWaitingForItsWrite)
{
    const Branch main = branch("Pusat");
    branch("Selatan");
    cashbox("Cash");
    cashbox("QRIS");
    for (const SheetCase& c : moneySheets()) {
        SCOPED_TRACE(c.name);
        FinancialScreen* screen = open();
        c.open(screen);
        ASSERT_TRUE(waitFor([&] { return inSheet(c.sheet) != nullptr; }));
        // Derives the stop button name from the save button name, for example "entrySave" becomes
        // "entryStopWaiting".
        const QByteArray stopName = QByteArray(c.save).replace("Save", "StopWaiting");
        EXPECT_FALSE(inSheet(stopName.constData())->isVisible()) << "nothing waits yet";
        inSheet<AmountField>(c.amountField)->setText(QStringLiteral("4000"));
        // This server holds each request and never answers it, so the write waits until it is
        // stopped.
        test::RawHttpServer silent;
        holdProtocolReads(silent);
        setApiBaseAddress(silent.baseAddress());
        click(inSheet(c.save));
        // Waits until the request is actually held and the stop button is shown.
        ASSERT_TRUE(waitFor([&] { return silent.heldCount() > 0 && inSheet(stopName.constData())->isVisible(); }));
        click(inSheet(stopName.constData()));
        ASSERT_TRUE(waitFor([&] {
            return snackText(window.get()).startsWith(QStringLiteral("Catatan belum tentu tersimpan (berhenti "
                                                                     "menunggu"));
        })) << snackText(window.get()).toStdString();
        EXPECT_FALSE(inSheet(stopName.constData())->isVisible());
        EXPECT_TRUE(inSheet<QPushButton>(c.save)->isEnabled());
        EXPECT_EQ(inSheet<AmountField>(c.amountField)->text(), "4000");
        setApiBaseAddress(backend->baseAddress());
        // The sheet and the snack bar are cleared, and the test waits until no snack remains, so
        // the next case's snack check cannot pass on this case's message.
        openSheet(window.get())->close();
        SnackBar::current(window.get())->dismiss();
        ASSERT_TRUE(waitFor([&] { return SnackBar::current(window.get()) == nullptr; }));
    }
    // Every write went to the silent server, so the real back end stored nothing.
    EXPECT_TRUE(transactionsOf(main).empty());
}

// An amount beyond what the back end's sums hold is refused on the sheet, before anything is sent.
TEST_F(FinanceHome, EachSheetRefusesAnAmountBeyondTheLimitAndKeepsIt)
{
    const Branch main = branch("Pusat");
    const Branch south = branch("Selatan");
    cashbox("Cash");
    cashbox("QRIS");
    test::FaultProxy proxy(backend->baseAddress());
    for (const SheetCase& c : moneySheets()) {
        SCOPED_TRACE(c.name);
        FinancialScreen* screen = open();
        c.open(screen);
        ASSERT_TRUE(waitFor([&] { return inSheet(c.sheet) != nullptr; }));
        // One above the 5000000000 limit.
        inSheet<AmountField>(c.amountField)->setText(QStringLiteral("5000000001"));
        setApiBaseAddress(proxy.baseAddress());
        const std::size_t seen = proxy.allRequests().size();
        // The previous case left the same message, so it is dismissed to make the wait see a fresh
        // one.
        if (SnackBar* earlier = SnackBar::current(window.get())) earlier->dismiss();
        click(inSheet(c.save));
        ASSERT_TRUE(waitFor([&] { return snackText(window.get()) == "Nominal maksimal Rp 5.000.000.000"; }));
        // The refusal happens on the sheet: the proxy records no new request.
        EXPECT_EQ(proxy.allRequests().size(), seen);
        EXPECT_EQ(inSheet<AmountField>(c.amountField)->text(), "5000000001") << "the sheet keeps what was typed";
        setApiBaseAddress(backend->baseAddress());
    }
    EXPECT_TRUE(transactionsOf(main).empty());
    EXPECT_TRUE(transactionsOf(south).empty());
}

} // namespace
} // namespace finance_test
