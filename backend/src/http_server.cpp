#include "http_server.h"

#include <QFile>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/uio.h>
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

// What one read from a socket takes at most, and how many reads one connection gets per turn, so
// that a client sending without pause does not hold the others up.
constexpr qsizetype readChunk = 64 * 1024;
constexpr int readsPerTurn = 4;
// Up to this size head and body are joined into one write.
constexpr qsizetype smallAnswer = 64 * 1024;
// How often the thread's load is worked out.
constexpr std::chrono::milliseconds loadWindow{20};
// How long a refused client may go on sending before the connection is cut.
constexpr std::chrono::milliseconds lingerAfterRefusal{2000};
// Bytes of an answer the kernel keeps unsent for a connection; the rest waits here. So an answer
// counts as written once the client has all but taken it, a client that takes nothing is seen as
// such, and a slow reader holds no more kernel memory than this.
constexpr int kernelUnsentBytes = 128 * 1024;
// Socket events taken from the kernel at a time.
constexpr int eventsPerTurn = 256;
// Parts of the answers queued that one send hands to the kernel.
constexpr int partsPerSend = 16;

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
    int fd = -1;                        // -1 once closed
    std::unique_ptr<QTimer> timer;      // idle, request or linger time-out, by state
    std::unique_ptr<QTimer> writeTimer; // an answer the client does not take
    State state = State::ReadingHead;
    QByteArray buffer;
    Request request;
    qsizetype headLength = 0;
    bool keepAlive = true; // of the request in hand
    bool head = false;     // the request in hand is a HEAD
    bool paused = false;   // requests wait unread until the client takes its answers
    bool ended = false;    // the client has ended its sending: no request follows those read
    bool refused = false;  // a newcomer refused at the limit, closing
    std::deque<QByteArray> output;
    qsizetype outputOffset = 0; // of output.front(), already sent
    qint64 unsent = 0;
    int kernelHeld = 0;        // bytes the kernel had yet to deliver when the write timer last started
    std::uint32_t watched = 0; // the events asked of epoll
    int answered = 0;          // requests answered on this connection
    Clock::time_point idleSince = Clock::now();
    Clock::time_point requestSince = Clock::now(); // the first byte of the request being read
    std::shared_ptr<std::atomic<bool>> open;       // made when first asked for

    bool closed() const { return fd < 0; }
    bool reading() const { return state == State::ReadingHead || state == State::ReadingBody; }
    bool stalled() const { return (state == State::ReadingHead && !buffer.isEmpty()) || state == State::ReadingBody; }
    bool idle() const { return state == State::ReadingHead && buffer.isEmpty() && unsent == 0; }
};

// Counts the time from its making to its end as the thread's own work, once however deeply nested.
class HttpServer::BusyTime {
public:
    explicit BusyTime(HttpServer& server) : _server(server)
    {
        if (_server._busyDepth++ == 0) _began = std::chrono::steady_clock::now();
    }
    ~BusyTime()
    {
        if (--_server._busyDepth > 0) return;
        const auto now = std::chrono::steady_clock::now();
        _server._busy += now - _began;
        const auto elapsed = now - _server._windowStart;
        if (elapsed < loadWindow) return;
        _server._saturated = _server._busy * 2 > elapsed;
        _server._busy = {};
        _server._windowStart = now;
    }
    BusyTime(const BusyTime&) = delete;
    BusyTime& operator=(const BusyTime&) = delete;

private:
    HttpServer& _server;
    std::chrono::steady_clock::time_point _began;
};

