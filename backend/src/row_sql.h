#pragma once

#include "api_values.h"
#include "resources.h"
#include "text_writer.h"

#include <string>
#include <string_view>
#include <vector>

namespace backend {

// The SQL every resource shares, put together from its column list: the value stored for a body's
// key, rows read as values or written straight as text, and inserts and partial updates.

// The value to store for one column of a request body.
Json coerce(const Column& column, const Json& value);

// What every request on a resource would otherwise put together anew: its statements' texts (by
// which the connection finds them prepared) and its reply keys.
struct ResourceText {
    std::string select;            // every column, without WHERE
    std::string insert;            // every column but id, as parameters in column order
    std::vector<std::string> keys; // `,"name":` for each column, in order
};
const ResourceText& textOf(const Resource& resource);

// A listed resource by its path.
const Resource& res(const char* path);

Json readRow(const Statement& statement, const Resource& resource);
Json fetchRows(Database& db, const Resource& resource, const std::string& where, const std::vector<Json>& binds,
               const std::string& order = "t.id");
Json fetchById(Database& db, const Resource& resource, std::int64_t id);

// The same text as the row's Json would dump to, written straight from the statement: a list of
// thousands of sales is too costly to build as a tree first, and nothing here allocates per row.
void appendRowText(TextWriter& out, const Statement& statement, const Resource& resource,
                   const std::vector<std::string>& keys);

const Json& noOverrides();

// The text of rows just inserted as appendRowText writes them when they are read, put together
// from the values bound, so that an answer need not read back what it has just written. `exact`
// turns false at the first value that SQLite stores converted (a number in a text column, a real
// in an integer column): the rows must then be read back after all.
struct InsertedText {
    TextWriter rows{1024};   // each row's text, after a comma from the second on
    TextWriter columns{512}; // the row being bound: `,"name":value` for each column
    bool exact = true;
};

// Inserts one row from the whitelisted keys of a body; keys left out take their column's fallback.
// Each value is bound as soon as it is known; a refusal on the way leaves the statement unrun.
// With `text`, the row's text is added to it as well.
std::int64_t insertRow(Database& db, const Resource& resource, const Json& body, const Json& overrides = noOverrides(),
                       InsertedText* text = nullptr);

// A partial update: only the whitelisted keys that were sent; id, the owner and created_at never move.
int updateRow(Database& db, const Resource& resource, const std::string& where, const std::vector<Json>& whereBinds,
              const Json& body, const std::vector<std::string>& skip = {});

// Runs a DELETE with one id parameter; answers the rows it removed.
int deleteWhere(Database& db, const char* sql, std::int64_t id);

// A resource's list, filtered by the query keys it knows.
Json listRecords(Database& db, const Resource& resource, const QueryMap& query);

} // namespace backend
