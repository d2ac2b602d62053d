#pragma once

#include <QByteArray>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace backend {

// The request line and headers of one HTTP/1.0 or HTTP/1.1 request.
struct RequestHead {
    std::string method;
    std::string path;  // still percent-encoded
    std::string query; // after "?", still percent-encoded
    int minorVersion = 1;
    std::vector<std::pair<std::string, std::string>> headers; // names in lower case, values trimmed
    std::size_t contentLength = 0;
    // HTTP/1.1 without "Connection: close"; an HTTP/1.0 connection always closes after its answer.
    bool keepAlive = true;

    // The value of the first header of that name (lower case), or nullptr.
    const std::string* header(std::string_view name) const;
};

// Why a head cannot be served: the status to answer (then the connection closes).
struct HeadError {
    int status;
    const char* message;
};

constexpr std::size_t maxHeaderCount = 100;

// Parses the bytes before the blank line that ends a head (without it).
std::variant<RequestHead, HeadError> parseRequestHead(std::string_view text);

// Where the blank line that ends a head finishes in data (CRLF or a bare LF per line), or -1
// while it has not arrived.
qsizetype endOfHead(const QByteArray& data);

struct HttpReply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json; charset=utf-8";
    // Further header lines, each "Name: value\r\n" (an honoured idempotency key).
    QByteArray headers{};
    // Held back this long before it is written, without holding a thread (a repeated failed
    // password).
    std::chrono::milliseconds delay{0};
};

// The status line's reason text ("Not Found").
const char* reasonPhrase(int status);

// The {"success":false,"data":null,"message":...} envelope of a refusal.
QByteArray failureEnvelope(std::string_view message);

} // namespace backend
