// An answer kept under an Idempotency-Key says so, so that a client knows it may send the same
// request again rather than read back: the key echoed, and the kept answer sent again marked.
#include "backend_fixture.h"

namespace test {
namespace {

class KeyEcho : public BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        user = newAccount();
    }

    Json entry(const Json& total) const
    {
        return Json{{"id", nullptr},
                    {"user_id", user},
                    {"branch_id", nullptr},
                    {"table_number", nullptr},
                    {"customer_name", "Operasional"},
                    {"subtotal", -25000.0},
                    {"tax_enabled", 0},
                    {"tax_amount", 0.0},
                    {"total", total},
                    {"total_profit", 0.0},
                    {"payment_method", "Cash"},
                    {"status", "Selesai"},
                    {"created_at", "2025-05-03T09:00:00.250"},
                    {"items", Json::array({Json{{"id", nullptr},
                                                {"transaction_id", 0},
                                                {"menu_item_id", 0},
                                                {"menu_name", "Catatan"},
                                                {"quantity", 1},
                                                {"price", -25000.0},
                                                {"hpp", 0.0},
                                                {"profit", 0.0}}})}};
    }

    std::int64_t user = 0;
};

TEST_F(KeyEcho, AKeptAnswerEchoesItsKeyAndItsReplayIsMarked)
{
    struct Case {
        const char* what;
        Json total;
        QByteArray key;
        bool success;
        QByteArray echoed;
        QByteArray replayed;
    };
    const Case cases[] = {
        {"first send", -25000.0, "echo-1", true, "echo-1", ""},
        {"the same again", -25000.0, "echo-1", true, "echo-1", "true"},
        {"no key", -25000.0, "", true, "", ""},
        // Nothing is kept under the key of a refusal, so nothing says it was honoured.
        {"refused", "banyak", "echo-2", false, "", ""},
        {"the key with another request", -30000.0, "echo-1", false, "", ""},
    };
    QByteArray firstBody;
    for (const Case& c : cases) {
        QList<QPair<QByteArray, QByteArray>> headers;
        if (!c.key.isEmpty()) headers.append({"Idempotency-Key", c.key});
        const HttpResult reply = client->post(QStringLiteral("transactions"), entry(c.total), headers);
        EXPECT_EQ(reply.success(), c.success) << c.what << ": " << reply.body.toStdString();
        EXPECT_EQ(reply.header("Idempotency-Key"), c.echoed) << c.what;
        EXPECT_EQ(reply.header("Idempotent-Replayed"), c.replayed) << c.what;
        if (firstBody.isEmpty()) {
            firstBody = reply.body;
        } else if (!c.replayed.isEmpty()) {
            EXPECT_EQ(reply.body, firstBody) << "the kept answer itself";
        }
    }
    EXPECT_EQ(client->get("transactions", q("user_id", user)).data().size(), 2u);
}

} // namespace
} // namespace test
