#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTcpServer>

#include <functional>
#include <map>
#include <vector>

class QTcpSocket;

namespace test {

// One request as it arrived on the wire.
struct RawRequest {
    QByteArray method;
    QByteArray target; // path and query as sent
    QByteArray path;
    QByteArray query; // after "?", empty when there is none
    bool hasQuery = false;
    QList<QPair<QByteArray, QByteArray>> headers; // in arrival order, names as sent
    QByteArray body;

    // The value of the first header with this name (case-insensitive); empty when absent.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
};

// A plain HTTP/1.1 server on 127.0.0.1 and a free port that records every request and answers
// each with the canned reply (or never answers, for time-out tests). Each answer closes its
// connection.
class RawHttpServer : public QObject {
    Q_OBJECT
public:
    struct Reply {
        int status = 200;
        QByteArray contentType = "application/json; charset=utf-8";
        QByteArray body = R"({"success":true,"data":null,"message":"ok"})";
        QList<QPair<QByteArray, QByteArray>> extraHeaders;
        bool hold = false; // not answered: the request waits among the held ones
        // Above zero: the body goes out one byte at a time at this interval.
        int dripEveryMs = 0;
    };

    RawHttpServer();
    ~RawHttpServer() override;

    quint16 port() const { return _server.serverPort(); }
    // "http://127.0.0.1:PORT/api/api.php"
    QString baseAddress() const;

    void setReply(Reply reply) { _reply = std::move(reply); }
    // The next replies, one per request, before falling back to the canned one.
    void queueReply(Reply reply) { _queued.push_back(std::move(reply)); }
    void setAnswering(bool answering) { _answering = answering; }
    // Replies by request, for clients that send several requests at once: a request of this
    // method and path (without its query) takes the route's queued reply first, then its standing
    // one, before the general queue and the canned reply.
    void setRoute(const QByteArray& method, const QByteArray& path, Reply reply);
    void queueRoute(const QByteArray& method, const QByteArray& path, Reply reply);
    // Requests that arrived while not answering wait here, in arrival order; a test answers them
    // in any order (out-of-order replies). Answered or gone ones count no more.
    std::size_t heldCount() const;
    void answerHeld(std::size_t index, Reply reply);
    // Answers each request itself instead of the canned replies (a proxy, a fault injector).
    using Handler = std::function<void(const RawRequest& request, QTcpSocket* socket)>;
    void setHandler(Handler handler) { _handler = std::move(handler); }
    // Writes `reply` (dripped when it says so) and closes the connection.
    static void writeReply(QTcpSocket* socket, const Reply& reply);

    const std::vector<RawRequest>& requests() const { return _requests; }

signals:
    void requestReceived();

private:
    void _read(QTcpSocket* socket);
    void _answer(QTcpSocket* socket, const RawRequest& request);
    void _dropGoneHeld();

    QTcpServer _server;
    Reply _reply;
    std::vector<Reply> _queued;
    bool _answering = true;
    Handler _handler;
    std::vector<RawRequest> _requests;
    std::vector<QPointer<QTcpSocket>> _held;
    std::map<QByteArray, Reply> _routes;
    std::map<QByteArray, std::vector<Reply>> _routeQueues;
};

} // namespace test