HttpServer::HttpServer(ServerLimits limits, QObject* parent) : QObject(parent), _limits(limits)
{
    _listener = new Listener([this](qintptr descriptor) { _accept(descriptor); }, this);
    // Out of descriptors: make room and try again shortly rather than stop accepting for good.
    connect(_listener, &QTcpServer::acceptError, this, [this] {
        _makeRoom();
        QTimer::singleShot(100, _listener, [listener = _listener] { listener->resumeAccepting(); });
    });
    // Every connection's socket on one epoll descriptor, which the event loop watches: the socket
    // stays open after the client ends its sending, and each connection says which events it awaits.
    _received = std::make_unique<char[]>(std::size_t(readChunk));
    _epoll = ::epoll_create1(EPOLL_CLOEXEC);
    if (_epoll < 0) qFatal("epoll_create1: %s", std::strerror(errno));
    _ready = new QSocketNotifier(qintptr(_epoll), QSocketNotifier::Read, this);
    connect(_ready, &QSocketNotifier::activated, this, [this] { _events(); });
    _awake = new QTimer(this);
    _awake->setInterval(0);
    connect(_awake, &QTimer::timeout, this, [this] {
        if (std::chrono::steady_clock::now() >= _awakeUntil) _awake->stop();
    });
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
    for (auto& [id, connection] : _connections)
        if (!connection->closed()) ::close(connection->fd);
    _connections.clear();
    _removed.clear();
    delete _ready;
    _ready = nullptr;
    ::close(_epoll);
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

void HttpServer::fitConnectionsBelowFileLimit(int others)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
    // The newcomer being accepted holds one more for a moment, and the limit itself is never reached.
    const rlim_t beside = rlim_t(std::max(others, 0)) + maxRefusedClosing + 2;
    const rlim_t room = limit.rlim_cur > beside ? limit.rlim_cur - beside : 0;
    _limits.maxConnections = int(std::clamp<rlim_t>(room, 1, rlim_t(std::max(_limits.maxConnections, 1))));
}

void HttpServer::_accept(qintptr descriptor)
{
    BusyTime busy(*this);
    const int fd = int(descriptor);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // Answers go out whole at once; waiting for an ACK the client delays would add 40 ms each.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &kernelUnsentBytes, sizeof kernelUnsentBytes);
    const bool refused = _liveConnections() >= _limits.maxConnections && !_makeRoom();
    if (refused && _refusedClosing >= maxRefusedClosing) {
        // The refused ones still closing are bounded too: the oldest goes at once.
        Connection* oldest = nullptr;
        for (auto& [id, connection] : _connections)
            if (connection->refused && (!oldest || connection->id < oldest->id)) oldest = connection.get();
        if (oldest) _reset(*oldest);
    }

    auto connection = std::make_unique<Connection>();
    const quint64 id = _nextId++;
    connection->id = id;
    connection->fd = fd;
    connection->timer = std::make_unique<QTimer>();
    connection->timer->setSingleShot(true);
    connection->writeTimer = std::make_unique<QTimer>();
    connection->writeTimer->setSingleShot(true);
    connect(connection->timer.get(), &QTimer::timeout, this, [this, id] {
        if (auto it = _connections.find(id); it != _connections.end()) _timedOut(*it->second);
    });
    connect(connection->writeTimer.get(), &QTimer::timeout, this, [this, id] {
        auto it = _connections.find(id);
        if (it == _connections.end()) return;
        Connection& c = *it->second;
        // The kernel still delivering what it held is the client taking some, though no more could be added.
        if (const int held = _kernelHeld(c); held < c.kernelHeld) {
            c.kernelHeld = held;
            c.writeTimer->start(_limits.idleTimeout);
            return;
        }
        // Reset: a graceful close would leave the unread answers queued in the kernel for minutes.
        _reset(c);
    });
    epoll_event interest{};
    interest.data.u64 = id;
    if (::epoll_ctl(_epoll, EPOLL_CTL_ADD, fd, &interest) != 0) {
        ::close(fd);
        return;
    }
    Connection& c = *connection;
    _connections.emplace(id, std::move(connection));
    if (refused) {
        c.refused = true;
        ++_refusedClosing;
        _refuse(c, 503, "Server sibuk, coba lagi");
        _watch(c);
        return;
    }
    c.timer->start(_limits.idleTimeout);
    _readable(c);
}

void HttpServer::_events()
{
    BusyTime busy(*this);
    epoll_event events[eventsPerTurn];
    int count = -1;
    do {
        count = ::epoll_wait(_epoll, events, eventsPerTurn, 0);
    } while (count < 0 && errno == EINTR);
    for (int i = 0; i < count; ++i) {
        const auto it = _connections.find(events[i].data.u64);
        if (it == _connections.end()) continue; // closed by an earlier event of this turn
        Connection& connection = *it->second;
        const std::uint32_t happened = events[i].events;
        // A reset, or both ways shut (after our own shutdown only once the client ended too): the
        // client is gone, or done.
        if (happened & (EPOLLERR | EPOLLHUP)) {
            _remove(connection);
            continue;
        }
        if (happened & EPOLLOUT) {
            _flush(connection);
            if (connection.closed()) continue;
            if (connection.paused && connection.unsent <= _limits.maxUnsentBytes) {
                connection.paused = false;
                _startRequestTimer(connection);
                _process(connection, false);
                if (connection.closed()) continue;
            } else if (connection.unsent == 0) {
                _drained(connection);
                if (connection.closed()) continue;
            }
            _watch(connection);
        }
        if (happened & EPOLLIN) _readable(connection);
    }
}

