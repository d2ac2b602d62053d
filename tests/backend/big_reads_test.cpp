// Reads of a long period or of a whole history run on a share of the workers of their own and wait
// in a bounded queue, so that the tills' sales and small reads stay answered beside them; the log
// of the sales stays bounded.
#include "backend_fixture.h"

#include "api.h"
#include "database.h"
#include "sales_narrowing.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QTcpSocket>

namespace test {
namespace {

// One connection of its own per request in flight, read without an event loop.
class WireClient {
public:
    explicit WireClient(int port) : _port(port)
    {
        _socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
        EXPECT_TRUE(_socket.waitForConnected(3000));
    }

    void send(const QByteArray& method, const QByteArray& path, const QByteArray& body = {})
    {
        QByteArray text = method + " /api/api.php/" + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(_port)
                          + "\r\nContent-Type: application/json\r\n";
        if (method == "POST") text += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        _socket.write(text + "\r\n" + body);
        _socket.waitForBytesWritten(3000);
    }

    // The answer's status and body, or status 0 when it has not come within the time.
    std::pair<int, Json> read(int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        do {
            _buffer += _socket.readAll();
            const qsizetype end = _buffer.indexOf("\r\n\r\n");
            const QByteArray head = _buffer.left(end).toLower();
            const qsizetype at = head.indexOf("content-length:");
            if (end >= 0 && at >= 0) {
                const qsizetype length = head.mid(at + 15).split('\r').first().trimmed().toLongLong();
                if (_buffer.size() >= end + 4 + length) {
                    std::pair<int, Json> answer{head.mid(9, 3).toInt(),
                                                Json::parse(_buffer.mid(end + 4, length).toStdString(), nullptr,
                                                            false)};
                    _buffer.remove(0, end + 4 + length);
                    return answer;
                }
            }
        } while (_socket.waitForReadyRead(int(std::max<qint64>(1, timeoutMs - clock.elapsed())))
                 && clock.elapsed() < timeoutMs);
        return {0, Json()};
    }

