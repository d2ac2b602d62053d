/*
 * Checks how sales and their lines are read from and written to JSON rows. It covers per-key
 * reading rules through expectRead tables, the key order and number form of toMap, copyWith, the
 * split of a line name into base and modifiers, and the list readers. readTransactionRows skips a
 * row it cannot read with one console warning and keeps the rest in order, while a list of the
 * wrong shape throws FormatError. WarningLog swaps in a Qt message handler for a test's lifetime
 * so those warnings can be counted.
 */
#include "models/transaction.h"
#include "read_case.h"

#include <QtGlobal>

#include <gtest/gtest.h>

namespace {

// Base sale row: created_at carries milliseconds, and status, payment method and table number are
// set, so the defaults the cases expect come only from removing or nulling a key.
const char* const kTransactionRow = R"({"id":7,"user_id":1,"branch_id":2,"table_number":"Meja 1",
  "customer_name":"Budi","subtotal":10000,"tax_enabled":1,"tax_amount":1000,"total":11000,
  "total_profit":4000,"payment_method":"QRIS","status":"Siap","created_at":"2024-05-01T13:45:12.345"})";

const char* const kItemRow = R"j({"id":1,"transaction_id":7,"menu_item_id":3,
  "menu_name":"Es Teh (Less sugar)","quantity":2,"price":5000,"hpp":2000,"profit":6000})j";

class TransactionRead : public ::testing::TestWithParam<ReadCase> {};

// Ids accept a number or its digits as text, but 7.0 and "abc" fail, and a missing id or branch_id
// is written back as null, not left out. Text fields are lenient, turning a number into its text
// and null into "", while amounts must be JSON numbers.
TEST_P(TransactionRead, FollowsTheRowRules)
{
    expectRead<Transaction>(kTransactionRow, GetParam(), [](const Transaction& t) { return t.toMap(); });
}

// Only 1 or "1" sets tax_enabled; true, "true" and 1.0 all read as off, unlike the menu item's
// track_stock, which takes true. Missing payment_method or status falls back to Cash or Menunggu.
// created_at is required, accepts a space in place of the T, and keeps only milliseconds, so
// .345678 is written as .345.
INSTANTIATE_TEST_SUITE_P(
    Keys, TransactionRead,
    ::testing::Values(ReadCase{"id", kAbsent, "null"}, ReadCase{"id", "null", "null"}, ReadCase{"id", R"("7")", "7"},
                      ReadCase{"id", "7.0", kFails}, ReadCase{"id", R"("abc")", kFails},
                      ReadCase{"user_id", kAbsent, kFails}, ReadCase{"user_id", R"("1")", "1"},
                      ReadCase{"user_id", "1.5", kFails}, ReadCase{"branch_id", kAbsent, "null"},
                      ReadCase{"branch_id", R"("2")", "2"}, ReadCase{"table_number", kAbsent, "null"},
                      ReadCase{"table_number", "5", R"("5")"}, ReadCase{"customer_name", kAbsent, R"("")"},
                      ReadCase{"customer_name", "null", R"("")"}, ReadCase{"customer_name", "12", R"("12")"},
                      ReadCase{"subtotal", "15000", "15000.0"}, ReadCase{"subtotal", "15000.5", "15000.5"},
                      ReadCase{"subtotal", R"("15000")", kFails}, ReadCase{"subtotal", kAbsent, kFails},
                      ReadCase{"subtotal", "null", kFails}, ReadCase{"tax_enabled", "1", "1"},
                      ReadCase{"tax_enabled", R"("1")", "1"}, ReadCase{"tax_enabled", "true", "0"},
                      ReadCase{"tax_enabled", R"("true")", "0"}, ReadCase{"tax_enabled", "1.0", "0"},
                      ReadCase{"tax_enabled", kAbsent, "0"}, ReadCase{"tax_amount", R"("0")", kFails},
                      ReadCase{"total", kAbsent, kFails}, ReadCase{"total_profit", "true", kFails},
                      ReadCase{"payment_method", kAbsent, R"("Cash")"}, ReadCase{"payment_method", "null", R"("Cash")"},
                      ReadCase{"status", kAbsent, R"("Menunggu")"}, ReadCase{"created_at", kAbsent, kFails},
                      ReadCase{"created_at", "null", kFails}, ReadCase{"created_at", R"("not a date")", kFails},
                      ReadCase{"created_at", R"("2024-05-01 13:45:12")", R"("2024-05-01T13:45:12.000")"},
                      ReadCase{"created_at", R"("2024-05-01T13:45:12.345678")", R"("2024-05-01T13:45:12.345")"}));

class TransactionItemRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(TransactionItemRead, FollowsTheRowRules)
{
    expectRead<TransactionItem>(kItemRow, GetParam(), [](const TransactionItem& i) { return i.toMap(); });
}

