/*
 * Reads values out of parsed JSON records under fixed shape rules, and parses replies while
 * keeping their nesting and size bounded. Parsing goes through nlohmann's SAX interface.
 * DepthLimitedBuilder refuses nesting past maxJsonDepth before building it, and TreeRows hands
 * each "data" element of a reply envelope to a JsonRowSink as its own tree. The read functions
 * throw FormatError through wrongShape on a wrong type or range, while the field functions give
 * nothing or empty text instead. TextPool interns repeated texts so equal strings share one
 * QString.
 */
#include "utils/json_value.h"

#include "utils/errors.h"
#include "utils/format.h"
#include "utils/json_rows.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

namespace {

// Builds the value as the library's own parser does, but stops at the first container past the
// limit: the depth is known at each opening bracket, so nothing deep is ever built.
class DepthLimitedBuilder {
public:
    // The false argument turns off the library builder's exceptions, so bad text makes sax_parse
    // return false instead of throwing.
    explicit DepthLimitedBuilder(Json& result) : _builder(result, false) {}

    bool null() { return _builder.null(); }
    bool boolean(bool value) { return _builder.boolean(value); }
    bool number_integer(Json::number_integer_t value) { return _builder.number_integer(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return _builder.number_unsigned(value); }
    bool number_float(Json::number_float_t value, const Json::string_t& text)
    {
        return _builder.number_float(value, text);
    }
    bool string(Json::string_t& value) { return _builder.string(value); }
    bool binary(Json::binary_t& value) { return _builder.binary(value); }
    bool start_object(std::size_t size) { return enter() && _builder.start_object(size); }
    bool key(Json::string_t& value) { return _builder.key(value); }
    bool end_object() { return leave() && _builder.end_object(); }
    bool start_array(std::size_t size) { return enter() && _builder.start_array(size); }
    bool end_array() { return leave() && _builder.end_array(); }
    bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& error)
    {
        return _builder.parse_error(position, token, error);
    }

private:
    // The outermost container is depth 1, so maxJsonDepth nested brackets pass and the next
    // opening one fails before anything is built for it.
    bool enter() { return ++_depth <= maxJsonDepth; }
    bool leave() { return --_depth >= 0; }

    nlohmann::detail::json_sax_dom_parser<Json> _builder;
    int _depth = 0;
};

// Builds each list element as a tree and hands it to the sink.
class TreeRows {
public:
    // _builder keeps a reference to _row, which is why _row is declared first and so constructed
    // before the builder.
    explicit TreeRows(JsonRowSink& sink) : _builder(_row, false), _sink(sink) {}

    bool null() { return _builder.null(); }
    bool boolean(bool value) { return _builder.boolean(value); }
    bool number_integer(Json::number_integer_t value) { return _builder.number_integer(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return _builder.number_unsigned(value); }
    bool number_float(Json::number_float_t value, const Json::string_t& text)
    {
        return _builder.number_float(value, text);
    }
    bool string(Json::string_t& value) { return _builder.string(value); }
    bool binary(Json::binary_t& value) { return _builder.binary(value); }
    bool start_object(std::size_t size) { return _builder.start_object(size); }
    bool key(Json::string_t& value) { return _builder.key(value); }
    bool end_object() { return _builder.end_object(); }
    bool start_array(std::size_t size) { return _builder.start_array(size); }
    bool end_array() { return _builder.end_array(); }

    // Hands the finished element to the sink, then resets _row to null so the next element is
    // built from scratch. The sink's answer says whether more elements are wanted.
    bool finishRow()
    {
        const bool wanted = _sink.addRow(_row);
        _row = Json();
        return wanted;
    }
    void restart() { _sink.restart(); }

private:
    Json _row;
    nlohmann::detail::json_sax_dom_parser<Json> _builder;
    JsonRowSink& _sink;
};

// The key goes in quotes before the expected shape: key "price" with "a number" gives "price" must
// be a number.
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
    // nlohmann stores parsed non-negative integers as unsigned, so positive values take this
    // branch; 2147483648 is above int's maximum and gives nothing.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
        return static_cast<int>(number);
    }
    // is_number_integer is also true for unsigned values, but those have returned above, so this
    // branch handles negative ones.
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (!fitsInt(number)) return std::nullopt;
        return static_cast<int>(number);
    }
    return std::nullopt;
}

