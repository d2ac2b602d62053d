// The record of password checks: one per account at a time, none while a failure's delay runs,
// made-up accounts never tracked, and a full table that forgets its oldest entry only.
#include "api.h"
#include "passwords.h"
#include "resources.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using backend::FailedSignIns;
using backend::Json;
using Admission = FailedSignIns::Admission;

TEST(PasswordChecks, TakeTurnsPerAccountAndAFullTableDropsOnlyItsOldestEntry)
{
    FailedSignIns failures(2);
    ASSERT_EQ(failures.admit(1), Admission::Admitted);
    EXPECT_EQ(failures.admit(1), Admission::Busy);
    EXPECT_EQ(failures.admit(2), Admission::Admitted); // another account is not held up
    failures.release(1);
    failures.release(2);

    for (int i = 0; i < 4; ++i) failures.recordFailure(1); // the fourth failure starts a delay
    EXPECT_EQ(failures.admit(1), Admission::Held);
    failures.recordFailure(2);
    EXPECT_EQ(failures.admit(1), Admission::Held);
    failures.recordFailure(3); // full: account 1's entry is the oldest
    ASSERT_EQ(failures.admit(1), Admission::Admitted);
    failures.release(1);
    for (int i = 0; i < 3; ++i) failures.recordFailure(2); // account 2 was kept: its fourth failure
    EXPECT_EQ(failures.admit(2), Admission::Held);
}

TEST(PasswordChecks, GuessesAtMadeUpAccountsAreAnsweredAlikeAndNeverTracked)
{
    QTemporaryDir dir;
    backend::Database db(dir.filePath(QStringLiteral("passwords.sqlite")).toStdString());
    backend::createSchema(db);
    auto failures = std::make_shared<FailedSignIns>(1);
    backend::Api api(db, dir.filePath(QStringLiteral("uploads")), failures);
    const auto created =
        api.handle("POST", "users", {},
                   R"({"email":"a@example.test","password":"rahasia123","account_name":"A","restaurant_name":"R"})");
    ASSERT_EQ(created.status, 201) << created.body.toStdString();
    const auto user = Json::parse(created.body.toStdString()).at("data").at("id").get<std::int64_t>();
    auto verify = [&](std::int64_t account) {
        const auto body = Json{{"user_id", account}, {"password", "salah"}}.dump();
        return api.handle("POST", "verify_password", {}, QByteArray::fromStdString(body));
    };
    for (int i = 0; i < 4; ++i) EXPECT_EQ(verify(user).status, 401);
    ASSERT_EQ(failures->admit(user), Admission::Held);
    const auto madeUp = verify(987654321);
    EXPECT_EQ(madeUp.status, 401);
    EXPECT_EQ(madeUp.body, verify(user).body);
    // The one-entry table still holds the real account.
    EXPECT_EQ(failures->admit(user), Admission::Held);
}

} // namespace
