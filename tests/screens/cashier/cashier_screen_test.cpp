// The cashier against the demo restaurant on the local back end: what a load chooses, ringing up
// a sale with modifiers and cash, the stored sale with its stock and points, the payment sheet's
// rules, duplicate protection and the failures before and after the sale is stored.
#include "screens/home/home_fixture.h"

#include "screens/cashier/cashier_menu_grid.h"
#include "support/escpos_stream.h"
#include "screens/cashier/cashier_order_panel.h"
#include "screens/cashier/cashier_rules.h"
#include "screens/cashier/cashier_screen.h"
#include "services/unclear_sales.h"
#include "screens/orders/transaction_detail_screen.h"
#include "services/printing/printer_service.h"
#include "services/network_module.h"
#include "services/printing/thermal_receipt.h"
#include "screens/cashier/sale_chain.h"
#include "support/fake_printer_link.h"
#include "support/fault_proxy.h"
#include "support/module_guard.h"
#include "support/screen_hooks.h"
#include "support/whole_text.h"
#include "utils/format.h"
#include "utils/preferences.h"
#include "widgets/dialogs.h"
#include "write_notices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <csignal>

using home_test::waitFor;

namespace {

class CashierScreenTest : public home_test::HomeFixture {
protected:
    void SetUp() override
    {
        HomeFixture::SetUp();
        link = std::make_shared<test::FakePrinterLink>();
        PrinterLink::setInstance(link);
        shareSheet = std::make_shared<test::FakeShareSheet>();
        ShareSheet::setInstance(shareSheet);
        SignedInState::writeOwnerSignIn(userId);
        const auto branches = activeBranches();
        ASSERT_FALSE(branches.empty());
        branch = branches.front();
        BranchProvider::setActiveBranch(*branch.id, branch.name);
    }

    void TearDown() override
    {
        if (paused) ::kill(static_cast<pid_t>(backend->processId()), SIGCONT);
        HomeFixture::TearDown();
        PrinterLink::setInstance(nullptr);
        ShareSheet::setInstance(nullptr);
    }

    CashierScreen* openCashier(std::optional<QString> table = std::nullopt, int width = 1280)
    {
        window->resize(width, 800);
        auto* screen = new CashierScreen(userId, std::move(table), true);
        window->clearAndPush(screen);
        cashier = screen;
        EXPECT_TRUE(waitFor([screen] { return !screen->isLoading(); }));
        return screen;
    }

    int menuIndex(const QString& name) const
    {
        const auto& items = cashier->menuItems();
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].name == name) return static_cast<int>(i);
        ADD_FAILURE() << "no menu item " << name.toStdString();
        return -1;
    }

    // Presses the "+ ADD" strip of an item's card, as the cashier does.
    void tapAdd(const QString& name)
    {
        auto* grid = find<MenuGrid>("menuGrid");
        ASSERT_NE(grid, nullptr);
        const int index = menuIndex(name);
        const auto& shown = cashier->filteredMenuItems();
        const auto row = std::find(shown.begin(), shown.end(), index) - shown.begin();
        ASSERT_LT(row, static_cast<std::ptrdiff_t>(shown.size()));
        grid->scrollTo(grid->model()->index(static_cast<int>(row), 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->addButtonRect(static_cast<int>(row)).center());
    }

    void addPlain(const QString& name, int times = 1)
    {
        for (int i = 0; i < times; ++i) {
            const auto before = units();
            tapAdd(name);
            ASSERT_TRUE(waitFor([&] { return units() == before + 1; })) << name.toStdString();
        }
    }

    int units() const
    {
        int n = 0;
        for (const CartItem& line : cashier->cart()) n += line.quantity;
        return n;
    }

    QWidget* visibleNamed(const char* name) const
    {
        for (QWidget* w : window->findChildren<QWidget*>(QString::fromLatin1(name)))
            if (w->isVisible()) return w;
        return nullptr;
    }

    QPushButton* buttonWithText(const char* objectName, const QString& text) const
    {
        for (auto* b : window->findChildren<QPushButton*>(QString::fromLatin1(objectName)))
            if (b->text() == text && b->isVisible()) return b;
        return nullptr;
    }

    QString sheetText(const char* name) const { return window->findChild<QLabel*>(QString::fromLatin1(name))->text(); }

    // Opens the payment sheet from the side panel's pay button.
    void openPaymentSheet()
    {
        // A sheet just paid slides away for a moment, its buttons still shown but dead: the
        // buttons looked for must be the new sheet's.
        ASSERT_TRUE(waitFor([&] { return visibleNamed("paymentSheet") == nullptr; }));
        click(find<QPushButton>("payButton"));
        ASSERT_TRUE(waitFor([&] { return visibleNamed("paymentPay") != nullptr; }));
    }

    void chooseMethod(const QString& name)
    {
        QPushButton* chip = buttonWithText("methodChip", name);
        ASSERT_NE(chip, nullptr) << name.toStdString();
        chip->click();
    }

    // "Bayar" in the side panel, the method in the sheet (cash: "Uang Pas"), "Bayar" in the sheet.
    void pay(const QString& method)
    {
        openPaymentSheet();
        chooseMethod(method);
        if (QPushButton* exact = buttonWithText("quickCash", QStringLiteral("Uang Pas"))) exact->click();
        click(visibleNamed("paymentPay"));
    }

    // The dialog named `dialogName`, once it shows; the texts of its labels named `textName` in `texts`.
    AppDialog* waitForNotice(const char* dialogName, const char* textName, QStringList& texts)
    {
        AppDialog* dialog = nullptr;
        // A notice answered before may linger hidden until it is deleted: the shown one is looked for.
        EXPECT_TRUE(waitFor([&] {
            dialog = qobject_cast<AppDialog*>(visibleNamed(dialogName));
            return dialog != nullptr;
        }));
        texts.clear();
        if (dialog)
            for (auto* label : dialog->findChildren<QLabel*>(QString::fromLatin1(textName))) texts << label->text();
        return dialog;
    }
    // The notice of earlier unclear sales, once it shows.
    AppDialog* waitForEarlierSales(QStringList& texts)
    {
        return waitForNotice("earlierSaleDialog", "earlierSaleText", texts);
    }

    bool waitForUnclearEnd()
    {
        return waitFor([&] {
            return snackBar() && snackBar()->text().startsWith(QStringLiteral("Transaksi belum tentu tersimpan"));
        });
    }

    static bool isSalePost(const test::RawRequest& r) { return r.method == "POST" && r.path.endsWith("/transactions"); }
    static bool isSaleRead(const test::RawRequest& r) { return r.method == "GET" && r.path.endsWith("/transactions"); }
    // The look-ups of an unclear sale: the question about its key, or a read-back.
    static bool isLookUp(const test::RawRequest& r)
    {
        return isSaleRead(r) || (r.method == "POST" && r.path.endsWith("/settle_idempotency_key"));
    }
    static test::RawHttpServer::Reply busyReply()
    {
        test::RawHttpServer::Reply busy;
        busy.status = 503;
        busy.body = R"({"success":false,"data":null,"message":"sibuk"})";
        return busy;
    }

    // A payment whose sale `fault` meets at every attempt, while its look-ups find the back end
    // busy: it ends not known, and the proxy forgets its faults. The cashier's later payments
    // pause only briefly between attempts too.
    void payUnclear(test::FaultProxy& proxy, const QString& method,
                    test::FaultProxy::Fault fault = test::FaultProxy::Fault::DropReply)
    {
        hooks(cashier).shortenRetryPauses();
        proxy.failWhere(isSalePost, fault);
        proxy.answerWhere(isLookUp, busyReply());
        pay(method);
        ASSERT_TRUE(waitForUnclearEnd());
        proxy.reset();
    }

    // "Bayar" in the sheet with the back end paused: the sale waits for it.
    void payWhileTheBackEndIsPaused(const QString& method)
    {
        openPaymentSheet();
        chooseMethod(method);
        pauseBackend();
        click(window->findChild<QPushButton*>(QStringLiteral("paymentPay")));
    }

    // The notice's text for an earlier sale found stored: its number and what it was.
    static QStringList toldStored(const Transaction& sale)
    {
        return {QStringLiteral("Transaksi sebelumnya ternyata tersimpan (%1): %2.")
                    .arg(transactionNumber(sale.id), saleSummary(sale))};
    }

    // A table's cashier pushed over a page of its own, as the table board opens it.
    CashierScreen* openTableCashierOverAPage(const QString& table)
    {
        window->clearAndPush(new Page(QStringLiteral("Meja")));
        auto* screen = new CashierScreen(userId, table, true);
        window->push(screen);
        cashier = screen;
        EXPECT_TRUE(waitFor([screen] { return !screen->isLoading(); }));
        return screen;
    }

    // At a table's cashier over a page: an Es Teh Manis stored with every answer lost and nothing
    // known of it, then the cart cleared and a Kopi Susu rung up. The tea, as stored.
    Transaction unclearTeaThenCoffeeAtATable(test::FaultProxy& proxy)
    {
        setApiBaseAddress(proxy.baseAddress());
        const QString table = tableName(test::await(ApiService::getTables(userId, *branch.id)).front());
        openTableCashierOverAPage(table);
        addPlain(QStringLiteral("Es Teh Manis"));
        payUnclear(proxy, QStringLiteral("QRIS"));
        const Transaction first = newestSale();
        click(find<QPushButton>("clearButton"));
        addPlain(QStringLiteral("Kopi Susu"));
        return first;
    }

    // The notice over the page in front, once it shows.
    AppDialog* waitForWriteNotice(QStringList& texts) { return waitForNotice("writeNotice", "writeNoticeText", texts); }

    AppDialog* waitForSuccess()
    {
        AppDialog* dialog = nullptr;
        EXPECT_TRUE(waitFor([&] {
            dialog = window->findChild<AppDialog*>(QStringLiteral("successDialog"));
            return dialog && dialog->isVisible();
        }));
        return dialog;
    }

    QString dialogText(AppDialog* dialog, const char* name) const
    {
        auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(name));
        return label ? label->text() : QString();
    }

    std::vector<Transaction> branchSales() const
    {
        return test::await(ApiService::getTransactionsByBranchId(*branch.id));
    }

    Transaction newestSale() const
    {
        const auto sales = branchSales();
        return *std::max_element(sales.begin(), sales.end(),
                                 [](const Transaction& a, const Transaction& b) { return *a.id < *b.id; });
    }

    MenuItem storedItem(const QString& name) const
    {
        for (const MenuItem& item : test::await(ApiService::getMenuItemsByUserId(userId)))
            if (item.name == name) return item;
        ADD_FAILURE() << "no item " << name.toStdString();
        return {};
    }

    Customer storedCustomer(const QString& name) const
    {
        for (const Customer& c : test::await(ApiService::getCustomersByUserId(userId)))
            if (c.name == name) return c;
        ADD_FAILURE() << "no customer " << name.toStdString();
        return {};
    }

    void pauseBackend()
    {
        ::kill(static_cast<pid_t>(backend->processId()), SIGSTOP);
        paused = true;
    }
    void resumeBackend()
    {
        ::kill(static_cast<pid_t>(backend->processId()), SIGCONT);
        paused = false;
    }

    std::shared_ptr<test::FakePrinterLink> link;
    std::shared_ptr<test::FakeShareSheet> shareSheet;
    Branch branch;
    QPointer<CashierScreen> cashier;
    bool paused = false;
};

