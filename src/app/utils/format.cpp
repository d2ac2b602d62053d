/*
 * Turns doubles into the display texts of money and quantities, names a server from its address,
 * and reads typed text back into numbers under stricter rules than Qt's conversion. Every money
 * formatter rounds first, through roundForDisplay or std::round. Then magnitude splits off the
 * sign and groupDigits inserts "." every three digits from the right; the formatters differ only
 * in the symbol and where the minus goes. shortestWithFraction and formatQuantity write the
 * shortest round-trip digits through std::to_chars. parseNumber and parseWholeNumber check every
 * character before handing the text to Qt.
 */
#include "utils/format.h"

#include <QUrl>

#include <charconv>
#include <cmath>
#include <system_error>

namespace {

double roundForDisplay(double amount, Rounding rounding)
{
    // std::round takes halves away from zero (2.5 -> 3, -2.5 -> -3); std::trunc drops toward zero
    // (-2.7 -> -2). NaN and infinity pass through unchanged.
    return rounding == Rounding::Truncate ? std::trunc(amount) : std::round(amount);
}

// lead is the count of digits before the first dot. For "1234567" (size 7, lead 1), dots go before
// indexes 1 and 4: "1.234.567". For "123456", lead is 0 and the i > 0 test keeps a dot off the
// front: "123.456".
QString groupDigits(const QString& digits)
{
    QString grouped;
    grouped.reserve(digits.size() + digits.size() / 3);
    const qsizetype lead = digits.size() % 3;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (i - lead) % 3 == 0) grouped.append(QLatin1Char('.'));
        grouped.append(digits.at(i));
    }
    return grouped;
}

// The rounded amount's digits without sign, and whether it is below zero (never for a zero).
QString magnitude(double rounded, bool* negative)
{
    *negative = rounded < 0;
    // NaN compares false with zero, so it is never flagged negative; negative infinity is, and its
    // caller prints "-∞".
    if (std::isnan(rounded)) return QStringLiteral("NaN");
    if (std::isinf(rounded)) return QStringLiteral("∞");
    // fabs removes the sign, so a -0.0 left by rounding -0.4 prints as "0". 'f' with 0 decimals
    // writes whole digits with no exponent: 1e15 -> "1000000000000000".
    return groupDigits(QString::number(std::fabs(rounded), 'f', 0));
}

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

QString formatThousands(double amount, Rounding rounding)
{
    bool negative = false;
    const QString digits = magnitude(roundForDisplay(amount, rounding), &negative);
    return negative ? QLatin1Char('-') + digits : digits;
}

QString formatRupiah(double amount, Rounding rounding)
{
    bool negative = false;
    const QString digits = magnitude(roundForDisplay(amount, rounding), &negative);
    return (negative ? QStringLiteral("-Rp ") : QStringLiteral("Rp ")) + digits;
}

// Rounds through formatThousands, half away from zero: 4999.5 -> "-Rp 5.000".
QString formatDeduction(double amount)
{
    return QStringLiteral("-Rp ") + formatThousands(amount);
}

QString formatReceiptAmount(double amount)
{
    return QStringLiteral("Rp") + formatThousands(amount);
}

QString formatReceiptDeduction(double amount)
{
    return QStringLiteral("-Rp") + formatThousands(amount);
}

// The minus goes before the symbol because magnitude strips it from the digits: -5000 ->
// "-Rp5.000", where formatReceiptAmount(-5000) gives "Rp-5.000".
QString formatReceiptLineAmount(double amount)
{
    bool negative = false;
    const QString digits = magnitude(std::round(amount), &negative);
    return (negative ? QStringLiteral("-Rp") : QStringLiteral("Rp")) + digits;
}

QString formatNumber(std::optional<double> value)
{
    if (!value || !std::isfinite(*value)) return QStringLiteral("0");
    return formatThousands(*value);
}

