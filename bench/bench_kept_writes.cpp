// The machine's kept writes with 2,000 rows in the data folder's file, against a back end that
// answers at once (every key "not stored"), so that what is measured is the file:
//   BM_CheckBeforeAPayment: the look-up of all 2,000 before a payment (each found not stored).
//   BM_MarkTold: the 2,000 ends marked told one by one, as a notice does, until the file holds none.
//   BM_SaveWholeFile: one save of the 2,000-row file (new file synced, renamed, folder synced): what
//                     a save per row cost 2,000 times over.
// Measured (RelWithDebInfo, 8 shared cores): the look-up 147 ms, marking told 78 ms, one save 28 ms;
// with a save per row the look-up took 129 s, and marking told costs 2,000 saves, about 55 s.
#include "services/kept_writes_file.h"
#include "services/unclear_sales.h"
#include "support/await.h"
#include "utils/time_text.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kRows = 2000;
constexpr int kUser = 3;
constexpr int kBranch = 1;
const QString kAddress = QStringLiteral("http://127.0.0.1:1/api/api.php");

std::vector<Json> keptRows()
{
    const QDateTime sent = QDateTime::currentDateTime().addSecs(-60);
    std::vector<Json> rows;
    for (int i = 0; i < kRows; ++i) {
        Transaction sale;
        sale.userId = kUser;
        sale.branchId = kBranch;
        sale.customerName = QStringLiteral("Pelanggan %1").arg(i);
        sale.paymentMethod = QStringLiteral("Cash");
        sale.status = QStringLiteral("Menunggu");
        sale.createdAt = sent;
        TransactionItem line;
        line.menuItemId = 1 + i % 40;
        line.menuName = QStringLiteral("Kopi Susu");
        line.quantity = 2;
        line.price = 18000;
        sale.items = {line, line};
        sale.subtotal = sale.total = 72000;
        Json row = Json::object();
        row["kind"] = "sale";
        row["user_id"] = kUser;
        row["branch_id"] = kBranch;
        row["back_end"] = kAddress.toStdString();
        row["key"] = QStringLiteral("key-%1").arg(i).toStdString();
        row["first_sent_at"] = row["last_sent_at"] = toTimeText(sent).toStdString();
        row["server_clock_offset"] = 0;
        row["sale"] = transactionRequestBody(sale);
        row["follow_ups"] = Json{{"stock", Json::array()}, {"member_id", nullptr}};
        row["state"] = "unknown";
        rows.push_back(std::move(row));
    }
    return rows;
}

// Every key answered "not stored" at once, with the back end's clock.
SaleBackEnd answeringAtOnce()
{
    SaleBackEnd backEnd;
    backEnd.channel = [](const Transaction&) {
        WriteChannel<Transaction> channel;
        channel.askKey = [](QString) -> QCoro::Task<std::optional<KeyFate<Transaction>>> {
            KeyFate<Transaction> fate;
            fate.serverClockOffset = 0;
            co_return fate;
        };
        channel.habit = [] { return KeyHabit::Honours; };
        channel.serverClock = [] { return std::optional<qint64>(0); };
        return channel;
    };
    backEnd.habit = [] { return KeyHabit::Honours; };
    backEnd.serverClock = [] { return std::optional<qint64>(0); };
    backEnd.address = [] { return kAddress; };
    return backEnd;
}

struct Folder {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("unclear_sales.json"));
    void fill(const std::vector<Json>& rows) const { KeptWritesFile(path).write(rows); }
};

// Every row of the store looked up before a payment: what the look-up found.
std::vector<EarlierSale> checkAll(UnclearSales& store, benchmark::State& state)
{
    std::vector<EarlierSale> found = test::await(store.check(kUser, kBranch));
    QCoreApplication::processEvents();
    if (found.size() != std::size_t(kRows)) state.SkipWithError("not every kept write was looked up");
    return found;
}

void BM_CheckBeforeAPayment(benchmark::State& state)
{
    const std::vector<Json> rows = keptRows();
    Folder folder;
    for (auto _ : state) {
        state.PauseTiming();
        folder.fill(rows);
        UnclearSales store(folder.path, answeringAtOnce());
        state.ResumeTiming();
        checkAll(store, state);
    }
}
BENCHMARK(BM_CheckBeforeAPayment)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MarkTold(benchmark::State& state)
{
    const std::vector<Json> rows = keptRows();
    Folder folder;
    for (auto _ : state) {
        state.PauseTiming();
        folder.fill(rows);
        UnclearSales store(folder.path, answeringAtOnce());
        const std::vector<EarlierSale> found = checkAll(store, state);
        state.ResumeTiming();
        for (const EarlierSale& end : found) store.told(end.request.send.key);
        QCoreApplication::processEvents();
        state.PauseTiming();
        if (!KeptWritesFile(folder.path).read().rows.empty()) state.SkipWithError("ends still in the file");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MarkTold)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SaveWholeFile(benchmark::State& state)
{
    const std::vector<Json> rows = keptRows();
    Folder folder;
    const KeptWritesFile file(folder.path);
    for (auto _ : state)
        if (!file.write(rows).isEmpty()) state.SkipWithError("not written");
}
BENCHMARK(BM_SaveWholeFile)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
