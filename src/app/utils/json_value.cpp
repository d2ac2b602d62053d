#include "utils/json_value.h"

#include "utils/errors.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace {

[[noreturn]] void wrongShape(std::string_view key, const char* expected)
{
    throw FormatError("\"" + std::string(key) + "\" must be " + expected);
}

bool fitsInt(std::int64_t value)
{
    return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}

// A JSON integer within int's range; out of range counts as the wrong shape rather than wrapping.
std::optional<int> jsonInteger(const Json& value)
{
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
        return static_cast<int>(number);
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (!fitsInt(number)) return std::nullopt;
        return static_cast<int>(number);
    }
    return std::nullopt;
}

std::optional<int> parseDecimalInteger(std::string_view text)
{
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    int result = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return result;
}

std::string realText(double value)
{
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, error == std::errc() ? end : buffer);
    // A real always shows that it is one: 5.0, not 5.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

} // namespace

const Json* fieldValue(const Json& row, std::string_view key)
{
    if (!row.is_object()) return nullptr;
    const auto found = row.find(key);
    if (found == row.end() || found->is_null()) return nullptr;
    return &*found;
}

void requireObject(const Json& value, std::string_view what)
{
    if (!value.is_object()) throw FormatError(std::string(what) + " must be an object");
}

int readStrictInt(const Json& value, std::string_view key)
{
    const auto number = jsonInteger(value);
    if (!number) wrongShape(key, "an integer");
    return *number;
}

int readParsedInt(const Json& value, std::string_view key)
{
    std::optional<int> number;
    if (value.is_number_integer())
        number = jsonInteger(value);
    else if (value.is_string())
        number = parseDecimalInteger(value.get_ref<const std::string&>());
    if (!number) wrongShape(key, "a whole number");
    return *number;
}

double readNumber(const Json& value, std::string_view key)
{
    if (!value.is_number()) wrongShape(key, "a number");
    return value.get<double>();
}

double readParsedDecimal(const Json& value, std::string_view key)
{
    if (value.is_number()) return value.get<double>();
    if (value.is_string()) {
        std::string_view text = value.get_ref<const std::string&>();
        if (!text.empty() && text.front() == '+') text.remove_prefix(1);
        double result = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
        if (!text.empty() && error == std::errc() && end == text.data() + text.size()
            && std::isfinite(result))
            return result;
    }
    wrongShape(key, "a decimal number");
}

QString readString(const Json& value, std::string_view key)
{
    if (!value.is_string()) wrongShape(key, "text");
    return QString::fromStdString(value.get_ref<const std::string&>());
}

QString valueText(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::string:
        return QString::fromStdString(value.get_ref<const std::string&>());
    case Json::value_t::number_integer:
        return QString::number(value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
        return QString::number(value.get<std::uint64_t>());
    case Json::value_t::number_float:
        return QString::fromStdString(realText(value.get<double>()));
    case Json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::null:
        return QStringLiteral("null");
    default:
        return QString::fromStdString(value.dump());
    }
}

QString TextPool::share(const std::string& utf8)
{
    const auto [entry, added] = _texts.try_emplace(std::string_view(utf8));
    if (added) entry->second = QString::fromStdString(utf8);
    return entry->second;
}

QString valueText(const Json& value, TextPool* pool)
{
    if (pool && value.is_string()) return pool->share(value.get_ref<const std::string&>());
    return valueText(value);
}

bool isNumberOne(const Json& value)
{
    return value.is_number() && value.get<double>() == 1.0;
}

Json orNull(const std::optional<int>& value)
{
    return value ? Json(*value) : Json(nullptr);
}

Json orNull(const std::optional<double>& value)
{
    return value ? Json(*value) : Json(nullptr);
}

Json orNull(const std::optional<QString>& value)
{
    return value ? wireText(*value) : Json(nullptr);
}
