/*
 * Sends each request through the network module's transport and tells BackEndReach whether
 * requests to the API base address got an answer. loadedTransport keeps the transport from the
 * last send, so abortAll, shutdown and inFlightCount do nothing until a send has run. For replies
 * from the back end, the first Date header also notes the server's clock.
 */
#include "services/http_transport.h"

#include "services/api_config.h"
#include "services/network_module.h"
#include "utils/errors.h"

#include <QDebug>

#include <optional>
#include <utility>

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
    // The factory is asked on every send and its result remembered. A module that cannot be loaded
    // throws a NotSent error before the request goes out.
    return loadedTransport() = create();
}

} // namespace

QCoro::Task<HttpReply> HttpTransport::send(HttpRequest request)
{
    NetworkTransport* transport = networkTransport();
    const bool toBackEnd = request.url.toString().startsWith(apiBaseAddress() + QLatin1Char('/'));
    std::optional<HttpReply> reply;
    try {
        reply = co_await transport->send(std::move(request));
    } catch (const NetworkError&) {
        if (toBackEnd) BackEndReach::noteUnanswered();
        throw;
    }
    if (toBackEnd) {
        BackEndReach::noteAnswered();
        // The first "Date" is the back end's: a proxy on the way may add its own after it.
        for (const auto& [name, value] : reply->headers) {
            if (name.compare("Date", Qt::CaseInsensitive) != 0) continue;
            if (const std::optional<QDateTime> serverNow = httpDate(value)) noteApiServerClock(*serverNow);
            break;
        }
    }
    co_return std::move(*reply);
}

BackEndReach& BackEndReach::instance()
{
    static BackEndReach reach;
    return reach;
}

void BackEndReach::noteAnswered()
{
    BackEndReach& reach = instance();
    // answeredAgain fires only when the state changes from unanswered to answered, so it fires
    // once per outage.
    if (!std::exchange(reach._unanswered, false)) return;
    emit reach.answeredAgain();
}

void BackEndReach::noteUnanswered()
{
    // Losing the back end sends no signal; only its return is announced.
    instance()._unanswered = true;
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
