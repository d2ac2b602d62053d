// Years of sales: what each screen that reads a branch's sales asks of the running tavelo-backend,
// timed through ApiService as the screens ask it, for one branch of N sales (three lines each, 300
// a day) and 20,000 cash-book entries. Each read runs against the back end as it is and against
// the same back end answering only the protocol (--protocol-only), as a back end without the
// narrowed lists and sums would: the second is what every screen did before.
//
//   bench_years [SALES...]      default: 100000 1000000
//
// Targets: at 100,000 sales each screen's reads within 1 s; at 1,000,000 within 2 s and none
// failing (the application refuses replies above 128 MB).
#include "bulk_fill.h"

#include "models/cash_book.h"
#include "models/finance_reports.h"
#include "services/api_config.h"
#include "services/api_service.h"
#include "utils/report_period.h"
#include "utils/time_text.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kEntries = 20000;
// Each screen is read this many times against each back end, and the printed figure is the middle
// of the sorted times: with 3 runs of 410, 395 and 402 ms the sorted list is 395, 402, 410 and
// index 3/2 = 1 gives 402.
constexpr int kRuns = 3;

// The first field of /proc/loadavg, or 0 when the file cannot be opened; it is printed before and
// after the runs so that a busy machine shows up beside the times.
double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').first().toDouble() : 0;
}

// Runs the task to its end on the event loop; answers its time in ms, or a negative number when it failed.
double timed(const std::function<QCoro::Task<>()>& make, std::string* error)
{
    bool done = false;
    std::exception_ptr failure;
    QElapsedTimer clock;
    clock.start();
    // A lambda without captures whose parameters are copied into the coroutine frame, so `make`
    // and the two pointers stay valid across suspensions. The frame catches any exception from the
    // awaited task and sets done on success and failure alike.
    [](std::function<QCoro::Task<>()> make, bool* done, std::exception_ptr* failure) -> QCoro::Task<> {
        try {
            co_await make();
        } catch (...) {
            *failure = std::current_exception();
        }
        *done = true;
    }(make, &done, &failure);
    // Drives the event loop in 5 ms slices until the wrapper has set done, because the wrapper's
    // own task is never awaited.
    bench::spinUntil([&] { return done; });
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (!failure) return ms;
    // Rethrowing recovers the exception's what() text. That text becomes the error the caller
    // prints, and it stops further runs of that screen on that back end.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        *error = e.what();
    }
    return -1;
}

// One row of the printed table: a name that fits the 32-character first column, and the calls that
// screen makes, in its order.
struct Screen {
    const char* name;
    std::function<QCoro::Task<>()> reads;
};

std::vector<Screen> screens()
{
    // Both periods are built from today's date when screens() runs, so "this month" and "this
    // year" are the ones that contain today.
    const ReportPeriod month{PeriodKind::Monthly, QDate::currentDate()};
    const ReportPeriod year{PeriodKind::Yearly, QDate::currentDate()};
    return {
        {"home list (newest 100 rows)",
         []() -> QCoro::Task<> { co_await ApiService::getTransactionsByBranchId(1, 100); }},
        {"finance home (2 branches)",
         []() -> QCoro::Task<> {
             co_await ApiService::getBranchesByUserId(1);
             co_await ApiService::getPaymentMethods(1);
             for (int branch : {1, 2}) {
                 // A branch's sums come from the back end when it answers them. An empty optional
                 // means no sums, and they are then computed from every row of the branch.
                 std::optional<BranchSums> sums = co_await ApiService::getBranchSums(branch);
                 if (!sums) sums = branchSums(co_await ApiService::getTransactionsByBranchId(branch));
             }
         }},
        {"cash-box history, one month",
         [month]() -> QCoro::Task<> {
             ApiService::BranchNarrowing narrowing;
             narrowing.paymentMethod = QStringLiteral("QRIS");
             narrowing.start = month.firstDay().startOfDay();
             narrowing.end = month.lastDay().endOfDay();
             // The sums cover the whole month. The limit of 200 is set only afterwards, so only
             // the row list is capped to its first page.
             if (co_await ApiService::getBranchSums(1, narrowing)) {
                 narrowing.limit = 200;
                 co_await ApiService::getBranchTransactions(1, std::move(narrowing));
             } else {
                 // The fallback fetches every row of the branch and narrows them to QRIS within
                 // the month on the client.
                 cashboxRows(co_await ApiService::getTransactionsByBranchId(1), QStringLiteral("QRIS"),
                             DayRange{month.firstDay(), month.lastDay()});
             }
         }},
        {"cash-box history, all time",
         []() -> QCoro::Task<> {
             // As the screen reads it: the sums and the first page, or else every row.
             ApiService::BranchNarrowing narrowing;
             narrowing.paymentMethod = QStringLiteral("QRIS");
             if (co_await ApiService::getBranchSums(1, narrowing)) {
                 narrowing.limit = 200;
                 co_await ApiService::getBranchTransactions(1, std::move(narrowing));
             } else {
                 // std::nullopt gives no day range, so the client keeps QRIS rows of all time.
                 cashboxRows(co_await ApiService::getTransactionsByBranchId(1), QStringLiteral("QRIS"), std::nullopt);
             }
         }},
        {"financial history",
         []() -> QCoro::Task<> {
             ApiService::BranchNarrowing narrowing;
             narrowing.customerNames = manualCategories();
             // This screen has no fallback, so both back ends get the same narrowed request.
             co_await ApiService::getBranchTransactions(1, std::move(narrowing));
         }},
        {"financial report, this year",
         [year]() -> QCoro::Task<> {
             const auto sales = co_await ApiService::getSalesSums(1, year.wireStart(), year.wireEnd(),
                                                                  manualCategories());
             if (sales) {
                 ApiService::BranchNarrowing named;
                 named.customerNames = manualCategories();
                 named.start = year.wireStart();
                 named.end = year.wireEnd();
                 // With the sales sums present, only the rows named by the manual categories are
                 // fetched and combined with those sums. Otherwise the whole year's rows are
                 // fetched.
                 computeProfitAndLoss(co_await ApiService::getBranchTransactions(1, std::move(named)), *sales);
             } else {
                 computeProfitAndLoss(
                     co_await ApiService::getTransactionsByBranchAndDateRange(1, year.wireStart(), year.wireEnd()));
             }
         }},
        {"sales report, this year",
         [year]() -> QCoro::Task<> {
             std::optional<SalesReportSums> sums = co_await ApiService::getSalesReportSums(1, year);
             if (sums) {
                 salesReportFromSums(std::move(*sums), year);
             } else {
                 computeSalesReport(co_await ApiService::getTransactionsByDateRange(1, year.wireStart(),
                                                                                    year.wireEnd()),
                                    1, year);
             }
         }},
    };
}

} // namespace

