// Transfers between cash boxes and branches: both halves stored and linked in one write, kept
// consistent by edits, deleted together, and unlinked by a branch reset.
#include "backend_fixture.h"

namespace test {
namespace {

// Each test gets a fresh account with two branches. Transfers built here move money from the main
// branch to the south branch.
class CashTransfer : public BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        user = newAccount();
        main = newBranch(user, "Pusat");
        south = newBranch(user, "Selatan");
    }

    // Builds one half as a transaction row. The category goes in customer_name and the cash box in
    // payment_method. Subtotal, total and the single line's price all equal amount. Every half
    // shares one fixed created_at, so two halves agree on their time unless a test changes it.
    Json half(std::int64_t branchId, const char* category, const char* cashbox, double amount, const char* text,
              int menuItemId = 0) const
    {
        // The single line has menu_item_id 0 unless a test passes one, and it carries the
        // transfer's description as menu_name.
        return Json{{"id", nullptr},
                    {"user_id", user},
                    {"branch_id", branchId},
                    {"table_number", nullptr},
                    {"customer_name", category},
                    {"subtotal", amount},
                    {"tax_enabled", 0},
                    {"tax_amount", 0.0},
                    {"total", amount},
                    {"total_profit", 0.0},
                    {"payment_method", cashbox},
                    {"status", "Selesai"},
                    {"created_at", "2025-05-03T09:00:00.000"},
                    {"items", Json::array({Json{{"id", nullptr},
                                                {"transaction_id", 0},
                                                {"menu_item_id", menuItemId},
                                                {"menu_name", text},
                                                {"quantity", 1},
                                                {"price", amount},
                                                {"hpp", 0.0},
                                                {"profit", 0.0}}})}};
    }

    // A valid transfer of amount from main's Cash to south's BCA. With 25000 the outgoing half
    // totals -25000 and the incoming half +25000. A negative amount flips both signs.
    Json body(double amount = 25000) const
    {
        return Json{{"outgoing", half(main, "Mutasi Keluar", "Cash", -amount, "Transfer Antar Cabang → Selatan (BCA)")},
                    {"incoming", half(south, "Mutasi Masuk", "BCA", amount, "Transfer Antar Cabang ← Pusat (Cash)")}};
    }

    // Both stored halves' ids.
    std::pair<std::int64_t, std::int64_t> store(const Json& transfer)
    {
        // On failure this records a failed expectation and answers {0, 0}, so later lookups by
        // those ids fail instead of touching real rows.
        auto reply = client->post("cash_transfer", transfer);
        EXPECT_TRUE(reply.success()) << reply.body.toStdString();
        if (!reply.success()) return {0, 0};
        return {reply.data().at("outgoing").at("id").get<std::int64_t>(),
                reply.data().at("incoming").at("id").get<std::int64_t>()};
    }

    // Answers null once the row is gone, which the delete and reset tests rely on.
    Json row(std::int64_t id) { return client->get("transactions/" + QString::number(id)).data(); }
    // Counts every transaction of the account across both branches, so the two halves count as 2.
    std::size_t count() { return client->get("transactions", q("user_id", user)).data().size(); }

    std::int64_t user = 0, main = 0, south = 0;
};

// Stores one valid transfer, then checks that each malformed variant is refused with 400 and that
// the count stays at 2.
TEST_F(CashTransfer, StoresBothHalvesWithTheirLinesOrNothing)
{
    auto reply = client->post("cash_transfer", body());
    ASSERT_TRUE(reply.success()) << reply.body.toStdString();
    EXPECT_EQ(reply.status, 201);
    const Json out = reply.data().at("outgoing");
    const Json in = reply.data().at("incoming");
    EXPECT_EQ(out.at("branch_id"), main);
    EXPECT_EQ(out.at("total"), -25000.0);
    // The line already points at its half's new id, so both were stored together.
    EXPECT_EQ(out.at("items")[0].at("transaction_id"), out.at("id"));
    EXPECT_EQ(in.at("branch_id"), south);
    EXPECT_EQ(in.at("payment_method"), "BCA");
    EXPECT_EQ(in.at("items")[0].at("price"), 25000.0);
    // A transaction row keeps its thirteen keys; the link lives elsewhere.
    EXPECT_EQ(row(out.at("id").get<std::int64_t>()).size(), 14u);
    EXPECT_EQ(count(), 2u);

    // Each refused variant must leave nothing behind; the final count() of 2 checks that no half
    // was stored alone.
    auto refuse = [&](const char* what, Json transfer) {
        SCOPED_TRACE(what);
        auto refused = client->post("cash_transfer", transfer);
        EXPECT_FALSE(refused.success());
        EXPECT_EQ(refused.status, 400);
    };
    Json swapped = body();
    // The outgoing half now says Mutasi Masuk while its total is negative.
    std::swap(swapped["outgoing"]["customer_name"], swapped["incoming"]["customer_name"]);
    refuse("categories swapped", swapped);
    Json sold = body();
    // A nonzero menu_item_id makes the incoming line a sale rather than a transfer line.
    sold["incoming"] = half(south, "Mutasi Masuk", "BCA", 25000, "Es Teh", 7);
    refuse("a line that sells", sold);
    Json twoLines = body();
    twoLines["outgoing"]["items"].push_back(twoLines["outgoing"]["items"][0]);
    refuse("two lines", twoLines);
    // body(-25000) gives the outgoing half +25000 and the incoming half -25000.
    refuse("money out of nowhere", body(-25000));
    Json uneven = body();
    uneven["incoming"]["total"] = 20000.0;
    refuse("amounts differ", uneven);
    Json subtotalOff = body(5000);
    // The outgoing total is -5000 but its subtotal is 999.
    subtotalOff["outgoing"]["subtotal"] = 999.0;
    refuse("a half whose subtotal is not its total", subtotalOff);
    Json incomingSubtotalOff = body();
    incomingSubtotalOff["incoming"]["subtotal"] = 0.0;
    refuse("the incoming half's subtotal differs", incomingSubtotalOff);
    Json otherUser = body();
    otherUser["incoming"]["user_id"] = user + 1000;
    refuse("another account", otherUser);
    Json later = body();
    // One second later than the outgoing half's time.
    later["incoming"]["created_at"] = "2025-05-03T09:00:01.000";
    refuse("another time", later);
    refuse("one half only", Json{{"outgoing", body().at("outgoing")}});
    EXPECT_EQ(count(), 2u);
}

