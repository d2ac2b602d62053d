// Loyalty settings in the preferences store, the rate fields and the point balance bounds.
#include "support/temp_home.h"
#include "models/loyalty.h"
#include "utils/preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace {

// ---- Reading what is stored -----------------------------------------------------------------

struct StoredCase {
    const char* name;
    std::optional<bool> enabled;
    std::optional<qint64> earn;
    std::optional<qint64> redeem;
    LoyaltySettings expected;
};

// Each optional is written to the store only when set, and loading account 7 must give the
// expected settings.
class LoadLoyalty : public ::testing::TestWithParam<StoredCase> {};

TEST_P(LoadLoyalty, ReadsTheThreeKeysWithTheirGuards)
{
    test::TempHome home;
    const StoredCase& c = GetParam();
    // Keys carry the account number as a suffix, so these belong to account 7 only.
    if (c.enabled) Preferences::setBool(QStringLiteral("points_enabled_7"), *c.enabled);
    if (c.earn) Preferences::setInt(QStringLiteral("earn_rate_7"), *c.earn);
    if (c.redeem) Preferences::setInt(QStringLiteral("redeem_rate_7"), *c.redeem);
    EXPECT_EQ(loadLoyaltySettings(7), c.expected);
}

// 999,999,999 is accepted, while 0, −5 and 1,000,000,000 are not. A rejected rate takes its
// default (earn 1000, redeem 100) and also turns points off, while the other rate is kept as
// stored; a missing rate just takes the default.
INSTANTIATE_TEST_SUITE_P(
    Stored, LoadLoyalty,
    ::testing::Values(StoredCase{"nothing", {}, {}, {}, {false, 1000, 100}},
                      StoredCase{"onWithRates", true, 2500, 50, {true, 2500, 50}},
                      StoredCase{"onWithoutRates", true, {}, {}, {true, 1000, 100}},
                      StoredCase{"earnZero", true, 0, 50, {false, 1000, 50}},
                      StoredCase{"redeemNegative", true, 2500, -5, {false, 2500, 100}},
                      StoredCase{"earnTooLarge", true, 1'000'000'000, 50, {false, 1000, 50}},
                      StoredCase{"largestRates", true, 999'999'999, 999'999'999, {true, 999'999'999, 999'999'999}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LoyaltySettings, EachAccountKeepsItsOwnOnThisMachine)
{
    test::TempHome home;
    saveLoyaltySettings(1, {true, 5000, 200});
    saveLoyaltySettings(2, {false, 1000, 100});
    EXPECT_EQ(loadLoyaltySettings(1), (LoyaltySettings{true, 5000, 200}));
    EXPECT_EQ(loadLoyaltySettings(2), (LoyaltySettings{false, 1000, 100}));
    // An account with nothing saved loads as a default-constructed LoyaltySettings, the same as
    // the "nothing" case: points off, 1000 and 100.
    EXPECT_EQ(loadLoyaltySettings(3), LoyaltySettings{});
    // The keys the cashier and older builds read.
    EXPECT_EQ(Preferences::getBool(QStringLiteral("points_enabled_1")), true);
    EXPECT_EQ(Preferences::getInt(QStringLiteral("earn_rate_1")), 5000);
    EXPECT_EQ(Preferences::getInt(QStringLiteral("redeem_rate_1")), 200);
}

TEST(LoyaltySettings, SavingARateOutOfRangeWritesNothing)
{
    test::TempHome home;
    // Nothing is written by either call, not even points_enabled_1, and the second call shows that
    // redeem is checked as well as earn.
    EXPECT_THROW(saveLoyaltySettings(1, {true, 0, 100}), std::invalid_argument);
    EXPECT_THROW(saveLoyaltySettings(1, {true, 1000, 1'000'000'000}), std::invalid_argument);
    EXPECT_FALSE(Preferences::containsKey(QStringLiteral("points_enabled_1")));
}

TEST(LoyaltySettings, AFailedWriteIsReported)
{
    test::TempHome home;
    // A folder where the file should be: unlike a read-only file, this stops root too.
    ASSERT_TRUE(QDir().mkpath(Preferences::filePath()));
    // With a folder at the store's path the write cannot succeed, and it is reported as
    // std::runtime_error rather than passed over.
    EXPECT_THROW(saveLoyaltySettings(1, {true, 1000, 100}), std::runtime_error);
}

// A store that cannot be read must not look like "points off, default rates": reading throws,
// and so does every write, which would otherwise replace the file with a single key.
TEST(LoyaltySettings, AnUnreadableStoreIsReportedAndNeverOverwritten)
{
    test::TempHome home;
    ASSERT_TRUE(QDir().mkpath(Preferences::filePath()));
    // Loading throws instead of returning defaults, and every setter, not only the loyalty ones,
    // throws without touching the path.
    EXPECT_THROW(loadLoyaltySettings(1), std::runtime_error);
    EXPECT_THROW(saveLoyaltySettings(1, {true, 1000, 100}), std::runtime_error);
    EXPECT_THROW(Preferences::setString(QStringLiteral("other"), QStringLiteral("x")), std::runtime_error);
    EXPECT_TRUE(QFileInfo(Preferences::filePath()).isDir()) << "the store is left as it was";
}

// ---- Rate fields ----------------------------------------------------------------------------

struct FieldCase {
    const char* name;
    const char* typed;
    const char* kept;        // what the field keeps
    std::optional<int> rate; // none: refused
};

class RateField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(RateField, KeepsDigitsAndReadsTheRate)
{
    const FieldCase& c = GetParam();
    EXPECT_EQ(rateFieldText(QString::fromUtf8(c.typed)), QString::fromUtf8(c.kept));
    // rateFieldText keeps only ASCII digits, at most nine. readRateField reads the typed text
    // itself with 1000 as its default: empty gives the default, all zeros are refused, and
    // anything else is the value of the kept digits.
    EXPECT_EQ(readRateField(QString::fromUtf8(c.typed), 1000), c.rate);
}

// Separators are dropped rather than read, so "-1.500,00" becomes 150000, not 1500, and the
// nine-digit cap matches the largest rate the store accepts.
INSTANTIATE_TEST_SUITE_P(Fields, RateField,
                         ::testing::Values(FieldCase{"emptyGivesDefault", "", "", 1000},
                                           FieldCase{"leadingZeros", "007", "007", 7},
                                           FieldCase{"zeroRefused", "0", "0", std::nullopt},
                                           FieldCase{"zerosRefused", "000", "000", std::nullopt},
                                           FieldCase{"pastedLetters", "1a2b", "12", 12},
                                           FieldCase{"minusAndSeparators", "-1.500,00", "150000", 150000},
                                           FieldCase{"nonAsciiDigits", "٣5", "5", 5},
                                           FieldCase{"tenthDigitDropped", "1234567890", "123456789", 123456789},
                                           FieldCase{"nineNines", "999999999", "999999999", 999999999}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Balance bounds -------------------------------------------------------------------------

struct BalanceCase {
    const char* name;
    qint64 held, earned, used;
    int expected;
};

class PointBalance : public ::testing::TestWithParam<BalanceCase> {};

TEST_P(PointBalance, StaysWithinZeroAndTheLargest32BitValue)
{
    const BalanceCase& c = GetParam();
    // The result is held + earned − used clamped to 0…2,147,483,647. For example, 120 + 15 − 20 =
    // 115, 45 + 3 − 100 = −52 gives 0, and 2,147,483,640 + 8 gives the top.
    EXPECT_EQ(nextPointBalance(c.held, c.earned, c.used), c.expected);
}

constexpr qint64 kMax64 = std::numeric_limits<qint64>::max();
constexpr qint64 kMin64 = std::numeric_limits<qint64>::min();

// The 64-bit extremes show the sum is clamped rather than wrapped: kMax64 + kMax64 − kMin64 far
// exceeds qint64, yet the result is the 32-bit top. A negative held balance is raised as well: −50
// + 10 gives 0.
INSTANTIATE_TEST_SUITE_P(Bounds, PointBalance,
                         ::testing::Values(BalanceCase{"ordinary", 120, 15, 20, 115},
                                           BalanceCase{"spendAll", 45, 0, 45, 0},
                                           BalanceCase{"spendMoreThanHeld", 45, 3, 100, 0},
                                           BalanceCase{"justBelowTop", 2'147'483'640, 7, 0, 2'147'483'647},
                                           BalanceCase{"overTheTop", 2'147'483'640, 8, 0, 2'147'483'647},
                                           BalanceCase{"negativeHeldLifted", -50, 10, 0, 0},
                                           BalanceCase{"hugeEarned", 0, kMax64, 0, 2'147'483'647},
                                           BalanceCase{"hugeUsed", 2'147'483'647, 0, kMax64, 0},
                                           BalanceCase{"extremesCancel", kMax64, kMax64, kMin64, 2'147'483'647}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
