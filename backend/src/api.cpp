#include "api.h"

#include "passwords.h"
#include "plain_json.h"
#include "resources.h"
#include "text_writer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

namespace backend {

namespace {

struct ApiError {
    int status;
    std::string message;
};

[[noreturn]] void refuse(int status, std::string message)
{
    throw ApiError{status, std::move(message)};
}

constexpr const char* timeFormat = "yyyy-MM-ddTHH:mm:ss.zzz";

// The stored form of a time, the text toString(timeFormat) gives, written without a QString.
std::string storedTimeText(const QDateTime& time)
{
    const QDate date = time.date();
    const QTime clock = time.time();
    if (date.year() < 1000 || date.year() > 9999) return time.toString(timeFormat).toStdString();
    std::string text = "0000-00-00T00:00:00.000";
    const auto put = [&](std::size_t end, int value) {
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

// The stored form "yyyy-MM-ddTHH:mm:ss.zzz" as its seven numbers, or none for any other text.
std::optional<std::array<int, 7>> storedTimeFields(const std::string& text)
{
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
            fields[field] = fields[field] * 10 + (text[i] - '0');
        }
    }
    return fields;
}

// Any ISO 8601 text (a blank may stand for the "T", a zone is turned into local time) in the one
// stored form, so that texts compare in time order.
std::optional<QDateTime> parseTime(const std::string& text)
{
    QDateTime time;
    // The stored form itself, which the application sends: the date and time the general parser
    // would find, found without it. Everything else ("24:00", zones, blanks) is left to it.
    const auto fields = storedTimeFields(text);
    const QDate date = fields ? QDate((*fields)[0], (*fields)[1], (*fields)[2]) : QDate();
    const QTime clock = fields ? QTime((*fields)[3], (*fields)[4], (*fields)[5], (*fields)[6]) : QTime();
    if (date.isValid() && clock.isValid()) {
        time = QDateTime(date, clock);
    } else {
        QString value = QString::fromStdString(text).trimmed();
        if (value.size() > 10 && value.at(10) == QLatin1Char(' ')) value[10] = QLatin1Char('T');
        time = QDateTime::fromString(value, Qt::ISODateWithMs);
    }
    if (!time.isValid()) return std::nullopt;
    if (time.timeSpec() != Qt::LocalTime) time = time.toLocalTime();
    return time;
}

std::optional<std::int64_t> parseStrictId(const std::string& text)
{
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
    return queryId(query, key);
}

std::string queryTime(const QueryMap& query, const std::string& key)
{
    const auto* value = queryValue(query, key);
    auto time = value ? parseTime(*value) : std::nullopt;
    if (!time) refuse(400, "Parameter " + key + " bukan waktu yang valid");
    return time->toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toStdString();
}

[[noreturn]] void badValue(const Column& column)
{
    refuse(400, "Nilai tidak valid untuk " + column.name);
}

std::optional<std::int64_t> asInteger(const Json& value)
{
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return value.get<std::int64_t>();
    }
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) < 9.0e15)
            return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

// The client reads stock as a 32-bit integer: one row beyond it would make the whole list unreadable.
std::int64_t stockInRange(std::int64_t value)
{
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        refuse(400, "Stok di luar batas yang dapat dibaca (32 bit)");
    return value;
}

std::int64_t stockSum(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) refuse(400, "Stok di luar batas yang dapat dibaca (32 bit)");
    return stockInRange(sum);
}

// The value to store for one column of a request body.
Json coerce(const Column& column, const Json& value)
{
    if (value.is_null()) {
        if (column.nullable) return nullptr;
        if (column.kind == Kind::Time) return nowText();
        if (column.fallback.is_null()) refuse(400, column.name + " wajib diisi");
        return column.fallback;
    }
    switch (column.kind) {
    case Kind::Integer: {
        auto number = asInteger(value);
        if (!number) badValue(column);
        // The names are looked at only for the rare number that some column refuses.
        if (*number < 0 && column.name == "user_id") badValue(column);
        const bool beyond32 = *number < std::numeric_limits<std::int32_t>::min()
                              || *number > std::numeric_limits<std::int32_t>::max();
        if (beyond32 && (column.name == "stock" || column.name == "change_amount")) stockInRange(*number);
        return *number;
    }
    case Kind::Flag: {
        auto number = asInteger(value);
        if (!number) badValue(column);
        return *number != 0 ? 1 : 0;
    }
    case Kind::Real:
        if (!value.is_number()) badValue(column);
        return value.get<double>();
    case Kind::Text:
        if (value.is_string() && value.get_ref<const std::string&>().size() > Api::maxTextBytes)
            refuse(400, "Teks terlalu panjang untuk " + column.name);
        if (value.is_string()) return value;
        if (value.is_number_integer()) return value.dump();
        badValue(column);
    case Kind::Time: {
        auto time = value.is_string() ? parseTime(value.get<std::string>()) : std::nullopt;
        if (!time) badValue(column);
        return storedTimeText(*time);
    }
    }
    badValue(column);
}

Json readColumn(const Statement& statement, int index, const Column& column)
{
    if (statement.isNull(index)) return column.nullable ? Json(nullptr) : column.fallback;
    switch (column.kind) {
    case Kind::Integer:
    case Kind::Flag:
        return statement.columnInt(index);
    case Kind::Real:
        return statement.columnReal(index);
    case Kind::Text:
    case Kind::Time:
        return statement.columnText(index);
    }
    return nullptr;
}

std::string selectSql(const Resource& resource)
{
    std::string sql = "SELECT t.id";
    for (const auto& column : resource.columns) sql += ", t." + column.name;
    for (const auto& [key, expression] : resource.joined) sql += ", " + expression;
    sql += " FROM " + resource.table + " t";
    if (!resource.joinSql.empty()) sql += " " + resource.joinSql;
    return sql;
}

std::string insertSql(const Resource& resource)
{
    std::string names, marks;
    for (const auto& column : resource.columns) {
        names += (names.empty() ? "" : ", ") + column.name;
        marks += marks.empty() ? "?" : ", ?";
    }
    return "INSERT INTO " + resource.table + " (" + names + ") VALUES (" + marks + ")";
}

// `,"name":` for each column of a resource, in order.
std::vector<std::string> columnKeys(const Resource& resource)
{
    std::vector<std::string> keys;
    for (const auto& column : resource.columns) keys.push_back(",\"" + column.name + "\":");
    return keys;
}

// What every request on a resource would otherwise put together anew: its statements' texts (by
// which the connection finds them prepared) and its reply keys.
struct ResourceText {
    std::string select; // every column, without WHERE
    std::string insert; // every column but id, as parameters in column order
    std::vector<std::string> keys; // as columnKeys()
};

const ResourceText& textOf(const Resource& resource)
{
    static const std::vector<ResourceText> texts = [] {
        std::vector<ResourceText> list;
        for (const auto& each : resources()) list.push_back({selectSql(each), insertSql(each), columnKeys(each)});
        return list;
    }();
    const auto& all = resources();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (&all[i] == &resource) return texts[i];
    throw std::logic_error("not a listed resource: " + resource.path);
}

Json readRow(const Statement& statement, const Resource& resource)
{
    Json row = Json::object();
    row["id"] = statement.columnInt(0);
    int index = 1;
    for (const auto& column : resource.columns) row[column.name] = readColumn(statement, index++, column);
    for (const auto& [key, expression] : resource.joined) {
        row[key] = statement.isNull(index) ? Json(nullptr) : Json(statement.columnText(index));
        ++index;
    }
    return row;
}

Json fetchRows(Database& db, const Resource& resource, const std::string& where, const std::vector<Json>& binds,
               const std::string& order = "t.id")
{
    auto statement = db.prepare(textOf(resource).select + (where.empty() ? "" : " WHERE " + where) + " ORDER BY " + order);
    for (std::size_t i = 0; i < binds.size(); ++i) statement.bind(int(i) + 1, binds[i]);
    Json rows = Json::array();
    while (statement.step()) rows.push_back(readRow(statement, resource));
    return rows;
}

