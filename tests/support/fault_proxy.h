#pragma once

// A proxy between the application and the local back end that fails chosen requests: refused
// before they reach the back end (nothing applied), forwarded and their answer dropped (applied,
// but the application sees a broken connection), or lost on the way with the same broken answer
// (nothing applied, and the application cannot tell). Requests are counted from 1 in arrival order.

#include "support/raw_http_server.h"

#include <QNetworkAccessManager>
#include <QPointer>
#include <QTcpSocket>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace test {

class FaultProxy : public QObject {
    Q_OBJECT
public:
    // Refuse: answered 503 before the back end sees it. DropReply: applied, and its answer breaks
    // off after its head. DropRequest: lost before the back end sees it, the answer broken off
    // alike. CloseUnanswered: applied, and the connection closed before any answer (which Qt's
    // HTTP layer would take as a stale connection and send the request again by itself). Hang:
    // held unanswered until releaseHung().
    enum class Fault { None, Refuse, DropReply, DropRequest, CloseUnanswered, Hang };

    // `backendBaseAddress` as LocalBackend::baseAddress() gives it.
    explicit FaultProxy(const QString& backendBaseAddress);

    // "http://127.0.0.1:PORT/api/api.php" of the proxy.
    QString baseAddress() const { return _server.baseAddress(); }

    // Fails the request numbered `n`, counted from the last reset.
    void failRequest(int n, Fault fault) { _byNumber[n] = fault; }
    // Fails every request for which `match` holds.
    void failWhere(std::function<bool(const RawRequest&)> match, Fault fault);
    // Fails each request as `choose` says (Fault::None: as the rules above say).
    void failBy(std::function<Fault(const RawRequest&)> choose) { _choose = std::move(choose); }
    // Forwards every request held by Fault::Hang to the back end, and answers as it does.
    void releaseHung();
    // Answers every request for which `match` holds with `reply`, without the back end.
    void answerWhere(std::function<bool(const RawRequest&)> match, RawHttpServer::Reply reply);
    // Forwards requests without this header, as to a back end that does not know it.
    void dropHeader(QByteArray name) { _droppedHeader = std::move(name); }
    // Stands for a back end that ignores idempotency keys: the header never reaches the back end,
    // and the question about a key is answered 404, as by a back end that does not offer it.
    void ignoreKeys()
    {
        dropHeader("Idempotency-Key");
        _ignoreKeys = true;
    }
    // Starts counting again from 1 and forgets every fault.
    void reset();

    // Requests seen since the last reset.
    int requestCount() const { return _count; }
    const std::vector<RawRequest>& allRequests() const { return _server.requests(); }

private:
    void _handle(const RawRequest& request, QTcpSocket* socket);
    void _forward(const RawRequest& request, QTcpSocket* socket, Fault fault);
    static void _breakOff(QTcpSocket* socket);

    RawHttpServer _server;
    QString _backendOrigin; // "http://127.0.0.1:PORT"
    QNetworkAccessManager _network;
    std::map<int, Fault> _byNumber;
    std::function<bool(const RawRequest&)> _match;
    std::function<Fault(const RawRequest&)> _choose;
    std::vector<std::pair<RawRequest, QPointer<QTcpSocket>>> _hung;
    Fault _matchFault = Fault::None;
    std::function<bool(const RawRequest&)> _cannedMatch;
    RawHttpServer::Reply _canned;
    int _count = 0;
    QByteArray _droppedHeader;
    bool _ignoreKeys = false;
};

} // namespace test
