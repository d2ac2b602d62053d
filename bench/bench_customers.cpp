// The customers tab with 5,000 customers of one account: a load (account and customers fetched from
// the real tavelo-backend, model filled, first screen laid out and painted) and a search step
// (filter and view update once the search delay has passed), offscreen.
#include "bench_support.h"
#include "database.h"
#include "resources.h"

#include "screens/people/customer_screen.h"
#include "services/api_config.h"
#include "support/screen_hooks.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int customerCount = 5000;
// The owner id matches the user row with id 1 and the user_id 1 written into every customer
// insert, so the screen opened with it sees all the customers; changing one without the SQL leaves
// the list empty.
constexpr std::int64_t ownerId = 1;
// Owns the top-level widget for the whole run; main resets it after the benchmarks so the screen,
// its child, is destroyed while QApplication still exists.
std::unique_ptr<QWidget> window;
// Child of window, so window owns and deletes it; the benchmark functions reach it through this
// global because they receive only a benchmark::State.
CustomerScreen* screen = nullptr;

void fillDatabase(const QString& file)
{
    backend::Database db(file.toStdString());
    backend::createSchema(db);
    // Every insert runs inside this one write transaction and lands in the single commit at the
    // end.
    backend::WriteTransaction transaction(db);
    db.exec("INSERT INTO users (id, account_name, email, restaurant_name, created_at, show_logo)"
            " VALUES (1, 'Pemilik', 'pemilik@bench.test', 'Warung Sedap', '2025-01-01T08:00:00.000', 1)");
    const char* first[] = {"Budi",   "Siti",    "Andi",  "Dewi",  "Agus", "Rina",  "Joko",  "Ayu", "Bambang", "Putri",
                           "Hendra", "Lestari", "Wahyu", "Indah", "Rudi", "Fitri", "Dimas", "Sri", "Eko",     "Nur"};
    const char* last[] = {"Santoso", "Aminah",  "Wijaya",  "Lestari", "Saputra",  "Kurniawan", "Wati",   "Hidayat",
                          "Pratama", "Susanto", "Nugroho", "Rahayu",  "Setiawan", "Permata",   "Siregar"};
    auto insert = db.prepare("INSERT INTO customers (user_id, name, phone, is_member, points, created_at)"
                             " VALUES (1, ?, ?, ?, ?, '2025-01-01T08:00:00.000')");
    for (int n = 0; n < customerCount; ++n) {
        // The first name changes every row, the last name every 20 rows, and the suffix every 300
        // rows, so each of the 5000 names is distinct: n=0 gives "Budi Santoso 0", n=21 "Siti
        // Aminah 0", n=300 "Budi Santoso 1".
        const std::string name = std::string(first[n % 20]) + " " + last[(n / 20) % 15] + " " + std::to_string(n / 300);
        char phone[16];
        // "08", then two digits 11..22, then eight digits; n*7919 stays below 89999999 for every n
        // here, so the tail is 10000000 + n*7919. For n=1 that is "081210007919", and the prefix
        // "0812" comes from every n with n % 12 == 1; 12 characters plus the terminator fit in 16.
        std::snprintf(phone, sizeof phone, "08%02d%08d", 11 + n % 12, 10000000 + n * 7919 % 89999999);
        // A third of the customers (n % 3 == 0) are members with n % 500 points, and the rest have
        // 0; n=3 is a member with 3 points.
        insert.bindText(1, name).bindText(2, phone).bindInt(3, n % 3 == 0 ? 1 : 0).bindInt(4, n % 3 == 0 ? n % 500 : 0);
        insert.run();
        // Reset lets the same prepared statement run again with the next row's bindings.
        insert.reset();
    }
    transaction.commit();
}

