// Every screen that loads from the back end, with the back end failing its first read: the screen
// says what failed and offers "Coba lagi" instead of its empty text or zeros; once the back end
// answers again, "Coba lagi" (or, where the screen follows the back end coming back, the screen
// itself) loads the records.
#include "screens/admin/branch_screen.h"
#include "screens/admin/payment_method_screen.h"
#include "screens/admin/promo_screen.h"
#include "screens/admin/sales_type_screen.h"
#include "screens/admin/tax_settings_screen.h"
#include "screens/cashier/cashier_screen.h"
#include "screens/catalog/category_screen.h"
#include "screens/catalog/ingredient_screen.h"
#include "screens/catalog/menu_item_list_screen.h"
#include "screens/catalog/modifier_screen.h"
#include "screens/catalog/stock_history_screen.h"
#include "screens/catalog/stock_management_screen.h"
#include "screens/finance/cashbox_history_screen.h"
#include "screens/finance/finance_widgets.h"
#include "screens/finance/financial_history_screen.h"
#include "screens/finance/financial_report_screen.h"
#include "screens/finance/financial_screen.h"
#include "screens/finance/sales_report_screen.h"
#include "screens/home/home_fixture.h"
#include "screens/home/home_screen.h"
#include "screens/orders/order_management_screen.h"
#include "screens/orders/table_management_screen.h"
#include "screens/people/customer_screen.h"
#include "screens/people/employee_management_screen.h"
#include "screens/people/role_management_screen.h"
#include "screens/printing/printer_settings_screen.h"
#include "screens/printing/receipt_settings_screen.h"
#include "screens/signin/employee_login_screen.h"
#include "services/api_config.h"
#include "services/api_service.h"
#include "services/sales_changes.h"
#include "support/await.h"
#include "support/fault_proxy.h"
#include "support/screen_hooks.h"
#include "utils/signed_in_state.h"
#include "widgets/page_stack.h"
#include "widgets/setup_list_screen.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Polls the condition with QTest::qWaitFor, which processes events between checks, for up to 20000
// ms, and returns the condition's last result. The callers wrap it in ASSERT_TRUE or EXPECT_TRUE,
// so a screen that never gets there fails the test instead of hanging it.
bool waitFor(const std::function<bool()>& condition)
{
    return QTest::qWaitFor(condition, 20000);
}

// What the screens are opened with: the demo restaurant's owner, its first active branch and an
// item whose stock is tracked.
struct Account {
    // Copied from the home fixture's userId in SetUp. It stays 0 until then.
    int userId = 0;
    // The front of activeBranches(). Screens that take a branch id get branch.id.value_or(0).
    Branch branch;
    // The first menu item SetUp finds with trackStock set and an id. SetUp asserts it is non-zero,
    // so 0 never reaches StockHistoryScreen.
    int trackedItemId = 0;
};

// One screen under test. The parameterised test runs every case, and the comeback test picks three
// of them again by name.
struct LoadCase {
    const char* name;
    // Builds the screen with no parent. FailedLoadFixture::open wraps it in a Page when it is not
    // one already, and pushes it on the window.
    std::function<QWidget*(const Account&)> open;
    // The start of the failure's text: what failed.
    const char* failure;
    // Texts and widget names of the empty state and the zeros, none of which may show with the failure.
    std::vector<QString> emptyTexts;
    // Object names looked up with shown<QWidget>. No visible widget of these names may exist while
    // the failure is up.
    std::vector<const char*> emptyNames;
    // Whether the records of the demo restaurant are in sight.
    std::function<bool(QWidget*)> recordsShown;
};

// Names the case in test output.
void PrintTo(const LoadCase& c, std::ostream* os)
{
    *os << c.name;
}

// qobject_cast yields nullptr when the page is not a T. Each recordsShown predicate therefore
// tests the pointer first and returns false for the wrong screen.
template <typename T>
T* as(QWidget* page)
{
    return qobject_cast<T*>(page);
}

