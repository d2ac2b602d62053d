/*
 * A local HTTP server for tests. Each accepted socket buffers its bytes until a whole request has
 * arrived, meaning the headers plus a body of Content-Length bytes. The request is then recorded
 * and handled in one of three ways: passed to the handler, answered from the route queues, routes,
 * general queue or canned reply, or held for a later answerHeld. Held sockets are kept as
 * QPointers, so closed or deleted ones drop out of counts and indices. writeReply builds the
 * response and closes the connection, either at once or after dripping the body on a timer owned
 * by the socket.
 */
#include "support/raw_http_server.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace test {

namespace {

// Partial request bytes live in a dynamic property on the socket itself, so several connections
// can each be mid-request without a separate map, and the buffer goes away with the socket.
constexpr char bufferProperty[] = "raw_buffer";

} // namespace

// Linear scan in arrival order, so with duplicate names the first one wins; "content-type" matches
// "Content-Type".
QByteArray RawRequest::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

bool RawRequest::hasHeader(const QByteArray& name) const
{
    for (const auto& pair : headers)
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

RawHttpServer::RawHttpServer()
{
    // Loops because one newConnection signal may cover several pending connections. Parenting each
    // socket to the server ties its lifetime to the server, and deleteLater frees closed sockets,
    // which the QPointers in _held then see as null.
    connect(&_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = _server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { _read(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    // Port 0 lets the system pick a free port, which port() reads back; failing to listen aborts
    // the run.
    if (!_server.listen(QHostAddress::LocalHost, 0)) qFatal("raw HTTP server cannot listen");
}

RawHttpServer::~RawHttpServer() = default;

QString RawHttpServer::baseAddress() const
{
    return QStringLiteral("http://127.0.0.1:%1/api/api.php").arg(port());
}

void RawHttpServer::_read(QTcpSocket* socket)
{
    // readyRead may deliver a request in pieces, so new bytes are appended to what earlier calls
    // stored until the blank line ending the headers appears.
    QByteArray buffer = socket->property(bufferProperty).toByteArray() + socket->readAll();
    socket->setProperty(bufferProperty, buffer);

    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) return;
    RawRequest request;
    // Lines are split on '\n' and trimmed, which also strips the '\r'. For example, "GET
    // /api/api.php?x=1 HTTP/1.1" gives method GET, path "/api/api.php" and query "x=1". A target
    // "/p?" gives hasQuery true with an empty query, which is why hasQuery is kept apart from
    // query.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    const qsizetype question = request.target.indexOf('?');
    request.hasQuery = question >= 0;
    request.path = request.hasQuery ? request.target.left(question) : request.target;
    if (request.hasQuery) request.query = request.target.mid(question + 1);
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // Lines without a colon, or starting with one, are skipped; with no Content-Length header
        // the body is taken as empty.
        if (colon <= 0) continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) contentLength = value.toLongLong();
    }
    const qsizetype bodyStart = headerEnd + 4;
    // With headerEnd 100 and Content-Length 10, the request completes only once the buffer holds
    // at least 114 bytes.
    if (buffer.size() - bodyStart < contentLength) return; // the rest of the body is on its way
    request.body = buffer.mid(bodyStart, contentLength);
    // The whole buffer is reset, so any bytes after this body are dropped with it.
    socket->setProperty(bufferProperty, QByteArray());

    // Every complete request is recorded before it is handled, so requests() includes handled and
    // held ones alike; requestReceived fires only after the answer or hold.
    _requests.push_back(std::move(request));
    if (_handler) {
        const RawRequest arrived = _requests.back(); // the handler may outlive a later push_back
        _handler(arrived, socket);
    } else if (_answering) {
        _answer(socket, _requests.back());
    } else {
        _held.emplace_back(socket);
    }
    emit requestReceived();
}

void RawHttpServer::setRoute(const QByteArray& method, const QByteArray& path, Reply reply)
{
    // Routes are keyed by "METHOD path" without the query, so "GET /a?x=1" and "GET /a" share one
    // route; setting it again replaces it.
    _routes[method + ' ' + path] = std::move(reply);
}

void RawHttpServer::queueRoute(const QByteArray& method, const QByteArray& path, Reply reply)
{
    _routeQueues[method + ' ' + path].push_back(std::move(reply));
}

// Precedence: the route queue's front, then the standing route, then the general queue, then the
// canned _reply. Queue entries are consumed; standing and canned replies are reused. A reply with
// hold set parks the socket instead.
void RawHttpServer::_answer(QTcpSocket* socket, const RawRequest& request)
{
    const QByteArray route = request.method + ' ' + request.path;
    Reply reply = _reply;
    if (auto queue = _routeQueues.find(route); queue != _routeQueues.end() && !queue->second.empty()) {
        reply = std::move(queue->second.front());
        queue->second.erase(queue->second.begin());
    } else if (auto standing = _routes.find(route); standing != _routes.end()) {
        reply = standing->second;
    } else if (!_queued.empty()) {
        reply = std::move(_queued.front());
        _queued.erase(_queued.begin());
    }
    if (reply.hold) _held.emplace_back(socket);
    else writeReply(socket, reply);
}

// Removes deleted or disconnected sockets, so answerHeld's index counts the same live sockets as
// heldCount.
void RawHttpServer::_dropGoneHeld()
{
    std::erase_if(_held, [](const QPointer<QTcpSocket>& socket) {
        return !socket || socket->state() != QAbstractSocket::ConnectedState;
    });
}

std::size_t RawHttpServer::heldCount() const
{
    return static_cast<std::size_t>(std::count_if(_held.begin(), _held.end(), [](const QPointer<QTcpSocket>& socket) {
        return socket && socket->state() == QAbstractSocket::ConnectedState;
    }));
}

// The index is taken after pruning. With three held and the first one gone, index 0 means the
// second arrival; an out-of-range index aborts.
void RawHttpServer::answerHeld(std::size_t index, Reply reply)
{
    _dropGoneHeld();
    if (index >= _held.size()) qFatal("no held request at that index");
    QPointer<QTcpSocket> socket = _held[index];
    _held.erase(_held.begin() + static_cast<std::ptrdiff_t>(index));
    writeReply(socket, reply);
}

void RawHttpServer::writeReply(QTcpSocket* socket, const Reply& reply)
{
    // The reason phrase is "Canned" for any status, and Content-Length always comes from the body.
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Canned\r\n";
    if (!reply.contentType.isEmpty()) out += "Content-Type: " + reply.contentType + "\r\n";
    for (const auto& [name, value] : reply.extraHeaders) out += name + ": " + value + "\r\n";
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    if (reply.dripEveryMs <= 0) {
        socket->write(out + reply.body);
        socket->disconnectFromHost();
        return;
    }
    // Headers go out now. The timer, a child of the socket, then sends one byte per tick, so a
    // 43-byte body at 10 ms takes 44 ticks, the last one closing the connection; it also stops
    // early once the peer leaves.
    socket->write(out);
    auto* drip = new QTimer(socket);
    connect(drip, &QTimer::timeout, socket, [socket, drip, body = reply.body, sent = qsizetype(0)]() mutable {
        if (sent == body.size() || socket->state() != QAbstractSocket::ConnectedState) {
            drip->stop();
            socket->disconnectFromHost();
            return;
        }
        socket->write(body.mid(sent++, 1));
    });
    drip->start(reply.dripEveryMs);
}

} // namespace test
