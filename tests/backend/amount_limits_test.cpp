// Amounts that a branch's sums could not hold are refused where they are written, each with the
// field's name, and the sums of what was stored stay numbers.
#include "backend_fixture.h"
#include "database.h"

#include <cmath>
#include <functional>

namespace test {
namespace {

// The bound on any single amount. Both +limit and -limit are accepted (see the closing loop),
// while the next double above it is refused.
constexpr double limit = 5'000'000'000.0;

// Each case starts from a body that saleBody keeps in range and pushes a single field out, so a
// refusal can only come from that field.
class AmountLimits : public BackendTest {
protected:
    // One sale line. Price, quantity and hpp are the values whose products the limit also bounds.
    static Json line(double price, int quantity = 1, double hpp = 0)
    {
        return Json{{"id", nullptr},        {"transaction_id", 0}, {"menu_item_id", 3}, {"menu_name", "Nasi Tumpeng"},
                    {"quantity", quantity}, {"price", price},      {"hpp", hpp},        {"profit", 0.0}};
    }

    // A sale whose amounts are all `amount`, with one line of that price, changed by `change`.
    static Json saleBody(std::int64_t user, std::int64_t branch, double amount,
                         const std::function<void(Json&)>& change = {})
    {
        // Tax is off and profit is zero, so subtotal, total and the single line all carry
        // `amount`. For example saleBody(u, b, 3e9) is a sale of 3e9 with one line of 3e9 × 1.
        Json body{{"user_id", user},
                  {"branch_id", branch},
                  {"customer_name", "Guest"},
                  {"subtotal", amount},
                  {"tax_enabled", 0},
                  {"tax_amount", 0.0},
                  {"total", amount},
                  {"total_profit", 0.0},
                  {"payment_method", "Cash"},
                  {"created_at", "2025-03-01T10:00:00.000"},
                  {"items", Json::array({line(amount)})}};
        // The change runs on the finished body, so it can overwrite any field, including the line,
        // before posting.
        if (change) change(body);
        return body;
    }

