#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace backend {

// Salted, deliberately slow hash (Argon2id through libsodium) in its self-describing text form.
std::string hashPassword(const std::string& password);
bool verifyPassword(const std::string& storedHash, const std::string& password);

// Failed password checks per account. From the fourth failure in a row on, each failed answer is
// held back longer (0.25 s, doubling up to 4 s); the answer itself stays the same, and a success
// clears the account.
class FailedSignIns {
public:
    // How long to hold back this failed answer.
    std::chrono::milliseconds recordFailure(std::int64_t account);
    void recordSuccess(std::int64_t account);

private:
    std::mutex _mutex;
    std::unordered_map<std::int64_t, int> _failures;
};

} // namespace backend
