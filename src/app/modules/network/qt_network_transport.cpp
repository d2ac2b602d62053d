// The network module's transport: HttpTransport's requests over Qt Network.
#include "services/network_module.h"

#include "modules/network/safe_address.h"

#include "utils/errors.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTimer>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

// The back end knows the account only by the ids in queries and bodies; a cookie it sets must
// never come back with a later request.
class NoCookieJar : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

constexpr char abortedForShutdown[] = "tavelo_aborted_for_shutdown";
constexpr char refusedRedirect[] = "tavelo_refused_redirect";
constexpr char pastDeadline[] = "tavelo_past_deadline";
constexpr char tooLarge[] = "tavelo_too_large";

// A request the application's shutdown ended.
QString closedAtShutdown()
{
    return QStringLiteral("Permintaan dibatalkan: aplikasi ditutup");
}

int wholeSeconds(std::chrono::milliseconds time)
{
    return int((time.count() + 999) / 1000);
}

// Deletes the reply later when its request is done, unless it went with the network manager.
class ReplyOwner {
public:
    explicit ReplyOwner(QNetworkReply* reply) : _reply(reply) {}
    ~ReplyOwner()
    {
        if (_reply) _reply->deleteLater();
    }
    ReplyOwner(const ReplyOwner&) = delete;
    ReplyOwner& operator=(const ReplyOwner&) = delete;

    bool isGone() const { return _reply.isNull(); }

private:
    QPointer<QNetworkReply> _reply;
};

// The body, taken from the reply a piece at a time as it arrives. Gathered in one go once the reply
// has finished, a year of sales (14 MB) would be copied in one block on the UI thread: some 80 ms
// of frozen window on a slow machine. At most one piece is copied at a time, what is left in later
// turns of the event loop, so the window stays responsive however fast the bytes come; and the
// reply's buffers empty as it goes, so the body is never held twice.
class ReplyBody : public QObject {
public:
    static constexpr qint64 piece = qint64(1) << 20;

    ReplyBody(QNetworkReply* reply, qint64 maxBytes) : QObject(reply), _reply(reply)
    {
        // Room for the announced size, once: growing to it would copy what came so far each time.
        connect(reply, &QNetworkReply::metaDataChanged, this, [this, maxBytes] {
            const qint64 announced = _reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            if (announced > _bytes.size() && announced <= maxBytes) _bytes.reserve(announced);
        });
        connect(reply, &QIODevice::readyRead, this, [this] { _takeNextPiece(); });
    }

    // Copies one piece of what the reply holds; true while more is left.
    bool takePiece()
    {
        const qint64 wanted = std::min(_reply->bytesAvailable(), piece);
        if (wanted > 0) {
            const qsizetype had = _bytes.size();
            _bytes.resize(had + wanted);
            const qint64 read = _reply->read(_bytes.data() + had, wanted);
            _bytes.resize(had + std::max<qint64>(read, 0));
        }
        return _reply->bytesAvailable() > 0;
    }

    QByteArray take() { return std::move(_bytes); }

private:
    // The next piece in a later turn, after what else waits (paints, input, timers).
    void _takeNextPiece()
    {
        if (_scheduled || !takePiece()) return;
        _scheduled = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                _scheduled = false;
                _takeNextPiece();
            },
            Qt::QueuedConnection);
    }

    QNetworkReply* _reply;
    QByteArray _bytes;
    bool _scheduled = false;
};

