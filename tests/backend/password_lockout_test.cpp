// Clients guessing an account's password in a loop never lock its owner out: the owner's right
// password is accepted at the first try, after the guesses sent before it, while guessing stays
// slowed. The guessers are few, stop at a deadline, and speak to the back end on loopback only.
// Aimed at: 5 s beside one guesser, 30 s beside eight; the bounds asserted are looser, for a
// busy machine under the sanitizers.
#include "support/local_backend.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* ownerPassword = "rahasia123";

// One kept-alive connection, blocking, that gives up at a deadline or when told to stop.
class Connection {
public:
    explicit Connection(int port)
    {
        _socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) close();
    }
    ~Connection() { close(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void close()
    {
        if (_socket >= 0) ::close(_socket);
        _socket = -1;
    }

    // The answer's status, or 0 when none came before the deadline or the stop.
    int post(int port, const std::string& route, const Json& body, Clock::time_point deadline,
             const std::atomic<bool>* stop = nullptr)
    {
        const std::string text = body.dump();
        const std::string request = "POST /api/api.php/" + route + " HTTP/1.1\r\nHost: 127.0.0.1:"
                                    + std::to_string(port) + "\r\nContent-Type: application/json\r\nContent-Length: "
                                    + std::to_string(text.size()) + "\r\n\r\n" + text;
        if (_socket < 0 || ::send(_socket, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size()))
            return 0;
        std::string buffer;
        while (Clock::now() < deadline && !(stop && *stop)) {
            if (const auto end = buffer.find("\r\n\r\n"); end != std::string::npos) {
                const auto at = buffer.find("Content-Length: ");
                const std::size_t length = at < end ? std::stoul(buffer.substr(at + 16)) : 0;
                if (buffer.size() >= end + 4 + length) {
                    lastBody = buffer.substr(end + 4, length);
                    return std::stoi(buffer.substr(9, 3));
                }
            }
            pollfd watch{_socket, POLLIN, 0};
            if (::poll(&watch, 1, 100) <= 0) continue;
            char chunk[4096];
            const auto got = ::recv(_socket, chunk, sizeof chunk, 0);
            if (got <= 0) break;
            buffer.append(chunk, std::size_t(got));
        }
        close(); // the server drops a check whose client has gone
        return 0;
    }

    std::string lastBody;

private:
    int _socket = -1;
};

// Wrong guesses at one account from `count` clients, each sending its next guess as soon as the
// last is answered, until stopped or at most `deadline`.
class Guessers {
public:
    Guessers(int port, std::int64_t account, int count, Clock::time_point deadline)
    {
        for (int i = 0; i < count; ++i)
            _threads.emplace_back([this, port, account, deadline, i] {
                Connection connection(port);
                const Json guess{{"user_id", account}, {"password", "tebakan-" + std::to_string(i)}};
                while (!_stop && Clock::now() < deadline) {
                    {
                        std::lock_guard lock(_mutex);
                        ++_sent;
                    }
                    _changed.notify_all();
                    const int status = connection.post(port, "verify_password", guess, deadline, &_stop);
                    if (status == 0) break;
                    std::lock_guard lock(_mutex);
                    _statuses.push_back(status);
                }
            });
    }
    ~Guessers() { stop(); }

    void stop()
    {
        _stop = true;
        for (auto& thread : _threads)
            if (thread.joinable()) thread.join();
    }

    // Waits until this many guesses were answered in all, or the deadline.
    bool awaitAnswered(std::size_t answered, Clock::time_point deadline)
    {
        std::unique_lock lock(_mutex);
        while (_statuses.size() < answered && Clock::now() < deadline) {
            lock.unlock();
            std::this_thread::sleep_for(20ms);
            lock.lock();
        }
        return _statuses.size() >= answered;
    }

    // Waits until a guess is sent after the call, so that the owner comes right behind it.
    void awaitNextGuess()
    {
        std::unique_lock lock(_mutex);
        const auto sent = _sent;
        _changed.wait_for(lock, 30s, [&] { return _sent > sent; });
    }

    std::vector<int> statuses()
    {
        std::lock_guard lock(_mutex);
        return _statuses;
    }

private:
    std::atomic<bool> _stop{false};
    std::mutex _mutex;
    std::condition_variable _changed;
    std::size_t _sent = 0;
    std::vector<int> _statuses;
    std::vector<std::thread> _threads;
};

class PasswordLockOut : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = std::make_unique<test::LocalBackend>(); }
    static void TearDownTestSuite() { server.reset(); }

    std::int64_t newAccount()
    {
        static int counter = 0;
        Connection connection(server->port());
        const Json user{{"email", "guessed" + std::to_string(++counter) + "@example.test"},
                        {"password", ownerPassword},
                        {"account_name", "Owner"},
                        {"restaurant_name", "Resto"}};
        EXPECT_EQ(connection.post(server->port(), "users", user, Clock::now() + 30s), 201) << connection.lastBody;
        return Json::parse(connection.lastBody, nullptr, false).at("data").at("id").get<std::int64_t>();
    }

    struct SignIn {
        int status = 0;
        std::chrono::milliseconds took{0};
        std::size_t guessesMeanwhile = 0;
    };

    // The owner's right password, once, on a connection of its own, right behind a guess.
    SignIn ownerSignsIn(std::int64_t account, Guessers& guessers, std::chrono::seconds patience)
    {
        guessers.awaitNextGuess();
        std::this_thread::sleep_for(50ms);
        const std::size_t before = guessers.statuses().size();
        const auto begin = Clock::now();
        Connection connection(server->port());
        SignIn signIn;
        signIn.status = connection.post(server->port(), "verify_password",
                                        Json{{"user_id", account}, {"password", ownerPassword}}, begin + patience);
        signIn.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin);
        signIn.guessesMeanwhile = guessers.statuses().size() - before;
        return signIn;
    }

    inline static std::unique_ptr<test::LocalBackend> server;
};

