/*
 * Defines the named screenshots and the steps that bring each screen into its pictured state
 * against the demo back end. loadDemo reads the demo owner, the first active branch, one employee,
 * one menu item and an optional member. Before each shot, signIn writes the chosen person's
 * sign-in. The shot's function then pushes a screen onto the PageStack, taps buttons by object
 * name or calls screen hooks, and may open a dialog through start so that it stays open while the
 * window is drawn. waitUntilSettled is the readiness check used between these steps and after each
 * shot, and helpers throw std::runtime_error when a button, field, screen or demo record is
 * missing.
 */
#include "shots.h"

#include "models/branch.h"
#include "models/employee.h"
#include "models/menu_item.h"
#include "providers/branch_provider.h"
#include "screens/admin/branch_screen.h"
#include "screens/admin/payment_method_screen.h"
#include "screens/admin/promo_screen.h"
#include "screens/admin/sales_type_screen.h"
#include "screens/admin/tax_settings_screen.h"
#include "screens/cashier/cashier_screen.h"
#include "screens/cashier/sale_chain.h"
#include "screens/catalog/add_menu_screen.h"
#include "screens/catalog/category_screen.h"
#include "screens/catalog/ingredient_screen.h"
#include "screens/catalog/menu_item_list_screen.h"
#include "screens/catalog/menu_page.h"
#include "screens/catalog/modifier_screen.h"
#include "screens/catalog/stock_history_screen.h"
#include "screens/catalog/stock_management_screen.h"
#include "screens/finance/cashbox_history_screen.h"
#include "screens/finance/financial_history_screen.h"
#include "screens/finance/financial_report_screen.h"
#include "screens/finance/financial_screen.h"
#include "screens/finance/sales_report_screen.h"
#include "screens/home/home_screen.h"
#include "screens/settings/info_screens.h"
#include "screens/home/report_menu_screen.h"
#include "screens/orders/order_management_screen.h"
#include "screens/orders/transaction_detail_screen.h"
#include "screens/orders/table_management_screen.h"
#include "screens/people/customer_screen.h"
#include "screens/people/employee_management_screen.h"
#include "screens/people/role_management_screen.h"
#include "screens/printing/printer_settings_screen.h"
#include "screens/printing/receipt_settings_screen.h"
#include "screens/settings/settings_screen.h"
#include "screens/signin/employee_login_rules.h"
#include "screens/signin/employee_login_screen.h"
#include "screens/signin/login_screen.h"
#include "screens/signin/pin_entry_screen.h"
#include "screens/signin/register_screen.h"
#include "services/api_config.h"
#include "services/api_service.h"
#include "services/unclear_sales.h"
#include "support/await.h"
#include "support/local_backend.h"
#include "support/raw_http_server.h"
#include "support/screen_hooks.h"
#include "support/temp_home.h"
#include "utils/signed_in_state.h"
#include "widgets/bottom_sheet.h"
#include "widgets/page_stack.h"
#include "widgets/responsive.h"
#include "widgets/snack_bar.h"
#include "write_notices.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"

#include <QLabel>
#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QTest>

#include <cstdio>
#include <functional>
#include <stdexcept>


