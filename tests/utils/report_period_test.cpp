// Report periods: bounds as [start, next start), arrows by calendar days, labels, year lists and
// the day picker's limits.
#include "utils/report_period.h"

#include "support/time_zone.h"
#include "utils/time_text.h"

#include <gtest/gtest.h>

namespace {

class Period : public ::testing::Test {
protected:
    // The POSIX zone "WIB-7" means seven hours ahead of UTC. It fixes every case to UTC+7, so
    // wall-clock bounds do not depend on the machine.
    test::ScopedTimeZone zone{"WIB-7"};
};

// Holds the date inside the period, the wire texts of its first and last whole second, and the
// date whose midnight starts the next period.
struct BoundsCase {
    PeriodKind kind;
    QDate date;
    const char* wireStart;
    const char* wireEnd;
    QDate nextStart;
};
class PeriodBounds : public ::testing::TestWithParam<BoundsCase> {
protected:
    test::ScopedTimeZone zone{"WIB-7"};
};

TEST_P(PeriodBounds, RunFromTheFirstMidnightToTheNextStart)
{
    const BoundsCase& c = GetParam();
    const ReportPeriod period{c.kind, c.date};
    // wireEnd is the last whole second, 23:59:59.000. The contains test shows that 23:59:59.500
    // still belongs to the period, so membership runs up to nextStart.
    EXPECT_EQ(toTimeText(period.wireStart()), QString::fromUtf8(c.wireStart));
    EXPECT_EQ(toTimeText(period.wireEnd()), QString::fromUtf8(c.wireEnd));
    EXPECT_EQ(period.nextStart(), c.nextStart.startOfDay());
}

// The cases cover a leap February (29 days), a common one (28 days), a December whose next start
// rolls into the next year, and a yearly period built from a mid-year date.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PeriodBounds,
    ::testing::Values(BoundsCase{PeriodKind::Daily, QDate(2025, 3, 15), "2025-03-15T00:00:00.000",
                                 "2025-03-15T23:59:59.000", QDate(2025, 3, 16)},
                      BoundsCase{PeriodKind::Monthly, QDate(2024, 2, 10), "2024-02-01T00:00:00.000",
                                 "2024-02-29T23:59:59.000", QDate(2024, 3, 1)},
                      BoundsCase{PeriodKind::Monthly, QDate(2025, 2, 10), "2025-02-01T00:00:00.000",
                                 "2025-02-28T23:59:59.000", QDate(2025, 3, 1)},
                      BoundsCase{PeriodKind::Monthly, QDate(2025, 12, 31), "2025-12-01T00:00:00.000",
                                 "2025-12-31T23:59:59.000", QDate(2026, 1, 1)},
                      BoundsCase{PeriodKind::Yearly, QDate(2025, 8, 9), "2025-01-01T00:00:00.000",
                                 "2025-12-31T23:59:59.000", QDate(2026, 1, 1)}));

TEST_F(Period, AMomentBelongsToOnePeriodOnly)
{
    const ReportPeriod january{PeriodKind::Monthly, QDate(2025, 1, 20)};
    const ReportPeriod february{PeriodKind::Monthly, QDate(2025, 2, 1)};
    // This moment lies half a second after January's wireEnd. It still counts as January, so the
    // period ends exclusively at the next midnight.
    const QDateTime lastHalfSecond(QDate(2025, 1, 31), QTime(23, 59, 59, 500));
    const QDateTime firstMoment(QDate(2025, 2, 1), QTime(0, 0));
    EXPECT_TRUE(january.contains(lastHalfSecond));
    EXPECT_FALSE(february.contains(lastHalfSecond));
    EXPECT_FALSE(january.contains(firstMoment));
    EXPECT_TRUE(february.contains(firstMoment));
}

// direction is the arrow's sign, +1 or -1 in every case below. to is the date expected after the
// step.
struct StepCase {
    PeriodKind kind;
    QDate from;
    int direction;
    QDate to;
};
class PeriodArrows : public ::testing::TestWithParam<StepCase> {};

TEST_P(PeriodArrows, StepByCalendar)
{
    const StepCase& c = GetParam();
    EXPECT_EQ((ReportPeriod{c.kind, c.from}.stepped(c.direction)), (ReportPeriod{c.kind, c.to}));
}

// Monthly and yearly steps land on the first of the target month or year. For example, 31 January
// +1 gives 1 February, never a 31 February. Daily steps cross month ends and the leap day.
INSTANTIATE_TEST_SUITE_P(Kinds, PeriodArrows,
                         ::testing::Values(StepCase{PeriodKind::Daily, QDate(2025, 1, 31), +1, QDate(2025, 2, 1)},
                                           StepCase{PeriodKind::Daily, QDate(2024, 3, 1), -1, QDate(2024, 2, 29)},
                                           StepCase{PeriodKind::Monthly, QDate(2025, 1, 31), +1, QDate(2025, 2, 1)},
                                           StepCase{PeriodKind::Monthly, QDate(2025, 3, 31), +1, QDate(2025, 4, 1)},
                                           StepCase{PeriodKind::Monthly, QDate(2025, 1, 15), -1, QDate(2024, 12, 1)},
                                           StepCase{PeriodKind::Monthly, QDate(2025, 12, 15), +1, QDate(2026, 1, 1)},
                                           StepCase{PeriodKind::Yearly, QDate(2025, 8, 9), +1, QDate(2026, 1, 1)},
                                           StepCase{PeriodKind::Yearly, QDate(2025, 8, 9), -1, QDate(2024, 1, 1)}));