// Each pass waits up to 50 ms for events before checking again; there is no overall timeout, so a
// condition that never turns true hangs the run.
void runUntil(const std::function<bool()>& done)
{
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

// Lays out and paints the list synchronously, so the measured time includes layout and paint
// instead of leaving them to a later event pass.
void showList()
{
    QListView* list = screen->listView();
    list->doItemsLayout();
    list->viewport()->repaint();
}

void BM_LoadCustomers(benchmark::State& state)
{
    for (auto _ : state) {
        // Waiting for the count to rise past this snapshot, not only for loading to end, keeps a
        // finished earlier load from ending the wait at once.
        const int before = screen->loadCount();
        QElapsedTimer timer;
        timer.start();
        hooks(screen)._loadData();
        runUntil([&] { return screen->loadCount() > before && !screen->isLoading(); });
        showList();
        // With UseManualTime this is the reported time, so it covers the request, the model fill
        // and the paint.
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        // The check comes after the time is recorded, so a short load still reports its time but
        // is marked as an error.
        if (screen->customers().size() != customerCount) state.SkipWithError("not every customer arrived");
    }
}
// One iteration per repetition and ten repetitions, with only the aggregates reported.
BENCHMARK(BM_LoadCustomers)
    ->Iterations(1)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void applyQuery(QLineEdit* field, const QString& query)
{
    field->setText(query);
    // Stop then start restarts the delay, so the filter runs once for this text.
    screen->searchTimer()->stop();
    screen->searchTimer()->start();
    runUntil([&] { return screen->searchQuery() == query; });
    showList();
}

// Each step starts from the one before it, as typing does: "" -> "b" -> "bu" ... "x" -> "".
void BM_SearchStep(benchmark::State& state)
{
    // Benchmark i measures the step from sequence[i] to sequence[i+1]; DenseRange(0, 6) gives
    // seven steps, the last from "x" back to "".
    static const char* const sequence[] = {"", "b", "bu", "bud", "budi", "0812", "x", ""};
    const QString from = QString::fromLatin1(sequence[state.range(0)]);
    const QString to = QString::fromLatin1(sequence[state.range(0) + 1]);
    auto* field = screen->findChild<QLineEdit*>(QStringLiteral("customerSearch"));
    // With a zero interval the timer fires on the next event pass.
    screen->searchTimer()->setInterval(0); // the delay itself is not what is measured
    for (auto _ : state) {
        // The untimed part puts the screen back at the from query, so every iteration measures the
        // same transition.
        state.PauseTiming();
        applyQuery(field, from);
        field->setText(to);
        // Stopping here means no filter from the new text can run before timing resumes; the timed
        // start below is the only trigger.
        screen->searchTimer()->stop();
        state.ResumeTiming();
        screen->searchTimer()->start();
        runUntil([&] { return screen->searchQuery() == to; });
        showList();
    }
    // Filled from the last iteration, which ended on the to query.
    state.counters["rows"] = double(screen->filteredCustomers().size());
    state.SetLabel(("\"" + from + "\" -> \"" + to + "\"").toStdString());
}
BENCHMARK(BM_SearchStep)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->MinTime(0.5);

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is built so it runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("bench.sqlite"));
    fillDatabase(database);

    bench::BackendProcess server;
    // An empty address means the server process did not start.
    const QString address = server.start(database, dir.filePath(QStringLiteral("uploads")));
    if (address.isEmpty()) {
        std::fprintf(stderr, "tavelo-backend did not start\n");
        return 1;
    }
    setApiBaseAddress(address);

    window = std::make_unique<QWidget>();
    window->resize(1000, 800);
    screen = new CustomerScreen(ownerId, false, window.get());
    screen->resize(window->size());
    window->show();
    // The benchmarks start only after the screen's first load has finished.
    runUntil([] { return !screen->isLoading(); });
    std::printf("%d customers of one account (a third members). Load: median of 10, from the start of the load to\n"
                "the list painted. Search steps 0..6: \"b\" \"bu\" \"bud\" \"budi\" \"0812\" \"x\" and clear, from\n"
                "the end of the delay to the list painted.\n",
                customerCount);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    window.reset();
    return 0;
}
