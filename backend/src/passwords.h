#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace backend {

// Salted, deliberately slow hash (Argon2id through libsodium) in its self-describing text form.
std::string hashPassword(const std::string& password);
bool verifyPassword(const std::string& storedHash, const std::string& password);

// Failed password checks per account. From the fourth failure in a row on, each failed answer is
// held back longer (0.25 s from the check's start, doubling up to 3 s); the answer itself stays the
// same, and a success clears the account. Only accounts that exist are tracked; a full table drops
// its oldest entry.
class FailedSignIns {
public:
    using Clock = std::chrono::steady_clock;

    explicit FailedSignIns(std::size_t maxTracked = 10000) : _maxTracked(maxTracked) {}

    // How long to hold back this failed answer.
    std::chrono::milliseconds recordFailure(std::int64_t account);
    void recordSuccess(std::int64_t account);
    // The hold of the account's last failure: 0 when it has none running.
    std::chrono::milliseconds currentDelay(std::int64_t account);

private:
    struct Failures {
        int count = 0;
        std::chrono::milliseconds delay{0};
        Clock::time_point last;
    };

    std::size_t _maxTracked;
    std::mutex _mutex;
    std::unordered_map<std::int64_t, Failures> _failures;
};

// Password checks of each account take turns, first come first served, and a failed check's turn
// lasts until its held-back answer goes out: guesses at one account, however many at once, cost
// one hash per delay, and the owner's check waits for the checks sent before it, never for a
// guesser who happens to ask again first. Beyond maxWaiting waiting checks of an account the next
// is refused. Used on one thread only.
class PasswordTurns {
public:
    using Open = std::shared_ptr<const std::atomic<bool>>;
    // Begins a check whose end comes back through finish(), and answers true; or answers false
    // when it did not begin (its client has gone, no thread took it): its turn is over at once.
    using Start = std::function<bool()>;

    explicit PasswordTurns(std::size_t maxWaiting = 16) : _maxWaiting(maxWaiting) {}

    // Begins the check now when the account's turn is free, else queues it; false, with the check
    // dropped, when maxWaiting checks of the account already wait for clients still there.
    bool enqueue(std::int64_t account, Open open, Start start);
    // The account's running check has ended: the next one waiting begins.
    void finish(std::int64_t account);
    std::size_t waiting(std::int64_t account) const;

private:
    struct Waiting {
        Open open;
        Start start;
    };
    void _startNext(std::int64_t account);

    std::size_t _maxWaiting;
    std::unordered_map<std::int64_t, std::deque<Waiting>> _waiting; // an entry while a check runs
};

} // namespace backend
