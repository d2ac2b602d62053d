#include "idempotency.h"

#include "api_values.h"
#include "routes.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <ctime>
#include <set>
#include <tuple>
#include <vector>

namespace backend {

namespace {

// What a key may be, after the name of the field that failed it.
constexpr std::string_view keyRule = " tidak valid (1-128 huruf, angka, '-' atau '_')";

// The fingerprint of a key settled as void: no request has it (theirs are hex digits).
constexpr std::string_view voidFingerprint = "void";

bool validKey(std::string_view key)
{
    if (key.empty() || key.size() > 128) return false;
    for (const char c : key)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
    return true;
}

// The key is only letters, digits, "-" and "_": it goes into the header as it came.
QByteArray keyHeader(std::string_view key)
{
    return "Idempotency-Key: " + QByteArray(key.data(), qsizetype(key.size())) + "\r\n";
}

void forgetExpiredKeys(Database& db)
{
    db.prepare("DELETE FROM idempotency_keys WHERE kept_at < ?")
        .bindInt(1, std::int64_t(std::time(nullptr)) - IdempotentWrite::keptSeconds)
        .run();
}

// Texts go in with their length, so that no two different values write the same bytes.
void appendText(std::string& out, std::string_view text)
{
    out += std::to_string(text.size());
    out += ':';
    out += text;
}

// A number by its value: 5000 and 5000.0 are one number, as every column reads them.
void appendNumber(std::string& out, const Json& value)
{
    char digits[32];
    char* end = digits;
    if (value.is_number_unsigned()) {
        end = std::to_chars(digits, digits + sizeof digits, value.get<std::uint64_t>()).ptr;
    } else if (value.is_number_integer()) {
        end = std::to_chars(digits, digits + sizeof digits, value.get<std::int64_t>()).ptr;
    } else if (const double real = value.get<double>(); std::trunc(real) == real && std::fabs(real) < 9.2e18) {
        end = std::to_chars(digits, digits + sizeof digits, static_cast<std::int64_t>(real)).ptr;
    } else {
        end = std::to_chars(digits, digits + sizeof digits, real).ptr;
    }
    out.append(digits, end);
    out += ';';
}

// The parsed body in one form whatever its spacing, key order or way of writing a number.
void appendCanonical(std::string& out, const Json& value)
{
    switch (value.type()) {
    case Json::value_t::object: {
        std::vector<const Json::object_t::value_type*> members;
        for (const auto& member : value.get_ref<const Json::object_t&>()) members.push_back(&member);
        std::sort(members.begin(), members.end(), [](auto* a, auto* b) { return a->first < b->first; });
        out += '{';
        for (const auto* member : members) {
            appendText(out, member->first);
            appendCanonical(out, member->second);
        }
        out += '}';
        break;
    }
    case Json::value_t::array:
        out += '[';
        for (const Json& element : value) appendCanonical(out, element);
        out += ']';
        break;
    case Json::value_t::string:
        out += 's';
        appendText(out, value.get_ref<const std::string&>());
        break;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        out += 'n';
        appendNumber(out, value);
        break;
    case Json::value_t::boolean: out += value.get<bool>() ? 't' : 'f'; break;
    default: out += 'z'; break;
    }
}

// Marks the fingerprints made from the whole request; those kept before it are the legacy form.
constexpr std::string_view fingerprintVersion = "2:";

// The request as its handler sees it: the query decoded into its parameters (their order and
// percent-encoding do not count), the body parsed.
std::string fingerprintOf(std::string_view method, std::string_view path, const QueryMap& query, const Json& body)
{
    std::string text;
    appendText(text, method);
    appendText(text, path);
    text += '?';
    for (const auto& [name, value] : query) {
        appendText(text, name);
        appendText(text, value);
    }
    text += '\n';
    appendCanonical(text, body);
    const QByteArray hash = QCryptographicHash::hash(QByteArrayView(text.data(), qsizetype(text.size())),
                                                     QCryptographicHash::Sha256);
    return std::string(fingerprintVersion) + hash.toHex().toStdString();
}

// The form kept before the query counted: keys kept then still answer their true repeats.
std::string legacyFingerprintOf(std::string_view method, std::string_view path, const Json& body)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView(method.data(), qsizetype(method.size())));
    hash.addData(QByteArrayView(" ", 1));
    hash.addData(QByteArrayView(path.data(), qsizetype(path.size())));
    hash.addData(QByteArrayView("\n", 1));
    const std::string text = body.dump(-1, ' ', false, Json::error_handler_t::replace);
    hash.addData(QByteArrayView(text.data(), qsizetype(text.size())));
    return hash.result().toHex().toStdString();
}