std::optional<int> parseDecimalInteger(std::string_view text)
{
    // from_chars takes a '-' sign but not '+', so one leading '+' is dropped and a second one is
    // refused. "+42" -> 42, "-7" -> -7; "4.0" stops at '.' and fails the end check.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    int result = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return result;
}

// Gives the text of a floating value. NaN and the infinities become words; other values get the
// shortest round-trip digits, plus ".0" when there is no point or exponent. 5.0 -> "5.0", while
// 1e20 keeps its exponent and gets no suffix.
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

// Text that is not JSON or nests too deep gives a discarded value, which is_discarded() reports,
// rather than an exception.
Json parseJsonWithinDepth(std::string_view text)
{
    Json result;
    DepthLimitedBuilder builder(result);
    if (!Json::sax_parse(text.begin(), text.end(), &builder)) return Json(Json::value_t::discarded);
    return result;
}

// A missing key, a JSON null and a row that is not an object all give nullptr, so null reads the
// same as absent.
const Json* fieldValue(const Json& row, std::string_view key)
{
    if (!row.is_object()) return nullptr;
    const auto found = row.find(key);
    if (found == row.end() || found->is_null()) return nullptr;
    return &*found;
}

QString fieldText(const Json& record, std::string_view key)
{
    const Json* value = fieldValue(record, key);
    return value ? valueText(*value) : QString();
}

// The id may be an integer or a decimal string. Any shape readParsedInt refuses, such as "12a" or
// 3.5, gives no id instead of an exception.
std::optional<int> recordId(const Json& record)
{
    const Json* id = fieldValue(record, "id");
    if (!id) return std::nullopt;
    try {
        return readParsedInt(*id, "id");
    } catch (const FormatError&) {
        return std::nullopt;
    }
}

void requireObject(const Json& value, std::string_view what)
{
    if (!value.is_object()) throw FormatError(std::string(what) + " must be an object");
}

// Only JSON integers within int's range pass; the string "12" and the float 12.0 both throw.
int readStrictInt(const Json& value, std::string_view key)
{
    const auto number = jsonInteger(value);
    if (!number) wrongShape(key, "an integer");
    return *number;
}

int readParsedInt(const Json& value, std::string_view key)
{
    std::optional<int> number;
    if (value.is_number_integer()) number = jsonInteger(value);
    else if (value.is_string()) number = parseDecimalInteger(value.get_ref<const std::string&>());
    if (!number) wrongShape(key, "a whole number");
    return *number;
}

// Unsigned values above qint64's maximum are refused first, since they cannot be returned as
// qint64; floats and non-numbers fail the second test.
qint64 readStrictInt64(const Json& value, std::string_view key)
{
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
        wrongShape(key, "an integer");
    if (!value.is_number_integer()) wrongShape(key, "an integer");
    return value.get<qint64>();
}

// Any JSON number, integer or float, is accepted; a numeric string is not.
double readNumber(const Json& value, std::string_view key)
{
    if (!value.is_number()) wrongShape(key, "a number");
    return value.get<double>();
}

// Numbers are returned as they are. A string must be used up by from_chars, after one leading '+'
// is stripped, and give a finite value: "1.5" and "1e3" pass, while " 1.5", "1.5x" and "inf" are
// refused.
double readParsedDecimal(const Json& value, std::string_view key)
{
    if (value.is_number()) return value.get<double>();
    if (value.is_string()) {
        std::string_view text = value.get_ref<const std::string&>();
        if (!text.empty() && text.front() == '+') text.remove_prefix(1);
        double result = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
        if (!text.empty() && error == std::errc() && end == text.data() + text.size() && std::isfinite(result))
            return result;
    }
    // wrongShape never returns, so no return statement is needed after it.
    wrongShape(key, "a decimal number");
}

QString readString(const Json& value, std::string_view key)
{
    if (!value.is_string()) wrongShape(key, "text");
    return QString::fromStdString(value.get_ref<const std::string&>());
}

