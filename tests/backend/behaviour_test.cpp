// The effects and refusals the screens rely on, over real HTTP.
#include "backend_fixture.h"

#include <QDir>
#include <QFile>
#include <QUrlQuery>

#include <set>

namespace test {
namespace {

// Helpers that create a menu item and a sale and read an item's stock, shared with ResetData.
class Behaviour : public BackendTest {
protected:
    // A tracked item worth 1000 to buy and 5000 to sell. A null branch makes it the account's
    // rather than a branch's, as ResetData relies on.
    std::int64_t newMenuItem(std::int64_t user, int stock = 0, const Json& branch = nullptr)
    {
        return createId("menu_items", Json{{"user_id", user},
                                           {"branch_id", branch},
                                           {"name", "Teh"},
                                           {"category", "Minuman"},
                                           {"price_method", "direct"},
                                           {"buy_price", 1000.0},
                                           {"sell_price", 5000.0},
                                           {"servings", nullptr},
                                           {"calculated_hpp", nullptr},
                                           {"sell_price_per_serving", nullptr},
                                           {"image_path", nullptr},
                                           {"created_at", "2025-01-31T10:00:00.000"},
                                           {"track_stock", 1},
                                           {"stock", stock},
                                           {"low_stock_alert", 5},
                                           {"is_available", 1}});
    }

    // The default lines add up to the amounts below: 2 × 5000 + 7000.5 = 17000.5 subtotal, and
    // 8000 + 4000.5 = 12000.5 profit. Tax 1700 brings the total to 18700.5. The default status
    // leaves the sale open.
    Json sale(std::int64_t user, std::int64_t branch, const std::string& createdAt, const Json& table = nullptr,
              const std::string& status = "Menunggu", Json items = nullptr)
    {
        if (items.is_null())
            items = Json::array({Json{{"id", nullptr},
                                      {"transaction_id", 0},
                                      {"menu_item_id", 7},
                                      {"menu_name", "Teh (Manis)"},
                                      {"quantity", 2},
                                      {"price", 5000.0},
                                      {"hpp", 1000.0},
                                      {"profit", 8000.0}},
                                 Json{{"id", nullptr},
                                      {"transaction_id", 0},
                                      {"menu_item_id", 8},
                                      {"menu_name", "Roti"},
                                      {"quantity", 1},
                                      {"price", 7000.5},
                                      {"hpp", 3000.0},
                                      {"profit", 4000.5}}});
        auto reply = client->post("transactions", Json{{"id", nullptr},
                                                       {"user_id", user},
                                                       {"branch_id", branch},
                                                       {"table_number", table},
                                                       {"customer_name", "Guest"},
                                                       {"subtotal", 17000.5},
                                                       {"tax_enabled", 1},
                                                       {"tax_amount", 1700.0},
                                                       {"total", 18700.5},
                                                       {"total_profit", 12000.5},
                                                       {"payment_method", "Cash"},
                                                       {"status", status},
                                                       {"created_at", createdAt},
                                                       {"items", items}});
        EXPECT_TRUE(reply.success()) << reply.body.toStdString();
        // A refused post yields null, so callers that read fields from it fail there.
        return reply.success() ? reply.data() : Json(nullptr);
    }

