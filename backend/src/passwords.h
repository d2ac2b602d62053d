#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace backend {

// Salted, deliberately slow hash (Argon2id through libsodium) in its self-describing text form.
std::string hashPassword(const std::string& password);
bool verifyPassword(const std::string& storedHash, const std::string& password);

// Password checks per account. From the fourth failure in a row on, each failed answer is held
// back longer (0.25 s, doubling up to 4 s), and until it is due no further check of the account
// is admitted; one check of an account runs at a time. The answer itself stays the same, and a
// success clears the account. Only accounts that exist are tracked; a full table drops its
// oldest entry.
class FailedSignIns {
public:
    using Clock = std::chrono::steady_clock;
    enum class Admission { Admitted, Busy, Held };

    explicit FailedSignIns(std::size_t maxTracked = 10000) : _maxTracked(maxTracked) {}

    // Whether a check of the account may start now; when admitted, release() must follow. Else
    // `wait` is how long to hold the refusal back: to the end of the delay, or as long as the
    // first delay while another check runs, so that a refused guesser cannot ask again at once.
    Admission admit(std::int64_t account, std::chrono::milliseconds* wait = nullptr);
    void release(std::int64_t account);

    // How long to hold back this failed answer.
    std::chrono::milliseconds recordFailure(std::int64_t account);
    void recordSuccess(std::int64_t account);

private:
    struct Failures {
        int count = 0;
        Clock::time_point heldUntil;
        Clock::time_point last;
    };

    std::size_t _maxTracked;
    std::mutex _mutex;
    std::unordered_map<std::int64_t, Failures> _failures;
    std::unordered_set<std::int64_t> _checking;
};

} // namespace backend
