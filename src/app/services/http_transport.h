#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

struct HttpRequest {
    QByteArray verb; // GET, POST, PUT, DELETE
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    std::optional<QByteArray> body;
    std::chrono::milliseconds transferTimeout{30000}; // silence
    std::chrono::milliseconds deadline{120000};       // the whole exchange
    qint64 maxReplyBytes = 128 * 1024 * 1024;
    // Plain http to any host, for downloads that carry no secrets (images). Redirects still go
    // only to https or loopback.
    bool allowPlainHttp = false;
};

// What came back with an HTTP status, whatever that status is.
struct HttpReply {
    int statusCode = 0;
    QByteArray contentType;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers{}; // as received, Content-Type among them
};

// The one way out to the network: a process-wide network manager that stores and sends no
// cookies, refuses plain http except towards loopback, puts a transfer time-out, an overall
// deadline and a size cap on every request and keeps its replies in flight known. Deleting a
// network manager under a suspended coroutine would leave it waiting forever, so shutdown aborts
// every reply first and the awaiting coroutines resume with a NetworkError.
// The network manager is the network module's (services/network_module.h), loaded by the first
// request: until then nothing is in flight, and without the module every request fails with a
// NetworkError.
class HttpTransport {
public:
    HttpTransport() = delete;

    // Sends one request. Throws NetworkError when no HTTP status came back (refused, reset, name
    // lookup, TLS, time-out, deadline, a reply past its cap, shutdown, no network module) and
    // before sending when the address is refused.
    static QCoro::Task<HttpReply> send(HttpRequest request);

    // Aborts every request in flight; the transport stays usable. Runs on aboutToQuit too.
    static void abortAll();
    // Aborts every request in flight and releases the network manager; the next send makes a
    // new one.
    static void shutdown();
    static int inFlightCount();
};