    Json sums(std::int64_t branch) { return client->get("transaction_sums", q("branch_id", branch)).data(); }
};

TEST_F(AmountLimits, AmountsBeyondWhatASumHoldsAreRefusedWithTheFieldsName)
{
    const auto user = newAccount();
    const auto branch = newBranch(user);
    // A sale of 3e9, under the limit. The status and line writes below aim at it, and the final
    // sums start from it.
    const Json stored = client->post("transactions", saleBody(user, branch, 3e9)).data();
    const auto saleId = stored.at("id").get<std::int64_t>();
    // A cash-book entry: a negative amount and menu_item_id 0. Its name lets the sales sums drop
    // it through exclude_names.
    const Json entry = client
                           ->post("transactions", saleBody(user, branch, -50000.0,
                                                           [](Json& body) {
                                                               body["customer_name"] = "Gaji";
                                                               body["items"][0]["menu_item_id"] = 0;
                                                           }))
                           .data();
    const auto entryId = entry.at("id").get<std::int64_t>();

    // `field` is the name the message must carry, which may be a product such as "price ×
    // quantity" rather than a stored column.
    struct Write {
        const char* what;
        const char* method;
        QString path;
        Json body;
        const char* field;
    };
    // Builds a cash_transfer as two halves, -amount out and +amount in. With 9e9, each half's
    // total is beyond 5e9.
    auto transfer = [&](double amount) {
        Json half = saleBody(user, branch, -amount, [](Json& body) {
            body["customer_name"] = "Mutasi Keluar";
            body["items"][0]["menu_item_id"] = 0;
        });
        Json other = saleBody(user, branch, amount, [](Json& body) {
            body["customer_name"] = "Mutasi Masuk";
            body["payment_method"] = "QRIS";
            body["items"][0]["menu_item_id"] = 0;
        });
        return Json{{"outgoing", half}, {"incoming", other}};
    };
    // Worked cases: line(3e9, 2) has price 3e9 under the limit but 3e9 × 2 = 6e9 over it. line(1,
    // 2e9, 3) keeps price × quantity at 2e9 but makes hpp × quantity 6e9. Quantity 2 on the stored
    // 3e9 line would give 6e9.
    const std::vector<Write> writes{
        // As measured: two such totals made the branch's balance infinite, sent as null.
        {"a sale total near the double's limit", "POST", "transactions",
         saleBody(user, branch, 1e3, [](Json& b) { b["total"] = 1e308; }), "total"},
        {"a subtotal just beyond", "POST", "transactions",
         saleBody(user, branch, 1e3, [](Json& b) { b["subtotal"] = std::nextafter(limit, 1e10); }), "subtotal"},
        {"a negative tax", "POST", "transactions", saleBody(user, branch, 1e3, [](Json& b) { b["tax_amount"] = -6e9; }),
         "tax_amount"},
        {"a profit", "POST", "transactions", saleBody(user, branch, 1e3, [](Json& b) { b["total_profit"] = 1e12; }),
         "total_profit"},
        {"a line price", "POST", "transactions",
         saleBody(user, branch, 1e3, [](Json& b) { b["items"][0]["price"] = 6e9; }), "price"},
        {"a line price times its quantity", "POST", "transactions",
         saleBody(user, branch, 1e3, [](Json& b) { b["items"][0] = line(3e9, 2); }), "price × quantity"},
        {"a line cost times its quantity", "POST", "transactions",
         saleBody(user, branch, 1e3, [](Json& b) { b["items"][0] = line(1, 2'000'000'000, 3); }), "hpp × quantity"},
        {"a return's new total", "PUT", QStringLiteral("transactions/%1/status").arg(saleId),
         Json{{"status", "Dikembalikan Sebagian"}, {"subtotal", 1e3}, {"total", 7e9}, {"total_profit", 0.0}}, "total"},
        {"a returned line", "POST", "transaction_items",
         Json{{"transaction_id", saleId},
              {"menu_item_id", 3},
              {"menu_name", "[RETUR] Nasi Tumpeng"},
              {"quantity", 1},
              {"price", -1e20},
              {"hpp", 0.0},
              {"profit", 0.0}},
         "price"},
        {"a line's new quantity", "PUT", "transaction_items",
         Json{{"transaction_id", saleId}, {"menu_item_id", 3}, {"quantity", 2}, {"profit", 0.0}}, "price × quantity"},
        {"a cash-book entry's new amount", "POST", "update_financial_transaction",
         Json{{"id", entryId}, {"nominal", -1e15}, {"category", "Gaji"}, {"note", "x"}}, "nominal"},
        {"a transfer", "POST", "cash_transfer", transfer(9e9), "total"},
        {"a menu price", "POST", "menu_items",
         Json{{"user_id", user}, {"name", "Teh"}, {"category", "Minuman"}, {"sell_price", 5e10}}, "sell_price"},
        {"a modifier's price", "POST", "modifiers", Json{{"user_id", user}, {"name", "Keju"}, {"price", 1e300}},
         "price"},
    };
    for (const Write& write : writes) {
        SCOPED_TRACE(write.what);
        // The method comes from the case, so one call serves POST and PUT alike.
        const HttpResult reply = await(client->start(write.method, write.path, {}, write.body));
        EXPECT_EQ(reply.status, 400);
        // The text must match exactly, ending with the field's name.
        EXPECT_EQ(reply.message(),
                  "Nilai di luar batas yang dapat dijumlahkan (maks. 5.000.000.000) untuk " + std::string(write.field));
    }
    // Nothing of them was kept: the line keeps its quantity, the sale and the entry their amounts.
    const Json row = client->get("transactions/" + QString::number(saleId)).data();
    // The refused status PUT and line PUT left the sale as it was.
    EXPECT_EQ(row.at("total"), 3e9);
    EXPECT_EQ(row.at("items").size(), 1u);
    EXPECT_EQ(row.at("items")[0].at("quantity"), 1);
    EXPECT_EQ(client->get("transactions/" + QString::number(entryId)).data().at("total"), -50000.0);

    // The limit itself is taken, either way, and the sums of such amounts are exact.
    for (const double amount : {limit, -limit, limit})
        EXPECT_TRUE(client->post("transactions", saleBody(user, branch, amount)).success()) << amount;
    // The branch now holds 3e9, -50000, limit, -limit and limit. These are whole numbers far below
    // 2^53, so their double sums compare exactly.
    const Json added = sums(branch);
    // Balance adds every total: 3e9 - 50000 + 5e9 - 5e9 + 5e9.
    EXPECT_EQ(added.at("balance"), 3e9 - 50000.0 + limit);
    // Income takes only the positive totals: 3e9 + 5e9 + 5e9.
    EXPECT_EQ(added.at("income"), 3e9 + 2 * limit);
    // Expense takes only the negative totals, keeping their sign.
    EXPECT_EQ(added.at("expense"), -50000.0 - limit);
    const Json sales = client
                           ->get("sales_sums",
                                 q("branch_id", branch)
                                     + "&start=2025-03-01T00:00:00&end=2025-03-01T23:59:59&exclude_names=Gaji")
                           .data();
    // Four sales remain without the Gaji entry: 3e9, limit, -limit and limit, whose total is 3e9 +
    // limit.
    EXPECT_EQ(sales.at("count"), 4);
    EXPECT_EQ(sales.at("total"), 3e9 + limit);
}

// Rows stored before amounts were bounded can still add up to infinity: each sum says so in words
// where it once answered null, which the finance screens could not read.
TEST_F(AmountLimits, SumsBeyondADoubleAreAnErrorInWordsNeverNull)
{
    const auto user = newAccount();
    const auto branch = newBranch(user);
    // One ordinary sale gives the branch a row to overwrite.
    ASSERT_TRUE(client->post("transactions", saleBody(user, branch, 1000.0)).success());
    {
        // Writes straight into the database file, around the HTTP checks. The block ends db before
        // any sum is requested.
        backend::Database db(server->databaseFile().toStdString());
        db.prepare("UPDATE transactions SET total = 1e308, subtotal = 1e308 WHERE branch_id = ?")
            .bindInt(1, branch)
            .run();
        // Copies that row, so the branch has two totals of 1e308, whose sum 2e308 overflows to
        // infinity.
        db.prepare("INSERT INTO transactions (user_id, branch_id, customer_name, subtotal, tax_enabled, tax_amount,"
                   " total, total_profit, payment_method, status, created_at)"
                   " SELECT user_id, branch_id, customer_name, subtotal, tax_enabled, tax_amount, total, total_profit,"
                   " payment_method, status, created_at FROM transactions WHERE branch_id = ?")
            .bindInt(1, branch)
            .run();
        // Adds a line of price 1e308 to the newer copy, so sums built from lines meet it too.
        db.prepare(
              "INSERT INTO transaction_items (transaction_id, menu_item_id, menu_name, quantity, price, hpp, profit)"
              " SELECT MAX(id), 3, 'Nasi Tumpeng', 1, 1e308, 0, 0 FROM transactions WHERE branch_id = ?")
            .bindInt(1, branch)
            .run();
    }
    const QString period = q("branch_id", branch) + "&start=2025-03-01T00:00:00&end=2025-03-01T23:59:59";
    // Every sum endpoint must answer in words, not with a number or null.
    for (const auto& [path, query] :
         {std::pair{"transaction_sums", q("branch_id", branch)}, std::pair{"sales_sums", period},
          std::pair{"sales_report_sums", period + "&bucket=hour"}}) {
        SCOPED_TRACE(path);
        const HttpResult reply = client->get(path, query);
        EXPECT_EQ(reply.status, 422);
        EXPECT_EQ(reply.message(),
                  "Jumlah tidak dapat dihitung: ada nominal tersimpan di luar batas (maks. 5.000.000.000)");
    }
}

} // namespace
} // namespace test
