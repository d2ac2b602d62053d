/*
 * Converts and checks the values requests carry: path and query ids, times, JSON numbers, stock
 * and amounts. Each check either returns the value or throws ApiError through refuse, and handle
 * turns that into an error reply. Times move between QDateTime and the stored
 * "yyyy-MM-ddTHH:mm:ss.zzz" text. storedTimeFields and storedTimeText handle that exact form by
 * hand, and any other text or year range falls back to Qt's ISO parser and formatter. The query
 * helpers build on queryValue, which is null when a key is absent, and on parseStrictId, so a
 * missing parameter and a malformed one are refused with different messages.
 */
#include "api_values.h"

#include <QRegularExpression>

#include <array>
#include <cmath>
#include <limits>

namespace backend {

namespace {

constexpr const char* timeFormat = "yyyy-MM-ddTHH:mm:ss.zzz";

// The stored form "yyyy-MM-ddTHH:mm:ss.zzz" as its seven numbers, or none for any other text.
std::optional<std::array<int, 7>> storedTimeFields(const std::string& text)
{
    // Each '0' in the pattern must be a digit, and every other character must match exactly and
    // moves on to the next field. The six separators give seven fields; "…T09:05:30.250" fills
    // fields 3 to 6 with 9, 5, 30 and 250.
    static constexpr std::string_view pattern = "0000-00-00T00:00:00.000";
    if (text.size() != pattern.size()) return std::nullopt;
    std::array<int, 7> fields{};
    std::size_t field = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '0') {
            if (text[i] != pattern[i]) return std::nullopt;
            ++field;
        } else if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        } else {
            // No range is checked here. A month of 13 passes and is caught by QDate's validity in
            // parseTime.
            fields[field] = fields[field] * 10 + (text[i] - '0');
        }
    }
    return fields;
}

} // namespace

void refuse(int status, std::string message)
{
    throw ApiError{status, std::move(message)};
}

// The stored form of a time, the text toString(timeFormat) gives, written without a QString.
std::string storedTimeText(const QDateTime& time)
{
    const QDate date = time.date();
    const QTime clock = time.time();
    // Years outside 1000 to 9999 do not fit the four digits, so they go to Qt's formatter; this
    // also covers an invalid date.
    if (date.year() < 1000 || date.year() > 9999) return time.toString(timeFormat).toStdString();
    std::string text = "0000-00-00T00:00:00.000";
    const auto put = [&](std::size_t end, int value) {
        // Digits are written leftwards, ending just before end, so the template's zeros pad the
        // field. put(7, 3) writes '3' at index 6, giving "03", and a value of 0 writes nothing.
        for (std::size_t at = end; value > 0; value /= 10) text[--at] = char('0' + value % 10);
    };
    put(4, date.year());
    put(7, date.month());
    put(10, date.day());
    put(13, clock.hour());
    put(16, clock.minute());
    put(19, clock.second());
    put(23, clock.msec());
    return text;
}

std::string nowText()
{
    return storedTimeText(QDateTime::currentDateTime());
}

std::optional<QDateTime> parseTime(const std::string& text)
{
    QDateTime time;
    // The stored form itself, which the application sends: the date and time the general parser
    // would find, found without it. Everything else ("24:00", zones, blanks) is left to it.
    const auto fields = storedTimeFields(text);
    // Fields that fit the pattern but not the calendar or the clock, such as hour 24, give an
    // invalid date or time and fall to the general parser.
    const QDate date = fields ? QDate((*fields)[0], (*fields)[1], (*fields)[2]) : QDate();
    const QTime clock = fields ? QTime((*fields)[3], (*fields)[4], (*fields)[5], (*fields)[6]) : QTime();
    if (date.isValid() && clock.isValid()) {
        time = QDateTime(date, clock);
    } else {
        QString value = QString::fromStdString(text).trimmed();
        // A blank at index 10 stands for the 'T', so "yyyy-MM-dd HH:mm" is accepted.
        if (value.size() > 10 && value.at(10) == QLatin1Char(' ')) value[10] = QLatin1Char('T');
        time = QDateTime::fromString(value, Qt::ISODateWithMs);
    }
    if (!time.isValid()) return std::nullopt;
    // UTC and zoned results are moved into local time, so every stored text is in one zone.
    if (time.timeSpec() != Qt::LocalTime) time = time.toLocalTime();
    return time;
}

