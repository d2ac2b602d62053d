#include "database.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace backend {

namespace {

[[noreturn]] void fail(sqlite3* db, const std::string& what)
{
    throw DatabaseError(what + ": " + (db ? sqlite3_errmsg(db) : "no database"));
}

// How long a statement waits for a lock another connection holds.
constexpr std::chrono::milliseconds busyTimeout{5000};
// One checkpoint at a time, as SQLite allows: a passive copy while another runs is left to that
// one, and starting the log over waits for it within its patience.
std::mutex checkpointTurns;

} // namespace

// Enough for every fixed statement and the usual column sets of partial updates.
constexpr std::size_t maxIdleStatements = 256;
// Texts with a place for their idle statements; a text beyond them is prepared for each use.
constexpr std::size_t maxKeptTexts = 1024;

Statement::Statement(Database& owner, sqlite3* db, sqlite3_stmt* stmt, std::vector<sqlite3_stmt*>* home)
    : _owner(&owner), _db(db), _stmt(stmt), _home(home)
{
}

Statement::~Statement()
{
    if (_stmt) _owner->release(_stmt, _home);
}

Statement::Statement(Statement&& other) noexcept
    : _owner(other._owner), _db(other._db), _stmt(other._stmt), _home(other._home)
{
    other._stmt = nullptr;
}

Statement& Statement::bind(int index, const Json& value)
{
    int rc = SQLITE_OK;
    if (value.is_null()) {
        rc = sqlite3_bind_null(_stmt, index);
    } else if (value.is_boolean()) {
        rc = sqlite3_bind_int64(_stmt, index, value.get<bool>() ? 1 : 0);
    } else if (value.is_number_integer()) {
        rc = sqlite3_bind_int64(_stmt, index, value.get<std::int64_t>());
    } else if (value.is_number_float()) {
        rc = sqlite3_bind_double(_stmt, index, value.get<double>());
    } else if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        rc = sqlite3_bind_text(_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    } else {
        throw DatabaseError("cannot bind a JSON " + std::string(value.type_name()));
    }
    if (rc != SQLITE_OK) fail(_db, "bind");
    return *this;
}

Statement& Statement::bindInt(int index, std::int64_t value)
{
    if (sqlite3_bind_int64(_stmt, index, value) != SQLITE_OK) fail(_db, "bind");
    return *this;
}

Statement& Statement::bindText(int index, std::string_view value)
{
    if (sqlite3_bind_text(_stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        fail(_db, "bind");
    return *this;
}

Statement& Statement::bindNull(int index)
{
    if (sqlite3_bind_null(_stmt, index) != SQLITE_OK) fail(_db, "bind");
    return *this;
}

int Statement::timesPreparedAgain() const
{
    return sqlite3_stmt_status(_stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
}

bool Statement::step()
{
    // A read's guard. (PRAGMA query_only would do it too, but setting it expires every statement
    // the connection keeps, so the request after each read would prepare its statements anew.)
    if (_owner->_mode == TransactionMode::Read && !sqlite3_stmt_readonly(_stmt))
        throw DatabaseError("a write inside a read-only request");
    const int rc = sqlite3_step(_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(_db, "step");
}

void Statement::run()
{
    while (step()) {}
}

void Statement::reset()
{
    sqlite3_reset(_stmt);
    sqlite3_clear_bindings(_stmt);
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(_stmt, column) == SQLITE_NULL;
}

std::int64_t Statement::columnInt(int column) const
{
    return sqlite3_column_int64(_stmt, column);
}

double Statement::columnReal(int column) const
{
    return sqlite3_column_double(_stmt, column);
}

std::string Statement::columnText(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(_stmt, column));
    if (!text) return {};
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(_stmt, column)));
}

std::string_view Statement::columnTextView(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(_stmt, column));
    if (!text) return {};
    return {text, static_cast<std::size_t>(sqlite3_column_bytes(_stmt, column))};
}

