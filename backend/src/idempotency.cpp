#include "idempotency.h"

#include "api_values.h"

#include <QCryptographicHash>

#include <cctype>
#include <ctime>

namespace backend {

namespace {

bool validKey(std::string_view key)
{
    if (key.empty() || key.size() > 128) return false;
    for (const char c : key)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
    return true;
}

std::string fingerprintOf(std::string_view method, std::string_view path, const Json& body)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView(method.data(), qsizetype(method.size())));
    hash.addData(QByteArrayView(" ", 1));
    hash.addData(QByteArrayView(path.data(), qsizetype(path.size())));
    hash.addData(QByteArrayView("\n", 1));
    // The parsed body: the same values in other spacing are the same request.
    const std::string text = body.dump(-1, ' ', false, Json::error_handler_t::replace);
    hash.addData(QByteArrayView(text.data(), qsizetype(text.size())));
    return hash.result().toHex().toStdString();
}

} // namespace

void createIdempotencySchema(Database& db)
{
    db.exec("CREATE TABLE IF NOT EXISTS idempotency_keys (key TEXT PRIMARY KEY, fingerprint TEXT NOT NULL, "
            "status INTEGER NOT NULL, answer BLOB NOT NULL, kept_at INTEGER NOT NULL);"
            "CREATE INDEX IF NOT EXISTS idempotency_keys_kept ON idempotency_keys (kept_at);");
}

IdempotentWrite::IdempotentWrite(Database& db, std::string_view key, std::string_view method, std::string_view path,
                                 const Json& body)
    : _db(db)
{
    if (key.empty()) return;
    if (!validKey(key)) refuse(400, "Idempotency-Key tidak valid (1-128 huruf, angka, '-' atau '_')");
    _key = key;
    _fingerprint = fingerprintOf(method, path, body);
}

std::optional<HttpReply> IdempotentWrite::earlierReply() const
{
    if (_key.empty()) return std::nullopt;
    auto statement = _db.prepare("SELECT fingerprint, status, answer FROM idempotency_keys WHERE key = ?");
    statement.bindText(1, _key);
    if (!statement.step()) return std::nullopt;
    if (statement.columnTextView(0) != _fingerprint)
        refuse(422, "Idempotency-Key ini sudah dipakai untuk permintaan lain");
    HttpReply reply;
    reply.status = int(statement.columnInt(1));
    const std::string_view answer = statement.columnTextView(2);
    reply.body = QByteArray(answer.data(), qsizetype(answer.size()));
    markKept(reply, true);
    return reply;
}

void IdempotentWrite::keep(const HttpReply& reply) const
{
    if (_key.empty()) return;
    const std::int64_t now = std::time(nullptr);
    _db.prepare("DELETE FROM idempotency_keys WHERE kept_at < ?").bindInt(1, now - keptSeconds).run();
    _db.prepare("INSERT INTO idempotency_keys (key, fingerprint, status, answer, kept_at) VALUES (?, ?, ?, ?, ?)")
        .bindText(1, _key)
        .bindText(2, _fingerprint)
        .bindInt(3, reply.status)
        .bindText(4, std::string_view(reply.body.constData(), std::size_t(reply.body.size())))
        .bindInt(5, now)
        .run();
}

void IdempotentWrite::markKept(HttpReply& reply, bool replayed) const
{
    if (_key.empty()) return;
    // The key is only letters, digits, "-" and "_": it goes into the header as it came.
    reply.headers += "Idempotency-Key: " + QByteArray::fromStdString(_key) + "\r\n";
    if (replayed) reply.headers += "Idempotent-Replayed: true\r\n";
}

} // namespace backend