// One half lacks the key and the other holds null. The server must stamp both with a single time,
// not read the clock once per half.
TEST_F(CashTransfer, HalvesWithoutATimeShareOneNow)
{
    Json untimed = body();
    untimed["outgoing"].erase("created_at");
    untimed["incoming"]["created_at"] = nullptr;
    // Two nows apart fall in two milliseconds only now and then: many transfers find it.
    for (int i = 0; i < 400; ++i) {
        const auto reply = client->post("cash_transfer", untimed);
        ASSERT_TRUE(reply.success()) << "transfer " << i << ": " << reply.body.toStdString();
        ASSERT_EQ(reply.data().at("outgoing").at("created_at"), reply.data().at("incoming").at("created_at"));
    }
}

TEST_F(CashTransfer, AnEditOfOneHalfMovesTheOtherAndKeepsItsDirection)
{
    const auto [out, in] = store(body());
    // Edits go through update_financial_transaction, which takes a nominal, a category and a note.
    auto edit = [&](std::int64_t id, double nominal, const char* category) {
        return client->post("update_financial_transaction",
                            Json{{"id", id}, {"nominal", nominal}, {"category", category}, {"note", "koreksi"}});
    };
    // Setting the incoming half to 30000 makes its note the line's name. The outgoing half follows
    // to -30000 in total, subtotal and price, but keeps its own category and text.
    ASSERT_TRUE(edit(in, 30000, "Mutasi Masuk").success());
    EXPECT_EQ(row(in).at("items")[0].at("menu_name"), "koreksi");
    const Json other = row(out);
    EXPECT_EQ(other.at("total"), -30000.0);
    EXPECT_EQ(other.at("subtotal"), -30000.0);
    EXPECT_EQ(other.at("items")[0].at("price"), -30000.0);
    EXPECT_EQ(other.at("customer_name"), "Mutasi Keluar");
    EXPECT_EQ(other.at("items")[0].at("menu_name"), "Transfer Antar Cabang → Selatan (BCA)");

    // A linked half cannot change category or sign; both edits are refused with 409 and the rows
    // stay as before.
    const auto category = edit(out, -30000, "Gaji");
    EXPECT_EQ(category.status, 409);
    const auto sign = edit(out, 30000, "Mutasi Keluar");
    EXPECT_EQ(sign.status, 409);
    EXPECT_EQ(row(out).at("customer_name"), "Mutasi Keluar");
    EXPECT_EQ(row(in).at("total"), 30000.0);
}

TEST_F(CashTransfer, DeletingAHalfDeletesBoth)
{
    const auto [out, in] = store(body());
    // Deleting either half removes both, so rows_affected is 2. The outgoing half's lines go too.
    const auto reply = client->get("delete_transaction", q("id", in));
    ASSERT_TRUE(reply.success());
    EXPECT_EQ(reply.data().at("rows_affected"), 2);
    EXPECT_TRUE(row(out).is_null());
    EXPECT_TRUE(client->get("transaction_items", q("transaction_id", out)).data().empty());
    EXPECT_EQ(count(), 0u);
}

TEST_F(CashTransfer, ABranchResetLeavesTheOtherBranchsHalfAsAPlainEntry)
{
    const auto [out, in] = store(body());
    // Resetting the main branch removes only the outgoing half; the incoming half survives in
    // south.
    ASSERT_TRUE(client->post("reset_data", Json{{"user_id", user}, {"branch_id", main}}).success());
    EXPECT_TRUE(row(out).is_null());
    ASSERT_TRUE(row(in).is_object());
    // No longer linked: its category may change and it goes alone.
    EXPECT_TRUE(client
                    ->post("update_financial_transaction",
                           Json{{"id", in}, {"nominal", 25000.0}, {"category", "Pemasukan Lain-lain"}, {"note", "x"}})
                    .success());
    // Alone now, its deletion touches only its own row.
    EXPECT_EQ(client->get("delete_transaction", q("id", in)).data().at("rows_affected"), 1);
}

} // namespace
} // namespace test