// True only when all three hold: the list screen has finished loading, it holds at least one
// record, and its "setupList" view is visible.
bool setupListShown(QWidget* page)
{
    auto* list = as<SetupListScreen>(page);
    auto* view = page->findChild<QWidget*>(QStringLiteral("setupList"));
    return list && !list->isLoading() && !list->shownRecords().empty() && view && view->isVisible();
}

// Returns the text of a visible FitLabel of that name, or an empty string. A hidden or missing
// amount therefore never passes the "not Rp 0 and not empty" checks below.
QString fitText(QWidget* page, const char* name)
{
    auto* label = page->findChild<FitLabel*>(QString::fromLatin1(name));
    return label && label->isVisible() ? label->text() : QString();
}

// The setup lists share their base: one case each, by the title their failure names.
template <typename Screen>
LoadCase setupList(const char* name, const char* failure)
{
    // Every setup list opens from the user id alone. Its only absent-while-failing widget is
    // "setupEmpty", and it has no empty texts.
    return {name, [](const Account& a) -> QWidget* { return new Screen(a.userId); }, failure, {}, {"setupEmpty"},
            setupListShown};
}

// Builds a fresh vector on each call, so the comeback test can call it again and copy the cases it
// wants by name.
std::vector<LoadCase> loadCases()
{
    return {
        {"EmployeePicker", [](const Account& a) -> QWidget* { return new EmployeeLoginScreen(a.userId); },
         "Gagal memuat karyawan: ", {}, {"employeePicker"},
         [](QWidget* page) {
             auto* picker = page->findChild<QComboBox*>(QStringLiteral("employeePicker"));
             // The picker must be on screen and hold at least one employee. An empty or hidden
             // picker does not count as loaded.
             return picker && picker->isVisible() && picker->count() > 0;
         }},
        {"Home", [](const Account& a) -> QWidget* { return new DashboardScreen(a.userId); }, "Gagal memuat cabang: ",
         {QStringLiteral("Belum ada transaksi"), QStringLiteral("0 transaksi"), QStringLiteral("0")},
         {"transactionEmptyState", "statusCard"},
         [](QWidget* page) {
             auto* home = as<DashboardScreen>(page);
             auto* pill = page->findChild<QLabel*>(QStringLiteral("transactionCountPill"));
             // The pill must be visible and must not read "0 transaksi", the zero text that the
             // failure may not show either.
             return home && !home->isLoading() && !home->transactions().empty() && pill && pill->isVisible()
                 && pill->text() != QStringLiteral("0 transaksi");
         }},
        {"SalesReport", [](const Account& a) -> QWidget* { return new SalesReportScreen(a.userId, a.branch); },
         "Gagal memuat laporan penjualan: ",
         {QStringLiteral("Rp 0"), QStringLiteral("0 transaksi"), QStringLiteral("0% margin")}, {"totalSales"},
         [](QWidget* page) {
             auto* report = as<SalesReportScreen>(page);
             // Calls fitText twice: once to rule out the "Rp 0" zero and once to rule out a hidden
             // or missing label.
             return report && !report->isLoading() && report->report().saleCount > 0
                 && fitText(page, "totalSalesAmount") != QStringLiteral("Rp 0") && !fitText(page, "totalSalesAmount").isEmpty();
         }},
        // Opened from home while its branches had failed: the report finds its branch itself.
        {"SalesReportWithoutBranch",
         [](const Account& a) -> QWidget* { return new SalesReportScreen(a.userId, std::nullopt); },
         "Gagal memuat laporan penjualan: ",
         {QStringLiteral("Rp 0"), QStringLiteral("0 transaksi"), QStringLiteral("0% margin")}, {"totalSales"},
         [](QWidget* page) {
             auto* report = as<SalesReportScreen>(page);
             // With no branch given, a non-null branch() is what shows the report found one itself
             // after the back end came back.
             return report && !report->isLoading() && report->branch() && report->report().saleCount > 0
                 && !fitText(page, "totalSalesAmount").isEmpty();
         }},
        {"FinancialReport", [](const Account& a) -> QWidget* { return new FinancialReportScreen(a.userId, a.branch); },
         "Gagal memuat laporan keuangan: ", {QStringLiteral("Rp 0")}, {},
         [](QWidget* page) {
             auto* report = as<FinancialReportScreen>(page);
             // A positive turnover is required, because zeros in place of figures are exactly what
             // the failure must not show.
             return report && !report->isLoading() && report->figures().turnover > 0;
         }},
        {"FinancialReportWithoutBranch",
         [](const Account& a) -> QWidget* { return new FinancialReportScreen(a.userId, std::nullopt); },
         "Gagal memuat laporan keuangan: ", {QStringLiteral("Rp 0")}, {},
         [](QWidget* page) {
             auto* report = as<FinancialReportScreen>(page);
             return report && !report->isLoading() && report->branch() && report->figures().turnover > 0;
         }},
        {"Finance", [](const Account& a) -> QWidget* { return new FinancialScreen(a.userId); }, "Gagal memuat keuangan: ",
         {QStringLiteral("Rp 0")}, {},
         [](QWidget* page) {
             auto* finance = as<FinancialScreen>(page);
             // The finance home counts as loaded once its branches have arrived and it is no
             // longer loading.
             return finance && !finance->isLoading() && !finance->branches().empty();
         }},
        {"FinanceHistory",
         [](const Account& a) -> QWidget* { return new FinancialHistoryScreen(a.branch, QStringLiteral("pemasukan")); },
         "Gagal memuat riwayat transaksi: ", {QStringLiteral("Tidak ada transaksi di tanggal ini"), QStringLiteral("Rp 0")},
         {"historyEmpty"},
         [](QWidget* page) {
             auto* history = as<FinancialHistoryScreen>(page);
             // Loaded means at least one entry for the branch under the word "pemasukan" it was
             // opened with.
             return history && !history->isLoading() && !history->entries().empty();
         }},
        {"CashboxHistory",
         [](const Account& a) -> QWidget* {
             // Opens the "Cash" box of the account's branch. value_or(0) is used because
             // Branch::id is optional.
             return new CashboxHistoryScreen(a.userId, a.branch.id.value_or(0), QStringLiteral("Cash"));
         },
         "Gagal memuat riwayat kas: ", {QStringLiteral("Rp 0")}, {"historyBalance"},
         [](QWidget* page) {
             auto* history = as<CashboxHistoryScreen>(page);
             auto* list = page->findChild<QWidget*>(QStringLiteral("historyList"));
             // Both conditions are needed: positive income in the sums, and the "historyList" view
             // visible rather than the failure.
             return history && !history->isLoading() && history->sums().income > 0 && list && list->isVisible();
         }},
        {"OrderBoard", [](const Account& a) -> QWidget* { return new OrderManagementScreen(a.branch.id.value_or(0), 0); },
         "Gagal memuat pesanan aktif: ", {}, {"ordersEmptyText"},
         [](QWidget* page) {
             auto* board = as<OrderManagementScreen>(page);
             // Loaded means at least one active order on the board.
             return board && !board->isLoading() && !board->orders().empty();
         }},
        {"TableBoard",
         [](const Account& a) -> QWidget* { return new TableManagementScreen(a.userId, a.branch.id.value_or(0)); },
         "Gagal memuat meja: ", {QStringLiteral("0")}, {},
         [](QWidget* page) {
             auto* board = as<TableManagementScreen>(page);
             // Loaded means the branch's tables have arrived.
             return board && !board->isLoading() && !board->tables().empty();
         }},
        {"Cashier",
         [](const Account& a) -> QWidget* { return new CashierScreen(a.userId, std::nullopt, true); },
         "Gagal memuat menu kasir: ", {}, {"menuEmpty"},
         [](QWidget* page) {
             auto* cashier = as<CashierScreen>(page);
             // Checks the filtered list, i.e. what the cashier actually shows, not just that a
             // read finished.
             return cashier && !cashier->isLoading() && !cashier->filteredMenuItems().empty();
         }},
        {"MenuList", [](const Account& a) -> QWidget* { return new MenuItemListScreen(a.userId, true); },
         "Gagal memuat menu: ", {}, {"menuListEmpty"},
         [](QWidget* page) {
             auto* list = as<MenuItemListScreen>(page);
             // Loaded means at least one menu item.
             return list && !list->isLoading() && !list->items().empty();
         }},
        {"Stock", [](const Account& a) -> QWidget* { return new StockManagementScreen(a.userId); },
         "Gagal memuat stok: ", {}, {"stockEmpty"},
         [](QWidget* page) {
             auto* stock = as<StockManagementScreen>(page);
             // Loaded means at least one stock item.
             return stock && !stock->isLoading() && !stock->items().empty();
         }},
        {"Branches", [](const Account& a) -> QWidget* { return new BranchScreen(a.userId); }, "Gagal memuat cabang: ",
         {}, {},
         [](QWidget* page) {
             auto* branches = as<BranchScreen>(page);
             // This case lists no empty texts or names, so only the failure, the retry button and
             // this predicate are checked.
             return branches && !branches->isLoading() && !branches->branches().empty();
         }},
        {"ReceiptSettings", [](const Account& a) -> QWidget* { return new ReceiptSettingsScreen(a.userId); },
         "Gagal memuat pengaturan struk: ", {}, {"receiptSettingsForm"},
         [](QWidget* page) {
             auto* settings = as<ReceiptSettingsScreen>(page);
             // A selected branch is what shows the settings form has something to edit.
             return settings && !settings->isLoading() && settings->selectedBranch();
         }},
        {"Customers", [](const Account& a) -> QWidget* { return new CustomerScreen(a.userId, true); },
         "Gagal memuat pelanggan: ", {}, {"customerEmptyState"},
         [](QWidget* page) {
             auto* customers = as<CustomerScreen>(page);
             auto* list = page->findChild<QWidget*>(QStringLiteral("customerList"));
             // Needs filtered customers and a visible "customerList" at the same time.
             return customers && !customers->isLoading() && !customers->filteredCustomers().empty() && list
                 && list->isVisible();
         }},
        // The demo restaurant has no saved printer: the page that says so is what the read shows.
        {"Printers", [](const Account&) -> QWidget* { return new PrinterSettingsScreen; }, "Gagal memuat printer: ",
         {}, {"printerEmptyState"},
         [](QWidget* page) {
             auto* printers = as<PrinterSettingsScreen>(page);
             auto* empty = page->findChild<QWidget*>(QStringLiteral("printerEmptyState"));
             // "printerEmptyState" must be hidden while the read fails (it is in emptyNames) but
             // visible once it succeeds. The case thereby tells a failed read from an empty one.
             return printers && !printers->isLoading() && printers->savedPrinters().empty() && empty
                 && empty->isVisible();
         }},
        {"StockHistory",
         [](const Account& a) -> QWidget* {
             // Opens the item SetUp found with trackStock. The callback passed is a no-op.
             return new StockHistoryScreen(a.trackedItemId, QStringLiteral("Stok"), [] {});
         },
         "Gagal memuat riwayat stok: ", {QStringLiteral("Belum ada riwayat")}, {"historyEmpty"},
         [](QWidget* page) {
             auto* history = as<StockHistoryScreen>(page);
             return history && !history->isLoading() && !history->entries().empty();
         }},
        {"TaxSettings", [](const Account& a) -> QWidget* { return new TaxSettingsScreen(a.userId); },
         "Gagal memuat pengaturan pajak: ", {}, {"taxSave"},
         [](QWidget* page) {
             auto* tax = as<TaxSettingsScreen>(page);
             auto* save = page->findChild<QWidget*>(QStringLiteral("taxSave"));
             // The save button must be both visible and enabled. It is also in emptyNames, so
             // during the failure it must not be visible at all.
             return tax && !tax->isLoading() && save && save->isVisible() && save->isEnabled();
         }},
        setupList<CategoryScreen>("Categories", "Gagal memuat kategori menu: "),
        setupList<ModifierScreen>("Modifiers", "Gagal memuat varian & tambahan: "),
        setupList<IngredientScreen>("Ingredients", "Gagal memuat bahan baku: "),
        setupList<PaymentMethodScreen>("PaymentMethods", "Gagal memuat metode pembayaran: "),
        setupList<SalesTypeScreen>("SalesTypes", "Gagal memuat jenis penjualan: "),
        setupList<PromoScreen>("Promos", "Gagal memuat promo & diskon: "),
        setupList<RoleManagementScreen>("Roles", "Gagal memuat peran: "),
        setupList<EmployeeManagementScreen>("Employees", "Gagal memuat karyawan: "),
    };
}

