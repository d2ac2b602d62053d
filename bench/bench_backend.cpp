// The back end under several tills, against the real tavelo-backend program on loopback, each
// figure beside its floor from the same run:
//   sale     POST one sale with 3 lines (one client) against the same inserts made directly in
//            SQLite with kept prepared statements in one transaction;
//   read     GET every sale of a branch holding 20,000 (about 14 MB) from 1 and from 8 clients;
//            meanwhile one more client times a small read, against the same read on an idle server;
//   load     mixed small reads and writes from 4, 16 and 64 clients for --seconds each;
//   guess    4 such clients beside 64 clients guessing another account's password, while the
//            owner signs in every 200 ms; then SIGTERM, still under the guessing;
//   log      4,000 sales sent back to back on one connection: the write-ahead log's pages and
//            file size after them, and its largest file size on the way;
//   tills    a till's sale and its newest-100 read beside clients that loop on reads of the same
//            branch, against the same till on the idle server (run apart: only with --only tills; on
//            a two-core till PC, with taskset -c 0,1). --loop says on what (--sales overrides the
//            branch's size):
//              sums     32 clients on a year's sums of a branch of 200,000 sales (the default);
//              pages    40 clients on its pages of 10,000;
//              tables   2 cashiers looking up a table with no open order, 150,000 sales;
//              deep     8 clients on the page of 100 at the end of 150,000 sales;
//              history  4 clients on the whole list of 150,000 sales (the till's slowest sale counts;
//                       the server starts its log over from 1,000 pages, so that it does so a few
//                       times within the run).
//            --writers N adds N clients that sell back to back beside them, and the write-ahead
//            log's largest file size on the way is told; --checkpoint-pages N sets the server's
//            (0: its default).
// bench_backend [--seconds N] [--only sale|read|load|log|guess|tills] [--loop sums|pages|tables|deep|history]
//               [--sales N] [--writers N] [--checkpoint-pages N] [--server PATH]
// (--server runs another build of tavelo-backend, such as the one before a change, with the same client.)
#include "bulk_fill.h"
#include "database.h"
#include "passwords.h"
#include "resources.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int salesInBranch = 20000;
constexpr int sampleRequests = 2000;
int serverPort = 0;
constexpr const char* ownerPassword = "rahasia123";

const char* saleBody =
    R"json({"id":null,"user_id":1,"branch_id":2,"table_number":null,"customer_name":"Guest",)json"
    R"json("subtotal":45000.0,"tax_enabled":1,"tax_amount":4500.0,"total":49500.0,)json"
    R"json("total_profit":20000.0,"payment_method":"Cash","status":"Selesai",)json"
    R"json("created_at":"2025-03-01T10:00:00.000","items":[)json"
    R"json({"id":null,"transaction_id":0,"menu_item_id":1,"menu_name":"Nasi Goreng (Pedas)","quantity":1,"price":15000.0,"hpp":8000.0,"profit":7000.0},)json"
    R"json({"id":null,"transaction_id":0,"menu_item_id":2,"menu_name":"Es Teh","quantity":2,"price":5000.0,"hpp":1000.0,"profit":8000.0},)json"
    R"json({"id":null,"transaction_id":0,"menu_item_id":3,"menu_name":"Kerupuk","quantity":1,"price":20000.0,"hpp":9000.0,"profit":11000.0}]})json";

