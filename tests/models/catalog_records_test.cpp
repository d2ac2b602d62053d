/*
 * Checks how menu items, ingredients and recipe lines are read from and written to JSON rows, and
 * how a menu item's prices and stock status are worked out. Each reader table takes a valid base
 * row and changes or removes one key through patchedRow. expectRead then either expects
 * FormatError from fromMap or compares, as JSON text, what toMap writes back for that key. The
 * remaining tests build records with designated initialisers and check the chosen prices, the
 * order and form of the written keys, and the Untracked, OutOfStock, Low and Available outcomes of
 * stockStatus.
 */
#include "models/ingredient.h"
#include "models/menu_item.h"
#include "models/recipe.h"
#include "read_case.h"
#include "models/stock_status.h"

#include <gtest/gtest.h>

namespace {

// Base row for the menu item table: id and stock arrive as JSON text, is_available as 0 and the
// recipe price fields as null, so each case alters one key of an otherwise readable record.
const char* const kMenuItemRow = R"j({"id":"3","user_id":1,"branch_id":2,"name":"Es Teh","category":"Minuman",
  "price_method":"direct","buy_price":2000,"sell_price":5000,"servings":null,"calculated_hpp":null,
  "sell_price_per_serving":null,"image_path":null,"created_at":"2024-05-01T08:00:00","track_stock":1,
  "stock":"12","low_stock_alert":3,"is_available":0})j";

const char* const kIngredientRow = R"j({"id":5,"user_id":1,"name":"Gula","price":15000,"unit":"kg",
  "created_at":"2024-05-01T08:00:00"})j";

const char* const kRecipeRow = R"j({"id":1,"menu_item_id":"3","ingredient_id":5,"quantity":"0.25"})j";

