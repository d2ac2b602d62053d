#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace backend {

using Json = nlohmann::ordered_json;

class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Database;

// One prepared statement; every value reaches SQLite as a bound parameter, never as SQL text.
// It comes from its connection's cache and goes back to it, reset, when it goes out of scope.
class Statement {
public:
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
    // How often SQLite had to prepare the kept statement again (after a schema change, or after
    // something expired the connection's statements).
    int timesPreparedAgain() const;

    bool isNull(int column) const;
    std::int64_t columnInt(int column) const;
    double columnReal(int column) const;
    std::string columnText(int column) const;
    // Valid until the next step, reset or column call on this statement.
    std::string_view columnTextView(int column) const;

private:
    friend class Database;
    Statement(Database& owner, sqlite3* db, sqlite3_stmt* stmt, std::vector<sqlite3_stmt*>* home);

    Database* _owner = nullptr;
    sqlite3* _db = nullptr;
    sqlite3_stmt* _stmt = nullptr;
    std::vector<sqlite3_stmt*>* _home = nullptr; // where it waits for its next use; none: finalized
};

// What a connection's open transaction allows.
enum class TransactionMode { None, Read, Write };

// One connection. Several connections to one file (one per worker thread) share a write gate:
// writers queue on it and wake the moment the one before commits, where SQLite's own busy wait
// would poll in growing sleeps.
class Database {
public:
    explicit Database(const std::string& path, std::shared_ptr<std::mutex> writeGate = nullptr);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The statement for this SQL text, prepared once per connection and kept for the next use.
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

    TransactionMode transactionMode() const { return _mode; }

    // Keeps the write-ahead log near `pages` pages, in place of SQLite's own checkpoint after a
    // commit beyond 1000. From `pages` on, a commit calls handOff(false), which has the log copied
    // into the database file as far as open reads allow (checkpoint). Such copies never catch up
    // with writes that follow one another without pause, and the log starts over only once it is
    // copied whole: from 4 × `pages` on, handOff(true) has it started over as well (startLogOver).
    // The committing writer hands both off rather than wait itself: the copy waits for the disk,
    // starting over also for the reads in flight. The file is cut back to `pages` whenever the
    // log starts over.
    void boundLog(int pages, std::function<void(bool startOver)> handOff);
    // Under the write gate, so that no write comes in between: copies the whole log into the
    // database file, waiting for another copy in progress and for the reads in flight (at most
    // `patience` for both, the writes waiting as long), and cuts it to nothing. Answers whether it
    // did; a copy or a read still in flight leaves the log as it was, for a later try.
    bool startLogOver(std::chrono::milliseconds patience);
    // Copies the log into the database file as far as open reads allow, without waiting for them.
    void checkpoint();
    // The turn that copies of the log take, one at a time in this process: while it is held,
    // checkpoint() leaves its copy and startLogOver waits. For tests, which hold it as a copy would.
    static std::unique_lock<std::mutex> takeCheckpointTurn();

private:
    friend class Statement;
    friend class WriteTransaction;
    friend class ReadTransaction;
    void release(sqlite3_stmt* stmt, std::vector<sqlite3_stmt*>* home);
    void _afterCommit(int logPages);

    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };

    sqlite3* _db = nullptr;
    std::shared_ptr<std::mutex> _writeGate;
    // The idle statements of each SQL text. A text's entry stays once made, so a statement in use
    // knows where it goes back without looking its text up again.
    std::unordered_map<std::string, std::vector<sqlite3_stmt*>, TextHash, std::equal_to<>> _keptStatements;
    std::size_t _idleStatements = 0;
    TransactionMode _mode = TransactionMode::None;
    int _logPages = 0;
    std::function<void(bool)> _handOff;
};

// BEGIN IMMEDIATE .. COMMIT under the write gate; rolls back when left without commit (an
// exception on the way). Inside another write transaction it joins that one, which commits.
class WriteTransaction {
public:
    explicit WriteTransaction(Database& db);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;
    void commit();

private:
    Database& _db;
    std::unique_lock<std::mutex> _gate;
    bool _joined = false;
    bool _done = false;
};

// One snapshot for every statement of a read: a list and its lines agree even while sales are
// being written. A statement that would write fails inside it, so a reading route cannot write by
// mistake.
class ReadTransaction {
public:
    explicit ReadTransaction(Database& db);
    ~ReadTransaction();
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    Database& _db;
};

} // namespace backend
