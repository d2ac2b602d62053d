/*
 * Turns one request into a reply. parseFormQuery and parseRequestBody read the query and the body.
 * handle finds the route and runs its handler inside a read snapshot, inside a write transaction,
 * or with no transaction, then wraps the result or any refusal in the success/data/message
 * envelope. Writes pass through IdempotentWrite, so a repeated key gets its earlier reply, and the
 * reply is kept inside the same transaction as the writes. The static routeKind, isQuick and
 * isBigRead sort a request by its route, query and size without touching the database. serveUpload
 * answers image files by name from the uploads directory.
 */
#include "api.h"

#include "idempotency.h"
#include "passwords.h"
#include "plain_json.h"
#include "routes.h"
#include "sales_narrowing.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cstdio>
#include <set>

namespace backend {

namespace {

QByteArray envelope(bool success, const Json& data, const std::string& message)
{
    Json reply = Json::object();
    reply["success"] = success;
    reply["data"] = data;
    reply["message"] = message;
    // With the replace handler, invalid UTF-8 in any string is substituted rather than thrown, so
    // an envelope is produced even for bad text.
    return QByteArray::fromStdString(reply.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// Whether brackets outside strings nest deeper than limit; a scan of the bytes, cheaper than a
// parser callback on every value.
bool nestsDeeperThan(const QByteArray& text, int limit)
{
    int depth = 0;
    bool inString = false;
    // A backslash inside a string skips the byte after it, so an escaped quote does not end the
    // string. Brackets inside strings never count: for {"a":"[[["} the depth stays at 1.
    for (const char *c = text.constData(), *end = c + text.size(); c < end; ++c) {
        if (inString) {
            if (*c == '\\') ++c;
            else if (*c == '"') inString = false;
        } else if (*c == '"') {
            inString = true;
        } else if (*c == '[' || *c == '{') {
            if (++depth > limit) return true;
        } else if (*c == ']' || *c == '}') {
            // A stray closer only lowers the depth, even below zero; the parser then rejects the
            // unbalanced text.
            --depth;
        }
    }
    return false;
}

} // namespace

QueryMap parseFormQuery(const QByteArray& encodedQuery)
{
    QueryMap query;
    for (const QByteArray& pair : encodedQuery.split('&')) {
        // Empty pairs, as in "a=1&&b=2" or a trailing "&", are skipped.
        if (pair.isEmpty()) continue;
        const auto equals = pair.indexOf('=');
        auto decode = [](QByteArray part) {
            // The plus is turned into a blank before percent-decoding, so "%2B" still yields a
            // literal plus: "a+b%2Bc" reads as "a b+c".
            part.replace('+', ' ');
            return QByteArray::fromPercentEncoding(part).toStdString();
        };
        // "x" and "x=" both give x the empty value.
        if (equals < 0) query[decode(pair)] = std::string();
        else query[decode(pair.left(equals))] = decode(pair.mid(equals + 1));
    }
    return query;
}

Json parseRequestBody(const std::string& method, const QByteArray& body)
{
    // Other methods get null rather than an object, so a handler can tell that no body applies.
    if (method != "POST" && method != "PUT") return nullptr;
    // A body of only whitespace counts as an empty object.
    if (body.trimmed().isEmpty()) return Json::object();
    // A sale's body, and most others, read without the general parser and the depth scan.
    if (Json plain;
        readPlainJson(std::string_view(body.constData(), std::size_t(body.size())), Api::maxJsonDepth, plain))
        return plain;
    // Only reached when readPlainJson declined the body. The byte scan runs first, so a deep body
    // is refused before the recursive parser ever sees it.
    if (nestsDeeperThan(body, Api::maxJsonDepth))
        refuse(400, "Body JSON bersarang terlalu dalam (maks. " + std::to_string(Api::maxJsonDepth) + " tingkat)");
    // With exceptions off, a syntax error yields a discarded value instead of a throw, which
    // becomes a 400 here rather than a 500 from the generic catch in handle.
    Json parsed = Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    if (parsed.is_discarded()) refuse(400, "Body bukan JSON yang valid");
    return parsed;
}

Api::Api(Database& db, QString uploadsDir, std::shared_ptr<FailedSignIns> failedSignIns, ApiLimits limits)
    : _db(db), _failedSignIns(failedSignIns ? std::move(failedSignIns) : std::make_shared<FailedSignIns>()),
      _uploadsDir(std::move(uploadsDir)), _limits(limits)
{
    // With an empty directory nothing is created.
    if (!_uploadsDir.isEmpty()) QDir().mkpath(_uploadsDir);
}

RouteKind Api::routeKind(const std::string& method, const std::string& path)
{
    return routeKind(matchRoute(method, path), method);
}

RouteKind Api::routeKind(const Route* route, const std::string& method)
{
    if (route) return route->kind;
    return method == "GET" || method == "HEAD" ? RouteKind::Read : RouteKind::Write;
}

bool Api::isQuick(const Route* route, std::string_view path, const QueryMap& query, qsizetype bodySize)
{
    // A body over 64 KiB, an unknown route and a Slow route are never quick, whatever the route's
    // Quick value.
    if (bodySize > maxQuickBodyBytes || !route || route->kind == RouteKind::Slow) return false;
    switch (route->quick) {
    case Quick::No:
    case Quick::Scan: return false;
    case Quick::Yes: return true;
    case Quick::OpenTable: return queryValue(query, "table_name") != nullptr;
    case Quick::FewRows: {
        static const std::set<std::string, std::less<>> fewRows{"tables",        "payment_methods", "sales_types",
                                                                "categories",    "modifiers",       "promos",
                                                                "roles",         "branches",        "employees",
                                                                "saved_printers"};
        // The transparent comparator lets count take the string_view without building a
        // std::string.
        return fewRows.count(path) > 0; // the pattern is "{resource}": the path is the resource
    }
    }
    return false;
}

bool Api::isBigRead(const Route* route, const QueryMap& query)
{
    if (!route || route->kind != RouteKind::Read) return false;
    if (route->quick == Quick::OpenTable) {
        if (queryValue(query, "table_name")) return false;
        // A page of the newest sales near the newest. A larger page costs what the period's whole
        // list does, so does a page far back (the sales before it are read through), and named
        // customers' sales are sorted after, however many they are; a back end that answers only
        // the protocol sends them all.
        const std::string* limit = queryValue(query, "limit");
        const std::string* offset = queryValue(query, "offset");
        // A missing or non-numeric limit gives no row count, so the request falls through to the
        // time check below. A missing offset counts as 0. For example, limit=100&offset=0 is a
        // small page unless customer_names is present or protocolOnly() holds.
        const auto rows = limit ? parseStrictId(*limit) : std::nullopt;
        const auto skipped = offset ? parseStrictId(*offset) : std::optional<std::int64_t>(0);
        if (rows && *rows <= maxSmallPage && skipped && *skipped <= maxSmallSkip && !queryValue(query, "customer_names")
            && !protocolOnly())
            return false;
    } else if (route->quick != Quick::Scan) {
        return false;
    }
    // A day at most (today's orders, the minutes an unclear sale is looked for in) is a till's
    // read; 25 hours, so that a day with a clock change counts as one.
    const std::string* start = queryValue(query, "start");
    const std::string* end = queryValue(query, "end");
    const auto from = start ? parseTime(*start) : std::nullopt;
    const auto to = end ? parseTime(*end) : std::nullopt;
    // A missing or unreadable start or end counts as big. A span from midnight to the next
    // midnight is 86,400 s, within the 90,000 s allowed, so it is not big; two days are.
    return !from || !to || from->secsTo(*to) > 25 * 3600;
}

HttpReply Api::handle(const std::string& method, const std::string& path, const QueryMap& query, const QByteArray& body,
                      std::string_view idempotencyKey)
{
    HttpReply reply;
    const auto parts = splitPath(path);
    Json parsed;
    // Built before the try so that the ApiError handler can still read its replyDelay.
    RouteCall call{_db, parts, query, parsed, *_failedSignIns, _uploadsDir, _publicBase, _limits, 200, {}, {}, {}};
    try {
        // Parsed inside the try, so a malformed or too-deep body becomes a 400 envelope.
        parsed = parseRequestBody(method, body);
        const Route& route = findRoute(method, path);
        Json data;
        switch (route.kind) {
        case RouteKind::Read: {
            // The read begins here and is ended by the destructor, also when the handler throws.
            ReadTransaction snapshot(_db);
            data = route.handler(call);
            break;
        }
        case RouteKind::Write: {
            // If anything below throws, or a return leaves it uncommitted, the destructor rolls
            // back. A refusal therefore stores nothing, and neither does an early return with an
            // earlier reply.
            WriteTransaction transaction(_db);
            // The question about a key is no write to keep under a key: a key sent with it is ignored.
            const std::string_view key = route.handler == settleIdempotencyKey ? std::string_view() : idempotencyKey;
            const IdempotentWrite once(_db, key, method, path, query, parsed);
            // A key already answered returns the stored reply before the handler runs, so the
            // write is not repeated.
            if (std::optional<HttpReply> earlier = once.earlierReply()) return *earlier;
            data = route.handler(call);
            reply.status = call.status;
            reply.body = call.rawReply.isNull() ? envelope(true, data, "Berhasil") : std::move(call.rawReply);
            // The reply is kept before the commit, so the handler's writes and the kept reply are
            // committed together. markKept follows the commit.
            once.keep(reply);
            transaction.commit();
            reply.headers = std::move(call.headers);
            once.markKept(reply, false);
            return reply;
        }
        // Slow routes open no transaction here.
        case RouteKind::Slow: data = route.handler(call); break;
        }
        reply.status = call.status;
        reply.body = call.rawReply.isNull() ? envelope(true, data, "Berhasil") : std::move(call.rawReply);
        reply.headers = std::move(call.headers);
    } catch (const ApiError& error) {
        reply.status = error.status;
        reply.body = envelope(false, nullptr, error.message);
        // Only refusals carry the handler's replyDelay. The two catches below log the detail to
        // stderr and answer a generic 500.
        reply.delay = call.replyDelay;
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

HttpReply Api::serveUpload(const std::string& name) const
{
    // Anchored at both ends, the pattern admits no slash and no "..", so only files directly in
    // the uploads directory can be served.
    static const QRegularExpression pattern(
        QStringLiteral("^(profile|logo|menu)-[0-9]{1,18}-[0-9a-f]{32}\\.(png|jpg|gif)$"));
    HttpReply reply;
    const QString fileName = QString::fromStdString(name);
    const auto match = pattern.match(fileName);
    QFile file(QDir(_uploadsDir).filePath(fileName));
    // A name that does not match and a file that cannot be opened get the same 404.
    if (!match.hasMatch() || !file.open(QIODevice::ReadOnly)) {
        reply.status = 404;
        reply.body = envelope(false, nullptr, "Gambar tidak ditemukan");
        return reply;
    }
    // Capture 2 is the extension and decides the content type.
    const QString extension = match.captured(2);
    reply.contentType = extension == QLatin1String("png")   ? "image/png"
                        : extension == QLatin1String("jpg") ? "image/jpeg"
                                                            : "image/gif";
    reply.body = file.readAll();
    return reply;
}

} // namespace backend
