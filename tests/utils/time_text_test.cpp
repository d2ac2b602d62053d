/*
 * Tests the wire text for date-times. toTimeText writes local time with milliseconds and no zone,
 * and parseTimeText reads ISO 8601 forms back as local time or returns an empty optional. A
 * fixture switches the process to UTC+7 for every case and then restores the previous TZ, so zone
 * conversions cause visible shifts. A round trip ties the two directions together.
 */
#include "utils/time_text.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// Runs each case with the machine in UTC+7, so that zone conversions show.
class TimeText : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The old value is saved first so that TearDown can restore it exactly, including its
        // absence. tzset makes the C library reread TZ after setenv.
        const char* previous = std::getenv("TZ");
        _previousTz = previous ? std::optional<std::string>(previous) : std::nullopt;
        setenv("TZ", "WIB-7", 1);
        tzset();
    }
    void TearDown() override
    {
        // If TZ was unset before the test, it is removed again rather than set.
        if (_previousTz) setenv("TZ", _previousTz->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    // nullopt records that TZ was unset when the test began.
    std::optional<std::string> _previousTz;
};

TEST_F(TimeText, WritesLocalTimeWithMillisecondsAndNoZone)
{
    const QDateTime local(QDate(2024, 5, 1), QTime(13, 45, 12, 345));
    EXPECT_EQ(toTimeText(local), "2024-05-01T13:45:12.345");
    EXPECT_EQ(toTimeText(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5))), "2024-01-02T03:04:05.000");
    // A year below 1000 is zero-padded to four digits.
    EXPECT_EQ(toTimeText(QDateTime(QDate(987, 1, 2), QTime(3, 4, 5))), "0987-01-02T03:04:05.000");
    // A time in another zone is written as the local time it stands for.
    EXPECT_EQ(toTimeText(QDateTime(QDate(2024, 5, 1), QTime(6, 45, 12, 345), Qt::UTC)), "2024-05-01T13:45:12.345");
    // An invalid QDateTime writes as empty text.
    EXPECT_EQ(toTimeText(QDateTime()), "");
}

struct ParseCase {
    const char* text;
    const char* localTime;
}; // nullptr: does not parse

// Inherits the TZ fixture, so the parameterised cases also run in UTC+7.
class TimeTextParse : public TimeText, public ::testing::WithParamInterface<ParseCase> {};

TEST_P(TimeTextParse, ReadsIso8601AsLocalTime)
{
    const auto parsed = parseTimeText(QString::fromUtf8(GetParam().text));
    if (!GetParam().localTime) {
        EXPECT_FALSE(parsed.has_value());
        return;
    }
    ASSERT_TRUE(parsed.has_value());
    // Every result is a local time, even one parsed from Z or an offset.
    EXPECT_EQ(parsed->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(parsed->toString("yyyy-MM-dd HH:mm:ss.zzz"), GetParam().localTime);
}

INSTANTIATE_TEST_SUITE_P(Texts, TimeTextParse,
                         ::testing::Values(ParseCase{"2024-05-01T13:45:12.345", "2024-05-01 13:45:12.345"},
                                           ParseCase{"2024-05-01 13:45:12", "2024-05-01 13:45:12.000"},
                                           ParseCase{"2024-05-01T13:45:12.345678", "2024-05-01 13:45:12.345"},
                                           ParseCase{"2024-05-01T13:45:12.5", "2024-05-01 13:45:12.500"},
                                           ParseCase{"2024-05-01T13:45", "2024-05-01 13:45:00.000"},
                                           ParseCase{"2024-05-01", "2024-05-01 00:00:00.000"},
                                           ParseCase{"20240501T134512", "2024-05-01 13:45:12.000"},
                                           ParseCase{"2024-05-01T06:45:12Z", "2024-05-01 13:45:12.000"},
                                           ParseCase{"2024-05-01T13:45:12+07:00", "2024-05-01 13:45:12.000"},
                                           ParseCase{"2024-05-01T00:15:00-0130", "2024-05-01 08:45:00.000"},
                                           ParseCase{"", nullptr}, ParseCase{"kemarin", nullptr},
                                           ParseCase{"2024-13-01", nullptr}, ParseCase{"2024-02-30", nullptr},
                                           ParseCase{"2024-05-01T25:00:00", nullptr},
                                           ParseCase{"2024-05-01T13:45:12.", nullptr},
                                           ParseCase{"2024-05-01T13:45:12 extra", nullptr},
                                           ParseCase{"2024-05-01T", nullptr}, ParseCase{"24-05-01", nullptr}));

TEST_F(TimeText, RoundTripsThroughTheText)
{
    const QDateTime local(QDate(2025, 1, 31), QTime(23, 59, 59, 999));
    // Using .999 at the last second of a day checks that milliseconds survive the round trip.
    EXPECT_EQ(parseTimeText(toTimeText(local)), local);
}

} // namespace
