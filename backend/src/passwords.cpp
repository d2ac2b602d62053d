/*
 * Hashes and checks passwords with libsodium's self-describing password-hash strings, and paces
 * sign-in checks per account. FailedSignIns counts consecutive failures under a mutex and turns
 * them into a hold time that a success clears. PasswordTurns lets one check per account run at a
 * time: enqueue starts or queues a check, and finish hands the turn to the next one waiting.
 */
#include "passwords.h"

#include <sodium.h>

#include <algorithm>
#include <stdexcept>

namespace backend {

namespace {

void ensureSodium()
{
    // Initialised once, on first use; a failed start stays false, so every later call throws too.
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
    // An empty hash never matches, and one too long for the library's fixed buffer with its
    // terminating zero is refused before its C string is read.
    if (storedHash.empty() || storedHash.size() >= crypto_pwhash_STRBYTES) return false;
    return crypto_pwhash_str_verify(storedHash.c_str(), password.data(), password.size()) == 0;
}

namespace {

constexpr int freeFailures = 3;
constexpr std::chrono::milliseconds firstDelay{250};
// Eight guessers ahead of the owner cost eight turns: at 3 s each the owner waits under 30 s.
constexpr std::chrono::milliseconds longestDelay{3000};

} // namespace

std::chrono::milliseconds FailedSignIns::recordFailure(std::int64_t account)
{
    std::lock_guard lock(_mutex);
    const auto now = Clock::now();
    // A full table evicts the entry that failed least recently, found by a linear scan, and does
    // so only to make room for an account not yet in it.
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
    // Failures 4 to 7 give 250, 500, 1000 and 2000 ms; the eighth would give 4000 and is capped at
    // 3000. Clamping at 8 keeps the shift small however high the count climbs.
    const int doublings = std::min(count - freeFailures - 1, 8);
    failures.delay = std::min(longestDelay, firstDelay * (1 << doublings));
    return failures.delay;
}

void FailedSignIns::recordSuccess(std::int64_t account)
{
    std::lock_guard lock(_mutex);
    _failures.erase(account);
}

std::chrono::milliseconds FailedSignIns::currentDelay(std::int64_t account)
{
    std::lock_guard lock(_mutex);
    const auto found = _failures.find(account);
    return found == _failures.end() ? std::chrono::milliseconds(0) : found->second.delay;
}

bool PasswordTurns::enqueue(std::int64_t account, Open open, Start start)
{
    // No entry means no check of the account is running, so this one starts at once.
    const auto [entry, idle] = _waiting.try_emplace(account);
    auto& queue = entry->second;
    if (idle) {
        queue.push_back({std::move(open), std::move(start)});
        _startNext(account);
        return true;
    }
    // A full queue first drops checks whose client has gone.
    if (queue.size() >= _maxWaiting) std::erase_if(queue, [](const Waiting& waiting) { return !*waiting.open; });
    if (queue.size() >= _maxWaiting) return false;
    queue.push_back({std::move(open), std::move(start)});
    return true;
}

void PasswordTurns::finish(std::int64_t account)
{
    _startNext(account);
}

std::size_t PasswordTurns::waiting(std::int64_t account) const
{
    const auto found = _waiting.find(account);
    return found == _waiting.end() ? 0 : found->second.size();
}

void PasswordTurns::_startNext(std::int64_t account)
{
    const auto entry = _waiting.find(account);
    if (entry == _waiting.end()) return;
    auto& queue = entry->second;
    while (!queue.empty()) {
        Waiting next = std::move(queue.front());
        queue.pop_front();
        // A check whose client has gone, or that did not begin, is skipped. The entry is erased
        // only when none began, which frees the turn.
        if (*next.open && next.start()) return;
    }
    _waiting.erase(entry);
}

} // namespace backend