void HttpServer::_readable(Connection& connection)
{
    using State = Connection::State;
    if (connection.closed() || connection.ended || connection.paused || connection.state == State::Handling) return;
    const bool startsRequest = connection.buffer.isEmpty();
    for (int i = 0; i < readsPerTurn; ++i) {
        // Into one buffer of the server's: a connection's own holds only what it was sent.
        const ssize_t got = ::recv(connection.fd, _received.get(), std::size_t(readChunk), 0);
        // What a refused client goes on sending is read only to let it finish.
        if (got > 0 && connection.state != State::Closing) connection.buffer.append(_received.get(), qsizetype(got));
        if (got > 0) continue;
        if (got == 0) {
            connection.ended = true;
            break;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        _remove(connection); // a read error: the client is gone
        return;
    }
    if (connection.state == State::Closing) {
        if (connection.ended && connection.unsent == 0) _remove(connection); // said, and heard out
        else _watch(connection);
        return;
    }
    _process(connection, startsRequest);
}

void HttpServer::_startRequestTimer(Connection& connection)
{
    if (!connection.buffer.isEmpty()) {
        connection.requestSince = std::chrono::steady_clock::now();
        connection.timer->start(std::min(_limits.headTimeout, _limits.requestTimeout));
    } else if (connection.unsent == 0) {
        // Idle from the answer's last byte written; until then the write timer watches the client.
        connection.idleSince = std::chrono::steady_clock::now();
        connection.timer->start(_limits.idleTimeout);
    } else {
        connection.timer->stop();
    }
}

void HttpServer::_process(Connection& connection, bool startsRequest)
{
    using State = Connection::State;
    // Requests answered at once are followed by the next pipelined one without a turn of the loop.
    while (connection.reading() && !connection.paused) {
        if (connection.state == State::ReadingHead) {
            // Blank lines between pipelined requests are tolerated.
            qsizetype skip = 0;
            while (skip < connection.buffer.size()
                   && (connection.buffer[skip] == '\r' || connection.buffer[skip] == '\n'))
                ++skip;
            if (skip) connection.buffer.remove(0, skip);
            if (connection.buffer.isEmpty()) break;
            // A client that leaves its answers unread gets no more of them for now.
            if (connection.unsent > _limits.maxUnsentBytes) {
                connection.paused = true;
                break;
            }
            if (startsRequest) {
                connection.requestSince = std::chrono::steady_clock::now();
                connection.timer->start(std::min(_limits.headTimeout, _limits.requestTimeout));
            }
            const qsizetype end = endOfHead(connection.buffer);
            if (end < 0 || end > _limits.maxHeadBytes) {
                const bool tooLong = end > _limits.maxHeadBytes || connection.buffer.size() > _limits.maxHeadBytes;
                if (tooLong) _refuse(connection, 431, "Header permintaan terlalu besar");
                break;
            }
            auto parsed = parseRequestHead(std::string_view(connection.buffer.constData(), std::size_t(end)));
            connection.head = false;
            if (const auto* error = std::get_if<HeadError>(&parsed)) {
                _refuse(connection, error->status, error->message);
                break;
            }
            connection.request.head = std::move(std::get<RequestHead>(parsed));
            connection.head = connection.request.head.method == "HEAD";
            if (qsizetype(connection.request.head.contentLength) > _limits.maxBodyBytes) {
                _refuse(connection, 413, "Body permintaan terlalu besar");
                break;
            }
            if (const auto* expect = connection.request.head.header("expect")) {
                // Only 100-continue is known: a client waiting for it gets it once the head is accepted.
                if (QByteArray::fromStdString(*expect).toLower() != "100-continue") {
                    _refuse(connection, 417, "Header Expect tidak didukung");
                    break;
                }
                if (connection.request.head.minorVersion == 1
                    && connection.buffer.size() < end + qsizetype(connection.request.head.contentLength)) {
                    _queue(connection, QByteArrayLiteral("HTTP/1.1 100 Continue\r\n\r\n"));
                    _flush(connection);
                    if (connection.closed()) return;
                }
            }
            connection.headLength = end;
            connection.state = State::ReadingBody;
            // The head is in: the rest of the request time is the body's.
            const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now()
                                                                                     - connection.requestSince);
            connection.timer->start(std::max(_limits.requestTimeout - spent, std::chrono::milliseconds(1)));
        }

        const qsizetype total = connection.headLength + qsizetype(connection.request.head.contentLength);
        if (connection.buffer.size() < total) break;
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
        if (!answer) break; // answered later, through reply()
        if (answer->delay.count() > 0) {
            QTimer::singleShot(answer->delay, Qt::PreciseTimer, this,
                               [this, ticket = connection.id, reply = std::move(*answer)] { _write(ticket, reply); });
            break;
        }
        _answer(connection, *answer);
        if (connection.closed()) return;
        _stayAwake();
        startsRequest = false; // _answer started the timer that fits
    }
    if (connection.closed()) return;
    if (connection.buffer.isEmpty()) connection.buffer = QByteArray(); // an idle connection keeps no memory
    // Nothing more comes from a client that ended its sending: once its answers are out, the
    // connection closes, also when the request it was sending was cut short.
    if (connection.ended && connection.reading() && connection.unsent == 0) {
        _remove(connection);
        return;
    }
    _watch(connection);
}