TEST_F(CashierScreenTest, LoadChoosesDineInTheFirstTableAndOffersOnlyActiveMethods)
{
    CashierScreen* screen = openCashier();
    ASSERT_TRUE(screen->selectedSalesTypeId());
    EXPECT_TRUE(screen->isDineIn()) << "the active \"Dine In\" is preferred";
    EXPECT_EQ(screen->selectedTableName(), QStringLiteral("Meja 1"));
    std::vector<QString> methods;
    for (const Json& m : screen->paymentMethods()) methods.push_back(recordName(m));
    EXPECT_EQ(methods, (std::vector<QString>{"Cash", "QRIS", "Transfer Bank"}));
    EXPECT_EQ(screen->selectedPaymentMethodId(), recordId(screen->paymentMethods().front()));
    EXPECT_EQ(screen->categories(), (QStringList{"Semua", "Makanan", "Minuman", "Snack"}));
    EXPECT_EQ(find<QLabel>("cashierName")->text(), QStringLiteral("PEMILIK DEMO"));
    EXPECT_EQ(screen->filteredMenuItems().size(), screen->menuItems().size());

    // Choosing Take Away drops the table; Dine In again takes the first one.
    auto* types = find<QComboBox>("salesTypeCombo");
    ASSERT_NE(types, nullptr);
    const int takeAway = types->findText(QStringLiteral("Take Away"));
    types->setCurrentIndex(takeAway);
    emit types->activated(takeAway);
    EXPECT_FALSE(screen->isDineIn());
    EXPECT_EQ(screen->selectedTableName(), std::nullopt);
    EXPECT_FALSE(find<QComboBox>("tableCombo")->isVisible());
    EXPECT_DOUBLE_EQ(screen->salesTypeFactor(), 1.1);
    screen->chooseTable(QStringLiteral("x"));
    screen->chooseSalesType(*recordId(screen->salesTypes().front()));
    EXPECT_EQ(screen->selectedTableName(), QStringLiteral("Meja 1"));
}

TEST_F(CashierScreenTest, OpenedForATableTakesDineInAndThatTable)
{
    // The first active type is not dine-in, so it is the default: it must not drop the table the
    // board chose.
    const auto types = test::await(ApiService::getSalesTypes(userId));
    ASSERT_EQ(types.size(), 2u);
    test::await(ApiService::updateSalesType(*recordId(types[0]), Json{{"name", "Bungkus"}}));
    test::await(ApiService::updateSalesType(*recordId(types[1]), Json{{"name", "dine in"}}));
    CashierScreen* screen = openCashier(QStringLiteral("Meja 3"));
    EXPECT_TRUE(screen->isDineIn());
    EXPECT_EQ(screen->selectedTableName(), QStringLiteral("Meja 3"));

    CashierScreen* unknown = openCashier(QStringLiteral("Meja 9"));
    EXPECT_EQ(unknown->selectedTableName(), QStringLiteral("Meja 1")) << "a table that is gone gives the first";
}