    // Finds the item in the account's menu list. If it is missing, the test fails but carries on
    // with 0.
    std::int64_t stockOf(std::int64_t user, std::int64_t item)
    {
        const auto items = client->get("menu_items", q("user_id", user));
        for (const auto& row : items.data())
            if (row.at("id") == item) return row.at("stock").get<std::int64_t>();
        ADD_FAILURE() << "menu item " << item << " not listed";
        return 0;
    }
};

TEST_F(Behaviour, LookupsByFilterAnswerOneObjectOrNull)
{
    const auto user = newAccount();
    const auto branch = newBranch(user);
    const auto email = client->get("users/" + QString::number(user)).data().at("email").get<std::string>();

    QUrlQuery byEmail;
    byEmail.addQueryItem("email", QString::fromStdString(email).toUpper());
    // Lookup by e-mail answers one object, not a list.
    auto found = client->get("users", "email=" + QString::fromStdString(email));
    ASSERT_TRUE(found.success());
    EXPECT_TRUE(found.data().is_object());
    EXPECT_EQ(found.data().at("id"), user);
    // %40 is the encoded '@'. An unknown address is still a success, with null data.
    auto missing = client->get("users", "email=nobody%40example.test");
    EXPECT_TRUE(missing.success());
    EXPECT_TRUE(missing.data().is_null());

    // Table Meja 7 gets open sales at 10:00 and 12:00 and a finished one at 13:00. Meja 8 gets
    // only a finished one.
    sale(user, branch, "2025-03-01T10:00:00.000", "Meja 7");
    const auto newest = sale(user, branch, "2025-03-01T12:00:00.000", "Meja 7");
    const auto closed = sale(user, branch, "2025-03-01T13:00:00.000", "Meja 7", "Selesai");
    sale(user, branch, "2025-03-01T14:00:00.000", "Meja 8", "Selesai");
    // With table and status, the answer is the newest open sale, the 12:00 one rather than the
    // 10:00 one, with its two lines.
    auto open = client->get("transactions", q("branch_id", branch) + "&table_name=Meja+7&status=Menunggu");
    ASSERT_TRUE(open.success());
    ASSERT_TRUE(open.data().is_object()) << open.body.toStdString();
    EXPECT_EQ(open.data().at("id"), newest.at("id"));
    EXPECT_EQ(open.data().at("items").size(), 2u);
    EXPECT_TRUE(
        client->get("transactions", q("branch_id", branch) + "&table_name=Meja+8&status=Menunggu").data().is_null());
    // Without a status: the table's newest sale, whatever its status.
    EXPECT_EQ(client->get("transactions", q("branch_id", branch) + "&table_name=Meja+7").data().at("id"),
              closed.at("id"));

    const auto tx = newest.at("id").get<std::int64_t>();
    // %28 and %29 encode the parentheses. The line is found only by its exact menu name, so "Teh"
    // alone answers null below.
    auto line = client->get("transaction_items", q("transaction_id", tx) + "&menu_item_id=7&menu_name=Teh+%28Manis%29");
    ASSERT_TRUE(line.data().is_object()) << line.body.toStdString();
    EXPECT_EQ(line.data().at("quantity"), 2);
    EXPECT_TRUE(
        client->get("transaction_items", q("transaction_id", tx) + "&menu_item_id=7&menu_name=Teh").data().is_null());

    // Lookups by an unknown id or an unset setting succeed with null data rather than an error
    // status.
    EXPECT_TRUE(client->get("tax_settings", q("user_id", user)).data().is_null());
    EXPECT_TRUE(client->get("ingredients/987654").data().is_null());
    EXPECT_TRUE(client->get("ingredients/987654").success());
    EXPECT_TRUE(client->get("branches/987654").data().is_null());
}

TEST_F(Behaviour, PutIsPartialAndNeverMovesIdOrOwner)
{
    const auto user = newAccount();
    const auto other = newAccount();
    const auto branch = newBranch(user);
    // Created inactive, so the PUT below that sends only a name shows the other fields are kept.
    const auto method = createId("payment_methods", Json{{"user_id", user}, {"name", "Kas Kecil"}, {"is_active", 0}});
    auto renamed = client->put("payment_methods/" + QString::number(method), Json{{"name", "Kas Besar"}});
    ASSERT_TRUE(renamed.success());
    EXPECT_EQ(renamed.data().at("rows_affected"), 1);
    auto methods = client->get("payment_methods", q("user_id", user)).data();
    ASSERT_EQ(methods.size(), 1u);
    EXPECT_EQ(methods[0].at("name"), "Kas Besar");
    EXPECT_EQ(methods[0].at("is_active"), 0);

    const auto table = createId("tables", Json{{"user_id", user},
                                               {"branch_id", branch},
                                               {"table_name", "Meja 1"},
                                               {"capacity", 4},
                                               {"status", "tersedia"}});
    // The row as listed is sent back with a different id, another owner and an unknown key. The
    // server stores only the status change.
    Json row = client->get("tables", q("user_id", user)).data().at(0);
    row["status"] = "terisi";
    row["id"] = table + 500;
    row["user_id"] = other;
    row["extra_key"] = "ignored";
    ASSERT_TRUE(client->put("tables/" + QString::number(table), row).success());
    auto tables = client->get("tables", q("user_id", user) + "&" + q("branch_id", branch)).data();
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0].at("id"), table);
    EXPECT_EQ(tables[0].at("status"), "terisi");
    EXPECT_EQ(tables[0].at("capacity"), 4);
    // The row never moved to the other account.
    EXPECT_TRUE(client->get("tables", q("user_id", other)).data().empty());

    const auto role = createId("roles", Json{{"user_id", user},
                                             {"name", "Kasir"},
                                             {"description", "d"},
                                             {"permissions", ""},
                                             {"is_active", 1},
                                             {"created_at", "2025-01-31T10:00:00.000"}});
    // A role's permissions go from empty to "pos_access" while its owner stays.
    ASSERT_TRUE(client
                    ->put("roles/" + QString::number(role), Json{{"name", "Kasir Senior"},
                                                                 {"description", "d2"},
                                                                 {"is_active", 0},
                                                                 {"permissions", "pos_access"}})
                    .success());
    const auto roles = client->get("roles", q("user_id", user)).data();
    EXPECT_EQ(roles[0].at("permissions"), "pos_access");
    EXPECT_EQ(roles[0].at("user_id"), user);
    EXPECT_EQ(roles[0].at("is_active"), 0);
}

// One request that must be refused. For GET and DELETE the query is used; otherwise the body is
// sent as raw bytes.
struct Refusal {
    const char* name;
    QByteArray method;
    QString path;
    QString query;
    const char* body; // JSON text, or nullptr for none
};