Json fetchById(Database& db, const Resource& resource, std::int64_t id)
{
    Json rows = fetchRows(db, resource, "t.id = ?", {id});
    return rows.empty() ? Json(nullptr) : rows.front();
}

const Json& requireObject(const Json& body)
{
    if (!body.is_object()) refuse(400, "Body harus berupa objek JSON");
    return body;
}

const Json& noOverrides()
{
    static const Json none = Json::object();
    return none;
}

// The text of rows just inserted as appendRowText writes them when they are read, put together
// from the values bound, so that an answer need not read back what it has just written. `exact`
// turns false at the first value that SQLite stores converted (a number in a text column, a real
// in an integer column): the rows must then be read back after all.
struct InsertedText {
    TextWriter rows{1024}; // each row's text, after a comma from the second on
    TextWriter columns{512}; // the row being bound: `,"name":value` for each column
    bool exact = true;
};

// Writes what appendRowText writes for a column that holds `value` as bound, if SQLite stores it
// unconverted; otherwise writes nothing and answers false.
bool appendBoundText(TextWriter& out, const Column& column, std::string_view key, const Json& value)
{
    if (value.is_null()) {
        out.append(key);
        out.append(column.nullable ? std::string("null") : column.fallback.dump());
        return true;
    }
    switch (column.kind) {
    case Kind::Integer:
    case Kind::Flag:
        if (!value.is_number_integer()) return false;
        out.append(key);
        out.appendInteger(value.get<std::int64_t>());
        return true;
    case Kind::Real: {
        // An integer goes in as its int64 and the column makes it a real: an unsigned one beyond
        // that range would not read back as itself, nor would a NaN, which SQLite stores as NULL.
        constexpr auto int64Max = std::uint64_t(std::numeric_limits<std::int64_t>::max());
        if (!value.is_number() || (value.is_number_unsigned() && value.get<std::uint64_t>() > int64Max)) return false;
        const double real = value.is_number_integer() ? double(value.get<std::int64_t>()) : value.get<double>();
        if (std::isnan(real)) return false;
        out.append(key);
        // SQLite keeps a whole real as an integer on disk, so -0.0 reads back as 0.0.
        out.appendReal(real == 0 ? 0.0 : real);
        return true;
    }
    case Kind::Text:
    case Kind::Time:
        if (!value.is_string()) return false;
        out.append(key);
        out.appendString(value.get_ref<const std::string&>());
        return true;
    }
    return false;
}

// Inserts one row from the whitelisted keys of a body; keys left out take their column's fallback.
// Each value is bound as soon as it is known; a refusal on the way leaves the statement unrun.
// With `text`, the row's text is added to it as well.
std::int64_t insertRow(Database& db, const Resource& resource, const Json& body, const Json& overrides = noOverrides(),
                       InsertedText* text = nullptr)
{
    requireObject(body);
    for (const auto& key : resource.requiredOnCreate) {
        if (overrides.contains(key)) continue;
        const auto given = body.find(key);
        if (given == body.end() || given->is_null()) refuse(400, key + " wajib diisi");
    }
    auto statement = db.prepare(textOf(resource).insert);
    const auto& keys = textOf(resource).keys;
    if (text) text->columns.chop(text->columns.size());
    int index = 1;
    for (const auto& column : resource.columns) {
        Json made; // a value of the server's own making, when the body's is not bound as it came
        const Json* bound = nullptr;
        if (const auto set = overrides.find(column.name); set != overrides.end()) {
            bound = &*set;
        } else if (const auto given = body.find(column.name); given != body.end()) {
            // A text that goes in as it came is bound without a copy.
            const bool asGiven = column.kind == Kind::Text && given->is_string()
                                 && given->get_ref<const std::string&>().size() <= Api::maxTextBytes;
            if (!asGiven) made = coerce(column, *given);
            bound = asGiven ? &*given : &made;
        } else if (column.kind == Kind::Time) {
            made = nowText();
            bound = &made;
        } else if (!column.fallback.is_null() || column.nullable) {
            bound = &column.fallback;
        } else {
            refuse(400, column.name + " wajib diisi");
        }
        statement.bind(index, *bound);
        if (text && text->exact) text->exact = appendBoundText(text->columns, column, keys[std::size_t(index - 1)], *bound);
        ++index;
    }
    statement.run();
    const std::int64_t id = db.lastInsertId();
    if (text && text->exact) {
        if (text->rows.size() > 0) text->rows.append(',');
        text->rows.append("{\"id\":");
        text->rows.appendInteger(id);
        text->rows.append(text->columns.view(0, text->columns.size()));
        text->rows.append('}');
    }
    return id;
}

// A partial update: only the whitelisted keys that were sent; id, the owner and created_at never move.
int updateRow(Database& db, const Resource& resource, const std::string& where, const std::vector<Json>& whereBinds,
              const Json& body, const std::vector<std::string>& skip = {})
{
    requireObject(body);
    std::string sets;
    std::vector<Json> values;
    for (const auto& column : resource.columns) {
        if (!column.updatable || !body.contains(column.name)) continue;
        if (std::find(skip.begin(), skip.end(), column.name) != skip.end()) continue;
        values.push_back(coerce(column, body[column.name]));
        sets += (sets.empty() ? "" : ", ") + column.name + " = ?";
    }
    if (sets.empty()) return 0;
    auto statement = db.prepare("UPDATE " + resource.table + " SET " + sets + " WHERE " + where);
    int index = 1;
    for (const auto& value : values) statement.bind(index++, value);
    for (const auto& value : whereBinds) statement.bind(index++, value);
    statement.run();
    return db.changes();
}

// A balance never goes below 0, and the client reads it as a 32-bit integer: one larger value would
// make the account's whole customer list unreadable.
void checkCustomerPoints(const Json& body)
{
    if (!body.is_object() || !body.contains("points") || body["points"].is_null()) return;
    const auto points = asInteger(body["points"]);
    if (!points || *points < 0 || *points > std::numeric_limits<std::int32_t>::max())
        refuse(400, "Nilai tidak valid untuk points");
}

Json rowsAffected(int count)
{
    return Json{{"rows_affected", count}};
}

std::int64_t bodyId(const Json& body, const std::string& key)
{
    if (!body.contains(key) || body[key].is_null()) refuse(400, key + " wajib diisi");
    auto id = asInteger(body[key]);
    if (!id || *id < 0) refuse(400, "Nilai tidak valid untuk " + key);
    return *id;
}

const Resource& res(const char* path)
{
    return *findResource(path);
}

// The same text as the row's Json would dump to, written straight from the statement: a list of
// thousands of sales is too costly to build as a tree first, and nothing here allocates per row.
void appendRowText(TextWriter& out, const Statement& statement, const Resource& resource,
                   const std::vector<std::string>& keys)
{
    out.append("{\"id\":");
    out.appendInteger(statement.columnInt(0));
    int index = 1;
    for (std::size_t i = 0; i < resource.columns.size(); ++i, ++index) {
        const Column& column = resource.columns[i];
        out.append(keys[i]);
        if (statement.isNull(index)) {
            out.append(column.nullable ? std::string("null") : column.fallback.dump());
        } else if (column.kind == Kind::Integer || column.kind == Kind::Flag) {
            out.appendInteger(statement.columnInt(index));
        } else if (column.kind == Kind::Real) {
            out.appendReal(statement.columnReal(index));
        } else {
            out.appendString(statement.columnTextView(index));
        }
    }
    out.append('}');
}