TEST_F(CashierScreenTest, RingsUpASaleWithAModifierAndCashAndStoresItWhole)
{
    CashierScreen* screen = openCashier();
    const int teaStock = storedItem(QStringLiteral("Es Teh Manis")).stock;
    const auto salesBefore = branchSales().size();

    // Nasi Goreng has modifiers: the dialog offers them and adds what is ticked.
    tapAdd(QStringLiteral("Nasi Goreng Spesial"));
    AppDialog* dialog = nullptr;
    ASSERT_TRUE(waitFor([&] {
        dialog = window->findChild<AppDialog*>(QStringLiteral("modifierDialog"));
        return dialog && dialog->isVisible();
    }));
    QCheckBox* spicy = nullptr;
    for (auto* option : dialog->findChildren<QCheckBox*>(QStringLiteral("modifierOption")))
        if (option->text().startsWith(QStringLiteral("Extra Pedas"))) spicy = option;
    ASSERT_NE(spicy, nullptr);
    EXPECT_TRUE(spicy->text().endsWith(QStringLiteral("+ Rp 2.000")));
    spicy->click();
    click(dialog->findChild<QPushButton*>(QStringLiteral("modifierAdd")));
    ASSERT_TRUE(waitFor([&] { return screen->cart().size() == 1; }));
    EXPECT_EQ(saleLineName(screen->cart()[0]), QStringLiteral("Nasi Goreng Spesial (Extra Pedas)"));

    addPlain(QStringLiteral("Es Teh Manis"), 2);
    ASSERT_EQ(screen->cart().size(), 2u);
    auto* list = find<CartListView>("cartList");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->plusRect(1).center());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->minusRect(1).center());
    EXPECT_EQ(screen->cart()[1].quantity, 2);
    // 27,000 + 2 × 5,000 with 10 % tax on top.
    EXPECT_DOUBLE_EQ(screen->amounts().totalToPay, 40700);
    EXPECT_EQ(find<QPushButton>("payButton")->text(), QStringLiteral("Bayar Rp 40.700"));
    EXPECT_EQ(find<QLabel>("totalTax")->text(), QStringLiteral("Rp 3.700"));

    openPaymentSheet();
    chooseMethod(QStringLiteral("Cash"));
    auto* field = window->findChild<QLineEdit*>(QStringLiteral("receivedField"));
    QTest::keyClicks(field, QStringLiteral("50000"));
    EXPECT_EQ(sheetText("changeLabel"), QStringLiteral("Kembalian"));
    EXPECT_EQ(sheetText("changeAmount"), QStringLiteral("Rp 9.300"));
    click(window->findChild<QPushButton*>(QStringLiteral("paymentPay")));

    AppDialog* success = waitForSuccess();
    ASSERT_NE(success, nullptr);
    EXPECT_EQ(dialogText(success, "successTotal"), QStringLiteral("Rp 40.700"));
    EXPECT_EQ(dialogText(success, "successCash"), QStringLiteral("Tunai: Rp 50.000"));
    EXPECT_EQ(dialogText(success, "successChange"), QStringLiteral("Kembali: Rp 9.300"));
    EXPECT_EQ(dialogText(success, "successTable"), QStringLiteral("Meja: Meja 1"));
    EXPECT_EQ(success->findChild<QLabel*>(QStringLiteral("successWarning")), nullptr);

    ASSERT_EQ(branchSales().size(), salesBefore + 1);
    const auto stored = std::make_optional(newestSale());
    EXPECT_EQ(stored->customerName, QStringLiteral("Guest"));
    EXPECT_EQ(stored->paymentMethod, QStringLiteral("Cash"));
    EXPECT_EQ(stored->tableNumber, QStringLiteral("Meja 1"));
    EXPECT_EQ(stored->status, QStringLiteral("Menunggu"));
    EXPECT_DOUBLE_EQ(stored->total, 40700);
    EXPECT_DOUBLE_EQ(stored->taxAmount, 3700);
    ASSERT_EQ(stored->items.size(), 2u);
    EXPECT_EQ(stored->items[0].menuName, QStringLiteral("Nasi Goreng Spesial (Extra Pedas)"));
    EXPECT_DOUBLE_EQ(stored->items[0].price, 27000);
    EXPECT_EQ(stored->items[1].quantity, 2);
    EXPECT_EQ(storedItem(QStringLiteral("Es Teh Manis")).stock, teaStock - 2);

    // No printer connected: "Print" says so, as the transaction detail does.
    click(success->findChild<QPushButton*>(QStringLiteral("successPrint")));
    EXPECT_TRUE(waitForSnack(QStringLiteral("Printer Bluetooth belum terhubung. Cek Pengaturan Printer.")));

    click(success->findChild<QPushButton*>(QStringLiteral("successClose")));
    ASSERT_TRUE(waitFor([&] { return screen->cart().empty() && !screen->isLoading(); }));
    EXPECT_EQ(screen->selectedPaymentMethodId(), recordId(screen->paymentMethods().front()))
        << "the next sale starts with the method used";
}

// "Share" comes first and may have the focus: Enter presses the highlighted "Tutup" all the same,
// while Space presses the button with the focus.
TEST_F(CashierScreenTest, EnterOnTheSuccessDialogPressesTutup)
{
    CashierScreen* screen = openCashier();
    addPlain(QStringLiteral("Kopi Susu"));
    pay(QStringLiteral("QRIS"));
    AppDialog* success = waitForSuccess();
    ASSERT_NE(success, nullptr);
    auto* print = success->findChild<QPushButton*>(QStringLiteral("successPrint"));
    auto* share = success->findChild<QPushButton*>(QStringLiteral("successShare"));
    ASSERT_TRUE(print && share);

    print->setFocus(Qt::TabFocusReason);
    QTest::keyClick(print, Qt::Key_Space);
    EXPECT_TRUE(waitForSnack(QStringLiteral("Printer Bluetooth belum terhubung. Cek Pengaturan Printer.")));
    EXPECT_EQ(snackBar()->parentWidget(), success) << "the message shows over the dialog, not behind it";
    EXPECT_TRUE(success->isVisible());

    const QPointer<AppDialog> open(success);
    share->setFocus(Qt::TabFocusReason);
    QTest::keyClick(share, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return screen->cart().empty() && (!open || !open->isVisible()); }));
    EXPECT_TRUE(shareSheet->shared.empty()) << "Enter shared the receipt";
}

TEST_F(CashierScreenTest, MemberPointsAreWrittenOnTheFreshBalance)
{
    Preferences::setBool(QStringLiteral("points_enabled_") + QString::number(userId), true);
    CashierScreen* screen = openCashier();
    addPlain(QStringLiteral("Ayam Goreng"), 2); // 36,000 + 3,600 tax
    const Customer budi = storedCustomer(QStringLiteral("Budi Santoso"));
    ASSERT_EQ(budi.points, 120);
    screen->chooseCustomer(budi);
    screen->setUsePoints(true);
    EXPECT_EQ(screen->amounts().pointsUsedFromBalance, 120);
    EXPECT_EQ(find<QLabel>("totalPoints")->text(), QStringLiteral("-Rp 12.000"));
    // Another till earned Budi points after this cashier loaded.
    test::await(ApiService::updateCustomer(budi.copyWith(200)));

    openPaymentSheet();
    chooseMethod(QStringLiteral("QRIS"));
    EXPECT_FALSE(visibleNamed("receivedField")) << "no cash field for a method that is not cash";
    click(window->findChild<QPushButton*>(QStringLiteral("paymentPay")));
    AppDialog* success = waitForSuccess();
    ASSERT_NE(success, nullptr);
    EXPECT_EQ(dialogText(success, "successPointsUsed"), QStringLiteral("📉 Poin Dipakai: -120 Pts"));
    EXPECT_EQ(dialogText(success, "successPointsEarned"), QStringLiteral("🎉 Poin Didapat: +39 Pts"));
    EXPECT_EQ(dialogText(success, "successCash"), QString()) << "no cash lines for QRIS";
    EXPECT_EQ(storedCustomer(QStringLiteral("Budi Santoso")).points, 200 + 39 - 120);
    click(success->findChild<QPushButton*>(QStringLiteral("successClose")));
    ASSERT_TRUE(waitFor([&] { return screen->cart().empty(); }));
    EXPECT_FALSE(screen->selectedCustomer());
    EXPECT_FALSE(screen->usePoints());
}

TEST_F(CashierScreenTest, ASecondPayDuringASlowRecordingStoresOneSale)
{
    CashierScreen* screen = openCashier();
    addPlain(QStringLiteral("Kopi Susu"));
    const auto salesBefore = branchSales().size();
    payWhileTheBackEndIsPaused(QStringLiteral("QRIS"));
    ASSERT_TRUE(waitFor([&] { return screen->isRecording() && !visibleNamed("paymentPay"); }));
    auto* status = find<QLabel>("recordingStatus");
    EXPECT_TRUE(status->isVisible()) << "a wait is never a spinner without words";
    EXPECT_EQ(status->text(), QStringLiteral("Menyimpan transaksi…"));
    auto* pay = find<QPushButton>("payButton");
    EXPECT_FALSE(pay->isEnabled());
    EXPECT_FALSE(find<QPushButton>("clearButton")->isEnabled());
    screen->increaseQuantity(0);
    EXPECT_EQ(screen->cart().front().quantity, 1) << "the cart is locked while its sale is stored";
    test::await(screen->showPaymentDialog());
    test::processEvents(std::chrono::milliseconds(300));
    EXPECT_EQ(visibleNamed("paymentPay"), nullptr) << "no second sheet while the sale is being stored";
    resumeBackend();
    AppDialog* success = waitForSuccess();
    ASSERT_NE(success, nullptr);
    EXPECT_EQ(branchSales().size(), salesBefore + 1);
    EXPECT_FALSE(status->isVisible());
    click(success->findChild<QPushButton*>(QStringLiteral("successClose")));
}

