#include "services/http_transport.h"

#include "services/api_config.h"
#include "services/network_module.h"
#include "utils/errors.h"

#include <QDebug>

namespace {

const QString insecureAddress = QStringLiteral("Alamat server harus memakai https");

void refuseUnsafeAddress(const QUrl& url, bool allowPlainHttp)
{
    if (!url.isValid() || url.host().isEmpty())
        throw NetworkError(QStringLiteral("Alamat server tidak valid"));
    if (allowPlainHttp && url.scheme().toLower() == QLatin1String("http")) return;
    if (!HttpTransport::isSafeAddress(url)) throw NetworkError(insecureAddress);
}

// The module's transport once a request has loaded it; before that there is nothing to abort.
NetworkTransport*& loadedTransport()
{
    static NetworkTransport* transport = nullptr;
    return transport;
}

NetworkTransport* networkTransport()
{
    QString error;
    const auto create = OnDemandModule::factory<NetworkTransportFactory>(networkModule,
                                                                         networkTransportFactorySymbol, &error);
    if (!create) {
        qWarning().noquote() << "network:" << error;
        throw NetworkError(QStringLiteral("Modul jaringan tidak dapat dimuat"));
    }
    return loadedTransport() = create();
}

} // namespace

bool HttpTransport::isSafeAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) return true;
    return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

QCoro::Task<HttpReply> HttpTransport::send(HttpRequest request)
{
    refuseUnsafeAddress(request.url, request.allowPlainHttp);
    NetworkTransport* transport = networkTransport();
    co_return co_await transport->send(std::move(request));
}

void HttpTransport::abortAll()
{
    if (NetworkTransport* transport = loadedTransport()) transport->abortAll();
}

void HttpTransport::shutdown()
{
    if (NetworkTransport* transport = loadedTransport()) transport->shutdown();
}

int HttpTransport::inFlightCount()
{
    const NetworkTransport* transport = loadedTransport();
    return transport ? transport->inFlightCount() : 0;
}
