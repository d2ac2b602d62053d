// Writes sent with an Idempotency-Key: stored once however often they are sent, and a key reused
// for another request refused.
#include "backend_fixture.h"

#include "api.h"
#include "resources.h"

#include <QCryptographicHash>
#include <QTemporaryDir>

#include <thread>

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

    // A keyed write whose request is its query (query: form-encoded as sent).
    HttpResult send(const QByteArray& method, const char* path, const QString& query, const QByteArray& key)
    {
        return await(sendRequest(client->manager(), method, client->url(QString::fromLatin1(path), query), QByteArray(),
                                 {{"Idempotency-Key", key}}));
    }

    // A sale of two lines, menu items 1 and 2; answers its id.
    std::int64_t storeSale()
    {
        Json body = sale(15000);
        Json second = body["items"][0];
        second["menu_item_id"] = 2;
        body["items"].push_back(second);
        return createId("transactions", body);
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
    const HttpResult badKey = post("transactions", sale(15000), "spasi tidak boleh");
    EXPECT_EQ(badKey.status, 400);
    EXPECT_EQ(badKey.message(), "Idempotency-Key tidak valid (1-128 huruf, angka, '-' atau '_')");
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

// Whether a keyed request was answered with the kept answer rather than done again.
void expectReplay(const HttpResult& reply, const HttpResult& first, const char* what)
{
    EXPECT_EQ(reply.status, first.status) << what;
    ASSERT_TRUE(reply.json.is_object()) << what << ": " << reply.body.toStdString();
    EXPECT_EQ(reply.data(), first.data()) << what;
}

TEST_F(Idempotency, TheBodyCountsByItsValuesInAnyOrderAndTheQueryByItsParameters)
{
    // The parsed body: key order and 15000 against 15000.0 do not make another sale.
    Json reordered;
    const Json original = sale(15000);
    std::vector<std::string> names;
    for (const auto& [name, value] : original.items()) names.push_back(name);
    for (auto name = names.rbegin(); name != names.rend(); ++name) reordered[*name] = original.at(*name);
    reordered["total"] = 15000; // an integer where the first request wrote 15000.0
    const HttpResult first = post("transactions", original, "fp-sale");
    ASSERT_TRUE(first.success()) << first.body.toStdString();
    expectReplay(post("transactions", reordered, "fp-sale"), first, "the same sale written otherwise");
    EXPECT_EQ(count(), 1u);

    // The query: the same key on another record is another request, and deletes nothing.
    const auto cashEntry = [&] {
        Json entry = sale(-5000);
        entry["customer_name"] = "Listrik";
        entry["items"][0]["menu_item_id"] = 0;
        return createId("transactions", entry);
    };
    const auto kept = cashEntry();
    const auto other = cashEntry();
    const QString id = "id=" + QString::number(kept);
    const HttpResult deleted = send("GET", "delete_transaction", id + "&note=a%20b", "fp-delete");
    ASSERT_TRUE(deleted.success()) << deleted.body.toStdString();
    const auto saleWithLines = storeSale();
    const QString lines = "transaction_id=" + QString::number(saleWithLines);
    const HttpResult lineDeleted = send("DELETE", "transaction_items", lines + "&menu_item_id=1", "fp-line");
    ASSERT_TRUE(lineDeleted.success()) << lineDeleted.body.toStdString();

    struct Case {
        const char* what;
        QByteArray method;
        const char* path;
        QString query;
        QByteArray key;
        const HttpResult* replayOf; // none: refused with 422
    };
    const Case cases[] = {
        {"the same delete", "GET", "delete_transaction", id + "&note=a%20b", "fp-delete", &deleted},
        {"its parameters in another order, the blank written as +", "GET", "delete_transaction", "note=a+b&" + id,
         "fp-delete", &deleted},
        {"another entry", "GET", "delete_transaction", "id=" + QString::number(other) + "&note=a%20b", "fp-delete",
         nullptr},
        {"another line of the sale", "DELETE", "transaction_items", lines + "&menu_item_id=2", "fp-line", nullptr},
        {"the same line", "DELETE", "transaction_items", "menu_item_id=1&" + lines, "fp-line", &lineDeleted},
    };
    for (const Case& c : cases) {
        const HttpResult reply = send(c.method, c.path, c.query, c.key);
        if (c.replayOf) {
            expectReplay(reply, *c.replayOf, c.what);
        } else {
            EXPECT_EQ(reply.status, 422) << c.what << ": " << reply.body.toStdString();
        }
    }
    EXPECT_TRUE(client->get("transactions/" + QString::number(other)).success()) << "the other entry is kept";
    EXPECT_EQ(client->get("transaction_items", lines).data().size(), 1u) << "the other line is kept";
}

TEST_F(Idempotency, AResetDropsTheKeysOfWhatItRemovedAndKeepsTheOthers)
{
    const auto reset = newBranch(user, "Pusat");
    const auto kept = newBranch(user, "Selatan");
    auto saleIn = [&](std::int64_t branch) {
        Json body = sale(15000);
        body["branch_id"] = branch;
        return body;
    };
    Json transfer{{"outgoing", saleIn(reset)}, {"incoming", saleIn(kept)}};
    for (auto* half : {&transfer["outgoing"], &transfer["incoming"]}) {
        (*half)["status"] = "Selesai";
        (*half)["items"][0]["menu_item_id"] = 0;
    }
    transfer["outgoing"]["customer_name"] = "Mutasi Keluar";
    transfer["incoming"]["customer_name"] = "Mutasi Masuk";
    transfer["outgoing"]["subtotal"] = transfer["outgoing"]["total"] = -15000.0;
    transfer["outgoing"]["items"][0]["price"] = -15000.0;

    struct Case {
        const char* what;
        const char* path;
        Json body;
        QByteArray key;
        bool storedAgain; // else answered with the first answer
    };
    const Case cases[] = {
        {"a sale of the reset branch", "transactions", saleIn(reset), "reset-sale", true},
        {"a sale of another branch", "transactions", saleIn(kept), "kept-sale", false},
        // Its other half stays: sending it again must not move the money twice.
        {"a transfer to another branch", "cash_transfer", transfer, "reset-transfer", false},
        // The account's own records stay while it has other branches.
        {"a customer", "customers", Json{{"user_id", user}, {"name", "Budi"}, {"phone", ""}}, "kept-customer", false},
    };
    std::vector<HttpResult> first;
    for (const Case& c : cases) {
        first.push_back(post(c.path, c.body, c.key));
        ASSERT_TRUE(first.back().success()) << c.what << ": " << first.back().body.toStdString();
    }
    ASSERT_TRUE(client->post("reset_data", Json{{"user_id", user}, {"branch_id", reset}}).success());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const HttpResult again = post(c.path, c.body, c.key);
        ASSERT_TRUE(again.success()) << c.what << ": " << again.body.toStdString();
        if (c.storedAgain) {
            EXPECT_NE(again.data().at("id"), first[i].data().at("id")) << c.what << ": a replay of a removed sale";
        } else {
            expectReplay(again, first[i], c.what);
        }
    }
    // The sale of the reset branch stored anew, the other branch's sale and transfer half once each.
    EXPECT_EQ(count(), 3u);

    // With its last branch the account's records go, and the keys of those that named no branch.
    const auto alone = newAccount();
    const auto only = newBranch(alone, "Pusat");
    const Json customer{{"user_id", alone}, {"name", "Sari"}, {"phone", ""}};
    const HttpResult stored = post("customers", customer, "only-customer");
    ASSERT_TRUE(stored.success()) << stored.body.toStdString();
    ASSERT_TRUE(client->post("reset_data", Json{{"user_id", alone}, {"branch_id", only}}).success());
    const HttpResult again = post("customers", customer, "only-customer");
    ASSERT_TRUE(again.success()) << again.body.toStdString();
    EXPECT_NE(again.data().at("id"), stored.data().at("id"));
    EXPECT_EQ(client->get("customers", q("user_id", alone)).data().size(), 1u);
}

