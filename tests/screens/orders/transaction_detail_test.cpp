// The transaction detail against the local back end: what it shows and offers, reprint and share,
// and returns, also when a request of the chain fails (through the fault-injecting proxy).
#include "orders_fixture.h"
#include "screens/orders/return_chain.h"
#include "screens/orders/transaction_detail_rules.h"
#include "screens/orders/transaction_detail_screen.h"
#include "services/printing/printer_service.h"
#include "support/child_environment.h"
#include "support/fake_printer_link.h"
#include "utils/preferences.h"
#include "widgets/dialogs.h"
#include "support/screen_hooks.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryFile>

using orders_test::line;
using orders_test::waitFor;

namespace {

using LineKey = std::tuple<int, QString, int, double, double, double>;

// Reduces a sale to one tuple per item (menu id, name, quantity, price, hpp, profit) so that whole
// sets of stored lines can be compared with EXPECT_EQ; any other item field is left out of the
// comparison.
std::vector<LineKey> lineKeys(const Transaction& sale)
{
    std::vector<LineKey> keys;
    for (const auto& l : sale.items) keys.emplace_back(l.menuItemId, l.menuName, l.quantity, l.price, l.hpp, l.profit);
    // Sorting makes the comparison independent of the order in which the back end or the screen
    // lists the items.
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Each test runs on the orders fixture with a recording printer link and share sheet installed in
// place of the process-wide instances, so reprints and shares end up in `link` and `sheet`, where
// the tests inspect them.
class DetailTest : public orders_test::OrdersFixture {
protected:
    void SetUp() override
    {
        OrdersFixture::SetUp();
        // The instances in place before the test are kept so that TearDown can put them back.
        _previousLink = PrinterLink::instance();
        _previousSheet = ShareSheet::instance();
        link = std::make_shared<test::FakePrinterLink>();
        sheet = std::make_shared<test::FakeShareSheet>();
        PrinterLink::setInstance(link);
        ShareSheet::setInstance(sheet);
    }

    void TearDown() override
    {
        OrdersFixture::TearDown();
        // Waits until every return chain has ended, including one left running by a page closed
        // mid-return, before the previous printer link and share sheet come back, so no chain
        // started by one test is still at work in the next.
        ASSERT_TRUE(waitFor([] { return runningReturns() == 0; }));
        PrinterLink::setInstance(_previousLink);
        ShareSheet::setInstance(_previousSheet);
    }

    // Opens the detail and waits for its tax-settings read, so that requests counted afterwards are
    // the ones under test.
    TransactionDetailScreen* open(const Transaction& sale)
    {
        // Counting the requests before the screen is pushed lets the wait below end on the
        // screen's own first request, whatever the fixture sent earlier.
        const int before = proxy->requestCount();
        auto* screen = new TransactionDetailScreen(sale);
        window->push(screen);
        EXPECT_TRUE(waitFor([&] { return proxy->requestCount() > before; }));
        // A further 50 ms of events lets the answer to that first request reach the screen before
        // the test inspects it.
        test::processEvents(std::chrono::milliseconds(50));
        return screen;
    }

    // Reads the sale back from the back end and blocks on the answer; this stored state is what
    // the tests compare against.
    Transaction stored(const Transaction& sale) { return test::await(readSaleAgain(sale)); }

    // Buttons come back in findChildren order, and the tests index them by line position, e.g.
    // plus[0] for the sale's first line.
    QList<QPushButton*> buttons(TransactionDetailScreen* screen, const char* name) const
    {
        return screen->findChildren<QPushButton*>(QString::fromLatin1(name));
    }

    // Enters the return mode, picks the quantities by the plus buttons and types the reason.
    void choose(TransactionDetailScreen* screen, const std::vector<int>& quantities, const QString& reason)
    {
        // Entering return mode only when the screen is not already in it lets choose run again on
        // a screen that stayed in return mode, as after a rolled-back return.
        if (!screen->isReturnMode()) click(screen->findChild<QPushButton*>(QStringLiteral("returnButton")));
        ASSERT_TRUE(screen->isReturnMode());
        const auto plus = buttons(screen, "returnPlus");
        // There is one plus button per line, so `quantities` needs exactly one entry per line;
        // e.g. {1, 0} clicks the first plus once and leaves the second line at 0.
        ASSERT_EQ(plus.size(), qsizetype(quantities.size()));
        for (std::size_t i = 0; i < quantities.size(); ++i)
            for (int n = 0; n < quantities[i]; ++n) click(plus[qsizetype(i)]);
        screen->findChild<QPlainTextEdit*>(QStringLiteral("returnReason"))->setPlainText(reason);
    }

    // Presses "Proses Return" and waits until the chain has ended and its dialog closed.
    void process(TransactionDetailScreen* screen)
    {
        click(screen->findChild<QPushButton*>(QStringLiteral("processReturnButton")));
        ASSERT_TRUE(waitFor([&] { return runningReturns() == 0 && !window->findChild<BlockingProgressDialog*>(); }));
    }

    // Closes the success dialog and answers its text.
    QString acceptSuccess()
    {
        // The lookup by name repeats until a visible dialog exists; if none appears, the EXPECT
        // records the failure and an empty text is returned, which then fails the caller's
        // comparison too.
        QDialog* dialog = nullptr;
        EXPECT_TRUE(waitFor([&] {
            dialog = window->findChild<QDialog*>(QStringLiteral("returnSuccessDialog"));
            return dialog && dialog->isVisible();
        }));
        if (!dialog) return {};
        const QString message = dialog->findChild<QLabel*>(QStringLiteral("returnSuccessText"))->text();
        dialog->accept();
        return message;
    }

    QString labelText(TransactionDetailScreen* screen, const char* name) const
    {
        // A missing label yields an empty string, so an absent label fails the comparison instead
        // of dereferencing null.
        auto* label = screen->findChild<QLabel*>(QString::fromLatin1(name));
        return label ? label->text() : QString();
    }

    // The tests set `reachable` and `writeSucceeds` on `link` and read its `writes`; `sheet`
    // collects each shared file with its name and bytes.
    std::shared_ptr<test::FakePrinterLink> link;
    std::shared_ptr<test::FakeShareSheet> sheet;

private:
    std::shared_ptr<PrinterLink> _previousLink;
    std::shared_ptr<ShareSheet> _previousSheet;
};

TEST_F(DetailTest, ShowsTheSaleWithItsSummaryAndOffersReturnByPermission)
{
    // Subtotal 2×15000 + 5000 = 35000 against a total of 32000, so the screen shows a discount of
    // 3000 ("-Rp 3.000"); the tax argument is 0, which is why no tax row is expected.
    Transaction sale = storeSale({line(1, "Fried Kwetiau (Spicy lv 1, No onion)", 2, 15000, 9000, 6000),
                                  line(2, "Es Teh", 1, 5000, 1000, 4000)},
                                 35000, 0, 32000, 13000);
    auto* screen = open(sale);
    // The number is the id padded to six digits, e.g. id 42 reads "#POS-000042".
    EXPECT_EQ(labelText(screen, "detailNumber"),
              QStringLiteral("#POS-") + QString::number(*sale.id).rightJustified(6, '0'));
    EXPECT_EQ(labelText(screen, "detailType"), QStringLiteral("Type: Take Away"));
    EXPECT_EQ(screen->findChildren<QWidget*>(QStringLiteral("orderItemCard")).size(), 2);
    // Only the first line has a bracketed part, yet two modifier labels are expected for the whole
    // sale.
    EXPECT_EQ(screen->findChildren<QLabel*>(QStringLiteral("itemModifier")).size(), 2);
    EXPECT_EQ(labelText(screen, "summarySubtotal"), QStringLiteral("Rp 35.000"));
    EXPECT_EQ(labelText(screen, "summaryDiscount"), QStringLiteral("-Rp 3.000"));
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("summaryTax")), nullptr);
    EXPECT_EQ(labelText(screen, "summaryTotal"), QStringLiteral("Rp 32.000"));
    EXPECT_NE(screen->findChild<QPushButton*>(QStringLiteral("returnButton")), nullptr);
    window->pop();

