/*
 * Builds and runs the SQL that every resource shares, all derived from its column list. textOf
 * caches, per listed resource, a SELECT (id, then the columns, then the joined expressions), an
 * INSERT of every column but id, and the reply keys. readRow and appendRowText read rows back by
 * those same column positions, one as a Json tree and one as text written straight from the
 * statement. coerce turns a body value into what its column stores and is used by updateRow, and
 * by insertRow for values not bound as they came. insertRow can also write the inserted row's text
 * with appendBoundText while binding, so the reply need not read the row back.
 */
#include "row_sql.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace backend {

namespace {

// Marked noreturn so that a case in coerce can end on it with no value and no fall-through into
// the next case.
[[noreturn]] void badValue(const Column& column)
{
    refuse(400, "Nilai tidak valid untuk " + column.name);
}

Json readColumn(const Statement& statement, int index, const Column& column)
{
    // A NULL in a column that is not nullable reads as that column's fallback; appendRowText and
    // appendBoundText keep the same rule, so both kinds of reply agree.
    if (statement.isNull(index)) return column.nullable ? Json(nullptr) : column.fallback;
    switch (column.kind) {
    case Kind::Integer:
    case Kind::Flag: return statement.columnInt(index);
    case Kind::Real: return statement.columnReal(index);
    case Kind::Text:
    case Kind::Time: return statement.columnText(index);
    }
    return nullptr;
}

std::string selectSql(const Resource& resource)
{
    // The column order is fixed: id at index 0, each column at 1..n, then the joined expressions.
    // For columns a and b it gives "SELECT t.id, t.a, t.b FROM <table> t", and readRow and
    // appendRowText read by exactly these indexes.
    std::string sql = "SELECT t.id";
    for (const auto& column : resource.columns) sql += ", t." + column.name;
    for (const auto& [key, expression] : resource.joined) sql += ", " + expression;
    sql += " FROM " + resource.table + " t";
    if (!resource.joinSql.empty()) sql += " " + resource.joinSql;
    return sql;
}

// id is left out so SQLite assigns it; the parameters are numbered 1..n in column order, matching
// the index by which insertRow binds.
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
    // Each key starts with a comma because appendRowText always writes "id" first.
    for (const auto& column : resource.columns) keys.push_back(",\"" + column.name + "\":");
    return keys;
}

// Writes what appendRowText writes for a column that holds `value` as bound, if SQLite stores it
// unconverted; otherwise writes nothing and answers false.
bool appendBoundText(TextWriter& out, const Column& column, std::string_view key, const Json& value)
{
    // A bound null is written as it will read back: null when the column is nullable, otherwise
    // the fallback.
    if (value.is_null()) {
        out.append(key);
        out.append(column.nullable ? std::string("null") : column.fallback.dump());
        return true;
    }
    switch (column.kind) {
    case Kind::Integer:
    case Kind::Flag:
        // A real or a string bound to an integer column would be stored converted, so its text
        // cannot be written from the bound value.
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
        // A number bound to a text column is stored as text, so it would not read back as the same
        // Json.
        if (!value.is_string()) return false;
        out.append(key);
        out.appendString(value.get_ref<const std::string&>());
        return true;
    }
    return false;
}

} // namespace

Json coerce(const Column& column, const Json& value)
{
    // For null: a nullable column stores null, a Time column stores the current time, a column
    // without a fallback is refused as required, and any other column takes its fallback.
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
        // The client reads every integer column as 32 bits: one row beyond would make its whole list
        // unreadable.
        const bool beyond32 = *number < std::numeric_limits<std::int32_t>::min()
                              || *number > std::numeric_limits<std::int32_t>::max();
        // stock and change_amount go through stockInRange first, so any refusal it gives comes
        // before the general 32-bit one.
        if (beyond32 && (column.name == "stock" || column.name == "change_amount")) stockInRange(*number);
        if (beyond32) refuse(400, "Nilai di luar batas yang dapat dibaca (32 bit) untuk " + column.name);
        return *number;
    }
    case Kind::Flag: {
        auto number = asInteger(value);
        if (!number) badValue(column);
        // Any non-zero integer is stored as 1, e.g. 5 becomes 1 and -1 becomes 1.
        return *number != 0 ? 1 : 0;
    }
    case Kind::Real:
        if (!value.is_number()) badValue(column);
        // Every real column is an amount, a price, a rate or a quantity that some sum or product
        // takes up: one value near the double's limit turned a branch's balance into infinity.
        return amountInRange(value.get<double>(), column.name);
    case Kind::Text:
        if (value.is_string() && value.get_ref<const std::string&>().size() > maxTextBytes)
            refuse(400, "Teks terlalu panjang untuk " + column.name);
        // An integer is stored as its decimal text (42 becomes "42"); a real, bool, array or
        // object is refused.
        if (value.is_string()) return value;
        if (value.is_number_integer()) return value.dump();
        badValue(column);
    case Kind::Time: {
        // Only a string that parseTime accepts is taken, and it is stored in storedTimeText's
        // form.
        auto time = value.is_string() ? parseTime(value.get<std::string>()) : std::nullopt;
        if (!time) badValue(column);
        return storedTimeText(*time);
    }
    }
    badValue(column);
}