TEST_F(CashierScreenTest, AFailureAfterStorageStillShowsSuccessWithAWarningAndClears)
{
    Preferences::setBool(QStringLiteral("points_enabled_") + QString::number(userId), true);
    CashierScreen* screen = openCashier();
    addPlain(QStringLiteral("Ayam Goreng"));
    const Customer siti = storedCustomer(QStringLiteral("Siti Aminah"));
    screen->chooseCustomer(siti);
    // The member is deleted on another till: the points cannot be written.
    test::await(ApiService::deleteCustomer(*siti.id));
    const auto salesBefore = branchSales().size();
    openPaymentSheet();
    chooseMethod(QStringLiteral("QRIS"));
    click(window->findChild<QPushButton*>(QStringLiteral("paymentPay")));
    AppDialog* success = waitForSuccess();
    ASSERT_NE(success, nullptr);
    EXPECT_TRUE(dialogText(success, "successWarning").contains(QStringLiteral("Poin member belum diperbarui")));
    EXPECT_EQ(branchSales().size(), salesBefore + 1);
    click(success->findChild<QPushButton*>(QStringLiteral("successClose")));
    EXPECT_TRUE(waitFor([&] { return screen->cart().empty(); }));
}

TEST_F(CashierScreenTest, ALostAnswerIsNeverASecondSale)
{
    test::FaultProxy proxy(backend->baseAddress());
    setApiBaseAddress(proxy.baseAddress());
    CashierScreen* screen = openCashier();
    addPlain(QStringLiteral("Ayam Goreng"));
    const auto salesBefore = branchSales().size();
    auto isSalePost = [](const test::RawRequest& r) { return r.method == "POST" && r.path.endsWith("/transactions"); };

    // Every answer lost and the look-up refused: not known to be stored, the cart stays.
    proxy.failWhere(isSalePost, test::FaultProxy::Fault::DropReply);
    test::RawHttpServer::Reply busy;
    busy.status = 503;
    busy.body = R"({"success":false,"data":null,"message":"sibuk"})";
    proxy.answerWhere(isLookUp, busy);
    openPaymentSheet();
    chooseMethod(QStringLiteral("QRIS"));
    click(window->findChild<QPushButton*>(QStringLiteral("paymentPay")));
    // The cashier is told when the server has not answered and the sale is sent again.
    EXPECT_TRUE(waitFor([&] {
        auto* status = find<QLabel>("recordingStatus");
        return status->isVisible() && status->text() == SaleProgress::retrying(2, 4);
    }));
    ASSERT_TRUE(waitForUnclearEnd());
    EXPECT_TRUE(snackBar()->text().contains(QStringLiteral("menunggu"))) << "how long it waited in all";
    EXPECT_EQ(screen->cart().size(), 1u);
    EXPECT_FALSE(screen->isRecording());

    // "Bayar" on the unchanged sale is the same request: found stored, it is not sent again.
    proxy.reset();
    openPaymentSheet();
    chooseMethod(QStringLiteral("QRIS"));
    click(window->findChild<QPushButton*>(QStringLiteral("paymentPay")));
    AppDialog* success = waitForSuccess();
    ASSERT_NE(success, nullptr);
    EXPECT_EQ(branchSales().size(), salesBefore + 1);

    // A lost answer, the sale then known to be stored (the back end has echoed keys by now, so it
    // answers the same request again): success with a warning.
    click(success->findChild<QPushButton*>(QStringLiteral("successClose")));
    ASSERT_TRUE(waitFor([&] { return screen->cart().empty() && !screen->isLoading(); }));
    addPlain(QStringLiteral("Ayam Goreng"));
    int posts = 0;
    proxy.failWhere([&](const test::RawRequest& r) { return isSalePost(r) && ++posts == 1; },
                    test::FaultProxy::Fault::DropReply);
    openPaymentSheet();
    chooseMethod(QStringLiteral("QRIS"));
    click(window->findChild<QPushButton*>(QStringLiteral("paymentPay")));
    success = waitForSuccess();
    ASSERT_NE(success, nullptr);
    EXPECT_TRUE(dialogText(success, "successWarning").contains(SaleWarning::foundAfterLostReply));
    EXPECT_EQ(branchSales().size(), salesBefore + 2);
    click(success->findChild<QPushButton*>(QStringLiteral("successClose")));
    EXPECT_TRUE(waitFor([&] { return screen->cart().empty(); }));
}

// The most common order of a cafe: its answers lost though it was stored, the cart emptied with
// "−", and the next customer's identical order paid. That is a new sale, and the cashier learns,
// before it is stored, that the first one was stored after all. While the cart is that very order,
// every "Bayar" asks again, "Batal" first (Enter presses it), until the cashier goes on.
TEST_F(CashierScreenTest, TheNextCustomersSameOrderIsANewSaleAndTheFirstIsToldOf)
{
    test::FaultProxy proxy(backend->baseAddress());
    setApiBaseAddress(proxy.baseAddress());
    CashierScreen* screen = openCashier();
    const int teaStock = storedItem(QStringLiteral("Es Teh Manis")).stock;
    const auto salesBefore = branchSales().size();
    addPlain(QStringLiteral("Es Teh Manis"));
    payUnclear(proxy, QStringLiteral("Cash"));
    ASSERT_EQ(branchSales().size(), salesBefore + 1);
    const Transaction first = newestSale();

    auto* list = find<CartListView>("cartList");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->minusRect(0).center());
    ASSERT_TRUE(screen->cart().empty());
    addPlain(QStringLiteral("Es Teh Manis"));
    for (int press = 0; press < 3; ++press) {
        pay(QStringLiteral("Cash"));
        QStringList told;
        AppDialog* notice = waitForEarlierSales(told);
        ASSERT_NE(notice, nullptr) << press;
        EXPECT_EQ(told, press == 0 ? toldStored(first) : QStringList()) << "the earlier sale is told once";
        if (press == 0) {
            EXPECT_NE(notice->findChild<QPushButton*>(QStringLiteral("earlierSaleOpen")), nullptr);
        }
        // The same order: said plainly, and Enter does not pay it twice.
        EXPECT_NE(notice->findChild<QLabel*>(QStringLiteral("sameOrderText")), nullptr) << press;
        EXPECT_TRUE(notice->findChild<QPushButton*>(QStringLiteral("earlierSaleCancel"))->isDefault()) << press;
        EXPECT_FALSE(notice->findChild<QPushButton*>(QStringLiteral("earlierSaleContinue"))->isDefault()) << press;
        EXPECT_EQ(branchSales().size(), salesBefore + 1) << "nothing sent before the cashier goes on";
        if (press == 2) {
            click(notice->findChild<QPushButton*>(QStringLiteral("earlierSaleContinue")));
            break;
        }
        if (press == 0) click(notice->findChild<QPushButton*>(QStringLiteral("earlierSaleCancel")));
        else QTest::keyClick(notice, Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return !screen->isRecording(); })) << press;
        EXPECT_EQ(screen->cart().size(), 1u) << "Batal keeps the cart";
    }

    AppDialog* success = waitForSuccess();
    ASSERT_NE(success, nullptr);
    ASSERT_EQ(branchSales().size(), salesBefore + 2);
    EXPECT_NE(newestSale().id, first.id);
    EXPECT_EQ(storedItem(QStringLiteral("Es Teh Manis")).stock, teaStock - 2) << "each sale's stock goes down once";
    click(success->findChild<QPushButton*>(QStringLiteral("successClose")));
    EXPECT_TRUE(waitFor([&] { return screen->cart().empty(); }));
}

