/*
 * Turns the text of an HTTP/1.0 or HTTP/1.1 request head into a RequestHead, or into a HeadError
 * carrying the status to answer, and finds where a head ends among received bytes.
 * parseRequestHead reads the request line and then each header line through nextLine. It checks
 * names and the method with isToken, stores header names lowered and values trimmed, and settles
 * the body length and keep-alive from what it found. reasonPhrase and failureEnvelope supply the
 * status text and the JSON body used for refusals.
 */
#include "http_message.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>

namespace backend {

namespace {

// Marks the bytes a token may hold: digits, letters of both cases and the listed punctuation. It
// is built at compile time, so an ASCII check is one array index.
constexpr auto tokenChars = [] {
    std::array<bool, 256> table{};
    for (int c = '0'; c <= '9'; ++c) table[std::size_t(c)] = true;
    for (int c = 'a'; c <= 'z'; ++c) table[std::size_t(c)] = table[std::size_t(c - 'a' + 'A')] = true;
    for (const char c : std::string_view("!#$%&'*+-.^_`|~")) table[static_cast<unsigned char>(c)] = true;
    return table;
}();

// A byte past ASCII is left to the locale's classes, as it always was.
bool isTokenChar(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x80 ? tokenChars[byte] : std::isalnum(byte) != 0;
}

bool isToken(std::string_view text)
{
    // An empty text is never a token, so an empty method or header name is refused.
    return !text.empty() && std::all_of(text.begin(), text.end(), isTokenChar);
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::string lowered(std::string_view text)
{
    std::string out(text);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Splits off the next line, without its CRLF or bare LF.
std::string_view nextLine(std::string_view& text)
{
    // With no LF left, the whole rest is the line and text becomes empty, which ends the header
    // loop; "Host: a\r\nX: b" yields "Host: a" and leaves "X: b".
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// Each comma-separated item is trimmed and lowered before comparing, so token must be given in
// lower case; "Keep-Alive, Close" matches "close".
bool hasToken(std::string_view list, std::string_view token)
{
    while (!list.empty()) {
        const auto comma = list.find(',');
        if (lowered(trimmed(list.substr(0, comma))) == token) return true;
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    return false;
}

constexpr HeadError badRequest{400, "Permintaan HTTP tidak valid"};

} // namespace

const std::string* RequestHead::header(std::string_view name) const
{
    for (const auto& [key, value] : headers)
        if (key == name) return &value;
    return nullptr;
}

std::variant<RequestHead, HeadError> parseRequestHead(std::string_view text)
{
    RequestHead head;
    const std::string_view requestLine = nextLine(text);
    // Splitting at the first and last space puts everything between them in the target; with fewer
    // than two spaces the line is refused.
    const auto firstSpace = requestLine.find(' ');
    const auto lastSpace = requestLine.rfind(' ');
    if (firstSpace == std::string_view::npos || firstSpace == lastSpace) return badRequest;
    head.method = requestLine.substr(0, firstSpace);
    const std::string_view target = requestLine.substr(firstSpace + 1, lastSpace - firstSpace - 1);
    const std::string_view version = requestLine.substr(lastSpace + 1);
    // A method longer than 16 bytes is refused.
    if (!isToken(head.method) || head.method.size() > 16) return badRequest;
    if (target.empty() || target.front() != '/') return badRequest;
    // "GET /a b HTTP/1.1" keeps "/a b" as the target, and its space fails this check.
    for (const char c : target)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return badRequest;
    // Only these two versions are served; another "HTTP/" version gets 505 and anything else gets
    // 400.
    if (version == "HTTP/1.1") head.minorVersion = 1;
    else if (version == "HTTP/1.0") head.minorVersion = 0;
    else if (version.substr(0, 5) == "HTTP/") return HeadError{505, "Versi HTTP tidak didukung"};
    else return badRequest;
    // Only the first '?' splits path from query; with none, the query stays empty.
    const auto question = target.find('?');
    head.path = target.substr(0, question);
    if (question != std::string_view::npos) head.query = target.substr(question + 1);

    bool haveLength = false;
    head.headers.reserve(8);
    while (!text.empty()) {
        const std::string_view line = nextLine(text);
        if (line.empty()) break;
        // A folded continuation line is obsolete and a classic way to smuggle a header.
        if (line.front() == ' ' || line.front() == '\t') return badRequest;
        const auto colon = line.find(':');
        if (colon == std::string_view::npos || !isToken(line.substr(0, colon))) return badRequest;
        // The count is checked before adding, so 100 headers pass and the 101st gets 431.
        if (head.headers.size() == maxHeaderCount) return HeadError{431, "Header permintaan terlalu banyak"};
        const std::string_view value = trimmed(line.substr(colon + 1));
        for (const char c : value)
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f) return badRequest;
        head.headers.emplace_back(lowered(line.substr(0, colon)), std::string(value));
        const auto& [name, stored] = head.headers.back();
        // At most 15 digits keeps stoull from overflowing; a repeated Content-Length passes only
        // with the same value, so "5" then "05" is accepted.
        if (name == "content-length") {
            if (stored.empty() || stored.size() > 15 || !std::all_of(stored.begin(), stored.end(), ::isdigit))
                return badRequest;
            const auto length = std::stoull(stored);
            if (haveLength && length != head.contentLength) return badRequest;
            head.contentLength = length;
            haveLength = true;
        } else if (name == "transfer-encoding") {
            // Any Transfer-Encoding is refused, so a body's length comes only from Content-Length.
            return HeadError{411, "Body harus dikirim dengan Content-Length"};
        }
    }
    // Host is checked once every header line is read, whichever line it came on.
    if (!head.header("host")) return HeadError{400, "Header Host wajib ada"};
    // Without a length the body's end is unknown: it would be read as the next request.
    if (!haveLength && (head.method == "POST" || head.method == "PUT" || head.method == "PATCH"))
        return HeadError{411, "Body harus dikirim dengan Content-Length"};
    const std::string* connection = head.header("connection");
    // HTTP/1.0 never keeps the connection, whatever its Connection header says.
    head.keepAlive = head.minorVersion == 1 && !(connection && hasToken(*connection, "close"));
    return head;
}

qsizetype endOfHead(const QByteArray& data)
{
    // Returns the index just past the blank line; for "GET / HTTP/1.1\r\n\r\n" the LF at 15 is
    // followed by CR and LF at 16 and 17, giving 18.
    for (qsizetype at = data.indexOf('\n'); at >= 0; at = data.indexOf('\n', at + 1)) {
        if (at + 1 < data.size() && data[at + 1] == '\n') return at + 2;
        if (at + 2 < data.size() && data[at + 1] == '\r' && data[at + 2] == '\n') return at + 3;
    }
    return -1;
}

const char* reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 415: return "Unsupported Media Type";
    case 417: return "Expectation Failed";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    // An unlisted status gets a generic phrase by its class.
    default: return status < 400 ? "OK" : "Error";
    }
}

QByteArray failureEnvelope(std::string_view message)
{
    nlohmann::ordered_json reply = nlohmann::ordered_json::object();
    reply["success"] = false;
    reply["data"] = nullptr;
    reply["message"] = message;
    // The replace handler turns invalid UTF-8 in the message into replacement characters instead
    // of throwing, and ordered_json keeps success, data, message in that order.
    return QByteArray::fromStdString(reply.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

} // namespace backend
