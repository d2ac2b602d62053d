#include "passwords.h"

#include <sodium.h>

#include <algorithm>
#include <stdexcept>

namespace backend {

namespace {

void ensureSodium()
{
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw std::runtime_error("libsodium could not be initialised");
}

} // namespace

std::string hashPassword(const std::string& password)
{
    ensureSodium();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return out;
}

bool verifyPassword(const std::string& storedHash, const std::string& password)
{
    ensureSodium();
    if (storedHash.empty() || storedHash.size() >= crypto_pwhash_STRBYTES) return false;
    return crypto_pwhash_str_verify(storedHash.c_str(), password.data(), password.size()) == 0;
}

namespace {

constexpr int freeFailures = 3;
constexpr std::chrono::milliseconds firstDelay{250};
constexpr std::chrono::milliseconds longestDelay{4000};
// Guesses at made-up account ids must not grow the table without end.
constexpr std::size_t maxTrackedAccounts = 10000;

} // namespace

std::chrono::milliseconds FailedSignIns::recordFailure(std::int64_t account)
{
    std::lock_guard lock(_mutex);
    if (_failures.size() >= maxTrackedAccounts && !_failures.count(account)) _failures.clear();
    const int failures = ++_failures[account];
    if (failures <= freeFailures) return std::chrono::milliseconds(0);
    const int doublings = std::min(failures - freeFailures - 1, 8);
    return std::min(longestDelay, firstDelay * (1 << doublings));
}

void FailedSignIns::recordSuccess(std::int64_t account)
{
    std::lock_guard lock(_mutex);
    _failures.erase(account);
}

} // namespace backend