    // The status of an answer that has begun to come, else 0; without waiting.
    int statusSoFar()
    {
        _buffer += _socket.readAll();
        return _buffer.size() >= 12 ? _buffer.mid(9, 3).toInt() : 0;
    }

private:
    int _port;
    QTcpSocket _socket;
    QByteArray _buffer;
};

// Sales of `lines` lines each at 300 a day back from now, written straight into the server's
// database: posting them would take minutes.
void fillSales(const QString& file, std::int64_t user, std::int64_t branch, int sales, int lines)
{
    backend::Database db(file.toStdString());
    backend::WriteTransaction transaction(db);
    db.exec(("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " + std::to_string(sales)
             + ") INSERT INTO transactions (user_id, branch_id, table_number, customer_name, subtotal, tax_enabled,"
               " tax_amount, total, total_profit, payment_method, status, created_at) SELECT "
             + std::to_string(user) + ", " + std::to_string(branch)
             + ", NULL, 'Pelanggan ' || i, 10000, 0, 0, 10000, 4000, 'Cash', 'Selesai',"
               " strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime', '-' || (i * 288) || ' seconds') || '.000' FROM n")
                .c_str());
    db.exec(("WITH RECURSIVE l(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM l WHERE k + 1 < " + std::to_string(lines)
             + ") INSERT INTO transaction_items (transaction_id, menu_item_id, menu_name, quantity, price, hpp,"
               " profit) SELECT t.id, 1 + l.k % 4, 'Menu ' || (l.k % 4), 1, 2500, 1000, 1500"
               " FROM transactions t, l WHERE t.branch_id = "
             + std::to_string(branch))
                .c_str());
    transaction.commit();
}

QByteArray dayText(const QDate& day)
{
    return day.toString(Qt::ISODate).toLatin1();
}

// Four workers: one takes the big reads, two of them may wait.
class BigReads : public BackendTest {
protected:
    static void SetUpTestSuite()
    {
        server = std::make_unique<LocalBackend>(false, QStringList{"--workers", "4", "--max-big-read-queue", "2"});
    }
};

TEST_F(BigReads, ATillIsAnsweredWhileBigReadsFillTheirShareAndTheirQueueIsBounded)
{
    const auto user = newAccount();
    const auto till = newBranch(user, "Kasir"), office = newBranch(user, "Kantor");
    fillSales(server->databaseFile(), user, till, 150, 1);
    // Sales of many lines: each report below reads 400,000 lines, far more than the till's requests.
    fillSales(server->databaseFile(), user, office, 5000, 80);

    // Five reports of a year at once: one runs, two wait, two are refused at once.
    const QDate today = QDate::currentDate();
    const QByteArray report = "sales_report_sums?branch_id=" + QByteArray::number(office) + "&bucket=hour&start="
                              + dayText(today.addYears(-1)) + "T00:00:00&end=" + dayText(today) + "T23:59:59";
    std::vector<std::unique_ptr<WireClient>> reports;
    for (int i = 0; i < 5; ++i) {
        reports.push_back(std::make_unique<WireClient>(server->port()));
        reports.back()->send("GET", report);
    }
    // Meanwhile a till reads the home list's newest 100 and stores a sale.
    WireClient cashier(server->port());
    cashier.send("GET", "transactions?branch_id=" + QByteArray::number(till) + "&limit=100");
    const auto [pageStatus, page] = cashier.read(30000);
    EXPECT_EQ(pageStatus, 200);
    EXPECT_EQ(page.at("data").size(), 100u);
    const Json sale{{"user_id", user},
                    {"branch_id", till},
                    {"customer_name", "Guest"},
                    {"subtotal", 2500.0},
                    {"tax_enabled", 0},
                    {"tax_amount", 0.0},
                    {"total", 2500.0},
                    {"total_profit", 1500.0},
                    {"payment_method", "Cash"},
                    {"status", "Selesai"},
                    {"created_at", dayText(today).toStdString() + "T10:00:00.000"},
                    {"items", Json::array({Json{{"menu_item_id", 1},
                                                {"menu_name", "Menu 0"},
                                                {"quantity", 1},
                                                {"price", 2500.0},
                                                {"hpp", 1000.0},
                                                {"profit", 1500.0}}})}};
    cashier.send("POST", "transactions", QByteArray::fromStdString(sale.dump()));
    EXPECT_EQ(cashier.read(30000).first, 201);
    // The till did not queue behind the reports: the last one taken has not begun to answer.
    const auto unanswered = std::count_if(reports.begin(), reports.end(),
                                          [](auto& r) { return r->statusSoFar() == 0; });
    EXPECT_GE(unanswered, 1);

    int reported = 0, refused = 0;
    for (auto& client : reports) {
        const auto [status, answer] = client->read(120000);
        reported += status == 200;
        if (status == 503) {
            ++refused;
            EXPECT_EQ(answer.value("message", std::string()), "Server sibuk, coba lagi");
        }
    }
    EXPECT_EQ(reported, 3);
    EXPECT_EQ(refused, 2);
}

// The log of the stored sales is copied into the database file once it passes 1000 pages.
TEST(TillsSales, TheLogOfStoredSalesIsCopiedIntoTheDatabaseFile)
{
    LocalBackend server;
    HttpClient client(server.baseAddress());
    const QString file = server.databaseFile();
    const qint64 before = QFileInfo(file).size();
    const Json sale = oneLineSale();
    // A page of 4 KiB and its frame header: the log holds 1000 pages by this size.
    for (int i = 0; i < 5000 && QFileInfo(file + "-wal").size() < 1000 * (4096 + 24); ++i)
        ASSERT_EQ(client.post("transactions", sale).status, 201);
    ASSERT_GE(QFileInfo(file + "-wal").size(), 1000 * (4096 + 24));
    // Not a time limit: the copy comes within moments; the wait only ends the test if it never does.
    for (int waited = 0; waited < 60000 && QFileInfo(file).size() <= before; waited += 50) QThread::msleep(50);
    EXPECT_GT(QFileInfo(file).size(), before);
}

// Sales pipelined on one connection follow one another without pause, and a worker's copy of
// the log never catches up with them: the log still starts over, its file within four times the
// checkpoint's pages and a sale's.
TEST(TillsSales, TheLogStaysBoundedUnderSalesSentBackToBack)
{
    constexpr int checkpointPages = 50;
    LocalBackend server(false, {"--checkpoint-pages", QString::number(checkpointPages)});
    const Json sale = oneLineSale();
    WireClient till(server.port());
    constexpr int sales = 400; // unbounded, their log would hold some 3,000 pages
    for (int i = 0; i < sales; ++i) till.send("POST", "transactions", QByteArray::fromStdString(sale.dump()));
    for (int i = 0; i < sales; ++i) ASSERT_EQ(till.read(60000).first, 201) << "sale " << i;
    // A page of 4 KiB and its frame header, after the log's own header.
    const qint64 bound = 32 + (4 * checkpointPages + checkpointPages) * (4096 + 24);
    EXPECT_LE(QFileInfo(server.databaseFile() + "-wal").size(), bound);
}

// Which reads take the big reads' share: long periods and whole histories, pages of sales larger
// than the application's or far back, and pages of named customers; its pages, one open table's
// order and a day's rows stay with the tills.
TEST(BigReadRule, ReadsOfLongPeriodsAndWholeHistoriesAreBigAndATillsReadsAreNot)
{
    struct Case {
        const char* method;
        const char* path;
        const char* query;
        bool big;
    };
    const Case cases[] = {
        {"GET", "transaction_sums", "branch_id=1", true},
        {"GET", "sales_report_sums", "branch_id=1&bucket=month&start=2025-01-01T00:00:00&end=2025-12-31T23:59:59",
         true},
        {"GET", "sales_sums", "branch_id=1&start=2025-03-01T00:00:00.000&end=2025-03-01T23:59:59.000", false},
        {"GET", "transactions", "branch_id=1", true},
        {"GET", "transactions", "branch_id=1&start=2025-03-01T00:00:00&end=2025-03-31T23:59:59", true},
        {"GET", "transactions", "branch_id=1&start=2025-03-01T00:00:00", true},
        {"GET", "transactions", "branch_id=1&limit=100&offset=0", false},
        {"GET", "transactions", "branch_id=1&limit=200&offset=400", false},
        {"GET", "transactions", "branch_id=1&limit=100&offset=5000", false},
        {"GET", "transactions", "branch_id=1&limit=100&offset=5001", true},
        {"GET", "transactions", "branch_id=1&limit=100&offset=149900", true},
        {"GET", "transactions", "branch_id=1&limit=100&customer_names=Gaji,Sewa+Tempat", true},
        {"GET", "transactions", "branch_id=1&limit=100&payment_method=Cash&offset=200", false},
        {"GET", "transactions", "branch_id=1&limit=500", false},
        {"GET", "transactions", "branch_id=1&limit=501", true},
        {"GET", "transactions", "branch_id=1&limit=10000", true},
        {"GET", "transactions", "branch_id=1&limit=10000&start=2025-03-01T00:00:00&end=2025-03-01T23:59:59", false},
        {"GET", "transactions", "branch_id=1&table_name=Meja+1&status=Menunggu", false},
        {"GET", "transactions", "user_id=1&start=2025-03-01T09:55:00&end=2025-03-01T10:05:00", false},
        {"GET", "stock/history", "menu_item_id=1", true},
        {"GET", "customers", "user_id=1", false},
        {"GET", "menu_items", "user_id=1", false},
        {"POST", "transactions", "", false},
    };
    auto isBig = [](const Case& c) {
        return backend::Api::isBigRead(backend::matchRoute(c.method, c.path), backend::parseFormQuery(c.query));
    };
    for (const Case& c : cases) EXPECT_EQ(isBig(c), c.big) << c.method << " " << c.path << "?" << c.query;
    // A back end that answers only the protocol ignores the limit and sends every sale.
    backend::setProtocolOnly(true);
    EXPECT_TRUE(isBig({"GET", "transactions", "branch_id=1&limit=100", true}));
    backend::setProtocolOnly(false);
}

} // namespace
} // namespace test
