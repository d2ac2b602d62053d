/*
 * Checks the home list's text helpers by feeding input and expected-text pairs through one helper
 * per suite. Amounts lose their fraction toward zero and group thousands with dots. The profit
 * badge puts a single sign before "Rp". Transaction times name today and yesterday by calendar day
 * against a fixed now. A date range names one end, both ends or neither.
 */
#include "screens/home/transaction_list_format.h"

#include <gtest/gtest.h>

namespace {

// One table row: the number given and the exact text expected, decoded with fromUtf8 before
// comparing.
struct AmountCase {
    double amount;
    const char* text;
};
class TransactionAmount : public ::testing::TestWithParam<AmountCase> {};

TEST_P(TransactionAmount, DropsTheFractionAndGroupsThousands)
{
    EXPECT_EQ(formatTransactionAmount(GetParam().amount), QString::fromUtf8(GetParam().text));
}

// -0.6 and 0.6 both truncate to zero, and zero shows with no minus sign. -999999.99 keeps only its
// whole part, -999.999. 1e18 shows that grouping still works far above 32-bit int range, with six
// dot separators.
INSTANTIATE_TEST_SUITE_P(Amounts, TransactionAmount,
                         ::testing::Values(AmountCase{1234567.9, "1.234.567"}, AmountCase{-123, "-123"},
                                           AmountCase{-1234, "-1.234"}, AmountCase{999, "999"},
                                           AmountCase{1000, "1.000"}, AmountCase{0.6, "0"}, AmountCase{-0.6, "0"},
                                           AmountCase{0, "0"}, AmountCase{100000, "100.000"},
                                           AmountCase{-999999.99, "-999.999"},
                                           AmountCase{1e18, "1.000.000.000.000.000.000"}));

class ProfitBadge : public ::testing::TestWithParam<AmountCase> {};

// A loss reads as one: its minus before the currency, never after a plus.
TEST_P(ProfitBadge, SignsGainsAndLossesOnce)
{
    EXPECT_EQ(formatProfitBadge(GetParam().amount), QString::fromUtf8(GetParam().text));
}

// The sign follows the truncated value. -0.6 becomes 0 and so reads as a gain, "+Rp 0", while
// -1234567.9 keeps one minus, before Rp, as "-Rp 1.234.567".
INSTANTIATE_TEST_SUITE_P(Profits, ProfitBadge,
                         ::testing::Values(AmountCase{14000, "+Rp 14.000"}, AmountCase{-3000, "-Rp 3.000"},
                                           AmountCase{-1234567.9, "-Rp 1.234.567"}, AmountCase{0, "+Rp 0"},
                                           AmountCase{-0.6, "+Rp 0"}, AmountCase{0.6, "+Rp 0"}));

struct TimeCase {
    const char* time;
    const char* text;
};
class TransactionTime : public ::testing::TestWithParam<TimeCase> {};

// "Now" is shortly after midnight on the day clocks go forward in Europe, so a day of 23 hours
// would show if "yesterday" were counted in seconds.
TEST_P(TransactionTime, NamesTodayAndYesterdayByCalendarDay)
{
    // Now is fixed so each case's label is known. A time later than now on a later day (30 March)
    // still reads by its date. 27 March, two days back, gets day/month/year without leading zeros
    // but with two-digit hours.
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-29T00:10:00"), Qt::ISODate);
    const QDateTime time = QDateTime::fromString(QString::fromUtf8(GetParam().time), Qt::ISODate);
    EXPECT_EQ(formatTransactionTime(time, now), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Times, TransactionTime,
                         ::testing::Values(TimeCase{"2026-03-29T00:05:00", "Hari ini, 00:05"},
                                           TimeCase{"2026-03-28T00:00:00", "Kemarin, 00:00"},
                                           TimeCase{"2026-03-28T23:59:59", "Kemarin, 23:59"},
                                           TimeCase{"2026-03-27T23:59:00", "27/3/2026, 23:59"},
                                           TimeCase{"2026-01-03T17:40:00", "3/1/2026, 17:40"},
                                           TimeCase{"2026-03-30T09:05:00", "30/3/2026, 09:05"}));

// Yesterday is found by date, so 31 December counts as yesterday seen from 1 January of the next
// year.
TEST(TransactionTime, YesterdayAcrossAYearEnd)
{
    const QDateTime now(QDate(2026, 1, 1), QTime(8, 0));
    EXPECT_EQ(formatTransactionTime(QDateTime(QDate(2025, 12, 31), QTime(9, 5)), now),
              QStringLiteral("Kemarin, 09:05"));
}

// With both ends missing the label is an empty QString, not a prefix alone.
TEST(DateRangeLabel, NamesEitherOrBothEnds)
{
    const QDate start(2026, 2, 13), end(2026, 2, 20);
    EXPECT_EQ(dateRangeLabel(start, end), QStringLiteral("13/2/2026 - 20/2/2026"));
    EXPECT_EQ(dateRangeLabel(start, std::nullopt), QStringLiteral("Dari 13/2/2026"));
    EXPECT_EQ(dateRangeLabel(std::nullopt, end), QStringLiteral("Sampai 20/2/2026"));
    EXPECT_EQ(dateRangeLabel(std::nullopt, std::nullopt), QString());
}

} // namespace
