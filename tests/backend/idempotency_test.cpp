// Writes sent with an Idempotency-Key: stored once however often they are sent, and a key reused
// for another request refused.
#include "backend_fixture.h"

namespace test {
namespace {

class Idempotency : public BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        user = newAccount();
    }

    Json sale(double total) const
    {
        return Json{{"id", nullptr},
                    {"user_id", user},
                    {"branch_id", nullptr},
                    {"table_number", nullptr},
                    {"customer_name", "Guest"},
                    {"subtotal", total},
                    {"tax_enabled", 0},
                    {"tax_amount", 0.0},
                    {"total", total},
                    {"total_profit", 0.0},
                    {"payment_method", "Cash"},
                    {"status", "Menunggu"},
                    {"created_at", "2025-05-03T09:00:00.000"},
                    {"items", Json::array({Json{{"id", nullptr},
                                                {"transaction_id", 0},
                                                {"menu_item_id", 1},
                                                {"menu_name", "Kopi"},
                                                {"quantity", 1},
                                                {"price", total},
                                                {"hpp", 0.0},
                                                {"profit", 0.0}}})}};
    }

    HttpResult post(const char* path, const Json& body, const QByteArray& key)
    {
        return client->post(QString::fromLatin1(path), body, {{"Idempotency-Key", key}});
    }

    std::size_t count() { return client->get("transactions", q("user_id", user)).data().size(); }

    std::int64_t user = 0;
};

TEST_F(Idempotency, ARepeatedKeyAnswersTheFirstAnswerAndStoresNothing)
{
    const HttpResult first = post("transactions", sale(15000), "3f1c0a9e5b7d4e21a8c6f0b2d9e4a7c1");
    ASSERT_TRUE(first.success()) << first.body.toStdString();
    const HttpResult again = post("transactions", sale(15000), "3f1c0a9e5b7d4e21a8c6f0b2d9e4a7c1");
    EXPECT_EQ(again.status, first.status);
    EXPECT_EQ(again.body, first.body) << "the first sale's answer, its id included";
    EXPECT_EQ(count(), 1u);

    // Another key is another sale, and no key keeps the protocol as it was.
    ASSERT_TRUE(post("transactions", sale(15000), "b2").success());
    ASSERT_TRUE(client->post("transactions", sale(15000)).success());
    EXPECT_EQ(count(), 3u);
}

TEST_F(Idempotency, TheSameKeyWithAnotherRequestIsRefused)
{
    ASSERT_TRUE(post("transactions", sale(15000), "k-1").success());
    struct Case {
        const char* what;
        const char* path;
        Json body;
    };
    const Case cases[] = {
        {"another total", "transactions", sale(16000)},
        {"another route", "customers", Json{{"id", nullptr}, {"user_id", user}, {"name", "Budi"}}},
    };
    for (const Case& c : cases) {
        const HttpResult reply = post(c.path, c.body, "k-1");
        EXPECT_EQ(reply.status, 422) << c.what;
        EXPECT_FALSE(reply.success()) << c.what;
    }
    EXPECT_EQ(count(), 1u);
    EXPECT_TRUE(client->get("customers", q("user_id", user)).data().empty());
}

TEST_F(Idempotency, ARefusedWriteKeepsNoKeyAndABadKeyIsRefused)
{
    Json broken = sale(15000);
    broken["total"] = "banyak";
    EXPECT_FALSE(post("transactions", broken, "k-2").success());
    EXPECT_TRUE(post("transactions", sale(15000), "k-2").success()) << "the refusal stored nothing, the key neither";
    EXPECT_EQ(post("transactions", sale(15000), "spasi tidak boleh").status, 400);
    EXPECT_EQ(count(), 1u);
}

TEST_F(Idempotency, ATransferSentTwiceWithItsKeyIsStoredOnce)
{
    Json incoming = sale(25000);
    incoming["customer_name"] = "Mutasi Masuk";
    incoming["status"] = "Selesai";
    Json outgoing = incoming;
    outgoing["customer_name"] = "Mutasi Keluar";
    outgoing["subtotal"] = outgoing["total"] = -25000.0;
    outgoing["items"][0]["price"] = -25000.0;
    outgoing["items"][0]["menu_item_id"] = 0;
    incoming["items"][0]["menu_item_id"] = 0;
    const Json body{{"outgoing", outgoing}, {"incoming", incoming}};
    const HttpResult first = post("cash_transfer", body, "transfer-1");
    ASSERT_TRUE(first.success()) << first.body.toStdString();
    EXPECT_EQ(post("cash_transfer", body, "transfer-1").body, first.body);
    EXPECT_EQ(count(), 2u);
}

} // namespace
} // namespace test
