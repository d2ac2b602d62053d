#include "database.h"

#include <sqlite3.h>

namespace backend {

namespace {

[[noreturn]] void fail(sqlite3* db, const std::string& what)
{
    throw DatabaseError(what + ": " + (db ? sqlite3_errmsg(db) : "no database"));
}

} // namespace

Statement::Statement(sqlite3* db, std::string_view sql)
    : _db(db)
{
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &_stmt, nullptr) != SQLITE_OK)
        fail(db, "prepare");
}

Statement::~Statement()
{
    if (_stmt) sqlite3_finalize(_stmt);
}

Statement::Statement(Statement&& other) noexcept
    : _db(other._db), _stmt(other._stmt)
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

bool Statement::step()
{
    const int rc = sqlite3_step(_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(_db, "step");
}

void Statement::run()
{
    while (step()) {
    }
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

Database::Database(const std::string& path)
{
    if (sqlite3_open_v2(path.c_str(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        std::string message = "cannot open " + path + ": " + (_db ? sqlite3_errmsg(_db) : "out of memory");
        sqlite3_close(_db);
        _db = nullptr;
        throw DatabaseError(message);
    }
    sqlite3_busy_timeout(_db, 5000);
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
}

Database::~Database()
{
    sqlite3_close(_db);
}

Statement Database::prepare(std::string_view sql)
{
    return Statement(_db, sql);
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

WriteTransaction::WriteTransaction(Database& db)
    : _db(db)
{
    _db.exec("BEGIN IMMEDIATE");
}

WriteTransaction::~WriteTransaction()
{
    if (!_done) {
        try {
            _db.exec("ROLLBACK");
        } catch (...) {
        }
    }
}

void WriteTransaction::commit()
{
    _db.exec("COMMIT");
    _done = true;
}

} // namespace backend