std::optional<std::int64_t> parseStrictId(const std::string& text)
{
    // At most 18 digits stay below the int64 maximum of about 9.22e18, so stoll cannot throw. With
    // no sign allowed, no id is ever negative.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,18}$"));
    if (!digits.match(QString::fromStdString(text)).hasMatch()) return std::nullopt;
    return std::stoll(text);
}

std::int64_t pathId(const std::string& text)
{
    auto id = parseStrictId(text);
    if (!id) refuse(400, "ID tidak valid: " + text);
    return *id;
}

const std::string* queryValue(const QueryMap& query, const std::string& key)
{
    auto it = query.find(key);
    return it == query.end() ? nullptr : &it->second;
}

std::int64_t queryId(const QueryMap& query, const std::string& key)
{
    const auto* value = queryValue(query, key);
    if (!value) refuse(400, "Parameter " + key + " wajib diisi");
    auto id = parseStrictId(*value);
    if (!id) refuse(400, "Parameter " + key + " tidak valid");
    return *id;
}

std::optional<std::int64_t> optionalQueryId(const QueryMap& query, const std::string& key)
{
    if (!queryValue(query, key)) return std::nullopt;
    // An absent key gives none, but a present, malformed value is still refused.
    return queryId(query, key);
}

std::string queryTime(const QueryMap& query, const std::string& key)
{
    const auto* value = queryValue(query, key);
    auto time = value ? parseTime(*value) : std::nullopt;
    if (!time) refuse(400, "Parameter " + key + " bukan waktu yang valid");
    // Milliseconds are dropped: the result is whole seconds in local time.
    return time->toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toStdString();
}

std::optional<std::int64_t> asInteger(const Json& value)
{
    if (value.is_number_integer()) {
        // An unsigned value above the int64 maximum gives none rather than wrapping negative.
        if (value.is_number_unsigned()
            && value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return value.get<std::int64_t>();
    }
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // Only whole floats under 9e15 in magnitude are accepted, below 2^53, where every integer
        // is exact. 3.0 gives 3, while 3.5, 1e16, NaN and infinity give none.
        if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) < 9.0e15)
            return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

std::int64_t stockInRange(std::int64_t value)
{
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        refuse(400, "Stok di luar batas yang dapat dibaca (32 bit)");
    return value;
}

std::int64_t stockSum(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    // An int64 overflow gets the same refusal as a sum outside 32 bits.
    if (__builtin_add_overflow(a, b, &sum)) refuse(400, "Stok di luar batas yang dapat dibaca (32 bit)");
    return stockInRange(sum);
}

double amountInRange(double value, const std::string& field)
{
    static_assert(maxAmount == 5'000'000'000.0, "the message below names the limit");
    // Written as a negated <= so that NaN, which fails every comparison, is refused too.
    if (!(std::fabs(value) <= maxAmount))
        refuse(400, "Nilai di luar batas yang dapat dijumlahkan (maks. 5.000.000.000) untuk " + field);
    return value;
}

void checkLineAmounts(const Json& line)
{
    if (!line.is_object()) return;
    const Json quantity = line.value("quantity", Json(nullptr));
    // A missing, null or non-integer quantity counts as 1. A price of 2,000,000,000 with quantity
    // 3 gives 6e9, above maxAmount, so it is refused and the message names "price × quantity".
    const double times = quantity.is_null() ? 1.0 : double(asInteger(quantity).value_or(1));
    for (const char* key : {"price", "hpp"}) {
        const Json amount = line.value(key, Json(nullptr));
        // A price or hpp that is not a number is skipped here.
        if (amount.is_number())
            amountInRange(amount.get<double>() * times,
                          times == 1 ? std::string(key) : std::string(key) + " × quantity");
    }
}

const Json& requireObject(const Json& body)
{
    if (!body.is_object()) refuse(400, "Body harus berupa objek JSON");
    return body;
}

Json rowsAffected(int count)
{
    return Json{{"rows_affected", count}};
}

std::int64_t bodyId(const Json& body, const std::string& key)
{
    // An absent or null key is refused as required. A negative or non-whole value is refused as
    // invalid, and true reads as 1.
    if (!body.contains(key) || body[key].is_null()) refuse(400, key + " wajib diisi");
    auto id = asInteger(body[key]);
    if (!id || *id < 0) refuse(400, "Nilai tidak valid untuk " + key);
    return *id;
}

} // namespace backend
