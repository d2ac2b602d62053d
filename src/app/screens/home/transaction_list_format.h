#pragma once

// Texts of the home screen's transaction list: amounts, card times and the date chip.

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

// The whole part of the amount (fraction dropped toward zero) grouped by thousands with ".":
// 1234567.9 -> "1.234.567", -1234 -> "-1.234", 0.6 -> "0".
QString formatTransactionAmount(double amount);

// A sale's profit badge: "+Rp 14.000", and a loss with its minus in front: "-Rp 3.000" (never
// "+Rp -3.000"). What truncates to zero is "+Rp 0".
QString formatProfitBadge(double profit);

// "Hari ini, 09:05", "Kemarin, 09:05" (the calendar day before `now`) or "3/1/2026, 17:40".
QString formatTransactionTime(const QDateTime& time, const QDateTime& now);

// A date as day/month/year without leading zeros: "13/2/2026".
QString formatShortDate(const QDate& date);

// The date chip: "13/2/2026 - 20/2/2026", "Dari 13/2/2026", "Sampai 20/2/2026", or empty.
QString dateRangeLabel(const std::optional<QDate>& start, const std::optional<QDate>& end);