int main(int argc, char** argv)
{
    pinLocalTimeZone();
    // The application object is needed for the event loop that spinUntil and the network calls run
    // on.
    QCoreApplication app(argc, argv);
    // bench_years --fill FILE SALES: only writes the database, to look into it with sqlite3.
    if (argc == 4 && std::string(argv[1]) == "--fill") {
        // With --fill, the database is written with the same entry count as the timed runs and
        // then the program exits; std::atoi turns text that is not a number into 0 sales.
        bench::fillYearsOfSales(argv[2], std::atoi(argv[3]), kEntries);
        return 0;
    }
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {100000, 1000000};
    std::printf("Load average at the start: %.1f on %d cores\n", loadAverage(), QThread::idealThreadCount());
    for (const int sales : sizes) {
        // Each size gets a fresh directory, which is removed with its database at the end of the
        // iteration.
        QTemporaryDir dir;
        const QString database = dir.filePath(QStringLiteral("bench.sqlite"));
        QElapsedTimer fill;
        fill.start();
        bench::fillYearsOfSales(database.toStdString(), sales, kEntries);
        std::printf("\n%d sales and %d entries written in %.1f s\n", sales, kEntries, double(fill.elapsed()) / 1000);
        // Both back ends serve the same database file, each on its own loopback port. They are
        // terminated when they leave scope at the end of this size.
        bench::BackendProcess narrowing, plain;
        const QString narrowingBase = narrowing.start(database, dir.filePath(QStringLiteral("uploads")));
        const QString plainBase = plain.start(database, dir.filePath(QStringLiteral("uploads")),
                                              {QStringLiteral("--protocol-only")});
        if (narrowingBase.isEmpty() || plainBase.isEmpty()) {
            std::fprintf(stderr, "tavelo-backend did not start\n");
            return 1;
        }
        std::printf("%-32s %14s %14s   (medians of %d, ms)\n", "screen", "now", "protocol only", kRuns);
        for (const Screen& screen : screens()) {
            double medians[2] = {0, 0};
            std::string errors[2];
            for (int way = 0; way < 2; ++way) {
                // Way 0 fills the "now" column and way 1 the "protocol only" column. Every
                // ApiService call made in that way goes to the address set here.
                setApiBaseAddress(way == 0 ? narrowingBase : plainBase);
                std::vector<double> times;
                // Timing stops at the first failure, so a failing screen is tried only once per
                // back end.
                for (int run = 0; run < kRuns && errors[way].empty(); ++run)
                    times.push_back(timed(screen.reads, &errors[way]));
                std::sort(times.begin(), times.end());
                // A failure makes the median -1, and cell() prints it as "fails" instead.
                medians[way] = errors[way].empty() ? times[times.size() / 2] : -1;
            }
            auto cell = [](double ms, const std::string& error) {
                return error.empty() ? QString::number(ms, 'f', 0).toStdString() : std::string("fails");
            };
            // The protocol-only error is cut to 60 characters on the table row. The "now" error is
            // printed in full on its own line below.
            std::printf("%-32s %14s %14s%s%s\n", screen.name, cell(medians[0], errors[0]).c_str(),
                        cell(medians[1], errors[1]).c_str(),
                        errors[1].empty() ? "" : "   protocol only: ", errors[1].substr(0, 60).c_str());
            if (!errors[0].empty()) std::printf("    now: %s\n", errors[0].c_str());
        }
        // Measured from VmRSS in /proc/self/status, after every screen of this size has run. It
        // reads 0 when that file cannot be read.
        std::printf("resident memory of this client after all reads: %.0f MB\n", bench::residentMegabytes());
    }
    std::printf("Load average at the end: %.1f\n", loadAverage());
    return 0;
}
