#include "http_server.h"

#include <QAbstractEventDispatcher>
#include <QFile>
#include <QMetaObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace backend {

namespace {

// Accepts on the server's thread and hands over the descriptor, so no pending queue builds up.
class Listener : public QTcpServer {
public:
    Listener(std::function<void(qintptr)> accept, QObject* parent) : QTcpServer(parent), _accept(std::move(accept)) {}

protected:
    void incomingConnection(qintptr descriptor) override { _accept(descriptor); }

private:
    std::function<void(qintptr)> _accept;
};

// Bytes the socket keeps while a request is in hand: beyond them the client's sends wait in TCP.
constexpr qint64 socketReadBuffer = 64 * 1024;
// Up to this size head and body are joined into one write.
constexpr qsizetype smallAnswer = 64 * 1024;
// How often the thread's load is worked out.
constexpr std::chrono::milliseconds loadWindow{20};
// How long a refused client may go on sending before the connection is cut.
constexpr std::chrono::milliseconds lingerAfterRefusal{2000};

// Now by the server's clock as an HTTP date ("Wed, 16 Dec 2026 12:00:00 GMT"): in English whatever
// the locale, and worked out once a second.
std::string_view httpDate()
{
    static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    thread_local std::time_t second = -1;
    thread_local char text[40];
    thread_local std::size_t length = 0;
    const std::time_t now = std::time(nullptr);
    if (now != second) {
        std::tm utc{};
        gmtime_r(&now, &utc);
        const int written = std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[utc.tm_wday],
                                          utc.tm_mday, months[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min,
                                          utc.tm_sec);
        length = std::size_t(std::clamp(written, 0, int(sizeof text) - 1));
        second = now;
    }
    return {text, length};
}

// The status line and headers, followed by the body when withBody: one allocation and a copy per
// part, where joining QByteArrays would allocate for every +.
QByteArray replyBytes(const HttpReply& reply, bool keepAlive, bool withBody)
{
    char status[16];
    char length[24];
    const auto statusEnd = std::to_chars(status, status + sizeof status, reply.status).ptr;
    const auto lengthEnd = std::to_chars(length, length + sizeof length, reply.body.size()).ptr;
    const std::string_view parts[] = {
        "HTTP/1.1 ",
        {status, std::size_t(statusEnd - status)},
        " ",
        reasonPhrase(reply.status),
        "\r\nDate: ",
        httpDate(),
        "\r\nContent-Type: ",
        {reply.contentType.constData(), std::size_t(reply.contentType.size())},
        "\r\nContent-Length: ",
        {length, std::size_t(lengthEnd - length)},
        "\r\nX-Content-Type-Options: nosniff\r\nCache-Control: no-store\r\n",
        {reply.headers.constData(), std::size_t(reply.headers.size())},
        keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n",
        withBody ? std::string_view(reply.body.constData(), std::size_t(reply.body.size())) : std::string_view(),
    };
    qsizetype total = 0;
    for (const auto part : parts) total += qsizetype(part.size());
    QByteArray bytes(total, Qt::Uninitialized);
    char* at = bytes.data();
    for (const auto part : parts) {
        if (part.empty()) continue;
        std::memcpy(at, part.data(), part.size());
        at += part.size();
    }
    return bytes;
}

// An answer sent through a descriptor of its own (HttpServer::Awaited), as far as the client takes
// it within the time; then the descriptor is closed, which ends the connection.
class LateAnswer : public QObject {
public:
    LateAnswer(int descriptor, QByteArray bytes, std::chrono::milliseconds timeout, QObject* parent)
        : QObject(parent), _descriptor(descriptor), _bytes(std::move(bytes)),
          _writable(descriptor, QSocketNotifier::Write, this)
    {
        _writable.setEnabled(false);
        connect(&_writable, &QSocketNotifier::activated, this, [this] { _send(); });
        QTimer::singleShot(timeout, this, [this] { _finish(); });
        _send();
    }
    ~LateAnswer() override
    {
        if (_descriptor >= 0) ::close(_descriptor);
    }

private:
    void _send()
    {
        while (_sent < _bytes.size()) {
            const ssize_t sent = ::send(_descriptor, _bytes.constData() + _sent, std::size_t(_bytes.size() - _sent),
                                        MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent > 0) {
                _sent += sent;
            } else if (sent < 0 && errno == EINTR) {
                continue;
            } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                _writable.setEnabled(true);
                return;
            } else {
                break; // the client has gone after all
            }
        }
        _finish();
    }

