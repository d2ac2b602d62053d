// The cashier on a large restaurant (1,000 menu items, 5,000 customers, 20 categories, 30 tables)
// against the real tavelo-backend program: its load next to a bare client sending the same ten
// requests, the amounts of a 100-line cart, a tap on that cart with the panel redrawn, a search
// keystroke over the menu, and the memory of the application with the cashier loaded.
#include "bench_support.h"
#include "database.h"
#include "resources.h"

#include "providers/branch_provider.h"
#include "screens/cashier/cashier_order_panel.h"
#include "screens/cashier/cashier_rules.h"
#include "screens/cashier/cashier_screen.h"
#include "services/api_config.h"
#include "utils/json.h"
#include "utils/signed_in_state.h"
#include "widgets/page_stack.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

using bench::residentMegabytes;
using bench::spinUntil;
using bench::timeText;

// Seeds a temporary SQLite file through the backend database layer, starts the back-end process on
// it, then builds one PageStack holding a CashierScreen. Every benchmark that uses the globals
// window and cashier shares that one screen. main must finish this setup before
// RunSpecifiedBenchmarks, since those benchmarks dereference the pointers without checks.
// Asynchronous QCoro tasks are driven to completion by runTask, so each timed iteration covers
// network round-trips, parsing and painting together. The timed benchmarks report manual
// wall-clock time; only the amounts benchmark uses the library's own timing.
constexpr int kUser = 1;
// These ids are 1 because fillDatabase inserts the first users and branches rows into an empty
// schema, and every other insert hard-codes user_id 1 and branch_id 1 to match.
constexpr int kBranch = 1;
constexpr int kMenuItems = 1000;
constexpr int kCustomers = 5000;
constexpr int kCategories = 20;
constexpr int kTables = 30;

// Set once in main from the started back end and read by bareLoad to build each request URL.
QString baseAddress;
// Created in main and never replaced, so the cart built by one benchmark is still there for the
// next.
PageStack* window = nullptr;
CashierScreen* cashier = nullptr;