// The home screen's fixture (the demo restaurant, a page stack as the window) with the back end
// behind a proxy that can fail every request.
class FailedLoadFixture : public home_test::HomeFixture {
protected:
    // The order matters. The menu read and the sign-in happen while the API still points straight
    // at the back end. Only afterwards is the proxy put in front and the base address switched, so
    // each screen opened later goes through the proxy.
    void SetUp() override
    {
        HomeFixture::SetUp();
        account.userId = userId;
        ASSERT_FALSE(activeBranches().empty());
        account.branch = activeBranches().front();
        // The !account.trackedItemId test keeps the first matching item: later matches leave it
        // alone.
        for (const MenuItem& item : test::await(ApiService::getMenuItemsByUserId(userId)))
            if (item.trackStock && item.id && !account.trackedItemId) account.trackedItemId = *item.id;
        ASSERT_NE(account.trackedItemId, 0);
        SignedInState::writeOwnerSignIn(userId);
        // The proxy forwards to the fixture's back end and has a base address of its own. A new
        // proxy is made for each test.
        proxy = std::make_unique<test::FaultProxy>(backend->baseAddress());
        setApiBaseAddress(proxy->baseAddress());
    }

    // The back end's answers are lost until comeBack().
    void goAway()
    {
        // The predicate matches every request, so each one is refused until comeBack().
        proxy->failWhere([](const test::RawRequest&) { return true; }, test::FaultProxy::Fault::Refuse);
    }
    // The refusing rule is dropped, so later requests reach the back end again.
    void comeBack() { proxy->reset(); }

