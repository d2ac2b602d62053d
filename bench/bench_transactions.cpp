// Reads a generated transactions reply (three lines per row) from its bytes into Transaction
// records as the client does, and compares it with two floors measured in the same iterations:
// the SAX parse of the same bytes that does nothing per value (the honest floor, target at most
// 1.3) and the bare nlohmann parse into a tree (the floor this bench used before).
// The time zone is pinned as the application pins it at start-up: unpinned, glibc checks
// /etc/localtime again on every local-time conversion.

#include "null_sax.h"

#include "models/transaction.h"
#include "services/api_service.h"
#include "utils/json.h"
#include "utils/time_text.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>

namespace {

std::string transactionListBytes(int rows)
{
    static const char* const kStatuses[] = {"Menunggu", "Sedang Disiapkan", "Siap", "Selesai"};
    static const char* const kMenus[] = {"Es Teh (Less sugar, Large)", "Nasi Goreng Spesial",
                                         "Fried Kwetiau (Spicy lv 1, No onion)"};
    Json list = Json::array();
    for (int i = 0; i < rows; ++i) {
        Json items = Json::array();
        double subtotal = 0;
        for (int line = 0; line < 3; ++line) {
            const double price = 5000 + 2500 * line + (i % 7) * 500;
            subtotal += price * (line + 1);
            items.push_back(Json{{"id", i * 3 + line + 1},
                                 {"transaction_id", i + 1},
                                 {"menu_item_id", 10 + line},
                                 {"menu_name", kMenus[line]},
                                 {"quantity", line + 1},
                                 {"price", price},
                                 {"hpp", price * 0.4},
                                 {"profit", price * 0.6 * (line + 1)}});
        }
        char createdAt[32];
        std::snprintf(createdAt, sizeof createdAt, "2024-%02d-%02d %02d:%02d:%02d", 1 + i % 12, 1 + i % 28, i % 24,
                      i % 60, (i * 7) % 60);
        list.push_back(Json{{"id", i + 1},
                            {"user_id", 1},
                            {"branch_id", 1 + i % 3},
                            {"table_number", i % 2 ? Json("Meja " + std::to_string(i % 20)) : Json(nullptr)},
                            {"customer_name", "Pelanggan " + std::to_string(i)},
                            {"subtotal", subtotal},
                            {"tax_enabled", i % 2},
                            {"tax_amount", subtotal * 0.1},
                            {"total", subtotal * 1.1},
                            {"total_profit", subtotal * 0.6},
                            {"payment_method", i % 3 ? "Cash" : "QRIS"},
                            {"status", kStatuses[i % 4]},
                            {"created_at", createdAt},
                            {"items", items}});
    }
    return Json{{"success", true}, {"data", std::move(list)}}.dump();
}

std::vector<Transaction> readReply(const std::string& bytes)
{
    return ApiService::readTransactionReply(HttpReply{200, QByteArrayLiteral("application/json"),
                                                      QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()))});
}

const std::string& listBytes(int rows)
{
    static std::map<int, std::string> cache;
    auto found = cache.find(rows);
    if (found == cache.end()) found = cache.emplace(rows, transactionListBytes(rows)).first;
    return found->second;
}

