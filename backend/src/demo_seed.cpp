/*
 * Fills a database with a demo restaurant owner, their catalogue and settings, and a week of
 * trading, sending every record through the same Api handler the client uses. Seeder wraps one Api
 * on the given connection: call builds a request, parses the JSON envelope of the reply and throws
 * on any reply that is not a success, and create returns the id of the new row. seedDemo creates
 * records in dependency order (owner, branches, catalogue, stock, settings, then sales, cash
 * entries and transfers) and passes each id on to the records that refer to it. It returns at once
 * when the demo owner already exists. Sales are priced locally from a list of Item values gathered
 * as the menu is created.
 */
#include "demo_seed.h"

#include "api.h"

#include <QDateTime>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace backend {

namespace {

// The seed goes through the same endpoint as the client, so it obeys the same rules.
class Seeder {
public:
    // The Api works on the caller's connection, so the seed writes into the same database that
    // seedDemo checked for an existing demo owner.
    explicit Seeder(Database& db) : _api(db, QString()) {}

    // Sends one request through Api::handle and returns the envelope's data member. A null body
    // goes out as an empty byte array rather than the text null, and the query defaults to none. A
    // rejected record stops the seed at once, so no later record is created with an id that never
    // came back.
    Json call(const char* method, const std::string& path, const Json& body = nullptr, const QueryMap& query = {})
    {
        const auto reply = _api.handle(method, path, query,
                                       body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()));
        // The reply body is parsed as JSON whatever the outcome; success, message and data are all
        // read from this envelope.
        const Json envelope = Json::parse(reply.body.toStdString());
        // Only a literal true counts; a missing success member or any other value throws with the
        // path and the endpoint's message.
        if (envelope["success"] != true)
            throw std::runtime_error("demo seed: " + path + ": " + envelope["message"].get<std::string>());
        return envelope["data"];
    }

    // For requests that create one row: the data must carry an integer id, which later records use
    // to refer to that row.
    std::int64_t create(const std::string& path, const Json& body)
    {
        return call("POST", path, body)["id"].get<std::int64_t>();
    }

private:
    Api _api;
};

// Local time with milliseconds and no zone offset; a time of 14:05 becomes the date, a T and
// 14:05:00.000. Every created_at in the seed uses this form.
std::string timeText(const QDateTime& time)
{
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString();
}

// What a sale needs from a menu item. price is the selling price of one unit or serving, hpp the
// cost of that unit, and tracked whether selling it must also post a stock change.
struct Item {
    std::int64_t id;
    std::string name;
    double price;
    double hpp;
    bool tracked;
};

} // namespace

