#include "services/http_transport.h"

#include "services/network_module.h"
#include "utils/errors.h"

#include <QDebug>

namespace {

// The module's transport once a request has loaded it; before that there is nothing to abort.
NetworkTransport*& loadedTransport()
{
    static NetworkTransport* transport = nullptr;
    return transport;
}

NetworkTransport* networkTransport()
{
    QString error;
    const auto create = OnDemandModule::factory<NetworkTransportFactory>(networkModule, networkTransportFactorySymbol,
                                                                         &error);
    if (!create) {
        qWarning().noquote() << "network:" << error;
        throw NetworkError(QStringLiteral("Modul jaringan tidak dapat dimuat"), NetworkError::Reach::NotSent);
    }
    return loadedTransport() = create();
}

} // namespace

QCoro::Task<HttpReply> HttpTransport::send(HttpRequest request)
{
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