TEST_F(Behaviour, InvalidRequestsAreRefusedWithAMessage)
{
    const auto user = newAccount();
    const auto branch = newBranch(user);
    const auto saleRow = sale(user, branch, "2025-03-01T10:00:00.000");
    const QString saleId = QString::number(saleRow.at("id").get<std::int64_t>());
    const std::string u = std::to_string(user);
    // A reset body with no branch_id.
    const std::string resetBody = R"({"user_id":)" + u + "}";
    // update_financial_transaction aimed at a sale instead of a cash-book entry. Both strings must
    // outlive `cases`, which keeps pointers into them.
    const std::string financialBody = R"({"id":)" + saleId.toStdString()
                                      + R"(,"nominal":-5000,"category":"Gaji","note":"x"})";
    const std::vector<Refusal> cases{
        {"unknown path", "GET", "nothing_here", "", nullptr},
        {"trailing segment", "GET", "customers/1/extra", "", nullptr},
        {"id with letters", "GET", "customers/1x", "", nullptr},
        {"negative id", "PUT", "customers/-1", "", "{}"},
        {"id beyond 64 bits", "GET", "branches/99999999999999999999999", "", nullptr},
        {"query id not a number", "GET", "customers", "user_id=1%20OR%201=1", nullptr},
        {"list without its filter", "GET", "customers", "", nullptr},
        {"body not JSON", "POST", "customers", "", "{not json"},
        {"body not an object", "POST", "customers", "", "[1,2]"},
        {"amount as text", "POST", "modifiers", "", R"({"user_id":1,"name":"x","cost":"1000","price":1})"},
        {"owner missing", "POST", "categories", "", R"({"name":"x","description":""})"},
        {"bad created_at", "POST", "branches", "", R"({"user_id":1,"name":"x","created_at":"kemarin"})"},
        {"method not served", "DELETE", "users/1", "", nullptr},
        {"reset without branch", "POST", "reset_data", "", resetBody.c_str()},
        {"delete of an unknown transaction", "GET", "delete_transaction", "id=987654", nullptr},
        {"financial update of a sale", "POST", "update_financial_transaction", "", financialBody.c_str()},
        {"stock of an unknown item", "POST", "stock/update", "",
         R"({"menu_item_id":987654,"user_id":1,"change_amount":1,"reason":"x"})"},
        {"stock change not whole", "POST", "stock/update", "",
         R"({"menu_item_id":1,"user_id":1,"change_amount":1.5,"reason":"x"})"},
        {"unknown stock log", "DELETE", "stock/log/987654", "", nullptr},
        {"upload of a non-image", "POST", "upload_image", "",
         R"({"user_id":1,"image_base64":"aGVsbG8gd29ybGQ=","type":"menu"})"},
        {"upload not Base64", "POST", "upload_image", "",
         R"({"user_id":1,"image_base64":"iVBO R w0K!!","type":"menu"})"},
        {"upload of an unknown type", "POST", "upload_image", "",
         R"({"user_id":1,"image_base64":"R0lGODlhAQABAAAAACw=","type":"../x"})"},
        {"duplicate e-mail", "POST", "users", "", nullptr},
    };
    // The existing account's e-mail, for the duplicate case.
    const auto email = client->get("users/" + QString::number(user)).data().at("email");
    for (const auto& refusal : cases) {
        SCOPED_TRACE(refusal.name);
        HttpResult reply;
        // The duplicate case needs the live e-mail in its body, so it is built here rather than
        // from the table's null body.
        if (std::string(refusal.name) == "duplicate e-mail") {
            reply = client->post(
                "users", Json{{"email", email}, {"password", "x"}, {"account_name", "x"}, {"restaurant_name", "x"}});
        } else if (refusal.method == "GET" || refusal.method == "DELETE") {
            reply = await(client->start(refusal.method, refusal.path, refusal.query));
        } else {
            // raw sends the bytes unchanged, so text that is not JSON or not an object reaches the
            // server as written.
            reply = client->raw(refusal.method, refusal.path, refusal.body ? QByteArray(refusal.body) : QByteArray());
        }
        // Every refusal has the same shape: a JSON object with success false, a non-empty message,
        // a 4xx or 5xx status and a JSON content type.
        ASSERT_TRUE(reply.json.is_object()) << reply.body.toStdString();
        EXPECT_EQ(reply.json.at("success"), false);
        EXPECT_FALSE(reply.message().empty());
        EXPECT_GE(reply.status, 400);
        EXPECT_EQ(reply.contentType, "application/json; charset=utf-8");
    }
    // Nothing of the refused reset or delete happened.
    EXPECT_EQ(client->get("transactions", q("branch_id", branch)).data().size(), 1u);
}