    // Opens the case's screen as the top page (a tab's screen in a page of its own).
    QWidget* open(const LoadCase& c)
    {
        // Screens that are Pages are pushed as they are. Others sit in a "Tab" page's body through
        // a vertical layout.
        QWidget* screen = c.open(account);
        auto* page = qobject_cast<Page*>(screen);
        if (!page) {
            page = new Page(QStringLiteral("Tab"));
            auto* layout = new QVBoxLayout(page->body());
            layout->addWidget(screen);
        }
        // clearAndPush leaves the case's page as the only page, so shown() cannot find a widget
        // left over from an earlier case in the comeback test's loop.
        window->clearAndPush(page);
        // Returns the screen, not the wrapping Page, because recordsShown casts to the screen's
        // own type.
        return screen;
    }

    template <typename T>
    T* shown(const char* name) const
    {
        // Searches the whole window, so widgets both inside and around the screen are found.
        // Returns the first visible widget with that name, or nullptr when none is visible.
        for (T* widget : window->findChildren<T*>(QString::fromLatin1(name)))
            if (widget->isVisible()) return widget;
        return nullptr;
    }

    // Every text in sight: labels, buttons and the painted amounts of the finance pages.
    QStringList textsInSight() const
    {
        // Hidden widgets are skipped, so a zero text that exists but is not shown does not fail
        // the case.
        QStringList texts;
        for (QLabel* label : window->findChildren<QLabel*>())
            if (label->isVisible()) texts << label->text();
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
            if (button->isVisible()) texts << button->text();
        for (FitLabel* label : window->findChildren<FitLabel*>())
            if (label->isVisible()) texts << label->text();
        return texts;
    }