// An unclear sale that never reached the back end, then a changed cart: while it cannot be looked
// for the cashier chooses; going on keeps the warning and looks again at the next payment, which
// says it was not stored. It is never stored.
TEST_F(CashierScreenTest, AnUnclearSaleThatWasNotStoredIsToldOfAndNeverStored)
{
    test::FaultProxy proxy(backend->baseAddress());
    setApiBaseAddress(proxy.baseAddress());
    CashierScreen* screen = openCashier();
    const auto salesBefore = branchSales().size();
    addPlain(QStringLiteral("Es Teh Manis"));
    payUnclear(proxy, QStringLiteral("QRIS"), test::FaultProxy::Fault::DropRequest);

    // The customer adds a coffee; the back end still cannot be asked.
    addPlain(QStringLiteral("Kopi Susu"));
    proxy.reset();
    proxy.answerWhere(isLookUp, busyReply());
    pay(QStringLiteral("QRIS"));
    QStringList told;
    AppDialog* notice = waitForEarlierSales(told);
    ASSERT_NE(notice, nullptr);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.front().contains(QStringLiteral("belum dapat dipastikan"))) << told.front().toStdString();
    auto* status = find<QLabel>("recordingStatus");
    EXPECT_FALSE(status->isVisible()) << "the check is done: its line is gone under the notice";
    auto salePosts = [&] { return std::count_if(proxy.allRequests().begin(), proxy.allRequests().end(), isSalePost); };
    const auto postsBefore = salePosts();

    // "Batal": nothing is sent, the cart stays, and "Bayar" again checks the earlier sale anew.
    click(notice->findChild<QPushButton*>(QStringLiteral("earlierSaleCancel")));
    ASSERT_TRUE(waitFor([&] { return !screen->isRecording(); }));
    EXPECT_EQ(salePosts(), postsBefore) << "the cashier chose not to go on: nothing sent";
    EXPECT_EQ(screen->cart().size(), 2u);
    EXPECT_FALSE(status->isVisible());
    EXPECT_TRUE(find<QPushButton>("payButton")->isEnabled());
    pay(QStringLiteral("QRIS"));
    notice = waitForEarlierSales(told);
    ASSERT_NE(notice, nullptr);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.front().contains(QStringLiteral("belum dapat dipastikan"))) << told.front().toStdString();
    click(notice->findChild<QPushButton*>(QStringLiteral("earlierSaleContinue")));
    AppDialog* success = waitForSuccess();
    ASSERT_NE(success, nullptr);
    EXPECT_TRUE(dialogText(success, "successWarning").contains(SaleWarning::earlierSaleUnknown));
    click(success->findChild<QPushButton*>(QStringLiteral("successClose")));
    ASSERT_TRUE(waitFor([&] { return screen->cart().empty() && !screen->isLoading(); }));

    proxy.reset();
    addPlain(QStringLiteral("Ayam Goreng"));
    pay(QStringLiteral("QRIS"));
    notice = waitForEarlierSales(told);
    ASSERT_NE(notice, nullptr);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.front().contains(QStringLiteral("tidak tersimpan di server"))) << told.front().toStdString();
    click(notice->findChild<QPushButton*>(QStringLiteral("earlierSaleContinue")));
    success = waitForSuccess();
    ASSERT_NE(success, nullptr);
    EXPECT_EQ(success->findChild<QLabel*>(QStringLiteral("successWarning")), nullptr);
    click(success->findChild<QPushButton*>(QStringLiteral("successClose")));

    EXPECT_EQ(branchSales().size(), salesBefore + 2) << "the order with the coffee and the next, never the first";
}

// After an unclear end, re-scanning the same member card and re-picking the same sales type and
// table (a drop-down's entry chosen again) change nothing: the sale is still the same draft, whose
// earlier request is found stored, and nothing goes twice.
TEST_F(CashierScreenTest, AChoiceThatChangesNothingKeepsTheDraftAndItsSaleIsStoredOnce)
{
    test::FaultProxy proxy(backend->baseAddress());
    setApiBaseAddress(proxy.baseAddress());
    CashierScreen* screen = openCashier();
    addPlain(QStringLiteral("Ayam Goreng"));
    const Customer siti = storedCustomer(QStringLiteral("Siti Aminah"));
    screen->chooseCustomer(siti);
    const auto salesBefore = branchSales().size();
    payUnclear(proxy, QStringLiteral("QRIS"));

    screen->chooseCustomer(siti);
    ASSERT_TRUE(screen->selectedSalesTypeId());
    screen->chooseSalesType(*screen->selectedSalesTypeId());
    if (screen->selectedTableName()) screen->chooseTable(*screen->selectedTableName());
    auto salePosts = [&] { return std::count_if(proxy.allRequests().begin(), proxy.allRequests().end(), isSalePost); };
    const auto postsBefore = salePosts();
    pay(QStringLiteral("QRIS"));
    AppDialog* success = waitForSuccess();
    ASSERT_NE(success, nullptr);
    EXPECT_EQ(visibleNamed("earlierSaleDialog"), nullptr) << "the same sale, not an earlier one";
    EXPECT_TRUE(dialogText(success, "successWarning").contains(SaleWarning::foundAfterLostReply));
    EXPECT_EQ(salePosts(), postsBefore) << "found by its key, not sent again";
    EXPECT_EQ(branchSales().size(), salesBefore + 1);
    click(success->findChild<QPushButton*>(QStringLiteral("successClose")));
}

// While a sale waits for the back end, the choices beside the cart are locked as the cart is, and
// the cashier can stop waiting: the sale is kept as not known, and paying it again stores it once.
TEST_F(CashierScreenTest, TheCashierCanStopWaitingAndTheSaleIsKeptAndStoredOnce)
{
    CashierScreen* screen = openCashier();
    addPlain(QStringLiteral("Kopi Susu"));
    const auto salesBefore = branchSales().size();
    payWhileTheBackEndIsPaused(QStringLiteral("QRIS"));
    ASSERT_TRUE(waitFor([&] { return visibleNamed("stopWaitingButton") != nullptr; }));
    for (const char* choice : {"salesTypeCombo", "customerBlock", "scanMemberButton", "promoRow"})
        EXPECT_FALSE(find<QWidget>(choice)->isEnabled()) << choice;
    EXPECT_FALSE(find<QPushButton>("clearButton")->isEnabled());
    screen->chooseWalkIn(QStringLiteral("Andi"));
    EXPECT_TRUE(screen->customerName().isEmpty()) << "the pickers are locked while the sale is stored";

    click(visibleNamed("stopWaitingButton"));
    ASSERT_TRUE(waitForUnclearEnd());
    EXPECT_TRUE(snackBar()->text().contains(QStringLiteral("berhenti menunggu"))) << snackBar()->text().toStdString();
    EXPECT_FALSE(screen->isRecording());
    EXPECT_EQ(screen->cart().size(), 1u);
    EXPECT_TRUE(find<QWidget>("salesTypeCombo")->isEnabled());
    EXPECT_EQ(UnclearSales::instance().waiting().size(), 1u);

    resumeBackend();
    pay(QStringLiteral("QRIS"));
    AppDialog* success = waitForSuccess();
    ASSERT_NE(success, nullptr);
    EXPECT_EQ(branchSales().size(), salesBefore + 1);
    EXPECT_TRUE(UnclearSales::instance().waiting().empty());
    click(success->findChild<QPushButton*>(QStringLiteral("successClose")));
}

// A table's cashier closed while its sale is being saved: the sale is stored once, and the cashier
// is told on whatever page is in front, with its table, customer and amount.
TEST_F(CashierScreenTest, APaymentWhosePageIsGoneIsToldOnThePageInFront)
{
    WriteNotices notices(window.get(), UnclearSales::instance());
    const QString table = tableName(test::await(ApiService::getTables(userId, *branch.id)).front());
    CashierScreen* screen = openTableCashierOverAPage(table);
    const int teaStock = storedItem(QStringLiteral("Es Teh Manis")).stock;
    const auto salesBefore = branchSales().size();
    addPlain(QStringLiteral("Es Teh Manis"));
    payWhileTheBackEndIsPaused(QStringLiteral("QRIS"));
    ASSERT_TRUE(waitFor([&] { return screen->recordingStatus() == SaleProgress::saving; }));
    window->pop(); // back to the table board while "Menyimpan transaksi…"
    resumeBackend();

    QStringList told;
    AppDialog* notice = waitForWriteNotice(told);
    ASSERT_NE(notice, nullptr);
    const Transaction sale = newestSale();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.front().startsWith(QStringLiteral("Pembayaran tersimpan (%1)").arg(transactionNumber(sale.id))))
        << told.front().toStdString();
    for (const QString& part : {tableWithPrefix(table), sale.customerName, formatRupiah(sale.total)})
        EXPECT_TRUE(told.front().contains(part)) << part.toStdString();
    EXPECT_NE(notice->findChild<QPushButton*>(QStringLiteral("writeNoticeOpen")), nullptr);
    EXPECT_EQ(branchSales().size(), salesBefore + 1);
    EXPECT_EQ(storedItem(QStringLiteral("Es Teh Manis")).stock, teaStock - 1);
    click(notice->findChild<QPushButton*>(QStringLiteral("writeNoticeClose")));
    EXPECT_TRUE(waitFor([&] { return !UnclearSales::instance().hasUntold(userId); })) << "told once shown";
}