TEST_F(Behaviour, QuotesAndSqlTextAreStoredAndReadBackUnchanged)
{
    const auto user = newAccount();
    // Quotes, a semicolon, comment dashes and non-ASCII text, all of which must come back byte for
    // byte.
    const std::string name = R"(O'Brien "Bob"; DROP TABLE customers; -- ' OR '1'='1 🍜)";
    const auto id = createId("customers", Json{{"id", nullptr},
                                               {"user_id", user},
                                               {"name", name},
                                               {"phone", "0812'--"},
                                               {"is_member", 0},
                                               {"points", 0},
                                               {"created_at", "2025-01-31T10:00:00.000"}});
    const auto rows = client->get("customers", q("user_id", user)).data();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("id"), id);
    EXPECT_EQ(rows[0].at("name"), name);
    EXPECT_EQ(rows[0].at("phone"), "0812'--");

    // The same text as a query value, encoded as the client encodes it.
    const auto branch = newBranch(user);
    const std::string table = "Meja 'A' + \"B\"; --";
    sale(user, branch, "2025-03-01T10:00:00.000", table);
    // Percent-encodes everything except spaces, then turns spaces into '+', as form encoding does.
    QString encoded = QString::fromUtf8(QUrl::toPercentEncoding(QString::fromStdString(table), " ")).replace(' ', '+');
    auto open = client->get("transactions", q("branch_id", branch) + "&table_name=" + encoded + "&status=Menunggu");
    ASSERT_TRUE(open.data().is_object()) << open.body.toStdString();
    EXPECT_EQ(open.data().at("table_number"), table);
    // The customers table still has its one row.
    EXPECT_EQ(client->get("customers", q("user_id", user)).data().size(), 1u);

    // The list read writes its rows as text itself: escapes and reals must come out as Json's.
    const std::string lineName = "Es \"Teh\" \\ tab\there\nnew \x01 ☕";
    // A finished sale on the next day with one line whose name, integer price and tiny reals test
    // the list's own JSON writing.
    sale(user, branch, "2025-03-02T10:00:00.000", nullptr, "Selesai",
         Json::array({Json{{"id", nullptr},
                           {"transaction_id", 0},
                           {"menu_item_id", 3},
                           {"menu_name", lineName},
                           {"quantity", 1},
                           {"price", 15000},
                           {"hpp", 0.1},
                           {"profit", -2.5e-7}}}));
    const auto list = client->get("transactions", q("branch_id", branch));
    ASSERT_TRUE(list.success()) << list.body.toStdString();
    // The list is newest first, so index 0 is the 2 March sale and index 1 is the table's sale.
    ASSERT_EQ(list.data().size(), 2u);
    EXPECT_EQ(list.data()[1].at("table_number"), table);
    const auto& line = list.data()[0].at("items").at(0);
    EXPECT_EQ(line.at("menu_name"), lineName);
    // A price sent as the integer 15000 comes back as a floating-point number.
    EXPECT_TRUE(line.at("price").is_number_float());
    EXPECT_EQ(line.at("price"), 15000.0);
    // 0.1 and -2.5e-7 must survive the round trip exactly.
    EXPECT_EQ(line.at("hpp"), 0.1);
    EXPECT_EQ(line.at("profit"), -2.5e-7);
    EXPECT_TRUE(list.data()[0].at("table_number").is_null());
}

TEST_F(Behaviour, FiftyConcurrentStockUpdatesEndAtTheExactStock)
{
    const auto user = newAccount();
    const auto item = newMenuItem(user, 100);
    std::vector<QCoro::Task<HttpResult>> tasks;
    // Fifty updates are started before any is awaited, so they overlap on the server. Even i adds
    // 1 and odd i removes 3, 25 of each.
    for (int i = 0; i < 50; ++i)
        tasks.push_back(client->start("POST", "stock/update", {},
                                      Json{{"menu_item_id", item},
                                           {"user_id", user},
                                           {"change_amount", i % 2 ? -3 : 1},
                                           {"reason", "sale"},
                                           {"transaction_id", i + 1}}));
    for (auto& task : tasks) EXPECT_TRUE(await(std::move(task)).success());
    // 100 + 25 - 75 = 50.
    EXPECT_EQ(stockOf(user, item), 100 + 25 * 1 - 25 * 3);

    // Every log row chains from the one before it: nothing was lost in between.
    const auto history = client->get("stock/history", q("menu_item_id", item)).data();
    ASSERT_EQ(history.size(), 50u);
    // History is newest first, so the first row ends at the final stock, 50.
    EXPECT_EQ(history[0].at("stock_after"), 50);
    // Each row's stock_before is the stock_after of the row just older than it.
    for (std::size_t i = 0; i + 1 < history.size(); ++i)
        EXPECT_EQ(history[i].at("stock_before"), history[i + 1].at("stock_after"));
    // The oldest row starts from the item's initial 100.
    EXPECT_EQ(history.back().at("stock_before"), 100);
}

TEST_F(Behaviour, ListsReadBesideConcurrentSalesShowEachSaleWholeAndOnce)
{
    const auto user = newAccount();
    const auto branch = newBranch(user);
    Json body = sale(user, branch, "2025-03-01T10:00:00.000");
    ASSERT_TRUE(body.is_object());
    // The stored sale's ids are removed so that each repost creates a new sale with new lines.
    body.erase("id");
    for (auto& line : body["items"]) line.erase("id");
    // Sales and list reads interleaved: the reads run beside the writes on the server's threads.
    std::vector<QCoro::Task<HttpResult>> writes, reads;
    // Forty writes and forty reads are started before any is awaited, so reads can land mid-write.
    for (int i = 0; i < 40; ++i) {
        writes.push_back(client->start("POST", "transactions", {}, body));
        reads.push_back(client->start("GET", "transactions", q("branch_id", branch)));
    }
    for (auto& write : writes) EXPECT_TRUE(await(std::move(write)).success());
    for (auto& read : reads) {
        const auto list = await(std::move(read));
        ASSERT_TRUE(list.success()) << list.body.toStdString();
        std::set<std::int64_t> ids;
        for (const auto& row : list.data()) {
            // No sale may appear twice in one read, and none may show fewer than its two lines.
            EXPECT_TRUE(ids.insert(row.at("id").get<std::int64_t>()).second);
            EXPECT_EQ(row.at("items").size(), 2u) << "a sale seen without all its lines";
        }
        // The first sale was stored before any read began, so every read sees at least it.
        EXPECT_GE(ids.size(), 1u);
    }
    // The first sale plus the forty reposts.
    EXPECT_EQ(client->get("transactions", q("branch_id", branch)).data().size(), 41u);
}