TEST_F(Idempotency, ASettledKeyIsEitherStoredWithItsAnswerOrVoidForGood)
{
    const HttpResult stored = post("transactions", sale(15000), "settle-kept");
    ASSERT_TRUE(stored.success()) << stored.body.toStdString();
    auto settle = [&](const Json& body, QList<QPair<QByteArray, QByteArray>> headers = {}) {
        return client->post(QStringLiteral("settle_idempotency_key"), body, std::move(headers));
    };
    struct Case {
        const char* what;
        std::string key;
        const char* state;
    };
    const Case cases[] = {
        {"a kept key", "settle-kept", "stored"},
        {"an unknown key", "settle-lost", "void"},
        {"the same key asked again", "settle-lost", "void"},
    };
    for (const Case& c : cases) {
        const HttpResult reply = settle(Json{{"key", c.key}});
        ASSERT_EQ(reply.status, 200) << c.what << ": " << reply.body.toStdString();
        EXPECT_EQ(reply.header("Idempotency-Key").toStdString(), c.key) << c.what;
        EXPECT_EQ(reply.data().at("state"), c.state) << c.what;
        if (std::string_view(c.state) == "stored") {
            EXPECT_EQ(reply.data().at("status"), stored.status) << c.what;
            EXPECT_EQ(reply.data().at("answer"), stored.json) << c.what << ": the whole kept answer";
        }
    }
    // The late write of the lost request is refused and stores nothing; the kept one still replays.
    const HttpResult late = post("transactions", sale(15000), "settle-lost");
    EXPECT_EQ(late.status, 409);
    EXPECT_EQ(late.message(), "Permintaan ini sudah dinyatakan tidak tersimpan; kirim dengan Idempotency-Key baru.");
    expectReplay(post("transactions", sale(15000), "settle-kept"), stored, "the kept key after its question");
    EXPECT_EQ(count(), 1u);

    // A key sent with the question itself is not kept: its own write is stored as usual.
    const HttpResult asked = settle(Json{{"key", "settle-other"}}, {{"Idempotency-Key", "settle-header"}});
    EXPECT_EQ(asked.header("Idempotency-Key"), "settle-other");
    EXPECT_TRUE(post("transactions", sale(15000), "settle-header").success());
    EXPECT_EQ(count(), 2u);

    // A bad key is told by the body's field that carries it, not by the header's name.
    const std::string keyRule = " tidak valid (1-128 huruf, angka, '-' atau '_')";
    const std::pair<Json, std::string> refusals[] = {
        {Json{{"key", "spasi tidak boleh"}}, "key" + keyRule},
        {Json{{"key", std::string(129, 'a')}}, "key" + keyRule},
        {Json{{"key", 42}}, "Nilai tidak valid untuk key"},
        {Json{{"key", ""}}, "key wajib diisi"},
        {Json::object(), "key wajib diisi"},
    };
    for (const auto& [bad, message] : refusals) {
        const HttpResult refused = settle(bad);
        EXPECT_EQ(refused.status, 400) << bad.dump();
        EXPECT_EQ(refused.message(), message) << bad.dump();
        EXPECT_TRUE(refused.header("Idempotency-Key").isEmpty()) << bad.dump();
    }
}