// A line may name menu item 0 and carry a negative, fractional price. Quantity must be a whole
// number, so "2.5" fails, and hpp and profit are required.
INSTANTIATE_TEST_SUITE_P(
    Keys, TransactionItemRead,
    ::testing::Values(ReadCase{"id", kAbsent, "null"}, ReadCase{"id", R"("1")", "1"},
                      ReadCase{"transaction_id", kAbsent, kFails}, ReadCase{"transaction_id", R"("7")", "7"},
                      ReadCase{"menu_item_id", "3.0", kFails}, ReadCase{"menu_item_id", "0", "0"},
                      ReadCase{"menu_name", kAbsent, R"("")"}, ReadCase{"quantity", R"("2")", "2"},
                      ReadCase{"quantity", R"("2.5")", kFails}, ReadCase{"quantity", kAbsent, kFails},
                      ReadCase{"price", R"("5000")", kFails}, ReadCase{"price", "-2500.5", "-2500.5"},
                      ReadCase{"hpp", kAbsent, kFails}, ReadCase{"profit", "null", kFails}));

// Items are not written into the map; empty optionals are null, tax_enabled is 0, and 40 ms shows
// as .040.
TEST(TransactionMap, WritesThirteenKeysInOrderWithoutItems)
{
    Transaction sale{.userId = 1,
                     .customerName = "Guest",
                     .subtotal = 10000,
                     .total = 10000,
                     .paymentMethod = "Cash",
                     .createdAt = QDateTime(QDate(2024, 5, 1), QTime(9, 5, 7, 40)),
                     .items = {TransactionItem{.menuName = "Es Teh", .quantity = 1}}};
    const Json map = sale.toMap();
    EXPECT_EQ(keysOf(map), (std::vector<std::string>{"id", "user_id", "branch_id", "table_number", "customer_name",
                                                     "subtotal", "tax_enabled", "tax_amount", "total", "total_profit",
                                                     "payment_method", "status", "created_at"}));
    EXPECT_EQ(map.dump(), R"({"id":null,"user_id":1,"branch_id":null,"table_number":null,)"
                          R"("customer_name":"Guest","subtotal":10000.0,"tax_enabled":0,"tax_amount":0.0,)"
                          R"("total":10000.0,"total_profit":0.0,"payment_method":"Cash","status":"Menunggu",)"
                          R"("created_at":"2024-05-01T09:05:07.040"})");
}

TEST(TransactionItemMap, WritesEightKeysInOrder)
{
    const TransactionItem line{.id = std::nullopt,
                               .transactionId = 0,
                               .menuItemId = 3,
                               .menuName = "Es Teh",
                               .quantity = 2,
                               .price = 5000,
                               .hpp = 2000,
                               .profit = 6000};
    EXPECT_EQ(line.toMap().dump(), R"({"id":null,"transaction_id":0,"menu_item_id":3,"menu_name":"Es Teh",)"
                                   R"("quantity":2,"price":5000.0,"hpp":2000.0,"profit":6000.0})");
}

TEST(TransactionCopy, ReplacesItemsAndOnlyTheGivenAmounts)
{
    const Transaction original = Transaction::fromMap(Json::parse(kTransactionRow));
    const TransactionItem line = TransactionItem::fromMap(Json::parse(kItemRow));
    // copyWith takes the new lines and a set of optional fields; only those given, here status and
    // total, replace the original's, so subtotal and totalProfit carry over.
    const Transaction copy = original.copyWith({line}, {.status = "Full Retur", .total = 0});
    ASSERT_EQ(copy.items.size(), 1u);
    EXPECT_EQ(copy.status, "Full Retur");
    EXPECT_EQ(copy.total, 0);
    EXPECT_EQ(copy.subtotal, original.subtotal);
    EXPECT_EQ(copy.totalProfit, original.totalProfit);
    Json expected = original.toMap();
    expected["status"] = "Full Retur";
    // total is a double, so the expected map holds 0.0 to match the written value.
    expected["total"] = 0.0;
    EXPECT_EQ(copy.toMap(), expected);

    // The line's copyWith changes the transaction id and nothing else.
    const TransactionItem moved = line.copyWith(0);
    EXPECT_EQ(moved.transactionId, 0);
    EXPECT_EQ(moved.id, line.id);
    EXPECT_EQ(moved.menuName, line.menuName);
}

struct SplitCase {
    const char* name;
    const char* base;
    QStringList modifiers;
};
class LineNameSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(LineNameSplit, TakesModifiersBetweenFirstOpenAndLastClose)
{
    // The base is the text before the first '(' with its space trimmed, and the modifiers are the
    // comma-separated parts up to the last ')', so "Extra (large)" keeps its inner brackets. A ')'
    // before any '(' leaves the whole name as base, and the [RETUR] prefix stays in the base.
    const LineName parts = splitLineName(GetParam().name);
    EXPECT_EQ(parts.base, GetParam().base);
    EXPECT_EQ(parts.modifiers, GetParam().modifiers);
}