// All inserts run between the WriteTransaction and its commit at the end, using prepared
// statements that are rebound and reset for each row.
void fillDatabase(const QString& file)
{
    backend::Database db(file.toStdString());
    backend::createSchema(db);
    backend::WriteTransaction transaction(db);
    // One timestamp, thirty days back, is shared by every row that has a created_at.
    const std::string created = timeText(QDateTime::currentDateTime().addDays(-30));
    db.prepare(
          "INSERT INTO users (account_name, email, password_hash, restaurant_name, created_at, phone, address, footer,"
          " show_logo) VALUES ('Pemilik', 'bench@tavelo.test', 'x', 'Warung Besar', ?, '0811', 'Jl. Besar 1',"
          " 'Terima kasih', 1)")
        .bindText(1, created)
        .run();
    db.prepare("INSERT INTO branches (user_id, name, address, phone, footer, show_logo, is_active, created_at)"
               " VALUES (1, 'Cabang Pusat', 'Jl. Besar 1', '022', 'Sampai jumpa', 0, 1, ?)")
        .bindText(1, created)
        .run();
    // The names Kategori 1 to Kategori 20 are the same strings the menu items store in their
    // category column, so items refer to categories by text.
    auto category = db.prepare("INSERT INTO categories (user_id, name, description) VALUES (1, ?, '')");
    for (int n = 0; n < kCategories; ++n) {
        category.bindText(1, "Kategori " + std::to_string(n + 1)).run();
        category.reset();
    }
    auto item = db.prepare(
        "INSERT INTO menu_items (user_id, name, category, price_method, buy_price, sell_price, created_at,"
        " track_stock, stock, low_stock_alert, is_available) VALUES (1, ?, ?, 'direct', ?, ?, ?, ?, ?, 5, 1)");
    const char* words[] = {"Nasi", "Mie", "Ayam", "Sate", "Es", "Kopi", "Teh", "Bakso", "Soto", "Roti"};
    const char* tastes[] = {"Goreng", "Bakar", "Manis", "Pedas", "Susu", "Kuah", "Keju", "Spesial"};
    for (int n = 0; n < kMenuItems; ++n) {
        // For n = 123 this gives words[3] and tastes[12 % 8 = 4], which is "Sate Susu 123". The
        // number suffix keeps all 1,000 names distinct.
        const std::string name = std::string(words[n % 10]) + " " + tastes[(n / 10) % 8] + " " + std::to_string(n);
        item.bindText(1, name)
            .bindText(2, "Kategori " + std::to_string(n % kCategories + 1))
            .bind(3, Json(5000.0 + n))
            .bind(4, Json(12000.0 + 500 * (n % 40)))
            .bindText(5, created)
            .bindInt(6, n % 3 == 0 ? 1 : 0)
            .bindInt(7, n % 7)
            .run();
        item.reset();
    }
    auto customer = db.prepare("INSERT INTO customers (user_id, name, phone, is_member, points, created_at)"
                               " VALUES (1, ?, ?, ?, ?, ?)");
    for (int n = 0; n < kCustomers; ++n) {
        // The phone for n = 42 is "081310000042", so each customer has a distinct number. Members
        // alternate, and points run from 0 to 499.
        customer.bindText(1, "Pelanggan " + std::to_string(n))
            .bindText(2, "0813" + std::to_string(10000000 + n))
            .bindInt(3, n % 2)
            .bindInt(4, n % 500)
            .bindText(5, created)
            .run();
        customer.reset();
    }
    auto table = db.prepare("INSERT INTO dining_tables (user_id, branch_id, table_name, capacity, status)"
                            " VALUES (1, 1, ?, 4, 'tersedia')");
    for (int n = 0; n < kTables; ++n) {
        table.bindText(1, "Meja " + std::to_string(n + 1)).run();
        table.reset();
    }
    // Adds two sales types with price factors 1.0 and 1.1, three payment methods, a percent promo
    // and an amount promo, and one tax row at a 10% rate.
    for (const char* sql :
         {"INSERT INTO sales_types (user_id, name, price_factor, is_active) VALUES (1, 'Dine In', 1.0, 1)",
          "INSERT INTO sales_types (user_id, name, price_factor, is_active) VALUES (1, 'Take Away', 1.1, 1)",
          "INSERT INTO payment_methods (user_id, name, is_active) VALUES (1, 'Cash', 1)",
          "INSERT INTO payment_methods (user_id, name, is_active) VALUES (1, 'QRIS', 1)",
          "INSERT INTO payment_methods (user_id, name, is_active) VALUES (1, 'Poin Member', 1)",
          "INSERT INTO promos (user_id, name, type, value, description) VALUES (1, 'Diskon 10%', 'percent', 10.0, '')",
          "INSERT INTO promos (user_id, name, type, value, description) VALUES (1, 'Hemat 5rb', 'amount', 5000.0, '')",
          "INSERT INTO tax_settings (user_id, tax_enabled, tax_rate, tax_label, price_includes_tax)"
          " VALUES (1, 1, 10.0, 'PPN', 0)"})
        db.prepare(sql).run();
    transaction.commit();
}

// Awaits the task inside a wrapper coroutine that sets a flag on this stack frame, then polls
// spinUntil until the flag is set. runTask does not return before the wrapper finishes, so the
// flag outlives it. The task's result is discarded.
template <typename T>
void runTask(QCoro::Task<T> task)
{
    bool finished = false;
    // The task and flag are parameters, not captures. A coroutine lambda's captures live in the
    // closure object, and that temporary is destroyed at the end of this statement while the
    // coroutine may still be suspended.
    auto driver = [](QCoro::Task<T> task, bool* finished) -> QCoro::Task<> {
        co_await std::move(task);
        *finished = true;
    }(std::move(task), &finished);
    spinUntil([&] { return finished; });
}

