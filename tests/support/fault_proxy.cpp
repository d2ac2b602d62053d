/*
 * Relays the application's requests to the back end and fails the chosen ones. _handle numbers
 * each request the RawHttpServer hands it and picks a fault: by number first, then failBy, then
 * failWhere, and the first that is not None wins. It then answers locally, breaks the connection
 * off, holds the socket in _hung, or calls _forward. _forward replays the request on the back end
 * and writes its answer to the client once it finishes.
 */
#include "support/fault_proxy.h"

#include <QNetworkReply>
#include <QPointer>
#include <QTcpSocket>
#include <QUrl>

#include <utility>

namespace test {

FaultProxy::FaultProxy(const QString& backendBaseAddress)
{
    const QUrl url(backendBaseAddress);
    _backendOrigin = url.scheme() + QStringLiteral("://") + url.host() + QStringLiteral(":")
                     + QString::number(url.port());
    _server.setHandler([this](const RawRequest& request, QTcpSocket* socket) { _handle(request, socket); });
}

void FaultProxy::failWhere(std::function<bool(const RawRequest&)> match, Fault fault)
{
    _match = std::move(match);
    _matchFault = fault;
}

void FaultProxy::answerWhere(std::function<bool(const RawRequest&)> match, RawHttpServer::Reply reply)
{
    _cannedMatch = std::move(match);
    _canned = std::move(reply);
}

void FaultProxy::releaseHung()
{
    // std::exchange empties _hung first; sockets already destroyed are skipped, because their
    // QPointer is null.
    for (const auto& [request, socket] : std::exchange(_hung, {}))
        if (socket) _forward(request, socket, Fault::None);
}

void FaultProxy::reset()
{
    // Held requests, the dropped header and ignoreKeys stay as they were.
    _choose = nullptr;
    _cannedMatch = nullptr;
    _count = 0;
    _byNumber.clear();
    _match = nullptr;
    _matchFault = Fault::None;
}

void FaultProxy::_handle(const RawRequest& request, QTcpSocket* socket)
{
    // Counts every request, including those answered without the back end, so failRequest(3, ...)
    // means the third request since the last reset.
    const int number = ++_count;
    Fault fault = Fault::None;
    if (auto found = _byNumber.find(number); found != _byNumber.end()) fault = found->second;
    if (fault == Fault::None && _choose) fault = _choose(request);
    if (fault == Fault::None && _match && _match(request)) fault = _matchFault;

    // Checked before every fault, so once ignoreKeys was called a question about a key is answered
    // 404 whatever fault was chosen for it.
    if (_ignoreKeys && request.path.endsWith("/settle_idempotency_key")) {
        RawHttpServer::Reply missing;
        missing.status = 404;
        missing.body = R"json({"success":false,"data":null,"message":"Endpoint tidak ditemukan"})json";
        RawHttpServer::writeReply(socket, missing);
        return;
    }
    // A canned answer applies only to requests that drew no fault.
    if (fault == Fault::None && _cannedMatch && _cannedMatch(request)) {
        RawHttpServer::writeReply(socket, _canned);
        return;
    }
    if (fault == Fault::DropRequest) {
        _breakOff(socket);
        return;
    }
    if (fault == Fault::Hang) {
        _hung.emplace_back(request, socket); // the socket stays open, unanswered
        return;
    }
    if (fault == Fault::Refuse) {
        RawHttpServer::Reply refused;
        refused.status = 503;
        refused.body = R"json({"success":false,"data":null,"message":"Gangguan jaringan (uji)"})json";
        RawHttpServer::writeReply(socket, refused);
        return;
    }
    // DropReply and CloseUnanswered also go here, since they act only after the back end has
    // applied the request.
    _forward(request, socket, fault);
}

void FaultProxy::_forward(const RawRequest& request, QTcpSocket* socket, Fault fault)
{
    QNetworkRequest forward(QUrl(_backendOrigin + QString::fromLatin1(request.target)));
    for (const auto& [name, value] : request.headers) {
        // Qt sets Host, Content-Length and Connection itself for the new connection and body.
        if (name.compare("Host", Qt::CaseInsensitive) == 0 || name.compare("Content-Length", Qt::CaseInsensitive) == 0
            || name.compare("Connection", Qt::CaseInsensitive) == 0
            || (!_droppedHeader.isEmpty() && name.compare(_droppedHeader, Qt::CaseInsensitive) == 0))
            continue;
        forward.setRawHeader(name, value);
    }
    QNetworkReply* reply = _network.sendCustomRequest(forward, request.method, request.body);
    // The client may go away while the back end works; its answer is then dropped.
    QPointer<QTcpSocket> client(socket);
    connect(reply, &QNetworkReply::finished, this, [reply, client, fault] {
        reply->deleteLater();
        if (!client) return;
        if (fault == Fault::DropReply) {
            // Applied on the back end, but the answer breaks off after its head.
            _breakOff(client);
            return;
        }
        if (fault == Fault::CloseUnanswered) {
            client->disconnectFromHost();
            return;
        }
        RawHttpServer::Reply answer;
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A status of 0 means no HTTP status came back from the back end, and it is passed on as
        // 502.
        if (answer.status == 0) answer.status = 502;
        answer.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        answer.body = reply->readAll();
        // What the back end says of an idempotency key, and its clock, go through as they came.
        for (const auto& [name, value] : reply->rawHeaderPairs())
            if (name.startsWith("Idempoten") || name.compare("Date", Qt::CaseInsensitive) == 0)
                answer.extraHeaders.append({name, value});
        RawHttpServer::writeReply(client, answer);
    });
}

// Content-Length promises 1000 bytes but only a few follow before the close, so the client sees a
// truncated body.
void FaultProxy::_breakOff(QTcpSocket* socket)
{
    // The answer breaks off after its head (CloseUnanswered closes before it).
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000\r\n"
                  "Connection: close\r\n\r\n{\"success\":");
    socket->disconnectFromHost();
}

} // namespace test