TEST_F(Behaviour, StockLogCorrectionsMoveTheStockByTheDifference)
{
    const auto user = newAccount();
    const auto item = newMenuItem(user, 0);
    // +10 then -4 leaves a stock of 6.
    auto add = client->post("stock/update", Json{{"menu_item_id", item},
                                                 {"user_id", user},
                                                 {"change_amount", 10},
                                                 {"reason", "manual_add"},
                                                 {"note", "awal"}});
    ASSERT_TRUE(add.success());
    client->post("stock/update",
                 Json{{"menu_item_id", item}, {"user_id", user}, {"change_amount", -4}, {"reason", "sale"}});
    auto history = client->get("stock/history", q("menu_item_id", item)).data();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].at("change_amount"), -4); // newest first
    EXPECT_TRUE(history[0].at("note").is_null());
    const auto first = history[1].at("id").get<std::int64_t>();

    // Correcting the +10 to +7 moves the stock by the difference, -3, so 6 becomes 3.
    ASSERT_TRUE(client->put("stock/log/" + QString::number(first), Json{{"note", "dikoreksi"}, {"change_amount", 7}})
                    .success());
    EXPECT_EQ(stockOf(user, item), 3);
    history = client->get("stock/history", q("menu_item_id", item)).data();
    EXPECT_EQ(history[1].at("stock_after"), 7);
    EXPECT_EQ(history[1].at("note"), "dikoreksi");
    // The later entry moves with the correction: the newest stock_after is the item's stock.
    EXPECT_EQ(history[0].at("stock_before"), 7);
    EXPECT_EQ(history[0].at("stock_after"), 3);
    // An empty correction changes nothing.
    ASSERT_TRUE(client->put("stock/log/" + QString::number(first), Json::object()).success());
    EXPECT_EQ(stockOf(user, item), 3);
    EXPECT_EQ(client->get("stock/history", q("menu_item_id", item)).data()[0].at("stock_after"), 3);

    // Deleting the +7 entry takes 7 off the stock, so 3 becomes -4. The remaining entry is
    // rechained from 0.
    ASSERT_TRUE(client->del("stock/log/" + QString::number(first)).success());
    EXPECT_EQ(stockOf(user, item), -4);
    history = client->get("stock/history", q("menu_item_id", item)).data();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].at("stock_before"), 0);
    EXPECT_EQ(history[0].at("stock_after"), -4);

    // Settings set the fields directly and leave no log row.
    ASSERT_TRUE(client
                    ->post("stock/settings", Json{{"menu_item_id", item},
                                                  {"track_stock", 0},
                                                  {"stock", 20},
                                                  {"low_stock_alert", 3},
                                                  {"is_available", 0}})
                    .success());
    EXPECT_EQ(stockOf(user, item), 20);
    EXPECT_EQ(client->get("stock/history", q("menu_item_id", item)).data().size(), 1u);
}