// The whole answer, envelope included, written into one buffer that goes to the socket as it is.
// The lines are read first without an ORDER BY (SQLite would sort each sale's lines through a
// temporary tree) and put in order here; each sale then takes its lines' text from one buffer.
QByteArray writeTransactionList(Database& db, const std::string& where, const std::vector<Json>& binds,
                                const std::string& order)
{
    const auto& transactions = res("transactions");
    const auto& items = res("transaction_items");
    const std::string whereSql = where.empty() ? std::string() : " WHERE " + where;

    struct Line {
        std::int64_t transactionId;
        std::int64_t id;
        qsizetype begin;
        qsizetype end;
        bool operator<(const Line& other) const
        {
            return std::tie(transactionId, id) < std::tie(other.transactionId, other.id);
        }
    };
    // Kept per thread: a year of sales has some 60,000 lines, and fresh memory costs a fault per page.
    thread_local std::vector<Line> lines;
    lines.clear();
    TextWriter linesText(64 * 1024, &BufferPool::answers());
    {
        const auto& keys = textOf(items).keys;
        auto statement = db.prepare(textOf(items).select + " WHERE t.transaction_id IN (SELECT t.id FROM transactions t"
                                    + whereSql + ")");
        for (std::size_t i = 0; i < binds.size(); ++i) statement.bind(int(i) + 1, binds[i]);
        const auto transactionColumn = 1 + int(std::find_if(items.columns.begin(), items.columns.end(),
                                                            [](const Column& c) { return c.name == "transaction_id"; })
                                               - items.columns.begin());
        while (statement.step()) {
            const qsizetype begin = linesText.size();
            appendRowText(linesText, statement, items, keys);
            lines.push_back({statement.columnInt(transactionColumn), statement.columnInt(0), begin, linesText.size()});
        }
        std::sort(lines.begin(), lines.end());
    }

    const auto& keys = textOf(transactions).keys;
    auto statement = db.prepare(textOf(transactions).select + whereSql + " ORDER BY " + order);
    for (std::size_t i = 0; i < binds.size(); ++i) statement.bind(int(i) + 1, binds[i]);
    // A sale's own text is about as long as its lines': a year of sales fits without growing.
    TextWriter out(linesText.size() * 9 / 4 + 64 * 1024, &BufferPool::answers());
    out.append(R"({"success":true,"data":[)");
    bool first = true;
    while (statement.step()) {
        if (!first) out.append(',');
        first = false;
        appendRowText(out, statement, transactions, keys);
        out.chop(1);
        out.append(",\"items\":[");
        const std::int64_t id = statement.columnInt(0);
        auto line = std::lower_bound(lines.begin(), lines.end(), id,
                                     [](const Line& line, std::int64_t id) { return line.transactionId < id; });
        for (bool firstLine = true; line != lines.end() && line->transactionId == id; ++line, firstLine = false) {
            if (!firstLine) out.append(',');
            out.append(linesText.view(line->begin, line->end));
        }
        out.append("]}");
    }
    out.append(R"(],"message":"Berhasil"})");
    return out.take();
}

// The answer with the first sale the statement finds and its lines under "items" (data null when
// none), written as text like the lists; a sale just posted is answered with the same text.
QByteArray writeFirstTransaction(Database& db, Statement& statement)
{
    static const Resource& transactions = res("transactions");
    static const Resource& items = res("transaction_items");
    // Without ORDER BY, as in the lists: the index hands a sale's lines over by menu item, and
    // putting a few in id order here costs less than the temporary tree SQLite would sort them in.
    static const std::string linesSql = textOf(items).select + " WHERE t.transaction_id = ?";
    TextWriter out(4 * 1024);
    out.append(R"({"success":true,"data":)");
    if (!statement.step()) {
        out.append("null");
    } else {
        appendRowText(out, statement, transactions, textOf(transactions).keys);
        out.chop(1);
        out.append(",\"items\":[");
        auto lines = db.prepare(linesSql);
        lines.bindInt(1, statement.columnInt(0));
        const auto& keys = textOf(items).keys;
        struct Line {
            std::int64_t id;
            qsizetype begin;
            qsizetype end;
        };
        std::vector<Line> order;
        TextWriter linesText(1024);
        while (lines.step()) {
            const qsizetype begin = linesText.size();
            appendRowText(linesText, lines, items, keys);
            order.push_back({lines.columnInt(0), begin, linesText.size()});
        }
        std::sort(order.begin(), order.end(), [](const Line& a, const Line& b) { return a.id < b.id; });
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (i > 0) out.append(',');
            out.append(linesText.view(order[i].begin, order[i].end));
        }
        out.append("]}");
    }
    out.append(R"(,"message":"Berhasil"})");
    return out.take();
}

QByteArray writeFirstTransaction(Database& db, const std::string& where, const std::vector<Json>& binds,
                                 const std::string& order)
{
    auto statement =
        db.prepare(textOf(res("transactions")).select + " WHERE " + where + " ORDER BY " + order + " LIMIT 1");
    for (std::size_t i = 0; i < binds.size(); ++i) statement.bind(int(i) + 1, binds[i]);
    return writeFirstTransaction(db, statement);
}

QByteArray writeTransactionById(Database& db, std::int64_t id)
{
    static const std::string sql = textOf(res("transactions")).select + " WHERE t.id = ? ORDER BY t.id LIMIT 1";
    auto statement = db.prepare(sql);
    statement.bindInt(1, id);
    return writeFirstTransaction(db, statement);
}

// The same record as a value, for the rare answers that hold more than one sale (a transfer's halves).
Json transactionById(Database& db, std::int64_t id)
{
    const QByteArray text = writeTransactionById(db, id);
    return Json::parse(text.constData(), text.constData() + text.size()).at("data");
}

Json getTransactions(Database& db, const QueryMap& query, QByteArray& rawReply)
{
    const std::string newestFirst = "t.created_at DESC, t.id DESC";
    if (queryValue(query, "table_name")) {
        std::string where = "t.branch_id = ? AND t.table_number = ?";
        std::vector<Json> binds{queryId(query, "branch_id"), *queryValue(query, "table_name")};
        if (const auto* status = queryValue(query, "status")) {
            where += " AND t.status = ?";
            binds.emplace_back(*status);
        }
        rawReply = writeFirstTransaction(db, where, binds, newestFirst);
        return nullptr;
    }
    std::string where;
    std::vector<Json> binds;
    if (queryValue(query, "branch_id")) {
        where = "t.branch_id = ?";
        binds.emplace_back(queryId(query, "branch_id"));
    } else if (queryValue(query, "user_id")) {
        where = "t.user_id = ?";
        binds.emplace_back(queryId(query, "user_id"));
    } else {
        refuse(400, "Parameter branch_id atau user_id wajib diisi");
    }
    // Whole seconds: the end of a day is sent as "…T23:59:59.000" and must include that second.
    if (queryValue(query, "start")) {
        where += " AND t.created_at >= ?";
        binds.emplace_back(queryTime(query, "start") + ".000");
    }
    if (queryValue(query, "end")) {
        where += " AND t.created_at <= ?";
        binds.emplace_back(queryTime(query, "end") + ".999");
    }
    rawReply = writeTransactionList(db, where, binds, newestFirst);
    return nullptr;
}

void createTransaction(Database& db, const Json& body, QByteArray& rawReply)
{
    static const Resource& transactions = res("transactions");
    static const Resource& lines = res("transaction_items");
    requireObject(body);
    static const Json noItems = Json::array();
    const auto given = body.find("items");
    const Json& items = given == body.end() || given->is_null() ? noItems : *given;
    if (!items.is_array()) refuse(400, "items harus berupa array");
    for (const auto& item : items)
        if (!item.is_object()) refuse(400, "Setiap item harus berupa objek");
    WriteTransaction transaction(db);
    InsertedText sale, saleLines;
    const auto id = insertRow(db, transactions, body, noOverrides(), &sale);
    const Json ofSale{{"transaction_id", id}};
    for (const auto& item : items) insertRow(db, lines, item, ofSale, &saleLines);
    QByteArray stored;
    if (sale.exact && saleLines.exact) {
        // As writeTransactionById would read it: the lines in id order, which is the order they
        // went in.
        TextWriter out(sale.rows.size() + saleLines.rows.size() + 64);
        out.append(R"({"success":true,"data":)");
        out.append(sale.rows.view(0, sale.rows.size()));
        out.chop(1); // the sale's closing brace: its lines go inside
        out.append(",\"items\":[");
        out.append(saleLines.rows.view(0, saleLines.rows.size()));
        out.append(R"(]},"message":"Berhasil"})");
        stored = out.take();
    } else {
        // Read back before the commit, while the pages just written are this connection's own.
        stored = writeTransactionById(db, id);
    }
    transaction.commit();
    rawReply = std::move(stored);
}

