#pragma once

// What the sign-in service takes from the cloud_auth module (modules/cloud_auth), loaded at its first
// use, so that the start loads neither libcurl with its TLS and name-resolution libraries nor the
// FlatBuffers parser: the HTTP transfers, and the reading of options given as JSON at run time.

#include "utils/errors.h"
#include "utils/on_demand_module.h"

#include <string>

struct AuthTransfer {
    std::string url;
    std::string body;
    std::string contentType;
    long timeoutMs = 30000;
    bool direct = false; // the emulator on a local address: never through a proxy
};

struct AuthTransferResult {
    bool answered = false;                    // an answer came, of any status; false when the transfer itself failed
    NetworkCause cause = NetworkCause::Other; // why not, when it did not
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

struct ParsedAuthOptions {
    std::string binary; // a FlatBuffers buffer of the schema's root type; empty on failure
    std::string error;
    bool schemaFailed = false; // the schema itself did not parse
};

class AuthOptionsParser {
public:
    // The options in `json` (strict JSON, no unknown keys) as a buffer of `schema`.
    virtual ParsedAuthOptions parse(const std::string& schema, const std::string& json) const = 0;

protected:
    ~AuthOptionsParser() = default;
};

// The cloud_auth module's factories: its process-wide transport and parser.
using AuthTransportFactory = AuthTransport* (*)();
using AuthOptionsParserFactory = const AuthOptionsParser* (*)();
inline constexpr const char* cloudAuthModule = "cloud_auth";
inline constexpr const char* authTransportFactorySymbol = "tavelo_auth_transport";
inline constexpr const char* authOptionsParserFactorySymbol = "tavelo_auth_options_parser";