// Unlike readParsedDecimal, a string goes through parseNumber, so "1e3" and "5,000" give nothing;
// booleans and containers give nothing too.
std::optional<double> fieldNumber(const Json& row, std::string_view key)
{
    const Json* value = fieldValue(row, key);
    if (!value) return std::nullopt;
    if (value->is_number()) return value->get<double>();
    if (value->is_string()) return parseNumber(QString::fromStdString(value->get_ref<const std::string&>()));
    return std::nullopt;
}

// A readable number is reformatted by formatQuantity ("2.50" -> "2.5"); anything else falls back
// to its raw text, so odd values stay visible.
QString quantityFieldText(const Json& row, std::string_view key)
{
    if (const auto number = fieldNumber(row, key)) return formatQuantity(*number);
    const Json* value = fieldValue(row, key);
    return value ? valueText(*value) : QString();
}

QString valueText(const Json& value)
{
    // Floats go through realText, so a whole float still shows ".0"; objects and arrays are dumped
    // as JSON text.
    switch (value.type()) {
    case Json::value_t::string: return QString::fromStdString(value.get_ref<const std::string&>());
    case Json::value_t::number_integer: return QString::number(value.get<std::int64_t>());
    case Json::value_t::number_unsigned: return QString::number(value.get<std::uint64_t>());
    case Json::value_t::number_float: return QString::fromStdString(realText(value.get<double>()));
    case Json::value_t::boolean: return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::null: return QStringLiteral("null");
    default: return QString::fromStdString(value.dump());
    }
}

EnvelopeWithRows parseEnvelopeRows(std::string_view text, JsonRowSink& rows)
{
    // TreeRows lives only for this call; the sink gets each "data" element as a finished tree.
    TreeRows trees(rows);
    return parseEnvelopeRowEvents(text, trees);
}

// Open addressing with linear probing: the search starts at hash & mask and steps to the next slot
// until it finds the same text or an empty slot. Growth keeps at most half the slots used, so an
// empty slot always exists and the loop ends. Once _count reaches maxTexts, new texts are still
// returned but no longer stored.
QString TextPool::share(std::string_view utf8)
{
    if (_entries.empty()) _grow();
    const std::size_t hash = std::hash<std::string_view>{}(utf8);
    const std::size_t mask = _entries.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        Entry& entry = _entries[slot];
        if (entry.used) {
            // The full text is compared after the hash, so a hash collision never returns a
            // different string.
            if (entry.hash == hash && entry.utf8 == utf8) return entry.text;
            continue;
        }
        // Not met before: shared from now on while the table has room.
        QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
        if (_count < maxTexts) {
            entry = Entry{true, hash, std::string(utf8), text};
            if (++_count * 2 > _entries.size()) _grow();
        }
        return text;
    }
}

void TextPool::_grow()
{
    // Sizes run 64, 128, 256 and on, staying powers of two so that & mask works as a modulo.
    const std::size_t grown = _entries.empty() ? 64 : _entries.size() * 2;
    std::vector<Entry> old = std::exchange(_entries, std::vector<Entry>(grown));
    const std::size_t mask = _entries.size() - 1;
    // Entries are placed again by their stored hash under the new mask, since their old slots
    // depend on the old size.
    for (Entry& entry : old) {
        if (!entry.used) continue;
        std::size_t slot = entry.hash & mask;
        while (_entries[slot].used) slot = (slot + 1) & mask;
        _entries[slot] = std::move(entry);
    }
}

QString valueText(const Json& value, TextPool* pool)
{
    // Only strings are pooled; other types are formatted afresh each time, and a null pool acts
    // like valueText(value).
    if (pool && value.is_string()) return pool->share(value.get_ref<const std::string&>());
    return valueText(value);
}

bool isNumberOne(const Json& value)
{
    // Any number equal to 1 after conversion to double counts, so both 1 and 1.0 do; the string
    // "1" and true do not.
    return value.is_number() && value.get<double>() == 1.0;
}

Json orNull(const std::optional<int>& value)
{
    // An empty optional becomes JSON null; a present int is written as a JSON integer.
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