std::optional<std::int64_t> idOf(const Json& object, const char* key)
{
    if (!object.is_object()) return std::nullopt;
    const auto found = object.find(key);
    return found == object.end() ? std::nullopt : asInteger(*found);
}

// The account the request names and the branches it touches (",3,5,"), which a branch reset
// looks at to drop the answers of what it removed.
std::pair<std::optional<std::int64_t>, std::string> scopeOf(const QueryMap& query, const Json& body)
{
    auto fromQuery = [&](const char* key) -> std::optional<std::int64_t> {
        const std::string* text = queryValue(query, key);
        return text ? parseStrictId(*text) : std::nullopt;
    };
    const Json noHalf;
    const Json& outgoing = body.is_object() && body.contains("outgoing") ? body["outgoing"] : noHalf;
    const Json& incoming = body.is_object() && body.contains("incoming") ? body["incoming"] : noHalf;
    std::optional<std::int64_t> account = idOf(body, "user_id");
    if (!account) account = fromQuery("user_id");
    if (!account) account = idOf(outgoing, "user_id");
    std::set<std::int64_t> branches;
    for (const auto branch :
         {idOf(body, "branch_id"), fromQuery("branch_id"), idOf(outgoing, "branch_id"), idOf(incoming, "branch_id")})
        if (branch) branches.insert(*branch);
    std::string named;
    for (const auto branch : branches) named += ',' + std::to_string(branch);
    if (!named.empty()) named += ',';
    return {account, named};
}

} // namespace

void createIdempotencySchema(Database& db)
{
    db.exec("CREATE TABLE IF NOT EXISTS idempotency_keys (key TEXT PRIMARY KEY, fingerprint TEXT NOT NULL, "
            "status INTEGER NOT NULL, answer BLOB NOT NULL, kept_at INTEGER NOT NULL, user_id INTEGER, "
            "branches TEXT);"
            "CREATE INDEX IF NOT EXISTS idempotency_keys_kept ON idempotency_keys (kept_at);");
    // A table kept by an earlier version gets the columns; its keys name no account, and no reset drops them.
    for (const auto& [name, type] : {std::pair{"user_id", "INTEGER"}, std::pair{"branches", "TEXT"}})
        if (db.scalar("SELECT COUNT(*) FROM pragma_table_info('idempotency_keys') WHERE name = ?", name) == 0)
            db.exec((std::string("ALTER TABLE idempotency_keys ADD COLUMN ") + name + " " + type).c_str());
}

void forgetKeptAnswers(Database& db, std::int64_t userId, std::int64_t branchId, bool withAccount)
{
    db.prepare("DELETE FROM idempotency_keys WHERE user_id = ? AND (branches = ? OR (? AND branches IS NULL))")
        .bindInt(1, userId)
        .bindText(2, "," + std::to_string(branchId) + ",")
        .bindInt(3, withAccount ? 1 : 0)
        .run();
}

IdempotentWrite::IdempotentWrite(Database& db, std::string_view key, std::string_view method, std::string_view path,
                                 const QueryMap& query, const Json& body)
    : _db(db), _method(method), _path(path), _body(body)
{
    if (key.empty()) return;
    if (!validKey(key)) refuse(400, "Idempotency-Key" + std::string(keyRule));
    _key = key;
    _fingerprint = fingerprintOf(method, path, query, body);
    std::tie(_account, _branches) = scopeOf(query, body);
}