Json updateTransactionStatus(Database& db, std::int64_t id, const Json& body)
{
    requireObject(body);
    static const std::vector<std::string> allowed{"status", "subtotal", "total", "total_profit"};
    Json picked = Json::object();
    for (const auto& key : allowed)
        if (body.contains(key)) picked[key] = body[key];
    return rowsAffected(updateRow(db, res("transactions"), "id = ?", {id}, picked));
}

// The two halves of a transfer, linked when the transfer was stored.
struct TransferLink {
    std::int64_t outgoing;
    std::int64_t incoming;
};

std::optional<TransferLink> transferLinkOf(Database& db, std::int64_t id)
{
    auto statement = db.prepare("SELECT outgoing_id, incoming_id FROM cash_transfers WHERE outgoing_id = ? OR incoming_id = ?");
    statement.bindInt(1, id).bindInt(2, id);
    if (!statement.step()) return std::nullopt;
    return TransferLink{statement.columnInt(0), statement.columnInt(1)};
}

void deleteTransactionRow(Database& db, std::int64_t id)
{
    db.prepare("DELETE FROM transaction_items WHERE transaction_id = ?").bindInt(1, id).run();
    db.prepare("DELETE FROM transactions WHERE id = ?").bindInt(1, id).run();
}

// Cash-book entries only (the finance histories are its callers); a transfer goes whole.
Json deleteTransaction(Database& db, const QueryMap& query)
{
    const auto id = queryId(query, "id");
    WriteTransaction transaction(db);
    if (!db.scalar("SELECT id FROM transactions WHERE id = ?", id)) refuse(404, "Transaksi tidak ditemukan");
    if (db.scalar("SELECT id FROM transaction_items WHERE transaction_id = ? AND menu_item_id > 0", id))
        refuse(409, "Penjualan tidak dapat dihapus dari sini");
    int deleted = 1;
    if (const auto link = transferLinkOf(db, id)) {
        deleteTransactionRow(db, link->outgoing);
        deleteTransactionRow(db, link->incoming);
        db.prepare("DELETE FROM cash_transfers WHERE outgoing_id = ?").bindInt(1, link->outgoing).run();
        deleted = 2;
    } else {
        deleteTransactionRow(db, id);
    }
    transaction.commit();
    return rowsAffected(deleted);
}

// Only a manual cash-book entry may be rewritten this way: exactly one line, for menu item 0.
Json updateFinancialTransaction(Database& db, const Json& body)
{
    requireObject(body);
    const auto id = bodyId(body, "id");
    const Column nominal{"nominal", Kind::Real, false, nullptr};
    const Column text{"category", Kind::Text, false, nullptr};
    const Column note{"note", Kind::Text, false, nullptr};
    const Json amount = coerce(nominal, body.value("nominal", Json(nullptr)));
    const Json category = coerce(text, body.value("category", Json(nullptr)));
    const Json noteText = coerce(note, body.value("note", Json(nullptr)));
    WriteTransaction transaction(db);
    if (!db.scalar("SELECT id FROM transactions WHERE id = ?", id)) refuse(404, "Transaksi tidak ditemukan");
    const auto lines = db.scalar("SELECT COUNT(*) FROM transaction_items WHERE transaction_id = ?", id).value_or(0);
    const auto manualLines =
        db.scalar("SELECT COUNT(*) FROM transaction_items WHERE transaction_id = ? AND menu_item_id = 0", id).value_or(0);
    if (lines != 1 || manualLines != 1) refuse(409, "Hanya catatan kas manual yang dapat diubah");
    const auto link = transferLinkOf(db, id);
    if (link) {
        // A transfer half keeps its direction; the other half follows its amount.
        auto stored = db.prepare("SELECT customer_name FROM transactions WHERE id = ?");
        stored.bindInt(1, id);
        stored.step();
        if (Json(stored.columnText(0)) != category) refuse(409, "Kategori transfer tidak dapat diubah");
        const double value = amount.get<double>();
        if (id == link->outgoing ? value > 0 : value < 0)
            refuse(409, "Nominal transfer tidak sesuai arah transfernya");
        const std::int64_t other = id == link->outgoing ? link->incoming : link->outgoing;
        const Json opposite = value == 0 ? Json(0.0) : Json(-value);
        db.prepare("UPDATE transactions SET subtotal = ?, total = ? WHERE id = ?")
            .bind(1, opposite).bind(2, opposite).bindInt(3, other).run();
        db.prepare("UPDATE transaction_items SET price = ? WHERE transaction_id = ?").bind(1, opposite).bindInt(2, other).run();
    }
    db.prepare("UPDATE transactions SET customer_name = ?, subtotal = ?, total = ? WHERE id = ?")
        .bind(1, category).bind(2, amount).bind(3, amount).bindInt(4, id).run();
    db.prepare("UPDATE transaction_items SET menu_name = ?, price = ? WHERE transaction_id = ?")
        .bind(1, noteText).bind(2, amount).bindInt(3, id).run();
    transaction.commit();
    return rowsAffected(link ? 2 : 1);
}

// One half of a transfer as createTransaction would store it: an entry of `category` with one
// line for menu item 0. Answers the half's total.
double transferHalfTotal(const Json& half, const char* category)
{
    if (!half.is_object()) refuse(400, "Transfer harus berisi outgoing dan incoming");
    if (half.value("customer_name", Json(nullptr)) != Json(category))
        refuse(400, std::string("Kategori transfer harus ") + category);
    const Json items = half.value("items", Json(nullptr));
    if (!items.is_array() || items.size() != 1 || !items[0].is_object())
        refuse(400, "Setiap sisi transfer harus berisi tepat satu baris");
    const Json menuItem = items[0].value("menu_item_id", Json(0));
    if (asInteger(menuItem).value_or(-1) != 0) refuse(400, "Baris transfer bukan catatan kas (menu_item_id 0)");
    const Column total{"total", Kind::Real, false, nullptr};
    const Column subtotal{"subtotal", Kind::Real, false, nullptr};
    const double value = coerce(total, half.value("total", Json(nullptr))).get<double>();
    // Both amounts are the signed nominal: a half whose subtotal says otherwise would count twice.
    if (coerce(subtotal, half.value("subtotal", Json(nullptr))).get<double>() != value)
        refuse(400, "Subtotal dan total transfer harus sama");
    return value;
}

