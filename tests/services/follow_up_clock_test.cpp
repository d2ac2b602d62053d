// A stored sale's follow-ups against a back end whose time cannot be read: a step that may have gone
// (written down before it went, then the program ended) goes again under its key, or is asked about
// by it, only while that is sure by this machine's clock; one that is not sure is told with what the
// cashier checks, never as "belum tentu" beside a count of no sends.
#include "services/sale_records.h"
#include "support/await.h"

#include <gtest/gtest.h>

#include <map>

namespace {

struct FakeBackEnd {
    std::map<QString, int> applied; // by key
    int questions = 0;

    SaleBackEnd backEnd()
    {
        SaleBackEnd b;
        b.sendKeyed = [this](KeyedRequest request, QString key) -> QCoro::Task<KeyedAnswer<Json>> {
            ++applied[key];
            KeyedAnswer<Json> answer{request.body};
            co_return answer;
        };
        b.askKey = [this](QString key) -> QCoro::Task<std::optional<KeyFate<Json>>> {
            ++questions;
            KeyFate<Json> fate; // void, and no "Date" to read the back end's time from
            if (applied.count(key)) fate.stored = Json::object();
            co_return fate;
        };
        b.habit = [] { return KeyHabit::Honours; };
        b.serverClock = [] { return std::optional<qint64>(); };
        b.readMember = [](int, int memberId) -> QCoro::Task<Customer> {
            Customer member;
            member.id = memberId;
            member.name = QStringLiteral("Budi");
            member.points = 50;
            co_return member;
        };
        b.followUpRetry = RetryPolicy{2, std::chrono::milliseconds(0)};
        return b;
    }
};

SaleRequest saleOfKopiSusu()
{
    SaleRequest request;
    request.sale.userId = 3;
    request.sale.customerName = QStringLiteral("Budi");
    request.send.key = QStringLiteral("sale1");
    request.followUps.stock = {{4, 2, QStringLiteral("Kopi Susu")}};
    request.followUps.memberId = 7;
    request.followUps.pointsEarned = 36;
    return request;
}

TEST(FollowUpsWithoutTheServersTime, GoOnceWhenSureAndNameWhatToCheckWhenNot)
{
    struct Case {
        const char* what;
        qint64 stepAgeSeconds; // when the steps were written down and may have gone
        bool applied;          // each goes once more, under a key of its own
    };
    const Case cases[] = {
        {"the program ended a minute ago with both steps possibly gone", 60, true},
        {"the program ended an hour ago with both steps possibly gone", 3600, false},
    };
    for (const Case& c : cases) {
        FakeBackEnd fake;
        const SaleRequest request = saleOfKopiSusu();
        auto steps = std::make_shared<std::vector<FollowUpStep>>(planFollowUps(request, 11));
        ASSERT_EQ(steps->size(), 2u);
        for (FollowUpStep& step : *steps) {
            if (step.what == FollowUpStep::What::Points)
                step.request = ApiService::customerUpdateRequest(Customer{.id = 7, .userId = 3, .points = 86});
            step.send.mayBeStored = true;
            step.send.firstSentAt = step.send.lastSentAt = QDateTime::currentDateTime().addSecs(-c.stepAgeSeconds);
        }
        const StoredSteps outcome = test::await(runFollowUps(fake.backEnd(), request, steps, [] {}));
        int sends = 0;
        for (const auto& [key, count] : fake.applied) {
            EXPECT_EQ(count, 1) << c.what << ": " << key.toStdString();
            sends += count;
        }
        const QString told = outcome.warnings.join(QLatin1Char('\n'));
        if (c.applied) {
            EXPECT_EQ(sends, 2) << c.what;
            EXPECT_TRUE(outcome.warnings.isEmpty()) << c.what << ": " << told.toStdString();
            continue;
        }
        EXPECT_EQ(sends, 0) << c.what;
        EXPECT_TRUE(told.contains(QLatin1String("periksa stok Kopi Susu"))) << told.toStdString();
        EXPECT_TRUE(told.contains(QLatin1String("periksa poin Budi"))) << told.toStdString();
        EXPECT_FALSE(told.contains(QLatin1String("0 kali dikirim"))) << told.toStdString();
    }
}

} // namespace
