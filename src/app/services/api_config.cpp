#include "services/api_config.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

// A deployment passes its own with -DTAVELO_API_BASE_DEFAULT="..."; the reserved .example domain
// can never reach someone else's server by accident.
#ifndef TAVELO_API_BASE_DEFAULT
#define TAVELO_API_BASE_DEFAULT "https://tavelo.example/api/api.php"
#endif

#ifndef TAVELO_CHAT_WEB_BASE_DEFAULT
#define TAVELO_CHAT_WEB_BASE_DEFAULT "https://wa.me"
#endif

QString& overriddenChatBase()
{
    static QString address;
    return address;
}

QString& overriddenBase()
{
    static QString address;
    return address;
}

std::chrono::milliseconds& transferTimeout()
{
    static std::chrono::milliseconds timeout{30000};
    return timeout;
}

std::chrono::milliseconds& requestDeadline()
{
    static std::chrono::milliseconds deadline{120000};
    return deadline;
}

qint64& maxReplyBytes()
{
    static qint64 bytes = 128 * 1024 * 1024;
    return bytes;
}

QString withoutTrailingSlash(QString address)
{
    while (address.endsWith(QLatin1Char('/'))) address.chop(1);
    return address;
}

// Addresses are read as the network library reads them (this replaces a call to it, so that the
// application decides on loopback hosts without loading it): after the text is simplified, each
// number may follow white space and a '+', an IPv4 address may have fewer than four parts (the
// last fills the remaining bytes) with numbers in decimal, octal (0...) or hexadecimal (0x...), an
// IPv6 address may end in a scope (%...) and end in an IPv4 address in plain decimal.
using Ipv6Bytes = std::array<std::uint8_t, 16>;

struct AddressNumber {
    std::uint64_t value = 0;
    const char* end = nullptr;  // past the last digit
    bool ok = false;            // digits were read and their value fits
};

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

bool isHexDigit(char c)
{
    return hexDigitValue(c) < 16;
}

// base 16, or 0 for the base its prefix gives.
AddressNumber readAddressNumber(const char* text, int base)
{
    const char* at = text;
    while (*at == ' ' || (*at >= '\t' && *at <= '\r')) ++at;
    if (*at == '-') return {};
    if (*at == '+') ++at;
    if (at[0] == '0' && (at[1] == 'x' || at[1] == 'X') && isHexDigit(at[2])) {
        at += 2;
        base = 16;
    } else if (base == 0) {
        base = at[0] == '0' ? 8 : 10;
    }
    AddressNumber read;
    read.end = at;
    bool fits = true;
    for (; hexDigitValue(*read.end) < base; ++read.end) {
        const auto digit = static_cast<std::uint64_t>(hexDigitValue(*read.end));
        if (read.value > (UINT64_MAX - digit) / static_cast<std::uint64_t>(base)) fits = false;
        read.value = read.value * static_cast<std::uint64_t>(base) + digit;
    }
    if (read.end == at) return {};
    read.ok = fits;
    return read;
}

// The whole of `text` as an IPv4 address of one to four parts; inside an IPv6 address a part may
// not start with a 0 that is not all of it.
std::optional<std::uint32_t> readIpv4(const char* text, bool leadingZeroAllowed)
{
    std::uint32_t address = 0;
    for (int part = 0;; ++part) {
        if (!leadingZeroAllowed && text[0] == '0' && text[1] != '.' && text[1] != '\0') return std::nullopt;
        const AddressNumber number = readAddressNumber(text, 0);
        if (!number.ok || number.value > UINT32_MAX) return std::nullopt;
        const bool more = *number.end == '.' && part < 3;
        // The last part fills what the parts before it left.
        const int bits = more || part == 3 ? 8 : 32 - 8 * part;
        if (number.value >> bits) return std::nullopt;
        address = bits == 32 ? static_cast<std::uint32_t>(number.value)
                             : (address << bits) | static_cast<std::uint32_t>(number.value);
        if (!more) {
            if (*number.end != '\0') return std::nullopt;
            return address;
        }
        text = number.end + 1;
    }
}