// Both halves of a transfer and their link in one write: a transfer never leaves money missing.
Json createCashTransfer(Database& db, const Json& body)
{
    requireObject(body);
    const Json outgoing = body.value("outgoing", Json(nullptr));
    const Json incoming = body.value("incoming", Json(nullptr));
    const double out = transferHalfTotal(outgoing, "Mutasi Keluar");
    const double in = transferHalfTotal(incoming, "Mutasi Masuk");
    if (out > 0 || out != -in) refuse(400, "Nominal keluar harus sama dengan nominal masuk");
    const Column user{"user_id", Kind::Integer, false, nullptr};
    const Column time{"created_at", Kind::Time, false, nullptr};
    if (coerce(user, outgoing.value("user_id", Json(nullptr))) != coerce(user, incoming.value("user_id", Json(nullptr))))
        refuse(400, "Kedua sisi transfer harus milik akun yang sama");
    if (coerce(time, outgoing.value("created_at", Json(nullptr))) != coerce(time, incoming.value("created_at", Json(nullptr))))
        refuse(400, "Kedua sisi transfer harus bertanggal sama");
    WriteTransaction transaction(db);
    std::int64_t ids[2] = {0, 0};
    const Json* halves[2] = {&outgoing, &incoming};
    for (int i = 0; i < 2; ++i) {
        ids[i] = insertRow(db, res("transactions"), *halves[i]);
        insertRow(db, res("transaction_items"), (*halves[i])["items"][0], Json{{"transaction_id", ids[i]}});
    }
    db.prepare("INSERT INTO cash_transfers (outgoing_id, incoming_id) VALUES (?, ?)").bindInt(1, ids[0]).bindInt(2, ids[1]).run();
    transaction.commit();
    return Json{{"outgoing", transactionById(db, ids[0])}, {"incoming", transactionById(db, ids[1])}};
}

Json getTransactionItems(Database& db, const QueryMap& query)
{
    const auto& items = res("transaction_items");
    const auto transactionId = queryId(query, "transaction_id");
    if (const auto* name = queryValue(query, "menu_name")) {
        Json rows = fetchRows(db, items, "t.transaction_id = ? AND t.menu_item_id = ? AND t.menu_name = ?",
                              {transactionId, queryId(query, "menu_item_id"), *name});
        return rows.empty() ? Json(nullptr) : rows.front();
    }
    if (auto menuItem = optionalQueryId(query, "menu_item_id"))
        return fetchRows(db, items, "t.transaction_id = ? AND t.menu_item_id = ?", {transactionId, *menuItem});
    return fetchRows(db, items, "t.transaction_id = ?", {transactionId});
}

Json stockUpdate(Database& db, const Json& body)
{
    requireObject(body);
    const auto menuItemId = bodyId(body, "menu_item_id");
    const auto& logs = res("stock/log");
    const Column change{"change_amount", Kind::Integer, false, nullptr};
    const auto amount = coerce(change, body.value("change_amount", Json(nullptr))).get<std::int64_t>();
    // One write transaction: concurrent sales of the same item each see the stock left by the last.
    WriteTransaction transaction(db);
    const auto before = db.scalar("SELECT stock FROM menu_items WHERE id = ?", menuItemId);
    if (!before) refuse(404, "Menu tidak ditemukan");
    const auto after = stockSum(*before, amount);
    db.prepare("UPDATE menu_items SET stock = ? WHERE id = ?").bindInt(1, after).bindInt(2, menuItemId).run();
    Json picked = Json::object();
    for (const char* key : {"user_id", "reason", "note", "transaction_id"})
        if (body.contains(key)) picked[key] = body[key];
    const auto logId = insertRow(db, logs, picked,
                                 Json{{"menu_item_id", menuItemId}, {"change_amount", amount},
                                      {"stock_before", *before}, {"stock_after", after}, {"created_at", nowText()}});
    transaction.commit();
    return fetchById(db, logs, logId);
}

Json stockSettings(Database& db, const Json& body)
{
    requireObject(body);
    const auto menuItemId = bodyId(body, "menu_item_id");
    Json picked = Json::object();
    for (const char* key : {"track_stock", "stock", "low_stock_alert", "is_available"})
        if (body.contains(key)) picked[key] = body[key];
    WriteTransaction transaction(db);
    if (!db.scalar("SELECT id FROM menu_items WHERE id = ?", menuItemId)) refuse(404, "Menu tidak ditemukan");
    const int changed = updateRow(db, res("menu_items"), "id = ?", {menuItemId}, picked);
    transaction.commit();
    return rowsAffected(changed);
}

// The entries of an item after `id` stand on the level that entry left: a correction or deletion of
// it moves their stock_before and stock_after by the same difference, so the newest stock_after
// keeps matching the item's stock. Refused (and rolled back) when a level would leave the range.
void shiftLaterEntries(Database& db, std::int64_t menuItemId, std::int64_t id, std::int64_t difference)
{
    if (difference == 0) return;
    const auto lowest = db.scalar("SELECT MIN(MIN(stock_before, stock_after)) FROM stock_logs WHERE menu_item_id = ? AND id > ?",
                                  menuItemId, id);
    const auto highest = db.scalar("SELECT MAX(MAX(stock_before, stock_after)) FROM stock_logs WHERE menu_item_id = ? AND id > ?",
                                   menuItemId, id);
    if (!lowest || !highest) return; // no later entry
    (void)stockSum(*lowest, difference);
    (void)stockSum(*highest, difference);
    db.prepare("UPDATE stock_logs SET stock_before = stock_before + ?, stock_after = stock_after + ?"
               " WHERE menu_item_id = ? AND id > ?")
        .bindInt(1, difference).bindInt(2, difference).bindInt(3, menuItemId).bindInt(4, id).run();
}

Json stockLogUpdate(Database& db, std::int64_t id, const Json& body)
{
    requireObject(body);
    WriteTransaction transaction(db);
    auto statement = db.prepare("SELECT menu_item_id, change_amount, stock_before FROM stock_logs WHERE id = ?");
    statement.bindInt(1, id);
    if (!statement.step()) refuse(404, "Riwayat stok tidak ditemukan");
    const auto menuItemId = statement.columnInt(0);
    const auto oldChange = statement.columnInt(1);
    const auto stockBefore = statement.columnInt(2);
    if (body.contains("note")) {
        const Column note{"note", Kind::Text, true, nullptr};
        db.prepare("UPDATE stock_logs SET note = ? WHERE id = ?").bind(1, coerce(note, body["note"])).bindInt(2, id).run();
    }
    if (body.contains("change_amount")) {
        const Column change{"change_amount", Kind::Integer, false, nullptr};
        const auto newChange = coerce(change, body["change_amount"]).get<std::int64_t>();
        const auto stock = db.scalar("SELECT stock FROM menu_items WHERE id = ?", menuItemId).value_or(0);
        // The correction moves the item's stock by the difference, as the history screen promises.
        db.prepare("UPDATE menu_items SET stock = ? WHERE id = ?")
            .bindInt(1, stockSum(stock, newChange - oldChange)).bindInt(2, menuItemId).run();
        db.prepare("UPDATE stock_logs SET change_amount = ?, stock_after = ? WHERE id = ?")
            .bindInt(1, newChange).bindInt(2, stockSum(stockBefore, newChange)).bindInt(3, id).run();
        shiftLaterEntries(db, menuItemId, id, newChange - oldChange);
    }
    transaction.commit();
    return fetchById(db, res("stock/log"), id);
}

Json stockLogDelete(Database& db, std::int64_t id)
{
    WriteTransaction transaction(db);
    auto statement = db.prepare("SELECT menu_item_id, change_amount FROM stock_logs WHERE id = ?");
    statement.bindInt(1, id);
    if (!statement.step()) refuse(404, "Riwayat stok tidak ditemukan");
    const auto menuItemId = statement.columnInt(0);
    const auto change = statement.columnInt(1);
    const auto stock = db.scalar("SELECT stock FROM menu_items WHERE id = ?", menuItemId).value_or(0);
    db.prepare("UPDATE menu_items SET stock = ? WHERE id = ?").bindInt(1, stockSum(stock, -change)).bindInt(2, menuItemId).run();
    db.prepare("DELETE FROM stock_logs WHERE id = ?").bindInt(1, id).run();
    // The later entries lose the removed change, as the item's stock did.
    shiftLaterEntries(db, menuItemId, id, -change);
    transaction.commit();
    return rowsAffected(1);
}

Json getUserByEmail(Database& db, const QueryMap& query)
{
    const auto* email = queryValue(query, "email");
    if (!email) refuse(400, "Parameter email wajib diisi");
    Json rows = fetchRows(db, res("users"), "t.email = ? COLLATE NOCASE", {*email});
    return rows.empty() ? Json(nullptr) : rows.front();
}

