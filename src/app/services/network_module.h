#pragma once

// What HttpTransport takes from the network module (modules/network), loaded at the first request,
// so that the start loads neither Qt Network nor what it needs (Kerberos, proxy discovery, the
// resolver library): the sending of requests and the replies in flight.

#include "services/http_transport.h"
#include "utils/on_demand_module.h"

class NetworkTransport {
public:
    // HttpTransport::send, refusing an unsafe address first (modules/network/safe_address.h).
    // Throws NetworkError.
    virtual QCoro::Task<HttpReply> send(HttpRequest request) = 0;
    virtual void abortAll() = 0;
    virtual void shutdown() = 0;
    virtual int inFlightCount() const = 0;

protected:
    ~NetworkTransport() = default;
};

// The network module's factory: its process-wide transport.
using NetworkTransportFactory = NetworkTransport* (*)();
inline constexpr const char* networkModule = "network";
inline constexpr const char* networkTransportFactorySymbol = "tavelo_network_transport";