namespace {

// Clicks the first button anywhere under the window with that object name. A missing name throws,
// so the shot is reported as failed instead of drawn in the wrong state.
void tap(PageStack& window, const char* objectName)
{
    auto* button = window.findChild<QAbstractButton*>(QString::fromLatin1(objectName));
    if (!button) throw std::runtime_error(std::string("no button ") + objectName);
    button->click();
}

// Makes a shot function that pushes a new Screen built from the given arguments. They are captured
// by value, so each call builds a fresh screen from the same values.
template <typename Screen, typename... Args>
std::function<void(PageStack&, const Demo&)> page(Args... args)
{
    return [=](PageStack& window, const Demo&) { window.clearAndPush(new Screen(args...)); };
}

// Opens the dashboard as the only page and waits for it to load, then taps the named navigation
// item. With nullptr the dashboard's first tab stays.
void home(PageStack& window, const Demo& demo, const char* tab)
{
    window.clearAndPush(new DashboardScreen(demo.userId));
    if (!waitUntilSettled(window)) throw std::runtime_error("the dashboard is still loading");
    if (tab) tap(window, tab);
}

// The first descendant of type T anywhere under the window. Throws when there is none, as when a
// tab did not build its screen.
template <typename T>
T* childOf(PageStack& window)
{
    T* found = window.findChild<T*>();
    if (!found) throw std::runtime_error("the screen is missing");
    return found;
}

// A dialog, sheet or drop-down opened by a coroutine that nobody awaits: it runs until its dialog
// closes, which the drawing never does.
void start(QCoro::Task<> task)
{
    // The task is wrapped in a coroutine that catches everything, so an exception from the
    // dialog's task goes no further. The wrapper's own returned task is not kept.
    [](QCoro::Task<> opened) -> QCoro::Task<> {
        try {
            co_await std::move(opened);
        } catch (...) {
        }
    }(std::move(task));
}

const MenuItem& menuItemNamed(const Demo& demo, const char* name)
{
    // Linear search by exact name. The reference points into demo.menu, so the Demo must outlive
    // its use.
    for (const MenuItem& item : demo.menu)
        if (item.name == QLatin1String(name)) return item;
    throw std::runtime_error(std::string("no menu item ") + name);
}

// Shows `screen` and waits until it has loaded, for a dialog or sheet opened over it.
template <typename Screen>
Screen* settled(PageStack& window, Screen* screen)
{
    // Replaces the whole stack with the screen, then throws if it does not settle within the wait.
    window.clearAndPush(screen);
    if (!waitUntilSettled(window)) throw std::runtime_error("the screen is still loading");
    return screen;
}

// The branch's newest sale with more than one line (for the detail and its return mode).
Transaction newestSale(const Demo& demo)
{
    std::optional<Transaction> newest;
    // Keeps the sale with the latest createdAt among those with two or more lines. A branch
    // without an id is queried as 0.
    for (Transaction& sale : test::await(ApiService::getTransactionsByBranchId(demo.branch->id.value_or(0))))
        if (sale.items.size() > 1 && (!newest || sale.createdAt > newest->createdAt)) newest = std::move(sale);
    if (!newest) throw std::runtime_error("the demo branch has no sale");
    return *newest;
}

// The cashier with a drink and a dish in the cart, ready to pay.
CashierScreen* cashierWithSale(PageStack& window, const Demo& demo)
{
    // Opens the cashier tab and starts adding the named item twice through the modifier flow. The
    // tasks are not awaited, so callers wait for the page to settle.
    home(window, demo, "navCashier");
    auto* cashier = childOf<CashierScreen>(window);
    start(cashier->addToCartWithModifiers(menuItemNamed(demo, "Es Teh Manis")));
    start(cashier->addToCartWithModifiers(menuItemNamed(demo, "Es Teh Manis")));
    return cashier;
}

// A dialog that opens once the back end has answered (no spinner turns meanwhile).
void waitForDialog(const char* objectName)
{
    const auto shown = [objectName] {
        // Searches all top-level windows, not just the page's children, since a dialog is a window
        // of its own. The object name must match exactly.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->objectName() == QLatin1String(objectName)) return true;
        return false;
    };
    // Allows up to 15 seconds for the back end's answer before throwing.
    if (!QTest::qWaitFor(shown, 15000)) throw std::runtime_error(std::string("no dialog ") + objectName);
}

void typeInto(PageStack& window, const char* objectName, const QString& text)
{
    auto* field = window.findChild<QLineEdit*>(QString::fromLatin1(objectName));
    if (!field) throw std::runtime_error(std::string("no field ") + objectName);
    // Focuses the field and types the text one key at a time, so its key handling and change
    // signals run as when a person types.
    field->setFocus();
    QTest::keyClicks(field, text);
}

// The same order paid a moment ago and stored, its answer lost: kept as not known, it is looked up
// before this payment, and the notice says it was stored and that this is the same order.
void earlierSaleNotice(PageStack& window, const Demo& demo)
{
    auto* cashier = cashierWithSale(window, demo);
    if (!waitUntilSettled(window)) throw std::runtime_error("the cashier is still loading");
    // The draft comes from the cashier's current cart, to be paid in cash.
    SaleDraft draft = hooks(cashier)._saleDraft();
    draft.paymentMethod = QStringLiteral("Cash");
    SaleRequest earlier = newSaleRequest(draft);
    // Dated 90 seconds back and stored at the back end under its send key. It is then marked as
    // possibly stored, last sent at that time, and handed to UnclearSales as ended unclear.
    earlier.sale.createdAt = earlier.sale.createdAt.addSecs(-90);
    test::await(ApiService::createTransaction(earlier.sale, earlier.send.key));
    earlier.send.mayBeStored = true;
    earlier.send.lastSentAt = earlier.sale.createdAt;
    UnclearSales::instance().endedUnclear(earlier);
    // Opening the payment sheet, choosing the cash chip, typing 50000 received and paying makes
    // the cashier meet the earlier sale. The shot ends once its dialog is up.
    start(cashier->showPaymentDialog());
    if (!waitUntilSettled(window)) throw std::runtime_error("the sheet is still sliding in");
    for (auto* chip : window.findChildren<QPushButton*>(QStringLiteral("methodChip")))
        if (chip->text() == QLatin1String("Cash")) chip->click();
    typeInto(window, "receivedField", QStringLiteral("50000"));
    tap(window, "paymentPay");
    waitForDialog("earlierSaleDialog");
}

// What the page in front tells when nobody else will: a table's payment whose cashier was closed while
// it was saved, and an earlier sale that a back end which stopped keeping keys stored twice.
void writeNotice(PageStack& window, const Demo& demo)
{
    auto* cashier = cashierWithSale(window, demo);
    if (!waitUntilSettled(window)) throw std::runtime_error("the cashier is still loading");
    SaleDraft draft = hooks(cashier)._saleDraft();
    draft.paymentMethod = QStringLiteral("QRIS");
    UnclearSales& store = UnclearSales::instance();
    // Records one sale as already stored. It is created at the back end under its key, and with
    // twice set once more without a key as a copy. It then goes through the store's begin,
    // storedAs and complete in that order, waiting for complete.
    auto keep = [&](SaleRequest request, bool afterLostAnswer, bool twice) {
        EarlierSale found;
        found.kind = EarlierSale::Kind::Stored;
        found.request = request;
        found.afterLostAnswer = afterLostAnswer;
        found.stored = test::await(ApiService::createTransaction(request.sale, request.send.key));
        if (twice) found.copies.push_back(test::await(ApiService::createTransaction(request.sale)));
        store.begin(request);
        store.storedAs(request.send.key, found);
        test::await(store.complete(request.send.key));
    };
    // A table order, stored normally with no lost answer and no copy.
    SaleRequest table = newSaleRequest(draft);
    table.sale.tableNumber = QStringLiteral("Meja 3");
    keep(table, false, false);
    SaleRequest earlier = newSaleRequest(draft);
    // A sale from 300 seconds earlier with a customer name, stored after a lost answer and copied
    // once.
    earlier.sale.createdAt = earlier.sale.createdAt.addSecs(-300);
    earlier.sale.customerName = QStringLiteral("Budi");
    keep(earlier, true, true);
    // Given the window as parent, which deletes it along with the window, and the store holding
    // the two sales.
    new WriteNotices(&window, store);
}

void paymentSheet(PageStack& window, const Demo& demo, const char* method)
{
    // Opens the payment sheet over a filled cart. With a method, each chip whose text matches is
    // clicked; without one, 50000 is typed as the amount received.
    auto* cashier = cashierWithSale(window, demo);
    if (!waitUntilSettled(window)) throw std::runtime_error("the cashier is still loading");
    start(cashier->showPaymentDialog());
    if (!waitUntilSettled(window)) throw std::runtime_error("the sheet is still sliding in");
    if (method) {
        for (auto* chip : window.findChildren<QPushButton*>(QStringLiteral("methodChip")))
            if (chip->text() == QLatin1String(method)) chip->click();
    } else {
        typeInto(window, "receivedField", QStringLiteral("50000"));
    }
}

} // namespace

