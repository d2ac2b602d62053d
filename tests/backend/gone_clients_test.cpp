// A request whose client has gone before a serving thread takes it is dropped unrun: a write so
// dropped stores nothing. One a thread already holds finishes. The server runs in this process, on
// this thread, so that the test can hold its write gate and wait for its queue's states.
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

    void postSale(const std::string& customer)
    {
        const std::string body = test::oneLineSale(customer).dump();
        const std::string request = "POST /api/api.php/transactions HTTP/1.1\r\nHost: 127.0.0.1:"
                                    + std::to_string(_port) + "\r\nContent-Type: application/json\r\nContent-Length: "
                                    + std::to_string(body.size()) + "\r\n\r\n" + body;
        EXPECT_EQ(::send(_socket, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
    }

    void close()
    {
        if (_socket >= 0) ::close(_socket);
        _socket = -1;
    }

    // The answer's status once its status line has come, else 0.
    int status()
    {
        char chunk[4096];
        ssize_t got = 0;
        while (_socket >= 0 && (got = ::recv(_socket, chunk, sizeof chunk, MSG_DONTWAIT)) > 0)
            _received.append(chunk, std::size_t(got));
        return _received.size() >= 12 ? std::stoi(_received.substr(9, 3)) : 0;
    }

private:
    int _port;
    int _socket = -1;
    std::string _received;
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

TEST(GoneClients, AQueuedWriteWhoseClientLeftIsDroppedUnrunAndOneInHandFinishes)
{
    QTemporaryDir dir;
    backend::BackendSettings settings;
    settings.workers = 1; // one serving thread (and one for big reads): the queue is strictly in order
    settings.awakeAfterAnswer = 0us;
    backend::BackendServer server(dir.filePath(QStringLiteral("gone.sqlite")), dir.filePath(QStringLiteral("uploads")),
                                  settings);
    const int port = server.start(0);
    ASSERT_GT(port, 0);
    auto counts = [&] { return server.servingCounts(); };

    // The write gate, held as a long write holds it: every sale waits for its turn on a thread.
    std::optional<backend::WriteTransaction> held(std::in_place, server.database());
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
    backend::Database db(dir.filePath(QStringLiteral("gone.sqlite")).toStdString());
    for (const auto& [customer, sales] : {std::pair{"Ada", 1}, std::pair{"Batal", 0}, std::pair{"Dina", 1}})
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM transactions WHERE customer_name = ?", customer), sales) << customer;
}

} // namespace
