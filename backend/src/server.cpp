#include "server.h"

#include "resources.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QUrl>

namespace backend {

namespace {

constexpr QLatin1StringView apiPrefix("/api/api.php/");
constexpr QLatin1StringView uploadsPrefix("/uploads/");

const char* methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    default:
        return "OTHER";
    }
}

} // namespace

BackendServer::BackendServer(const QString& databaseFile, const QString& uploadsDir, QObject* parent)
    : QAbstractHttpServer(parent)
    , _db(std::make_unique<Database>(databaseFile.toStdString()))
{
    createSchema(*_db);
    _api = std::make_unique<Api>(*_db, uploadsDir);
}

BackendServer::~BackendServer() = default;

quint16 BackendServer::start(quint16 port)
{
    _port = listen(QHostAddress::LocalHost, port);
    if (_port != 0) _api->setPublicBase(QStringLiteral("http://127.0.0.1:%1").arg(_port));
    return _port;
}

bool BackendServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    // Still encoded: a segment that only matches after decoding is not one of our names.
    const QString path = request.url().path(QUrl::FullyEncoded);
    HttpReply reply;
    if (path.startsWith(apiPrefix)) {
        const auto query = parseFormQuery(request.url().query(QUrl::FullyEncoded).toLatin1());
        reply = _api->handle(methodName(request.method()), path.mid(apiPrefix.size()).toStdString(), query,
                             request.body());
    } else if (path.startsWith(uploadsPrefix) && request.method() == QHttpServerRequest::Method::Get) {
        reply = _api->serveUpload(path.mid(uploadsPrefix.size()).toStdString());
    } else {
        return false;
    }
    auto responder = makeResponder(request, socket);
    responder.write(reply.body,
                    {{"Content-Type", reply.contentType}, {"X-Content-Type-Options", "nosniff"},
                     {"Cache-Control", "no-store"}},
                    static_cast<QHttpServerResponder::StatusCode>(reply.status));
    return true;
}

void BackendServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    auto responder = makeResponder(request, socket);
    responder.write(R"({"success":false,"data":null,"message":"Endpoint tidak ditemukan"})",
                    {{"Content-Type", "application/json; charset=utf-8"}},
                    QHttpServerResponder::StatusCode::NotFound);
}

} // namespace backend
