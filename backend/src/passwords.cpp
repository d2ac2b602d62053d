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
                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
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

} // namespace

FailedSignIns::Admission FailedSignIns::admit(std::int64_t account, std::chrono::milliseconds* wait)
{
    std::lock_guard lock(_mutex);
    const auto now = Clock::now();
    if (const auto found = _failures.find(account); found != _failures.end() && now < found->second.heldUntil) {
        if (wait) *wait = std::chrono::ceil<std::chrono::milliseconds>(found->second.heldUntil - now);
        return Admission::Held;
    }
    if (!_checking.insert(account).second) {
        if (wait) *wait = firstDelay;
        return Admission::Busy;
    }
    return Admission::Admitted;
}

void FailedSignIns::release(std::int64_t account)
{
    std::lock_guard lock(_mutex);
    _checking.erase(account);
}

std::chrono::milliseconds FailedSignIns::recordFailure(std::int64_t account)
{
    std::lock_guard lock(_mutex);
    const auto now = Clock::now();
    if (_failures.size() >= _maxTracked && !_failures.count(account)) {
        const auto oldest = std::min_element(_failures.begin(), _failures.end(), [](const auto& a, const auto& b) {
            return a.second.last < b.second.last;
        });
        _failures.erase(oldest);
    }
    Failures& failures = _failures[account];
    failures.last = now;
    const int count = ++failures.count;
    if (count <= freeFailures) return std::chrono::milliseconds(0);
    const int doublings = std::min(count - freeFailures - 1, 8);
    const auto delay = std::min(longestDelay, firstDelay * (1 << doublings));
    failures.heldUntil = now + delay;
    return delay;
}

void FailedSignIns::recordSuccess(std::int64_t account)
{
    std::lock_guard lock(_mutex);
    _failures.erase(account);
}

} // namespace backend