    // Owned by the fixture. SetUp creates it and points the API at it.
    std::unique_ptr<test::FaultProxy> proxy;
    Account account;
};

class FailedFirstLoad : public FailedLoadFixture, public ::testing::WithParamInterface<LoadCase> {};

// The steps run in this order: fail every request, open the screen, wait for the failure, check
// it, restore the back end, click retry, and wait for the records.
TEST_P(FailedFirstLoad, ShowsTheFailureThenTheRecordsOnceTheBackEndAnswers)
{
    const LoadCase& c = GetParam();
    // Set before open(), so the screen's very first read is refused.
    goAway();
    QWidget* page = open(c);
    ASSERT_TRUE(waitFor([&] { return shown<QLabel>("loadFailureText") != nullptr; }));
    const QString failure = shown<QLabel>("loadFailureText")->text();
    EXPECT_TRUE(failure.startsWith(QString::fromUtf8(c.failure))) << failure.toStdString();
    // The prefix alone is not enough: the error's own text has to follow it.
    EXPECT_GT(failure.size(), QString::fromUtf8(c.failure).size()) << "the error's own text follows";
    ASSERT_NE(shown<QAbstractButton>("loadRetry"), nullptr);
    EXPECT_EQ(shown<QAbstractButton>("loadRetry")->text(), QStringLiteral("Coba lagi"));
    const QStringList texts = textsInSight();
    // Checks against the texts collected once while the failure is up. Each empty text found is
    // reported by itself.
    for (const QString& empty : c.emptyTexts) EXPECT_FALSE(texts.contains(empty)) << empty.toStdString();
    for (const char* name : c.emptyNames) EXPECT_EQ(shown<QWidget>(name), nullptr) << name;
    EXPECT_FALSE(c.recordsShown(page));

    // The back end must answer before the click, or the retry would just fail again.
    comeBack();
    shown<QAbstractButton>("loadRetry")->click();
    ASSERT_TRUE(waitFor([&] { return c.recordsShown(page); }));
    // Once the records are shown, no visible "loadFailure" widget may remain.
    EXPECT_EQ(shown<QWidget>("loadFailure"), nullptr);
}