// A cashier closed while the earlier sales are checked before its payment: what the check found is
// not lost with it, but told over the page in front.
TEST_F(CashierScreenTest, WhatACheckFoundIsToldThoughItsCashierClosed)
{
    WriteNotices notices(window.get(), UnclearSales::instance());
    test::FaultProxy proxy(backend->baseAddress());
    const Transaction first = unclearTeaThenCoffeeAtATable(proxy);

    proxy.failWhere(isLookUp, test::FaultProxy::Fault::Hang);
    pay(QStringLiteral("QRIS"));
    ASSERT_TRUE(waitFor([&] { return cashier->recordingStatus() == SaleProgress::checkingEarlier; }));
    window->pop();
    proxy.reset();
    proxy.releaseHung(); // the check finds the earlier sale stored, its cashier gone

    QStringList told;
    AppDialog* notice = waitForWriteNotice(told);
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(told, toldStored(first));
    click(notice->findChild<QPushButton*>(QStringLiteral("writeNoticeClose")));
    EXPECT_TRUE(waitFor([&] { return !UnclearSales::instance().hasUntold(userId); }));
}

// A notice whose page closes under it was not seen through: the payment's notice of earlier sales
// and then the notice over the page in front open again over the page in front, until the cashier
// closes one.
TEST_F(CashierScreenTest, ANoticeClosedWithItsPageOpensAgainOverThePageInFront)
{
    test::FaultProxy proxy(backend->baseAddress());
    const Transaction first = unclearTeaThenCoffeeAtATable(proxy);
    pay(QStringLiteral("QRIS"));
    QStringList told;
    QPointer<AppDialog> notice = waitForEarlierSales(told);
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(told, toldStored(first));
    WriteNotices notices(window.get(), UnclearSales::instance());
    window->pop(); // the cashier closes under its notice
    ASSERT_TRUE(waitFor([&] { return notice.isNull() || !notice->isVisible(); }));

    notice = waitForWriteNotice(told);
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(told, toldStored(first));
    window->clearAndPush(new Page(QStringLiteral("Laporan"))); // the page under that notice closes too
    ASSERT_TRUE(waitFor([&] { return notice.isNull() || !notice->isVisible(); }));

    notice = waitForWriteNotice(told);
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(told, toldStored(first));
    click(notice->findChild<QPushButton*>(QStringLiteral("writeNoticeClose")));
    EXPECT_TRUE(waitFor([&] { return !UnclearSales::instance().hasUntold(userId); }));
}

// "Berhenti menunggu" works at every wait: while the earlier sales are checked before a payment
// (what is not found yet is then not known, and "Batal" is the default), and during the last
// look-up after the attempts.
TEST_F(CashierScreenTest, TheCashierCanStopWaitingAtTheCheckAndAtTheLastLookUp)
{
    test::FaultProxy proxy(backend->baseAddress());
    setApiBaseAddress(proxy.baseAddress());
    CashierScreen* screen = openCashier();
    const auto salesBefore = branchSales().size();
    addPlain(QStringLiteral("Es Teh Manis"));
    payUnclear(proxy, QStringLiteral("QRIS"));
    click(find<QPushButton>("clearButton"));
    addPlain(QStringLiteral("Kopi Susu"));

    proxy.failWhere(isLookUp, test::FaultProxy::Fault::Hang);
    pay(QStringLiteral("QRIS"));
    ASSERT_TRUE(waitFor([&] { return screen->recordingStatus() == SaleProgress::checkingEarlier; }));
    ASSERT_TRUE(waitFor([&] { return visibleNamed("stopWaitingButton") != nullptr; }));
    click(visibleNamed("stopWaitingButton"));
    QStringList told;
    AppDialog* notice = waitForEarlierSales(told);
    ASSERT_NE(notice, nullptr);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.front().contains(QStringLiteral("masih diperiksa"))) << told.front().toStdString();
    EXPECT_TRUE(notice->findChild<QPushButton*>(QStringLiteral("earlierSaleCancel"))->isDefault());
    click(notice->findChild<QPushButton*>(QStringLiteral("earlierSaleCancel")));
    ASSERT_TRUE(waitFor([&] { return !screen->isRecording(); }));
    proxy.reset();
    proxy.releaseHung(); // the look-up goes on by itself and finds it stored
    ASSERT_TRUE(waitFor([&] { return !UnclearSales::instance().isChecking(); }));
    EXPECT_EQ(branchSales().size(), salesBefore + 1) << "nothing more was sent";

    // The next sale: every attempt's answer lost (a back end known to keep keys gets the same
    // request again), then the last look-up hangs until the cashier stops waiting.
    noteApiKeyHabit(KeyHabit::Honours);
    proxy.failBy([](const test::RawRequest& r) {
        if (isSalePost(r)) return test::FaultProxy::Fault::DropReply;
        if (isLookUp(r)) return test::FaultProxy::Fault::Hang;
        return test::FaultProxy::Fault::None;
    });
    pay(QStringLiteral("QRIS"));
    notice = waitForEarlierSales(told); // the earlier sale, found stored meanwhile
    ASSERT_NE(notice, nullptr);
    const int before = proxy.requestCount();
    click(notice->findChild<QPushButton*>(QStringLiteral("earlierSaleContinue")));
    ASSERT_TRUE(waitFor([&] {
        const auto& all = proxy.allRequests();
        return std::any_of(all.end() - (proxy.requestCount() - before), all.end(), isLookUp);
    }));
    ASSERT_NE(visibleNamed("stopWaitingButton"), nullptr);
    click(visibleNamed("stopWaitingButton"));
    ASSERT_TRUE(waitForUnclearEnd());
    EXPECT_TRUE(snackBar()->text().contains(QStringLiteral("berhenti menunggu"))) << snackBar()->text().toStdString();
    EXPECT_FALSE(screen->isRecording());
    proxy.reset();
    proxy.releaseHung();
    ASSERT_TRUE(waitFor([&] { return !UnclearSales::instance().isChecking(); }));
}

// A table's cashier closed after an unclear end, and the program restarted: the next cashier's
// payment looks the earlier sale up and tells it, and its stock goes down once.
TEST_F(CashierScreenTest, AnUnclearSaleOutlivesItsCashierAndARestart)
{
    test::FaultProxy proxy(backend->baseAddress());
    setApiBaseAddress(proxy.baseAddress());
    const QString table = tableName(test::await(ApiService::getTables(userId, *branch.id)).front());
    openCashier(table);
    const int teaStock = storedItem(QStringLiteral("Es Teh Manis")).stock;
    const auto salesBefore = branchSales().size();
    addPlain(QStringLiteral("Es Teh Manis"));
    payUnclear(proxy, QStringLiteral("QRIS"));
    const Transaction first = newestSale();

    UnclearSales::instance().load(); // what the data folder holds, as after a restart
    ASSERT_EQ(UnclearSales::instance().waiting().size(), 1u);
    CashierScreen* next = openCashier(); // the table's cashier is gone
    addPlain(QStringLiteral("Kopi Susu"));
    pay(QStringLiteral("QRIS"));
    QStringList told;
    AppDialog* notice = waitForEarlierSales(told);
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(told, toldStored(first));
    EXPECT_TRUE(notice->findChild<QPushButton*>(QStringLiteral("earlierSaleContinue"))->isDefault())
        << "another order: going on is the default";
    click(notice->findChild<QPushButton*>(QStringLiteral("earlierSaleContinue")));
    AppDialog* success = waitForSuccess();
    ASSERT_NE(success, nullptr);
    EXPECT_EQ(branchSales().size(), salesBefore + 2);
    EXPECT_EQ(storedItem(QStringLiteral("Es Teh Manis")).stock, teaStock - 1);
    click(success->findChild<QPushButton*>(QStringLiteral("successClose")));
    EXPECT_TRUE(waitFor([&] { return next->cart().empty(); }));
}