// Two connections of one file taking turns at one write gate, as the server's threads do.
class SettleBesideWrite : public ::testing::Test {
protected:
    SettleBesideWrite()
        : file(dir.filePath(QStringLiteral("settle.sqlite")).toStdString()), writerDb(file, gate), settlerDb(file, gate)
    {
        backend::createSchema(writerDb);
    }

    static QByteArray saleBody(const std::string& customer)
    {
        return QByteArray::fromStdString(oneLineSale(customer).dump());
    }

    std::int64_t stored(const std::string& customer)
    {
        return *settlerDb.scalar("SELECT COUNT(*) FROM transactions WHERE customer_name = ?", customer);
    }

    QTemporaryDir dir;
    std::shared_ptr<std::mutex> gate = std::make_shared<std::mutex>();
    std::string file;
    backend::Database writerDb, settlerDb;
    backend::Api writer{writerDb, dir.filePath(QStringLiteral("uploads"))};
    backend::Api settler{settlerDb, dir.filePath(QStringLiteral("uploads"))};
};

TEST_F(SettleBesideWrite, AWriteStillWaitingForTheGateIsStoredOnlyWhenTheAnswerSaysStored)
{
    // Each round holds the gate while the write and the question both come, in either order, and
    // lets them take their turns as they may.
    for (int round = 0; round < 16; ++round) {
        const std::string key = "race-" + std::to_string(round);
        const std::string customer = "Tamu " + std::to_string(round);
        backend::HttpReply written, answered;
        std::unique_lock held(*gate);
        auto write = [&] { written = writer.handle("POST", "transactions", {}, saleBody(customer), key); };
        auto ask = [&] {
            answered = settler.handle("POST", "settle_idempotency_key", {},
                                      QByteArray::fromStdString(Json{{"key", key}}.dump()));
        };
        const std::function<void()> comers[] = {write, ask};
        std::thread first(comers[round % 2]), second(comers[1 - round % 2]);
        held.unlock();
        first.join();
        second.join();

        ASSERT_EQ(answered.status, 200) << answered.body.toStdString();
        const Json settled = Json::parse(answered.body.toStdString()).at("data");
        if (settled.at("state") == "stored") {
            EXPECT_EQ(written.status, 201) << key;
            EXPECT_EQ(settled.at("answer"), Json::parse(written.body.toStdString())) << key;
            EXPECT_EQ(stored(customer), 1) << key;
        } else {
            EXPECT_EQ(settled.at("state"), "void") << key;
            EXPECT_EQ(written.status, 409) << key << ": " << written.body.toStdString();
            EXPECT_EQ(stored(customer), 0) << key;
        }
    }
}