// Clears the person on duty first, so no earlier shot's sign-in carries over. An owner sign-in is
// written directly. An employee gets the grant found for their role among the owner's roles, with
// a missing id written as 0. As::Nobody leaves everything cleared.
void signIn(As as, const Demo& demo)
{
    SignedInState::clearPersonOnDuty();
    if (as == As::Owner) {
        SignedInState::writeOwnerSignIn(demo.userId);
    } else if (as == As::Employee) {
        const RoleGrant grant = roleGrantFor(test::await(ApiService::getRoles(demo.userId)), demo.employee.roleId);
        SignedInState::setUserId(demo.userId);
        SignedInState::writeEmployeeSignIn(grant.permissions, grant.roleName, demo.employee.id.value_or(0));
    }
}

// A page counts as ready once no spinner turns and no sheet slides, with every posted event
// handled (a load that starts on the next turn of the event loop shows its spinner by then).
bool waitUntilSettled(PageStack& window)
{
    const auto idle = [&window] {
        // Each poll first delivers posted events and processes pending ones, so a load queued for
        // the next loop turn shows its spinner before visibility is checked.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        for (const Spinner* spinner : window.findChildren<Spinner*>())
            if (spinner->isVisible()) return false;
        for (const BottomSheet* sheet : window.findChildren<BottomSheet*>())
            if (sheet->isSliding()) return false;
        return true;
    };
    // Idle must be reached twice, each time within 15 seconds, so work started as the first check
    // passed is caught by the second. The && returns false at the first timeout.
    return QTest::qWaitFor(idle, 15000) && QTest::qWaitFor(idle, 15000);
}