    // The permission list decides the button: with trx_return it is offered, with only trx_view it
    // is not; each pass signs in again and opens a new screen.
    for (const auto& [permissions, offered] :
         std::vector<std::pair<QString, bool>>{{QStringLiteral("pos_access,trx_return"), true},
                                               {QStringLiteral("pos_access,trx_view"), false}}) {
        signInAs(permissions);
        auto* employeeView = open(sale);
        EXPECT_EQ(employeeView->findChild<QPushButton*>(QStringLiteral("returnButton")) != nullptr, offered)
            << permissions.toStdString();
        window->pop();
    }
}

TEST_F(DetailTest, ReprintReportsAMissingPrinterAFailedWriteAndABadPaperSize)
{
    const Transaction sale = storeSale({line(1, "Nasi Goreng", 1, 20000)}, 20000, 0, 20000, 5000);
    // A saved default printer with 80 mm paper; no preference names its address yet.
    Json printer{{"name", "Kasir"},  {"address", "AA:BB:CC:DD:EE:FF"},
                 {"paper_size", 80}, {"copies", 1},
                 {"is_default", 1},  {"auto_print", 0}};
    test::await(ApiService::insertSavedPrinter(printer));
    auto* screen = open(sale);

    // Without a saved printer address in the preferences, the reprint ends in an error snack.
    hooks(screen)._reprintReceipt();
    EXPECT_TRUE(waitForSnack(QStringLiteral("Printer Bluetooth belum terhubung. Cek Pengaturan Printer.")));
    EXPECT_EQ(snackBar()->kind(), SnackBar::Error);

    Preferences::setString(PrinterService::savedPrinterKey, QStringLiteral("AA:BB:CC:DD:EE:FF"));
    // Once the address is stored and the recording link reports it reachable, the next reprint
    // produces exactly one write.
    link->reachable.insert(QStringLiteral("AA:BB:CC:DD:EE:FF"));
    hooks(screen)._reprintReceipt();
    ASSERT_TRUE(waitFor([&] { return link->writes.size() == 1; }));
    // The 80 mm layout: its rule lines are 48 characters wide.
    EXPECT_TRUE(link->writes[0].contains(QByteArray(48, '-')));

    // The same reprint with a failing write is reported with the "Gagal mencetak: " prefix
    // followed by the error.
    link->writeSucceeds = false;
    hooks(screen)._reprintReceipt();
    ASSERT_TRUE(
        waitFor([&] { return snackBar() && snackBar()->text().startsWith(QStringLiteral("Gagal mencetak: ")); }));

    // The saved-printer list now comes back with a paper size of 80.5, which the read refuses
    // because paper_size must be a whole number; that refusal ends up in the reprint's error
    // snack.
    proxy->answerWhere([](const test::RawRequest& r) { return r.path.endsWith("/saved_printers"); },
                       {200,
                        "application/json",
                        R"({"success":true,"data":[{"id":1,"is_default":1,"paper_size":80.5}],"message":"ok"})",
                        {}});
    // Dismissing the previous failure snack makes the following wait match only the snack raised
    // by this reprint.
    SnackBar::current(window.get())->dismiss();
    hooks(screen)._reprintReceipt();
    EXPECT_TRUE(waitForSnack(
        QStringLiteral("Gagal mencetak: Data tidak sesuai format (\"paper_size\" must be a whole number)")));
}