TEST_F(SettleBesideWrite, AVoidKeyRefusesWritesForTheKeysLifetimeOnly)
{
    const auto now = std::int64_t(std::time(nullptr));
    for (const auto& [key, age] : {std::pair{"void-young", 47}, std::pair{"void-old", 49}}) {
        const auto answer = settler.handle("POST", "settle_idempotency_key", {},
                                           QByteArray::fromStdString(Json{{"key", key}}.dump()));
        ASSERT_EQ(Json::parse(answer.body.toStdString()).at("data").at("state"), "void");
        settlerDb.prepare("UPDATE idempotency_keys SET kept_at = ? WHERE key = ?")
            .bindInt(1, now - age * 3600)
            .bindText(2, key)
            .run();
    }
    EXPECT_EQ(writer.handle("POST", "transactions", {}, saleBody("Muda"), "void-young").status, 409);
    EXPECT_EQ(writer.handle("POST", "transactions", {}, saleBody("Tua"), "void-old").status, 201);
    EXPECT_EQ(stored("Muda"), 0);
    EXPECT_EQ(stored("Tua"), 1);
}

// A key kept by the server before the query counted is still answered for its true repeat after
// the upgrade, and still refused for another request.
TEST(IdempotencyUpgrade, KeysKeptInTheEarlierFormAnswerTheirRepeats)
{
    QTemporaryDir dir;
    backend::Database db(dir.filePath(QStringLiteral("kept.sqlite")).toStdString());
    db.exec("CREATE TABLE idempotency_keys (key TEXT PRIMARY KEY, fingerprint TEXT NOT NULL, "
            "status INTEGER NOT NULL, answer BLOB NOT NULL, kept_at INTEGER NOT NULL)");
    const std::string body =
        R"({"user_id":1,"branch_id":null,"customer_name":"Guest","subtotal":15000.0,"total":15000.0,)"
        R"("payment_method":"Cash","status":"Selesai","created_at":"2025-05-03T09:00:00.000",)"
        R"("items":[{"menu_item_id":1,"menu_name":"Kopi","quantity":1,"price":15000.0}]})";
    const QByteArray earlier = QCryptographicHash::hash("POST transactions\n" + QByteArray::fromStdString(body),
                                                        QCryptographicHash::Sha256)
                                   .toHex();
    const std::string answer = R"({"success":true,"data":{"id":41},"message":"Berhasil"})";
    db.prepare("INSERT INTO idempotency_keys VALUES ('before-upgrade', ?, 201, ?, strftime('%s', 'now'))")
        .bindText(1, earlier.toStdString())
        .bindText(2, answer)
        .run();
    backend::createSchema(db);
    backend::Api api(db, dir.filePath(QStringLiteral("uploads")));

    const auto repeat = api.handle("POST", "transactions", {}, QByteArray::fromStdString(body), "before-upgrade");
    EXPECT_EQ(repeat.status, 201);
    EXPECT_EQ(Json::parse(repeat.body.toStdString()).at("data").at("id"), 41) << "the kept answer";
    std::string other = body;
    other.replace(other.find("Guest"), 5, "Budi");
    EXPECT_EQ(api.handle("POST", "transactions", {}, QByteArray::fromStdString(other), "before-upgrade").status, 422);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM transactions"), 0);
}

} // namespace
} // namespace test