std::optional<Ipv6Bytes> readIpv6(const std::string& text)
{
    const std::string_view counted(text.c_str());  // a NUL ends the address, though not its length
    const auto colons = static_cast<int>(std::count(counted.begin(), counted.end(), ':'));
    const auto dots = std::count(counted.begin(), counted.end(), '.');
    if (dots != 0 && dots != 3) return std::nullopt;  // only a whole IPv4 address at the end
    Ipv6Bytes address{};
    if (colons == 2 && text.size() == 2) return address;  // "::"

    // The groups of zeros that "::" stands for; it may stand at either end of eight groups.
    const std::size_t size = text.size();
    const bool doubleColonAtAnEnd =
        text.rfind("::", 0) == 0 || (size >= 2 && text[size - 2] == ':' && text[size - 1] == ':');
    int zeroGroups = 0;
    if (doubleColonAtAnEnd)
        zeroGroups = 9 - colons;
    else if (colons < 2 || colons > 7)
        return std::nullopt;
    else
        zeroGroups = 8 - colons;
    if (dots) --zeroGroups;

    const char* at = text.c_str();
    int filled = 0;  // bytes of `address`
    while (filled < 16) {
        if (*at == ':') {
            if (zeroGroups < 1) return std::nullopt;
            if (filled == 0 || filled == colons * 2) {
                if (at[1] != ':') return std::nullopt;
                ++at;
            }
            filled += zeroGroups * 2;
            zeroGroups = 0;
            ++at;
            continue;
        }
        const AddressNumber group = readAddressNumber(at, 16);
        if (!group.ok || group.end - at > 4) return std::nullopt;
        if (*group.end == '.') {
            if (filled != 12) return std::nullopt;
            const std::optional<std::uint32_t> ipv4 = readIpv4(at, false);
            if (!ipv4) return std::nullopt;
            for (int byte = 0; byte < 4; ++byte) address[12 + byte] = static_cast<std::uint8_t>(*ipv4 >> (24 - 8 * byte));
            return address;
        }
        address[filled++] = static_cast<std::uint8_t>(group.value >> 8);
        address[filled++] = static_cast<std::uint8_t>(group.value);
        if (*group.end == '\0') break;
        if (*group.end != ':') return std::nullopt;
        at = group.end + 1;
    }
    if (filled != 16) return std::nullopt;
    return address;
}

// `host` as an IPv6 address (an IPv4 one mapped to ::ffff:a.b.c.d), or nothing when it is none.
std::optional<Ipv6Bytes> readAddress(const QString& host)
{
    const QString simplified = host.simplified();
    for (const QChar c : simplified)
        if (c.unicode() >= 0x7f) return std::nullopt;
    const std::string text = simplified.toStdString();
    if (text.empty()) return std::nullopt;
    if (text.find(':') != std::string::npos) {
        const std::string withoutScope = text.substr(0, text.rfind('%'));
        if (!withoutScope.empty())
            if (const auto ipv6 = readIpv6(withoutScope)) return ipv6;
    }
    // A NUL ends the text here: what stands before it may still be an IPv4 address.
    const std::optional<std::uint32_t> ipv4 = readIpv4(text.c_str(), true);
    if (!ipv4) return std::nullopt;
    Ipv6Bytes mapped{};
    mapped[10] = mapped[11] = 0xff;
    for (int byte = 0; byte < 4; ++byte) mapped[12 + byte] = static_cast<std::uint8_t>(*ipv4 >> (24 - 8 * byte));
    return mapped;
}

} // namespace

QString apiBaseAddress()
{
    if (!overriddenBase().isEmpty()) return overriddenBase();
    const QString fromEnvironment = qEnvironmentVariable("TAVELO_API_BASE_URL").trimmed();
    if (!fromEnvironment.isEmpty()) return withoutTrailingSlash(fromEnvironment);
    return QStringLiteral(TAVELO_API_BASE_DEFAULT);
}

void setApiBaseAddress(const QString& address)
{
    overriddenBase() = withoutTrailingSlash(address.trimmed());
}

QString chatWebBaseAddress()
{
    if (!overriddenChatBase().isEmpty()) return overriddenChatBase();
    return QStringLiteral(TAVELO_CHAT_WEB_BASE_DEFAULT);
}

void setChatWebBaseAddress(const QString& address)
{
    overriddenChatBase() = withoutTrailingSlash(address.trimmed());
}

std::chrono::milliseconds apiTransferTimeout()
{
    return transferTimeout();
}

void setApiTransferTimeout(std::chrono::milliseconds timeout)
{
    transferTimeout() = timeout;
}

std::chrono::milliseconds apiRequestDeadline()
{
    return requestDeadline();
}

void setApiRequestDeadline(std::chrono::milliseconds deadline)
{
    requestDeadline() = deadline;
}

qint64 apiMaxReplyBytes()
{
    return maxReplyBytes();
}

void setApiMaxReplyBytes(qint64 bytes)
{
    maxReplyBytes() = bytes;
}

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const std::optional<Ipv6Bytes> address = readAddress(host);
    if (!address) return false;
    // ::1, or an IPv4 address of 127.0.0.0/8 either as it is or mapped into IPv6 (::ffff:127.x.y.z).
    static constexpr Ipv6Bytes ipv6Loopback = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    const bool mappedIpv4 = std::all_of(address->begin(), address->begin() + 10, [](std::uint8_t byte) {
        return byte == 0;
    }) && (*address)[10] == 0xff && (*address)[11] == 0xff;
    return *address == ipv6Loopback || (mappedIpv4 && (*address)[12] == 127);
}