Database::Database(const std::string& path, std::shared_ptr<std::mutex> writeGate)
    : _writeGate(writeGate ? std::move(writeGate) : std::make_shared<std::mutex>())
{
    if (sqlite3_open_v2(path.c_str(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK) {
        std::string message = "cannot open " + path + ": " + (_db ? sqlite3_errmsg(_db) : "out of memory");
        sqlite3_close(_db);
        _db = nullptr;
        throw DatabaseError(message);
    }
    sqlite3_busy_timeout(_db, int(busyTimeout.count()));
    exec("PRAGMA journal_mode=WAL");
    // The log is on the disk before a commit returns, and so before its answer goes: a power cut
    // or a crash of the system keeps every write that was answered.
    exec("PRAGMA synchronous=FULL");
}

void Database::boundLog(int pages, std::function<void(bool startOver)> handOff)
{
    _logPages = std::max(1, pages);
    _handOff = std::move(handOff);
    const std::int64_t pageSize = scalar("PRAGMA page_size").value_or(4096);
    exec(("PRAGMA journal_size_limit=" + std::to_string(_logPages * pageSize)).c_str());
    sqlite3_wal_hook(
        _db,
        [](void* self, sqlite3*, const char*, int logPages) {
            static_cast<Database*>(self)->_afterCommit(logPages);
            return SQLITE_OK;
        },
        this);
}

void Database::_afterCommit(int logPages)
{
    const bool startOver = logPages >= 4 * std::int64_t(_logPages);
    if (!startOver && logPages < _logPages) return;
    _handOff(startOver);
}

void Database::checkpoint()
{
    std::unique_lock turn(checkpointTurns, std::try_to_lock);
    if (!turn) return; // another copy runs: it would only hold this thread
    const int rc = sqlite3_wal_checkpoint_v2(_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    // Busy: reads kept part of the log, which the next commit's copy goes on with.
    if (rc != SQLITE_OK && rc != SQLITE_BUSY) std::fprintf(stderr, "checkpoint: %s\n", sqlite3_errmsg(_db));
}

std::unique_lock<std::mutex> Database::takeCheckpointTurn()
{
    return std::unique_lock(checkpointTurns);
}

bool Database::startLogOver(std::chrono::milliseconds patience)
{
    std::lock_guard gate(*_writeGate);
    const auto giveUp = std::chrono::steady_clock::now() + patience;
    // A copy in progress waits for the disk, and the writes would wait with it: past the patience
    // the log is left to a later try, as when a read outlasts it.
    std::unique_lock turn(checkpointTurns, std::defer_lock);
    while (!turn.try_lock()) {
        if (std::chrono::steady_clock::now() >= giveUp) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // SQLite's own wait for readers asks for the same read slot over and over, which reads that
    // overlap without a gap never leave free. Each try here looks afresh: once the reads that
    // began before the last commit are done, the log is copied whole, and the reads after that
    // leave it alone, so only the reads in flight are waited for, never those that follow.
    sqlite3_busy_timeout(_db, 0);
    int rc = SQLITE_BUSY;
    while ((rc = sqlite3_wal_checkpoint_v2(_db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr)) == SQLITE_BUSY
           && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    sqlite3_busy_timeout(_db, int(busyTimeout.count()));
    // Busy still: a read longer than the patience; a later commit tries again.
    if (rc != SQLITE_OK && rc != SQLITE_BUSY) std::fprintf(stderr, "checkpoint: %s\n", sqlite3_errmsg(_db));
    return rc == SQLITE_OK;
}

Database::~Database()
{
    for (const auto& [sql, idle] : _keptStatements)
        for (sqlite3_stmt* stmt : idle) sqlite3_finalize(stmt);
    sqlite3_close(_db);
}

Statement Database::prepare(std::string_view sql)
{
    auto it = _keptStatements.find(sql);
    if (it != _keptStatements.end() && !it->second.empty()) {
        sqlite3_stmt* stmt = it->second.back();
        it->second.pop_back();
        --_idleStatements;
        return Statement(*this, _db, stmt, &it->second);
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(_db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr)
        != SQLITE_OK)
        fail(_db, "prepare");
    if (!stmt) throw DatabaseError("prepare: empty statement");
    if (it == _keptStatements.end() && _keptStatements.size() < maxKeptTexts)
        it = _keptStatements.try_emplace(std::string(sql)).first;
    return Statement(*this, _db, stmt, it == _keptStatements.end() ? nullptr : &it->second);
}

void Database::release(sqlite3_stmt* stmt, std::vector<sqlite3_stmt*>* home)
{
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (!home || _idleStatements >= maxIdleStatements) {
        sqlite3_finalize(stmt);
        return;
    }
    home->push_back(stmt);
    ++_idleStatements;
}

void Database::exec(const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw DatabaseError(message);
    }
}

std::int64_t Database::lastInsertId() const
{
    return sqlite3_last_insert_rowid(_db);
}

int Database::changes() const
{
    return sqlite3_changes(_db);
}

WriteTransaction::WriteTransaction(Database& db) : _db(db)
{
    if (_db._mode == TransactionMode::Write) {
        _joined = true;
        return;
    }
    if (_db._mode == TransactionMode::Read) throw DatabaseError("a write inside a read-only request");
    _gate = std::unique_lock(*_db._writeGate);
    _db.prepare("BEGIN IMMEDIATE").run();
    _db._mode = TransactionMode::Write;
}

WriteTransaction::~WriteTransaction()
{
    if (_joined || _done) return;
    try {
        _db.exec("ROLLBACK");
    } catch (...) {
    }
    _db._mode = TransactionMode::None;
}

void WriteTransaction::commit()
{
    if (_joined || _done) return;
    _db.prepare("COMMIT").run();
    _done = true;
    _db._mode = TransactionMode::None;
}

ReadTransaction::ReadTransaction(Database& db) : _db(db)
{
    if (_db._mode != TransactionMode::None) throw DatabaseError("a read transaction inside another");
    // Kept prepared like every statement: a small read is not much more than these two.
    _db.prepare("BEGIN").run();
    _db._mode = TransactionMode::Read;
}

ReadTransaction::~ReadTransaction()
{
    try {
        _db.prepare("COMMIT").run();
    } catch (...) {
        try {
            _db.exec("ROLLBACK");
        } catch (...) {
        }
    }
    _db._mode = TransactionMode::None;
}

} // namespace backend
