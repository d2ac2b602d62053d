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
    // All images one account has uploaded together, in bytes.
    qint64 uploadQuotaBytes = 100 * 1024 * 1024;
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