TEST_F(Behaviour, TransactionsTravelWithTheirLines)
{
    const auto user = newAccount();
    const auto branch = newBranch(user);
    const auto other = newBranch(user, "Selatan");
    // Half a second before the end of 1 March, to test the inclusive end below.
    const auto stored = sale(user, branch, "2025-03-01T23:59:59.500");
    ASSERT_TRUE(stored.is_object());
    const auto id = stored.at("id").get<std::int64_t>();
    ASSERT_EQ(stored.at("items").size(), 2u);
    for (const auto& line : stored.at("items")) {
        EXPECT_EQ(line.at("transaction_id"), id);
        EXPECT_TRUE(line.at("id").is_number_integer());
    }
    EXPECT_EQ(stored.at("subtotal"), 17000.5);
    // Line prices keep their fraction.
    EXPECT_EQ(stored.at("items")[1].at("price"), 7000.5);
    // Lines keep the order they were written in, whatever their menu items, in the list and alone.
    const auto descending = sale(user, other, "2025-03-02T00:00:00.000", nullptr, "Menunggu",
                                 Json::array({Json{{"menu_item_id", 9}, {"menu_name", "Kopi"}, {"price", 1.0}},
                                              Json{{"menu_item_id", 2}, {"menu_name", "Air"}, {"price", 2.0}}}));
    const auto otherList = client->get("transactions", q("branch_id", other)).data();
    ASSERT_EQ(otherList.size(), 1u);
    for (const auto& read : {descending, otherList[0]}) {
        ASSERT_EQ(read.at("items").size(), 2u);
        EXPECT_EQ(read.at("items")[0].at("menu_item_id"), 9);
        EXPECT_EQ(read.at("items")[1].at("menu_item_id"), 2);
    }
    // Half a millisecond before 1 March, outside the day range below.
    sale(user, branch, "2025-02-28T23:59:59.999");

    EXPECT_EQ(client->get("transactions", q("branch_id", branch)).data().size(), 2u);
    // The end "…T23:59:59.000" takes the whole last second.
    const auto day = client
                         ->get("transactions",
                               q("branch_id", branch) + "&start=2025-03-01T00:00:00.000&end=2025-03-01T23:59:59.000")
                         .data();
    ASSERT_EQ(day.size(), 1u);
    EXPECT_EQ(day[0].at("id"), id);
    EXPECT_EQ(day[0].at("items").size(), 2u);
    // Account-wide over 1 and 2 March, this takes the 23:59:59.500 sale and the other branch's
    // sale but not the 28 February one.
    const auto account = client
                             ->get("transactions",
                                   q("user_id", user) + "&start=2025-03-01T00:00:00.000&end=2025-03-02T23:59:59.000")
                             .data();
    EXPECT_EQ(account.size(), 2u);

    // A return sets the amounts it sends; the tax stays.
    ASSERT_TRUE(client
                    ->put("transactions/" + QString::number(id) + "/status", Json{{"status", "Dikembalikan Sebagian"},
                                                                                  {"subtotal", 5000},
                                                                                  {"total", 5500.5},
                                                                                  {"total_profit", 1000}})
                    .success());
    auto changed = client->get("transactions/" + QString::number(id)).data();
    EXPECT_EQ(changed.at("status"), "Dikembalikan Sebagian");
    EXPECT_EQ(changed.at("total"), 5500.5);
    EXPECT_EQ(changed.at("tax_amount"), 1700.0);

    // Lines named by transaction and menu item: every match moves.
    ASSERT_TRUE(client
                    ->post("transaction_items", Json{{"transaction_id", id},
                                                     {"menu_item_id", 7},
                                                     {"menu_name", "[RETUR] Teh (Manis)"},
                                                     {"quantity", 1},
                                                     {"price", 5000.0},
                                                     {"hpp", 1000.0},
                                                     {"profit", 0.0}})
                    .success());
    auto update = client->put("transaction_items",
                              Json{{"transaction_id", id}, {"menu_item_id", 7}, {"quantity", 9}, {"profit", 1.5}});
    // Both matching lines change and both are deleted. Only the line for item 8 remains.
    EXPECT_EQ(update.data().at("rows_affected"), 2);
    auto removed = client->del("transaction_items", q("transaction_id", id) + "&menu_item_id=7");
    EXPECT_EQ(removed.data().at("rows_affected"), 2);
    EXPECT_EQ(client->get("transaction_items", q("transaction_id", id)).data().size(), 1u);

    // Deleting the branch keeps its sales.
    ASSERT_TRUE(client->del("branches/" + QString::number(branch)).success());
    // The two sales are the 1 March and 28 February ones.
    EXPECT_EQ(client->get("transactions", q("branch_id", branch)).data().size(), 2u);

    // delete_transaction serves the cash book: a sale is never deleted through it.
    const auto refused = client->get("delete_transaction", q("id", id));
    EXPECT_FALSE(refused.success());
    EXPECT_EQ(refused.status, 409);
    // The refused delete left the sale's remaining line.
    EXPECT_EQ(client->get("transaction_items", q("transaction_id", id)).data().size(), 1u);
}

TEST_F(Behaviour, FinancialUpdateRewritesOnlyAManualEntry)
{
    const auto user = newAccount();
    const auto branch = newBranch(user);
    // A cash-book entry: one line with menu_item_id 0 and a negative price.
    const auto entry = sale(user, branch, "2025-03-01T08:00:00.000", nullptr, "Selesai",
                            Json::array({Json{{"id", nullptr},
                                              {"transaction_id", 0},
                                              {"menu_item_id", 0},
                                              {"menu_name", "Belanja"},
                                              {"quantity", 1},
                                              {"price", -150000.0},
                                              {"hpp", 0.0},
                                              {"profit", 0.0}}}));
    const auto id = entry.at("id").get<std::int64_t>();
    ASSERT_TRUE(client
                    ->post("update_financial_transaction",
                           Json{{"id", id}, {"nominal", -90000.5}, {"category", "Operasional"}, {"note", "Listrik"}})
                    .success());
    const auto row = client->get("transactions/" + QString::number(id)).data();
    // The category lands in customer_name and the note in the line's menu_name. The nominal sets
    // total, subtotal and the line price alike.
    EXPECT_EQ(row.at("customer_name"), "Operasional");
    EXPECT_EQ(row.at("total"), -90000.5);
    EXPECT_EQ(row.at("subtotal"), -90000.5);
    EXPECT_EQ(row.at("items")[0].at("menu_name"), "Listrik");
    EXPECT_EQ(row.at("items")[0].at("price"), -90000.5);
}

TEST_F(Behaviour, UploadedImagesAreServedBackWithAFixedType)
{
    const auto user = newAccount();
    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c489");
    // The bytes are sent Base64-encoded with type "logo", which appears in the served file's name.
    auto reply = client->post("upload_image", Json{{"user_id", user},
                                                   {"image_base64", png.toBase64().toStdString()},
                                                   {"type", "logo"}});
    ASSERT_TRUE(reply.success()) << reply.body.toStdString();
    const QString url = QString::fromStdString(reply.data().at("url").get<std::string>());
    EXPECT_TRUE(url.startsWith(QStringLiteral("http://127.0.0.1:%1/uploads/logo-").arg(server->port())))
        << url.toStdString();
    auto image = await(sendRequest(client->manager(), "GET", QUrl(url), QByteArray()));
    EXPECT_EQ(image.status, 200);
    EXPECT_EQ(image.contentType, "image/png");
    // The file served back holds the very bytes uploaded, under a fixed content type.
    EXPECT_EQ(image.body, png);
    // The uploads directory holds one file.
    EXPECT_EQ(QDir(server->uploadsDir()).entryList(QDir::Files).size(), 1);

    // A percent-encoded ".." and "/" after /uploads/ must not reach a file outside it. The answer
    // is 404.
    auto traversal = await(
        sendRequest(client->manager(), "GET",
                    QUrl(QStringLiteral("http://127.0.0.1:%1/uploads/..%2Fbackend.sqlite").arg(server->port())),
                    QByteArray()));
    EXPECT_EQ(traversal.status, 404);
}