TEST_F(DetailTest, SharesThePdfOfTheRemainingLines)
{
    // The second line is already returned (its name starts with "[RETUR] ") and the status is
    // partly returned; only the first line belongs on the shared receipt.
    const Transaction sale = storeSale({line(1, "Nasi Goreng", 1, 20000), line(2, "[RETUR] Es Jeruk", 1, 8000)}, 20000,
                                       0, 20000, 5000, QStringLiteral("Dikembalikan Sebagian"));
    auto* screen = open(sale);
    hooks(screen)._shareReceipt();
    ASSERT_TRUE(waitFor([&] { return sheet->shared.size() == 1; }));
    // The file name uses the same six-digit padded id as the screen number.
    EXPECT_EQ(sheet->shared[0].fileName, QStringLiteral("Struk_POS-%1.pdf").arg(*sale.id, 6, 10, QLatin1Char('0')));
    QTemporaryFile pdf;
    ASSERT_TRUE(pdf.open());
    // The shared bytes go to a temporary file, flushed so that the pdftotext child process sees
    // all of them; its standard output is then searched for the line names.
    pdf.write(sheet->shared[0].bytes);
    pdf.flush();
    QProcess text;
    text.setProcessEnvironment(test::childProcessEnvironment());
    text.start(QStringLiteral("pdftotext"), {pdf.fileName(), QStringLiteral("-")});
    // The child process gets up to 30 seconds.
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString content = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(content.contains(QStringLiteral("Nasi Goreng")));
    EXPECT_FALSE(content.contains(QStringLiteral("Es Jeruk"))) << "returned lines are not on the receipt";
}

