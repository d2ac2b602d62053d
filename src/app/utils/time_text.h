#pragma once

#include <QDateTime>
#include <QString>

#include <optional>
#include <string_view>

// The time text of the wire: local time as 2024-05-01T13:45:12.345, no zone designator.
// An invalid QDateTime gives an empty text. QDateTime holds milliseconds, so no microsecond
// digits are ever written.
QString toTimeText(const QDateTime& time);

// Reads ISO 8601 as the back end writes it: "2024-05-01T13:45:12.345", "2024-05-01 13:45:12",
// a bare date, fractions of any length (cut to milliseconds), and "Z" or "+07:00" zones, which
// are converted to local time; a text without a zone is local time. None when it does not parse.
std::optional<QDateTime> parseTimeText(std::string_view text);
std::optional<QDateTime> parseTimeText(const QString& text);

// Has the C library read the system's time zone once for the whole run. Unset, every local-time
// conversion checks /etc/localtime again, which is most of what reading a long list of sales costs;
// a zone changed while the program runs is then seen at its next start. Call it first thing in
// main(), before any other thread starts: it sets an environment variable.
void pinLocalTimeZone();