INSTANTIATE_TEST_SUITE_P(
    Names, LineNameSplit,
    ::testing::Values(SplitCase{"Fried Kwetiau (Spicy lv 1, No onion)", "Fried Kwetiau", {"Spicy lv 1", "No onion"}},
                      SplitCase{"Orange Juice", "Orange Juice", {}}, SplitCase{"Odd ) name (", "Odd ) name (", {}},
                      SplitCase{"Nasi (Extra (large), Pedas)", "Nasi", {"Extra (large)", "Pedas"}},
                      SplitCase{"[RETUR] Es Teh (Less sugar)", "[RETUR] Es Teh", {"Less sugar"}}));

// Collects console warnings while alive.
class WarningLog {
public:
    WarningLog()
    {
        // Clears the shared list and keeps the previous handler for the destructor to restore. The
        // state is static because a Qt message handler is a plain function with no object to
        // reach.
        s_messages.clear();
        s_previous = qInstallMessageHandler(&WarningLog::handle);
    }
    ~WarningLog() { qInstallMessageHandler(s_previous); }
    const QStringList& messages() const { return s_messages; }

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        // Only warnings are collected; other messages are dropped while the log is alive, not
        // passed on to the previous handler.
        if (type == QtWarningMsg) s_messages.append(message);
    }
    static inline QStringList s_messages;
    static inline QtMessageHandler s_previous = nullptr;
};

Json rowWith(const char* key, Json value)
{
    Json row = Json::parse(kTransactionRow);
    row[key] = std::move(value);
    return row;
}

TEST(TransactionRows, SkipsUnreadableRowsWithAWarningAndKeepsTheOrder)
{
    Json first = rowWith("id", 1);
    first["items"] = Json::array({Json::parse(kItemRow), Json::parse(kItemRow)});
    Json missingTime = rowWith("id", 2);
    missingTime.erase("created_at");
    Json badLine = rowWith("id", 3);
    badLine["items"] = Json::array({Json::parse(kItemRow), Json::parse(R"({"quantity":1})")});
    Json notAnObjectLine = rowWith("id", 4);
    notAnObjectLine["items"] = Json::array({5});
    Json emptyItems = rowWith("id", 5);
    emptyItems["items"] = Json::array();
    Json noId = rowWith("id", nullptr);
    // Ids 1 and 5 and the row without an id are kept. The row without created_at, the text row,
    // and the two rows whose items hold an incomplete line or a non-object are each skipped with
    // one warning, four in all, so a single bad line drops its whole row.
    const Json data = Json::array({first, missingTime, "text row", badLine, notAnObjectLine, emptyItems, noId});

    WarningLog log;
    const std::vector<Transaction> rows = readTransactionRows(data);

    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].id, 1);
    ASSERT_EQ(rows[0].items.size(), 2u);
    // Texts shared between rows and lines read as their own values.
    EXPECT_EQ(rows[0].items[1].menuName, "Es Teh (Less sugar)");
    // rows[1] is the id 5 row, because the skipped rows before it leave no gap.
    EXPECT_EQ(rows[1].status, "Siap");
    EXPECT_EQ(rows[1].paymentMethod, "QRIS");
    EXPECT_EQ(rows[1].tableNumber, "Meja 1");
    // An empty "items" leaves the lines to be fetched by id; without an id there is nothing to fetch.
    EXPECT_EQ(rows[1].id, 5);
    EXPECT_TRUE(rows[1].items.empty());
    EXPECT_FALSE(rows[2].id.has_value());
    EXPECT_TRUE(rows[2].items.empty());
    EXPECT_EQ(log.messages().size(), 4);
    // The warning names the row and the key, never the row's values.
    EXPECT_FALSE(log.messages().join('\n').contains("Budi"));
}

TEST(TransactionRows, NullIsEmptyAndANonListFails)
{
    // A null list is no rows, while an object or a string fails as a whole instead of being
    // skipped like a bad row.
    EXPECT_TRUE(readTransactionRows(Json(nullptr)).empty());
    EXPECT_TRUE(readTransactionRows(Json::array()).empty());
    EXPECT_THROW(readTransactionRows(Json::object()), FormatError);
    EXPECT_THROW(readTransactionRows(Json("rows")), FormatError);
}

TEST(TransactionItems, NullIsNoneAndAnythingButAListOfObjectsFails)
{
    // Read on its own, an item list is strict: a non-object entry throws FormatError, whereas
    // inside readTransactionRows it only drops its row with a warning.
    EXPECT_TRUE(readTransactionItems(Json(nullptr)).empty());
    EXPECT_EQ(readTransactionItems(Json::array({Json::parse(kItemRow)})).size(), 1u);
    EXPECT_THROW(readTransactionItems(Json::object()), FormatError);
    EXPECT_THROW(readTransactionItems(Json::array({1})), FormatError);
}

} // namespace