// The ten reads of the cashier's load, as a client that only sends them and parses the JSON.
QCoro::Task<> bareLoad(QNetworkAccessManager* manager)
{
    const QString user = QString::number(kUser);
    const QStringList paths{QStringLiteral("users/") + user,
                            QStringLiteral("menu_items?user_id=") + user,
                            QStringLiteral("tax_settings?user_id=") + user,
                            QStringLiteral("customers?user_id=") + user,
                            QStringLiteral("sales_types?user_id=") + user,
                            QStringLiteral("tables?user_id=%1&branch_id=%2").arg(user).arg(kBranch),
                            QStringLiteral("payment_methods?user_id=") + user,
                            QStringLiteral("promos?user_id=") + user,
                            QStringLiteral("categories?user_id=") + user,
                            QStringLiteral("branches/%1").arg(kBranch)};
    // Requests go out one after another, and each is awaited before the next one is sent.
    for (const QString& path : paths) {
        QNetworkRequest request(QUrl(baseAddress + QLatin1Char('/') + path));
        request.setRawHeader("Accept", "application/json");
        request.setRawHeader("Content-Type", "application/json");
        // unique_ptr owns the reply, so it is deleted at the end of each pass.
        std::unique_ptr<QNetworkReply> reply(co_await manager->get(request));
        const QByteArray body = reply->readAll();
        const Json parsed = Json::parse(body.constData(), body.constData() + body.size());
        // DoNotOptimize keeps the parse from being discarded as an unused result.
        benchmark::DoNotOptimize(parsed);
    }
}

// Each iteration reloads the already shown cashier and paints the whole window, and both are timed
// by hand. The counters record how many items and customers the last load returned.
void BM_CashierLoad(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        runTask(cashier->loadData());
        // The grid's and panel's layout is part of showing what was loaded.
        window->repaint();
        // With UseManualTime this value, in seconds, replaces the library's own timer for the
        // iteration.
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["menu_items"] = double(cashier->menuItems().size());
    state.counters["customers"] = double(cashier->customers().size());
}
// 10 iterations in each of 3 repetitions give 30 timed loads.
BENCHMARK(BM_CashierLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);

// Sends the same ten requests with no screen, so the gap to BM_CashierLoad is what the cashier
// adds on top of transport and parsing.
void BM_BareClientLoad(benchmark::State& state)
{
    // One manager serves every iteration.
    QNetworkAccessManager manager;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        runTask(bareLoad(&manager));
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_BareClientLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);

// Line n has id n + 1, sell price 10000 + n and a quantity cycling 1, 2, 3, and odd lines carry
// two modifiers. For example, n = 5 gives id 6, price 10005, quantity 3 and both modifiers.
std::vector<CartItem> hundredLines()
{
    std::vector<CartItem> cart;
    for (int n = 0; n < 100; ++n) {
        MenuItem item;
        item.id = n + 1;
        item.name = QStringLiteral("Menu %1").arg(n);
        item.sellPrice = 10000 + n;
        item.buyPrice = 6000;
        std::vector<CartModifier> modifiers;
        if (n % 2)
            modifiers = {CartModifier{1, QStringLiteral("Pedas"), 2000, 500},
                         CartModifier{2, QStringLiteral("Keju"), 5000, 3000}};
        cart.push_back(CartItem{item, 1 + n % 3, modifiers});
    }
    return cart;
}

// Times only computeSaleAmounts on the fixed cart. The inputs are a 10% percent promo, 10% tax, a
// sales-type factor of 1.1 and a member with 300 points to spend, so promo, tax, factor and points
// all take part.
void BM_AmountsOf100Lines(benchmark::State& state)
{
    const std::vector<CartItem> cart = hundredLines();
    const Json promo{{"name", "Diskon"}, {"type", "percent"}, {"value", 10.0}};
    TaxSettings tax;
    tax.taxEnabled = true;
    tax.taxRate = 10;
    Customer member;
    member.isMember = true;
    member.points = 300;
    SaleInput input;
    input.cart = cart;
    input.salesTypeFactor = 1.1;
    // input holds pointers to promo, tax and member, which stay alive on this frame for the whole
    // loop.
    input.promo = &promo;
    input.taxSettings = &tax;
    input.customer = &member;
    input.pointsEnabled = true;
    input.usePoints = true;
    for (auto _ : state) benchmark::DoNotOptimize(computeSaleAmounts(input));
}
BENCHMARK(BM_AmountsOf100Lines)->Unit(benchmark::kMicrosecond);