// One untimed pass before the timed ones: the first pass of a size grows the heap, and the page
// faults of that growth are the system's cost, not the parser's or the readers' (with one timed
// iteration at 100,000 rows they would swamp the comparison).
void BM_ParseOnly(benchmark::State& state)
{
    const std::string& bytes = listBytes(static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(Json::parse(bytes));
    for (auto _ : state) {
        Json data = Json::parse(bytes);
        benchmark::DoNotOptimize(data);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_ReadReply(benchmark::State& state)
{
    const std::string& bytes = listBytes(static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(readReply(bytes));
    for (auto _ : state) {
        std::vector<Transaction> rows = readReply(bytes);
        if (rows.size() != static_cast<std::size_t>(state.range(0))) state.SkipWithError("rows lost");
        benchmark::DoNotOptimize(rows);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// The record readers alone, on a tree parsed once.
void BM_ReadOnly(benchmark::State& state)
{
    const Json data = Json::parse(listBytes(static_cast<int>(state.range(0))))["data"];
    benchmark::DoNotOptimize(readTransactionRows(data));
    for (auto _ : state) {
        std::vector<Transaction> rows = readTransactionRows(data);
        benchmark::DoNotOptimize(rows);
    }
}

// Floor and read, one after the other within each iteration, so that both meet the same load
// from the rest of the machine; the ratio printed at the end comes from these pairs. On a shared
// machine the thread's CPU time is the steadier measure ("ratio"); the wall-clock one is beside it.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void BM_PairedRatio(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const std::string& bytes = listBytes(static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(readReply(bytes));
    Clock::duration floor{}, read{}, sax{};
    double floorCpu = 0, readCpu = 0, saxCpu = 0;
    for (auto _ : state) {
        const auto saxStart = Clock::now();
        const double saxStartCpu = threadSeconds();
        benchmark::DoNotOptimize(bench::saxNullParse(bytes.data(), bytes.data() + bytes.size()));
        const auto start = Clock::now();
        const double startCpu = threadSeconds();
        benchmark::DoNotOptimize(Json::parse(bytes));
        const auto parsed = Clock::now();
        const double parsedCpu = threadSeconds();
        benchmark::DoNotOptimize(readReply(bytes));
        const auto done = Clock::now();
        const double doneCpu = threadSeconds();
        sax += start - saxStart;
        floor += parsed - start;
        read += done - parsed;
        saxCpu += startCpu - saxStartCpu;
        floorCpu += parsedCpu - startCpu;
        readCpu += doneCpu - parsedCpu;
    }
    state.counters["ratio"] = readCpu / floorCpu;
    state.counters["wall_ratio"] = std::chrono::duration<double>(read) / std::chrono::duration<double>(floor);
    state.counters["sax_ratio"] = readCpu / saxCpu;
    state.counters["sax_wall_ratio"] = std::chrono::duration<double>(read) / std::chrono::duration<double>(sax);
}

BENCHMARK(BM_ParseOnly)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadReply)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadOnly)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PairedRatio)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Keeps the median ratio of each size for the summary after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
            const auto ratio = run.counters.find("ratio");
            if (ratio != run.counters.end()) ratios[run.run_name.args] = ratio->second.value;
            const auto wall = run.counters.find("wall_ratio");
            if (wall != run.counters.end()) wallRatios[run.run_name.args] = wall->second.value;
            const auto sax = run.counters.find("sax_ratio");
            if (sax != run.counters.end()) saxRatios[run.run_name.args] = sax->second.value;
            const auto saxWall = run.counters.find("sax_wall_ratio");
            if (saxWall != run.counters.end()) saxWallRatios[run.run_name.args] = saxWall->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> ratios;
    std::map<std::string, double> wallRatios;
    std::map<std::string, double> saxRatios;
    std::map<std::string, double> saxWallRatios;
};

} // namespace

int main(int argc, char** argv)
{
    pinLocalTimeZone();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    bool withinTarget = true;
    for (const auto& [rows, ratio] : reporter.saxRatios) {
        withinTarget = withinTarget && ratio <= 1.3;
        std::printf("%s rows: bytes to records / SAX parse doing nothing = %.2f in CPU time, %.2f in wall-clock time"
                    " (medians of 5; target <= 1.3)\n",
                    rows.c_str(), ratio, reporter.saxWallRatios[rows]);
        std::printf("%s rows: bytes to records / parse into a tree = %.2f in CPU time, %.2f in wall-clock time\n",
                    rows.c_str(), reporter.ratios[rows], reporter.wallRatios[rows]);
    }
    return withinTarget ? 0 : 2;
}
