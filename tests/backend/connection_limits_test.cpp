// What connections cost the real program: every descriptor it holds counts against its open-file
// limit, and a kept-alive connection's idle time runs from its last answer's last byte.
#include "backend_fixture.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace test {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

int connectTo(int port, int receiveBuffer = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string requestText(int port, const std::string& line, const std::string& body = {},
                        const std::string& headers = {})
{
    std::string text = line + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port)
                       + "\r\nContent-Type: application/json\r\n" + headers;
    if (line.starts_with("POST")) text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return text + "\r\n" + body;
}

// The status of the first answer once it is received whole, else 0.
int answerIn(const std::string& received)
{
    const auto head = received.find("\r\n\r\n");
    if (head == std::string::npos) return 0;
    const auto field = received.find("Content-Length: ");
    if (field == std::string::npos || field > head) return 0;
    const std::size_t end = head + 4 + std::stoul(received.substr(field + 16));
    return received.size() >= end ? std::stoi(received.substr(9, 3)) : 0;
}

// One request on a connection of its own, as a till whose kept connection was closed sends it;
// answers the status, 0 when no answer came.
int tillRequest(int port, const std::string& line, const std::string& body = {}, const std::string& headers = {})
{
    const int fd = connectTo(port);
    if (fd < 0) return 0;
    const std::string request = requestText(port, line, body, headers);
    int status = 0;
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
        std::string received;
        char chunk[16384];
        ssize_t got = 0;
        while ((status = answerIn(received)) == 0 && (got = ::recv(fd, chunk, sizeof chunk, 0)) > 0)
            received.append(chunk, std::size_t(got));
    }
    ::close(fd);
    return status;
}

std::optional<int> descriptorsOf(qint64 pid)
{
    DIR* listing = ::opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
    if (!listing) return std::nullopt;
    int count = 0;
    while (const dirent* entry = ::readdir(listing))
        if (entry->d_name[0] != '.') ++count;
    ::closedir(listing);
    return count;
}

// Clients that each send a sale with a key of its own, on connections of their own: half of them
// end their sending after it, the others keep their connection, as looping writers do. Each sale
// is sent but for its last byte until send() sends them all at once.
class Flood {
public:
    Flood(int port, int clients)
    {
        for (int i = 0; i < clients; ++i) {
            Client client{connectTo(port), i % 2 == 1, {}, {}};
            EXPECT_GE(client.fd, 0);
            client.request = requestText(port, "POST /api/api.php/transactions", oneLineSale("Banjir").dump(),
                                         "Idempotency-Key: banjir-" + std::to_string(i) + "\r\n");
            const std::size_t most = client.request.size() - 1;
            EXPECT_EQ(::send(client.fd, client.request.data(), most, MSG_NOSIGNAL), ssize_t(most));
            _clients.push_back(std::move(client));
        }
    }
    void send()
    {
        for (const Client& client : _clients) {
            EXPECT_EQ(::send(client.fd, &client.request.back(), 1, MSG_NOSIGNAL), 1);
            if (client.halfCloses) ::shutdown(client.fd, SHUT_WR);
        }
    }
    ~Flood()
    {
        for (const Client& client : _clients)
            if (client.fd >= 0) ::close(client.fd);
    }

    // Until every client has its answer: a half-closer's connection then closes as well.
    void run()
    {
        std::vector<pollfd> watched;
        while (true) {
            watched.clear();
            for (const Client& client : _clients)
                if (client.fd >= 0) watched.push_back({client.fd, POLLIN, 0});
            if (watched.empty()) return;
            if (::poll(watched.data(), watched.size(), 100) <= 0) continue;
            std::size_t at = 0;
            for (Client& client : _clients)
                if (client.fd >= 0 && watched[at++].revents) _read(client);
        }
    }

    // How many answers had that status (0: a connection closed without one).
    int answered(int status) const
    {
        const auto found = _statuses.find(status);
        return found == _statuses.end() ? 0 : found->second;
    }

private:
    struct Client {
        int fd;
        bool halfCloses;
        std::string request;
        std::string received;
    };

    void _read(Client& client)
    {
        char chunk[16384];
        const ssize_t got = ::recv(client.fd, chunk, sizeof chunk, 0);
        if (got > 0) client.received.append(chunk, std::size_t(got));
        const int status = answerIn(client.received);
        if (got > 0 && (status == 0 || client.halfCloses)) return; // more to come, or the close
        ++_statuses[status];
        ::close(client.fd);
        client.fd = -1;
    }

    std::vector<Client> _clients;
    std::map<int, int> _statuses;
};

