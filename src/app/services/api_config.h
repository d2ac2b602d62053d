#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

// Where the back end lives and how long a request may stay silent. The address is built in; the
// environment variable TAVELO_API_BASE_URL overrides it (the run command points it at the local
// back end), and tests set it directly.

// The base address, ending in "/api/api.php", without a trailing slash.
QString apiBaseAddress();
// Overrides the base address for this process; an empty text goes back to the environment and
// the built-in default.
void setApiBaseAddress(const QString& address);

// What the back end at the base address has shown of idempotency keys: its last answer to a write
// sent with a key echoed the key, or answered the question about a key (Honours); it stored such a
// write without echoing it, or offers no such question (Ignores); or nothing yet (Unknown).
// Forgotten when the address is set.
enum class KeyHabit { Unknown, Honours, Ignores };
KeyHabit apiKeyHabit();
void noteApiKeyHabit(KeyHabit habit);

// How far the back end's clock stands ahead of this machine's, in seconds, as its last answer
// with a "Date" header showed (negative when it is behind); none before such an answer. Whether a
// clock jumped between two moments shows as a change of this offset. Forgotten when the address is
// set.
std::optional<qint64> apiServerClockOffset();
void noteApiServerClock(const QDateTime& serverNow);
// A "Date" header's time (IMF-fixdate, "Wed, 16 Dec 2026 12:00:00 GMT"); of repeated headers joined
// by ", ", the first one's; none when it cannot be read.
std::optional<QDateTime> httpDate(const QByteArray& text);

// The messaging service's public click-to-chat web address (the member card's fallback when the
// chat application does not open), without a trailing slash: links are base + "/" + number. Built
// in like the back-end address; tests override it.
QString chatWebBaseAddress();
// An empty text goes back to the built-in address.
void setChatWebBaseAddress(const QString& address);

// A request that transfers nothing for this long ends with an error instead of waiting forever.
std::chrono::milliseconds apiTransferTimeout();
void setApiTransferTimeout(std::chrono::milliseconds timeout);

// However steadily a server drips its answer, a request ends with an error after this long
// (2 minutes by default).
std::chrono::milliseconds apiRequestDeadline();
void setApiRequestDeadline(std::chrono::milliseconds deadline);

// A reply larger than this is abandoned as soon as its size shows, before it is parsed (128 MB by
// default: a busy branch's year, 100,000 sales of three lines, is about 70 MB).
qint64 apiMaxReplyBytes();
void setApiMaxReplyBytes(qint64 bytes);
