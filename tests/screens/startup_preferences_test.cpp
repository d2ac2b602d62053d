// The preferences store and the signed-in state kept in it.
#include "support/temp_home.h"
#include "utils/preferences.h"
#include "utils/signed_in_state.h"

#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

namespace {

// Checks the typed key-value store behind Preferences and the SignedInState helpers that keep
// sign-in data in it. Each test first makes a TempHome, so the store's file lands in a fresh
// folder under that path. Reads return an empty optional in three cases: the key is absent, it
// holds a value of another type, or it was hand-edited into a form the reader rejects. So a bad
// file never yields a wrong value. The SignedInState tests follow the owner sign-in, employee
// entry and clearing order, and the integer range its id reader accepts.
TEST(Preferences, AbsentKeysReadNone)
{
    test::TempHome home;
    EXPECT_FALSE(Preferences::getInt(QStringLiteral("user_id")));
    EXPECT_FALSE(Preferences::getString(QStringLiteral("role_name")));
    EXPECT_FALSE(Preferences::getBool(QStringLiteral("stock_enabled_1")));
    // containsKey agrees with the getters when nothing has been written.
    EXPECT_FALSE(Preferences::containsKey(QStringLiteral("user_id")));
}

TEST(Preferences, ValuesSurviveInTheFileUnderTheDataFolder)
{
    test::TempHome home;
    Preferences::setInt(QStringLiteral("user_id"), 42);
    // 9,000,000,000 is above the 32-bit range, yet it round-trips through setInt and getInt.
    Preferences::setInt(QStringLiteral("big"), 9'000'000'000LL);
    Preferences::setString(QStringLiteral("user_permissions"), QStringLiteral("dash_view,qa_order"));
    // An empty string is stored as a present empty value, which is different from an absent key.
    Preferences::setString(QStringLiteral("empty"), QString());
    Preferences::setBool(QStringLiteral("points_enabled_42"), false);
    // A key with a slash, a backslash and an equals sign, and a value with = and ;, both
    // round-trip unchanged. The check for the key odd below shows that the slash did not create a
    // nested group.
    Preferences::setString(QStringLiteral("odd/key\\with=chars"), QStringLiteral("a=b;c"));

    // filePath lies under the TempHome folder, so the test never touches the user's own settings
    // file.
    EXPECT_TRUE(Preferences::filePath().startsWith(home.path()));
    EXPECT_TRUE(QFile::exists(Preferences::filePath()));
    EXPECT_EQ(Preferences::getInt(QStringLiteral("user_id")), 42);
    EXPECT_EQ(Preferences::getInt(QStringLiteral("big")), 9'000'000'000LL);
    EXPECT_EQ(Preferences::getString(QStringLiteral("user_permissions")), QStringLiteral("dash_view,qa_order"));
    EXPECT_EQ(Preferences::getString(QStringLiteral("empty")), QString());
    EXPECT_EQ(Preferences::getBool(QStringLiteral("points_enabled_42")), false);
    EXPECT_EQ(Preferences::getString(QStringLiteral("odd/key\\with=chars")), QStringLiteral("a=b;c"));
    EXPECT_FALSE(Preferences::containsKey(QStringLiteral("odd")));
}

TEST(Preferences, ATypeMismatchReadsNone)
{
    test::TempHome home;
    Preferences::setString(QStringLiteral("user_id"), QStringLiteral("12"));
    Preferences::setInt(QStringLiteral("flag"), 1);
    // Each getter accepts only the type its setter wrote. A string of digits is not an int, and
    // the int 1 is neither a bool nor a string.
    EXPECT_FALSE(Preferences::getInt(QStringLiteral("user_id")));
    EXPECT_FALSE(Preferences::getBool(QStringLiteral("flag")));
    EXPECT_FALSE(Preferences::getString(QStringLiteral("flag")));
}

TEST(Preferences, AHandEditedFileNeverGivesAWrongValue)
{
    test::TempHome home;
    Preferences::setInt(QStringLiteral("seed"), 1);
    {
        // Writes raw values into the same ini file through QSettings, bypassing Preferences.
        // Closing the block destroys the QSettings object, which writes the values before the
        // reads below.
        QSettings raw(Preferences::filePath(), QSettings::IniFormat);
        raw.setValue(QStringLiteral("user_id"), QStringLiteral("7"));
        raw.setValue(QStringLiteral("employee_id"), QStringLiteral("i:7x"));
        raw.setValue(QStringLiteral("flag"), QStringLiteral("b:1"));
    }
    // None of the hand-written values reads back as 7 or as true.
    EXPECT_FALSE(Preferences::getInt(QStringLiteral("user_id")));
    EXPECT_FALSE(Preferences::getInt(QStringLiteral("employee_id")));
    EXPECT_FALSE(Preferences::getBool(QStringLiteral("flag")));
}

TEST(Preferences, OverwriteAndRemove)
{
    test::TempHome home;
    Preferences::setInt(QStringLiteral("user_id"), 1);
    Preferences::setInt(QStringLiteral("user_id"), 2);
    EXPECT_EQ(Preferences::getInt(QStringLiteral("user_id")), 2);
    Preferences::remove(QStringLiteral("user_id"));
    EXPECT_FALSE(Preferences::getInt(QStringLiteral("user_id")));
    // Removing a key that was never written passes without an error.
    Preferences::remove(QStringLiteral("never_written"));
}

TEST(SignedInState, OwnerSignInThenPinEntryThenLogout)
{
    test::TempHome home;
    // An employee id set before the owner signs in is cleared by writeOwnerSignIn.
    SignedInState::setEmployeeId(9);
    SignedInState::writeOwnerSignIn(5);
    EXPECT_EQ(SignedInState::userId(), 5);
    EXPECT_EQ(SignedInState::userPermissions(), QStringLiteral("ALL"));
    EXPECT_EQ(SignedInState::roleName(), QStringLiteral("Owner"));
    EXPECT_FALSE(SignedInState::employeeId());

    // The employee entry keeps user id 5 and stores an empty permission string as present. It also
    // sets the role and employee id 11.
    SignedInState::writeEmployeeSignIn(QString(), QStringLiteral("Staff"), 11);
    EXPECT_EQ(SignedInState::userId(), 5);
    EXPECT_EQ(SignedInState::userPermissions(), QString());
    EXPECT_EQ(SignedInState::roleName(), QStringLiteral("Staff"));
    EXPECT_EQ(SignedInState::employeeId(), 11);

    // Clearing removes the permissions, role and employee id, but the owner's user id 5 stays.
    SignedInState::clearPersonOnDuty();
    EXPECT_EQ(SignedInState::userId(), 5);
    EXPECT_FALSE(SignedInState::userPermissions());
    EXPECT_FALSE(SignedInState::roleName());
    EXPECT_FALSE(SignedInState::employeeId());
}

TEST(SignedInState, AnIdOutsideTheIntegerRangeReadsNone)
{
    test::TempHome home;
    // 1 << 40 fits the stored 64-bit value but not an int, so userId reads none instead of a
    // truncated number.
    Preferences::setInt(SignedInState::userIdKey, 1LL << 40);
    EXPECT_FALSE(SignedInState::userId());
}

} // namespace
