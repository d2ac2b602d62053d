// The two reports over one branch and one year: 100,000 sales of three lines each and 20,000
// cash-book entries.
//   BM_ReportsInMemory: the profit-and-loss and the sales aggregates over records in memory
//                       (the target: both together in at most 1 s).
//   BM_ReportsThroughBackend: both reports' requests read through ApiService from the running
//                       tavelo-backend program (by branch and range; by account and range), parsed
//                       and aggregated.
#include "bench_support.h"
#include "database.h"
#include "resources.h"
#include "services/api_config.h"
#include "services/api_service.h"
#include "models/cash_book.h"
#include "models/finance_reports.h"
#include "utils/time_text.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <exception>
#include <optional>

namespace {

// The sales and cash-book entry counts are used both for the in-memory records and for the rows
// written to the database.
constexpr int kSales = 100000;
constexpr int kEntries = 20000;
constexpr int kBranch = 1;
constexpr int kUser = 1;
// start() and nextStart() bound the records' times, and wireStart() and wireEnd() bound the back
// end requests.
const ReportPeriod kYear{PeriodKind::Yearly, QDate(2025, 6, 1)};

// Chosen by index modulo 7, so the menu ids stay 1..7.
const char* const kMenus[] = {
    "Nasi Goreng (Pedas, Telur)", "Es Teh (Manis)", "Ayam Goreng", "Mie Goreng (Biasa)", "Kopi Susu",
    "Kentang Goreng (Keju)",      "Jus Alpukat"};
// Chosen by n % 9, so each category gets about a ninth of the entries.
const char* const kCategories[] = {"Gaji",       "Operasional",   "Bahan Baku",   "Pemasukan Lain-lain",
                                   "Cashback",   "Mutasi Keluar", "Mutasi Masuk", "Penambahan Saldo",
                                   "Sewa Tempat"};

// Spread evenly over the year, in local time.
QDateTime momentOf(int index, int count)
{
    // The product is formed in qint64 before dividing, so no precision is lost: index 50000 of
    // 100000 lands half the period's seconds after the start, and every moment falls before
    // nextStart().
    const qint64 yearSeconds = kYear.start().secsTo(kYear.nextStart());
    return kYear.start().addSecs(yearSeconds * index / count);
}

std::vector<Transaction> yearInMemory()
{
    std::vector<Transaction> rows;
    // Reserves room for both sales and entries so the vector never reallocates while it is built.
    rows.reserve(kSales + kEntries);
    for (int n = 0; n < kSales; ++n) {
        Transaction sale;
        sale.id = n + 1;
        sale.userId = kUser;
        sale.branchId = kBranch;
        sale.customerName = QStringLiteral("Guest");
        sale.subtotal = 45000;
        sale.taxAmount = 4500;
        sale.total = 49500;
        sale.totalProfit = 21000;
        sale.paymentMethod = QStringLiteral("Cash");
        sale.status = QStringLiteral("Selesai");
        sale.createdAt = momentOf(n, kSales);
        // Each sale gets three lines with unique ids n*3+i, three consecutive menus modulo 7, and
        // quantities 1, 2 and 3.
        for (int i = 0; i < 3; ++i)
            sale.items.push_back(TransactionItem{.id = n * 3 + i,
                                                 .transactionId = n + 1,
                                                 .menuItemId = 1 + (n + i) % 7,
                                                 .menuName = QString::fromUtf8(kMenus[(n + i) % 7]),
                                                 .quantity = 1 + i,
                                                 .price = 15000,
                                                 .hpp = 8000,
                                                 .profit = 7000});
        rows.push_back(std::move(sale));
    }
    for (int n = 0; n < kEntries; ++n) {
        const QString category = QString::fromUtf8(kCategories[n % 9]);
        // The sign alternates and the size cycles every 50 entries: n=0 gives +10000, n=1 gives
        // -11000, and n=49 gives -59000.
        const double amount = (n % 2 ? -1 : 1) * (10000.0 + n % 50 * 1000);
        // Entries are built as Transaction values, so sales and entries share one vector and one
        // pass through the reports.
        rows.push_back(buildEntry({kUser, kBranch, QStringLiteral("Cash"), category, amount,
                                   entryLineText(category, QStringLiteral("catatan")), momentOf(n, kEntries)}));
    }
    return rows;
}

void BM_ReportsInMemory(benchmark::State& state)
{
    // The records are built once outside the loop, so only the two computations are timed.
    const std::vector<Transaction> rows = yearInMemory();
    for (auto _ : state) {
        const ProfitAndLoss profitAndLoss = computeProfitAndLoss(rows);
        const SalesReport sales = computeSalesReport(rows, kBranch, kYear);
        // Using both results keeps the compiler from dropping the computations.
        benchmark::DoNotOptimize(profitAndLoss.netProfit);
        benchmark::DoNotOptimize(sales.totalSales);
    }
    state.counters["rows"] = double(rows.size());
}
// Runs for at least 3 s of iterations so the per-iteration time settles.
BENCHMARK(BM_ReportsInMemory)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// ---- Through the back end -------------------------------------------------------------------

void fillDatabase(const QString& file)
{
    backend::Database db(file.toStdString());
    backend::createSchema(db);
    backend::WriteTransaction transaction(db);
    auto row = db.prepare(
        "INSERT INTO transactions (user_id, branch_id, table_number, customer_name, subtotal, tax_enabled, tax_amount,"
        " total, total_profit, payment_method, status, created_at) VALUES (?, ?, NULL, ?, ?, ?, ?, ?, ?, 'Cash',"
        " 'Selesai', ?)");
    auto line = db.prepare("INSERT INTO transaction_items (transaction_id, menu_item_id, menu_name, quantity, price,"
                           " hpp, profit) VALUES (?, ?, ?, ?, ?, ?, ?)");
    // The database gets the same records as the in-memory benchmark: each Transaction, sale or
    // entry, becomes one row and its items become lines.
    for (const Transaction& t : yearInMemory()) {
        // branchId is an optional that is dereferenced here; every sale built above sets it.
        row.bindInt(1, t.userId).bindInt(2, *t.branchId).bindText(3, t.customerName.toStdString());
        row.bind(4, t.subtotal).bindInt(5, t.taxEnabled ? 1 : 0).bind(6, t.taxAmount).bind(7, t.total);
        row.bind(8, t.totalProfit).bindText(9, toTimeText(t.createdAt).toStdString()).run();
        row.reset();
        // The id of the row just inserted links its lines to it.
        const auto id = db.lastInsertId();
        for (const TransactionItem& item : t.items) {
            line.bindInt(1, id).bindInt(2, item.menuItemId).bindText(3, item.menuName.toStdString());
            line.bindInt(4, item.quantity).bind(5, item.price).bind(6, item.hpp).bind(7, item.profit).run();
            line.reset();
        }
    }
    transaction.commit();
}

// Runs a task to its end on this thread's event loop; its exception comes back out.
template <typename T>
T finish(QCoro::Task<T> task)
{
    std::optional<T> value;
    std::exception_ptr error;
    QEventLoop loop;
    auto driver = [](QCoro::Task<T> inner, std::optional<T>* out, std::exception_ptr* failure,
                     QEventLoop* done) -> QCoro::Task<> {
        try {
            // QCoro tasks start at once, so if inner finishes without suspending, value or error
            // is set before loop.exec could run.
            out->emplace(co_await std::move(inner));
        } catch (...) {
            *failure = std::current_exception();
        }
        done->quit();
    }(std::move(task), &value, &error, &loop);
    // A task that already finished has called quit before exec, so exec is skipped; entering it
    // then would wait forever.
    if (!value && !error) loop.exec();
    if (error) std::rethrow_exception(error);
    // Reached only with a value, because any error was rethrown above.
    return std::move(*value);
}

void BM_ReportsThroughBackend(benchmark::State& state)
{
    std::size_t rows = 0;
    for (auto _ : state) {
        try {
            // Two requests per iteration: the profit-and-loss reads by branch and range, and the
            // sales report by account and range.
            const auto branchRows = finish(
                ApiService::getTransactionsByBranchAndDateRange(kBranch, kYear.wireStart(), kYear.wireEnd()));
            const ProfitAndLoss profitAndLoss = computeProfitAndLoss(branchRows);
            const auto accountRows = finish(
                ApiService::getTransactionsByDateRange(kUser, kYear.wireStart(), kYear.wireEnd()));
            const SalesReport sales = computeSalesReport(accountRows, kBranch, kYear);
            benchmark::DoNotOptimize(profitAndLoss.netProfit);
            benchmark::DoNotOptimize(sales.totalSales);
            // Counts the records read by both requests.
            rows = branchRows.size() + accountRows.size();
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            // After the error is recorded, the loop stops instead of repeating a failing request.
            break;
        }
    }
    state.counters["rows_read"] = double(rows);
}
// Fixed at three iterations, since each one reads every record over the network.
BENCHMARK(BM_ReportsThroughBackend)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("finance.sqlite"));
    // The database is filled before the server starts on it.
    fillDatabase(database);

    bench::BackendProcess server;
    const QString address = server.start(database, dir.filePath(QStringLiteral("uploads")));
    if (address.isEmpty()) {
        std::fprintf(stderr, "tavelo-backend did not start\n");
        return 1;
    }
    setApiBaseAddress(address);
    std::printf("One branch, one year: %d sales of 3 lines and %d cash-book entries.\n", kSales, kEntries);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
