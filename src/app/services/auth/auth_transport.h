#pragma once

// The sign-in service's HTTP transfers. libcurl does them in the auth_transfer module
// (modules/auth_transfer), loaded at the first transfer, so that the start loads neither libcurl nor
// its TLS and name-resolution libraries.

#include "utils/on_demand_module.h"

#include <string>

struct AuthTransfer {
    std::string url;
    std::string body;
    std::string contentType;
    long timeoutMs = 30000;
    bool direct = false;  // the emulator on a local address: never through a proxy
};

struct AuthTransferResult {
    bool answered = false;  // an answer came, of any status; false when the transfer itself failed
    long status = 0;
    std::string body;
};

class AuthTransport {
public:
    // Runs on a worker thread: touches nothing but its own copy of the request, whose body it wipes.
    virtual AuthTransferResult perform(AuthTransfer transfer) = 0;

protected:
    ~AuthTransport() = default;
};

// The auth_transfer module's factory: its process-wide transport.
using AuthTransportFactory = AuthTransport* (*)();
inline constexpr const char* authTransferModule = "auth_transfer";
inline constexpr const char* authTransportFactorySymbol = "tavelo_auth_transport";