// "Lihat POS-…" in the notice opens the earlier sale's detail, also from the home screen's cashier
// tab, which is no page of its own.
TEST_F(CashierScreenTest, LihatOpensTheEarlierSaleFromTheHomeScreensCashierTab)
{
    test::FaultProxy proxy(backend->baseAddress());
    setApiBaseAddress(proxy.baseAddress());
    openHome();
    ASSERT_TRUE(waitFor([&] { return window->findChild<CashierScreen*>() != nullptr; }));
    click(find("navCashier"));
    cashier = window->findChild<CashierScreen*>();
    ASSERT_TRUE(waitFor([&] { return !cashier->isLoading(); }));
    addPlain(QStringLiteral("Es Teh Manis"));
    payUnclear(proxy, QStringLiteral("Cash"));
    const Transaction first = newestSale();

    click(find<QPushButton>("clearButton"));
    addPlain(QStringLiteral("Kopi Susu"));
    pay(QStringLiteral("Cash"));
    QStringList told;
    AppDialog* notice = waitForEarlierSales(told);
    ASSERT_NE(notice, nullptr);
    click(notice->findChild<QPushButton*>(QStringLiteral("earlierSaleOpen")));
    ASSERT_TRUE(waitFor([&] { return top<TransactionDetailScreen>() != nullptr; }));
    EXPECT_EQ(top<TransactionDetailScreen>()->transaction().id, first.id);
    EXPECT_EQ(cashier->cart().size(), 1u) << "the payment waits: the cart stays";
}

TEST_F(CashierScreenTest, AFailureBeforeStorageKeepsTheCart)
{
    CashierScreen* screen = openCashier();
    addPlain(QStringLiteral("Ayam Goreng"));
    openPaymentSheet();
    chooseMethod(QStringLiteral("QRIS"));
    backend->stop();
    click(window->findChild<QPushButton*>(QStringLiteral("paymentPay")));
    ASSERT_TRUE(waitFor([&] { return snackBar() && snackBar()->kind() == SnackBar::Error; }));
    EXPECT_TRUE(snackBar()->staysUntilDismissed()) << "the cashier must pay again: the message waits";
    EXPECT_FALSE(snackBar()->text().contains(QStringLiteral("Connection"))) << snackBar()->text().toStdString();
    EXPECT_EQ(screen->cart().size(), 1u);
    EXPECT_FALSE(screen->isRecording());
    EXPECT_EQ(window->findChild<AppDialog*>(QStringLiteral("successDialog")), nullptr);
}

TEST_F(CashierScreenTest, WithoutTheNetworkModuleAPaymentFailsAsAnyNetworkFailure)
{
    CashierScreen* screen = openCashier();
    addPlain(QStringLiteral("Ayam Goreng"));
    const auto salesBefore = branchSales().size();
    openPaymentSheet();
    chooseMethod(QStringLiteral("QRIS"));
    {
        test::WithoutModule noNetwork(networkModule, networkTransportFactorySymbol);
        click(window->findChild<QPushButton*>(QStringLiteral("paymentPay")));
        ASSERT_TRUE(waitForSnack(QStringLiteral("Modul jaringan tidak dapat dimuat")));
        EXPECT_EQ(screen->cart().size(), 1u);
        EXPECT_FALSE(screen->isRecording());
    }
    EXPECT_EQ(branchSales().size(), salesBefore);
    EXPECT_EQ(window->findChild<AppDialog*>(QStringLiteral("successDialog")), nullptr);
}

TEST_F(CashierScreenTest, AReloadWaitsForThePaymentSheetAndTheSaleIsWhatTheSheetShowed)
{
    CashierScreen* screen = openCashier();
    addPlain(QStringLiteral("Ayam Goreng")); // 18,000 + 10 % tax
    openPaymentSheet();
    chooseMethod(QStringLiteral("QRIS"));
    EXPECT_EQ(sheetText("paymentTotal"), QStringLiteral("Rp 19.800"));
    // Tax is turned off on another till, and the cashier reloads while the sheet is open.
    TaxSettings off;
    off.userId = userId;
    test::await(ApiService::saveTaxSettings(off));
    const int loads = screen->loadCount();
    test::await(screen->loadData());
    EXPECT_EQ(screen->loadCount(), loads) << "no reload under the open sheet";

    click(window->findChild<QPushButton*>(QStringLiteral("paymentPay")));
    AppDialog* success = waitForSuccess();
    ASSERT_NE(success, nullptr);
    EXPECT_DOUBLE_EQ(newestSale().total, 19800) << "the total the sheet showed";
    EXPECT_EQ(screen->loadCount(), loads + 1) << "the reload ran once the sheet closed";
    click(success->findChild<QPushButton*>(QStringLiteral("successClose")));
}

// A tracked item's card says what is left: out of stock it is veiled and takes no add; at or below
// its threshold it shows "Sisa n" and sells as usual.
TEST_F(CashierScreenTest, StockStatesOnTheCardsAndAnEmptyItemRefusesTheAdd)
{
    struct Case {
        const char* name;
        bool tracked;
        int stock;
        int threshold;
        const char* shown;
        bool adds;
    };
    const Case cases[] = {
        {"Stok Kosong", true, 0, 5, "STOK\nHABIS", false},
        {"Stok Minus", true, -2, 5, "STOK\nHABIS", false},
        {"Stok Tipis", true, 3, 5, "Sisa 3", true},
        {"Stok Batas", true, 5, 5, "Sisa 5", true},
        {"Stok Cukup", true, 6, 5, "", true},
        {"Tanpa Stok", false, 0, 5, "", true},
    };
    for (const Case& c : cases) {
        MenuItem item;
        item.userId = userId;
        item.name = QString::fromUtf8(c.name);
        item.category = QStringLiteral("Makanan");
        item.sellPrice = 10000;
        item.trackStock = c.tracked;
        item.stock = c.stock;
        item.lowStockAlert = c.threshold;
        test::await(ApiService::createMenuItem(item));
    }
    openCashier();
    auto* grid = find<MenuGrid>("menuGrid");
    const auto& shown = cashier->filteredMenuItems();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int index = menuIndex(QString::fromUtf8(c.name));
        const auto row = static_cast<int>(std::find(shown.begin(), shown.end(), index) - shown.begin());
        ASSERT_LT(row, static_cast<int>(shown.size()));
        EXPECT_EQ(grid->model()->index(row, 0).data(MenuGridModel::StockTextRole).toString(),
                  QString::fromUtf8(c.shown));

        const int before = units();
        tapAdd(QString::fromUtf8(c.name));
        if (c.adds) {
            ASSERT_TRUE(waitFor([&] { return units() == before + 1; }));
        } else {
            test::processEvents(std::chrono::milliseconds(100));
            EXPECT_EQ(units(), before) << "an item out of stock is not added";
        }
    }
}

TEST_F(CashierScreenTest, CashSheetWantsEnoughCashAndUangPasPaysAFractionExactly)
{
    // An item priced with a fraction, no tax: the total to pay is 34,350.5.
    MenuItem odd;
    odd.userId = userId;
    odd.name = QStringLiteral("Paket Pecahan");
    odd.category = QStringLiteral("Makanan");
    odd.sellPrice = 34350.5;
    odd.buyPrice = 20000;
    test::await(ApiService::createMenuItem(odd));
    TaxSettings off;
    off.userId = userId;
    test::await(ApiService::saveTaxSettings(off));
    CashierScreen* screen = openCashier();
    addPlain(QStringLiteral("Paket Pecahan"));

    openPaymentSheet();
    chooseMethod(QStringLiteral("Cash"));
    EXPECT_EQ(sheetText("changeLabel"), QStringLiteral("Kurang"));
    EXPECT_EQ(sheetText("changeAmount"), QStringLiteral("Rp 34.351"));
    click(window->findChild<QPushButton*>(QStringLiteral("paymentPay")));
    test::processEvents(std::chrono::milliseconds(50));
    EXPECT_FALSE(screen->isRecording()) << "short of cash, Bayar does nothing";
    EXPECT_NE(visibleNamed("paymentPay"), nullptr);

    // A switch to QRIS and back empties the field again.
    chooseMethod(QStringLiteral("QRIS"));
    chooseMethod(QStringLiteral("Cash"));
    EXPECT_EQ(window->findChild<QLineEdit*>(QStringLiteral("receivedField"))->text(), QString());

    QPushButton* exact = buttonWithText("quickCash", QStringLiteral("Uang Pas"));
    ASSERT_NE(exact, nullptr);
    exact->click();
    EXPECT_EQ(window->findChild<QLineEdit*>(QStringLiteral("receivedField"))->text(), QStringLiteral("34350"));
    EXPECT_EQ(sheetText("changeLabel"), QStringLiteral("Kembalian"));
    EXPECT_EQ(sheetText("changeAmount"), QStringLiteral("Rp 0"));
    click(window->findChild<QPushButton*>(QStringLiteral("paymentPay")));
    AppDialog* success = waitForSuccess();
    ASSERT_NE(success, nullptr);
    EXPECT_EQ(dialogText(success, "successChange"), QStringLiteral("Kembali: Rp 0"));
    click(success->findChild<QPushButton*>(QStringLiteral("successClose")));
}

