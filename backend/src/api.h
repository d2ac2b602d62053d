#pragma once

#include "api_values.h"
#include "database.h"
#include "http_message.h"
#include "routes.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <string>

namespace backend {

class FailedSignIns;

// Reads a form-encoded query ("+" is a blank, a key alone has the empty value; the last of a
// repeated key wins).
QueryMap parseFormQuery(const QByteArray& encodedQuery);

// POST and PUT carry a JSON body (none reads as an empty object); nesting is limited before
// parsing, so that nothing can copy or print a deep value recursively. Refuses with ApiError.
Json parseRequestBody(const std::string& method, const QByteArray& body);

// The endpoint script: answers one request with the {"success", "data", "message"} envelope.
// Knows nothing of sockets, so it runs the same behind the HTTP server and in a test.
class Api {
public:
    Api(Database& db, QString uploadsDir, std::shared_ptr<FailedSignIns> failedSignIns = nullptr,
        ApiLimits limits = {});

    // As the route table says; a path it does not know by its method: GET and HEAD read, the rest write.
    static RouteKind routeKind(const std::string& method, const std::string& path);

    // route: as matchRoute() found it for the method and path, or none.
    static RouteKind routeKind(const Route* route, const std::string& method);
    // Whether the request may run on the socket's thread (see Quick); large bodies may not.
    static bool isQuick(const Route* route, std::string_view path, const QueryMap& query, qsizetype bodySize);
    static constexpr qsizetype maxQuickBodyBytes = 64 * 1024;
    // Whether the request reads a long period or a whole history (see Quick::Scan): a list of
    // sales without a small page (a limit of at most maxSmallPage after an offset of at most
    // maxSmallSkip, and no customers named), or sums or a stock history, over more than a day.
    // Such reads run on a share of the workers of their own, so that they never take every worker
    // from the tills' sales and small reads.
    static bool isBigRead(const Route* route, const QueryMap& query);
    // The application's pages of sales are 100 (the home list) and 200 (the cash box's history);
    // 500 sales of a few lines, some 350 KB, are still read in milliseconds, where the 10,000 a
    // limit allows take as long as a month's list.
    static constexpr std::int64_t maxSmallPage = 500;
    // The sales an offset skips are read from an index alone: 5,000 take about what a page of 100
    // sent does, where the last page of 150,000 sales takes a tenth of a second.
    static constexpr std::int64_t maxSmallSkip = 5000;

    // The connection it answers on, for upkeep between requests.
    Database& database() { return _db; }

    // Where uploaded images are served from, such as "http://127.0.0.1:8080".
    void setPublicBase(QString base) { _publicBase = std::move(base); }

    // path: the resource path after "<base>/api/api.php/", still percent-encoded.
    // idempotencyKey: the request's "Idempotency-Key" header, empty without one (see IdempotentWrite).
    HttpReply handle(const std::string& method, const std::string& path, const QueryMap& query, const QByteArray& body,
                     std::string_view idempotencyKey = {});
    // name: the file part of "/uploads/<name>".
    HttpReply serveUpload(const std::string& name) const;

    static constexpr qsizetype maxUploadBytes = backend::maxUploadBytes;
    // Deepest nesting of a request body; no record comes near it, and deeper would only cost stack.
    static constexpr int maxJsonDepth = 64;
    static constexpr std::size_t maxTextBytes = backend::maxTextBytes;

private:
    Database& _db;
    std::shared_ptr<FailedSignIns> _failedSignIns;
    QString _uploadsDir;
    QString _publicBase;
    ApiLimits _limits;
};

} // namespace backend