// A plus on the last of 100 lines: the state changes and the panel redraws, painted at once.
void BM_TapOn100LineCartAndRedraw(benchmark::State& state)
{
    // This setup runs outside the timer: it clears the transaction, reloads, then adds the first
    // 100 menu items as one line each.
    cashier->resetTransaction();
    runTask(cashier->loadData());
    for (int n = 0; n < 100; ++n) {
        const MenuItem& item = cashier->menuItems()[static_cast<std::size_t>(n)];
        cashier->chooseSalesType(*cashier->selectedSalesTypeId());
        runTask(cashier->addToCartWithModifiers(item));
    }
    // Finds the panel by object name, and panel is null unless a child named sideOrderPanel
    // exists.
    auto* panel = window->findChild<OrderPanel*>(QStringLiteral("sideOrderPanel"));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Index 99 addresses the last of the 100 lines, and it is tapped again in each of the 50
        // iterations.
        cashier->increaseQuantity(99);
        // Delivers queued events before repaint paints synchronously, so the deferred work and the
        // paint both fall inside the timed span.
        QCoreApplication::sendPostedEvents();
        panel->repaint();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    // Records the cart's line count after the runs.
    state.counters["lines"] = double(cashier->cart().size());
}
BENCHMARK(BM_TapOn100LineCartAndRedraw)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// The whole tap on a card of an item without modifiers: its modifier look-up, the new line, the
// panel redrawn.
void BM_AddItemTo100LineCart(benchmark::State& state)
{
    // Finds a 100-line cart only if BM_TapOn100LineCartAndRedraw ran earlier in the same process,
    // since this benchmark builds no cart of its own.
    auto* panel = window->findChild<OrderPanel*>(QStringLiteral("sideOrderPanel"));
    // Copied from index 500, which is outside the first 100 items the tap benchmark's setup added.
    const MenuItem item = cashier->menuItems()[500];
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        runTask(cashier->addToCartWithModifiers(item));
        QCoreApplication::sendPostedEvents();
        panel->repaint();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_AddItemTo100LineCart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// Types "ayam " one letter at a time, then clears the field. Over 60 iterations the six steps
// repeat ten times, and each setText emits textChanged before the whole window is repainted.
void BM_MenuSearchKeystroke(benchmark::State& state)
{
    auto* search = window->findChild<QLineEdit*>(QStringLiteral("menuSearch"));
    const QStringList steps{QStringLiteral("a"),    QStringLiteral("ay"),    QStringLiteral("aya"),
                            QStringLiteral("ayam"), QStringLiteral("ayam "), QString()};
    int step = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // On the seventh iteration step is 6, and 6 % 6 wraps back to "a".
        search->setText(steps[step++ % steps.size()]);
        QCoreApplication::sendPostedEvents();
        window->repaint();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_MenuSearchKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

} // namespace

// Defaults the Qt platform to offscreen unless the environment names one. Test mode sends anything
// written through QStandardPaths to test locations. main then seeds the database, starts the back
// end, points the API at it and writes the sign-in and active branch before the cashier opens.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    Theme::applyTheme(app);
    // Declared before server, so it is destroyed after the server when main returns.
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("bench.sqlite"));
    fillDatabase(database);

    bench::BackendProcess server;
    baseAddress = server.start(database, dir.filePath(QStringLiteral("uploads")));
    // An empty address means the back end did not start.
    if (baseAddress.isEmpty()) {
        std::fprintf(stderr, "tavelo-backend did not start\n");
        return 1;
    }
    setApiBaseAddress(baseAddress);
    SignedInState::writeOwnerSignIn(kUser);
    BranchProvider::setActiveBranch(kBranch, QStringLiteral("Cabang Pusat"));

    // Sampled before the window exists and again after the cashier has loaded, so the difference
    // covers the screen and its data.
    const double rssBefore = residentMegabytes();
    window = new PageStack;
    window->resize(1440, 900);
    window->show();
    cashier = new CashierScreen(kUser, std::nullopt, true);
    window->clearAndPush(cashier);
    // Waits until the screen reports it is no longer loading, so the printed counts reflect a
    // finished load.
    spinUntil([] { return !cashier->isLoading(); });
    window->repaint();
    std::printf(
        "%d menu items, %d customers, %d categories, %d tables; the cashier loaded %zu items and %zu customers.\n"
        "Resident memory: %.1f MB before the cashier, %.1f MB with it loaded.\n",
        kMenuItems, kCustomers, kCategories, kTables, cashier->menuItems().size(), cashier->customers().size(),
        rssBefore, residentMegabytes());

    // QApplication has already taken its own options out of argc and argv, so the benchmark
    // library parses what remains.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("Resident memory after the runs: %.1f MB\n", residentMegabytes());
    // Deleted while app still exists, since widgets must not outlive the QApplication.
    delete window;
    return 0;
}