// A write's body, read once and never rewound. When a connection closes before any answer, Qt's
// HTTP layer sends the request again by itself, rewinding its body first; a write that reached the
// server before the connection closed would then be applied twice (a sale stored twice against a
// back end that ignores keys, a customer or a cash-book entry doubled). With this body the rewind
// fails, the reply ends with an error, and only the caller decides whether the write goes again.
class OneShotBody : public QIODevice {
public:
    OneShotBody(QByteArray bytes, QObject* parent) : QIODevice(parent), _bytes(std::move(bytes))
    {
        open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override { return _bytes.size() - _at + QIODevice::bytesAvailable(); }
    bool atEnd() const override { return _at >= _bytes.size() && QIODevice::atEnd(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 left = _bytes.size() - _at;
        if (left <= 0) return -1; // the end, as a sequential device says it
        const qint64 count = std::min(left, maxSize);
        std::memcpy(data, _bytes.constData() + _at, std::size_t(count));
        _at += count;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray _bytes;
    qint64 _at = 0;
};

bool isTransportError(QNetworkReply::NetworkError error)
{
    // Codes below 200 are the connection's and the proxy's; above come from an HTTP status.
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

// Why a reply came without an answer, as the user is told it.
NetworkCause causeOf(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError: return NetworkCause::Interrupted;
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError: return NetworkCause::Insecure;
    case QNetworkReply::ProxyAuthenticationRequiredError: return NetworkCause::ProxyLogin;
    case QNetworkReply::ProxyTimeoutError: return NetworkCause::NoAnswer;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError: return NetworkCause::Offline;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError: return NetworkCause::Unreachable;
    default: return NetworkCause::Other;
    }
}

// A transport failure in the user's language only; Qt's technical text ("Connection refused") goes
// to the log for support.
QString transportFailureText(QNetworkReply::NetworkError error, const QString& detail)
{
    qWarning().noquote() << "network:" << detail;
    return networkCauseText(causeOf(error));
}

// The network manager and its replies in flight, a child of the application: it goes with the
// application, or earlier on shutdown.
class NetworkSession : public QObject {
public:
    explicit NetworkSession(QObject* parent) : QObject(parent), _manager(new QNetworkAccessManager(this))
    {
        _manager->setCookieJar(new NoCookieJar(_manager));
        _manager->setAutoDeleteReplies(false);
    }

    ~NetworkSession() override
    {
        _closing = true;
        abortAll();
        // Gone while this object's members still exist, so the replies' last signals find them.
        delete _manager;
    }

    // A started request: the reply, and its body as it arrives (a child of the reply).
    struct Started {
        QNetworkReply* reply;
        ReplyBody* body;
    };

    Started start(const HttpRequest& request);
    void abortAll();
    int inFlightCount() const { return static_cast<int>(_inFlight.size()); }

private:
    QNetworkAccessManager* _manager = nullptr;
    QSet<QNetworkReply*> _inFlight;
    bool _closing = false;
};

QPointer<NetworkSession>& currentSession()
{
    static QPointer<NetworkSession> session;
    return session;
}

NetworkSession* sessionForRequest()
{
    auto* application = QCoreApplication::instance();
    if (!application)
        throw NetworkError(QStringLiteral("Tidak ada aplikasi yang berjalan"), NetworkError::Reach::NotSent);
    if (QThread::currentThread() != application->thread())
        throw NetworkError(QStringLiteral("Permintaan ke server hanya dari thread utama"),
                           NetworkError::Reach::NotSent);
    auto& current = currentSession();
    if (!current) {
        current = new NetworkSession(application);
        QObject::connect(application, &QCoreApplication::aboutToQuit, current, &NetworkSession::abortAll);
    }
    return current;
}

NetworkSession::Started NetworkSession::start(const HttpRequest& request)
{
    if (_closing) throw NetworkError(closedAtShutdown(), NetworkError::Reach::NotSent);

    QNetworkRequest networkRequest(request.url);
    for (const auto& [name, value] : request.headers) networkRequest.setRawHeader(name, value);
    networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    networkRequest.setTransferTimeout(static_cast<int>(request.transferTimeout.count()));
    // Redirects are followed only to addresses that could have been the base address.
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);

    QNetworkReply* reply = nullptr;
    if (request.sendOnce) {
        // Streamed from a body that cannot be rewound (OneShotBody): never sent twice by Qt. A write
        // without a body sends an empty one, so that it cannot be sent again either.
        const QByteArray bytes = request.body.value_or(QByteArray());
        networkRequest.setHeader(QNetworkRequest::ContentLengthHeader, bytes.size());
        networkRequest.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        auto* body = new OneShotBody(bytes, nullptr);
        reply = _manager->sendCustomRequest(networkRequest, request.verb, body);
        body->setParent(reply);
    } else if (request.body) {
        reply = _manager->sendCustomRequest(networkRequest, request.verb, *request.body);
    } else {
        reply = _manager->sendCustomRequest(networkRequest, request.verb);
    }

    connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& target) {
        if (isSafeAddress(target)) {
            emit reply->redirectAllowed();
        } else {
            reply->setProperty(refusedRedirect, true);
            reply->abort();
        }
    });
    // The transfer time-out counts only silence; a server dripping a byte now and then meets this.
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, [reply] {
        reply->setProperty(pastDeadline, true);
        reply->abort();
    });
    deadline->start(request.deadline);
    // Abandoned as soon as the announced or received size passes the cap, before it is all in memory.
    const qint64 maxBytes = request.maxReplyBytes;
    auto refuseLarge = [reply, maxBytes](qint64 received, qint64 total) {
        if (received <= maxBytes && total <= maxBytes) return;
        reply->setProperty(tooLarge, true);
        reply->abort();
    };
    connect(reply, &QNetworkReply::metaDataChanged, reply,
            [reply, refuseLarge] { refuseLarge(0, reply->header(QNetworkRequest::ContentLengthHeader).toLongLong()); });
    connect(reply, &QNetworkReply::downloadProgress, reply, refuseLarge);
    auto* body = new ReplyBody(reply, maxBytes);
    _inFlight.insert(reply);
    // Connected before the awaiting coroutine's own slot, so the set is current when it resumes.
    connect(reply, &QNetworkReply::finished, this, [this, reply] { _inFlight.remove(reply); });
    // A reply can also go without finishing, when the coroutine that owned it is destroyed.
    connect(reply, &QObject::destroyed, this, [this, reply] { _inFlight.remove(reply); });
    return {reply, body};
}