std::vector<Shot> shots()
{
    // Shots are taken in this order. Each name becomes its PNG's file name, so a repeated name
    // would overwrite an earlier picture.
    return {
        // What a person sees most, with its dialogs, sheets and drop-downs open.
        {"cashier_payment_cash", As::Owner, [](PageStack& w, const Demo& d) { paymentSheet(w, d, nullptr); }},
        {"cashier_payment_qris", As::Owner, [](PageStack& w, const Demo& d) { paymentSheet(w, d, "QRIS"); }},
        {"cashier_success", As::Owner,
         [](PageStack& w, const Demo& d) {
             paymentSheet(w, d, nullptr);
             // Pays from the cash sheet, then waits for the success dialog, which opens only once
             // the back end has answered.
             tap(w, "paymentPay");
             waitForDialog("successDialog");
         }},
        {"cashier_earlier_sale", As::Owner, earlierSaleNotice},
        {"write_notice", As::Owner, writeNotice},
        // The order with its lines: beside the menu where the window is wide, in the cart sheet.
        {"cashier_order_panel", As::Owner,
         [](PageStack& w, const Demo& d) { cashierWithSale(w, d); }},
        {"cashier_cart_sheet", As::Owner,
         [](PageStack& w, const Demo& d) {
             auto* cashier = cashierWithSale(w, d);
             if (!waitUntilSettled(w)) throw std::runtime_error("the cashier is still loading");
             // The cart sheet is opened only after the added items have settled on the cashier.
             start(hooks(cashier)._showCartBottomSheet());
         }},
        {"cashier_modifiers", As::Owner,
         [](PageStack& w, const Demo& d) {
             home(w, d, "navCashier");
             start(childOf<CashierScreen>(w)->addToCartWithModifiers(menuItemNamed(d, "Nasi Goreng Spesial")));
         }},
        {"cashier_customer_picker", As::Owner,
         [](PageStack& w, const Demo& d) {
             home(w, d, "navCashier");
             start(hooks(childOf<CashierScreen>(w))._showCustomerPicker());
         }},
        {"cashier_promo_picker", As::Owner,
         [](PageStack& w, const Demo& d) {
             home(w, d, "navCashier");
             start(hooks(childOf<CashierScreen>(w))._showPromoPicker());
         }},
        {"cashier_table_dropdown", As::Owner,
         [](PageStack& w, const Demo& d) {
             home(w, d, "navCashier");
             // A missing combo box does not throw; the page is then drawn with no list open.
             if (auto* combo = w.findChild<QComboBox*>(QStringLiteral("salesTypeCombo"))) combo->showPopup();
         }},
        {"signin_employee_dropdown", As::Nobody,
         [](PageStack& w, const Demo& d) {
             settled(w, new EmployeeLoginScreen(d.userId));
             // The popup can open only once the employee list has loaded, hence settled first. A
             // missing picker is skipped.
             if (auto* combo = w.findChild<QComboBox*>(QStringLiteral("employeePicker"))) combo->showPopup();
         }},
        {"orders_transaction_detail", As::Owner,
         [](PageStack& w, const Demo& d) { w.clearAndPush(new TransactionDetailScreen(newestSale(d))); }},
        {"orders_transaction_return", As::Owner,
         [](PageStack& w, const Demo& d) {
             // Return mode is entered on a detail that has finished loading.
             auto* detail = settled(w, new TransactionDetailScreen(newestSale(d)));
             detail->enterReturnMode();
         }},
        {"people_member_card", As::Owner,
         [](PageStack& w, const Demo& d) {
             home(w, d, "navCustomer");
             // The member is optional in the demo, so this shot alone requires one.
             if (!d.member) throw std::runtime_error("the demo has no member");
             hooks(childOf<CustomerScreen>(w))._showMemberCard(*d.member);
         }},
        {"people_customer_form", As::Owner,
         [](PageStack& w, const Demo& d) {
             home(w, d, "navCustomer");
             start(hooks(childOf<CustomerScreen>(w))._showAddDialog());
         }},
        {"home_filter_sheet", As::Owner,
         [](PageStack& w, const Demo& d) {
             home(w, d, nullptr);
             tap(w, "filterButton");
         }},
        {"admin_branch_form", As::Owner,
         [](PageStack& w, const Demo& d) {
             auto* screen = settled(w, new BranchScreen(d.userId));
             start(hooks(screen)._showEditDialog(*d.branch));
         }},
        {"catalog_category_form", As::Owner,
         [](PageStack& w, const Demo& d) {
             auto* screen = settled(w, new CategoryScreen(d.userId));
             start(screen->showFormDialog());
         }},
        {"orders_table_form", As::Owner,
         [](PageStack& w, const Demo& d) {
             settled(w, new TableManagementScreen(d.userId, d.branch->id.value_or(0)));
             tap(w, "tablesFab");
         }},
        {"printing_add_printer", As::Owner,
         [](PageStack& w, const Demo&) {
             settled(w, new PrinterSettingsScreen());
             tap(w, "addPrinterButton");
         }},
        {"finance_entry_sheet", As::Owner,
         [](PageStack& w, const Demo& d) {
             settled(w, new CashboxHistoryScreen(d.userId, d.branch->id.value_or(0), QStringLiteral("Cash")));
             tap(w, "addEntryButton");
         }},
        {"settings_profile_form", As::Owner,
         [](PageStack& w, const Demo& d) {
             home(w, d, "navSettings");
             // The entries follow the permissions, read as the tab opens.
             QWidget* entry = nullptr;
             // The profile entry appears only after the permissions are read, so its presence is
             // polled. The assignment inside the lambda keeps the widget that was found.
             if (!QTest::qWaitFor([&] { return (entry = w.findChild<QWidget*>(QStringLiteral("entryEditProfile"))); }))
                 throw std::runtime_error("no profile entry");
             // Clicked at 10,10 inside the entry with a real mouse event, since the entry is a
             // plain widget and not a button.
             QTest::mouseClick(entry, Qt::LeftButton, {}, QPoint(10, 10));
         }},
        {"signin_forgot_password", As::Nobody,
         [](PageStack& w, const Demo&) {
             w.clearAndPush(new LoginScreen());
             tap(w, "forgotPasswordButton");
         }},

        // A message over the home screen: it stands above the navigation.
        {"home_message", As::Owner,
         [](PageStack& w, const Demo& d) {
             home(w, d, nullptr);
             // Lasts 60000 ms, so it is still shown when the picture is taken.
             SnackBar::error(&w, QStringLiteral("Gagal memuat transaksi: Server tidak dapat dihubungi"), 60000);
         }},
        // The branch list answered 503 without a message: the home screen says what kind of failure.
        {"home_branch_error", As::Owner,
         [](PageStack& w, const Demo& d) {
             // Every request to this server gets status 503 with success false, null data and no
             // message.
             test::RawHttpServer busy;
             test::RawHttpServer::Reply reply;
             reply.status = 503;
             reply.body = R"({"success":false,"data":null})";
             busy.setReply(reply);
             const QString backEnd = apiBaseAddress();
             // The API points at the failing server only while the dashboard is created and its
             // branch load fails.
             setApiBaseAddress(busy.baseAddress());
             w.clearAndPush(new DashboardScreen(d.userId));
             // Polls until the failure text is visible and begins with the branch-loading failure
             // prefix.
             const bool told = QTest::qWaitFor([&w] {
                 const auto* failure = w.findChild<QLabel*>(QStringLiteral("loadFailureText"));
                 return failure && failure->isVisible() && failure->text().startsWith(QLatin1String("Gagal memuat cabang"));
             });
             // The tabs made after it load from the back end again.
             setApiBaseAddress(backEnd);
             // The address has already been put back, so a failed check still leaves later shots
             // on the local back end.
             if (!told) throw std::runtime_error("the branch failure is not shown");
         }},
        // The focus ring the keyboard brings to a navigation item (one ring, nothing inside it).
        {"home_keyboard_focus", As::Owner,
         [](PageStack& w, const Demo& d) {
             home(w, d, nullptr);
             w.activateWindow();
             // Keyboard focus shows only in an active window, so this throws if activation does
             // not arrive.
             if (!QTest::qWaitForWindowActive(&w)) throw std::runtime_error("the window is not active");
             auto* customers = w.findChild<QWidget*>(QStringLiteral("navCustomer"));
             if (!customers) throw std::runtime_error("no navigation");
             customers->setFocus();
             // Backtab from the customer item moves focus one step back in the tab chain, where
             // the ring is drawn.
             QTest::keyClick(customers, Qt::Key_Backtab);
         }},

        {"signin_login", As::Nobody, page<LoginScreen>()},
        {"signin_register", As::Nobody, page<RegisterScreen>()},
        {"signin_employee_list", As::Nobody,
         [](PageStack& w, const Demo& d) { w.clearAndPush(new EmployeeLoginScreen(d.userId)); }},
        {"signin_pin_entry", As::Nobody,
         [](PageStack& w, const Demo& d) { w.clearAndPush(new PinEntryScreen(d.employee, d.userId, [] {})); }},
        {"home_dashboard", As::Owner, [](PageStack& w, const Demo& d) { home(w, d, nullptr); }},
        {"home_dashboard_employee", As::Employee, [](PageStack& w, const Demo& d) { home(w, d, nullptr); }},
        {"cashier_sale", As::Owner, [](PageStack& w, const Demo& d) { home(w, d, "navCashier"); }},
        {"people_customers", As::Owner, [](PageStack& w, const Demo& d) { home(w, d, "navCustomer"); }},
        {"settings_hub", As::Owner, [](PageStack& w, const Demo& d) { home(w, d, "navSettings"); }},
        {"settings_hub_employee", As::Employee, [](PageStack& w, const Demo& d) { home(w, d, "navSettings"); }},
        {"home_report_menu", As::Owner,
         [](PageStack& w, const Demo& d) { w.clearAndPush(new ReportMenuScreen(d.userId, d.branch)); }},
        {"home_about", As::Owner, page<AboutScreen>()},
        {"home_privacy_policy", As::Owner, page<PrivacyPolicyScreen>()},
        {"home_terms", As::Owner, page<TermsConditionsScreen>()},
        {"printing_printer_settings", As::Owner, page<PrinterSettingsScreen>()},
        {"printing_receipt_settings", As::Owner,
         [](PageStack& w, const Demo& d) { w.clearAndPush(new ReceiptSettingsScreen(d.userId)); }},
        {"catalog_menu", As::Owner, [](PageStack& w, const Demo& d) { w.clearAndPush(new MenuPage(d.userId)); }},
        {"catalog_menu_items", As::Owner,
         [](PageStack& w, const Demo& d) { w.clearAndPush(new MenuItemListScreen(d.userId, true)); }},
        {"catalog_add_menu", As::Owner,
         [](PageStack& w, const Demo& d) { w.clearAndPush(new AddMenuScreen(d.userId, std::nullopt, true)); }},
        {"catalog_edit_menu", As::Owner,
         [](PageStack& w, const Demo& d) { w.clearAndPush(new AddMenuScreen(d.userId, d.menuItem, true)); }},
        {"catalog_categories", As::Owner,
         [](PageStack& w, const Demo& d) { w.clearAndPush(new CategoryScreen(d.userId)); }},
        {"catalog_modifiers", As::Owner,
         [](PageStack& w, const Demo& d) { w.clearAndPush(new ModifierScreen(d.userId)); }},
        {"catalog_ingredients", As::Owner,
         [](PageStack& w, const Demo& d) { w.clearAndPush(new IngredientScreen(d.userId)); }},
        {"catalog_stock", As::Owner,
         [](PageStack& w, const Demo& d) { w.clearAndPush(new StockManagementScreen(d.userId)); }},
        {"catalog_stock_history", As::Owner,
         [](PageStack& w, const Demo& d) {
             // The demo item preferably tracks stock. A missing id becomes 0, and the callback
             // does nothing.
             w.clearAndPush(new StockHistoryScreen(d.menuItem->id.value_or(0), d.menuItem->name, [] {}));
         }},
        {"finance_cash_book", As::Owner,
         [](PageStack& w, const Demo& d) { w.clearAndPush(new FinancialScreen(d.userId)); }},
        {"finance_cashbox_history", As::Owner,
         [](PageStack& w, const Demo& d) {
             w.clearAndPush(new CashboxHistoryScreen(d.userId, d.branch->id.value_or(0), QStringLiteral("Cash")));
         }},
        {"finance_report", As::Owner,
         [](PageStack& w, const Demo& d) { w.clearAndPush(new FinancialReportScreen(d.userId, d.branch)); }},
        {"finance_history_income", As::Owner,
         [](PageStack& w, const Demo& d) {
             // Dereferences the demo branch, which loadDemo guarantees or throws for.
             w.clearAndPush(new FinancialHistoryScreen(*d.branch, QStringLiteral("pemasukan")));
         }},
        {"finance_sales_report", As::Owner,
         [](PageStack& w, const Demo& d) { w.clearAndPush(new SalesReportScreen(d.userId, d.branch)); }},
        {"admin_branches", As::Owner, [](PageStack& w, const Demo& d) { w.clearAndPush(new BranchScreen(d.userId)); }},
        {"admin_payment_methods", As::Owner,
         [](PageStack& w, const Demo& d) { w.clearAndPush(new PaymentMethodScreen(d.userId)); }},
        {"admin_sales_types", As::Owner,
         [](PageStack& w, const Demo& d) { w.clearAndPush(new SalesTypeScreen(d.userId)); }},
        {"admin_promotions", As::Owner, [](PageStack& w, const Demo& d) { w.clearAndPush(new PromoScreen(d.userId)); }},
        {"admin_tax", As::Owner, [](PageStack& w, const Demo& d) { w.clearAndPush(new TaxSettingsScreen(d.userId)); }},
        {"people_employees", As::Owner,
         [](PageStack& w, const Demo& d) { w.clearAndPush(new EmployeeManagementScreen(d.userId)); }},
        {"people_roles", As::Owner,
         [](PageStack& w, const Demo& d) { w.clearAndPush(new RoleManagementScreen(d.userId)); }},
        {"orders_kitchen_board", As::Owner,
         [](PageStack& w, const Demo& d) { w.clearAndPush(new OrderManagementScreen(d.branch->id.value_or(0), 0)); }},
        {"orders_table_board", As::Owner,
         [](PageStack& w, const Demo& d) {
             w.clearAndPush(new TableManagementScreen(d.userId, d.branch->id.value_or(0)));
         }},
    };
}

