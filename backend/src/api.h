#pragma once

#include "database.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <string>

namespace backend {

struct HttpReply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json; charset=utf-8";
};

using QueryMap = std::map<std::string, std::string>;

// Reads a form-encoded query ("+" is a blank, a key alone has the empty value; the last of a
// repeated key wins).
QueryMap parseFormQuery(const QByteArray& encodedQuery);

// The endpoint script: answers one request with the {"success", "data", "message"} envelope.
// Knows nothing of sockets, so it runs the same behind the HTTP server and in a test.
class Api {
public:
    Api(Database& db, QString uploadsDir);

    // Where uploaded images are served from, such as "http://127.0.0.1:8080".
    void setPublicBase(QString base) { _publicBase = std::move(base); }

    // path: the resource path after "<base>/api/api.php/", still percent-encoded.
    HttpReply handle(const std::string& method, const std::string& path, const QueryMap& query,
                     const QByteArray& body);
    // name: the file part of "/uploads/<name>".
    HttpReply serveUpload(const std::string& name) const;

    // Largest image accepted by upload_image, in bytes after decoding.
    static constexpr qsizetype maxUploadBytes = 5 * 1024 * 1024;

private:
    // rawData: set instead of the answer when a large list was written straight as JSON text.
    Json dispatch(const std::string& method, const std::string& path, const QueryMap& query, const Json& body,
                  int& status, std::string& rawData);
    Json uploadImage(const Json& body);

    Database& _db;
    QString _uploadsDir;
    QString _publicBase;
};

} // namespace backend