void fillDatabase(const QString& file)
{
    backend::Database db(file.toStdString());
    backend::createSchema(db);
    backend::WriteTransaction transaction(db);
    auto user = db.prepare("INSERT INTO users (account_name, email, restaurant_name, created_at, show_logo,"
                           " password_hash) VALUES ('Owner', ?, 'Resto', '2025-01-01T00:00:00.000', 1, ?)");
    for (const char* email : {"bench@tavelo.test", "other@tavelo.test"}) {
        user.bindText(1, email).bindText(2, backend::hashPassword(ownerPassword)).run();
        user.reset();
    }
    for (int i = 1; i <= 40; ++i) {
        db.prepare("INSERT INTO menu_items (user_id, name, category, price_method, sell_price, created_at, track_stock,"
                   " stock, low_stock_alert, is_available) VALUES (1, ?, 'Makanan', 'direct', 15000.0,"
                   " '2025-01-01T00:00:00.000', 1, 100000, 5, 1)")
            .bindText(1, "Menu " + std::to_string(i))
            .run();
        db.prepare("INSERT INTO customers (user_id, name, phone, is_member, points, created_at) VALUES"
                   " (1, ?, '0812', 1, 10, '2025-01-01T00:00:00.000')")
            .bindText(1, "Pelanggan " + std::to_string(i))
            .run();
    }
    auto sale = db.prepare(
        "INSERT INTO transactions (user_id, branch_id, table_number, customer_name, subtotal, tax_enabled, tax_amount,"
        " total, total_profit, payment_method, status, created_at) VALUES (1, ?, NULL, 'Guest', 45000.0, 1, 4500.0,"
        " 49500.0, 20000.0, 'Cash', 'Selesai', ?)");
    auto line = db.prepare("INSERT INTO transaction_items (transaction_id, menu_item_id, menu_name, quantity, price,"
                           " hpp, profit) VALUES (?, ?, ?, 1, 15000.0, 8000.0, 7000.0)");
    const QDateTime start = QDateTime::currentDateTime().addDays(-365);
    // A second branch's sales sit in the same tables, so the filter has work to do.
    for (int n = 0; n < salesInBranch + 2000; ++n) {
        const std::int64_t branch = n < salesInBranch ? 1 : 2;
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

// A minimal keep-alive HTTP/1.1 client, one per thread; it reconnects when the server closes.
class Connection {
public:
    ~Connection() { close(); }

    // Answers the reply body, valid until the next request; throws when the request failed. The
    // body's buffer is kept, so the client does not pay for fresh memory on every large answer.
    const std::string& request(const std::string& method, const std::string& target, const std::string& body = {})
    {
        if (_fd < 0) open();
        std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(serverPort)
                              + "\r\nAccept: application/json\r\nContent-Type: application/json\r\n";
        if (method == "POST" || method == "PUT") request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        request += "\r\n" + body;
        if (::send(_fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) {
            close();
            throw std::runtime_error("send failed");
        }
        std::string head;
        std::string& reply = _reply;
        reply.clear();
        std::size_t length = std::string::npos;
        bool closeAfter = false;
        while (length == std::string::npos || reply.size() < length) {
            const ssize_t got = ::recv(_fd, _buffer, sizeof _buffer, 0);
            if (got <= 0) {
                close();
                throw std::runtime_error("connection closed early");
            }
            if (length != std::string::npos) {
                reply.append(_buffer, std::size_t(got));
                continue;
            }
            head.append(_buffer, std::size_t(got));
            const auto end = head.find("\r\n\r\n");
            if (end == std::string::npos) continue;
            std::string lower = head.substr(0, end);
            for (auto& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
            const auto field = lower.find("content-length:");
            if (field == std::string::npos) throw std::runtime_error("no content-length");
            length = std::stoul(lower.substr(field + 15));
            closeAfter = lower.find("connection: close") != std::string::npos;
            reply.reserve(length);
            reply.append(head, end + 4);
        }
        if (closeAfter) close();
        if (reply.compare(0, 15, "{\"success\":true") != 0)
            throw std::runtime_error("refused: " + reply.substr(0, 200));
        return reply;
    }

private:
    void open()
    {
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(serverPort));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close();
            throw std::runtime_error("cannot connect");
        }
        int one = 1;
        ::setsockopt(_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    void close()
    {
        if (_fd >= 0) ::close(_fd);
        _fd = -1;
    }

    int _fd = -1;
    char _buffer[65536];
    std::string _reply;
};

struct Figures {
    std::size_t requests = 0;
    std::size_t failures = 0;
    double seconds = 0;
    std::vector<double> latenciesMs;

    double perSecond() const { return seconds > 0 ? double(requests) / seconds : 0; }
    double percentile(double p)
    {
        if (latenciesMs.empty()) return 0;
        std::sort(latenciesMs.begin(), latenciesMs.end());
        return latenciesMs[std::min(latenciesMs.size() - 1, std::size_t(p * double(latenciesMs.size())))];
    }
};

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// clients threads each run step(connection, client, round) until the time is up.
template <typename Step>
Figures runClients(int clients, std::chrono::milliseconds duration, Step step)
{
    Figures total;
    std::mutex mutex;
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    for (int client = 0; client < clients; ++client)
        threads.emplace_back([&, client] {
            Connection connection;
            Figures mine;
            for (std::size_t round = 0; !stop; ++round) {
                const auto begin = Clock::now();
                try {
                    step(connection, client, round);
                    mine.latenciesMs.push_back(msSince(begin));
                    ++mine.requests;
                } catch (const std::exception& error) {
                    if (++mine.failures == 1) std::fprintf(stderr, "client %d: %s\n", client, error.what());
                }
            }
            std::lock_guard lock(mutex);
            total.requests += mine.requests;
            total.failures += mine.failures;
            total.latenciesMs.insert(total.latenciesMs.end(), mine.latenciesMs.begin(), mine.latenciesMs.end());
        });
    std::this_thread::sleep_for(duration);
    stop = true;
    for (auto& thread : threads) thread.join();
    total.seconds = msSince(start) / 1000.0;
    return total;
}

// The floor of one sale: the same inserts alone, prepared once, in one transaction each, on the
// disk before the commit returns as the server's are.
class BareInsert {
public:
    explicit BareInsert(const QString& file)
    {
        sqlite3_open(file.toUtf8().constData(), &_db);
        sqlite3_exec(_db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(_db,
                           "INSERT INTO transactions (user_id, branch_id, table_number, customer_name, subtotal,"
                           " tax_enabled, tax_amount, total, total_profit, payment_method, status, created_at)"
                           " VALUES (1, 2, NULL, 'Guest', 45000.0, 1, 4500.0, 49500.0, 20000.0, 'Cash', 'Selesai',"
                           " '2025-03-01T10:00:00.000')",
                           -1, &_sale, nullptr);
        sqlite3_prepare_v2(_db,
                           "INSERT INTO transaction_items (transaction_id, menu_item_id, menu_name, quantity, price,"
                           " hpp, profit) VALUES (?, ?, 'Nasi Goreng (Pedas)', 1, 15000.0, 8000.0, 7000.0)",
                           -1, &_line, nullptr);
    }
    ~BareInsert()
    {
        sqlite3_finalize(_sale);
        sqlite3_finalize(_line);
        sqlite3_close(_db);
    }

    void run()
    {
        sqlite3_exec(_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_step(_sale);
        sqlite3_reset(_sale);
        const auto id = sqlite3_last_insert_rowid(_db);
        for (int i = 1; i <= 3; ++i) {
            sqlite3_bind_int64(_line, 1, id);
            sqlite3_bind_int(_line, 2, i);
            sqlite3_step(_line);
            sqlite3_reset(_line);
        }
        sqlite3_exec(_db, "COMMIT", nullptr, nullptr, nullptr);
    }

private:
    sqlite3* _db = nullptr;
    sqlite3_stmt* _sale = nullptr;
    sqlite3_stmt* _line = nullptr;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The sale and its floor take turns, so that both see the same load of a shared machine.
void benchSale(const QString& file)
{
    BareInsert bare(file);
    Connection connection;
    std::vector<double> floorTimes, saleTimes, tripTimes;
    for (int n = 0; n < sampleRequests; ++n) {
        auto begin = Clock::now();
        bare.run();
        floorTimes.push_back(msSince(begin));
        begin = Clock::now();
        connection.request("POST", "/api/api.php/transactions", saleBody);
        saleTimes.push_back(msSince(begin));
        begin = Clock::now();
        connection.request("GET", "/api/api.php/branches/1");
        tripTimes.push_back(msSince(begin));
    }
    const double floor = median(floorTimes), p50 = median(saleTimes), trip = median(tripTimes);
    std::printf("sale: POST one sale with 3 lines p50 %.3f ms; the same inserts in SQLite %.3f ms; ratio %.2f\n", p50,
                floor, p50 / floor);
    // What loopback and the scheduler cost any request, whatever it does: most of the gap above
    // when the cores are idle and each wake-up crosses to another one.
    std::printf(
        "sale: the smallest request (one branch) p50 %.3f ms; the sale beyond it %.3f ms, %.2f times the inserts\n",
        trip, p50 - trip, (p50 - trip) / floor);
}

// How much more work eight busy threads get done than one on this machine right now: the most the
// 8-client read could scale by while other programs use the cores.
double machineParallelism()
{
    auto spin = [](int threads) {
        std::atomic<bool> stop{false};
        std::atomic<std::uint64_t> total{0};
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&] {
                std::uint64_t rounds = 0, x = 1;
                while (!stop.load(std::memory_order_relaxed)) {
                    for (int i = 0; i < 10000; ++i) x = x * 6364136223846793005ULL + 1442695040888963407ULL;
                    ++rounds;
                }
                total += rounds + (x == 0);
            });
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        stop = true;
        for (auto& worker : workers) worker.join();
        return double(total.load());
    };
    const double one = spin(1);
    return spin(8) / std::max(one, 1.0);
}

void benchRead(std::chrono::milliseconds duration)
{
    const std::string big = "/api/api.php/transactions?branch_id=1";
    const std::string small = "/api/api.php/customers?user_id=1";
    auto smallRead = [&](Connection& connection, int, std::size_t) { connection.request("GET", small); };
    Figures idle = runClients(1, std::min(duration, std::chrono::milliseconds(2000)), smallRead);
    // Untimed first rounds: a server that has run for a while has warm workers, caches and buffers.
    auto warmUp = [&](int clients) {
        std::vector<std::thread> threads;
        for (int client = 0; client < clients; ++client)
            threads.emplace_back([&] { Connection().request("GET", big); });
        for (auto& thread : threads) thread.join();
    };
    warmUp(1);
    Figures one = runClients(1, duration,
                             [&](Connection& connection, int, std::size_t) { connection.request("GET", big); });
    warmUp(8);
    Figures underLoad;
    std::thread prober([&] { underLoad = runClients(1, duration, smallRead); });
    Figures eight = runClients(8, duration,
                               [&](Connection& connection, int, std::size_t) { connection.request("GET", big); });
    prober.join();
    const double parallelism = machineParallelism();
    std::printf("read: %d sales in one branch; 1 client %.1f req/s (p50 %.0f ms), 8 clients %.1f req/s (p50 %.0f ms);"
                " ratio %.2f\n",
                salesInBranch, one.perSecond(), one.percentile(0.5), eight.perSecond(), eight.percentile(0.5),
                eight.perSecond() / std::max(one.perSecond(), 1e-9));
    const double idleP50 = idle.percentile(0.5), loadP50 = underLoad.percentile(0.5);
    std::printf("read: small read (40 customers) p50 %.2f ms / p99 %.2f ms idle, p50 %.2f ms / p99 %.2f ms beside the"
                " 8 clients; p50 ratio %.2f\n",
                idleP50, idle.percentile(0.99), loadP50, underLoad.percentile(0.99), loadP50 / idleP50);
    std::printf("read: on this machine now, 8 busy threads get %.1fx the work of one done (other programs share the"
                " cores)\n",
                parallelism);
    if (one.failures + eight.failures + underLoad.failures)
        std::printf("read: %zu failed requests\n", one.failures + eight.failures + underLoad.failures);
}

// Seven reads and three writes per ten requests, as a till does while selling. lastSale: the sale
// this client stored last.
void tillStep(Connection& connection, int client, std::size_t round, std::int64_t& sale)
{
    const std::string id = std::to_string(sale);
    switch (round % 10) {
    case 0: connection.request("GET", "/api/api.php/menu_items?user_id=1"); break;
    case 1: connection.request("GET", "/api/api.php/customers?user_id=1"); break;
    case 2: {
        const std::string& reply = connection.request("POST", "/api/api.php/transactions", saleBody);
        const auto at = reply.find("\"id\":");
        if (at != std::string::npos) sale = std::stoll(reply.substr(at + 5));
        break;
    }
    case 3: connection.request("GET", "/api/api.php/transactions/" + id); break;
    case 4:
        connection.request("POST", "/api/api.php/stock/update",
                           R"({"menu_item_id":)" + std::to_string(client % 40 + 1) + R"(,"user_id":1,"change_amount":)"
                               + (round % 20 < 10 ? "-1" : "1")
                               + R"(,"reason":"sale","note":null,"transaction_id":null})");
        break;
    case 5: connection.request("GET", "/api/api.php/tables?user_id=1"); break;
    case 6: connection.request("GET", "/api/api.php/transaction_items?transaction_id=" + id); break;
    case 7: connection.request("PUT", "/api/api.php/transactions/" + id + "/status", R"({"status":"Selesai"})"); break;
    case 8: connection.request("GET", "/api/api.php/payment_methods?user_id=1"); break;
    default: connection.request("GET", "/api/api.php/tax_settings?user_id=1"); break;
    }
}

void benchLoad(std::chrono::milliseconds duration)
{
    for (int clients : {4, 16, 64}) {
        std::vector<std::int64_t> lastSale(std::size_t(clients), 20001);
        Figures figures = runClients(clients, duration, [&](Connection& connection, int client, std::size_t round) {
            tillStep(connection, client, round, lastSale[std::size_t(client)]);
        });
        std::printf("load: %2d clients, %.0f s: %.0f req/s, p50 %.1f ms, p99 %.1f ms, %zu failed\n", clients,
                    figures.seconds, figures.perSecond(), figures.percentile(0.5), figures.percentile(0.99),
                    figures.failures);
    }
}

// Back to back on one connection, as a till that syncs a day of sales does: the log's worker
// copies never find a pause between commits.
void benchLog(const QString& database)
{
    constexpr int sales = 4000;
    const QFileInfo log(database + QStringLiteral("-wal"));
    auto logBytes = [&] {
        QFileInfo now(log);
        now.refresh();
        return now.exists() ? now.size() : 0;
    };
    Connection connection;
    qint64 largest = 0;
    const auto begin = Clock::now();
    for (int n = 0; n < sales; ++n) {
        connection.request("POST", "/api/api.php/transactions", saleBody);
        largest = std::max(largest, logBytes());
    }
    const double seconds = msSince(begin) / 1000.0;
    // Each page of 4 KiB with its frame header, after the log's own header.
    const qint64 bytes = logBytes();
    std::printf("log: %d sales back to back on one connection in %.1f s: the log file holds %lld pages (%.1f MB),"
                " at most %.1f MB on the way; the database file %.1f MB\n",
                sales, seconds, static_cast<long long>(std::max<qint64>(0, bytes - 32) / (4096 + 24)),
                double(bytes) / 1e6, double(largest) / 1e6, double(QFileInfo(database).size()) / 1e6);
}

// 64 clients guess account 2's password without pause beside 4 tills; the owner (account 1) signs
// in every 200 ms on a connection of its own. Then SIGTERM while the guessing goes on.
void benchGuess(std::chrono::milliseconds duration, QProcess& server)
{
    std::atomic<bool> stop{false}, terminating{false};
    std::atomic<std::size_t> guesses{0};
    std::vector<std::thread> guessers;
    for (int i = 0; i < 64; ++i)
        guessers.emplace_back([&] {
            Connection connection;
            const std::string guess = R"({"user_id":2,"password":"salah"})";
            while (!stop) {
                try {
                    connection.request("POST", "/api/api.php/verify_password", guess);
                } catch (const std::exception& error) {
                    ++guesses; // a wrong guess is a refusal
                }
            }
        });
    std::vector<double> signIns;
    std::mutex signInsMutex;
    std::size_t signInFailures = 0;
    std::thread owner([&] {
        Connection connection;
        const std::string body = std::string(R"({"user_id":1,"password":")") + ownerPassword + "\"}";
        while (!stop) {
            const auto begin = Clock::now();
            try {
                connection.request("POST", "/api/api.php/verify_password", body);
                std::lock_guard lock(signInsMutex);
                signIns.push_back(msSince(begin));
            } catch (const std::exception& error) {
                if (!terminating && ++signInFailures == 1) std::fprintf(stderr, "owner: %s\n", error.what());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    std::vector<std::int64_t> lastSale(4, 20001);
    Figures tills = runClients(4, duration, [&](Connection& connection, int client, std::size_t round) {
        tillStep(connection, client, round, lastSale[std::size_t(client)]);
    });
    const std::size_t guessed = guesses;
    std::vector<double> answeredSignIns;
    {
        std::lock_guard lock(signInsMutex);
        answeredSignIns = signIns; // not those that SIGTERM cut short
    }
    terminating = true;
    const auto termBegin = Clock::now();
    server.terminate();
    const bool stopped = server.waitForFinished(30000);
    const double termMs = msSince(termBegin);
    stop = true;
    owner.join();
    for (auto& guesser : guessers) guesser.join();
    signIns = answeredSignIns;
    std::sort(signIns.begin(), signIns.end());
    const double signInP50 = signIns.empty() ? 0 : signIns[signIns.size() / 2];
    const double signInMax = signIns.empty() ? 0 : signIns.back();
    std::printf("guess: 4 tills beside 64 guessers, %.0f s: %.0f req/s, p50 %.1f ms, p99 %.1f ms, %zu failed; "
                "%.0f guesses answered/s\n",
                tills.seconds, tills.perSecond(), tills.percentile(0.5), tills.percentile(0.99), tills.failures,
                double(guessed) / tills.seconds);
    std::printf("guess: owner's sign-in p50 %.0f ms, slowest %.0f ms, %zu answered, %zu refused\n", signInP50,
                signInMax, signIns.size(), signInFailures);
    std::printf("guess: SIGTERM under the guessing: %s after %.0f ms\n", stopped ? "exited" : "still running", termMs);
}

// Starts the server on the database; answers its port, or 0 when it did not start.
int startServer(QProcess& server, const QString& program, const QString& database, const QString& uploads,
                const QStringList& more = {})
{
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(program, QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"), database,
                                      QStringLiteral("--uploads"), uploads}
                              + more);
    while (server.state() != QProcess::NotRunning && !server.canReadLine()) server.waitForReadyRead(1000);
    const auto match =
        QRegularExpression(QStringLiteral("127\\.0\\.0\\.1:(\\d+)")).match(QString::fromUtf8(server.readLine()));
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// What the clients beside the till loop on: how many of them, on a branch of how many sales, and
// the server's --checkpoint-pages (0: its default).
struct TillLoop {
    const char* name;
    int clients;
    int sales;
    const char* what;
    int checkpointPages;
};

constexpr TillLoop tillLoops[] = {
    {"sums", 32, 200000, "year's sums", 0},
    {"pages", 40, 200000, "pages of 10,000 sales", 0},
    {"tables", 2, 150000, "look-up of a table with no open order", 0},
    {"deep", 8, 150000, "last page of 100 sales", 0},
    {"history", 4, 150000, "whole list of sales", 250},
};

// One till sells every 100 ms: a sale's POST, then the home list's newest 100 sales. Alone for a
// while, then beside the loop's clients, all on branch 1.
void benchTills(const QString& database, std::chrono::milliseconds duration, const TillLoop& loop, int sales,
                int writers, int checkpointPages)
{
    std::string sale = saleBody;
    sale.replace(sale.find("\"branch_id\":2"), 13, "\"branch_id\":1");
    const std::string newest = "/api/api.php/transactions?branch_id=1&limit=100";
    const QDate today = QDate::currentDate();
    const std::string period = "&start=" + today.addDays(-365).toString(Qt::ISODate).toStdString()
                               + "T00:00:00.000&end=" + today.toString(Qt::ISODate).toStdString() + "T23:59:59.000";
    const std::string sums[] = {"/api/api.php/transaction_sums?branch_id=1" + period,
                                "/api/api.php/sales_sums?branch_id=1" + period,
                                "/api/api.php/sales_report_sums?branch_id=1&bucket=month" + period};
    const std::string name = loop.name;
    // The filled sales at a table ("Meja 2", "Meja 4" to "Meja 20") hold no waiting order: the look-up finds none.
    auto target = [&](int client, std::size_t round) -> std::string {
        if (name == "pages") return "/api/api.php/transactions?branch_id=1&limit=10000";
        if (name == "tables")
            return "/api/api.php/transactions?branch_id=1&table_name=Meja%20" + std::to_string(2 * (round % 10 + 1))
                   + "&status=Menunggu";
        if (name == "deep")
            return "/api/api.php/transactions?branch_id=1&limit=100&offset=" + std::to_string(std::max(0, sales - 100));
        if (name == "history") return "/api/api.php/transactions?branch_id=1";
        return sums[(std::size_t(client) + round) % 3];
    };
    struct Till {
        Figures sale, read;
    };
    auto sell = [&](std::chrono::milliseconds span) {
        Till till;
        Connection connection;
        const auto end = Clock::now() + span;
        while (Clock::now() < end) {
            for (auto [figures, method, target, body] :
                 {std::tuple{&till.sale, "POST", "/api/api.php/transactions", sale},
                  std::tuple{&till.read, "GET", newest.c_str(), std::string()}}) {
                const auto begin = Clock::now();
                try {
                    connection.request(method, target, body);
                    figures->latenciesMs.push_back(msSince(begin));
                } catch (const std::exception& error) {
                    if (++figures->failures == 1) std::fprintf(stderr, "till: %s\n", error.what());
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return till;
    };
    Connection().request("GET", sums[2]); // untimed: the first read of the branch brings it into memory
    Till idle = sell(std::min(duration, std::chrono::milliseconds(5000)));
    Till loaded;
    std::thread till([&] { loaded = sell(duration); });
    Figures writerFigures;
    std::thread writing([&] {
        if (writers > 0)
            writerFigures = runClients(writers, duration, [&](Connection& connection, int, std::size_t) {
                connection.request("POST", "/api/api.php/transactions", saleBody); // another branch's
            });
    });
    const QString logFile = database + QStringLiteral("-wal");
    std::atomic<bool> sampling{true};
    qint64 largestLog = 0;
    std::thread sampler([&] {
        while (sampling) {
            largestLog = std::max(largestLog, QFileInfo(logFile).size());
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    Figures loopFigures = runClients(loop.clients, duration,
                                     [&](Connection& connection, int client, std::size_t round) {
                                         connection.request("GET", target(client, round));
                                     });
    till.join();
    writing.join();
    sampling = false;
    sampler.join();
    const std::string logNote = checkpointPages > 0
                                    ? "; the log starts over from " + std::to_string(4 * checkpointPages) + " pages"
                                    : std::string();
    std::printf("tills: %d sales in one branch; %d clients loop on its %s: %.1f req/s (p50 %.0f ms), %zu"
                " refused or failed%s\n",
                sales, loop.clients, loop.what, loopFigures.perSecond(), loopFigures.percentile(0.5),
                loopFigures.failures, logNote.c_str());
    for (auto [what, alone, beside] :
         {std::tuple{"sale POST", &idle.sale, &loaded.sale}, std::tuple{"newest-100 read", &idle.read, &loaded.read}})
        std::printf("tills: %-15s p50 %.2f ms / p99 %.2f ms idle, p50 %.2f ms / p99 %.2f ms / max %.2f ms beside"
                    " them (%zu requests, %zu failed)\n",
                    what, alone->percentile(0.5), alone->percentile(0.99), beside->percentile(0.5),
                    beside->percentile(0.99), beside->percentile(1.0), beside->latenciesMs.size(),
                    alone->failures + beside->failures);
    if (writers > 0)
        std::printf("tills: %d writers beside them: %.0f sales/s (p50 %.1f ms, p99 %.1f ms), %zu failed\n", writers,
                    writerFigures.perSecond(), writerFigures.percentile(0.5), writerFigures.percentile(0.99),
                    writerFigures.failures);
    std::printf("tills: the log file at most %.1f MB on the way, %.1f MB after them\n", double(largestLog) / 1e6,
                double(QFileInfo(logFile).size()) / 1e6);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    auto option = [&](const char* name, const QString& fallback) {
        const auto at = arguments.indexOf(QLatin1String(name));
        return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1] : fallback;
    };
    const std::chrono::milliseconds duration(qint64(option("--seconds", QStringLiteral("30")).toDouble() * 1000));
    const QString only = option("--only", QString());

    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("bench.sqlite"));
    const bool tills = only == QLatin1String("tills");
    const QString loopName = option("--loop", QStringLiteral("sums"));
    const auto loop = std::find_if(std::begin(tillLoops), std::end(tillLoops),
                                   [&](const TillLoop& known) { return loopName == QLatin1String(known.name); });
    if (loop == std::end(tillLoops)) {
        std::fprintf(stderr, "--loop: one of sums, pages, tables, deep, history\n");
        return 2;
    }
    const int tillSales = option("--sales", QString::number(loop->sales)).toInt();
    if (tills) bench::fillYearsOfSales(database.toStdString(), tillSales, 0);
    else fillDatabase(database);

    QProcess server;
    QStringList serverOptions;
    const int checkpointPages =
        option("--checkpoint-pages", QString::number(tills ? loop->checkpointPages : 0)).toInt();
    if (checkpointPages > 0) serverOptions = {QStringLiteral("--checkpoint-pages"), QString::number(checkpointPages)};
    serverPort = startServer(server, option("--server", QStringLiteral(TAVELO_BACKEND_BIN)), database,
                             dir.filePath(QStringLiteral("uploads")), serverOptions);
    if (serverPort == 0) {
        std::fprintf(stderr, "tavelo-backend did not start\n");
        return 1;
    }

    if (only.isEmpty() || only == QLatin1String("sale")) benchSale(database);
    if (only.isEmpty() || only == QLatin1String("read"))
        benchRead(std::min(duration, std::chrono::milliseconds(10000)));
    if (only.isEmpty() || only == QLatin1String("load")) benchLoad(duration);
    if (only.isEmpty() || only == QLatin1String("log")) benchLog(database);
    if (only.isEmpty() || only == QLatin1String("guess")) benchGuess(duration, server);
    if (tills)
        benchTills(database, duration, *loop, tillSales, option("--writers", QStringLiteral("0")).toInt(),
                   checkpointPages);

    server.terminate();
    server.waitForFinished(10000);
    return 0;
}
