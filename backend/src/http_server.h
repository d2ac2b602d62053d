#pragma once

#include "http_message.h"

#include <QHostAddress>
#include <QObject>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QSocketNotifier;
class QTcpServer;
class QTimer;

namespace backend {

// What one client may cost the server. Every one is a setting of the program, so tests can lower
// them instead of sending hundreds of megabytes.
struct ServerLimits {
    // The largest request body: an image upload of 5 MB is about 7 MB of Base64 in its JSON.
    qsizetype maxBodyBytes = 8 * 1024 * 1024;
    // Request line and headers together.
    qsizetype maxHeadBytes = 16 * 1024;
    // Open connections, a client's that awaits its answer after ending its sending among them. At
    // the limit one makes room: the one stalled longest in the middle of a request, else the
    // longest idle one that never finished a request, else the longest idle one; the newcomer gets
    // 503 only when every connection is busy.
    int maxConnections = 512;
    // A kept-alive connection without a request since its last answer was written whole, or an
    // answer the client stops reading.
    std::chrono::milliseconds idleTimeout{15000};
    // From a request's first byte to the end of its head, and to its last byte.
    std::chrono::milliseconds headTimeout{5000};
    std::chrono::milliseconds requestTimeout{30000};
    // Answers not yet taken by a client beyond which its pipelined requests wait unread.
    qint64 maxUnsentBytes = 1024 * 1024;
};

struct Request {
    RequestHead head;
    QByteArray body;
};

// A small HTTP/1.1 server on the thread that owns it: reads each request whole within the limits
// (a body too large is refused from its Content-Length, before it is read), hands it to handle()
// and writes the answer that handle() gives at once, or that reply() brings later from any thread.
// One request per connection is in hand at a time; pipelined ones wait in order, and the socket
// stops reading meanwhile, and as long as the client leaves more than maxUnsentBytes of answers
// unread. A HEAD request is answered with the head alone. A client that ends its sending after a
// request (as an HTTP/1.0 client may) still gets the answer to every request it sent whole; only
// one that is gone (a reset, or an answer that cannot be written) is dropped.
class HttpServer : public QObject {
    Q_OBJECT
public:
    explicit HttpServer(ServerLimits limits, QObject* parent = nullptr);
    ~HttpServer() override;

    // Answers the port, or 0 when it cannot listen.
    quint16 listen(const QHostAddress& address, quint16 port);
    quint16 port() const;
    const ServerLimits& limits() const { return _limits; }

    // Lowers the connection limit so that every descriptor the server may hold stays below the
    // process's open-file limit: each connection's, the refused newcomers' still closing, and
    // `others` held or opened beside them (files, databases, the event loop's own).
    void fitConnectionsBelowFileLimit(int others);
    // Newcomers refused at the limit that may still be closing, each with its descriptor.
    static constexpr int maxRefusedClosing = 32;

    // Thread-safe. The answer to the request that handle() got with this ticket; dropped when its
    // client has gone meanwhile.
    void reply(quint64 ticket, HttpReply reply);
    // Thread-safe. No answer will come for the ticket's request (it was dropped unrun, its client
    // gone): its connection, should it still be open, is closed.
    void abandon(quint64 ticket);

    // Whether the server's thread was busy more than half of the last few milliseconds: work that
    // could run on it had better go elsewhere, so that it keeps up with reading and writing.
    bool saturated() const { return _saturated; }

    // How long the thread keeps polling its sockets after an answer, before it sleeps again; 0
    // sleeps at once. A client's requests come in bursts (a sale, then the stock it moved, then
    // the list again), and waking a sleeping thread costs more than a small request where a
    // wake-up crosses to another core, notably on virtual machines. The cost is this much of one
    // core after each burst. Not with a single core, which the client needs in the meantime.
    void setAwakeAfterAnswer(std::chrono::microseconds span);

protected:
    // On the server's thread: the answer, or none when exactly one reply() or abandon() with the
    // ticket will follow.
    virtual std::optional<HttpReply> handle(quint64 ticket, Request request) = 0;

    // On the server's thread: a flag that turns false once the ticket's client has gone, so that
    // work queued elsewhere can tell that nobody waits for its answer any more (see abandon).
    std::shared_ptr<const std::atomic<bool>> openFlag(quint64 ticket);

private:
    struct Connection;
    // Time spent on the server's own work, to tell how busy the thread is.
    class BusyTime;

    void _accept(qintptr descriptor);
    void _events();
    void _readable(Connection& connection);
    void _process(Connection& connection, bool startsRequest);
    void _startRequestTimer(Connection& connection);
    void _timedOut(Connection& connection);
    void _write(quint64 ticket, const HttpReply& reply);
    void _answer(Connection& connection, const HttpReply& reply);
    void _refuse(Connection& connection, int status, const char* message);
    void _send(Connection& connection, const HttpReply& reply, bool keepAlive);
    void _queue(Connection& connection, QByteArray bytes);
    void _flush(Connection& connection);
    static int _kernelHeld(const Connection& connection);
    void _drained(Connection& connection);
    void _closeAfterWriting(Connection& connection);
    void _watch(Connection& connection);
    void _reset(Connection& connection);
    void _remove(Connection& connection);
    bool _makeRoom();
    int _liveConnections() const { return int(_connections.size()) - _refusedClosing; }

    void _stayAwake();

    ServerLimits _limits;
    QTcpServer* _listener = nullptr;
    int _epoll = -1;
    std::unique_ptr<char[]> _received; // what a read from a socket takes, before its connection does
    QSocketNotifier* _ready = nullptr; // the epoll descriptor has events
    // Busy time in the current window, to tell how busy the thread is.
    std::chrono::steady_clock::time_point _windowStart = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration _busy{};
    int _busyDepth = 0;
    bool _saturated = false;
    // A zero-interval timer keeps the event loop polling instead of waiting, until _awakeUntil.
    QTimer* _awake = nullptr;
    std::chrono::microseconds _awakeSpan{0};
    std::chrono::steady_clock::time_point _awakeUntil;
    std::unordered_map<quint64, std::unique_ptr<Connection>> _connections;
    int _refusedClosing = 0; // of _connections
    // Removed while a call may still hold them; freed on the next turn of the event loop.
    std::vector<std::unique_ptr<Connection>> _removed;
    quint64 _nextId = 1;
};

} // namespace backend
