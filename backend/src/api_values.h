#pragma once

#include "database.h"

#include <QDateTime>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace backend {

using QueryMap = std::map<std::string, std::string>;

// Longest text stored in one field, in UTF-8 bytes.
inline constexpr std::size_t maxTextBytes = 16 * 1024;
// Largest image accepted by upload_image, in bytes after decoding.
inline constexpr qsizetype maxUploadBytes = 5 * 1024 * 1024;

// What one request may store. Settings of the program, so that tests can lower them.
struct ApiLimits {
    // Lines of one sale: far above any real bill, and a list of such sales stays readable.
    int maxSaleLines = 1000;
    // The images the account's records show together, in bytes, with its uploads of the last
    // uploadGraceMs that no record names yet.
    qint64 uploadQuotaBytes = 100 * 1024 * 1024;
    // How long an image no record names is kept: an upload for the save that follows it, and an
    // image a record stopped showing for an editor opened before (a save carries the whole record).
    qint64 uploadGraceMs = 24 * 60 * 60 * 1000;
};

// A refusal: answered with this status and message, and nothing of the request is kept.
struct ApiError {
    int status;
    std::string message;
};

[[noreturn]] void refuse(int status, std::string message);

// The stored form of a time, "yyyy-MM-ddTHH:mm:ss.zzz" in local time.
std::string storedTimeText(const QDateTime& time);
std::string nowText();
// Any ISO 8601 text (a blank may stand for the "T", a zone is turned into local time) in the one
// stored form, so that texts compare in time order.
std::optional<QDateTime> parseTime(const std::string& text);

std::optional<std::int64_t> parseStrictId(const std::string& text);
// An id in the path; refused with 400 when it is not one.
std::int64_t pathId(const std::string& text);

const std::string* queryValue(const QueryMap& query, const std::string& key);
std::int64_t queryId(const QueryMap& query, const std::string& key);
std::optional<std::int64_t> optionalQueryId(const QueryMap& query, const std::string& key);
// The query's time as "yyyy-MM-ddTHH:mm:ss", whole seconds.
std::string queryTime(const QueryMap& query, const std::string& key);

// The largest amount (Rupiah, either sign) a real column takes. A branch's sums then stay exact:
// even a million sales with every amount at the limit add up below 2^53, where a double still
// counts each Rupiah, and far below where it turns into infinity.
inline constexpr double maxAmount = 5'000'000'000.0;
// The value, or a refusal naming the field when it is beyond maxAmount (or not a number at all).
double amountInRange(double value, const std::string& field);
// A sale line's amounts as the sums multiply them out (price and hpp times quantity), each within
// maxAmount; values of the wrong type are left to the columns' own checks.
void checkLineAmounts(const Json& line);

// A whole number however the JSON wrote it (true is 1), or none.
std::optional<std::int64_t> asInteger(const Json& value);
// The client reads stock as a 32-bit integer: one row beyond it would make the whole list unreadable.
std::int64_t stockInRange(std::int64_t value);
std::int64_t stockSum(std::int64_t a, std::int64_t b);

const Json& requireObject(const Json& body);
// A non-negative id the body must carry.
std::int64_t bodyId(const Json& body, const std::string& key);
Json rowsAffected(int count);

} // namespace backend
