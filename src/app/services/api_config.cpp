/*
 * Holds the process-wide settings of the API client: base address, chat web base, transfer
 * timeout, overall request deadline and reply size cap. Each lives in a function-local static that
 * setters overwrite and getters read. Two facts learned from the server, its idempotency-key habit
 * and its clock offset, are stored with the base address they came from. The getters report them
 * only while apiBaseAddress() still returns that address. httpDate parses the HTTP Date header
 * format into a UTC time.
 */
#include "services/api_config.h"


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
    // Defaults: 30 s per transfer, 120 s per request, and a 128 MiB reply size cap.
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

// The base address whose back end last showed its habit with idempotency keys, and that habit.
struct KnownKeyHabit {
    QString address;
    KeyHabit habit = KeyHabit::Unknown;
};

KnownKeyHabit& knownKeyHabit()
{
    static KnownKeyHabit known;
    return known;
}

struct KnownServerClock {
    QString address;
    std::optional<qint64> offset;
};

KnownServerClock& knownServerClock()
{
    static KnownServerClock known;
    return known;
}

QString withoutTrailingSlash(QString address)
{
    while (address.endsWith(QLatin1Char('/'))) address.chop(1);
    return address;
}

} // namespace

// Precedence is the setter's value first, then the TAVELO_API_BASE_URL environment variable (read
// on every call), then the build default.
QString apiBaseAddress()
{
    if (!overriddenBase().isEmpty()) return overriddenBase();
    const QString fromEnvironment = qEnvironmentVariable("TAVELO_API_BASE_URL").trimmed();
    if (!fromEnvironment.isEmpty()) return withoutTrailingSlash(fromEnvironment);
    return QStringLiteral(TAVELO_API_BASE_DEFAULT);
}

void setApiBaseAddress(const QString& address)
{
    // An empty or blank address clears the override, so the environment and the build default
    // apply again.
    overriddenBase() = withoutTrailingSlash(address.trimmed());
    // Facts learned from the previous server are dropped with it.
    knownKeyHabit() = {};
    knownServerClock() = {};
}

KeyHabit apiKeyHabit()
{
    const KnownKeyHabit& known = knownKeyHabit();
    return known.address == apiBaseAddress() ? known.habit : KeyHabit::Unknown;
}

void noteApiKeyHabit(KeyHabit habit)
{
    knownKeyHabit() = {apiBaseAddress(), habit};
}

std::optional<qint64> apiServerClockOffset()
{
    const KnownServerClock& known = knownServerClock();
    return known.address == apiBaseAddress() ? known.offset : std::nullopt;
}

void noteApiServerClock(const QDateTime& serverNow)
{
    if (!serverNow.isValid()) return;
    // Offset in whole seconds, positive when the server is ahead; a server at 12:00:30 against a
    // local 12:00:00 gives 30. An invalid time leaves the stored offset unchanged.
    knownServerClock() = {apiBaseAddress(), QDateTime::currentDateTimeUtc().secsTo(serverNow)};
}

std::optional<QDateTime> httpDate(const QByteArray& text)
{
    // IMF-fixdate: "Wed, 16 Dec 2026 12:00:00 GMT", always in English and in GMT. Repeated headers
    // arrive joined by ", " ("<first>, <second>"): the first one is read.
    constexpr qsizetype fixdateLength = 29;
    QString date = QString::fromLatin1(text.trimmed());
    // Cuts a joined value such as "<29-char date>, <second date>" back to its first date.
    if (date.size() > fixdateLength && date.mid(fixdateLength, 2) == QLatin1String(", ")) date.truncate(fixdateLength);
    if (!date.endsWith(QLatin1String(" GMT"))) return std::nullopt;
    date.chop(4);
    QDateTime time = QDateTime::fromString(date, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss"));
    if (!time.isValid()) return std::nullopt;
    // The wall time read is the same; it is now marked as UTC.
    time.setTimeSpec(Qt::UTC);
    return time;
}

QString chatWebBaseAddress()
{
    if (!overriddenChatBase().isEmpty()) return overriddenChatBase();
    return QStringLiteral(TAVELO_CHAT_WEB_BASE_DEFAULT);
}

void setChatWebBaseAddress(const QString& address)
{
    // Same normalisation as the API address; an empty value restores the build default.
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
