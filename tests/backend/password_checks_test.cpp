// The record of password checks: an account's checks take turns in arrival order within a bounded
// queue, made-up accounts are never tracked, and a full table forgets its oldest entry only.
#include "api.h"
#include "passwords.h"
#include "resources.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using backend::FailedSignIns;
using backend::Json;
using backend::PasswordTurns;
using namespace std::chrono_literals;

TEST(PasswordChecks, DelaysGrowToTheirCapAndAFullTableDropsOnlyItsOldestEntry)
{
    FailedSignIns failures(2);
    std::vector<std::chrono::milliseconds> delays;
    for (int i = 0; i < 10; ++i) delays.push_back(failures.recordFailure(1));
    EXPECT_EQ(delays, (std::vector<std::chrono::milliseconds>{0ms, 0ms, 0ms, 250ms, 500ms, 1000ms, 2000ms, 3000ms,
                                                              3000ms, 3000ms}));
    EXPECT_EQ(failures.currentDelay(1), 3000ms);
    failures.recordSuccess(1);
    EXPECT_EQ(failures.currentDelay(1), 0ms);

    for (int i = 0; i < 4; ++i) failures.recordFailure(1);
    failures.recordFailure(2);
    failures.recordFailure(3); // full: account 1's entry is the oldest
    EXPECT_EQ(failures.currentDelay(1), 0ms);
    EXPECT_EQ(failures.recordFailure(2), 0ms);
    EXPECT_EQ(failures.recordFailure(2), 0ms);
    EXPECT_EQ(failures.recordFailure(2), 250ms); // account 2 was kept: its fourth failure
}

TEST(PasswordChecks, AnAccountsChecksTakeTurnsInArrivalOrderWithinABoundedQueue)
{
    PasswordTurns turns(2);
    std::vector<std::string> started;
    auto open = [] { return std::make_shared<std::atomic<bool>>(true); };
    auto check = [&](std::string name, bool begins = true) {
        return [&started, name, begins] {
            started.push_back(name);
            return begins;
        };
    };
    ASSERT_TRUE(turns.enqueue(1, open(), check("a")));
    EXPECT_TRUE(turns.enqueue(2, open(), check("other account"))); // not held up by account 1
    const auto gone = open();
    EXPECT_TRUE(turns.enqueue(1, gone, check("gone")));
    EXPECT_TRUE(turns.enqueue(1, open(), check("b")));
    EXPECT_EQ(started, (std::vector<std::string>{"a", "other account"}));
    *gone = false;
    // Full, but a waiting check whose client has gone makes room.
    EXPECT_TRUE(turns.enqueue(1, open(), check("c", false)));
    EXPECT_FALSE(turns.enqueue(1, open(), check("refused")));
    EXPECT_EQ(turns.waiting(1), 2u);

    turns.finish(1);
    EXPECT_EQ(started.back(), "b");
    // A check that could not begin ends its turn at once: the account is free again.
    turns.finish(1);
    EXPECT_EQ(started.back(), "c");
    EXPECT_TRUE(turns.enqueue(1, open(), check("d")));
    EXPECT_EQ(started, (std::vector<std::string>{"a", "other account", "b", "c", "d"}));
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
    ASSERT_EQ(failures->currentDelay(user), 250ms);
    const auto madeUp = verify(987654321);
    EXPECT_EQ(madeUp.status, 401);
    EXPECT_EQ(madeUp.body, verify(user).body);
    // The one-entry table still holds the real account: its fifth failure.
    EXPECT_EQ(failures->currentDelay(user), 500ms);
}

} // namespace