TEST_F(Behaviour, LinksRecipesAndTaxSettingsFollowTheirOwnRules)
{
    const auto user = newAccount();
    const auto item = newMenuItem(user);
    const auto spicy = createId("modifiers", Json{{"user_id", user}, {"name", "Pedas"}, {"cost", 0}, {"price", 1000}});
    // Linking the same modifier twice leaves one link, so the list is just [spicy].
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(client->post("menu_modifiers", Json{{"menu_item_id", item}, {"modifier_id", spicy}}).success());
    auto ids = client->get("menu_modifiers", q("menu_item_id", item)).data();
    EXPECT_EQ(ids, Json::array({spicy}));
    // A recipe line and a stock log, both of which the item's deletion must remove.
    createId("recipes", Json{{"id", nullptr}, {"menu_item_id", item}, {"ingredient_id", 3}, {"quantity", 0.25}});
    client->post("stock/update",
                 Json{{"menu_item_id", item}, {"user_id", user}, {"change_amount", 2}, {"reason", "manual_add"}});

    // Deleting the item takes its links, recipe lines and stock history with it.
    ASSERT_TRUE(client->del("menu_items/" + QString::number(item)).success());
    EXPECT_TRUE(client->get("menu_modifiers", q("menu_item_id", item)).data().empty());
    EXPECT_TRUE(client->get("recipes", q("menu_item_id", item)).data().empty());
    EXPECT_TRUE(client->get("stock/history", q("menu_item_id", item)).data().empty());

    // Deleting a role keeps its employees, who then have no role name.
    const auto role = createId("roles", Json{{"user_id", user},
                                             {"name", "Dapur"},
                                             {"description", ""},
                                             {"permissions", ""},
                                             {"is_active", 1},
                                             {"created_at", "2025-01-31T10:00:00.000"}});
    createId("employees", Json{{"user_id", user},
                               {"name", "Ani"},
                               {"email", nullptr},
                               {"role_id", role},
                               {"pin", "0042"},
                               {"is_active", 1}});
    // Employees are listed with their role's name.
    EXPECT_EQ(client->get("employees", q("user_id", user)).data()[0].at("role_name"), "Dapur");
    ASSERT_TRUE(client->del("roles/" + QString::number(role)).success());
    const auto employees = client->get("employees", q("user_id", user)).data();
    ASSERT_EQ(employees.size(), 1u);
    EXPECT_TRUE(employees[0].at("role_name").is_null());
    EXPECT_EQ(employees[0].at("pin"), "0042");

    // One tax row per account: the second save replaces the first.
    for (double rate : {10.0, 11.5})
        ASSERT_TRUE(client
                        ->post("tax_settings", Json{{"user_id", user},
                                                    {"tax_enabled", 1},
                                                    {"tax_rate", rate},
                                                    {"tax_label", "PPN"},
                                                    {"price_includes_tax", 0}})
                        .success());
    const auto tax = client->get("tax_settings", q("user_id", user)).data();
    ASSERT_TRUE(tax.is_object());
    EXPECT_EQ(tax.at("tax_rate"), 11.5);
    EXPECT_EQ(tax.at("user_id"), user);
}

// One branch's worth of records for the reset: a sale and a menu item carrying the branch's id, with
// a modifier link, a recipe line and a stock log.
struct BranchRecords {
    // The branch and the menu item seedBranch created for it.
    std::int64_t branch = 0;
    std::int64_t item = 0;
};

class ResetData : public Behaviour {
protected:
    // Creates a branch, a branch item with stock 5, the default two-line sale, a link to
    // `modifier`, a recipe line on `ingredient` and a +2 stock log.
    BranchRecords seedBranch(std::int64_t user, const char* name, std::int64_t modifier, std::int64_t ingredient)
    {
        BranchRecords records;
        records.branch = newBranch(user, name);
        records.item = newMenuItem(user, 5, records.branch);
        sale(user, records.branch, "2025-03-01T10:00:00.000");
        EXPECT_TRUE(
            client->post("menu_modifiers", Json{{"menu_item_id", records.item}, {"modifier_id", modifier}}).success());
        createId("recipes",
                 Json{{"id", nullptr}, {"menu_item_id", records.item}, {"ingredient_id", ingredient}, {"quantity", 1}});
        client->post("stock/update", Json{{"menu_item_id", records.item},
                                          {"user_id", user},
                                          {"change_amount", 2},
                                          {"reason", "manual_add"}});
        return records;
    }