TEST_F(DetailTest, ReturnModeStepsSelectAllAndReason)
{
    // Lines A 2×10000 and B 3×5000 add up to the 35000 that select-all reaches below.
    const Transaction sale = storeSale({line(1, "A", 2, 10000), line(2, "B (Pedas)", 3, 5000)}, 35000, 0, 35000, 0);
    auto* screen = open(sale);
    click(screen->findChild<QPushButton*>(QStringLiteral("returnButton")));
    ASSERT_TRUE(screen->isReturnMode());
    EXPECT_EQ(screen->title(), QStringLiteral("Return Pesanan"));
    auto* process = screen->findChild<QPushButton*>(QStringLiteral("processReturnButton"));
    // With every quantity at 0 the process button is off, and so is each minus button.
    EXPECT_FALSE(process->isEnabled());
    auto minus = buttons(screen, "returnMinus");
    auto plus = buttons(screen, "returnPlus");
    EXPECT_FALSE(minus[0]->isEnabled());
    click(plus[0]);
    click(plus[0]);
    // Two clicks reach line A's quantity of 2, where its plus turns off; the return total is then
    // 2×10000 = 20000.
    EXPECT_FALSE(plus[0]->isEnabled()) << "at the line's quantity";
    EXPECT_TRUE(minus[0]->isEnabled());
    EXPECT_TRUE(process->isEnabled());
    EXPECT_EQ(labelText(screen, "returnTotal"), QStringLiteral("Rp 20.000"));

    click(screen->findChild<QPushButton*>(QStringLiteral("selectAllButton")));
    // Select-all sets each line to its full quantity, {2, 3}, giving 2×10000 + 3×5000 = 35000.
    EXPECT_EQ(screen->returnQuantities(), (std::vector<int>{2, 3}));
    EXPECT_EQ(labelText(screen, "returnTotal"), QStringLiteral("Rp 35.000"));

    // A blank reason sends nothing.
    screen->findChild<QPlainTextEdit*>(QStringLiteral("returnReason"))->setPlainText(QStringLiteral("   \n "));
    // Resetting the proxy zeroes its request count, and the 100 ms of events after the snack give
    // any stray request time to arrive before the count is checked.
    proxy->reset();
    click(process);
    EXPECT_TRUE(waitForSnack(QStringLiteral("Alasan retur harus diisi")));
    test::processEvents(std::chrono::milliseconds(100));
    EXPECT_EQ(proxy->requestCount(), 0);

    // Leaving and entering again: quantities back to 0, the reason kept.
    screen->findChild<QPlainTextEdit*>(QStringLiteral("returnReason"))->setPlainText(QStringLiteral("Basi"));
    // The app bar's back button leaves return mode, which puts every quantity back to 0 while the
    // typed reason stays.
    screen->appBar()->findChild<QToolButton*>(QStringLiteral("backButton"))->click();
    EXPECT_FALSE(screen->isReturnMode());
    EXPECT_EQ(screen->returnQuantities(), (std::vector<int>{0, 0}));
    click(screen->findChild<QPushButton*>(QStringLiteral("returnButton")));
    EXPECT_EQ(screen->findChild<QPlainTextEdit*>(QStringLiteral("returnReason"))->toPlainText(),
              QStringLiteral("Basi"));
    EXPECT_EQ(labelText(screen, "returnTotal"), QStringLiteral("Rp 0"));
}

