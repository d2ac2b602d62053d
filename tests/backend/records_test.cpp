// What the client's strict readers demand of every row: integers stay integers, amounts are
// numbers, flags are 0 or 1, names are texts, created_at is always there.
#include "backend_fixture.h"

#include "database.h"

#include <QDateTime>

#include <functional>

namespace test {
namespace {

// Kinds of JSON value a field may hold; the OrNull kinds also accept null, and Flag asks for the
// integer 0 or 1.
enum class T { Int, IntOrNull, Num, NumOrNull, Flag, Str, StrOrNull, Time };

// Checks every listed key of one row, in list order. A failed ASSERT here returns from this helper
// only, so the calling test goes on with its next step.
void expectTypes(const Json& row, const std::vector<std::pair<std::string, T>>& types)
{
    ASSERT_TRUE(row.is_object()) << row.dump();
    for (const auto& [key, type] : types) {
        // Each failure in this iteration is reported with the key and the whole row, so one
        // message says which field of which record broke.
        SCOPED_TRACE(key + " in " + row.dump());
        // A missing key stops the check of this row at once: the remaining keys are not looked at.
        ASSERT_TRUE(row.contains(key));
        const Json& value = row.at(key);
        switch (type) {
        // is_number_integer is false for a value held as a double, so 5.0 fails here although it
        // equals 5.
        case T::Int: EXPECT_TRUE(value.is_number_integer()); break;
        case T::IntOrNull: EXPECT_TRUE(value.is_null() || value.is_number_integer()); break;
        // Any number passes, integer or floating, so an amount sent as 1000 and answered as 1000
        // is accepted.
        case T::Num: EXPECT_TRUE(value.is_number()); break;
        case T::NumOrNull: EXPECT_TRUE(value.is_null() || value.is_number()); break;
        case T::Flag:
            // The numeric comparison alone would let 1.0 through; the next check insists the value
            // is held as an integer.
            EXPECT_TRUE(value == 0 || value == 1) << value.dump();
            EXPECT_TRUE(value.is_number_integer());
            break;
        case T::Str: EXPECT_TRUE(value.is_string()); break;
        case T::StrOrNull: EXPECT_TRUE(value.is_null() || value.is_string()); break;
        case T::Time:
            // The ASSERT keeps a non-string value away from get<std::string>, which would throw on
            // it.
            ASSERT_TRUE(value.is_string());
            // Qt::ISODateWithMs accepts texts such as 2025-02-01T08:00:00.123; anything Qt cannot
            // read gives an invalid QDateTime.
            EXPECT_TRUE(
                QDateTime::fromString(QString::fromStdString(value.get<std::string>()), Qt::ISODateWithMs).isValid());
            break;
        }
    }
}

using Types = std::vector<std::pair<std::string, T>>;

// One resource under test: where it lives, how to build a body to create a row from the account
// and branch ids, how to build the query that lists it again from those ids and the new row's id,
// and the kinds its fields must have.
struct RecordCase {
    const char* path;
    std::function<Json(std::int64_t user, std::int64_t branch)> body;
    std::function<QString(std::int64_t user, std::int64_t branch, std::int64_t id)> listQuery;
    Types types;
};

class Records : public BackendTest {};

// Each case is created, then listed, and both the creation answer and every listed row must match
// the same kinds.
TEST_F(Records, EveryResourceAnswersTheTypesItsReaderDemands)
{
    const auto user = newAccount();
    const auto branch = newBranch(user);
    // Created first because the recipes case refers to this item; its id is copied into that
    // case's lambdas.
    const auto menu = createId("menu_items", Json{{"user_id", user},
                                                  {"name", "Teh"},
                                                  {"category", "Minuman"},
                                                  {"price_method", "direct"},
                                                  {"buy_price", 1000},
                                                  {"sell_price", 5000},
                                                  {"servings", nullptr},
                                                  {"calculated_hpp", nullptr},
                                                  {"sell_price_per_serving", nullptr},
                                                  {"image_path", nullptr},
                                                  {"created_at", "2025-01-31T10:00:00.000"},
                                                  {"track_stock", 1},
                                                  {"stock", 10},
                                                  {"low_stock_alert", 5},
                                                  {"is_available", 1}});
    // The list query shared by resources that are listed per account; branch and row id are
    // ignored.
    const auto byUser = [](std::int64_t u, std::int64_t, std::int64_t) { return q("user_id", u); };
    // The kinds also name fields the body leaves out, such as id or role_name, so the server has
    // to fill them in.
    const std::vector<RecordCase> cases{
        {"branches",
         [](auto u, auto) {
             // The id is sent as null, yet the answer must hold an integer id.
             return Json{{"id", nullptr},        {"user_id", u},
                         {"name", "Cabang"},     {"address", "Jl. A"},
                         {"phone", "0812"},      {"footer", "Makasih"},
                         {"logo_path", nullptr}, {"show_logo", 0},
                         {"is_active", 1},       {"created_at", "2025-02-01T08:00:00.123"}};
         },
         byUser,
         {{"id", T::Int},
          {"user_id", T::Int},
          {"name", T::Str},
          {"address", T::StrOrNull},
          {"phone", T::StrOrNull},
          {"footer", T::StrOrNull},
          {"logo_path", T::StrOrNull},
          {"show_logo", T::Flag},
          {"is_active", T::Flag},
          {"created_at", T::Time}}},
        {"customers",
         [](auto u, auto) {
             // The phone is sent as null while its kind is Str, so the answer has to carry a text
             // in its place.
             return Json{{"id", nullptr},
                         {"user_id", u},
                         {"name", "Budi"},
                         {"phone", nullptr},
                         {"is_member", 1},
                         {"points", 12},
                         {"created_at", "2025-02-01T08:00:00.000"}};
         },
         byUser,
         {{"id", T::Int},
          {"user_id", T::Int},
          {"name", T::Str},
          {"phone", T::Str},
          {"is_member", T::Flag},
          {"points", T::Int},
          {"created_at", T::Time}}},
        {"roles",
         [](auto u, auto) {
             // permissions is an empty text and must come back as a text, not as null.
             return Json{{"user_id", u},      {"name", "Kasir"}, {"description", "d"},
                         {"permissions", ""}, {"is_active", 1},  {"created_at", "2025-02-01T08:00:00.000"}};
         },
         byUser,
         {{"id", T::Int},
          {"user_id", T::Int},
          {"name", T::Str},
          {"description", T::Str},
          {"permissions", T::Str},
          {"is_active", T::Flag}}},
        {"employees",
         [](auto u, auto) {
             // The pin 0123 must stay a text, or its leading zero would be lost; role_name must be
             // present even though no role is given.
             return Json{{"user_id", u},       {"name", "Ani"}, {"email", "ani@x.test"},
                         {"role_id", nullptr}, {"pin", "0123"}, {"is_active", 1}};
         },
         byUser,
         {{"id", T::Int},
          {"user_id", T::Int},
          {"role_id", T::IntOrNull},
          {"name", T::Str},
          {"email", T::StrOrNull},
          {"pin", T::Str},
          {"is_active", T::Flag},
          {"role_name", T::StrOrNull}}},
        {"menu_items",
         [](auto u, auto b) {
             // A recipe-priced item: its buy and sell prices are null and sell_price_per_serving
             // has a fraction, so NumOrNull meets both null and a non-integer.
             return Json{{"user_id", u},
                         {"branch_id", b},
                         {"name", "Nasi"},
                         {"category", "Makanan"},
                         {"price_method", "recipe"},
                         {"buy_price", nullptr},
                         {"sell_price", nullptr},
                         {"servings", 4},
                         {"calculated_hpp", 2500},
                         {"sell_price_per_serving", 12000.5},
                         {"image_path", nullptr},
                         {"created_at", "2025-02-01T08:00:00.000"},
                         {"track_stock", 1},
                         {"stock", 3},
                         {"low_stock_alert", 2},
                         {"is_available", 0}};
         },
         byUser,
         {{"id", T::Int},
          {"user_id", T::Int},
          {"branch_id", T::IntOrNull},
          {"name", T::Str},
          {"category", T::Str},
          {"price_method", T::Str},
          {"buy_price", T::NumOrNull},
          {"sell_price", T::NumOrNull},
          {"servings", T::IntOrNull},
          {"calculated_hpp", T::NumOrNull},
          {"sell_price_per_serving", T::NumOrNull},
          {"image_path", T::StrOrNull},
          {"created_at", T::Time},
          {"track_stock", T::Flag},
          {"stock", T::Int},
          {"low_stock_alert", T::Int},
          {"is_available", T::Flag}}},
        {"categories",
         [](auto u, auto) {
             // No created_at is sent or demanded for categories.
             return Json{{"user_id", u}, {"name", "Snack"}, {"description", "Camilan"}};
         },
         byUser,
         {{"id", T::Int}, {"user_id", T::Int}, {"name", T::Str}, {"description", T::Str}}},
        {"modifiers",
         [](auto u, auto) {
             // A fractional price and an integer cost both count as Num.
             return Json{{"user_id", u}, {"name", "Keju"}, {"cost", 1000}, {"price", 2500.5}};
         },
         byUser,
         {{"id", T::Int}, {"user_id", T::Int}, {"name", T::Str}, {"cost", T::Num}, {"price", T::Num}}},
        {"ingredients",
         [](auto u, auto) {
             return Json{{"id", nullptr}, {"user_id", u},   {"name", "Gula"},
                         {"price", 15},   {"unit", "gram"}, {"created_at", "2025-02-01T08:00:00.000"}};
         },
         byUser,
         {{"id", T::Int},
          {"user_id", T::Int},
          {"name", T::Str},
          {"price", T::Num},
          {"unit", T::Str},
          {"created_at", T::Time}}},
        {"recipes",
         [menu](auto, auto) {
             // Listed by the menu item rather than by account, so the row is found through the
             // item created above.
             return Json{{"id", nullptr}, {"menu_item_id", menu}, {"ingredient_id", 1}, {"quantity", 0.25}};
         },
         [menu](auto, auto, auto) { return q("menu_item_id", menu); },
         {{"id", T::Int}, {"menu_item_id", T::Int}, {"ingredient_id", T::Int}, {"quantity", T::Num}}},
        {"promos",
         [](auto u, auto) {
             // value is sent as the integer 10; its kind is Num, so an integer answer is allowed.
             return Json{{"user_id", u}, {"name", "Diskon"}, {"type", "percent"}, {"value", 10}, {"description", "d"}};
         },
         byUser,
         {{"id", T::Int},
          {"user_id", T::Int},
          {"name", T::Str},
          {"type", T::Str},
          {"value", T::Num},
          {"description", T::Str}}},
        {"payment_methods",
         [](auto u, auto) {
             // is_active is sent as 0 and must come back as the integer 0.
             return Json{{"user_id", u}, {"name", "QRIS"}, {"is_active", 0}};
         },
         byUser,
         {{"id", T::Int}, {"user_id", T::Int}, {"name", T::Str}, {"is_active", T::Flag}}},
        {"sales_types",
         [](auto u, auto) {
             // price_factor is sent as the integer 1; Num lets the answer keep it that way.
             return Json{{"user_id", u}, {"name", "Take Away"}, {"price_factor", 1}, {"is_active", 1}};
         },
         byUser,
         {{"id", T::Int}, {"user_id", T::Int}, {"name", T::Str}, {"price_factor", T::Num}, {"is_active", T::Flag}}},
        {"tables",
         [](auto u, auto b) {
             // Tables are listed by account and branch together.
             return Json{
                 {"user_id", u}, {"branch_id", b}, {"table_name", "Meja 1"}, {"capacity", 4}, {"status", "tersedia"}};
         },
         [](auto u, auto b, auto) { return q("user_id", u) + "&" + q("branch_id", b); },
         {{"id", T::Int},
          {"user_id", T::Int},
          {"branch_id", T::Int},
          {"table_name", T::Str},
          {"capacity", T::Int},
          {"status", T::Str}}},
        {"saved_printers",
         [](auto, auto) {
             // No user_id: printers are listed with an empty query, and the new row must still be
             // among them.
             return Json{{"name", "RPP02"},  {"address", "00:11:22:33:44:55"},
                         {"paper_size", 58}, {"copies", 2},
                         {"is_default", 1},  {"auto_print", 0}};
         },
         [](auto, auto, auto) { return QString(); },
         {{"id", T::Int},
          {"name", T::Str},
          {"address", T::Str},
          {"paper_size", T::Int},
          {"copies", T::Int},
          {"is_default", T::Flag},
          {"auto_print", T::Flag}}},
    };
    for (const auto& record : cases) {
        SCOPED_TRACE(record.path);
        // The post must succeed and answer with exactly this content type, charset included.
        auto created = client->post(record.path, record.body(user, branch));
        ASSERT_TRUE(created.success()) << created.body.toStdString();
        EXPECT_EQ(created.contentType, "application/json; charset=utf-8");
        expectTypes(created.data(), record.types);
        // The created row's id is the one looked for in the list below.
        const auto id = created.data().at("id").get<std::int64_t>();
        auto list = client->get(record.path, record.listQuery(user, branch, id));
        ASSERT_TRUE(list.success()) << list.body.toStdString();
        ASSERT_TRUE(list.data().is_array());
        bool found = false;
        for (const auto& row : list.data()) {
            expectTypes(row, record.types);
            // Every listed row is checked, not only the new one, so older rows of the same
            // resource must also meet the kinds.
            found = found || row.at("id") == id;
        }
        EXPECT_TRUE(found);
    }
}

// Each sent time is turned into the form yyyy-MM-ddTHH:mm:ss.zzz, so rows sort correctly as text.
TEST_F(Records, TimesAreStoredInOneSortableFormWhateverTheClientWrote)
{
    const auto user = newAccount();
    struct Case {
        const char* sent;
        const char* stored;
    };
    // Worked examples: .123456 is cut to .123, a space separator becomes T with .000 added, and .5
    // is padded to .500.
    for (const auto& [sent, stored] : std::vector<Case>{{"2025-02-01T08:00:00.123456", "2025-02-01T08:00:00.123"},
                                                        {"2025-02-01 08:00:00", "2025-02-01T08:00:00.000"},
                                                        {"2025-02-01T08:00:00.5", "2025-02-01T08:00:00.500"}}) {
        SCOPED_TRACE(sent);
        // Branches are used here because their answer carries created_at back.
        auto reply = client->post("branches", Json{{"user_id", user}, {"name", "B"}, {"created_at", sent}});
        ASSERT_TRUE(reply.success()) << reply.body.toStdString();
        EXPECT_EQ(reply.data().at("created_at"), stored);
    }
    // Left out, the server's own time is used, so every row has one.
    auto reply = client->post("branches", Json{{"user_id", user}, {"name", "C"}});
    ASSERT_TRUE(reply.success());
    // The server's own time must still read as an ISO date with milliseconds.
    EXPECT_TRUE(QDateTime::fromString(QString::fromStdString(reply.data().at("created_at").get<std::string>()),
                                      Qt::ISODateWithMs)
                    .isValid());
}

// A posted sale is answered with the text a later read gives, values as stored and fallbacks
// filled in, whatever form the client sent them in.
TEST_F(Records, APostedSaleIsAnsweredAsItIsStored)
{
    const auto user = newAccount();
    const auto branch = createId("branches", Json{{"user_id", user}, {"name", "Pusat"}});
    // Builds a sale line from defaults, then lays the given fields over them; a key given as null
    // ends up null, not removed.
    const auto line = [](Json fields) {
        Json item{{"id", nullptr}, {"transaction_id", 0}, {"menu_item_id", 1}, {"menu_name", "Teh"},
                  {"quantity", 1}, {"price", 5000.0},     {"hpp", 1000.0},     {"profit", 4000.0}};
        for (auto& [key, value] : fields.items()) item[key] = value;
        return item;
    };
    // Each case lays its fields over the full sale built below.
    const struct {
        const char* what;
        Json fields; // over a sale with every field given
    } cases[] = {
        {"every field given", Json::object()},
        {"fallbacks",
         Json{{"table_number", nullptr},
              {"customer_name", nullptr},
              {"status", nullptr},
              {"payment_method", nullptr},
              {"tax_enabled", nullptr},
              {"created_at", nullptr},
              {"items", Json::array({Json{{"menu_name", "Kopi"}, {"price", 1}, {"hpp", 0}, {"profit", 1}}})}}},
        {"numbers in other forms",
         Json{{"subtotal", 45000},
              {"tax_amount", 0},
              {"total", -0.0},
              {"total_profit", 1e-7},
              {"tax_enabled", true},
              {"customer_name", 123},
              {"items", Json::array({line({{"quantity", 2.0}, {"price", 2.5e9}, {"menu_name", 7}})})}}},
        {"texts to escape", Json{{"customer_name", "Budi \"B\" \\ \u2713\n\t"},
                                 {"table_number", "Meja 1/2"},
                                 {"created_at", "2025-03-01 10:00:00"}}},
        {"no lines", Json{{"items", Json::array()}}},
        {"lines left out", Json{{"items", nullptr}}},
    };
    for (const auto& [what, fields] : cases) {
        SCOPED_TRACE(what);
        // The base sale has two lines; the second overrides menu_item_id, menu_name and quantity.
        Json sale{{"id", nullptr},
                  {"user_id", user},
                  {"branch_id", branch},
                  {"table_number", "Meja 7"},
                  {"customer_name", "Guest"},
                  {"subtotal", 17000.5},
                  {"tax_enabled", 1},
                  {"tax_amount", 1700.0},
                  {"total", 18700.5},
                  {"total_profit", 12000.5},
                  {"payment_method", "QRIS"},
                  {"status", "Selesai"},
                  {"created_at", "2025-03-01T10:00:00.000"},
                  {"items",
                   Json::array({line({}), line({{"menu_item_id", 2}, {"menu_name", "Roti"}, {"quantity", 3}})})}};
        // Lays the case's fields over the base sale; for the last case the items key is set to
        // null.
        for (auto& [key, value] : fields.items()) sale[key] = value;
        const auto posted = client->post("transactions", sale);
        ASSERT_TRUE(posted.success()) << posted.body.toStdString();
        const Json answered = posted.data();

        // Lists the branch's sales and picks the one with the posted id; if none matches, stored
        // stays null and the comparison below fails.
        const auto listed = client->get("transactions", q("branch_id", branch));
        ASSERT_TRUE(listed.success());
        Json stored;
        for (const auto& row : listed.data())
            if (row.at("id") == answered.at("id")) stored = row;
        // By text: 45000 and 45000.0 are equal as numbers, but not to the client's readers.
        EXPECT_EQ(answered.dump(), stored.dump());
    }
}

// Neither the password nor its hash may appear in a read of the user, and the stored hash must not
// contain the password.
TEST_F(Records, UserRowsNeverCarryThePasswordAndStoreOnlyASlowHash)
{
    const auto user = newAccount("geheim-99");
    auto read = client->get("users/" + QString::number(user));
    ASSERT_TRUE(read.success());
    EXPECT_FALSE(read.data().contains("password"));
    EXPECT_FALSE(read.data().contains("password_hash"));
    // show_logo must come back as 1 for a newly created account.
    EXPECT_EQ(read.data().at("show_logo"), 1);
    EXPECT_TRUE(client->post("verify_password", Json{{"user_id", user}, {"password", "geheim-99"}}).success());
    // A password that differs only in its last character must be refused.
    EXPECT_FALSE(client->post("verify_password", Json{{"user_id", user}, {"password", "geheim-98"}}).success());
    // An account that does not exist is refused too, even with an empty password.
    EXPECT_FALSE(client->post("verify_password", Json{{"user_id", 999999}, {"password", ""}}).success());

    // The database holds an Argon2id string, never the password itself.
    backend::Database db(server->databaseFile().toStdString());
    // Reads the database file the running server uses, to see what was really stored.
    auto statement = db.prepare("SELECT password_hash FROM users WHERE id = ?");
    statement.bindInt(1, user);
    ASSERT_TRUE(statement.step());
    const auto hash = statement.columnText(0);
    // rfind with start 0 is 0 only when the hash begins with the Argon2id prefix.
    EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u) << hash;
    EXPECT_EQ(hash.find("geheim-99"), std::string::npos);
}

// Updating a user must leave its id and password untouched while the other fields change.
TEST_F(Records, PutUsersIgnoresPasswordAndId)
{
    const auto user = newAccount("first-pass");
    // The body tries to move the row to another id and to set a new password, next to ordinary
    // changes.
    auto reply = client->put("users/" + QString::number(user),
                             Json{{"id", user + 1000},
                                  {"account_name", "Baru"},
                                  {"email", "renamed" + std::to_string(user) + "@x.test"},
                                  {"password", "second-pass"},
                                  {"restaurant_name", "R2"},
                                  {"created_at", "2025-01-31T10:00:00.000"},
                                  {"phone", "0812"},
                                  {"profile_image", nullptr},
                                  {"address", nullptr},
                                  {"footer", "F"},
                                  {"show_logo", 0}});
    ASSERT_TRUE(reply.success()) << reply.body.toStdString();
    // Exactly one row is updated: the one named in the path, not the id given in the body.
    EXPECT_EQ(reply.data().at("rows_affected"), 1);
    auto read = client->get("users/" + QString::number(user));
    EXPECT_EQ(read.data().at("id"), user);
    EXPECT_EQ(read.data().at("account_name"), "Baru");
    EXPECT_EQ(read.data().at("show_logo"), 0);
    // The first password still works and the second is refused, so the password in the update body
    // was not applied.
    EXPECT_TRUE(client->post("verify_password", Json{{"user_id", user}, {"password", "first-pass"}}).success());
    EXPECT_FALSE(client->post("verify_password", Json{{"user_id", user}, {"password", "second-pass"}}).success());
}

} // namespace
} // namespace test