    void _finish()
    {
        if (_descriptor < 0) return;
        _writable.setEnabled(false);
        ::close(_descriptor);
        _descriptor = -1;
        deleteLater();
    }

    int _descriptor;
    QByteArray _bytes;
    qsizetype _sent = 0;
    QSocketNotifier _writable;
};

int listenBacklog()
{
    int largest = SOMAXCONN;
    QFile file(QStringLiteral("/proc/sys/net/core/somaxconn"));
    if (file.open(QIODevice::ReadOnly)) largest = std::max(largest, file.readAll().trimmed().toInt());
    return largest;
}

} // namespace

struct HttpServer::Connection {
    enum class State { ReadingHead, ReadingBody, Handling, Closing };
    using Clock = std::chrono::steady_clock;

    quint64 id = 0;
    QTcpSocket* socket = nullptr;
    QTimer* timer = nullptr;      // idle, request or linger time-out, by state
    QTimer* writeTimer = nullptr; // an answer the client does not take
    State state = State::ReadingHead;
    QByteArray buffer;
    Request request;
    qsizetype headLength = 0;
    bool keepAlive = true; // of the request in hand
    bool head = false;     // the request in hand is a HEAD
    bool paused = false;   // requests wait unread until the client takes its answers
    int answered = 0;      // requests answered on this connection
    Clock::time_point idleSince = Clock::now();
    Clock::time_point requestSince = Clock::now(); // the first byte of the request being read
    std::shared_ptr<std::atomic<bool>> open;       // made when first asked for
    int spare = -1; // a second descriptor of the socket while a request is in hand elsewhere

    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { dropSpare(); }

    void dropSpare()
    {
        if (spare >= 0) ::close(spare);
        spare = -1;
    }
    bool stalled() const { return (state == State::ReadingHead && !buffer.isEmpty()) || state == State::ReadingBody; }
    bool idle() const { return state == State::ReadingHead && buffer.isEmpty() && socket->bytesToWrite() == 0; }
};

HttpServer::HttpServer(ServerLimits limits, QObject* parent) : QObject(parent), _limits(limits)
{
    _listener = new Listener([this](qintptr descriptor) { _accept(descriptor); }, this);
    // Out of descriptors: make room and try again shortly rather than stop accepting for good.
    connect(_listener, &QTcpServer::acceptError, this, [this] {
        _makeRoom();
        QTimer::singleShot(100, _listener, [listener = _listener] { listener->resumeAccepting(); });
    });
    _awake = new QTimer(this);
    _awake->setInterval(0);
    connect(_awake, &QTimer::timeout, this, [this] {
        if (std::chrono::steady_clock::now() >= _awakeUntil) _awake->stop();
    });
    if (auto* dispatcher = QAbstractEventDispatcher::instance(thread())) {
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            _blockedSince = std::chrono::steady_clock::now();
            _blocked = true;
        });
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] { _measureLoad(); });
    }
}

void HttpServer::_measureLoad()
{
    const auto now = std::chrono::steady_clock::now();
    if (_blocked) _waited += now - _blockedSince;
    _blocked = false;
    const auto elapsed = now - _windowStart;
    if (elapsed < loadWindow) return;
    _saturated = _waited * 2 < elapsed;
    _waited = {};
    _windowStart = now;
}

void HttpServer::setAwakeAfterAnswer(std::chrono::microseconds span)
{
    _awakeSpan = QThread::idealThreadCount() > 1 ? std::max(span, std::chrono::microseconds(0))
                                                 : std::chrono::microseconds(0);
    if (_awakeSpan.count() == 0) _awake->stop();
}

void HttpServer::_stayAwake()
{
    if (_awakeSpan.count() == 0) return;
    _awakeUntil = std::chrono::steady_clock::now() + _awakeSpan;
    if (!_awake->isActive()) _awake->start();
}

HttpServer::~HttpServer()
{
    // The sockets die with this object; none may call back into it on the way.
    for (auto& [id, connection] : _connections) connection->socket->disconnect(this);
    _connections.clear();
    for (const auto& [ticket, awaited] : _awaited) ::close(awaited.descriptor);
}

quint16 HttpServer::listen(const QHostAddress& address, quint16 port)
{
    // The system's largest backlog, so that a burst of connects is not made to retry after a second.
    _listener->setListenBacklogSize(listenBacklog());
    if (!_listener->listen(address, port)) return 0;
    return _listener->serverPort();
}

quint16 HttpServer::port() const
{
    return _listener->serverPort();
}