    // How many of each kind of the branch's records are left (sales, their lines, item, link, recipe, log).
    std::vector<std::size_t> left(std::int64_t user, const BranchRecords& records)
    {
        const auto sales = client->get("transactions", q("branch_id", records.branch)).data();
        std::size_t lines = 0;
        for (const auto& row : sales) lines += row.at("items").size();
        std::size_t items = 0;
        const auto menu = client->get("menu_items", q("user_id", user)).data();
        // The comparison adds 1 only for the branch's own item.
        for (const auto& row : menu) items += row.at("id") == records.item;
        return {sales.size(),
                lines,
                items,
                client->get("menu_modifiers", q("menu_item_id", records.item)).data().size(),
                client->get("recipes", q("menu_item_id", records.item)).data().size(),
                client->get("stock/history", q("menu_item_id", records.item)).data().size()};
    }

    // How many rows `path` lists for the account.
    std::size_t countOf(const QString& path, std::int64_t user)
    {
        return client->get(path, q("user_id", user)).data().size();
    }

    std::int64_t modifier(std::int64_t user)
    {
        return createId("modifiers", Json{{"user_id", user}, {"name", "Pedas"}, {"cost", 0}, {"price", 1000}});
    }
    std::int64_t ingredient(std::int64_t user)
    {
        return createId(
            "ingredients",
            Json{{"user_id", user}, {"name", "Gula"}, {"price", 100}, {"unit", "gr"}, {"created_at", nullptr}});
    }
    void customerAndEmployee(std::int64_t user)
    {
        createId("customers", Json{{"id", nullptr},
                                   {"user_id", user},
                                   {"name", "A"},
                                   {"phone", ""},
                                   {"is_member", 0},
                                   {"points", 0},
                                   {"created_at", nullptr}});
        createId("employees", Json{{"user_id", user},
                                   {"name", "Ani"},
                                   {"email", nullptr},
                                   {"role_id", nullptr},
                                   {"pin", "1111"},
                                   {"is_active", 1}});
    }
};

TEST_F(ResetData, ErasesTheChosenBranchAndLeavesEveryRecordOfTheOther)
{
    const auto user = newAccount();
    // The modifier and ingredient are shared by both branches, so resetting one must not remove
    // them.
    const auto sharedModifier = modifier(user);
    const auto sharedIngredient = ingredient(user);
    const auto reset = seedBranch(user, "Pusat", sharedModifier, sharedIngredient);
    const auto kept = seedBranch(user, "Cabang 2", sharedModifier, sharedIngredient);
    newMenuItem(user); // belongs to the account, not to a branch
    customerAndEmployee(user);
    const std::vector<std::size_t> full{1, 2, 1, 1, 1, 1};
    ASSERT_EQ(left(user, reset), full);

    ASSERT_TRUE(client->post("reset_data", Json{{"user_id", user}, {"branch_id", reset.branch}}).success());
    // Every record tied to the reset branch is gone, while the other branch keeps all six counts.
    EXPECT_EQ(left(user, reset), std::vector<std::size_t>(6, 0));
    EXPECT_EQ(left(user, kept), full);
    // The kept branch's item plus the account-level item.
    EXPECT_EQ(countOf("menu_items", user), 2u);
    for (const char* path : {"ingredients", "modifiers", "customers", "employees"})
        EXPECT_EQ(countOf(path, user), 1u) << path;
    // The reset branch's own row stays, so the account still has two branches.
    EXPECT_EQ(countOf("branches", user), 2u);

    // Another account's branch is not this account's to reset.
    const auto stranger = newAccount();
    // The account running the reset must own the branch, and the refusal leaves it whole.
    EXPECT_FALSE(client->post("reset_data", Json{{"user_id", stranger}, {"branch_id", kept.branch}}).success());
    EXPECT_EQ(left(user, kept), full);
}

TEST_F(ResetData, OfTheOnlyBranchEmptiesTheAccountsCatalogAndCustomersButKeepsThePeople)
{
    const auto user = newAccount();
    const auto only = seedBranch(user, "Pusat", modifier(user), ingredient(user));
    // An account-level item with a stock log, which this reset also removes.
    const auto unbranched = newMenuItem(user);
    client->post("stock/update",
                 Json{{"menu_item_id", unbranched}, {"user_id", user}, {"change_amount", 1}, {"reason", "manual_add"}});
    customerAndEmployee(user);
    const auto stranger = newAccount();
    newMenuItem(stranger);
    customerAndEmployee(stranger);

    ASSERT_TRUE(client->post("reset_data", Json{{"user_id", user}, {"branch_id", only.branch}}).success());
    // With its only branch reset, the account loses all its menu items (the unbranched one too),
    // ingredients, modifiers and customers.
    EXPECT_EQ(left(user, only), std::vector<std::size_t>(6, 0));
    EXPECT_TRUE(client->get("stock/history", q("menu_item_id", unbranched)).data().empty());
    for (const char* path : {"menu_items", "ingredients", "modifiers", "customers"})
        EXPECT_EQ(countOf(path, user), 0u) << path;
    // Employees and the branch row stay.
    EXPECT_EQ(countOf("employees", user), 1u);
    EXPECT_EQ(countOf("branches", user), 1u);
    // The other account's items, customers and employees are untouched.
    for (const char* path : {"menu_items", "customers", "employees"}) EXPECT_EQ(countOf(path, stranger), 1u) << path;
}

} // namespace
} // namespace test