void checkEmailFree(Database& db, const Json& email, std::int64_t exceptId)
{
    if (db.scalar("SELECT id FROM users WHERE email = ? COLLATE NOCASE AND id <> ?", email, exceptId))
        refuse(409, "Email sudah terdaftar");
}

Json createUser(Database& db, const Json& body)
{
    requireObject(body);
    const Column emailColumn{"email", Kind::Text, false, nullptr};
    const Json email = coerce(emailColumn, body.value("email", Json(nullptr)));
    if (email.get<std::string>().empty()) refuse(400, "email wajib diisi");
    const Json password = body.value("password", Json(nullptr));
    if (!password.is_null() && !password.is_string()) refuse(400, "Nilai tidak valid untuk password");
    if (password.is_string() && password.get_ref<const std::string&>().size() > Api::maxTextBytes)
        refuse(400, "Teks terlalu panjang untuk password");
    // Hashed before the write turn is taken: it is slow on purpose, and other writers must not wait.
    const std::string hash = password.is_string() && !password.get<std::string>().empty()
                                 ? hashPassword(password.get<std::string>())
                                 : std::string();
    WriteTransaction transaction(db);
    checkEmailFree(db, email, 0);
    const auto id = insertRow(db, res("users"), body);
    if (!hash.empty())
        db.prepare("UPDATE users SET password_hash = ? WHERE id = ?").bindText(1, hash).bindInt(2, id).run();
    transaction.commit();
    return fetchById(db, res("users"), id);
}

Json updateUser(Database& db, std::int64_t id, const Json& body)
{
    requireObject(body);
    WriteTransaction transaction(db);
    if (body.contains("email")) {
        const Column emailColumn{"email", Kind::Text, false, nullptr};
        const Json email = coerce(emailColumn, body["email"]);
        if (email.get<std::string>().empty()) refuse(400, "email wajib diisi");
        checkEmailFree(db, email, id);
    }
    // The password is never changed here: it is checked by verify_password only.
    const int changed = updateRow(db, res("users"), "id = ?", {id}, body);
    transaction.commit();
    return rowsAffected(changed);
}

// delay: how long the answer is held back, longer with each failure in a row for the account.
Json verifyPasswordAction(Database& db, const Json& body, FailedSignIns& failures, std::chrono::milliseconds& delay)
{
    requireObject(body);
    const auto userId = bodyId(body, "user_id");
    const Json password = body.value("password", Json(nullptr));
    if (!password.is_string()) refuse(400, "password wajib diisi");
    std::string hash;
    {
        ReadTransaction snapshot(db);
        auto statement = db.prepare("SELECT password_hash FROM users WHERE id = ?");
        statement.bindInt(1, userId);
        if (statement.step()) hash = statement.columnText(0);
    }
    if (!verifyPassword(hash, password.get<std::string>())) {
        delay = failures.recordFailure(userId);
        refuse(401, "Password salah");
    }
    failures.recordSuccess(userId);
    return Json{{"valid", true}};
}

Json resetData(Database& db, const Json& body)
{
    requireObject(body);
    const auto userId = bodyId(body, "user_id");
    if (!body.contains("branch_id") || body["branch_id"].is_null())
        refuse(400, "Cabang wajib dipilih: reset data hanya untuk satu cabang (branch_id)");
    const auto branchId = bodyId(body, "branch_id");
    WriteTransaction transaction(db);
    if (!db.scalar("SELECT id FROM branches WHERE id = ? AND user_id = ?", branchId, userId))
        refuse(404, "Cabang tidak ditemukan");
    // What belongs to the account rather than to a branch (items without a branch, ingredients,
    // modifiers, customers) goes only with the account's last branch, when no other can still need it.
    const bool onlyBranch = db.scalar("SELECT COUNT(*) FROM branches WHERE user_id = ?", userId) == 1;
    const std::vector<Json> sales{branchId, userId};
    const std::vector<Json> items{userId, branchId, onlyBranch};
    const std::vector<Json> account{userId, onlyBranch};
    const std::vector<std::pair<const char*, std::vector<Json>>> steps{
        // The other branch's half of a transfer stays, as a plain entry.
        {"DELETE FROM cash_transfers WHERE outgoing_id IN (SELECT id FROM transactions WHERE branch_id = ? AND user_id = ?)"
         " OR incoming_id IN (SELECT id FROM transactions WHERE branch_id = ? AND user_id = ?)",
         {branchId, userId, branchId, userId}},
        {"DELETE FROM transaction_items WHERE transaction_id IN "
         "(SELECT id FROM transactions WHERE branch_id = ? AND user_id = ?)",
         sales},
        {"DELETE FROM transactions WHERE branch_id = ? AND user_id = ?", sales},
        {"DELETE FROM menu_modifiers WHERE menu_item_id IN "
         "(SELECT id FROM menu_items WHERE user_id = ? AND (branch_id = ? OR ?))",
         items},
        {"DELETE FROM recipes WHERE menu_item_id IN "
         "(SELECT id FROM menu_items WHERE user_id = ? AND (branch_id = ? OR ?))",
         items},
        {"DELETE FROM stock_logs WHERE menu_item_id IN "
         "(SELECT id FROM menu_items WHERE user_id = ? AND (branch_id = ? OR ?))",
         items},
        {"DELETE FROM menu_items WHERE user_id = ? AND (branch_id = ? OR ?)", items},
        {"DELETE FROM ingredients WHERE user_id = ? AND ?", account},
        {"DELETE FROM modifiers WHERE user_id = ? AND ?", account},
        {"DELETE FROM customers WHERE user_id = ? AND ?", account},
    };
    for (const auto& [sql, binds] : steps) {
        auto statement = db.prepare(sql);
        for (std::size_t i = 0; i < binds.size(); ++i) statement.bind(int(i) + 1, binds[i]);
        statement.run();
    }
    transaction.commit();
    return nullptr;
}

Json getTaxSettings(Database& db, const QueryMap& query)
{
    Json rows = fetchRows(db, res("tax_settings"), "t.user_id = ?", {queryId(query, "user_id")});
    return rows.empty() ? Json(nullptr) : rows.front();
}

// One row per account: a second save replaces the first.
Json saveTaxSettings(Database& db, const Json& body)
{
    requireObject(body);
    const auto userId = bodyId(body, "user_id");
    const auto& tax = res("tax_settings");
    WriteTransaction transaction(db);
    const auto existing = db.scalar("SELECT id FROM tax_settings WHERE user_id = ?", userId);
    const auto id = existing ? *existing : insertRow(db, tax, body, Json{{"user_id", userId}});
    if (existing) updateRow(db, tax, "id = ?", {id}, body);
    transaction.commit();
    return fetchById(db, tax, id);
}

Json getMenuModifiers(Database& db, const QueryMap& query)
{
    auto statement = db.prepare("SELECT modifier_id FROM menu_modifiers WHERE menu_item_id = ? ORDER BY id");
    statement.bindInt(1, queryId(query, "menu_item_id"));
    Json ids = Json::array();
    while (statement.step()) ids.push_back(statement.columnInt(0));
    return ids;
}

Json addMenuModifier(Database& db, const Json& body)
{
    requireObject(body);
    db.prepare("INSERT OR IGNORE INTO menu_modifiers (menu_item_id, modifier_id) VALUES (?, ?)")
        .bindInt(1, bodyId(body, "menu_item_id")).bindInt(2, bodyId(body, "modifier_id")).run();
    return rowsAffected(db.changes());
}

int deleteWhere(Database& db, const char* sql, std::int64_t id)
{
    db.prepare(sql).bindInt(1, id).run();
    return db.changes();
}