// One stored-return case: the sale to store (lines, subtotal, tax, total, profit, status), the
// quantity chosen per line, the stored lines expected afterwards, the expected return amounts and
// the success message.
struct StoredCase {
    const char* name;
    std::vector<TransactionItem> lines;
    double subtotal, tax, total, profit;
    QString status;
    std::vector<int> chosen;
    std::vector<LineKey> after;
    ReturnAmounts amounts;
    const char* message;
};

TEST_F(DetailTest, ReturnsRewriteTheStoredSale)
{
    const QString partly = QStringLiteral("Dikembalikan Sebagian");
    // Across the cases a returned quantity leaves its line and shows up on a "[RETUR] " line with
    // the same menu id, price and hpp and a profit of 0; when that line exists already its
    // quantity grows (SecondReturn, 1 to 2), and the two variants of menu item 3 stay apart
    // (TwoVariants).
    const std::vector<StoredCase> cases{
        {"SingleLine",
         {line(1, "Nasi Goreng", 3, 10000, 6000, 4000), line(2, "Es Teh", 1, 5000, 1000, 4000)},
         35000,
         0,
         35000,
         16000,
         "Selesai",
         {1, 0},
         {{1, "Nasi Goreng", 2, 10000, 6000, 4000},
          {1, "[RETUR] Nasi Goreng", 1, 10000, 6000, 0},
          {2, "Es Teh", 1, 5000, 1000, 4000}},
         {partly, 25000, 25000, 12000},
         "Dana sebesar Rp 10.000 berhasil diretur."},
        {"SecondReturn",
         {line(1, "Nasi Goreng", 2, 10000, 6000, 4000), line(1, "[RETUR] Nasi Goreng", 1, 10000, 6000, 0)},
         20000,
         0,
         20000,
         8000,
         partly,
         {1},
         {{1, "Nasi Goreng", 1, 10000, 6000, 4000}, {1, "[RETUR] Nasi Goreng", 2, 10000, 6000, 0}},
         {partly, 10000, 10000, 4000},
         "Dana sebesar Rp 10.000 berhasil diretur."},
        {"TwoVariants",
         {line(3, "Es Teh (Less sugar)", 2, 5000, 1000, 4000), line(3, "Es Teh", 3, 5000, 1000, 4000)},
         25000,
         0,
         25000,
         20000,
         "Selesai",
         {1, 0},
         {{3, "Es Teh", 3, 5000, 1000, 4000},
          {3, "Es Teh (Less sugar)", 1, 5000, 1000, 4000},
          {3, "[RETUR] Es Teh (Less sugar)", 1, 5000, 1000, 0}},
         {partly, 20000, 20000, 16000},
         "Dana sebesar Rp 5.000 berhasil diretur."},
        {"TaxedAllBack",
         {line(1, "Nasi Goreng", 2, 10000, 6000, 4000)},
         20000,
         2000,
         22000,
         8000,
         "Selesai",
         {2},
         {{1, "[RETUR] Nasi Goreng", 2, 10000, 6000, 0}},
         {QStringLiteral("Full Retur"), 0, 0, 0},
         "Dana sebesar Rp 22.000 berhasil diretur."},
    };
    for (const StoredCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new sale is stored for each case, so one case's return cannot affect the next.
        const Transaction sale = storeSale(c.lines, c.subtotal, c.tax, c.total, c.profit, c.status);
        auto* screen = open(sale);
        choose(screen, c.chosen, QStringLiteral("Salah pesan"));
        process(screen);
        EXPECT_EQ(acceptSuccess(), QString::fromUtf8(c.message));
        const Transaction after = stored(sale);
        std::vector<LineKey> expected = c.after;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(lineKeys(after), expected);
        // The amounts fall by the returned price and profit, e.g. SingleLine returns one Nasi
        // Goreng of 10000 with profit 4000, so 35000/35000/16000 become 25000/25000/12000;
        // returning everything (TaxedAllBack) gives "Full Retur" with zeros, while its message of
        // Rp 22.000 includes the 2000 tax.
        EXPECT_EQ(returnAmounts(after), c.amounts);
        EXPECT_EQ(after.taxAmount, c.tax) << "the stored tax stays";
        // The screen shows what is stored now, in normal mode with the reason cleared.
        EXPECT_FALSE(screen->isReturnMode());
        EXPECT_EQ(lineKeys(screen->transaction()), expected);
        // Return stays offered unless the status is "Full Retur", as in TaxedAllBack.
        EXPECT_EQ(screen->returnOffered(), c.amounts.status != QStringLiteral("Full Retur"));
        window->pop();
    }
}