void HttpServer::_timedOut(Connection& connection)
{
    using State = Connection::State;
    if (connection.state == State::Closing || connection.idle()) {
        _remove(connection); // nothing more to say
    } else if (connection.reading() && !connection.paused && !connection.buffer.isEmpty()) {
        _refuse(connection, 408, "Permintaan tidak selesai dikirim dalam batas waktu");
        if (!connection.closed()) _watch(connection);
    }
    // Otherwise a request is in hand, or an answer is still being written, which the write timer watches.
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
            auto it = _connections.find(ticket);
            if (it != _connections.end() && it->second->state == Connection::State::Handling) _remove(*it->second);
        },
        Qt::QueuedConnection);
}

void HttpServer::_write(quint64 ticket, const HttpReply& reply)
{
    BusyTime busy(*this);
    auto it = _connections.find(ticket);
    if (it == _connections.end() || it->second->state != Connection::State::Handling) return;
    Connection& connection = *it->second;
    _answer(connection, reply);
    if (connection.closed()) return;
    _stayAwake();                // the till's next request of a burst, such as the read after its sale
    _process(connection, false); // a pipelined request may already be waiting
}

void HttpServer::_answer(Connection& connection, const HttpReply& reply)
{
    // A client that has ended its sending hears that the connection closes after its last answer.
    const bool keepAlive = connection.keepAlive && !(connection.ended && connection.buffer.isEmpty());
    ++connection.answered;
    _send(connection, reply, keepAlive);
    if (connection.closed() || !keepAlive) return;
    connection.state = Connection::State::ReadingHead;
    _startRequestTimer(connection);
}

void HttpServer::_send(Connection& connection, const HttpReply& reply, bool keepAlive)
{
    // One write for a small answer, so head and body leave in one segment; a large body is not copied.
    const bool withBody = !connection.head;
    if (reply.body.size() <= smallAnswer || !withBody) {
        _queue(connection, replyBytes(reply, keepAlive, withBody));
    } else {
        _queue(connection, replyBytes(reply, keepAlive, false));
        _queue(connection, reply.body);
    }
    // Out now rather than on the next turn of the event loop. A failure closes the connection.
    _flush(connection);
    if (!connection.closed() && !keepAlive) _closeAfterWriting(connection);
}

void HttpServer::_refuse(Connection& connection, int status, const char* message)
{
    _send(connection, {status, failureEnvelope(message)}, false);
}

void HttpServer::_queue(Connection& connection, QByteArray bytes)
{
    if (bytes.isEmpty()) return;
    connection.unsent += bytes.size();
    connection.output.push_back(std::move(bytes));
}