TEST(PeriodArrows, ADaylightSavingDayIsOneStepAndTwentyThreeHours)
{
    // The ninth is the day New York's clocks jump forward, so it lasts 23 hours. Stepping still
    // moves one calendar date, and the two periods meet with no gap.
    test::ScopedTimeZone zone("America/New_York");
    const ReportPeriod tenth{PeriodKind::Daily, QDate(2025, 3, 10)};
    const ReportPeriod ninth = tenth.stepped(-1);
    EXPECT_EQ(ninth.date, QDate(2025, 3, 9));
    EXPECT_EQ(ninth.start().secsTo(ninth.nextStart()), 23 * 3600);
    EXPECT_EQ(ninth.nextStart(), tenth.start());
}

TEST_F(Period, KindChangesKeepTheDateAndSheetsPickTheFirstOfTheMonth)
{
    const ReportPeriod daily{PeriodKind::Daily, QDate(2025, 3, 15)};
    EXPECT_EQ(daily.withKind(PeriodKind::Monthly).label(), "Maret 2025");
    // Going to monthly and back restores the exact day, so withKind keeps the date rather than
    // moving it to the first.
    EXPECT_EQ(daily.withKind(PeriodKind::Monthly).withKind(PeriodKind::Daily), daily);
    EXPECT_EQ(daily.withMonth(2019, 11).date, QDate(2019, 11, 1));
    // withYear keeps the month, March here, and moves to its first day, as withMonth does.
    EXPECT_EQ(daily.withYear(2027).date, QDate(2027, 3, 1));
    // The yearly step lands on 1 January 2026, which the monthly label then shows.
    EXPECT_EQ(ReportPeriod(PeriodKind::Yearly, QDate(2025, 8, 9)).stepped(1).withKind(PeriodKind::Monthly).label(),
              "Januari 2026");
}

TEST_F(Period, Labels)
{
    // Labels are Indonesian. A daily label pads the day to two digits, label(true) puts the
    // weekday first, and a monthly label ignores the flag.
    EXPECT_EQ((ReportPeriod{PeriodKind::Daily, QDate(2025, 1, 5)}.label()), "05 Januari 2025");
    EXPECT_EQ((ReportPeriod{PeriodKind::Daily, QDate(2025, 1, 5)}.label(true)), "Minggu, 05 Januari 2025");
    EXPECT_EQ((ReportPeriod{PeriodKind::Daily, QDate(2025, 8, 18)}.label(true)), "Senin, 18 Agustus 2025");
    EXPECT_EQ((ReportPeriod{PeriodKind::Monthly, QDate(2025, 1, 5)}.label(true)), "Januari 2025");
    // A five-digit year is printed in full.
    EXPECT_EQ((ReportPeriod{PeriodKind::Yearly, QDate(12025, 1, 5)}.label()), "12025");
    // Index 7 is August. The sheet names and the short names are separate lists with different
    // abbreviations.
    EXPECT_EQ(monthSheetNames().at(7), "Agu");
    EXPECT_EQ(shortMonthNames().at(7), "Agt");
}

TEST_F(Period, YearListsCountFromTheClock)
{
    // With a clock year of 2025, sales reports offer 2020 to 2029, ten years. Financial history
    // offers 2019 to 2030, twelve years.
    const QList<int> reports = yearChoices(periodOptions(PeriodScreen::SalesReport), 2025);
    EXPECT_EQ(reports.front(), 2020);
    EXPECT_EQ(reports.back(), 2029);
    EXPECT_EQ(reports.size(), 10);
    const QList<int> history = yearChoices(periodOptions(PeriodScreen::FinancialHistory), 2025);
    EXPECT_EQ(history.front(), 2019);
    EXPECT_EQ(history.back(), 2030);
    EXPECT_EQ(history.size(), 12);
}

TEST_F(Period, DayPickerLimitsAndTheNearestSelectableDay)
{
    const QDate today(2025, 6, 10);
    // The financial report picker runs from 1 January 2020 up to today. A requested day after
    // today is pulled back to today as the initial day.
    const auto report = dayPickerLimits(periodOptions(PeriodScreen::FinancialReport), QDate(2025, 6, 20), today);
    EXPECT_EQ(report.first, QDate(2020, 1, 1));
    EXPECT_EQ(report.last, today);
    EXPECT_EQ(report.initial, today);
    // 365 calendar days after today, whatever the daylight-saving changes on the way.
    const auto sales = dayPickerLimits(periodOptions(PeriodScreen::SalesReport), QDate(2019, 5, 1), today);
    // The sales picker's last day is one calendar year ahead. A requested day in 2019, before the
    // first selectable day, is raised to 1 January 2020.
    EXPECT_EQ(sales.last, QDate(2026, 6, 10));
    EXPECT_EQ(sales.initial, QDate(2020, 1, 1));
}

} // namespace
