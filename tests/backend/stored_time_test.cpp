// A time sent in the stored form skips the general ISO parser; it must be stored, or refused,
// exactly as the general parser would, also where a zone with summer time skips or repeats an hour.
#include "api.h"
#include "resources.h"
#include "support/time_zone.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {

using backend::Json;

struct StoredAs {
    int status;
    std::string createdAt; // or the refusal's message
};

StoredAs postSale(backend::Api& api, const std::string& createdAt)
{
    const auto reply = api.handle("POST", "transactions", {},
                                  QByteArray::fromStdString(Json{{"user_id", 1}, {"created_at", createdAt}}.dump()));
    const Json answer = Json::parse(reply.body.constData(), reply.body.constData() + reply.body.size());
    return {reply.status, answer.at("data").is_null() ? answer.at("message").get<std::string>()
                                                      : answer.at("data").at("created_at").get<std::string>()};
}

TEST(StoredTimeForm, IsStoredAsTheGeneralParserStoresTheSameTimeWithABlank)
{
    test::ScopedTimeZone berlin("Europe/Berlin");
    QTemporaryDir dir;
    backend::Database db(dir.filePath(QStringLiteral("times.sqlite")).toStdString());
    backend::createSchema(db);
    backend::Api api(db, dir.filePath(QStringLiteral("uploads")));

    for (const char* time :
         {"2025-03-01T10:00:00.000", "2025-03-30T01:59:59.999", "2025-03-30T02:30:00.000", "2025-03-30T03:00:00.000",
          "2025-10-26T02:30:00.000", "2024-02-29T23:59:59.999", "2023-02-29T00:00:00.000", "2025-03-01T24:00:00.000",
          "0999-03-01T10:00:00.000", "2025-13-01T00:00:00.000", "2025-03-01T23:59:60.000", "0000-01-01T00:00:00.000"}) {
        SCOPED_TRACE(time);
        std::string blank = time;
        blank[10] = ' '; // the general parser's way in
        const StoredAs direct = postSale(api, time);
        const StoredAs general = postSale(api, blank);
        EXPECT_EQ(direct.status, general.status);
        EXPECT_EQ(direct.createdAt, general.createdAt);
    }
    // The zone took effect: the hour summer time skips does not exist, and 24:00 is the next day.
    EXPECT_EQ(postSale(api, "2025-03-30T02:30:00.000").status, 400);
    EXPECT_EQ(postSale(api, "2025-03-01T24:00:00.000").createdAt, "2025-03-02T00:00:00.000");
    EXPECT_EQ(postSale(api, "2025-10-26T02:30:00.000").createdAt, "2025-10-26T02:30:00.000");
}

} // namespace