// A flood of as many clients as fit below the 512 connections, half of them ending their sending
// after their sale, beside a till, on a program whose open-file limit is 1,024: the server holds one
// descriptor per connection beside its own (a request in hand elsewhere once held a second, outside
// the count), never reaches the limit, and serves the till's connections and every sale.
TEST(FileLimit, ATillIsServedBesideAFloodAndTheDescriptorsStayBelowTheLimit)
{
    constexpr int fileLimit = 1024;
    constexpr int clients = 480;
    rlimit own{};
    ::getrlimit(RLIMIT_NOFILE, &own);
    if (own.rlim_cur < own.rlim_max) {
        own.rlim_cur = own.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &own);
    }
    if (own.rlim_cur < rlim_t(clients + 200)) GTEST_SKIP() << "this test needs " << clients + 200 << " descriptors";
    LocalBackend server(false, {"--workers", "4"}, fileLimit);
    const int port = server.port();
    const int idle = descriptorsOf(server.processId()).value_or(0);

    std::atomic<bool> sampling{true};
    std::atomic<int> most{0};
    std::thread sampler([&] {
        while (sampling) {
            if (const auto count = descriptorsOf(server.processId())) most = std::max(most.load(), *count);
            std::this_thread::sleep_for(2ms);
        }
    });
    // Every flood client connected with its sale all but sent, then all of them at once.
    Flood flood(port, clients);
    const auto giveUp = Clock::now() + 60s;
    while (descriptorsOf(server.processId()).value_or(0) < idle + clients && Clock::now() < giveUp)
        std::this_thread::sleep_for(1ms);
    flood.send();
    std::thread flooding([&] { flood.run(); });

    // Each on a new connection, behind the flood's sales.
    const std::string sale = oneLineSale("Kasir").dump();
    EXPECT_EQ(tillRequest(port, "GET /api/api.php/tax_settings?user_id=1"), 200);
    EXPECT_EQ(tillRequest(port, "GET /api/api.php/customers?user_id=1"), 200);
    EXPECT_EQ(tillRequest(port, "POST /api/api.php/transactions", sale, "Idempotency-Key: kasir-1\r\n"), 201);
    EXPECT_EQ(tillRequest(port, "GET /api/api.php/transactions?user_id=1&limit=100"), 200);

    flooding.join();
    sampling = false;
    sampler.join();
    EXPECT_LT(most.load(), fileLimit);
    // One descriptor for each connection, the till's included, beside those the idle server
    // held, and a few a thread opens for a while.
    EXPECT_LE(most.load(), idle + clients + 1 + 8);
    // Every sale of the flood was answered and stored once, the half-closers' too.
    EXPECT_EQ(flood.answered(201), clients);
    HttpClient check(server.baseAddress());
    const auto stored = check.get("transactions", "user_id=1&limit=10000");
    ASSERT_TRUE(stored.success()) << stored.body.toStdString();
    EXPECT_EQ(int(stored.data().size()), clients + 1);
}

// A client reads a long answer slowly, for longer than the idle time-out, taking a little of it
// well within the time-out each time; the connection then stays open for the whole idle time-out
// after the answer's last byte, and is closed after it.
TEST(KeepAlive, IdleTimeRunsFromTheAnswersLastByte)
{
    constexpr int idleMs = 1000;
    LocalBackend server(false, {"--idle-timeout-ms", QString::number(idleMs)});
    HttpClient client(server.baseAddress());
    // 500 lines of 2 KB names: the sale reads back as about a megabyte.
    Json sale = oneLineSale("Panjang");
    Json lines = Json::array();
    for (int i = 0; i < 500; ++i)
        lines.push_back(
            Json{{"menu_item_id", 1}, {"menu_name", std::string(2048, char('a' + i % 26))}, {"quantity", 1}});
    sale["items"] = lines;
    const auto created = client.post("transactions", sale);
    ASSERT_TRUE(created.success()) << created.body.left(300).toStdString();
    const std::string id = std::to_string(created.data().at("id").get<std::int64_t>());

    // A small receive window, so that the answer waits with the server while the client pauses.
    const int fd = connectTo(server.port(), 16 * 1024);
    ASSERT_GE(fd, 0);
    const std::string request = requestText(server.port(), "GET /api/api.php/transactions/" + id);
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
    const auto sent = Clock::now();
    std::string received;
    char chunk[16384];
    while (answerIn(received) == 0) {
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        ASSERT_GT(got, 0) << "closed after " << received.size() << " bytes";
        received.append(chunk, std::size_t(got));
        if (Clock::now() - sent < std::chrono::milliseconds(idleMs * 13 / 10))
            std::this_thread::sleep_for(std::chrono::milliseconds(idleMs / 5));
    }
    const auto lastByte = Clock::now();
    EXPECT_EQ(answerIn(received), 200);
    EXPECT_GT(received.size(), 1000000u);

    // Nothing more is sent: the server closes the connection once it has been idle long enough.
    pollfd watch{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&watch, 1, idleMs * 10), 1);
    const auto closed = Clock::now();
    EXPECT_EQ(::recv(fd, chunk, sizeof chunk, 0), 0);
    ::close(fd);
    // Generous: the last bytes reach the client a little after the server has written them.
    EXPECT_GE(closed - lastByte, std::chrono::milliseconds(idleMs / 2));
}

} // namespace
} // namespace test
