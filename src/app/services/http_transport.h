#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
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
    // A write: sent at most once per call. Qt would otherwise send it again by itself when the
    // connection closes before an answer; the caller decides what goes again.
    bool sendOnce = false;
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

// Whether the back end at the base address answers: a request to it that came back with any HTTP
// status after one that got none (refused, broken, timed out) is announced once, so that what waits
// for the back end (an unclear sale to look up) goes on as soon as it answers again.
class BackEndReach : public QObject {
    Q_OBJECT
public:
    static BackEndReach& instance();
    // Called by HttpTransport for every request to the base address.
    static void noteAnswered();
    static void noteUnanswered();
    static bool lastAnswered() { return !instance()._unanswered; }

signals:
    void answeredAgain();

private:
    BackEndReach() = default;
    bool _unanswered = false;
};