// Three free failures, then 0.25, 0.5, 1 and 2 s: the seventh answered guess leaves the account at
// its longest delay.
constexpr std::size_t guessesToTheLongestDelay = 7;

TEST_F(PasswordLockOut, OneGuesserNeverKeepsTheOwnerOut)
{
    const auto account = newAccount();
    const auto deadline = Clock::now() + 120s;
    Guessers guessers(server->port(), account, 1, deadline);
    for (int round = 0; round < 2; ++round) {
        // The owner's success clears the count: each round waits for the longest delay again.
        ASSERT_TRUE(guessers.awaitAnswered(guessers.statuses().size() + guessesToTheLongestDelay, deadline));
        const SignIn signIn = ownerSignsIn(account, guessers, 30s);
        std::printf("beside 1 guesser: the owner was let in after %lld ms\n",
                    static_cast<long long>(signIn.took.count()));
        EXPECT_EQ(signIn.status, 200);
        EXPECT_LT(signIn.took, 10s); // aimed at 5 s: one guess and its delay ahead
    }
    guessers.stop();
    for (const int status : guessers.statuses()) EXPECT_EQ(status, 401);
}

TEST_F(PasswordLockOut, EightGuessersNeverKeepTheOwnerOutAndStaySlowed)
{
    const auto account = newAccount();
    const auto deadline = Clock::now() + 150s;
    Guessers guessers(server->port(), account, 8, deadline);
    ASSERT_TRUE(guessers.awaitAnswered(guessesToTheLongestDelay, deadline));
    const SignIn signIn = ownerSignsIn(account, guessers, 90s);
    std::printf("beside 8 guessers: the owner was let in after %lld ms, %zu guesses answered meanwhile\n",
                static_cast<long long>(signIn.took.count()), signIn.guessesMeanwhile);
    EXPECT_EQ(signIn.status, 200);
    EXPECT_LT(signIn.took, 45s); // aimed at 30 s: eight guesses and their delays ahead
    // Each guess that went before took its turn of 3 s: the eight clients guessed no faster than one
    // (give or take the answers counted around the owner's).
    EXPECT_LE(signIn.guessesMeanwhile, std::size_t(signIn.took / 3s) + 3);
    guessers.stop();
    for (const int status : guessers.statuses()) EXPECT_EQ(status, 401);
}

} // namespace