void HttpServer::_flush(Connection& connection)
{
    const qint64 before = connection.unsent;
    while (connection.unsent > 0) {
        iovec parts[partsPerSend];
        int count = 0;
        for (auto it = connection.output.begin(); it != connection.output.end() && count < partsPerSend; ++it) {
            const qsizetype skip = count == 0 ? connection.outputOffset : 0;
            parts[count].iov_base = const_cast<char*>(it->constData() + skip);
            parts[count].iov_len = std::size_t(it->size() - skip);
            ++count;
        }
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = std::size_t(count);
        const ssize_t sent = ::sendmsg(connection.fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            _remove(connection); // the client has gone: nobody reads the rest
            return;
        }
        connection.unsent -= sent;
        qsizetype taken = qsizetype(sent);
        while (taken > 0) {
            const qsizetype left = connection.output.front().size() - connection.outputOffset;
            if (taken < left) {
                connection.outputOffset += taken;
                break;
            }
            taken -= left;
            connection.output.pop_front();
            connection.outputOffset = 0;
        }
    }
    if (connection.unsent == 0) {
        connection.writeTimer->stop();
    } else if (connection.unsent < before || !connection.writeTimer->isActive()) {
        // The client took some, and its time-out starts again; or the first answer it leaves
        // unread starts it, and not those after it.
        connection.kernelHeld = _kernelHeld(connection);
        connection.writeTimer->start(_limits.idleTimeout);
    }
}

int HttpServer::_kernelHeld(const Connection& connection)
{
    int held = 0;
    return ::ioctl(connection.fd, SIOCOUTQ, &held) == 0 ? held : 0;
}

// The answers queued are out whole.
void HttpServer::_drained(Connection& connection)
{
    using State = Connection::State;
    if (connection.state == State::Closing) {
        _closeAfterWriting(connection);
    } else if (connection.ended && connection.reading()) {
        _remove(connection);
    } else if (connection.idle()) {
        _startRequestTimer(connection);
    }
}

void HttpServer::_closeAfterWriting(Connection& connection)
{
    connection.state = Connection::State::Closing;
    connection.buffer.clear();
    connection.timer->stop();
    if (connection.unsent > 0) return; // once drained
    // Half-close, then let the client finish sending what we will not read, so that it sees our
    // answer instead of a reset.
    ::shutdown(connection.fd, SHUT_WR);
    if (connection.ended) _remove(connection);
    else connection.timer->start(lingerAfterRefusal);
}

void HttpServer::_watch(Connection& connection)
{
    if (connection.closed()) return;
    std::uint32_t wanted = 0;
    // Reading stops while a request is in hand and while answers wait unread; a reset still shows.
    if (!connection.ended && !connection.paused && connection.state != Connection::State::Handling) wanted |= EPOLLIN;
    if (connection.unsent > 0) wanted |= EPOLLOUT;
    if (wanted == connection.watched) return;
    epoll_event interest{};
    interest.events = wanted;
    interest.data.u64 = connection.id;
    if (::epoll_ctl(_epoll, EPOLL_CTL_MOD, connection.fd, &interest) == 0) connection.watched = wanted;
}

void HttpServer::_reset(Connection& connection)
{
    if (connection.closed()) return;
    const linger reset{1, 0};
    ::setsockopt(connection.fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    _remove(connection);
}

void HttpServer::_remove(Connection& connection)
{
    if (connection.closed()) return;
    if (connection.open) *connection.open = false;
    connection.timer->stop();
    connection.writeTimer->stop();
    ::close(connection.fd); // which takes it out of epoll too
    connection.fd = -1;
    if (connection.refused) --_refusedClosing;
    auto node = _connections.extract(connection.id);
    // A caller may still hold it: freed once the event loop turns.
    if (_removed.empty())
        QMetaObject::invokeMethod(
            this, [this] { _removed.clear(); }, Qt::QueuedConnection);
    _removed.push_back(std::move(node.mapped()));
}

bool HttpServer::_makeRoom()
{
    // Which goes first: closing with nothing left to send or stalled mid-request, then idle
    // without ever finishing a request, then idle.
    auto rank = [](const Connection& connection) {
        const bool said = connection.state == Connection::State::Closing && connection.unsent == 0;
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
        if (connection->refused) continue;
        const int itsRank = rank(*connection);
        if (itsRank < chosenRank || (itsRank == chosenRank && chosen && since(*connection) < since(*chosen))) {
            chosen = connection.get();
            chosenRank = itsRank;
        }
    }
    if (!chosen) return false;
    _remove(*chosen);
    return true;
}

} // namespace backend
