#pragma once

#include "http_message.h"

#include <QHostAddress>
#include <QObject>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <unordered_map>

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace backend {

// What one client may cost the server. Every one is a setting of the program, so tests can lower
// them instead of sending hundreds of megabytes.
struct ServerLimits {
    // The largest request body: an image upload of 5 MB is about 7 MB of Base64 in its JSON.
    qsizetype maxBodyBytes = 8 * 1024 * 1024;
    // Request line and headers together.
    qsizetype maxHeadBytes = 16 * 1024;
    // Open connections. At the limit one makes room: the one stalled longest in the middle of a
    // request, else the longest idle one that never finished a request, else the longest idle
    // one; the newcomer gets 503 only when every connection is busy.
    int maxConnections = 512;
    // A kept-alive connection without a request, or an answer the client stops reading.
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
// unread. A HEAD request is answered with the head alone.
class HttpServer : public QObject {
    Q_OBJECT
public:
    explicit HttpServer(ServerLimits limits, QObject* parent = nullptr);
    ~HttpServer() override;

    // Answers the port, or 0 when it cannot listen.
    quint16 listen(const QHostAddress& address, quint16 port);
    quint16 port() const;
    const ServerLimits& limits() const { return _limits; }

    // Thread-safe. The answer to the request that handle() got with this ticket; dropped when its
    // connection has closed meanwhile. A client that ended its sending after the request (an
    // HTTP/1.0 client that half-closes) still gets it.
    void reply(quint64 ticket, HttpReply reply);
    // Thread-safe. No answer will come for the ticket's request: it was dropped unrun, since its
    // client had ended its sending before a thread took it.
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
    // On the server's thread: the answer, or none when exactly one reply() with the ticket will
    // bring it later.
    virtual std::optional<HttpReply> handle(quint64 ticket, Request request) = 0;

    // On the server's thread: a flag that turns false once the ticket's connection has closed, or
    // its client has ended its sending, so that work queued elsewhere can tell that nobody waits
    // for its answer any more (see abandon).
    std::shared_ptr<const std::atomic<bool>> openFlag(quint64 ticket);

private:
    struct Connection;
    // A request in hand elsewhere whose client ended its sending: Qt closes its socket then, so
    // the answer goes out through a second descriptor of it, kept while the request was in hand.
    struct Awaited {
        int descriptor = -1;
        bool head = false;
    };
    void _clientEnded(quint64 id);
    void _answerLate(Awaited awaited, const HttpReply& reply);
    void _accept(qintptr descriptor);
    void _read(Connection& connection);
    void _startRequestTimer(Connection& connection);
    void _write(quint64 ticket, const HttpReply& reply);
    bool _answer(Connection& connection, const HttpReply& reply);
    void _refuse(Connection& connection, int status, const char* message);
    bool _send(Connection& connection, const HttpReply& reply, bool keepAlive);
    void _closeAfterWriting(Connection& connection);
    void _remove(quint64 id);
    bool _makeRoom();

    void _measureLoad();
    void _stayAwake();

    ServerLimits _limits;
    QTcpServer* _listener = nullptr;
    // Time the event loop spent waiting in the current window, to tell how busy the thread is.
    std::chrono::steady_clock::time_point _windowStart = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point _blockedSince;
    std::chrono::steady_clock::duration _waited{};
    bool _blocked = false;
    bool _saturated = false;
    // A zero-interval timer keeps the event loop polling instead of waiting, until _awakeUntil.
    QTimer* _awake = nullptr;
    std::chrono::microseconds _awakeSpan{0};
    std::chrono::steady_clock::time_point _awakeUntil;
    std::unordered_map<quint64, std::unique_ptr<Connection>> _connections;
    std::unordered_map<quint64, Awaited> _awaited; // by ticket
    quint64 _nextId = 1;
};

} // namespace backend