int deleteRecord(Database& db, const Resource& resource, std::int64_t id)
{
    WriteTransaction transaction(db);
    if (resource.table == "menu_items") {
        deleteWhere(db, "DELETE FROM menu_modifiers WHERE menu_item_id = ?", id);
        deleteWhere(db, "DELETE FROM recipes WHERE menu_item_id = ?", id);
        deleteWhere(db, "DELETE FROM stock_logs WHERE menu_item_id = ?", id);
    } else if (resource.table == "modifiers") {
        deleteWhere(db, "DELETE FROM menu_modifiers WHERE modifier_id = ?", id);
    }
    // A branch's transactions, a role's employees and a category's items stay as they are.
    const int count = deleteWhere(db, ("DELETE FROM " + resource.table + " WHERE id = ?").c_str(), id);
    transaction.commit();
    return count;
}

Json listRecords(Database& db, const Resource& resource, const QueryMap& query)
{
    std::string where;
    std::vector<Json> binds;
    for (const auto& filter : resource.filters) {
        if (!filter.required && !queryValue(query, filter.key)) continue;
        where += (where.empty() ? "t." : " AND t.") + filter.key + " = ?";
        binds.emplace_back(queryId(query, filter.key));
    }
    return fetchRows(db, resource, where, binds);
}

std::vector<std::string> splitPath(const std::string& path)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const auto slash = path.find('/', start);
        parts.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return parts;
}

QByteArray envelope(bool success, const Json& data, const std::string& message)
{
    Json reply = Json::object();
    reply["success"] = success;
    reply["data"] = data;
    reply["message"] = message;
    return QByteArray::fromStdString(reply.dump(-1, ' ', false, Json::error_handler_t::replace));
}

struct ImageKind {
    const char* extension;
    const char* contentType;
};

std::optional<ImageKind> sniffImage(const QByteArray& bytes)
{
    if (bytes.startsWith("\x89PNG\r\n\x1a\n")) return ImageKind{"png", "image/png"};
    if (bytes.startsWith("\xff\xd8\xff")) return ImageKind{"jpg", "image/jpeg"};
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a")) return ImageKind{"gif", "image/gif"};
    return std::nullopt;
}

// Whether brackets outside strings nest deeper than limit; a scan of the bytes, cheaper than a
// parser callback on every value.
bool nestsDeeperThan(const QByteArray& text, int limit)
{
    int depth = 0;
    bool inString = false;
    for (const char* c = text.constData(), *end = c + text.size(); c < end; ++c) {
        if (inString) {
            if (*c == '\\') ++c;
            else if (*c == '"') inString = false;
        } else if (*c == '"') {
            inString = true;
        } else if (*c == '[' || *c == '{') {
            if (++depth > limit) return true;
        } else if (*c == ']' || *c == '}') {
            --depth;
        }
    }
    return false;
}

// POST and PUT carry a JSON body (none reads as an empty object); nesting is limited before
// parsing, so that nothing can copy or print a deep value recursively.
Json parseBody(const std::string& method, const QByteArray& body)
{
    if (method != "POST" && method != "PUT") return nullptr;
    if (body.trimmed().isEmpty()) return Json::object();
    // A sale's body, and most others, read without the general parser and the depth scan.
    if (Json plain; readPlainJson(std::string_view(body.constData(), std::size_t(body.size())), Api::maxJsonDepth, plain))
        return plain;
    if (nestsDeeperThan(body, Api::maxJsonDepth))
        refuse(400, "Body JSON bersarang terlalu dalam (maks. " + std::to_string(Api::maxJsonDepth) + " tingkat)");
    Json parsed = Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    if (parsed.is_discarded()) refuse(400, "Body bukan JSON yang valid");
    return parsed;
}

} // namespace

QueryMap parseFormQuery(const QByteArray& encodedQuery)
{
    QueryMap query;
    for (const QByteArray& pair : encodedQuery.split('&')) {
        if (pair.isEmpty()) continue;
        const auto equals = pair.indexOf('=');
        auto decode = [](QByteArray part) {
            part.replace('+', ' ');
            return QByteArray::fromPercentEncoding(part).toStdString();
        };
        if (equals < 0) query[decode(pair)] = std::string();
        else query[decode(pair.left(equals))] = decode(pair.mid(equals + 1));
    }
    return query;
}

Api::Api(Database& db, QString uploadsDir, std::shared_ptr<FailedSignIns> failedSignIns)
    : _db(db)
    , _failedSignIns(failedSignIns ? std::move(failedSignIns) : std::make_shared<FailedSignIns>())
    , _uploadsDir(std::move(uploadsDir))
{
    if (!_uploadsDir.isEmpty()) QDir().mkpath(_uploadsDir);
}

RouteKind Api::routeKind(const std::string& method, const std::string& path)
{
    if (method == "POST" && (path == "verify_password" || path == "users" || path == "upload_image"))
        return RouteKind::Slow;
    if (method == "GET" && path != "delete_transaction") return RouteKind::Read;
    return RouteKind::Write;
}

bool Api::isQuick(const std::string& method, const std::string& path, const QueryMap& query, qsizetype bodySize)
{
    if (bodySize > maxQuickBodyBytes || routeKind(method, path) == RouteKind::Slow) return false;
    const auto parts = splitPath(path);
    const std::string& head = parts[0];
    if (method != "GET" || head == "delete_transaction") {
        // The writes of one sale, one item or one record. Not a reset (a branch's history), nor a
        // stock log rewrite (every later entry of the item); a new write route is not quick until
        // it is named here.
        static const std::set<std::string, std::less<>> oneRecord{
            "transactions", "transaction_items", "menu_modifiers", "recipes", "tax_settings", "delete_transaction",
            "update_financial_transaction"};
        if (parts.size() == 3) return head == "transactions" && parts[2] == "status";
        if (parts.size() == 2 && head == "stock") return parts[1] == "update" || parts[1] == "settings";
        return parts.size() <= 2 && (oneRecord.count(head) > 0 || findResource(head) != nullptr);
    }
    if (parts.size() == 2) return head != "stock"; // one record by its id; not stock/history
    if (parts.size() != 1) return false;
    if (head == "transactions") return queryValue(query, "table_name") != nullptr; // one open table's sale
    // Keyed by one sale, one account or one menu item, or set up by hand: a few dozen rows at most.
    static const std::set<std::string, std::less<>> fewRows{
        "transaction_items", "tax_settings", "users", "menu_modifiers", "recipes", "tables", "payment_methods",
        "sales_types", "categories", "modifiers", "promos", "roles", "branches", "employees", "saved_printers"};
    return fewRows.count(head) > 0;
}

HttpReply Api::handle(const std::string& method, const std::string& path, const QueryMap& query,
                      const QByteArray& body)
{
    HttpReply reply;
    _replyDelay = std::chrono::milliseconds(0);
    try {
        Json parsed = parseBody(method, body);
        int status = 200;
        QByteArray rawReply; // the whole answer, when a handler wrote it straight as text
        Json data;
        switch (routeKind(method, path)) {
        case RouteKind::Read: {
            ReadTransaction snapshot(_db);
            data = dispatch(method, path, query, parsed, status, rawReply);
            break;
        }
        case RouteKind::Write: {
            WriteTransaction transaction(_db);
            data = dispatch(method, path, query, parsed, status, rawReply);
            transaction.commit();
            break;
        }
        case RouteKind::Slow:
            data = dispatch(method, path, query, parsed, status, rawReply);
            break;
        }
        reply.status = status;
        reply.body = rawReply.isNull() ? envelope(true, data, "Berhasil") : std::move(rawReply);
    } catch (const ApiError& error) {
        reply.status = error.status;
        reply.body = envelope(false, nullptr, error.message);
        reply.delay = _replyDelay;
    } catch (const DatabaseError& error) {
        std::fprintf(stderr, "database error on %s %s: %s\n", method.c_str(), path.c_str(), error.what());
        reply.status = 500;
        reply.body = envelope(false, nullptr, "Kesalahan basis data");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "error on %s %s: %s\n", method.c_str(), path.c_str(), error.what());
        reply.status = 500;
        reply.body = envelope(false, nullptr, "Kesalahan server");
    }
    return reply;
}