Demo loadDemo()
{
    Demo demo;
    // Looks up the owner by a fixed address and needs both a record and its id.
    const auto owner = test::await(ApiService::getUserByEmail(QStringLiteral("demo@tavelo.test")));
    if (!owner || !owner->id) throw std::runtime_error("the demo owner is missing");
    demo.userId = *owner->id;
    for (const Branch& branch : test::await(ApiService::getBranchesByUserId(demo.userId)))
        if (branch.isActive && !demo.branch) demo.branch = branch;
    for (const Json& row : test::await(ApiService::getEmployees(demo.userId))) {
        const Employee employee = Employee::fromMap(row);
        // A later employee with the same name replaces an earlier one, so the last match wins.
        if (employee.name == QLatin1String("Kasir Demo")) demo.employee = employee;
    }
    if (!demo.employee.id) throw std::runtime_error("the demo employee is missing");
    if (!demo.branch) throw std::runtime_error("the demo restaurant has no active branch");
    for (MenuItem& item : test::await(ApiService::getMenuItemsByUserId(demo.userId)))
        if (!demo.menuItem || (item.trackStock && !demo.menuItem->trackStock)) demo.menuItem = std::move(item);
    if (!demo.menuItem) throw std::runtime_error("the demo menu is empty");
    // Read again for menuItemNamed, since the result above was a temporary whose items the loop
    // moved out.
    demo.menu = test::await(ApiService::getMenuItemsByUserId(demo.userId));
    for (Customer& customer : test::await(ApiService::getCustomersByUserId(demo.userId)))
        if (customer.isMember && !demo.member) demo.member = std::move(customer);
    return demo;
}

