// The kitchen order board and the table board against tavelo-backend with a long history: one
// branch with 100,000 sales of three lines, 2,000 of them today across the kitchen and return
// statuses, and a second branch. Times the boards' loads from their start to the shown list laid
// out, offscreen; prints the median and the worst.
#include "bench_support.h"
#include "database.h"
#include "resources.h"
#include "screens/orders/order_management_rules.h"
#include "screens/orders/order_management_screen.h"
#include "screens/orders/table_management_screen.h"
#include "services/api_config.h"
#include "services/api_service.h"
#include "support/await.h"
#include "widgets/page_stack.h"
#include "widgets/theme.h"
#include "support/screen_hooks.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// The database file is filled before the back end starts on it, and the API client is then pointed
// at that back end's address. Each board is pushed onto a page stack and loaded once without
// timing, and its counts are printed. After that, `measure` times repeated loads and reads, and
// `print` writes one line per measurement. The kitchen board's refresh interval is set to a day,
// far longer than its runs.
constexpr int kHistory = 100000;
constexpr int kToday = 2000;
constexpr int kTables = 100;
constexpr int kOccupied = 30;

std::string timeText(const QDateTime& time)
{
    // Millisecond text in the same shape as the `created_at` written for the user row.
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString();
}

void fillDatabase(const QString& file)
{
    backend::Database db(file.toStdString());
    backend::createSchema(db);
    // Every insert below runs inside this one write transaction, which is committed at the end of
    // the function.
    backend::WriteTransaction transaction(db);
    db.prepare("INSERT INTO users (account_name, email, restaurant_name, created_at, show_logo) VALUES ('Bench',"
               " 'bench@tavelo.test', 'Bench Resto', '2026-01-01T00:00:00.000', 1)")
        .run();
    auto sale = db.prepare(
        "INSERT INTO transactions (user_id, branch_id, table_number, customer_name, subtotal, tax_enabled, tax_amount,"
        " total, total_profit, payment_method, status, created_at) VALUES (1, ?, ?, 'Guest', 45000.0, 1, 4500.0,"
        " 49500.0, 20000.0, 'Cash', ?, ?)");
    auto line = db.prepare("INSERT INTO transaction_items (transaction_id, menu_item_id, menu_name, quantity, price,"
                           " hpp, profit) VALUES (?, ?, ?, 1, 15000.0, 8000.0, 7000.0)");
    // Binds the branch, the table (NULL when the name is empty), the status and the time, then
    // resets the statement for reuse. It then adds three lines, with menu ids 1 to 3, under the id
    // the insert just produced.
    auto addSale = [&](std::int64_t branch, const std::string& table, const char* status, const QDateTime& at) {
        sale.bindInt(1, branch);
        if (table.empty()) sale.bindNull(2);
        else sale.bindText(2, table);
        sale.bindText(3, status).bindText(4, timeText(at)).run();
        sale.reset();
        const auto id = db.lastInsertId();
        for (int i = 1; i <= 3; ++i) {
            line.bindInt(1, id).bindInt(2, i).bindText(3, "Menu " + std::to_string(i) + " (Pedas, Keju)").run();
            line.reset();
        }
    };
    const QDate today = QDate::currentDate();
    const QDateTime yearAgo(today.addDays(-365), QTime(8, 0));
    // 98,000 finished sales, 300 s apart from a year ago at 08:00. The last one is 97,999 × 300 s
    // ≈ 340 days later, so the whole history ends before today.
    for (int n = 0; n < kHistory - kToday; ++n) addSale(1, {}, "Selesai", yearAgo.addSecs(qint64(n) * 300));
    const char* statuses[] = {"Menunggu", "Sedang Disiapkan", "Siap", "Selesai", "Dikembalikan Sebagian", "Full Retur"};
    // 2,000 sales 40 s apart from midnight. The last is at 1,999 × 40 s = 79,960 s, about 22.2 h,
    // so all fall on today. The statuses cycle through six values, so the first two get 334 sales
    // each and the rest 333.
    for (int n = 0; n < kToday; ++n) addSale(1, {}, statuses[n % 6], QDateTime(today, QTime(0, 0)).addSecs(n * 40));
    // Branch 2's 20,000 sales are 1,500 s apart. The last is about 347 days after the start, so
    // none fall on today.
    for (int n = 0; n < 20000; ++n) addSale(2, {}, "Menunggu", yearAgo.addSecs(qint64(n) * 1500));

    auto table = db.prepare("INSERT INTO dining_tables (user_id, branch_id, table_name, capacity, status)"
                            " VALUES (1, 1, ?, 4, ?)");
    for (int n = 1; n <= kTables; ++n) {
        const std::string name = "Meja " + std::to_string(n);
        const bool occupied = n <= kOccupied;
        // Tables 1 to 30 are occupied. Of the rest, every fifth (35, 40, …, 100) is reserved,
        // which makes 14 reserved tables, and the others are free.
        table.bindText(1, name).bindText(2, occupied ? "terisi" : n % 5 == 0 ? "dipesan" : "tersedia").run();
        table.reset();
        // Each occupied table gets an open order dated n minutes before now.
        if (occupied) addSale(1, name, "Menunggu", QDateTime::currentDateTime().addSecs(-n * 60));
    }
    transaction.commit();
}