// Later records take ids from earlier ones, so the order of the steps below cannot change freely:
// branches need the owner, recipes the menu items and ingredients, and stock changes the
// transactions they belong to.
void seedDemo(Database& db)
{
    // The demo owner's email, compared without regard to case, is what marks a database as already
    // seeded. scalar answers none when no row matches, so only an unseeded database goes on.
    if (db.scalar("SELECT id FROM users WHERE email = ? COLLATE NOCASE", std::string(demoEmail))) return;
    Seeder seed(db);
    // One clock reading anchors every time below, so sales, cash entries and transfers keep fixed
    // distances from each other.
    const QDateTime now = QDateTime::currentDateTime();
    // Catalogue rows are dated 30 days back, well before the oldest seeded sale six days back.
    const std::string created = timeText(now.addDays(-30));

    // With id null the endpoint assigns the id; the returned id becomes user_id on every later
    // record.
    const auto user = seed.create("users", Json{{"id", nullptr},
                                                {"account_name", "Pemilik Demo"},
                                                {"email", demoEmail},
                                                {"password", demoPassword},
                                                {"restaurant_name", "Warung Demo Tavelo"},
                                                {"created_at", created},
                                                {"phone", "081234567890"},
                                                {"profile_image", nullptr},
                                                {"address", "Jl. Merdeka No. 10, Bandung"},
                                                {"footer", "Terima kasih atas kunjungan Anda"},
                                                {"show_logo", 1}});

    // Each branch gets the same footer, no logo and is active; only name, address and phone
    // differ.
    auto branch = [&](const char* name, const char* address, const char* phone) {
        return seed.create("branches", Json{{"id", nullptr},
                                            {"user_id", user},
                                            {"name", name},
                                            {"address", address},
                                            {"phone", phone},
                                            {"footer", "Sampai jumpa lagi!"},
                                            {"logo_path", nullptr},
                                            {"show_logo", 0},
                                            {"is_active", 1},
                                            {"created_at", created}});
    };
    // The main branch takes most sales, today's orders, four cash entries and both outgoing
    // transfers.
    const auto mainBranch = branch("Cabang Pusat", "Jl. Merdeka No. 10, Bandung", "022-4201234");
    // The south branch gets every third past sale (n equal to 2), two cash entries and one
    // incoming transfer.
    const auto southBranch = branch("Cabang Selatan", "Jl. Buah Batu No. 88, Bandung", "022-7305678");

    // Menu items below name their category as text, so these names must match theirs exactly.
    for (const auto& [name, description] : std::vector<std::pair<const char*, const char*>>{
             {"Makanan", "Hidangan utama"}, {"Minuman", "Minuman dingin dan panas"}, {"Snack", "Camilan"}})
        seed.create("categories", Json{{"user_id", user}, {"name", name}, {"description", description}});

    // Modifiers carry a cost and a price of their own; spicy and noOnion are linked to the fried
    // rice below, cheese to the fries.
    const auto spicy =
        seed.create("modifiers", Json{{"user_id", user}, {"name", "Extra Pedas"}, {"cost", 500.0}, {"price", 2000.0}});
    const auto noOnion = seed.create("modifiers",
                                     Json{{"user_id", user}, {"name", "Tanpa Bawang"}, {"cost", 0.0}, {"price", 0.0}});
    const auto cheese =
        seed.create("modifiers", Json{{"user_id", user}, {"name", "Extra Keju"}, {"cost", 3000.0}, {"price", 5000.0}});

    // An ingredient's price is per unit, so a recipe line costs price times quantity in that unit.
    auto ingredient = [&](const char* name, double price, const char* unit) {
        return seed.create("ingredients", Json{{"id", nullptr},
                                               {"user_id", user},
                                               {"name", name},
                                               {"price", price},
                                               {"unit", unit},
                                               {"created_at", created}});
    };
    const auto rice = ingredient("Beras", 14000.0, "kg");
    const auto egg = ingredient("Telur", 2000.0, "butir");
    const auto chicken = ingredient("Daging Ayam", 38000.0, "kg");
    const auto coffee = ingredient("Kopi Bubuk", 150.0, "gram");
    const auto milk = ingredient("Susu Cair", 20.0, "ml");
    const auto sugar = ingredient("Gula Pasir", 15.0, "gram");

    // The order of creation fixes each item's index: 0 fried rice, 1 Kopi Susu, 2 Es Teh Manis, 3
    // Ayam Goreng, 4 Mie Goreng, 5 Kentang Goreng. Sales choose items by these indices.
    std::vector<Item> items;
    // A directly priced item: its buy price serves as its cost per unit (hpp) in sales.
    auto directItem = [&](const char* name, const char* category, double buy, double sell, bool tracked, int stock,
                          int lowAlert) {
        // Created with zero stock even when tracked; the starting stock follows as a separate
        // stock change.
        const auto id = seed.create("menu_items", Json{{"user_id", user},
                                                       {"name", name},
                                                       {"category", category},
                                                       {"price_method", "direct"},
                                                       {"buy_price", buy},
                                                       {"sell_price", sell},
                                                       {"servings", nullptr},
                                                       {"calculated_hpp", nullptr},
                                                       {"sell_price_per_serving", nullptr},
                                                       {"image_path", nullptr},
                                                       {"created_at", created},
                                                       {"track_stock", tracked ? 1 : 0},
                                                       {"stock", 0},
                                                       {"low_stock_alert", lowAlert},
                                                       {"is_available", 1}});
        // The starting stock is posted as a manual_add change through stock/update, the same
        // endpoint later sales use to take stock away.
        if (tracked)
            seed.call("POST", "stock/update",
                      Json{{"menu_item_id", id},
                           {"user_id", user},
                           {"change_amount", stock},
                           {"reason", "manual_add"},
                           {"note", "Stok awal"}});
        // Stores buy as the item's hpp, next to sell as its price.
        items.push_back({id, name, sell, buy, tracked});
        return id;
    };
    // A recipe-priced item: the cost of one batch is split over its servings, and the selling
    // price is per serving.
    auto recipeItem = [&](const char* name, const char* category, int servings, double sellPerServing,
                          const std::vector<std::pair<std::int64_t, double>>& lines, double batchCost, bool tracked,
                          int stock) {
        // Cost per serving; for the fried rice 24500 over 4 servings gives 6125. servings must not
        // be zero.
        const double hpp = batchCost / servings;
        const auto id = seed.create("menu_items", Json{{"user_id", user},
                                                       {"name", name},
                                                       {"category", category},
                                                       {"price_method", "recipe"},
                                                       {"buy_price", nullptr},
                                                       {"sell_price", nullptr},
                                                       {"servings", servings},
                                                       {"calculated_hpp", hpp},
                                                       {"sell_price_per_serving", sellPerServing},
                                                       {"image_path", nullptr},
                                                       {"created_at", created},
                                                       {"track_stock", tracked ? 1 : 0},
                                                       {"stock", 0},
                                                       {"low_stock_alert", 5},
                                                       {"is_available", 1}});
        // One recipe row per ingredient line, created after the item so that it can name the
        // item's id.
        for (const auto& [ingredientId, quantity] : lines)
            seed.create("recipes", Json{{"id", nullptr},
                                        {"menu_item_id", id},
                                        {"ingredient_id", ingredientId},
                                        {"quantity", quantity}});
        if (tracked)
            seed.call("POST", "stock/update",
                      Json{{"menu_item_id", id},
                           {"user_id", user},
                           {"change_amount", stock},
                           {"reason", "manual_add"},
                           {"note", "Stok awal"}});
        items.push_back({id, name, sellPerServing, hpp, tracked});
        return id;
    };

    // Batch costs follow the ingredient prices above (price per unit times quantity).
    const auto friedRice = recipeItem("Nasi Goreng Spesial", "Makanan", 4, 25000.0,
                                      {{rice, 0.5}, {egg, 4.0}, {chicken, 0.25}}, 0.5 * 14000 + 4 * 2000 + 0.25 * 38000,
                                      false, 0);
    // 15 × 150 + 150 × 20 + 20 × 15 = 2250 + 3000 + 300 = 5550 for a single serving, so each cup
    // costs 5550 against a price of 18000; tracked, starting at 40.
    recipeItem("Kopi Susu", "Minuman", 1, 18000.0, {{coffee, 15.0}, {milk, 150.0}, {sugar, 20.0}},
               15 * 150.0 + 150 * 20.0 + 20 * 15.0, true, 40);
    directItem("Es Teh Manis", "Minuman", 1500.0, 5000.0, true, 60, 10);
    directItem("Ayam Goreng", "Makanan", 9000.0, 18000.0, true, 25, 5);
    // Starts at 8, only three above its alert level of 5, so sales soon bring it near or under
    // that level.
    directItem("Mie Goreng", "Makanan", 6000.0, 15000.0, true, 8, 5);
    // Untracked, so its sales post no stock change; the id is kept to attach the cheese modifier.
    const auto fries = directItem("Kentang Goreng", "Snack", 5000.0, 12000.0, false, 0, 5);

    // Links an existing modifier to an item; call is enough since the reply's id is not needed.
    seed.call("POST", "menu_modifiers", Json{{"menu_item_id", friedRice}, {"modifier_id", spicy}});
    seed.call("POST", "menu_modifiers", Json{{"menu_item_id", friedRice}, {"modifier_id", noOnion}});
    seed.call("POST", "menu_modifiers", Json{{"menu_item_id", fries}, {"modifier_id", cheese}});

    // The member names also appear as customer_name on sales below, but sales carry only the name,
    // not a customer id.
    seed.create("customers", Json{{"id", nullptr},
                                  {"user_id", user},
                                  {"name", "Budi Santoso"},
                                  {"phone", "081300000001"},
                                  {"is_member", 1},
                                  {"points", 120},
                                  {"created_at", created}});
    seed.create("customers", Json{{"id", nullptr},
                                  {"user_id", user},
                                  {"name", "Siti Aminah"},
                                  {"phone", "081300000002"},
                                  {"is_member", 1},
                                  {"points", 45},
                                  {"created_at", created}});
    seed.create("customers", Json{{"id", nullptr},
                                  {"user_id", user},
                                  {"name", "Andi Wijaya"},
                                  {"phone", "081300000003"},
                                  {"is_member", 0},
                                  {"points", 0},
                                  {"created_at", created}});

    // Kartu Debit is created inactive; sales below cycle only through the three active methods.
    for (const auto& [name, active] :
         std::vector<std::pair<const char*, int>>{{"Cash", 1}, {"QRIS", 1}, {"Transfer Bank", 1}, {"Kartu Debit", 0}})
        seed.create("payment_methods", Json{{"user_id", user}, {"name", name}, {"is_active", active}});
    // Sales types carry a price factor, 1.1 for take away; the seeded sales below are priced from
    // item prices alone.
    seed.create("sales_types", Json{{"user_id", user}, {"name", "Dine In"}, {"price_factor", 1.0}, {"is_active", 1}});
    seed.create("sales_types", Json{{"user_id", user}, {"name", "Take Away"}, {"price_factor", 1.1}, {"is_active", 1}});

    // Tables belong to a branch; status is tersedia, terisi or dipesan. Meja 2 is terisi, and
    // today's first sale is at Meja 2.
    auto table = [&](std::int64_t branchId, const char* name, int capacity, const char* status) {
        seed.create("tables", Json{{"user_id", user},
                                   {"branch_id", branchId},
                                   {"table_name", name},
                                   {"capacity", capacity},
                                   {"status", status}});
    };
    table(mainBranch, "Meja 1", 2, "tersedia");
    table(mainBranch, "Meja 2", 4, "terisi");
    table(mainBranch, "Meja 3", 4, "tersedia");
    table(mainBranch, "Meja 4", 6, "dipesan");
    table(southBranch, "Meja A", 4, "tersedia");
    table(southBranch, "Meja B", 2, "tersedia");

    // Two promos, one by percent and one by fixed amount; no seeded sale applies either.
    seed.create("promos", Json{{"user_id", user},
                               {"name", "Diskon Member 10%"},
                               {"type", "percent"},
                               {"value", 10.0},
                               {"description", "Potongan 10% untuk member"}});
    seed.create("promos", Json{{"user_id", user},
                               {"name", "Hemat 5rb"},
                               {"type", "amount"},
                               {"value", 5000.0},
                               {"description", "Potongan Rp 5.000"}});
    // Ten percent, not included in the price: sales below add exactly 10% of the subtotal on top.
    seed.call("POST", "tax_settings",
              Json{{"user_id", user},
                   {"tax_enabled", 1},
                   {"tax_rate", 10.0},
                   {"tax_label", "PPN"},
                   {"price_includes_tax", 0}});

    // Permissions are one comma-separated string of codes; the returned id assigns the role to the
    // employee below.
    const auto cashierRole = seed.create("roles",
                                         Json{{"user_id", user},
                                              {"name", "Kasir"},
                                              {"description", "Kasir outlet"},
                                              {"permissions", "dash_view,qa_order,qa_table,pos_access,trx_view"},
                                              {"is_active", 1},
                                              {"created_at", created}});
    seed.create("employees", Json{{"user_id", user},
                                  {"name", "Kasir Demo"},
                                  {"email", "kasir@tavelo.test"},
                                  {"role_id", cashierRole},
                                  {"pin", "1234"},
                                  {"is_active", 1}});

    // Sales over the last week, spread over both branches; today's orders still move through the kitchen.
    const std::vector<const char*> customers{"Budi Santoso", "Guest", "Siti Aminah", "Guest", "Andi Wijaya"};
    // Customer and payment cycle on the same counter, 5 and 4 long, so a pair repeats only every
    // 20 sales.
    const std::vector<const char*> payments{"Cash", "QRIS", "Cash", "Transfer Bank"};
    // Indexed by today's sale number n, from waiting through preparing and ready to done.
    const std::vector<const char*> todayStatuses{"Menunggu", "Sedang Disiapkan", "Siap", "Selesai", "Selesai"};
    // Counts sales only; cash entries and transfers leave it as it is.
    int counter = 0;
    // lines holds pairs of item index and quantity; tableName null means no table.
    auto sale = [&](std::int64_t branchId, const QDateTime& when, const char* status, const char* tableName,
                    const std::vector<std::pair<std::size_t, int>>& lines) {
        Json lineRows = Json::array();
        double subtotal = 0, profit = 0;
        for (const auto& [index, quantity] : lines) {
            // The modulo keeps any index in range: index 8 picks item 2, Es Teh Manis.
            const auto& item = items[index % items.size()];
            // The day-6, n-0 sale takes one fried rice (25000 − 6125 = 18875) and one Es Teh (5000
            // − 1500 = 3500): subtotal 30000, tax 3000, total 33000, profit 22375.
            const double lineProfit = (item.price - item.hpp) * quantity;
            subtotal += item.price * quantity;
            profit += lineProfit;
            lineRows.push_back(Json{{"id", nullptr},
                                    {"transaction_id", 0},
                                    {"menu_item_id", item.id},
                                    {"menu_name", item.name},
                                    {"quantity", quantity},
                                    {"price", item.price},
                                    {"hpp", item.hpp},
                                    {"profit", lineProfit}});
        }
        const double tax = subtotal * 0.1;
        // The totals and line values computed here are sent as they are; stored is the data of the
        // reply, whose id links the stock changes to this sale.
        const Json stored = seed.call("POST", "transactions",
                                      Json{{"id", nullptr},
                                           {"user_id", user},
                                           {"branch_id", branchId},
                                           {"table_number", tableName ? Json(tableName) : Json(nullptr)},
                                           {"customer_name", customers[counter % customers.size()]},
                                           {"subtotal", subtotal},
                                           {"tax_enabled", 1},
                                           {"tax_amount", tax},
                                           {"total", subtotal + tax},
                                           {"total_profit", profit},
                                           {"payment_method", payments[counter % payments.size()]},
                                           {"status", status},
                                           {"created_at", timeText(when)},
                                           {"items", lineRows}});
        // Advanced after the call, so the next sale takes the next customer and payment method.
        ++counter;
        // Stock changes follow the stored sale because they need its id; each tracked line takes
        // its quantity away with reason sale.
        for (const auto& [index, quantity] : lines) {
            const auto& item = items[index % items.size()];
            if (item.tracked)
                seed.call("POST", "stock/update",
                          Json{{"menu_item_id", item.id},
                               {"user_id", user},
                               {"change_amount", -quantity},
                               {"reason", "sale"},
                               {"transaction_id", stored["id"]}});
        }
    };
    // Oldest day first, so the counter runs in the same order as time.
    for (int day = 6; day >= 1; --day) {
        const QDateTime base(now.date().addDays(-day), QTime(11, 0));
        for (int n = 0; n < 4; ++n) {
            // Sends n equal to 2 to the south branch and n of 0, 1 and 3 to the main branch.
            const auto branchId = n % 3 == 2 ? southBranch : mainBranch;
            // Time is 11:00 plus n × 2 hours plus day × 5 minutes; day 6 with n of 3 falls at
            // 17:30. Lines are item n + day, one or two of it, and item n + day + 2, one of it.
            sale(branchId, base.addSecs(n * 7200 + day * 300), "Selesai", nullptr,
                 {{std::size_t(n + day), 1 + (n % 2)}, {std::size_t(n + day + 2), 1}});
        }
    }
    // Today's sales lie shortly before now so that every one of them is in the past, and within
    // today: just after midnight they share the minutes since.
    const qint64 sinceMidnight = QDateTime(now.date(), QTime(0, 0)).secsTo(now);
    for (int n = 0; n < 5; ++n) {
        const char* tableName = n == 0 ? "Meja 2" : nullptr;
        // Normally 5, 40, 75, 110 and 145 minutes back; at 00:10 (600 seconds since midnight) the
        // cap of 600 × (n + 1) / 6 shortens these to 100 up to 500 seconds, never past midnight.
        const qint64 back = std::min<qint64>((n * 35 + 5) * 60, sinceMidnight * (n + 1) / 6);
        // Today's lines are item n and item n + 3; the first sale takes one fried rice and one
        // Ayam Goreng at Meja 2.
        sale(mainBranch, now.addSecs(-back), todayStatuses[n], tableName,
             {{std::size_t(n), 1 + n % 2}, {std::size_t(n + 3), 1}});
    }

    // Manual cash-book entries: one line for menu item 0 carrying the signed amount.
    auto cashEntry = [&](std::int64_t branchId, int daysAgo, const char* category, const char* note, double amount) {
        // A positive amount adds to the cashbox and a negative one takes from it; subtotal and
        // total both equal it, with no tax or profit. Dated 08:30, before that day's 11:00 sales.
        seed.call("POST", "transactions",
                  Json{{"id", nullptr},
                       {"user_id", user},
                       {"branch_id", branchId},
                       {"table_number", nullptr},
                       {"customer_name", category},
                       {"subtotal", amount},
                       {"tax_enabled", 0},
                       {"tax_amount", 0.0},
                       {"total", amount},
                       {"total_profit", 0.0},
                       {"payment_method", "Cash"},
                       {"status", "Selesai"},
                       {"created_at", timeText(QDateTime(now.date().addDays(-daysAgo), QTime(8, 30)))},
                       {"items", Json::array({Json{{"id", nullptr},
                                                   {"transaction_id", 0},
                                                   {"menu_item_id", 0},
                                                   {"menu_name", std::string(category) + " - " + note},
                                                   {"quantity", 1},
                                                   {"price", amount},
                                                   {"hpp", 0.0},
                                                   {"profit", 0.0}}})}});
    };
    // Opening balances six days back, before every other entry: 500000 for the main branch and
    // 300000 for the south branch.
    cashEntry(mainBranch, 6, "Penambahan Saldo", "Modal awal kas", 500000.0);
    cashEntry(southBranch, 6, "Penambahan Saldo", "Modal awal kas", 300000.0);
    // Expenses carry negative amounts; the category text goes into customer_name and into the
    // line's name.
    cashEntry(mainBranch, 4, "Bahan Baku", "Belanja sayur dan bumbu", -150000.0);
    cashEntry(mainBranch, 2, "Operasional", "Token listrik", -100000.0);
    cashEntry(southBranch, 1, "Gaji", "Gaji harian", -120000.0);
    cashEntry(mainBranch, 1, "Cashback", "Cashback pemasok", 25000.0);

    // Transfers: both halves and their link in one request, as the finance home sends them.
    auto transfer = [&](std::int64_t fromBranch, const char* fromCashbox, std::int64_t toBranch, const char* toCashbox,
                        int daysAgo, double amount, const std::string& outText, const std::string& inText) {
        // Both halves share one time, 17:00 on that day, after that day's seeded sales.
        const std::string at = timeText(QDateTime(now.date().addDays(-daysAgo), QTime(17, 0)));
        // One leg of a transfer: a Selesai entry for one branch and cashbox, whose total and
        // single line carry the signed amount.
        auto half = [&](std::int64_t branchId, const char* cashbox, const char* category, double signedAmount,
                        const std::string& text) {
            return Json{{"id", nullptr},
                        {"user_id", user},
                        {"branch_id", branchId},
                        {"table_number", nullptr},
                        {"customer_name", category},
                        {"subtotal", signedAmount},
                        {"tax_enabled", 0},
                        {"tax_amount", 0.0},
                        {"total", signedAmount},
                        {"total_profit", 0.0},
                        {"payment_method", cashbox},
                        {"status", "Selesai"},
                        {"created_at", at},
                        {"items", Json::array({Json{{"id", nullptr},
                                                    {"transaction_id", 0},
                                                    {"menu_item_id", 0},
                                                    {"menu_name", text},
                                                    {"quantity", 1},
                                                    {"price", signedAmount},
                                                    {"hpp", 0.0},
                                                    {"profit", 0.0}}})}};
        };
        // The outgoing leg takes the amount away as a negative value and the incoming leg adds it,
        // so the two totals cancel.
        seed.call("POST", "cash_transfer",
                  Json{{"outgoing", half(fromBranch, fromCashbox, "Mutasi Keluar", -amount, outText)},
                       {"incoming", half(toBranch, toCashbox, "Mutasi Masuk", amount, inText)}});
    };
    // Within the main branch, from its Cash cashbox to QRIS.
    transfer(mainBranch, "Cash", mainBranch, "QRIS", 3, 100000.0, "Setor ke QRIS (ke QRIS)",
             "Setor ke QRIS (dari Cash)");
    // Across branches, main to south, both in Cash.
    transfer(mainBranch, "Cash", southBranch, "Cash", 2, 150000.0, "Kas cabang → Cabang Selatan (Cash)",
             "Kas cabang ← Cabang Pusat (Cash)");
}

} // namespace backend
