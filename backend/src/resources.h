#pragma once

#include "database.h"

#include <string>
#include <utility>
#include <vector>

namespace backend {

// How a column travels: the client's readers are strict about integers, numbers, flags and texts.
enum class Kind { Integer, Real, Flag, Text, Time };

struct Column {
    std::string name;
    Kind kind;
    bool nullable;
    Json fallback;         // stored when a create leaves the key out, or sends null to a NOT NULL column
    bool updatable = true; // accepted by PUT
};

struct Filter {
    std::string key; // query key and column name
    bool required;
};

struct Resource {
    std::string path;            // the resource name in the address
    std::string table;           // its SQL table
    std::vector<Column> columns; // every stored column but id, in reply order
    std::vector<Filter> filters; // the list read's query filters
    std::vector<std::string> requiredOnCreate;
    std::string joinSql;                                     // extra FROM clause for the reads
    std::vector<std::pair<std::string, std::string>> joined; // reply key, SQL text expression
};

const std::vector<Resource>& resources();
const Resource* findResource(const std::string& path);
// Every column that holds the address of an uploaded image, as (table, column).
const std::vector<std::pair<std::string, std::string>>& imageColumns();
const Resource& resourceByTable(const std::string& table);

// Creates missing tables and indexes; safe to run on every start.
void createSchema(Database& db);

} // namespace backend