struct Figures {
    double median = 0;
    double worst = 0;
};

// Times each call in milliseconds and sorts the times. The median is the element at index size/2,
// so with 10 runs it is the sixth smallest. The worst is the largest.
Figures measure(int runs, const std::function<void()>& run)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back()};
}

void print(const char* what, const Figures& figures, int runs)
{
    std::printf("%-62s median %8.1f ms   worst %8.1f ms   (%d runs)\n", what, figures.median, figures.worst, runs);
}

} // namespace

int main(int argc, char** argv)
{
    // Set before the application object is made, so Qt picks the offscreen platform.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Theme::applyTheme(app);
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("bench.sqlite"));
    fillDatabase(database);

    bench::BackendProcess server;
    const QString address = server.start(database, dir.filePath(QStringLiteral("uploads")));
    // An empty address means the back end did not come up.
    if (address.isEmpty()) {
        std::fprintf(stderr, "tavelo-backend did not start\n");
        return 1;
    }
    setApiBaseAddress(address);
    std::printf("Branch 1: %d sales of 3 lines, %d of them today (plus %d open table orders); branch 2: 20,000.\n",
                kHistory, kToday, kOccupied);

    PageStack window;
    window.resize(1280, 800);
    window.show();
    window.clearAndPush(new Page(QStringLiteral("Beranda")));

    auto* kitchen = new OrderManagementScreen(1, 0);
    kitchen->setRefreshInterval(24 * 60 * 60 * 1000);
    window.push(kitchen);
    // Lets the pushed screen handle its pending events. One awaited load then fills the board, so
    // the printed counts describe it and the timed runs start from a loaded board.
    test::processEvents(std::chrono::milliseconds(50));
    test::await(hooks(kitchen)._loadOrders(), std::chrono::minutes(2));
    std::printf("Kitchen board: %zu orders today on the board, %zu in the shown tab.\n", kitchen->orders().size(),
                kitchen->ordersInTab(kitchen->currentTab()).size());
    constexpr int kitchenRuns = 10;
    print("Kitchen board: _loadOrders to the shown tab laid out",
          measure(kitchenRuns,
                  [&] {
                      test::await(hooks(kitchen)._loadOrders(), std::chrono::minutes(2));
                      // Forces the list's layout now, so each timing covers laying out the shown
                      // tab and not only fetching it.
                      kitchen->listView(kitchen->currentTab())->doItemsLayout();
                  }),
          kitchenRuns);
    // Repeats the today-only read and the `mayAdvance` check on its result; the verdict is
    // discarded.
    const auto [start, end] = kitchenDayRange(QDate::currentDate());
    print("Kitchen board: a status change's re-check (today's read)",
          measure(kitchenRuns,
                  [&] {
                      const auto fresh = test::await(ApiService::getTransactionsByBranchAndDateRange(1, start, end));
                      (void)mayAdvance(fresh, 1, 0);
                  }),
          kitchenRuns);
    // Reads every sale of branch 1, more than 100,000 of them. It runs only three times, so the
    // median is the second of the three.
    print("For comparison: the branch's whole history (every load before)",
          measure(3, [&] { test::await(ApiService::getTransactionsByBranchId(1), std::chrono::minutes(5)); }), 3);
    window.pop();

    auto* tables = new TableManagementScreen(1, 1);
    window.push(tables);
    test::processEvents(std::chrono::milliseconds(50));
    test::await(hooks(tables)._loadTables(), std::chrono::minutes(2));
    std::printf("Table board: %zu tables, %zu with open orders.\n", tables->tables().size(),
                tables->activeOrders().size());
    constexpr int tableRuns = 20;
    print("Table board: _loadTables to the grid laid out",
          measure(tableRuns,
                  [&] {
                      test::await(hooks(tables)._loadTables(), std::chrono::minutes(2));
                      // Lays out the grid inside the timed call, as the kitchen runs do for their
                      // list.
                      tables->grid()->doItemsLayout();
                  }),
          tableRuns);

    return 0;
}