void NetworkSession::abortAll()
{
    const auto replies = _inFlight; // aborting resumes coroutines, which may start new requests
    for (QNetworkReply* reply : replies) {
        if (!_inFlight.contains(reply)) continue;
        reply->setProperty(abortedForShutdown, true);
        reply->abort();
    }
}

class QtNetworkTransport final : public NetworkTransport {
public:
    QCoro::Task<HttpReply> send(HttpRequest request) override
    {
        refuseUnsafeAddress(request.url, request.allowPlainHttp);
        const auto [reply, body] = sessionForRequest()->start(request);
        const ReplyOwner owner(reply);

        co_await reply;

        const auto error = reply->error();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (reply->property(refusedRedirect).toBool())
            throw NetworkError(QStringLiteral("Alamat server harus memakai https"));
        if (reply->property(abortedForShutdown).toBool()) throw NetworkError(closedAtShutdown());
        if (reply->property(tooLarge).toBool())
            throw NetworkError(QStringLiteral("Jawaban server terlalu besar (lebih dari %1)")
                                   .arg(QLocale::c().formattedDataSize(request.maxReplyBytes, 0)));
        if (reply->property(pastDeadline).toBool())
            throw NetworkError(
                QStringLiteral("Server tidak selesai menjawab dalam %1 detik").arg(wholeSeconds(request.deadline)));
        if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
            throw NetworkError(networkCauseText(NetworkCause::NoAnswer)
                               + QStringLiteral(" dalam %1 detik").arg(wholeSeconds(request.transferTimeout)));
        // A refused connection or an unknown host never carried the request.
        if (error == QNetworkReply::ConnectionRefusedError || error == QNetworkReply::HostNotFoundError)
            throw NetworkError(transportFailureText(error, reply->errorString()), NetworkError::Reach::NotSent);
        if (isTransportError(error) || !status.isValid())
            throw NetworkError(transportFailureText(error, reply->errorString()));

        HttpReply result;
        result.statusCode = status.toInt();
        result.contentType = reply->rawHeader("Content-Type");
        result.headers = reply->rawHeaderPairs();
        // What is still in the reply, a piece per turn of the event loop. A shutdown meanwhile
        // takes the reply with the network manager.
        while (body->takePiece()) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            if (owner.isGone()) throw NetworkError(closedAtShutdown());
        }
        result.body = body->take();
        co_return result;
    }

    void abortAll() override
    {
        if (auto& session = currentSession()) session->abortAll();
    }

    void shutdown() override { delete currentSession().data(); }

    int inFlightCount() const override
    {
        const auto& session = currentSession();
        return session ? session->inFlightCount() : 0;
    }
};

} // namespace

TAVELO_MODULE_EXPORT NetworkTransport* tavelo_network_transport()
{
    static QtNetworkTransport transport;
    return &transport;
}