void HttpServer::_accept(qintptr descriptor)
{
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    if (int(_connections.size()) >= _limits.maxConnections && !_makeRoom()) {
        socket->write(replyBytes({503, failureEnvelope("Server sibuk, coba lagi")}, false, true));
        socket->disconnectFromHost();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(lingerAfterRefusal, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        return;
    }
    auto connection = std::make_unique<Connection>();
    const quint64 id = _nextId++;
    connection->id = id;
    connection->socket = socket;
    connection->timer = new QTimer(socket);
    connection->timer->setSingleShot(true);
    connection->writeTimer = new QTimer(socket);
    connection->writeTimer->setSingleShot(true);
    socket->setReadBufferSize(socketReadBuffer);
    // Answers go out whole at once; waiting for an ACK the client delays would add 40 ms each.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    Connection& c = *connection;
    _connections.emplace(id, std::move(connection));

    connect(socket, &QTcpSocket::readyRead, this, [this, id] {
        if (auto it = _connections.find(id); it != _connections.end()) _read(*it->second);
    });
    // Qt closes the socket once the client has ended its sending, whether it still reads or not.
    connect(socket, &QTcpSocket::disconnected, this, [this, id] { _clientEnded(id); });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, id](QAbstractSocket::SocketError error) {
        if (error != QAbstractSocket::RemoteHostClosedError) _remove(id);
    });
    connect(socket, &QTcpSocket::bytesWritten, this, [this, id] {
        auto it = _connections.find(id);
        if (it == _connections.end()) return;
        Connection& connection = *it->second;
        // The client took some: its time-out starts again.
        if (connection.socket->bytesToWrite() > 0) connection.writeTimer->start(_limits.idleTimeout);
        else connection.writeTimer->stop();
        if (connection.paused && connection.socket->bytesToWrite() <= _limits.maxUnsentBytes) {
            connection.paused = false;
            _startRequestTimer(connection);
            _read(connection);
            return;
        }
        if (connection.socket->bytesToWrite() > 0) return;
        if (connection.state == Connection::State::Closing) {
            // Half-close, then let the client finish sending what we will not read, so that it
            // sees our answer instead of a reset.
            ::shutdown(int(connection.socket->socketDescriptor()), SHUT_WR);
            connection.timer->start(lingerAfterRefusal);
        }
    });
    connect(c.writeTimer, &QTimer::timeout, this, [this, id] {
        if (auto it = _connections.find(id); it != _connections.end()) {
            // Reset: a graceful close would leave the unread answers queued in the kernel for minutes.
            const linger reset{1, 0};
            ::setsockopt(int(it->second->socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            it->second->socket->abort();
            _remove(id);
        }
    });
    connect(c.timer, &QTimer::timeout, this, [this, id] {
        auto it = _connections.find(id);
        if (it == _connections.end()) return;
        Connection& connection = *it->second;
        const bool idle = connection.state == Connection::State::ReadingHead && connection.buffer.isEmpty();
        if ((idle || connection.paused) && connection.socket->bytesToWrite() > 0) {
            connection.timer->start(_limits.idleTimeout); // still answering; the write timer watches that
        } else if (idle || connection.state == Connection::State::Closing) {
            connection.socket->abort(); // nothing more to say
            _remove(id);
        } else if (connection.state != Connection::State::Handling) {
            _refuse(connection, 408, "Permintaan tidak selesai dikirim dalam batas waktu");
        }
    });
    c.timer->start(_limits.idleTimeout);
    _read(c);
}

void HttpServer::_startRequestTimer(Connection& connection)
{
    if (connection.buffer.isEmpty()) {
        connection.idleSince = std::chrono::steady_clock::now();
        connection.timer->start(_limits.idleTimeout);
    } else {
        connection.requestSince = std::chrono::steady_clock::now();
        connection.timer->start(std::min(_limits.headTimeout, _limits.requestTimeout));
    }
}

void HttpServer::_read(Connection& connection)
{
    using State = Connection::State;
    if (connection.state == State::Closing) {
        connection.socket->skip(connection.socket->bytesAvailable());
        return;
    }
    if (connection.state == State::Handling || connection.paused) return; // read on once the answer is out
    bool startsRequest = connection.buffer.isEmpty();
    connection.buffer += connection.socket->readAll();

    // Requests answered at once are followed by the next pipelined one without a turn of the loop.
    while (true) {
        if (connection.state == State::ReadingHead) {
            // Blank lines between pipelined requests are tolerated.
            qsizetype skip = 0;
            while (skip < connection.buffer.size()
                   && (connection.buffer[skip] == '\r' || connection.buffer[skip] == '\n'))
                ++skip;
            if (skip) connection.buffer.remove(0, skip);
            if (connection.buffer.isEmpty()) return;
            // A client that leaves its answers unread gets no more of them for now.
            if (connection.socket->bytesToWrite() > _limits.maxUnsentBytes) {
                connection.paused = true;
                return;
            }
            if (startsRequest) {
                connection.requestSince = std::chrono::steady_clock::now();
                connection.timer->start(std::min(_limits.headTimeout, _limits.requestTimeout));
            }
            const qsizetype end = endOfHead(connection.buffer);
            if (end < 0 || end > _limits.maxHeadBytes) {
                const bool tooLong = end > _limits.maxHeadBytes || connection.buffer.size() > _limits.maxHeadBytes;
                if (tooLong) _refuse(connection, 431, "Header permintaan terlalu besar");
                return;
            }
            auto parsed = parseRequestHead(std::string_view(connection.buffer.constData(), std::size_t(end)));
            connection.head = false;
            if (const auto* error = std::get_if<HeadError>(&parsed)) {
                _refuse(connection, error->status, error->message);
                return;
            }
            connection.request.head = std::move(std::get<RequestHead>(parsed));
            connection.head = connection.request.head.method == "HEAD";
            if (qsizetype(connection.request.head.contentLength) > _limits.maxBodyBytes) {
                _refuse(connection, 413, "Body permintaan terlalu besar");
                return;
            }
            if (const auto* expect = connection.request.head.header("expect")) {
                // Only 100-continue is known: a client waiting for it gets it once the head is accepted.
                if (QByteArray::fromStdString(*expect).toLower() != "100-continue") {
                    _refuse(connection, 417, "Header Expect tidak didukung");
                    return;
                }
                if (connection.request.head.minorVersion == 1
                    && connection.buffer.size() < end + qsizetype(connection.request.head.contentLength))
                    connection.socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            }
            connection.headLength = end;
            connection.state = State::ReadingBody;
            // The head is in: the rest of the request time is the body's.
            const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now()
                                                                                     - connection.requestSince);
            connection.timer->start(std::max(_limits.requestTimeout - spent, std::chrono::milliseconds(1)));
        }

        const qsizetype total = connection.headLength + qsizetype(connection.request.head.contentLength);
        if (connection.buffer.size() < total) return;
        if (connection.request.head.contentLength > 0 && connection.buffer.size() == total) {
            // The usual case, nothing pipelined behind: the body keeps the buffer, without a copy.
            connection.request.body = std::exchange(connection.buffer, QByteArray());
            connection.request.body.remove(0, connection.headLength);
        } else {
            if (connection.request.head.contentLength > 0)
                connection.request.body = connection.buffer.mid(connection.headLength, total - connection.headLength);
            connection.buffer.remove(0, total);
        }
        connection.state = State::Handling;
        connection.keepAlive = connection.request.head.keepAlive;
        connection.timer->stop();
        std::optional<HttpReply> answer = handle(connection.id, std::move(connection.request));
        connection.request = {};
        if (!answer) {
            // Answered later: a client that ends its sending meanwhile may still read (see
            // Awaited). Not after answers still unsent, which would be lost on the way.
            if (connection.socket->bytesToWrite() == 0)
                connection.spare = ::fcntl(int(connection.socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
            return;
        }
        if (answer->delay.count() > 0) {
            QTimer::singleShot(answer->delay, Qt::PreciseTimer, this,
                               [this, ticket = connection.id, reply = std::move(*answer)] { _write(ticket, reply); });
            return;
        }
        if (!_answer(connection, *answer)) return;
        _stayAwake();
        startsRequest = false; // _answer started the timer that fits
    }
}

std::shared_ptr<const std::atomic<bool>> HttpServer::openFlag(quint64 ticket)
{
    auto it = _connections.find(ticket);
    if (it == _connections.end()) return std::make_shared<std::atomic<bool>>(false);
    if (!it->second->open) it->second->open = std::make_shared<std::atomic<bool>>(true);
    return it->second->open;
}

void HttpServer::reply(quint64 ticket, HttpReply reply)
{
    QMetaObject::invokeMethod(
        this,
        [this, ticket, reply = std::move(reply)] {
            if (reply.delay.count() > 0)
                QTimer::singleShot(reply.delay, Qt::PreciseTimer, this,
                                   [this, ticket, reply] { _write(ticket, reply); });
            else _write(ticket, reply);
        },
        Qt::QueuedConnection);
}

void HttpServer::abandon(quint64 ticket)
{
    QMetaObject::invokeMethod(
        this,
        [this, ticket] {
            if (auto awaited = _awaited.extract(ticket)) ::close(awaited.mapped().descriptor);
        },
        Qt::QueuedConnection);
}

void HttpServer::_write(quint64 ticket, const HttpReply& reply)
{
    auto it = _connections.find(ticket);
    if (it == _connections.end()) {
        if (auto awaited = _awaited.extract(ticket)) _answerLate(awaited.mapped(), reply);
        return;
    }
    if (it->second->state != Connection::State::Handling) return;
    Connection& connection = *it->second;
    connection.dropSpare();
    if (!_answer(connection, reply)) return;
    _stayAwake();      // the till's next request of a burst, such as the read after its sale
    _read(connection); // a pipelined request may already be waiting
}

void HttpServer::_clientEnded(quint64 id)
{
    auto it = _connections.find(id);
    if (it != _connections.end() && it->second->state == Connection::State::Handling && it->second->spare >= 0)
        _awaited[id] = {std::exchange(it->second->spare, -1), it->second->head};
    _remove(id);
}

void HttpServer::_answerLate(Awaited awaited, const HttpReply& reply)
{
    new LateAnswer(awaited.descriptor, replyBytes(reply, false, !awaited.head), _limits.idleTimeout, this);
}

bool HttpServer::_answer(Connection& connection, const HttpReply& reply)
{
    const bool keepAlive = connection.keepAlive;
    ++connection.answered;
    if (!_send(connection, reply, keepAlive) || !keepAlive) return false;
    connection.state = Connection::State::ReadingHead;
    _startRequestTimer(connection);
    return true;
}

bool HttpServer::_send(Connection& connection, const HttpReply& reply, bool keepAlive)
{
    const quint64 id = connection.id;
    QTcpSocket* socket = connection.socket;
    // One write for a small answer, so head and body leave in one segment; a large body is not copied.
    const bool withBody = !connection.head;
    if (reply.body.size() <= smallAnswer || !withBody) {
        socket->write(replyBytes(reply, keepAlive, withBody));
    } else {
        socket->write(replyBytes(reply, keepAlive, false));
        socket->write(reply.body);
    }
    // Out now rather than on the next turn of the event loop. A failure closes the connection.
    socket->flush();
    if (!_connections.count(id)) return false;
    // Started by the first answer the client leaves unread, and not again by those after it.
    if (socket->bytesToWrite() > 0 && !connection.writeTimer->isActive())
        connection.writeTimer->start(_limits.idleTimeout);
    if (!keepAlive) _closeAfterWriting(connection);
    return true;
}

void HttpServer::_refuse(Connection& connection, int status, const char* message)
{
    _send(connection, {status, failureEnvelope(message)}, false);
}

void HttpServer::_closeAfterWriting(Connection& connection)
{
    connection.state = Connection::State::Closing;
    connection.buffer.clear();
    connection.timer->stop();
    if (connection.socket->bytesToWrite() == 0) {
        ::shutdown(int(connection.socket->socketDescriptor()), SHUT_WR);
        connection.timer->start(lingerAfterRefusal);
    }
}

void HttpServer::_remove(quint64 id)
{
    auto it = _connections.find(id);
    if (it == _connections.end()) return;
    QTcpSocket* socket = it->second->socket;
    if (it->second->open) *it->second->open = false;
    _connections.erase(it);
    socket->disconnect(this);
    socket->deleteLater();
}

bool HttpServer::_makeRoom()
{
    // Which goes first: closing with nothing left to send or stalled mid-request, then idle
    // without ever finishing a request, then idle.
    auto rank = [](const Connection& connection) {
        const bool said = connection.state == Connection::State::Closing && connection.socket->bytesToWrite() == 0;
        if (said || connection.stalled()) return 0;
        if (!connection.idle()) return 3; // in hand or answering: never
        return connection.answered == 0 ? 1 : 2;
    };
    auto since = [](const Connection& connection) {
        return connection.stalled() ? connection.requestSince : connection.idleSince;
    };
    Connection* chosen = nullptr;
    int chosenRank = 3;
    for (auto& [id, connection] : _connections) {
        const int itsRank = rank(*connection);
        if (itsRank < chosenRank || (itsRank == chosenRank && chosen && since(*connection) < since(*chosen))) {
            chosen = connection.get();
            chosenRank = itsRank;
        }
    }
    if (!chosen) return false;
    const quint64 id = chosen->id;
    chosen->socket->abort();
    _remove(id);
    return true;
}

} // namespace backend
