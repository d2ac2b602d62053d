#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace backend {

using Json = nlohmann::ordered_json;

class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One prepared statement; every value reaches SQLite as a bound parameter, never as SQL text.
class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement& operator=(Statement&&) = delete;

    // Binds by position, starting at 1. Json null, integers, reals, booleans and strings are taken.
    Statement& bind(int index, const Json& value);
    Statement& bindInt(int index, std::int64_t value);
    Statement& bindText(int index, std::string_view value);
    Statement& bindNull(int index);

    // Advances to the next row; false when the statement is done.
    bool step();
    // Runs a statement that returns no rows.
    void run();
    // Makes the statement ready to run again with new values.
    void reset();

    bool isNull(int column) const;
    std::int64_t columnInt(int column) const;
    double columnReal(int column) const;
    std::string columnText(int column) const;

private:
    sqlite3* _db = nullptr;
    sqlite3_stmt* _stmt = nullptr;
};

class Database {
public:
    explicit Database(const std::string& path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    Statement prepare(std::string_view sql);
    void exec(const char* sql);
    std::int64_t lastInsertId() const;
    int changes() const;

    // A single integer from a query with bound parameters, or none when it returns no row.
    template <typename... Args>
    std::optional<std::int64_t> scalar(std::string_view sql, const Args&... args)
    {
        auto statement = prepare(sql);
        int index = 1;
        (statement.bind(index++, Json(args)), ...);
        if (!statement.step() || statement.isNull(0)) return std::nullopt;
        return statement.columnInt(0);
    }

private:
    sqlite3* _db = nullptr;
};

// BEGIN IMMEDIATE .. COMMIT; rolls back when left without commit (an exception on the way).
class WriteTransaction {
public:
    explicit WriteTransaction(Database& db);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;
    void commit();

private:
    Database& _db;
    bool _done = false;
};

} // namespace backend
