// A request whose client has gone before a serving thread takes it is dropped unrun: a write so
// dropped stores nothing. One a thread already holds finishes, and a client that only ended its
// sending still gets its answer. The server runs in this process, on this thread, so that the test
// can hold its write gate and wait for its queue's states.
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

namespace {

using namespace std::chrono_literals;

// A blocking loopback connection that sends one request and looks for its answer without waiting.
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
    ~Client() { close(); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    void postSale(const std::string& customer, const std::string& version = "HTTP/1.1")
    {
        const std::string body = test::oneLineSale(customer).dump();
        const std::string request = "POST /api/api.php/transactions " + version + "\r\nHost: 127.0.0.1:"
                                    + std::to_string(_port) + "\r\nContent-Type: application/json\r\nContent-Length: "
                                    + std::to_string(body.size()) + "\r\n\r\n" + body;
        EXPECT_EQ(::send(_socket, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
    }

    void close()
    {
        if (_socket >= 0) ::close(_socket);
        _socket = -1;
    }

    // Ends the sending and goes on reading, as an HTTP/1.0 client may after its request.
    void endSending() { ::shutdown(_socket, SHUT_WR); }

    // The answer's status once its status line has come, else 0.
    int status()
    {
        char chunk[4096];
        ssize_t got = 0;
        while (_socket >= 0 && (got = ::recv(_socket, chunk, sizeof chunk, MSG_DONTWAIT)) > 0)
            _received.append(chunk, std::size_t(got));
        if (got == 0) _closed = true;
        return _received.size() >= 12 ? std::stoi(_received.substr(9, 3)) : 0;
    }

    // Whether the server has closed the connection, after all it sent.
    bool closedByServer()
    {
        status();
        return _closed;
    }

private:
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

// One serving thread (and one for big reads): the queue is strictly in order. The write gate is
// held as a long write holds it, so that every sale waits for its turn on a thread.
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
    std::optional<backend::WriteTransaction> held{std::in_place, server.database()};
};

TEST_F(GoneClients, AQueuedWriteWhoseClientLeftIsDroppedUnrunAndOneInHandFinishes)
{
    ASSERT_GT(port, 0);
    Client inHand(port);
    inHand.postSale("Ada");
    ASSERT_TRUE(serveUntil([&] { return counts().running == 1; }));
    Client left1(port), left2(port);
    left1.postSale("Batal");
    left2.postSale("Batal");
    ASSERT_TRUE(serveUntil([&] { return counts().waiting == 2; }));
    inHand.close();
    left1.close();
    left2.close();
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

// An HTTP/1.0 client ends its sending after its request and waits for the answer. The sale a thread
// already holds is stored and answered; the one still waiting is taken for a gone client's: dropped
// unrun, its connection closed without an answer.
TEST_F(GoneClients, AClientThatEndsItsSendingGetsItsAnswerOrItsWriteDoesNotRun)
{
    ASSERT_GT(port, 0);
    Client inHand(port), waiting(port);
    inHand.postSale("Ada", "HTTP/1.0");
    ASSERT_TRUE(serveUntil([&] { return counts().running == 1; }));
    inHand.endSending();
    waiting.postSale("Batal", "HTTP/1.0");
    ASSERT_TRUE(serveUntil([&] { return counts().waiting == 1; }));
    waiting.endSending();
    ASSERT_TRUE(serveUntil([&] { return counts().waiting == 0; }));

    held.reset();
    ASSERT_TRUE(serveUntil([&] { return inHand.closedByServer() && waiting.closedByServer(); }));
    EXPECT_EQ(inHand.status(), 201);
    EXPECT_EQ(waiting.status(), 0);
    EXPECT_EQ(counts().dropped, 1u);
    for (const auto& [customer, sales] : {std::pair{"Ada", 1}, std::pair{"Batal", 0}})
        EXPECT_EQ(salesOf(customer), sales) << customer;
}

} // namespace