TEST_F(DetailTest, AFailedRequestLeavesTheSaleAsItWas)
{
    // Returning from two menu items: 1 range read, then per item a delete and two inserts, then the
    // amounts (8). Every write can fail, refused or applied with its answer lost.
    for (const auto fault : {test::FaultProxy::Fault::Refuse, test::FaultProxy::Fault::DropReply}) {
        // Request 1 is the read, so n = 2..8 covers each write of the chain, and every n gets a
        // freshly stored sale.
        for (int n = 2; n <= 8; ++n) {
            SCOPED_TRACE(testing::Message()
                         << "request " << n << (fault == test::FaultProxy::Fault::Refuse ? " refused" : " dropped"));
            const Transaction sale = storeSale({line(1, "Nasi Goreng", 3, 10000, 6000, 4000),
                                                line(2, "Es Teh (Less sugar)", 2, 5000, 1000, 4000)},
                                               40000, 0, 40000, 20000);
            // The reference state is read before the proxy reset, so this read is not counted
            // among the chain's requests.
            const Transaction before = stored(sale);
            proxy->reset();
            proxy->failRequest(n, fault);
            // The chain runs directly, without the screen, returning one of each line.
            const ReturnOutcome outcome = test::await(runReturn(before, {1, 1}));
            // Resetting again clears the injected fault and the count before the read-back.
            proxy->reset();
            // Whether the write was refused or applied with its answer dropped, the outcome is
            // RolledBack with an error text, and the stored lines and amounts equal the reference.
            EXPECT_EQ(outcome.kind, ReturnOutcome::Kind::RolledBack);
            EXPECT_FALSE(outcome.error.isEmpty());
            const Transaction after = stored(sale);
            EXPECT_EQ(lineKeys(after), lineKeys(before));
            EXPECT_EQ(returnAmounts(after), returnAmounts(before));
        }
    }
}

TEST_F(DetailTest, TheScreenShowsARolledBackReturnAndKeepsTheReason)
{
    const Transaction sale = storeSale({line(1, "Nasi Goreng", 3, 10000, 6000, 4000),
                                        line(2, "Es Teh (Less sugar)", 2, 5000, 1000, 4000)},
                                       40000, 0, 40000, 20000);
    const Transaction before = stored(sale);
    auto* screen = open(sale);
    choose(screen, {1, 1}, QStringLiteral("Salah pesan"));
    proxy->reset();
    // Counted as in the previous test (1 the read, 2 to 4 the first item, 5 to 7 the second, 8 the
    // amounts), request 6 is the first insert for the second item; it is applied but its answer is
    // dropped.
    proxy->failRequest(6, test::FaultProxy::Fault::DropReply);
    process(screen);
    EXPECT_EQ(lineKeys(stored(sale)), lineKeys(before));
    ASSERT_NE(snackBar(), nullptr);
    EXPECT_TRUE(snackBar()->text().startsWith(QStringLiteral("Gagal melakukan retur: ")))
        << snackBar()->text().toStdString();
    EXPECT_TRUE(snackBar()->text().endsWith(QStringLiteral(". Perubahan dibatalkan.")));
    EXPECT_EQ(snackBar()->kind(), SnackBar::Error);
    // After the rollback the screen stays in return mode with quantities at 0, the reason kept and
    // the stored lines shown again.
    ASSERT_TRUE(screen->isReturnMode());
    EXPECT_EQ(screen->returnQuantities(), (std::vector<int>{0, 0}));
    EXPECT_EQ(screen->findChild<QPlainTextEdit*>(QStringLiteral("returnReason"))->toPlainText(),
              QStringLiteral("Salah pesan"));
    EXPECT_EQ(lineKeys(screen->transaction()), lineKeys(before));
}