bool IdempotentWrite::_sameRequest(std::string_view kept) const
{
    if (kept == _fingerprint) return true;
    return !kept.starts_with(fingerprintVersion) && kept == legacyFingerprintOf(_method, _path, _body);
}

std::optional<HttpReply> IdempotentWrite::earlierReply() const
{
    if (_key.empty()) return std::nullopt;
    // A key kept longer than its time is gone, even before the next keep() deletes it.
    auto statement = _db.prepare(
        "SELECT fingerprint, status, answer FROM idempotency_keys WHERE key = ? AND kept_at >= ?");
    statement.bindText(1, _key).bindInt(2, std::int64_t(std::time(nullptr)) - keptSeconds);
    if (!statement.step()) return std::nullopt;
    if (statement.columnTextView(0) == voidFingerprint)
        refuse(409, "Permintaan ini sudah dinyatakan tidak tersimpan; kirim dengan Idempotency-Key baru.");
    if (!_sameRequest(statement.columnTextView(0)))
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
    forgetExpiredKeys(_db);
    auto insert = _db.prepare("INSERT INTO idempotency_keys (key, fingerprint, status, answer, kept_at, user_id, "
                              "branches) VALUES (?, ?, ?, ?, ?, ?, ?)");
    insert.bindText(1, _key)
        .bindText(2, _fingerprint)
        .bindInt(3, reply.status)
        .bindText(4, std::string_view(reply.body.constData(), std::size_t(reply.body.size())))
        .bindInt(5, std::time(nullptr));
    if (_account) insert.bindInt(6, *_account);
    else insert.bindNull(6);
    if (_branches.empty()) insert.bindNull(7);
    else insert.bindText(7, _branches);
    insert.run();
}

void IdempotentWrite::markKept(HttpReply& reply, bool replayed) const
{
    if (_key.empty()) return;
    reply.headers += keyHeader(_key);
    if (replayed) reply.headers += "Idempotent-Replayed: true\r\n";
}

// A write whose answer was lost may still wait for its turn while this runs; taking the same turn,
// the answer holds for good: "stored" was stored, and after "void" no write with the key ever is.
Json settleIdempotencyKey(RouteCall& call)
{
    const Json& body = requireObject(call.body);
    const auto given = body.find("key");
    if (given == body.end() || given->is_null() || *given == "") refuse(400, "key wajib diisi");
    if (!given->is_string()) refuse(400, "Nilai tidak valid untuk key");
    const std::string& key = given->get_ref<const std::string&>();
    if (!validKey(key)) refuse(400, "key" + std::string(keyRule));
    forgetExpiredKeys(call.db);
    Json data = Json::object();
    call.headers += keyHeader(key);
    {
        auto kept = call.db.prepare("SELECT fingerprint, status, answer FROM idempotency_keys WHERE key = ?");
        kept.bindText(1, key);
        if (kept.step()) {
            if (kept.columnTextView(0) == voidFingerprint) {
                data["state"] = "void";
                return data;
            }
            data["state"] = "stored";
            data["status"] = kept.columnInt(1);
            const std::string_view answer = kept.columnTextView(2);
            Json parsed = Json::parse(answer.begin(), answer.end(), nullptr, false);
            // Every kept answer is JSON; should one not be, it goes as its text rather than not at all.
            data["answer"] = parsed.is_discarded() ? Json(std::string(answer)) : std::move(parsed);
            return data;
        }
    }
    call.db
        .prepare("INSERT INTO idempotency_keys (key, fingerprint, status, answer, kept_at, user_id, branches) "
                 "VALUES (?, ?, 0, '', ?, NULL, NULL)")
        .bindText(1, key)
        .bindText(2, voidFingerprint)
        .bindInt(3, std::time(nullptr))
        .run();
    data["state"] = "void";
    return data;
}

} // namespace backend