Json Api::dispatch(const std::string& method, const std::string& path, const QueryMap& query, const Json& body,
                   int& status, QByteArray& rawReply)
{
    const auto parts = splitPath(path);
    const auto& head = parts[0];
    const bool get = method == "GET", post = method == "POST", put = method == "PUT", del = method == "DELETE";
    auto notAllowed = [&]() -> Json { refuse(405, "Metode " + method + " tidak didukung untuk " + path); };
    if (head == "customers" && (post || put)) checkCustomerPoints(body);

    if (parts.size() == 1) {
        if (head == "users") {
            if (get) return getUserByEmail(_db, query);
            if (post) { status = 201; return createUser(_db, body); }
            return notAllowed();
        }
        if (head == "verify_password")
            return post ? verifyPasswordAction(_db, body, *_failedSignIns, _replyDelay) : notAllowed();
        if (head == "reset_data") return post ? resetData(_db, body) : notAllowed();
        if (head == "upload_image") return post ? uploadImage(body) : notAllowed();
        if (head == "delete_transaction") return get ? deleteTransaction(_db, query) : notAllowed();
        if (head == "update_financial_transaction") return post ? updateFinancialTransaction(_db, body) : notAllowed();
        if (head == "cash_transfer") {
            if (!post) return notAllowed();
            status = 201;
            return createCashTransfer(_db, body);
        }
        if (head == "tax_settings") {
            if (get) return getTaxSettings(_db, query);
            if (post) return saveTaxSettings(_db, body);
            return notAllowed();
        }
        if (head == "menu_modifiers") {
            if (get) return getMenuModifiers(_db, query);
            if (post) return addMenuModifier(_db, body);
            if (del)
                return rowsAffected(deleteWhere(_db, "DELETE FROM menu_modifiers WHERE menu_item_id = ?",
                                                queryId(query, "menu_item_id")));
            return notAllowed();
        }
        if (head == "transactions") {
            if (get) return getTransactions(_db, query, rawReply);
            if (post) {
                status = 201;
                createTransaction(_db, body, rawReply);
                return nullptr;
            }
            return notAllowed();
        }
        if (head == "transaction_items") {
            if (get) return getTransactionItems(_db, query);
            if (put) {
                requireObject(body);
                const auto transactionId = bodyId(body, "transaction_id");
                const auto menuItemId = bodyId(body, "menu_item_id");
                return rowsAffected(updateRow(_db, res("transaction_items"), "transaction_id = ? AND menu_item_id = ?",
                                              {transactionId, menuItemId}, body, {"menu_item_id"}));
            }
            if (del) {
                auto statement = _db.prepare("DELETE FROM transaction_items WHERE transaction_id = ? AND menu_item_id = ?");
                statement.bindInt(1, queryId(query, "transaction_id")).bindInt(2, queryId(query, "menu_item_id")).run();
                return rowsAffected(_db.changes());
            }
        }
        if (head == "recipes" && del)
            return rowsAffected(deleteWhere(_db, "DELETE FROM recipes WHERE menu_item_id = ?",
                                            queryId(query, "menu_item_id")));
        if (const Resource* resource = findResource(head); resource && head != "stock/log") {
            if (get) return listRecords(_db, *resource, query);
            if (post) {
                if (head == "transaction_items" && !_db.scalar("SELECT id FROM transactions WHERE id = ?",
                                                               bodyId(requireObject(body), "transaction_id")))
                    refuse(404, "Transaksi tidak ditemukan");
                status = 201;
                return fetchById(_db, *resource, insertRow(_db, *resource, body));
            }
            return notAllowed();
        }
    } else if (parts.size() == 2 && head == "stock") {
        if (parts[1] == "update") return post ? stockUpdate(_db, body) : notAllowed();
        if (parts[1] == "settings") return post ? stockSettings(_db, body) : notAllowed();
        if (parts[1] == "history") {
            if (!get) return notAllowed();
            return fetchRows(_db, res("stock/log"), "t.menu_item_id = ?", {queryId(query, "menu_item_id")},
                             "t.id DESC");
        }
    } else if (parts.size() == 2) {
        if (const Resource* resource = findResource(head)) {
            const auto id = pathId(parts[1]);
            if (head == "transactions") {
                if (!get) return notAllowed();
                rawReply = writeTransactionById(_db, id);
                return nullptr;
            }
            if (get) return fetchById(_db, *resource, id);
            if (put) return head == "users" ? updateUser(_db, id, body)
                                            : rowsAffected(updateRow(_db, *resource, "id = ?", {id}, body));
            if (del && head != "users") return rowsAffected(deleteRecord(_db, *resource, id));
            return notAllowed();
        }
    } else if (parts.size() == 3 && head == "transactions" && parts[2] == "status") {
        const auto id = pathId(parts[1]);
        return put ? updateTransactionStatus(_db, id, body) : notAllowed();
    } else if (parts.size() == 3 && head == "stock" && parts[1] == "log") {
        const auto id = pathId(parts[2]);
        if (put) return stockLogUpdate(_db, id, body);
        if (del) return stockLogDelete(_db, id);
        return notAllowed();
    }
    refuse(404, "Endpoint tidak ditemukan: " + path);
}

Json Api::uploadImage(const Json& body)
{
    requireObject(body);
    const auto userId = bodyId(body, "user_id");
    const Json type = body.value("type", Json(nullptr));
    if (!type.is_string() || (type != "profile" && type != "logo" && type != "menu"))
        refuse(400, "type harus profile, logo atau menu");
    const Json encoded = body.value("image_base64", Json(nullptr));
    if (!encoded.is_string() || encoded.get_ref<const std::string&>().empty()) refuse(400, "image_base64 wajib diisi");
    const auto& text = encoded.get_ref<const std::string&>();
    if (qsizetype(text.size()) > (maxUploadBytes / 3 + 1) * 4) refuse(413, "Gambar terlalu besar (maks. 5 MB)");
    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
                                                  QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) refuse(400, "image_base64 bukan Base64 yang valid");
    if (decoded.decoded.size() > maxUploadBytes) refuse(413, "Gambar terlalu besar (maks. 5 MB)");
    const auto kind = sniffImage(decoded.decoded);
    if (!kind) refuse(415, "Hanya gambar PNG, JPEG atau GIF yang diterima");
    // The name is ours alone: nothing from the request reaches the file system.
    const QString name = QStringLiteral("%1-%2-%3%4.%5")
                             .arg(QString::fromStdString(type.get<std::string>()))
                             .arg(userId)
                             .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'))
                             .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'))
                             .arg(QLatin1String(kind->extension));
    QSaveFile file(QDir(_uploadsDir).filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(decoded.decoded) != decoded.decoded.size() || !file.commit())
        throw std::runtime_error("cannot store upload " + name.toStdString());
    return Json{{"url", (_publicBase + QStringLiteral("/uploads/") + name).toStdString()}};
}

HttpReply Api::serveUpload(const std::string& name) const
{
    static const QRegularExpression pattern(
        QStringLiteral("^(profile|logo|menu)-[0-9]{1,18}-[0-9a-f]{32}\\.(png|jpg|gif)$"));
    HttpReply reply;
    const QString fileName = QString::fromStdString(name);
    const auto match = pattern.match(fileName);
    QFile file(QDir(_uploadsDir).filePath(fileName));
    if (!match.hasMatch() || !file.open(QIODevice::ReadOnly)) {
        reply.status = 404;
        reply.body = envelope(false, nullptr, "Gambar tidak ditemukan");
        return reply;
    }
    const QString extension = match.captured(2);
    reply.contentType = extension == QLatin1String("png") ? "image/png"
                        : extension == QLatin1String("jpg") ? "image/jpeg"
                                                            : "image/gif";
    reply.body = file.readAll();
    return reply;
}

} // namespace backend
