#pragma once

#include "utils/errors.h"
#include "utils/json.h"

#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Readers and writers of single wire values, shared by the records and the back-end client.
// A reader throws FormatError naming the key when the value has the wrong shape; the message
// never holds the value itself, since rows carry names, phone numbers and e-mail addresses.

// The deepest nesting read from the back end: no record comes near it, and a deeper value would
// only cost stack wherever it is copied or printed.
constexpr int maxJsonDepth = 64;
// Parses JSON text in one pass; discarded when it is not JSON or nests deeper than maxJsonDepth.
Json parseJsonWithinDepth(std::string_view text);

// Takes the elements of a list one at a time (see parseEnvelopeRows).
class JsonRowSink {
public:
    virtual ~JsonRowSink() = default;
    // Answers whether more rows are wanted.
    virtual bool addRow(const Json& row) = 0;
    // A later list replaces the rows taken so far.
    virtual void restart() = 0;
};

// Parses a reply envelope ({"success": ..., "data": [...], ...}) in one pass, handing each element
// of a top-level "data" list to rows as soon as it is complete, so the list never exists as one
// tree. Once rows wants no more, later elements are still checked as JSON but not built.
struct EnvelopeWithRows {
    // Everything but a "data" list, which reads null here; discarded as parseJsonWithinDepth.
    Json envelope;
    bool dataIsList = false;
};
EnvelopeWithRows parseEnvelopeRows(std::string_view text, JsonRowSink& rows);

// The value under key, or nullptr when the key is missing or its value is null.
const Json* fieldValue(const Json& row, std::string_view key);
// Throws FormatError unless value is a JSON object; what names it in the message.
void requireObject(const Json& value, std::string_view what);

// A JSON integer only: 12 reads, 12.0 and "12" fail.
int readStrictInt(const Json& value, std::string_view key);
// As readStrictInt, for the sums of integers (counts, quantities sold), which may pass 32 bits.
qint64 readStrictInt64(const Json& value, std::string_view key);
// The value's text as a decimal integer: 12 and "12" read, 12.0, "12.0", "abc" and true fail.
int readParsedInt(const Json& value, std::string_view key);
// A JSON number, integer or real; text fails.
double readNumber(const Json& value, std::string_view key);
// A JSON number, or text holding a finite decimal number ("0.25", "3"); other text fails.
double readParsedDecimal(const Json& value, std::string_view key);
// A JSON string only.
QString readString(const Json& value, std::string_view key);

// Lets equal texts read from one reply share one QString buffer: line names, statuses, payment
// methods and "Guest" repeat across the rows of a list.
class TextPool {
public:
    QString share(std::string_view utf8);

private:
    // The texts that repeat (statuses, names of lines and cash boxes, "Guest") come early; a
    // bounded table stays in cache, where one entry per unique customer name would not.
    static constexpr std::size_t maxTexts = 1024;
    struct Entry {
        bool used = false;
        std::size_t hash = 0;
        std::string utf8;
        QString text;
    };
    void _grow();

    // Open addressing in a power-of-two table at most half full: a lookup is one hash and a probe
    // or two, with no node to chase.
    std::vector<Entry> _entries;
    std::size_t _count = 0;
};

// The raw records that have no model of their own (tables, sales types, payment methods, printers,
// stock entries): a field as text ("" when missing or null), and the "id" read as an integer (none
// when it is missing or cannot be read).
QString fieldText(const Json& record, std::string_view key);
std::optional<int> recordId(const Json& record);
// A field shown as a number: a JSON number, or text holding a decimal number ("5000", "2.5");
// none when it is missing, null or anything else.
std::optional<double> fieldNumber(const Json& row, std::string_view key);
// A quantity, rate or price field as a screen shows it or puts it back into a field: a number
// without a trailing ".0" (20.0 -> "20"), any other value as its text.
QString quantityFieldText(const Json& row, std::string_view key);

// Any value as text: "abc" stays, 5 gives "5", 1.5 gives "1.5", 5.0 gives "5.0", true gives "true".
QString valueText(const Json& value);
// As valueText, with a string's text shared through pool.
QString valueText(const Json& value, TextPool* pool);
// The number 1, as integer or real (1 and 1.0, not true or "1").
bool isNumberOne(const Json& value);

// Reads key with read, throwing FormatError when it is missing or null.
template <typename Reader>
auto requiredField(const Json& row, std::string_view key, Reader read)
{
    const Json* value = fieldValue(row, key);
    if (!value) throw FormatError("missing \"" + std::string(key) + "\"");
    return read(*value, key);
}

// Reads key with read; none when it is missing or null.
template <typename Reader>
auto optionalField(const Json& row, std::string_view key, Reader read) -> std::optional<decltype(read(row, key))>
{
    const Json* value = fieldValue(row, key);
    if (!value) return std::nullopt;
    return read(*value, key);
}

// Writers: text as UTF-8, none as null.
inline Json wireText(const QString& text)
{
    return Json(text.toStdString());
}
Json orNull(const std::optional<int>& value);
Json orNull(const std::optional<double>& value);
Json orNull(const std::optional<QString>& value);
inline Json wireFlag(bool flag)
{
    return Json(flag ? 1 : 0);
}