QString shortestWithFraction(double value)
{
    if (!std::isfinite(value)) return QStringLiteral("0.0");
    if (value == 0) value = 0; // no "-0.0"
    // Fixed notation of the shortest round-trip digits: 1e20 has 21 digits, 5e-324 about 330.
    char buffer[400];
    // With a format and no precision, to_chars writes the shortest digits that read back as the
    // same double. 0.1 gives "0.1", and 500 gives "500", which gets ".0" below. If it fails,
    // QString::number's text is used instead.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (error != std::errc()) return QString::number(value, 'f');
    QString text = QString::fromLatin1(buffer, end - buffer);
    if (!text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
    return text;
}

QString formatQuantity(double value)
{
    if (!std::isfinite(value)) return QStringLiteral("0");
    QString text = shortestWithFraction(value);
    // Drops the ".0" that shortestWithFraction adds to whole numbers: 20 -> "20.0" -> "20". "2.5"
    // and "20.05" do not end in ".0" and stay.
    if (text.endsWith(QLatin1String(".0"))) text.chop(2);
    return text;
}

QString tableWithPrefix(const QString& tableName)
{
    static const QLatin1String word("Meja");
    const QString trimmed = tableName.trimmed();
    // The word must be followed by whitespace or by the end of the trimmed text, so "Mejanine"
    // still gets the prefix and "MEJA 2" does not. The untrimmed name is what gets returned or
    // prefixed, keeping its own spacing.
    const bool prefixed = trimmed.startsWith(word, Qt::CaseInsensitive)
                          && (trimmed.size() == word.size() || trimmed.at(word.size()).isSpace());
    return prefixed ? tableName : QStringLiteral("Meja ") + tableName;
}

std::optional<double> parseNumber(const QString& text)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    // At most one leading sign; after it, only ASCII digits and the decimal point are counted.
    if (i < t.size() && (t.at(i) == QLatin1Char('+') || t.at(i) == QLatin1Char('-'))) ++i;
    int digits = 0;
    int points = 0;
    // ++points == 1 lets the first '.' pass; a second makes the test false and falls through to
    // the refusal. So "1.2.3" gives nothing, and "." alone gives nothing for lack of digits.
    for (; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (isAsciiDigit(c)) ++digits;
        else if (c == QLatin1Char('.') && ++points == 1) continue;
        else return std::nullopt;
    }
    if (digits == 0) return std::nullopt;
    bool ok = false;
    const double value = t.toDouble(&ok);
    // Digits beyond the double range read as infinity, which no field accepts.
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

bool withinAmountLimit(double amount)
{
    // Exactly 5e9 passes; 5000000000.01 does not.
    return std::fabs(amount) <= maxAmount; // NaN too is refused
}

QString amountLimitMessage(const QString& what)
{
    const QString limit = formatRupiah(maxAmount);
    return what.isEmpty() ? QStringLiteral("Maksimal ") + limit : what + QStringLiteral(" maksimal ") + limit;
}

std::optional<long long> parseWholeNumber(const QString& text)
{
    QString t = text.trimmed();
    bool negative = false;
    // The sign is cut off so that the digit check sees only digits; a lone "+" or "-" leaves empty
    // text and is refused.
    if (!t.isEmpty() && (t.front() == QLatin1Char('+') || t.front() == QLatin1Char('-'))) {
        negative = t.front() == QLatin1Char('-');
        t.remove(0, 1);
    }
    if (t.isEmpty()) return std::nullopt;
    for (const QChar c : t)
        if (!isAsciiDigit(c)) return std::nullopt;
    bool ok = false;
    // Read with the sign so that the most negative 64-bit value still fits.
    const long long value = (negative ? QLatin1Char('-') + t : t).toLongLong(&ok, 10);
    // toLongLong fails on overflow, so "9223372036854775808" is refused while
    // "-9223372036854775808" is read.
    if (!ok) return std::nullopt;
    return value;
}

QString serverName(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    // An address that StrictMode refuses, or one without a host, comes back as given.
    if (!url.isValid() || url.host().isEmpty()) return address;
    // An IPv6 host keeps its brackets, so that the port stays apart from it.
    const QString host = url.host().contains(QLatin1Char(':')) ? QLatin1Char('[') + url.host() + QLatin1Char(']')
                                                               : url.host();
    return url.port() < 0 ? host : host + QLatin1Char(':') + QString::number(url.port());
}