// Tests are named after each case's name, and gtest accepts only letters, digits and underscores
// there. Every case name is written in that form.
INSTANTIATE_TEST_SUITE_P(Screens, FailedFirstLoad, ::testing::ValuesIn(loadCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Screens that follow the back end coming back load again by themselves: the dashboard and the
// finance home when a sale is announced (the cashier's queue reached the back end), the order
// board on its timer.
TEST_F(FailedLoadFixture, ScreensFollowingTheBackEndLoadAgainByThemselves)
{
    struct Comeback {
        LoadCase load;
        // What the screen follows: a sale announced, the board's timer coming round.
        std::function<void(QWidget*)> nudge;
    };
    const std::vector<LoadCase> cases = loadCases();
    // Returns a copy of the first case with that name, or a default-built case when none matches.
    auto recordsOf = [&](const char* name) {
        for (const LoadCase& c : cases)
            if (std::string(c.name) == name) return c;
        return LoadCase{};
    };
    // Each pair holds one case and the event that screen reloads on. The order board's timer is
    // stood in for by calling its load through the test hooks.
    const Comeback comebacks[] = {
        {recordsOf("Home"), [](QWidget*) { SalesChanges::announce(); }},
        {recordsOf("Finance"), [](QWidget*) { SalesChanges::announce(); }},
        {recordsOf("OrderBoard"),
         [](QWidget* page) { hooks(qobject_cast<OrderManagementScreen*>(page))._loadOrders(true); }}};
    for (const Comeback& c : comebacks) {
        SCOPED_TRACE(c.load.name);
        // The previous iteration ended with comeBack(), so every screen starts again with refused
        // requests.
        goAway();
        QWidget* page = open(c.load);
        ASSERT_TRUE(waitFor([&] { return shown<QLabel>("loadFailureText") != nullptr; }));
        comeBack();
        // Called after comeBack() and with no click on "Coba lagi", so the only way the records
        // can arrive is the screen reloading on its own.
        c.nudge(page);
        ASSERT_TRUE(waitFor([&] { return c.load.recordsShown(page); }));
        EXPECT_EQ(shown<QWidget>("loadFailure"), nullptr);
    }
}

} // namespace
