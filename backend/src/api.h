#pragma once

#include "database.h"
#include "http_message.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>
#include <string>

namespace backend {

class FailedSignIns;

// How a route runs. Read: in one snapshot that cannot write. Write: in one transaction, writers
// taking turns. Slow: on threads of its own (password hashing, image decoding), opening its own
// transactions.
enum class RouteKind { Read, Write, Slow };

using QueryMap = std::map<std::string, std::string>;

// Reads a form-encoded query ("+" is a blank, a key alone has the empty value; the last of a
// repeated key wins).
QueryMap parseFormQuery(const QByteArray& encodedQuery);

// The endpoint script: answers one request with the {"success", "data", "message"} envelope.
// Knows nothing of sockets, so it runs the same behind the HTTP server and in a test.
class Api {
public:
    Api(Database& db, QString uploadsDir, std::shared_ptr<FailedSignIns> failedSignIns = nullptr);

    // By method, so that a new route is safe without a word here: GET reads, the rest write.
    static RouteKind routeKind(const std::string& method, const std::string& path);

    // Touches a handful of rows whatever the size of the restaurant's history, so it may run on the
    // socket's thread without holding up other requests: one record, one sale, the set-up lists, a
    // write of one sale or item. Lists that grow with time, slow routes and large bodies are not.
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

    // Largest image accepted by upload_image, in bytes after decoding.
    static constexpr qsizetype maxUploadBytes = 5 * 1024 * 1024;
    // Deepest nesting of a request body; no record comes near it, and deeper would only cost stack.
    static constexpr int maxJsonDepth = 64;
    // Longest text stored in one field, in UTF-8 bytes.
    static constexpr std::size_t maxTextBytes = 16 * 1024;

private:
    // rawReply: set to the whole answer instead when it was written straight as JSON text (sales).
    Json dispatch(const std::string& method, const std::string& path, const QueryMap& query, const Json& body,
                  int& status, QByteArray& rawReply);
    Json uploadImage(const Json& body);

    Database& _db;
    std::shared_ptr<FailedSignIns> _failedSignIns;
    std::chrono::milliseconds _replyDelay{0}; // set by a handler for the request in hand
    QString _uploadsDir;
    QString _publicBase;
};

} // namespace backend
