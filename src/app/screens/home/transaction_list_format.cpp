/*
 * Formats the transaction list's texts: amounts truncated and grouped by thousands, signed profit
 * badges, card times relative to today, and the date-range chip.
 */
#include "screens/home/transaction_list_format.h"

#include "utils/format.h"

#include <cmath>

QString formatTransactionAmount(double amount)
{
    return formatThousands(amount, Rounding::Truncate);
}

QString formatProfitBadge(double profit)
{
    const QString amount = formatTransactionAmount(std::abs(profit));
    // Example: −3000.9 gives amount "3.000" and "-Rp 3.000". −0.7 gives amount "0" and "+Rp 0".
    const bool loss = profit < 0 && amount != QLatin1String("0");
    return (loss ? QStringLiteral("-Rp ") : QStringLiteral("+Rp ")) + amount;
}

QString formatShortDate(const QDate& date)
{
    // QString::arg with plain integers adds no padding, so 3 January 2026 is "3/1/2026".
    return QStringLiteral("%1/%2/%3").arg(date.day()).arg(date.month()).arg(date.year());
}

QString formatTransactionTime(const QDateTime& time, const QDateTime& now)
{
    const QDate day = time.date();
    const QDate today = now.date();
    QString prefix;
    if (day == today) prefix = QStringLiteral("Hari ini");
    else if (day == today.addDays(-1)) prefix = QStringLiteral("Kemarin");
    else prefix = formatShortDate(day);
    return prefix + QStringLiteral(", ") + time.time().toString(QStringLiteral("HH:mm"));
}

QString dateRangeLabel(const std::optional<QDate>& start, const std::optional<QDate>& end)
{
    if (start && end) return formatShortDate(*start) + QStringLiteral(" - ") + formatShortDate(*end);
    if (start) return QStringLiteral("Dari ") + formatShortDate(*start);
    if (end) return QStringLiteral("Sampai ") + formatShortDate(*end);
    return {};
}