const ResourceText& textOf(const Resource& resource)
{
    // Built once on first use, in the order of resources(), so texts[i] belongs to resources()[i].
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

const Resource& res(const char* path)
{
    return *findResource(path);
}

Json readRow(const Statement& statement, const Resource& resource)
{
    Json row = Json::object();
    row["id"] = statement.columnInt(0);
    int index = 1;
    for (const auto& column : resource.columns) row[column.name] = readColumn(statement, index++, column);
    for (const auto& [key, expression] : resource.joined) {
        // A joined expression is always read as text, or null, whatever it holds.
        row[key] = statement.isNull(index) ? Json(nullptr) : Json(statement.columnText(index));
        ++index;
    }
    return row;
}

Json fetchRows(Database& db, const Resource& resource, const std::string& where, const std::vector<Json>& binds,
               const std::string& order)
{
    // The ORDER BY is always added; the binds fill the where's parameters in order, from 1.
    auto statement = db.prepare(textOf(resource).select + (where.empty() ? "" : " WHERE " + where) + " ORDER BY "
                                + order);
    for (std::size_t i = 0; i < binds.size(); ++i) statement.bind(int(i) + 1, binds[i]);
    Json rows = Json::array();
    while (statement.step()) rows.push_back(readRow(statement, resource));
    return rows;
}

Json fetchById(Database& db, const Resource& resource, std::int64_t id)
{
    Json rows = fetchRows(db, resource, "t.id = ?", {id});
    // The row as a Json object, or null when no row has this id.
    return rows.empty() ? Json(nullptr) : rows.front();
}

void appendRowText(TextWriter& out, const Statement& statement, const Resource& resource,
                   const std::vector<std::string>& keys)
{
    out.append("{\"id\":");
    out.appendInteger(statement.columnInt(0));
    int index = 1;
    // index runs one ahead of i because column 0 of the statement is id.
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
            // Text and Time values are written from a view of the statement, without a copy.
            out.appendString(statement.columnTextView(index));
        }
    }
    out.append('}');
}

const Json& noOverrides()
{
    // One shared empty object, so the default argument costs nothing per call.
    static const Json none = Json::object();
    return none;
}

std::int64_t insertRow(Database& db, const Resource& resource, const Json& body, const Json& overrides,
                       InsertedText* text)
{
    requireObject(body);
    for (const auto& key : resource.requiredOnCreate) {
        // A required key counts as given when an override supplies it; in the body, a key that is
        // present but null is refused.
        if (overrides.contains(key)) continue;
        const auto given = body.find(key);
        if (given == body.end() || given->is_null()) refuse(400, key + " wajib diisi");
    }
    auto statement = db.prepare(textOf(resource).insert);
    const auto& keys = textOf(resource).keys;
    // Empties the buffer while keeping its memory, so one InsertedText serves row after row.
    if (text) text->columns.chop(text->columns.size());
    int index = 1;
    for (const auto& column : resource.columns) {
        Json made; // a value of the server's own making, when the body's is not bound as it came
        const Json* bound = nullptr;
        // Precedence: override, then the body's value, then the current time for a Time column,
        // then the fallback (which is null for a nullable column without one); otherwise refused.
        // Overrides are bound as they are, without coerce.
        if (const auto set = overrides.find(column.name); set != overrides.end()) {
            bound = &*set;
        } else if (const auto given = body.find(column.name); given != body.end()) {
            // A text that goes in as it came is bound without a copy.
            const bool asGiven = column.kind == Kind::Text && given->is_string()
                                 && given->get_ref<const std::string&>().size() <= maxTextBytes;
            // Any other value goes through coerce, which also refuses a text over maxTextBytes.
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
        if (text && text->exact)
            text->exact = appendBoundText(text->columns, column, keys[std::size_t(index - 1)], *bound);
        ++index;
    }
    statement.run();
    const std::int64_t id = db.lastInsertId();
    if (text && text->exact) {
        // Rows are joined by commas, each written as {"id":N followed by the column text.
        if (text->rows.size() > 0) text->rows.append(',');
        text->rows.append("{\"id\":");
        text->rows.appendInteger(id);
        text->rows.append(text->columns.view(0, text->columns.size()));
        text->rows.append('}');
    }
    return id;
}

int updateRow(Database& db, const Resource& resource, const std::string& where, const std::vector<Json>& whereBinds,
              const Json& body, const std::vector<std::string>& skip)
{
    requireObject(body);
    std::string sets;
    std::vector<Json> values;
    for (const auto& column : resource.columns) {
        // A column is set only when it is updatable, present in the body and not in skip; when
        // none is, nothing runs and 0 is returned.
        if (!column.updatable || !body.contains(column.name)) continue;
        if (std::find(skip.begin(), skip.end(), column.name) != skip.end()) continue;
        values.push_back(coerce(column, body[column.name]));
        sets += (sets.empty() ? "" : ", ") + column.name + " = ?";
    }
    if (sets.empty()) return 0;
    auto statement = db.prepare("UPDATE " + resource.table + " SET " + sets + " WHERE " + where);
    int index = 1;
    // The SET values are bound before whereBinds, so the where's parameters must come after the
    // SET's in number.
    for (const auto& value : values) statement.bind(index++, value);
    for (const auto& value : whereBinds) statement.bind(index++, value);
    statement.run();
    return db.changes();
}

int deleteWhere(Database& db, const char* sql, std::int64_t id)
{
    db.prepare(sql).bindInt(1, id).run();
    return db.changes();
}

Json listRecords(Database& db, const Resource& resource, const QueryMap& query)
{
    std::string where;
    std::vector<Json> binds;
    for (const auto& filter : resource.filters) {
        // A filter that is not required is applied only when the query has its key. Each filter
        // adds "t.<key> = ?" joined by AND, e.g. "t.user_id = ? AND t.branch_id = ?".
        if (!filter.required && !queryValue(query, filter.key)) continue;
        where += (where.empty() ? "t." : " AND t.") + filter.key + " = ?";
        binds.emplace_back(queryId(query, filter.key));
    }
    return fetchRows(db, resource, where, binds);
}

} // namespace backend
