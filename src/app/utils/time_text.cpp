/*
 * Converts between QDateTime and the wire's time text. toTimeText formats local time into a fixed
 * buffer. parseTimeText walks the text with Scanner in a fixed order: date, then an optional time
 * with optional seconds and fraction, then an optional zone. Where an optional part is missing, it
 * puts the cursor back to where that part began. The QString overload parses the UTF-8 bytes of
 * its text.
 */
#include "utils/time_text.h"

#include <QtGlobal>

#include <cstdio>
#include <ctime>

namespace {

// A cursor over the text; every reader advances only on success.
struct Scanner {
    std::string_view text;
    std::size_t at = 0;

    bool done() const { return at == text.size(); }
    bool peek(char c) const { return at < text.size() && text[at] == c; }
    bool accept(char c)
    {
        if (!peek(c)) return false;
        ++at;
        return true;
    }
    bool digitAt(std::size_t index) const { return index < text.size() && text[index] >= '0' && text[index] <= '9'; }
    // Exactly count digits.
    bool digits(int count, int& value)
    {
        // Every digit is checked before any is consumed, so a short run leaves `at` where it was.
        for (int i = 0; i < count; ++i)
            if (!digitAt(at + static_cast<std::size_t>(i))) return false;
        value = 0;
        for (int i = 0; i < count; ++i) value = value * 10 + (text[at++] - '0');
        return true;
    }
};

} // namespace

QString toTimeText(const QDateTime& time)
{
    if (!time.isValid()) return {};
    // A time in another zone is converted first: 06:00 UTC with a +07 local zone is written as
    // 13:00.
    const QDateTime local = time.timeSpec() == Qt::LocalTime ? time : time.toLocalTime();
    const QDate date = local.date();
    const QTime clock = local.time();
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", date.year(), date.month(), date.day(),
                  clock.hour(), clock.minute(), clock.second(), clock.msec());
    return QString::fromLatin1(buffer);
}

std::optional<QDateTime> parseTimeText(std::string_view text)
{
    Scanner in{text};
    int year = 0, month = 0, day = 0;
    if (!in.digits(4, year)) return std::nullopt;
    // The dashes are optional, so "20240501" reads the same as "2024-05-01".
    in.accept('-');
    if (!in.digits(2, month)) return std::nullopt;
    in.accept('-');
    if (!in.digits(2, day)) return std::nullopt;
    const QDate date(year, month, day);
    // QDate refuses impossible dates such as 2024-02-30.
    if (!date.isValid()) return std::nullopt;
    // A bare date stands for midnight, local time.
    if (in.done()) return QDateTime(date, QTime(0, 0));

    if (!(in.accept('T') || in.accept('t') || in.accept(' '))) return std::nullopt;
    int hour = 0, minute = 0, second = 0, msec = 0;
    if (!in.digits(2, hour)) return std::nullopt;
    // When the minutes are missing, the cursor goes back before the colon: "2024-05-01T13" gives
    // 13:00:00.
    const std::size_t beforeMinute = in.at;
    in.accept(':');
    if (in.digits(2, minute)) {
        const std::size_t beforeSecond = in.at;
        in.accept(':');
        if (in.digits(2, second)) {
            if (in.accept('.') || in.accept(',')) {
                if (!in.digitAt(in.at)) return std::nullopt;
                // Each digit is weighed by its place: ".5" gives 500 ms and ".123456" gives 123
                // ms. Digits past the third are still consumed but add 0.
                int place = 100;
                while (in.digitAt(in.at)) {
                    msec += (in.text[in.at++] - '0') * place;
                    place /= 10;
                }
            }
        } else {
            in.at = beforeSecond;
        }
    } else {
        in.at = beforeMinute;
    }
    const QTime clock(hour, minute, second, msec);
    // QTime refuses an hour of 24 or a minute of 60.
    if (!clock.isValid()) return std::nullopt;

    // Zone designator: " Z", "z", "+07", "+0700", "-07:00".
    const std::size_t beforeZone = in.at;
    // One space may come before the zone.
    in.accept(' ');
    if (in.accept('Z') || in.accept('z')) {
        if (!in.done()) return std::nullopt;
        return QDateTime(date, clock, Qt::UTC).toLocalTime();
    }
    if (in.peek('+') || in.peek('-')) {
        const int sign = in.text[in.at++] == '-' ? -1 : 1;
        int offsetHours = 0, offsetMinutes = 0;
        if (!in.digits(2, offsetHours)) return std::nullopt;
        in.accept(':');
        // The offset's minutes are optional: "+07", "+0700" and "+07:00" all give 25200 seconds.
        if (!in.done() && !in.digits(2, offsetMinutes)) return std::nullopt;
        if (!in.done()) return std::nullopt;
        const int offset = sign * (offsetHours * 3600 + offsetMinutes * 60);
        return QDateTime(date, clock, Qt::OffsetFromUTC, offset).toLocalTime();
    }
    // Without a zone, the optional space is given back, so a trailing space makes the text fail.
    in.at = beforeZone;
    if (!in.done()) return std::nullopt;
    QDateTime local(date, clock);
    if (!local.isValid()) return std::nullopt;
    return local;
}

std::optional<QDateTime> parseTimeText(const QString& text)
{
    // Characters outside ASCII become bytes that fail the digit and separator checks.
    const QByteArray utf8 = text.toUtf8();
    return parseTimeText(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

void pinLocalTimeZone()
{
#ifdef __GLIBC__
    // ":/etc/localtime" is the file glibc reads when TZ is unset; named, it is read once.
    if (!qEnvironmentVariableIsSet("TZ")) qputenv("TZ", ":/etc/localtime");
    // Has the C library read TZ now, so later conversions use the zone it names.
    tzset();
#endif
}
