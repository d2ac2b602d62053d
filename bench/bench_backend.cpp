// GET transactions of a branch holding 10,000 sales of three lines each: time per request and
// requests per second with 1 and 8 concurrent clients, against the real tavelo-backend program.
#include "database.h"
#include "resources.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

int serverPort = 0;
constexpr int salesInBranch = 10000;
constexpr std::int64_t branchId = 1;

void fillDatabase(const QString& file)
{
    backend::Database db(file.toStdString());
    backend::createSchema(db);
    backend::WriteTransaction transaction(db);
    auto sale = db.prepare(
        "INSERT INTO transactions (user_id, branch_id, table_number, customer_name, subtotal, tax_enabled, tax_amount,"
        " total, total_profit, payment_method, status, created_at) VALUES (1, ?, NULL, 'Guest', 45000.0, 1, 4500.0,"
        " 49500.0, 20000.0, 'Cash', 'Selesai', ?)");
    auto line = db.prepare("INSERT INTO transaction_items (transaction_id, menu_item_id, menu_name, quantity, price,"
                           " hpp, profit) VALUES (?, ?, ?, 1, 15000.0, 8000.0, 7000.0)");
    const QDateTime start = QDateTime::currentDateTime().addDays(-365);
    // A second branch's sales sit in the same tables, so the filter has work to do.
    for (int n = 0; n < salesInBranch + 2000; ++n) {
        const std::int64_t branch = n < salesInBranch ? branchId : 2;
        const auto time = start.addSecs(n * 600).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString();
        sale.bindInt(1, branch).bindText(2, time).run();
        sale.reset();
        const auto id = db.lastInsertId();
        for (int i = 1; i <= 3; ++i) {
            line.bindInt(1, id).bindInt(2, i).bindText(3, "Menu " + std::to_string(i) + " (Pedas, Keju)").run();
            line.reset();
        }
    }
    transaction.commit();
}

// A minimal keep-alive HTTP/1.1 client, one per benchmark thread.
class Connection {
public:
    ~Connection() { close(); }

    std::size_t get(const std::string& target)
    {
        if (_fd < 0) open();
        const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: application/json\r\n"
                                    "Content-Type: application/json\r\n\r\n";
        if (::send(_fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size()))
            throw std::runtime_error("send failed");
        std::string head;
        std::string body;
        char buffer[65536];
        std::size_t length = std::string::npos;
        bool closeAfter = false;
        while (true) {
            const ssize_t got = ::recv(_fd, buffer, sizeof buffer, 0);
            if (got <= 0) throw std::runtime_error("connection closed early");
            if (length == std::string::npos) {
                head.append(buffer, std::size_t(got));
                const auto end = head.find("\r\n\r\n");
                if (end == std::string::npos) continue;
                std::string lower = head.substr(0, end);
                for (auto& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
                const auto field = lower.find("content-length:");
                if (field == std::string::npos) throw std::runtime_error("no content-length");
                length = std::stoul(lower.substr(field + 15));
                closeAfter = lower.find("connection: close") != std::string::npos;
                body = head.substr(end + 4);
            } else {
                body.append(buffer, std::size_t(got));
            }
            if (body.size() >= length) break;
        }
        if (body.compare(0, 15, "{\"success\":true") != 0) throw std::runtime_error("request failed");
        if (closeAfter) close();
        return body.size();
    }

private:
    void open()
    {
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(serverPort));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot connect");
        int one = 1;
        ::setsockopt(_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    void close()
    {
        if (_fd >= 0) ::close(_fd);
        _fd = -1;
    }
    int _fd = -1;
};

void BM_GetTransactionsOfBranch(benchmark::State& state)
{
    Connection connection;
    const std::string target = "/api/api.php/transactions?branch_id=" + std::to_string(branchId);
    std::size_t bytes = 0;
    for (auto _ : state) {
        try {
            bytes = connection.get(target);
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["reply_MB"] = benchmark::Counter(double(bytes) / 1e6, benchmark::Counter::kAvgThreads);
}
BENCHMARK(BM_GetTransactionsOfBranch)->Threads(1)->Threads(8)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("bench.sqlite"));
    fillDatabase(database);

    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QStringLiteral(TAVELO_BACKEND_BIN),
                 {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"), database,
                  QStringLiteral("--uploads"), dir.filePath(QStringLiteral("uploads"))});
    while (server.state() != QProcess::NotRunning && !server.canReadLine()) server.waitForReadyRead(1000);
    const auto match = QRegularExpression(QStringLiteral("127\\.0\\.0\\.1:(\\d+)")).match(QString::fromUtf8(server.readLine()));
    if (!match.hasMatch()) {
        std::fprintf(stderr, "tavelo-backend did not start\n");
        return 1;
    }
    serverPort = match.captured(1).toInt();
    std::printf("%d sales of 3 lines in branch %lld; each request answers all of them.\n"
                "Time is per request (real time); items_per_second is requests per second over all clients.\n",
                salesInBranch, static_cast<long long>(branchId));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    server.terminate();
    server.waitForFinished(10000);
    return 0;
}