TEST_F(CashierScreenTest, AutoPrintSendsTheStoredSalesReceiptAt80mm)
{
    // A branch, an item and tax settings of known texts: the receipt is spelled out below byte for
    // byte; only the sale's own number, table, customer, time and cashier come from the stored sale.
    Branch shop = branch;
    shop.name = QStringLiteral("Warung Uji");
    shop.address = QStringLiteral("Jl. Uji 1");
    shop.phone = QStringLiteral("0812");
    shop.footer = QStringLiteral("Terima kasih!");
    shop.showLogo = false;
    test::await(ApiService::updateBranch(shop));
    BranchProvider::setActiveBranch(*shop.id, shop.name);
    TaxSettings off;
    off.userId = userId;
    test::await(ApiService::saveTaxSettings(off));
    MenuItem tea;
    tea.userId = userId;
    tea.name = QStringLiteral("Teh Uji");
    tea.category = QStringLiteral("Minuman");
    tea.sellPrice = 12000;
    test::await(ApiService::createMenuItem(tea));
    test::await(ApiService::insertSavedPrinter(Json{{"name", "Kasir"},
                                                    {"address", "00:11:22:33:44:55"},
                                                    {"paper_size", 80},
                                                    {"copies", 1},
                                                    {"is_default", 1},
                                                    {"auto_print", 1}}));
    Preferences::setString(PrinterService::savedPrinterKey, QStringLiteral("00:11:22:33:44:55"));
    link->reachable.insert(QStringLiteral("00:11:22:33:44:55"));
    CashierScreen* screen = openCashier();
    addPlain(QStringLiteral("Teh Uji"));
    openPaymentSheet();
    chooseMethod(QStringLiteral("Cash"));
    buttonWithText("quickCash", QStringLiteral("Uang Pas"))->click();
    click(window->findChild<QPushButton*>(QStringLiteral("paymentPay")));
    AppDialog* success = waitForSuccess();
    ASSERT_NE(success, nullptr);
    ASSERT_TRUE(waitFor([&] { return !link->writes.empty(); }));

    const auto stored = std::make_optional(newestSale());
    ASSERT_TRUE(stored->tableNumber) << "the cashier starts at dine-in and the first table";
    const QByteArray cashier = screen->cashierName().value_or(QStringLiteral("Kasir")).toLatin1();
    const QByteArray customer = stored->customerName.isEmpty() ? QByteArray("Guest") : stored->customerName.toLatin1();
    const QLocale english(QLocale::English);
    // 80 mm: 48 characters of 12 dots; a right cell of n characters starts at dot 570 - 12n.
    const auto rightFrom = [](const QByteArray& text) { return 570 - 12 * static_cast<int>(text.size()); };
    test::EscPosStream e;
    e.pos(0).centre().boldOn().size(0x11).fs().text("Warung Uji").lf();
    e.pos(0).boldOff().size(0x00).fs().text("Jl. Uji 1").lf();
    e.pos(0).fs().text("0812").lf();
    e.feed(1);
    e.pos(0).boldOn().fs().text("Dine in / " + tableWithPrefix(*stored->tableNumber).toLatin1()).lf();
    e.pos(0).left().boldOff().fs().dashes(48).lf();
    e.pos(0).fs().text("Tanggal").pos(510).right().fs().text("Kasir").lf();
    e.pos(0).left().boldOn().fs().text(english.toString(stored->createdAt, QStringLiteral("dd MMM yyyy")).toLatin1());
    e.pos(rightFrom(cashier)).right().fs().text(cashier).lf();
    e.feed(1);
    e.pos(0).left().boldOff().fs().text("ID Trx").pos(462).right().fs().text("Pelanggan").lf();
    e.pos(0).left().boldOn().fs().text("POS-" + QByteArray::number(*stored->id).rightJustified(6, '0'));
    e.pos(rightFrom(customer)).right().fs().text(customer).lf();
    e.pos(0).left().boldOff().fs().dashes(48).lf();
    e.pos(0).fs().text("Teh Uji x1").pos(474).right().fs().text("Rp12.000").lf();
    e.pos(0).left().fs().dashes(48).lf();
    e.pos(0).boldOn().fs().text("Rincian Pembayaran").lf();
    e.pos(0).boldOff().fs().text("Subtotal").pos(474).right().fs().text("Rp12.000").lf();
    e.feed(1);
    e.pos(0).left().boldOn().fs().text("Total").pos(474).right().fs().text("Rp12.000").lf();
    e.pos(0).left().boldOff().fs().dashes(48).lf();
    e.pos(0).boldOn().fs().text("Metode Pembayaran").lf();
    e.pos(0).boldOff().fs().text("Cash").pos(474).right().fs().text("Rp12.000").lf();
    e.pos(0).left().fs().text("Kembalian").pos(534).right().fs().text("Rp0").lf();
    e.pos(0).left().fs().dashes(48).lf();
    e.pos(0).centre().boldOn().size(0x10).fs().text("LUNAS").lf();
    e.pos(0)
        .boldOff()
        .size(0x00)
        .fs()
        .text(english.toString(stored->createdAt, QStringLiteral("dd MMM yyyy - HH:mm")).toLatin1())
        .lf();
    e.feed(1);
    e.pos(0).fs().text("Terima kasih!").lf();
    e.feed(2).cut();
    EXPECT_EQ(test::hexDump(link->writes.front()), test::hexDump(e.bytes));

    // "Share" hands the same sale's PDF to the share sheet.
    click(success->findChild<QPushButton*>(QStringLiteral("successShare")));
    ASSERT_TRUE(waitFor([&] { return !shareSheet->shared.empty(); }));
    EXPECT_EQ(shareSheet->shared.front().fileName,
              QStringLiteral("Struk_POS-%1.pdf").arg(*stored->id, 6, 10, QLatin1Char('0')));
    click(success->findChild<QPushButton*>(QStringLiteral("successClose")));
}

// Beside the customer, at a small laptop's width, the order's date keeps its time, even with the
// longest day and month names.
TEST_F(CashierScreenTest, TheOrderDateShowsWholeBesideTheCustomer)
{
    openCashier(std::nullopt, 1366);
    auto* date = qobject_cast<QLabel*>(visibleNamed("customerDate"));
    ASSERT_NE(date, nullptr);
    EXPECT_TRUE(waitFor([&] { return test::showsWholeText(*date); }));
    date->setText(orderPanelDate(QDateTime(QDate(2026, 9, 30), QTime(23, 59))));
    ASSERT_EQ(date->text(), QStringLiteral("Wednesday, 30 September 2026 23:59"));
    EXPECT_TRUE(waitFor([&] { return test::showsWholeText(*date); }))
        << date->width() << "x" << date->height() << " for " << date->sizeHint().width();
}

TEST_F(CashierScreenTest, NarrowLayoutCountsLinesOnTheCartButtonAndOpensTheSheet)
{
    CashierScreen* screen = openCashier(std::nullopt, 899);
    auto* cartButton = find<QPushButton>("cartButton");
    ASSERT_TRUE(waitFor([&] { return cartButton->isVisible(); }));
    EXPECT_FALSE(find<QWidget>("sideOrderPanel")->isVisible());
    EXPECT_EQ(cartButton->text(), QStringLiteral("Buka Order Details"));
    addPlain(QStringLiteral("Es Teh Manis"), 2);
    EXPECT_EQ(cartButton->text(), QStringLiteral("1 Item - Rp 11.000"));
    EXPECT_EQ(find<MenuGrid>("menuGrid")->columns(), 5);

    click(cartButton);
    ASSERT_TRUE(waitFor([&] { return visibleNamed("sheetOrderPanel") != nullptr; }));
    auto* sheetPanel = visibleNamed("sheetOrderPanel");
    auto* list = sheetPanel->findChild<CartListView*>(QStringLiteral("cartList"));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->minusRect(0).center());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->minusRect(0).center());
    EXPECT_TRUE(screen->cart().empty());
    EXPECT_TRUE(waitFor([&] { return visibleNamed("sheetOrderPanel") == nullptr; }))
        << "the last line closes the sheet";
}

} // namespace