class MenuItemRead : public ::testing::TestWithParam<ReadCase> {};
// Ids and counts are read from a number or from its text, but a number with a fraction part such
// as 3.0 fails. A missing or null id or branch_id is left out of the written map, while a missing
// user_id fails the read.
TEST_P(MenuItemRead, ReadsIdsFromTextAndFlagsLoosely)
{
    expectRead<MenuItem>(kMenuItemRow, GetParam(), [](const MenuItem& m) { return m.toMap(); });
}
// track_stock takes 1, "1" or true as on and anything else, even the text "true", as off. When
// absent, price_method is "direct", stock 0, low_stock_alert 5 and is_available 1, and a missing
// name or null category becomes "". name and image_path must be strings. Prices must be JSON
// numbers (text "2000" fails) and are written as doubles, so 5000 comes back as 5000.0. Stock may
// be negative: "-2" reads as -2.
INSTANTIATE_TEST_SUITE_P(
    Keys, MenuItemRead,
    ::testing::Values(
        ReadCase{"id", kAbsent, kLeftOut}, ReadCase{"id", "null", kLeftOut}, ReadCase{"id", R"("3")", "3"},
        ReadCase{"id", "3.0", kFails}, ReadCase{"branch_id", kAbsent, kLeftOut}, ReadCase{"branch_id", "2", "2"},
        ReadCase{"user_id", kAbsent, kFails}, ReadCase{"user_id", R"("1")", "1"}, ReadCase{"name", kAbsent, R"("")"},
        ReadCase{"name", "5", kFails}, ReadCase{"category", "null", R"("")"},
        ReadCase{"price_method", kAbsent, R"("direct")"}, ReadCase{"price_method", "1", kFails},
        ReadCase{"buy_price", R"("2000")", kFails}, ReadCase{"sell_price", "5000", "5000.0"},
        ReadCase{"sell_price", kAbsent, "null"}, ReadCase{"sell_price_per_serving", "7500.5", "7500.5"},
        ReadCase{"servings", R"("4")", "4"}, ReadCase{"servings", "4.0", kFails},
        ReadCase{"image_path", kAbsent, "null"}, ReadCase{"image_path", R"("http://x/a.png")", R"("http://x/a.png")"},
        ReadCase{"image_path", "5", kFails}, ReadCase{"track_stock", "1", "1"}, ReadCase{"track_stock", R"("1")", "1"},
        ReadCase{"track_stock", "true", "1"}, ReadCase{"track_stock", "0", "0"}, ReadCase{"track_stock", R"("0")", "0"},
        ReadCase{"track_stock", "false", "0"}, ReadCase{"track_stock", kAbsent, "0"},
        ReadCase{"track_stock", R"("true")", "0"}, ReadCase{"stock", kAbsent, "0"}, ReadCase{"stock", "12.0", kFails},
        ReadCase{"stock", R"("-2")", "-2"}, ReadCase{"low_stock_alert", kAbsent, "5"},
        ReadCase{"low_stock_alert", R"("x")", kFails}, ReadCase{"is_available", kAbsent, "1"},
        ReadCase{"is_available", "true", "1"}, ReadCase{"is_available", R"("0")", "0"}));

// Unlike the ingredient reader, a created_at that is not a date, is a number or is null never
// fails here; the item is stamped with the time of the read.
TEST(MenuItemRead, UnreadableCreationTimeReadsAsNow)
{
    for (const char* value : {R"("kemarin")", "5", "null"}) {
        // Taken before each read and a second early, so a stamp made during fromMap lies at or
        // after it.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        const MenuItem item = MenuItem::fromMap(patchedRow(kMenuItemRow, {"created_at", value, nullptr}));
        EXPECT_GE(item.createdAt, before) << value;
    }
}

struct PriceCase {
    const char* priceMethod;
    std::optional<double> buyPrice, sellPrice, calculatedHpp, sellPricePerServing;
    double finalSellPrice, hpp;
};
class MenuItemPrices : public ::testing::TestWithParam<PriceCase> {};

// With "direct" the results come from sellPrice and buyPrice, each 0 when empty (15000/0 and
// 0/6000 in the first two rows). Any other method text uses sellPricePerServing and calculatedHpp,
// again 0 when empty, and ignores the direct fields.
TEST_P(MenuItemPrices, FollowThePriceMethod)
{
    const PriceCase& c = GetParam();
    MenuItem item{.userId = 1,
                  .name = "Nasi Goreng",
                  .priceMethod = c.priceMethod,
                  .buyPrice = c.buyPrice,
                  .sellPrice = c.sellPrice,
                  .calculatedHpp = c.calculatedHpp,
                  .sellPricePerServing = c.sellPricePerServing};
    EXPECT_EQ(item.finalSellPrice(), c.finalSellPrice);
    EXPECT_EQ(item.hpp(), c.hpp);
}

// Rows fill both field pairs where they can, so the expected numbers show which pair was used; the
// third row has only direct prices under "recipe" and gets 0 and 0.
INSTANTIATE_TEST_SUITE_P(Methods, MenuItemPrices,
                         ::testing::Values(PriceCase{"direct", std::nullopt, 15000.0, 3000.0, 8000.0, 15000, 0},
                                           PriceCase{"direct", 6000.0, std::nullopt, 3000.0, 8000.0, 0, 6000},
                                           PriceCase{"recipe", 6000.0, 15000.0, std::nullopt, std::nullopt, 0, 0},
                                           PriceCase{"recipe", 6000.0, 15000.0, 3000.5, 8000.0, 8000, 3000.5},
                                           // Only the exact text "direct" prices directly.
                                           PriceCase{"Direct", 6000.0, 15000.0, 3000.0, 8000.0, 8000, 3000}));

// Every field is written, with empty optionals as null, bools as 1 or 0 and created_at with
// milliseconds. Only id and branch_id are dropped when empty; once set they take the first and
// third places.
TEST(MenuItemMap, LeavesOutIdAndBranchOnlyWhenNone)
{
    MenuItem item{.userId = 1,
                  .name = "Es Teh",
                  .category = "Minuman",
                  .sellPrice = 5000,
                  .createdAt = QDateTime(QDate(2024, 5, 1), QTime(8, 0)),
                  .trackStock = true,
                  .stock = 4};
    EXPECT_EQ(item.toMap().dump(),
              R"({"user_id":1,"name":"Es Teh","category":"Minuman","price_method":"direct","buy_price":null,)"
              R"("sell_price":5000.0,"servings":null,"calculated_hpp":null,"sell_price_per_serving":null,)"
              R"("image_path":null,"created_at":"2024-05-01T08:00:00.000","track_stock":1,"stock":4,)"
              R"("low_stock_alert":5,"is_available":1})");
    item.id = 3;
    item.branchId = 2;
    EXPECT_EQ(keysOf(item.toMap()),
              (std::vector<std::string>{"id", "user_id", "branch_id", "name", "category", "price_method", "buy_price",
                                        "sell_price", "servings", "calculated_hpp", "sell_price_per_serving",
                                        "image_path", "created_at", "track_stock", "stock", "low_stock_alert",
                                        "is_available"}));
}

class IngredientRead : public ::testing::TestWithParam<ReadCase> {};
// This reader is strict where the menu item one is loose: an id or price given as text, a
// fractional user_id, a missing unit and a null name all fail. Only a missing price defaults, to
// 0.0.
TEST_P(IngredientRead, ChecksTypesStrictly)
{
    expectRead<Ingredient>(kIngredientRow, GetParam(), [](const Ingredient& i) { return i.toMap(); });
}
INSTANTIATE_TEST_SUITE_P(Keys, IngredientRead,
                         ::testing::Values(ReadCase{"price", kAbsent, "0.0"}, ReadCase{"price", "15000", "15000.0"},
                                           ReadCase{"price", R"("15000")", kFails}, ReadCase{"unit", kAbsent, kFails},
                                           ReadCase{"name", "null", kFails}, ReadCase{"id", R"("5")", kFails},
                                           ReadCase{"user_id", "1.0", kFails},
                                           ReadCase{"created_at", R"("kemarin")", kFails},
                                           ReadCase{"created_at", "5", kFails}));

// A missing created_at reads as the current time, while a present one that is unreadable or a
// number fails, as the table above expects.
TEST(IngredientRead, MissingCreationTimeReadsAsNow)
{
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    EXPECT_GE(Ingredient::fromMap(patchedRow(kIngredientRow, {"created_at", kAbsent, nullptr})).createdAt, before);
}

class RecipeRead : public ::testing::TestWithParam<ReadCase> {};
// Quantity is read from a number or from numeric text and written as a double ("0.25" gives 0.25,
// 2 gives 2.0). Non-numeric text, the text "NaN" and a bool fail, and a missing quantity reads as
// 0.0. Unlike a menu item, a missing recipe id is written back as null rather than left out.
TEST_P(RecipeRead, ReadsIdsAndQuantityFromText)
{
    expectRead<Recipe>(kRecipeRow, GetParam(), [](const Recipe& r) { return r.toMap(); });
}
INSTANTIATE_TEST_SUITE_P(
    Keys, RecipeRead,
    ::testing::Values(ReadCase{"quantity", R"("0.25")", "0.25"}, ReadCase{"quantity", kAbsent, "0.0"},
                      ReadCase{"quantity", "2", "2.0"}, ReadCase{"quantity", R"("abc")", kFails},
                      ReadCase{"quantity", R"("NaN")", kFails}, ReadCase{"quantity", "true", kFails},
                      ReadCase{"menu_item_id", kAbsent, kFails}, ReadCase{"menu_item_id", R"("3")", "3"},
                      ReadCase{"ingredient_id", "5.0", kFails}, ReadCase{"id", R"("1")", "1"},
                      ReadCase{"id", kAbsent, "null"}));

// Whole-valued quantities and prices are written with .0 because they are doubles, and a recipe
// without an id still writes "id":null.
TEST(CatalogMaps, WriteTheirKeysInOrder)
{
    const Recipe recipe{.menuItemId = 3, .ingredientId = 5, .quantity = 1};
    EXPECT_EQ(recipe.toMap().dump(), R"({"id":null,"menu_item_id":3,"ingredient_id":5,"quantity":1.0})");
    const Ingredient sugar{.id = 5,
                           .userId = 1,
                           .name = "Gula",
                           .price = 15000,
                           .unit = "kg",
                           .createdAt = QDateTime(QDate(2024, 5, 1), QTime(8, 0))};
    EXPECT_EQ(sugar.toMap().dump(), R"({"id":5,"user_id":1,"name":"Gula","price":15000.0,"unit":"kg",)"
                                    R"("created_at":"2024-05-01T08:00:00.000"})");
}

struct StockCase {
    bool track;
    int stock;
    int threshold;
    StockStatus status;
};

class StockRule : public ::testing::TestWithParam<StockCase> {};

// Tracking is checked first, so an untracked item is Untracked even at -3. Then stock at or below
// 0 is OutOfStock, and then stock at or below the threshold is Low: 5 of 5 is Low, 6 of 5 is
// Available.
TEST_P(StockRule, TracksFirstThenOutOfStockThenAboveTheThreshold)
{
    const auto& c = GetParam();
    MenuItem item;
    item.trackStock = c.track;
    item.stock = c.stock;
    item.lowStockAlert = c.threshold;
    item.isAvailable = false; // takes no part in the rule
    EXPECT_EQ(stockStatus(item), c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StockRule,
    ::testing::Values(StockCase{false, 0, 5, StockStatus::Untracked}, StockCase{false, -3, 5, StockStatus::Untracked},
                      StockCase{true, 0, 5, StockStatus::OutOfStock}, StockCase{true, -3, 5, StockStatus::OutOfStock},
                      StockCase{true, 5, 5, StockStatus::Low}, StockCase{true, 1, 5, StockStatus::Low},
                      StockCase{true, 6, 5, StockStatus::Available},
                      // A threshold of 0 or below: never low.
                      StockCase{true, 1, 0, StockStatus::Available}));

} // namespace