TEST_F(DetailTest, ARestoreThatFailsTooIsAnnouncedAndEndsReturns)
{
    const Transaction sale = storeSale({line(1, "Nasi Goreng", 3, 10000, 6000, 4000)}, 30000, 0, 30000, 12000);
    auto* screen = open(sale);
    choose(screen, {1}, QStringLiteral("Salah pesan"));
    proxy->reset();
    // Read, delete, then the first insert fails, and so does the restore's delete.
    proxy->failRequest(3, test::FaultProxy::Fault::Refuse);
    proxy->failRequest(4, test::FaultProxy::Fault::Refuse);
    click(screen->findChild<QPushButton*>(QStringLiteral("processReturnButton")));
    QDialog* warning = nullptr;
    // The warning is found as any visible AppDialog that holds a dialogText label, whatever its
    // object name.
    ASSERT_TRUE(waitFor([&] {
        for (auto* dialog : window->findChildren<AppDialog*>())
            if (dialog->isVisible() && dialog->findChild<QLabel*>(QStringLiteral("dialogText"))) warning = dialog;
        return warning != nullptr;
    }));
    EXPECT_EQ(warning->findChild<QLabel*>(QStringLiteral("dialogText"))->text(),
              QStringLiteral(
                  "Retur gagal dan data transaksi mungkin tidak lengkap. Buka ulang transaksi dan periksa."));
    warning->accept();
    // After the warning the screen offers no return at all: it is out of return mode,
    // returnOffered is false and the return button is gone.
    EXPECT_FALSE(screen->isReturnMode());
    EXPECT_FALSE(screen->returnOffered());
    EXPECT_EQ(screen->findChild<QPushButton*>(QStringLiteral("returnButton")), nullptr);
}

TEST_F(DetailTest, AnotherClientsReturnMakesTheScreenReloadAndWriteNothing)
{
    const Transaction sale = storeSale({line(1, "Nasi Goreng", 3, 10000, 6000, 4000)}, 30000, 0, 30000, 12000);
    auto* screen = open(sale);
    // A return from another client: the chain runs directly on the same sale while the screen
    // still holds the old copy with 3 Nasi Goreng.
    const ReturnOutcome elsewhere = test::await(runReturn(sale, {1}));
    ASSERT_EQ(elsewhere.kind, ReturnOutcome::Kind::Done);
    const Transaction afterFirst = stored(sale);

    // Choosing 2 is still allowed by the screen's stale quantity of 3.
    choose(screen, {2}, QStringLiteral("Salah pesan"));
    proxy->reset();
    process(screen);
    EXPECT_TRUE(waitForSnack(QStringLiteral("Transaksi telah berubah. Data dimuat ulang.")));
    EXPECT_EQ(snackBar()->kind(), SnackBar::Warning);
    // The screen's chain sends only its read, finds the sale changed and writes nothing; the
    // stored and the shown lines both equal the state after the first return.
    EXPECT_EQ(proxy->requestCount(), 1) << "only the fresh read";
    EXPECT_EQ(lineKeys(stored(sale)), lineKeys(afterFirst));
    EXPECT_EQ(lineKeys(screen->transaction()), lineKeys(afterFirst));
    // There is a single quantity entry, although the reloaded sale holds both the kept line and
    // the "[RETUR] " line.
    EXPECT_EQ(screen->returnQuantities(), (std::vector<int>{0}));
}

TEST_F(DetailTest, ClosingThePageMidReturnStillCompletesIt)
{
    const Transaction sale = storeSale({line(1, "Nasi Goreng", 3, 10000, 6000, 4000)}, 30000, 0, 30000, 12000);
    auto* screen = open(sale);
    choose(screen, {1}, QStringLiteral("Salah pesan"));
    proxy->reset();
    click(screen->findChild<QPushButton*>(QStringLiteral("processReturnButton")));
    // At least two requests means the read and the first write have gone out, so the page closes
    // with the chain under way.
    ASSERT_TRUE(waitFor([&] { return proxy->requestCount() >= 2; }));
    window->pop();
    ASSERT_TRUE(waitFor([] { return runningReturns() == 0; }));
    const Transaction after = stored(sale);
    // The chain still finishes: the status is partly returned and the total is 30000 − 10000 =
    // 20000.
    EXPECT_EQ(after.status, QStringLiteral("Dikembalikan Sebagian"));
    EXPECT_EQ(after.total, 20000);
}

} // namespace
