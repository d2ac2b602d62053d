// A client that ends its sending after its request (as an HTTP/1.0 client may) is answered all the
// same, whatever its request and however busy the server; a request whose client is gone (reset)
// before a serving thread takes it is dropped unrun, and a write so dropped stores nothing. The
// server runs in this process, on this thread, so that the test can hold its threads and wait for
// its queues' states.
#include "backend_fixture.h"
#include "server.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A blocking loopback connection that sends requests and looks for its answers without waiting.
class Client {
public:
    explicit Client(int port) : _port(port)
    {
        _socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(_socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    ~Client()
    {
        if (_socket >= 0) ::close(_socket);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // method and target ("GET /api/api.php/..."), the body and further header lines.
    std::string request(const std::string& line, const std::string& body = {}, const std::string& headers = {}) const
    {
        std::string text = line + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(_port)
                           + "\r\nContent-Type: application/json\r\n" + headers;
        if (line.starts_with("POST")) text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        return text + "\r\n" + body;
    }

    void send(const std::string& bytes)
    {
        EXPECT_EQ(::send(_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }

    void postSale(const std::string& customer) { send(request("POST /api/api.php/transactions", sale(customer))); }

    static std::string sale(const std::string& customer) { return test::oneLineSale(customer).dump(); }

    // Ends the sending and goes on reading.
    void endSending() { ::shutdown(_socket, SHUT_WR); }

    // Gone at once, with a reset rather than an end of sending.
    void reset()
    {
        const linger now{1, 0};
        ::setsockopt(_socket, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        ::close(_socket);
        _socket = -1;
    }

    // The first answer's status once its status line has come, else 0.
    int status()
    {
        receive();
        return _received.size() >= 12 ? std::stoi(_received.substr(9, 3)) : 0;
    }

    // Whether the server has closed the connection, after all it sent.
    bool closedByServer()
    {
        receive();
        return _closed;
    }

    // Each answer received whole: its status, head and body.
    struct Answer {
        int status;
        std::string head;
        std::string body;
    };
    std::vector<Answer> answers()
    {
        receive();
        std::vector<Answer> found;
        std::size_t at = 0;
        while (true) {
            const auto end = _received.find("\r\n\r\n", at);
            if (end == std::string::npos) break;
            const std::string head = _received.substr(at, end - at);
            const auto field = head.find("Content-Length: ");
            const std::size_t length = field == std::string::npos ? 0 : std::stoul(head.substr(field + 16));
            if (_received.size() < end + 4 + length) break;
            found.push_back({std::stoi(head.substr(9, 3)), head, _received.substr(end + 4, length)});
            at = end + 4 + length;
        }
        return found;
    }

private:
    void receive()
    {
        char chunk[65536];
        ssize_t got = 0;
        while (_socket >= 0 && (got = ::recv(_socket, chunk, sizeof chunk, MSG_DONTWAIT)) > 0)
            _received.append(chunk, std::size_t(got));
        if (got == 0) _closed = true;
    }

    int _port;
    int _socket = -1;
    std::string _received;
    bool _closed = false;
};

// Runs this thread's events until the state holds; the bound only ends a test that would hang.
template <typename Condition>
bool serveUntil(Condition holds)
{
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    while (!holds()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// One serving thread (and one for big reads): the queues are strictly in order.
class GoneClients : public ::testing::Test {
protected:
    GoneClients() : server(file(), dir.filePath(QStringLiteral("uploads")), settings()), port(server.start(0)) {}

    static backend::BackendSettings settings()
    {
        backend::BackendSettings one;
        one.workers = 1;
        one.awakeAfterAnswer = 0us;
        return one;
    }
    QString file() const { return dir.filePath(QStringLiteral("gone.sqlite")); }
    backend::BackendServer::LaneCounts counts() const { return server.servingCounts(); }
    std::int64_t salesOf(const char* customer) const
    {
        backend::Database db(file().toStdString());
        return db.scalar("SELECT COUNT(*) FROM transactions WHERE customer_name = ?", customer).value_or(-1);
    }

    QTemporaryDir dir;
    backend::BackendServer server;
    int port;
};

// The write gate is held as a long write holds it, so that every sale waits for its turn on the thread.
TEST_F(GoneClients, AQueuedWriteWhoseClientIsGoneIsDroppedUnrunAndOneInHandFinishes)
{
    ASSERT_GT(port, 0);
    std::optional<backend::WriteTransaction> held{std::in_place, server.database()};
    Client inHand(port);
    inHand.postSale("Ada");
    ASSERT_TRUE(serveUntil([&] { return counts().running == 1; }));
    Client left1(port), left2(port);
    left1.postSale("Batal");
    left2.postSale("Batal");
    ASSERT_TRUE(serveUntil([&] { return counts().waiting == 2; }));
    inHand.reset();
    left1.reset();
    left2.reset();
    // Seen gone: no longer waiting for anything.
    ASSERT_TRUE(serveUntil([&] { return counts().waiting == 0; }));
    Client stays(port);
    stays.postSale("Dina");
    ASSERT_TRUE(serveUntil([&] { return counts().waiting == 1; }));

    held.reset();
    ASSERT_TRUE(serveUntil([&] { return stays.status() != 0; }));
    EXPECT_EQ(stays.status(), 201);
    EXPECT_EQ(counts().dropped, 2u);
    for (const auto& [customer, sales] : {std::pair{"Ada", 1}, std::pair{"Batal", 0}, std::pair{"Dina", 1}})
        EXPECT_EQ(salesOf(customer), sales) << customer;
}

enum class Lane { Socket, Serving, BigReads };

struct HalfClose {
    const char* name;
    std::vector<std::string> lines; // one request each, sent at once
    std::vector<int> statuses;
    Lane waitsIn; // where the last request waits while every thread is held
    const char* sale = nullptr;
};

std::string namedCase(const ::testing::TestParamInfo<std::tuple<HalfClose, bool>>& info)
{
    return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_busy" : "_idle");
}

class HalfClosingClients : public GoneClients, public ::testing::WithParamInterface<std::tuple<HalfClose, bool>> {};

// Each request is sent whole and the sending ended at once; on a busy server every thread is held
// until the requests wait in their queues, the end of sending already read. Every one is answered,
// the last answer says that the connection closes, and then it does.
TEST_P(HalfClosingClients, AreAnsweredWhole)
{
    const auto& [what, busy] = GetParam();
    ASSERT_GT(port, 0);
    std::shared_ptr<void> hold = busy ? server.holdEveryThread() : nullptr;
    Client client(port);
    std::string sent;
    for (const std::string& line : what.lines)
        sent += line.starts_with("POST")
                    ? client.request(line, Client::sale(what.sale),
                                     "Idempotency-Key: setengah-" + std::string(what.name) + "\r\n")
                    : client.request(line);
    client.send(sent);
    client.endSending();
    if (busy) {
        ASSERT_TRUE(serveUntil([&] {
            switch (what.waitsIn) {
            case Lane::Socket: return client.status() != 0 || counts().waiting == 1;
            case Lane::Serving: return counts().waiting == 1;
            case Lane::BigReads: return server.bigReadCounts().waiting == 1;
            }
            return false;
        }));
        hold.reset();
    }
    ASSERT_TRUE(serveUntil([&] { return client.closedByServer(); }));
    const auto answers = client.answers();
    ASSERT_EQ(answers.size(), what.statuses.size());
    for (std::size_t i = 0; i < answers.size(); ++i) {
        EXPECT_EQ(answers[i].status, what.statuses[i]) << answers[i].body;
        EXPECT_TRUE(answers[i].body.starts_with(R"({"success":true)")) << answers[i].body;
    }
    EXPECT_NE(answers.back().head.find("Connection: close"), std::string::npos) << answers.back().head;
    if (what.sale) {
        EXPECT_EQ(salesOf(what.sale), 1);
    }
    EXPECT_EQ(counts().dropped + server.bigReadCounts().dropped, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, HalfClosingClients,
    ::testing::Combine(
        ::testing::Values(
            HalfClose{"quick_read", {"GET /api/api.php/tax_settings?user_id=1"}, {200}, Lane::Socket},
            HalfClose{"small_read", {"GET /api/api.php/customers?user_id=1"}, {200}, Lane::Serving},
            HalfClose{"big_read", {"GET /api/api.php/transactions?user_id=1&limit=1000"}, {200}, Lane::BigReads},
            HalfClose{"keyed_write", {"POST /api/api.php/transactions"}, {201}, Lane::Serving, "Eka"},
            HalfClose{"reads_back_to_back",
                      {"GET /api/api.php/tax_settings?user_id=1", "GET /api/api.php/customers?user_id=1",
                       "GET /api/api.php/tax_settings?user_id=1"},
                      {200, 200, 200},
                      Lane::Serving}),
        ::testing::Bool()),
    namedCase);

} // namespace
