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

// The endpoint script: answers one request with the {"success", "data", "message"} envelope.
// Knows nothing of sockets, so it runs the same behind the HTTP server and in a test.
class Api {
public:
    Api(Database& db, QString uploadsDir, std::shared_ptr<FailedSignIns> failedSignIns = nullptr);

    // As the route table says; a path it does not know by its method: GET reads, the rest write.
    static RouteKind routeKind(const std::string& method, const std::string& path);

    // Whether the request may run on the socket's thread (see Quick); large bodies may not.
    static bool isQuick(const std::string& method, const std::string& path, const QueryMap& query,
                        qsizetype bodySize);
    static constexpr qsizetype maxQuickBodyBytes = 64 * 1024;

    // Where uploaded images are served from, such as "http://127.0.0.1:8080".
    void setPublicBase(QString base) { _publicBase = std::move(base); }

    // path: the resource path after "<base>/api/api.php/", still percent-encoded.
    HttpReply handle(const std::string& method, const std::string& path, const QueryMap& query,
                     const QByteArray& body);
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
};

} // namespace backend
