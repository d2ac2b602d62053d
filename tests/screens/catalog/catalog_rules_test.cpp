// The catalog's rules without widgets: the menu filter, cost of goods, the item a save sends, the
// stock requests and the history's texts.
#include "screens/catalog/add_menu_rules.h"
#include "screens/catalog/menu_item_list_rules.h"
#include "screens/catalog/stock_history_rules.h"
#include "screens/catalog/stock_management_rules.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Every item gets id 1, so the tests tell items apart by their index in the input list or by name,
// and the stock requests built from these items all start with 1.
MenuItem item(const char* name, const char* category, bool track = false, int stock = 0, int threshold = 5)
{
    MenuItem m;
    m.id = 1;
    m.name = QString::fromUtf8(name);
    m.category = QString::fromUtf8(category);
    m.trackStock = track;
    m.stock = stock;
    m.lowStockAlert = threshold;
    return m;
}

// ---- Menu list ----

struct FilterCase {
    // The search text, the chip label and the indexes into the input list that the filter is
    // expected to return, in input order.
    const char* search;
    const char* chip;
    std::vector<int> shown;
};

class MenuFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(MenuFilter, MatchesNameAndChipLowerCased)
{
    // Each item stores its category differently: "food" and "drink" as stored raw values,
    // "minuman" in lower case and "Snack" outside both groups. "Pisang Makanan" carries the word
    // of a category in its name, so a name search for "makanan" can be told apart from a category
    // match.
    const std::vector<MenuItem> items{item("Nasi Goreng", "food"), item("Es Teh", "drink"),
                                      item("Kopi Susu", "minuman"), item("Pisang Makanan", "Snack")};
    // filterMenuList returns indexes rather than items, so the expected vectors read as positions
    // in the list above.
    EXPECT_EQ(filterMenuList(items, QString::fromUtf8(GetParam().search), QString::fromUtf8(GetParam().chip)),
              GetParam().shown);
}

// Traced on the items above, chip "Makanan" keeps only index 0 ("food"), and "Minuman" keeps 1
// ("drink") and 2 ("minuman"). Index 3 ("Snack") shows only under "Semua". Chip "food" matches
// nothing, so the chip is compared with the mapped label and not with the raw stored value.
INSTANTIATE_TEST_SUITE_P(
    Cases, MenuFilter,
    ::testing::Values(FilterCase{"", "Semua", {0, 1, 2, 3}},
                      // "food" and "drink" count as Makanan and Minuman; letter case does not matter.
                      FilterCase{"", "Makanan", {0}}, FilterCase{"", "Minuman", {1, 2}},
                      FilterCase{"", "MINUMAN", {1, 2}},
                      // Names only, never categories; both must match; the text is not trimmed.
                      FilterCase{"makanan", "Semua", {3}}, FilterCase{"TEH", "Minuman", {1}},
                      FilterCase{"teh", "Makanan", {}}, FilterCase{"teh ", "Semua", {}}, FilterCase{"", "food", {}}));

TEST(MenuListRules, ChipsFollowTheCategoriesAndBadgesTheStockRule)
{
    // The second category has a number as its name and the third has no name. The expected chips
    // are "5" and an empty string for them, after the leading "Semua".
    const std::vector<Json> categories{Json{{"id", 1}, {"name", "Kopi"}}, Json{{"id", 2}, {"name", 5}},
                                       Json{{"id", 3}}};
    EXPECT_EQ(menuListChips(categories), (QStringList{"Semua", "Kopi", "5", ""}));
    // An untracked item gets no badge whatever its stock.
    EXPECT_FALSE(stockBadge(item("A", "x", false, 0)));
    EXPECT_EQ(stockBadge(item("A", "x", true, 0))->text, QStringLiteral("Stok Habis"));
    // Zero and negative stock both count as sold out.
    EXPECT_EQ(stockBadge(item("A", "x", true, -2))->text, QStringLiteral("Stok Habis"));
    // With stock 5 and threshold 5 the badge is already "Menipis", so the low-stock bound includes
    // the threshold itself, while 6 shows the plain count.
    EXPECT_EQ(stockBadge(item("A", "x", true, 5, 5))->text, QStringLiteral("Menipis (5)"));
    EXPECT_EQ(stockBadge(item("A", "x", true, 6, 5))->text, QStringLiteral("Stok: 6"));
}

// ---- Editor ----

Ingredient ingredient(int id, double price, const char* unit = "kg")
{
    // Builds an ingredient named "Bahan <id>" with the given price per unit; the unit defaults to
    // kilograms.
    Ingredient i;
    i.id = id;
    i.name = QStringLiteral("Bahan %1").arg(id);
    i.price = price;
    i.unit = QString::fromUtf8(unit);
    return i;
}

struct HppCase {
    // The servings as typed text and the expected cost per serving.
    const char* servings;
    double perServing;
};

class Hpp : public ::testing::TestWithParam<HppCase> {};

TEST_P(Hpp, DividesTheRecipeByWholeServings)
{
    // The same ingredient twice counts twice: 2 × 15000 × 0.5 + 4000 × 1 = 19000.
    const std::vector<RecipeIngredient> lines{{ingredient(1, 15000), 0.5},
                                              {ingredient(2, 4000), 1},
                                              {ingredient(1, 15000), 0.5}};
    // The total ignores the servings and simply adds price × quantity over every line, duplicates
    // included.
    EXPECT_DOUBLE_EQ(calculateTotalHpp(lines), 19000);
    const double perServing = calculateHppPerServing(calculateTotalHpp(lines), QString::fromUtf8(GetParam().servings));
    // Servings that are empty or zero must give a finite number, so a division by zero must not
    // leak into the result.
    EXPECT_TRUE(std::isfinite(perServing));
    EXPECT_DOUBLE_EQ(perServing, GetParam().perServing);
}

// "4" and " 4 " give 19000 / 4 = 4750, so the text is trimmed. "2.5" gives the undivided 19000,
// the result for a count that is not whole. Empty, zero and negative servings give 0.
INSTANTIATE_TEST_SUITE_P(Servings, Hpp,
                         ::testing::Values(HppCase{"", 0}, HppCase{"4", 4750}, HppCase{"2.5", 19000},
                                           HppCase{" 4 ", 4750}, HppCase{"0", 0}, HppCase{"-2", 0}));

TEST(EditorTexts, IngredientOptionsAndQuantities)
{
    // The price 15000.4 is shown rounded to whole rupiah with a dot between thousands, followed by
    // the unit.
    EXPECT_EQ(ingredientOptionText(ingredient(1, 15000.4)), QStringLiteral("Bahan 1 (Rp15.000/kg)"));
    // A whole quantity prints without decimals ("2"), while 0.25 keeps its fraction.
    EXPECT_EQ(recipeQuantityText({ingredient(1, 1, "liter"), 2}), QStringLiteral("2 liter"));
    EXPECT_EQ(recipeQuantityText({ingredient(1, 1, "g"), 0.25}), QStringLiteral("0.25 g"));
}

struct CategoryCase {
    // The category names loaded for the account, the item's stored category if it has one, and the
    // expected options and selection.
    QStringList loaded;
    std::optional<QString> itemCategory;
    QStringList options;
    QString selected;
};

class Categories : public ::testing::TestWithParam<CategoryCase> {};

TEST_P(Categories, OffersTheAccountsNamesAndSelectsByTheItem)
{
    const auto choice = categoryChoice(GetParam().loaded, GetParam().itemCategory);
    EXPECT_EQ(choice.options, GetParam().options);
    EXPECT_EQ(choice.selected, GetParam().selected);
}

// With nothing loaded, the defaults Makanan and Minuman are offered. Loaded names are offered as
// they are, and the first is selected unless "Makanan" is among them. An item's "food" adds
// Makanan when it is missing. Its "drink" is not duplicated when Minuman is already there. An
// unknown "Snack" is appended and selected.
INSTANTIATE_TEST_SUITE_P(
    Cases, Categories,
    ::testing::Values(CategoryCase{{}, std::nullopt, {"Makanan", "Minuman"}, "Makanan"},
                      CategoryCase{{"Kopi", "Teh"}, std::nullopt, {"Kopi", "Teh"}, "Kopi"},
                      CategoryCase{{"Kopi", "Makanan"}, std::nullopt, {"Kopi", "Makanan"}, "Makanan"},
                      CategoryCase{{"Kopi"}, QStringLiteral("food"), {"Kopi", "Makanan"}, "Makanan"},
                      CategoryCase{{"Minuman"}, QStringLiteral("drink"), {"Minuman"}, "Minuman"},
                      CategoryCase{{}, QStringLiteral("Snack"), {"Makanan", "Minuman", "Snack"}, "Snack"}));

MenuFormSnapshot directForm()
{
    // A valid direct-priced form that the error and stock tests start from and break one field at
    // a time. The name has spaces around it, and the buy price "15.000" is later read with the dot
    // as a decimal point, so it becomes 15.0.
    MenuFormSnapshot form;
    form.userId = 7;
    form.name = QStringLiteral(" Nasi Goreng ");
    form.category = QStringLiteral("Makanan");
    form.buyPrice = QStringLiteral("15.000");
    form.sellPrice = QStringLiteral("25000");
    form.stockEnabled = true;
    form.trackStock = true;
    form.stockText = QStringLiteral("10");
    form.lowStockAlertText = QStringLiteral("3");
    form.filledStock = 10;
    return form;
}

// A fixed clock, so that created_at in the dumped item is always the same text.
const QDateTime kNow(QDate(2025, 3, 1), QTime(10, 0));

TEST(SaveBuild, ANewDirectItemCarriesTheTableOfTheForm)
{
    // No stored stock is passed, which is the path for a new item.
    const auto build = buildMenuItemForSave(directForm(), std::nullopt, kNow);
    ASSERT_TRUE(build.item);
    // The whole map sent to the back end. The name is trimmed, "15.000" becomes 15.0, the recipe
    // fields are null for a direct price, the flags are sent as 1, and the stock is the typed 10
    // and not filledStock.
    EXPECT_EQ(build.item->toMap().dump(),
              R"({"user_id":7,"name":"Nasi Goreng","category":"Makanan","price_method":"direct","buy_price":15.0,)"
              R"("sell_price":25000.0,"servings":null,"calculated_hpp":null,"sell_price_per_serving":null,)"
              R"("image_path":null,"created_at":"2025-03-01T10:00:00.000","track_stock":1,"stock":10,)"
              R"("low_stock_alert":3,"is_available":1})");
    // A new item carries its stock inside the item itself, so no separate adjustment is planned.
    EXPECT_FALSE(build.stockAdjustment);
}

TEST(SaveBuild, ARecipeItemStoresItsCostPerServing)
{
    auto form = directForm();
    form.priceMethod = QStringLiteral("recipe");
    form.buyPrice = form.sellPrice = QString();
    form.servings = QStringLiteral(" 4 ");
    form.sellPricePerServing = QStringLiteral("12000");
    // 15000 × 0.5 + 4000 × 1 = 11500 in total. Over the trimmed " 4 " servings that gives 2875 per
    // serving, the expected calculatedHpp.
    form.recipe = {{ingredient(1, 15000), 0.5}, {ingredient(2, 4000), 1}};
    const auto build = buildMenuItemForSave(form, std::nullopt, kNow);
    ASSERT_TRUE(build.item);
    EXPECT_EQ(build.item->servings, 4);
    EXPECT_EQ(build.item->calculatedHpp, 2875.0);
    EXPECT_EQ(build.item->sellPricePerServing, 12000.0);
    // A recipe item sends no buy price at all, rather than an empty or zero one.
    EXPECT_FALSE(build.item->buyPrice);
}

struct ErrorCase {
    // The name becomes the generated test name, change breaks the base form, and field and message
    // are the single error expected.
    const char* name;
    std::function<void(MenuFormSnapshot&)> change;
    MenuField field;
    const char* message;
};

class SaveFieldErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(SaveFieldErrors, StopTheSaveWithAMessageOnTheField)
{
    auto form = directForm();
    GetParam().change(form);
    const auto build = buildMenuItemForSave(form, std::nullopt, kNow);
    EXPECT_FALSE(build.item);
    // Exactly one error, so each change must break only its own field.
    ASSERT_EQ(build.errors.size(), 1u);
    EXPECT_EQ(build.errors.begin()->first, GetParam().field);
    EXPECT_EQ(build.errors.begin()->second, QString::fromUtf8(GetParam().message));
}

// Returns a change that switches the form to recipe pricing with the given servings and
// per-serving price. The captured pointers are string literals, so the lambda can outlive this
// call.
auto recipe(const char* servings, const char* sellPerServing)
{
    return [=](MenuFormSnapshot& f) {
        f.priceMethod = QStringLiteral("recipe");
        f.servings = QString::fromUtf8(servings);
        f.sellPricePerServing = QString::fromUtf8(sellPerServing);
    };
}

// An empty price is "required", but two spaces count as "not a number". Commas are refused. The
// limit is checked on the size of the number, so -6000000000 is refused just like 5000000000.5.
// Zero and fractional servings share one message, while empty servings are "required". "1O" ends
// in a letter O, not a zero.
INSTANTIATE_TEST_SUITE_P(
    Fields, SaveFieldErrors,
    ::testing::Values(
        ErrorCase{"empty_name", [](auto& f) { f.name.clear(); }, MenuField::Name, "Kolom ini wajib diisi"},
        ErrorCase{"empty_price", [](auto& f) { f.buyPrice.clear(); }, MenuField::BuyPrice, "Kolom ini wajib diisi"},
        ErrorCase{"blank_price", [](auto& f) { f.sellPrice = QStringLiteral("  "); }, MenuField::SellPrice,
                  "Harus berupa angka"},
        ErrorCase{"comma_price", [](auto& f) { f.sellPrice = QStringLiteral("25,5"); }, MenuField::SellPrice,
                  "Harus berupa angka"},
        // Beyond what the back end's sums hold: refused here, the typed price kept in the form.
        ErrorCase{"price_beyond_the_limit", [](auto& f) { f.sellPrice = QStringLiteral("5000000000.5"); },
                  MenuField::SellPrice, "Maksimal Rp 5.000.000.000"},
        ErrorCase{"negative_cost_beyond_the_limit", [](auto& f) { f.buyPrice = QStringLiteral("-6000000000"); },
                  MenuField::BuyPrice, "Maksimal Rp 5.000.000.000"},
        ErrorCase{"per_serving_far_beyond", recipe("1", "99999999999"), MenuField::SellPricePerServing,
                  "Maksimal Rp 5.000.000.000"},
        ErrorCase{"zero_servings", recipe("0", "1"), MenuField::Servings, "Isi jumlah porsi, bilangan bulat minimal 1"},
        ErrorCase{"part_servings", recipe("2.5", "1"), MenuField::Servings,
                  "Isi jumlah porsi, bilangan bulat minimal 1"},
        ErrorCase{"no_servings", recipe("", "1"), MenuField::Servings, "Kolom ini wajib diisi"},
        ErrorCase{"letters_per_serving", recipe("2", "abc"), MenuField::SellPricePerServing, "Harus berupa angka"},
        ErrorCase{"stock_letters", [](auto& f) { f.stockText = QStringLiteral("1O"); }, MenuField::StockAmount,
                  "Harus bilangan bulat"},
        ErrorCase{"threshold_decimal", [](auto& f) { f.lowStockAlertText = QStringLiteral("2.5"); },
                  MenuField::LowStockAlert, "Harus bilangan bulat"}),
    [](const auto& info) { return std::string(info.param.name); });

// A name of spaces alone passes and is sent trimmed to empty. A blank stock gives 0 rather than
// filledStock 4. An empty threshold gives 5.
TEST(SaveBuild, EmptiedStockFieldsGiveZeroAndFiveAndBlankNamesPass)
{
    auto form = directForm();
    form.name = QStringLiteral("   ");
    form.stockText = QStringLiteral(" ");
    form.lowStockAlertText = QString();
    form.filledStock = 4;
    const auto build = buildMenuItemForSave(form, std::nullopt, kNow);
    ASSERT_TRUE(build.item);
    EXPECT_EQ(build.item->name, QString());
    EXPECT_EQ(build.item->stock, 0);
    EXPECT_EQ(build.item->lowStockAlert, 5);
}

struct StockCase {
    // filled is the stock shown when the form was filled, the sent fields are what the item must
    // carry, and adjustment is the change planned before the update, if any.
    const char* name;
    bool stockEnabled;
    bool stored; // an existing item, freshly read with 7 in stock, tracked, threshold 2, unavailable
    const char* typed;
    int filled;
    int sentStock;
    bool sentTrack;
    int sentThreshold;
    bool sentAvailable;
    std::optional<int> adjustment;
};

class SaveStock : public ::testing::TestWithParam<StockCase> {};

TEST_P(SaveStock, NeverOverwritesTheStoredStockFromAStaleRead)
{
    const auto& c = GetParam();
    auto form = directForm();
    form.stockEnabled = c.stockEnabled;
    form.stockText = QString::fromUtf8(c.typed);
    form.filledStock = c.filled;
    std::optional<StoredStock> stored;
    if (c.stored) {
        form.id = 12;
        // Setting form.id and passing StoredStock turns the case into an update of an existing
        // item.
        stored = StoredStock{true, 7, 2, false};
    }
    const auto build = buildMenuItemForSave(form, stored, kNow);
    ASSERT_TRUE(build.item);
    EXPECT_EQ(build.item->stock, c.sentStock);
    EXPECT_EQ(build.item->trackStock, c.sentTrack);
    EXPECT_EQ(build.item->lowStockAlert, c.sentThreshold);
    EXPECT_EQ(build.item->isAvailable, c.sentAvailable);
    EXPECT_EQ(build.stockAdjustment, c.adjustment);
}

// From the cases below: when the typed stock equals the filled one, the stored 7 is sent.
// Otherwise an adjustment of typed minus stored is planned (12 − 7 = 5), and it is left out when
// that difference is zero. With the feature on, the item is sent available with the form's
// threshold 3, whatever was stored.
INSTANTIATE_TEST_SUITE_P(Cases, SaveStock,
                         ::testing::Values(
                             // A new item: as typed, or untracked 0 / 5 / available with the feature off.
                             StockCase{"new_on", true, false, "10", 0, 10, true, 3, true, std::nullopt},
                             StockCase{"new_off", false, false, "10", 0, 0, false, 5, true, std::nullopt},
                             // The feature off (a per-machine switch): the stored values stay.
                             StockCase{"stored_off", false, true, "10", 10, 7, true, 2, false, std::nullopt},
                             // Left as filled (10) while a sale brought it to 7: the sale stands.
                             StockCase{"untouched", true, true, "10", 10, 7, true, 3, true, std::nullopt},
                             // Typed 12: an adjustment of 12 - 7 first, then the update with 12.
                             StockCase{"typed", true, true, "12", 10, 12, true, 3, true, 5},
                             // A retry after the adjustment went through adjusts nothing twice.
                             StockCase{"retry", true, true, "7", 10, 7, true, 3, true, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ProgressCase {
    // The flags and counters of a save that stopped part way, and the line that must report them.
    MenuSaveProgress progress;
    const char* text;
};

class SaveProgressLine : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(SaveProgressLine, NamesWhatWasSaved)
{
    EXPECT_EQ(saveProgressText(GetParam().progress), QString::fromUtf8(GetParam().text));
}

// The first case has only the photo stored, so the menu itself is reported as unsaved. The third
// case has isRecipe false yet still reports the old recipe as not deleted, because
// oldRecipeCleared is false. The last shows the link counts once the old links are cleared.
INSTANTIATE_TEST_SUITE_P(
    Steps, SaveProgressLine,
    ::testing::Values(
        ProgressCase{{.photoUploaded = true},
                     "Menu belum tersimpan; foto sudah diunggah. Tekan Simpan lagi untuk menyelesaikan."},
        ProgressCase{{.itemStored = true,
                      .isRecipe = true,
                      .oldRecipeCleared = true,
                      .recipeLinesStored = 2,
                      .recipeLinesTotal = 5},
                     "Menu tersimpan; 2 dari 5 bahan resep tersimpan; varian belum tersimpan. Tekan Simpan lagi untuk "
                     "menyelesaikan."},
        ProgressCase{{.itemStored = true},
                     "Menu tersimpan; resep lama belum dihapus; varian belum tersimpan. Tekan Simpan "
                     "lagi untuk menyelesaikan."},
        ProgressCase{
            {.itemStored = true, .oldRecipeCleared = true, .linksCleared = true, .linksStored = 1, .linksTotal = 3},
            "Menu tersimpan; 1 dari 3 varian tersimpan. Tekan Simpan lagi untuk menyelesaikan."}));

// ---- Stock overview ----

TEST(StockOverviewRules, FilterAndCountsFollowTheRule)
{
    // Es Teh sits exactly at its threshold of 5, Kopi is above it, Roti is negative, Air is
    // untracked, and Jus has 1 in stock with threshold 0.
    const std::vector<MenuItem> items{item("Es Teh", "x", true, 5, 5), item("Kopi", "x", true, 6, 5),
                                      item("Roti", "x", true, -3, 5), item("Air", "x", false, 0, 5),
                                      item("Jus", "x", true, 1, 0)};
    EXPECT_EQ(filterStockItems(items, QString(), QStringLiteral("semua")), (std::vector<int>{0, 1, 2, 3, 4}));
    // "aktif" leaves out only the untracked Air.
    EXPECT_EQ(filterStockItems(items, QString(), QStringLiteral("aktif")), (std::vector<int>{0, 1, 2, 4}));
    EXPECT_EQ(filterStockItems(items, QString(), QStringLiteral("habis")), (std::vector<int>{2}));
    // Only Es Teh is low. Jus with 1 against threshold 0 is not, and the negative Roti counts as
    // out of stock instead.
    EXPECT_EQ(filterStockItems(items, QString(), QStringLiteral("menipis")), (std::vector<int>{0}));
    EXPECT_EQ(filterStockItems(items, QStringLiteral("KOPI"), QStringLiteral("semua")), (std::vector<int>{1}));
    // The search is case-insensitive (see KOPI above) but not trimmed, so "teh " finds nothing.
    EXPECT_EQ(filterStockItems(items, QStringLiteral("teh "), QStringLiteral("semua")), (std::vector<int>{}));
    const auto counts = stockCounts(items);
    EXPECT_EQ(counts.outOfStock, 1);
    EXPECT_EQ(counts.low, 1);
    EXPECT_EQ(statusStyle(StockStatus::Untracked).label, QStringLiteral("Tanpa Stok"));
}

TEST(StockOverviewRules, TheSwitchKeepsTheCurrentStock)
{
    // The request carries id 1, the new switch value, the unchanged stock and threshold, and a
    // last flag. That flag is false only where tracking turns on with 0 in stock. Turning tracking
    // off keeps even a negative stock of -2.
    EXPECT_EQ(trackingSwitchRequest(item("A", "x", false, 0, 3), true), (StockSettingsRequest{1, true, 0, 3, false}));
    EXPECT_EQ(trackingSwitchRequest(item("A", "x", false, 4, 3), true), (StockSettingsRequest{1, true, 4, 3, true}));
    EXPECT_EQ(trackingSwitchRequest(item("A", "x", true, -2, 3), false), (StockSettingsRequest{1, false, -2, 3, true}));
}

struct AdjustCase {
    // Whether the dialog adds or reduces, the typed amount and note, and the change expected, or
    // none when it is refused.
    bool add;
    const char* amount;
    const char* note;
    std::optional<StockChange> sent;
};

class AdjustDialog : public ::testing::TestWithParam<AdjustCase> {};

TEST_P(AdjustDialog, SendsWholeAmountsAboveZero)
{
    EXPECT_EQ(adjustRequest(GetParam().add, QString::fromUtf8(GetParam().amount), QString::fromUtf8(GetParam().note)),
              GetParam().sent);
}

// Adding 5 gives +5 "manual_add" with the note trimmed. Reducing 10 gives -10 "manual_reduce", and
// a blank note becomes no note. Zero, negative, fractional and non-numeric amounts are refused.
INSTANTIATE_TEST_SUITE_P(
    Amounts, AdjustDialog,
    ::testing::Values(AdjustCase{true, "5", "  restock  ", StockChange{5, "manual_add", QStringLiteral("restock")}},
                      AdjustCase{false, "10", "   ", StockChange{-10, "manual_reduce", std::nullopt}},
                      AdjustCase{true, "0", "", std::nullopt}, AdjustCase{true, "-2", "", std::nullopt},
                      AdjustCase{true, "1.5", "", std::nullopt}, AdjustCase{false, "abc", "", std::nullopt}));

struct SettingsCase {
    const char* name;
    int filled;  // the level the dialog was filled with
    int current; // the level read just before sending
    const char* typed;
    const char* threshold;
    std::optional<int> change;
    StockSettingsRequest settings;
};

class SettingsDialog : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsDialog, ReachesTheTypedLevelByAnAdjustment)
{
    const auto& c = GetParam();
    // The item's stock is the level just read and its threshold is 3. That threshold is what an
    // unreadable threshold text falls back to.
    const auto plan = settingsDialogRequests(item("A", "x", true, c.current, 3), c.filled, QString::fromUtf8(c.typed),
                                             QString::fromUtf8(c.threshold));
    // Only the amounts are compared here; reason and note are checked once below for any planned
    // change.
    EXPECT_EQ(plan.change ? std::optional(plan.change->amount) : std::nullopt, c.change);
    if (plan.change) {
        EXPECT_EQ(plan.change->reason, QStringLiteral("adjustment"));
        EXPECT_EQ(plan.change->note, QStringLiteral("Set manual via pengaturan"));
    }
    EXPECT_EQ(plan.settings, c.settings);
}

// "emptied" plans no change and keeps 5. "to_zero" plans 0 − 5 = -5 and clears the last flag.
// "to_negative" plans -2 − 3 = -5, with "x" falling back to threshold 3. "typed_after_sale" plans
// 12 − 8 = 4, which is measured from the current level, not the filled 10.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsDialog,
    ::testing::Values(SettingsCase{"unchanged", 5, 5, "5", "3", std::nullopt, {1, true, 5, 3, true}},
                      SettingsCase{"emptied", 5, 5, "", "4", std::nullopt, {1, true, 5, 4, true}},
                      SettingsCase{"to_zero", 5, 5, "0", "3", -5, {1, true, 0, 3, false}},
                      SettingsCase{"to_negative", 3, 3, "-2", "x", -5, {1, true, -2, 3, false}},
                      // A sale took 2 while the dialog was open: left as filled, the sale stands.
                      SettingsCase{"after_sale", 10, 8, "10", "3", std::nullopt, {1, true, 8, 3, true}},
                      SettingsCase{"typed_after_sale", 10, 8, "12", "3", 4, {1, true, 12, 3, true}}),
    [](const auto& info) { return std::string(info.param.name); });

// The difference was an int subtraction: extreme levels overflowed it. It is exact now, and a level
// or difference outside the back end's 32-bit range is refused with the field's message.
TEST(SettingsDialog, ExtremeLevelsAreExactOrRefused)
{
    struct Case {
        const char* typed;
        int current;
        std::optional<int> change; // none: refused
    };
    // 2147483647 − (−1) = 2147483648 is one above the largest int, so it is refused. The minimum
    // is written as -2147483647 - 1 because the literal 2147483648 does not fit in an int.
    const Case cases[] = {
        {"2147483647", 0, 2147483647},
        {"-2147483648", 0, -2147483647 - 1},
        {"2147483647", -1, std::nullopt}, // the difference needs 33 bits
        {"-2147483648", 1, std::nullopt},
        {"2147483648", 0, std::nullopt}, // the level itself does not fit
        {"-9223372036854775808", 5, std::nullopt},
        {"99999999999999999999", 5, std::nullopt}, // not even 64 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The filled level is 7 and no typed text equals it, so every case takes the adjustment
        // path. Its threshold "3" is valid.
        const auto plan = settingsDialogRequests(item("A", "x", true, c.current, 3), 7, QString::fromUtf8(c.typed),
                                                 "3");
        if (c.change) {
            ASSERT_FALSE(plan.refusal);
            ASSERT_TRUE(plan.change);
            EXPECT_EQ(plan.change->amount, *c.change);
        } else {
            EXPECT_EQ(plan.refusal, stockOutOfRangeMessage);
            EXPECT_FALSE(plan.change);
        }
    }
}

// ---- Stock history ----

Json entry(Json change, const char* reason = "manual_add")
{
    // A log entry with id 1, the given reason and change, and before and after levels of 0 that
    // tests overwrite as needed.
    return Json{
        {"id", 1}, {"reason", reason}, {"change_amount", std::move(change)}, {"stock_before", 0}, {"stock_after", 0}};
}

TEST(StockHistoryRules, SummaryCountsWholePartsOfAllEntries)
{
    // In: 5 + 1 = 6. Out: 3 + 2 = 5, where the sale counts as an outgoing entry like a manual
    // reduction.
    std::vector<Json> entries{entry(5), entry(-3, "sale"), entry(-2, "manual_reduce"), entry(1)};
    // The current level is read from the first entry's stock_after, here 11, so the first entry is
    // taken as the latest.
    entries.front()["stock_after"] = 11;
    const auto summary = stockSummary(entries);
    EXPECT_EQ(summary.current, 11);
    EXPECT_EQ(summary.totalIn, 6);
    EXPECT_EQ(summary.totalOut, 5);
    EXPECT_EQ(filterStockLog(entries, QStringLiteral("sale")).size(), 1u);
    EXPECT_EQ(filterStockLog(entries, QStringLiteral("reset")).size(), 0u);
    EXPECT_EQ(filterStockLog(entries, QStringLiteral("semua")).size(), 4u);

    // No entries give zeros rather than a failure.
    const auto empty = stockSummary({});
    EXPECT_EQ(empty.current, 0);
    EXPECT_EQ(empty.totalIn, 0);
    EXPECT_EQ(empty.totalOut, 0);

    Json fractional = entry(2.7);
    fractional["stock_after"] = 9.9;
    // Fractions are cut toward zero: 2.7 in counts 2 and 9.9 after shows 9. A null change counts
    // nothing.
    EXPECT_EQ(stockSummary({fractional}).totalIn, 2);
    EXPECT_EQ(stockSummary({fractional}).current, 9);
    EXPECT_EQ(stockSummary({entry(Json())}).totalIn, 0);
}

TEST(StockHistoryRules, ReasonsIdsAndTexts)
{
    EXPECT_EQ(reasonStyle(QStringLiteral("adjustment")).label, QStringLiteral("Penyesuaian"));
    // An unknown reason is shown as its raw value with the "history" icon.
    EXPECT_EQ(reasonStyle(QStringLiteral("opname")).label, QStringLiteral("opname"));
    EXPECT_EQ(reasonStyle(QStringLiteral("opname")).icon, QStringLiteral("history"));
    // Only numbers with a whole value that fits an int are taken as ids. 3.0 passes, while 3.5,
    // the text "3", null and 1e12 give none.
    for (const auto& [value, id] : std::vector<std::pair<Json, std::optional<int>>>{{Json(3), 3},
                                                                                    {Json(3.0), 3},
                                                                                    {Json(3.5), std::nullopt},
                                                                                    {Json("3"), std::nullopt},
                                                                                    {Json(nullptr), std::nullopt},
                                                                                    {Json(1e12), std::nullopt}})
        EXPECT_EQ(stockLogEntryId(Json{{"id", value}}), id) << value.dump();
    EXPECT_EQ(stockLogEntryId(Json::object()), std::nullopt);
    // Both the space-separated form and the ISO form with milliseconds and Z are read. The result
    // keeps hours and minutes, with an English month name.
    EXPECT_EQ(entryTimeText(Json{{"created_at", "2025-03-01 14:05:09"}}), QStringLiteral("01 Mar 2025, 14:05"));
    EXPECT_EQ(entryTimeText(Json{{"created_at", "2025-12-31T23:59:00.000Z"}}), QStringLiteral("31 Dec 2025, 23:59"));
    // Unparseable or missing times give an empty text.
    EXPECT_EQ(entryTimeText(Json{{"created_at", "kemarin"}}), QString());
    EXPECT_EQ(entryTimeText(Json::object()), QString());
}

TEST(StockHistoryRules, DeleteAnnouncesTheReverseOfTheChange)
{
    // correctionText is the negation of the change with an explicit sign, so zero shows as "+0",
    // while signedChangeText shows plain "0".
    EXPECT_EQ(signedChangeText(4), QStringLiteral("+4"));
    EXPECT_EQ(correctionText(4), QStringLiteral("-4"));
    EXPECT_EQ(signedChangeText(-3), QStringLiteral("-3"));
    EXPECT_EQ(correctionText(-3), QStringLiteral("+3"));
    EXPECT_EQ(signedChangeText(0), QStringLiteral("0"));
    EXPECT_EQ(correctionText(0), QStringLiteral("+0"));
}

struct EditCase {
    // The logged entry, the typed amount and note, whether the edit is accepted, and the change
    // and note it sends.
    Json entry;
    const char* amount;
    const char* note;
    bool accepted;
    std::optional<int> change;
    std::optional<QString> sentNote;
};

class HistoryEdit : public ::testing::TestWithParam<EditCase> {};

TEST_P(HistoryEdit, KeepsTheDirectionAndLocksSales)
{
    const auto& c = GetParam();
    const auto state = stockLogEditState(c.entry);
    const auto edit = stockLogEditRequest(state, QString::fromUtf8(c.amount), QString::fromUtf8(c.note));
    ASSERT_EQ(edit.has_value(), c.accepted);
    if (!edit) return;
    EXPECT_EQ(edit->changeAmount, c.change);
    EXPECT_EQ(edit->note, c.sentNote);
}

// For the outgoing -3, the typed 2 becomes -2, so the direction is kept. " 0 " is trimmed and
// allowed, and its note is trimmed too. Negative and non-numeric amounts are refused. The incoming
// 5 edited to 7 sends +7. For sales no amount is sent even when the field is empty; only the note
// is.
INSTANTIATE_TEST_SUITE_P(
    Cases, HistoryEdit,
    ::testing::Values(EditCase{entry(-3, "manual_reduce"), "2", "", true, -2, std::nullopt},
                      EditCase{entry(-3, "manual_reduce"), " 0 ", " rusak ", true, 0, QStringLiteral("rusak")},
                      EditCase{entry(-3, "manual_reduce"), "-1", "", false, std::nullopt, std::nullopt},
                      EditCase{entry(-3, "manual_reduce"), "dua", "", false, std::nullopt, std::nullopt},
                      EditCase{entry(5), "7", "", true, 7, std::nullopt},
                      EditCase{entry(-2, "sale"), "", "", true, std::nullopt, std::nullopt},
                      EditCase{entry(-2, "sale"), "", "pelanggan", true, std::nullopt, QStringLiteral("pelanggan")}));

TEST(HistoryEdit, StartsFromTheEntry)
{
    Json out = entry(-3, "manual_reduce");
    out["stock_before"] = 10;
    out["stock_after"] = 7;
    out["note"] = "rusak";
    const auto state = stockLogEditState(out);
    EXPECT_FALSE(state.incoming);
    // The amount field starts from the size of the change, "3" for -3, with the direction kept
    // apart in incoming.
    EXPECT_EQ(state.amountText, QStringLiteral("3"));
    EXPECT_EQ(state.before, 10);
    EXPECT_EQ(state.after, 7);
    EXPECT_EQ(state.note, QStringLiteral("rusak"));
    // A zero change counts as incoming.
    EXPECT_TRUE(stockLogEditState(entry(0)).incoming);
    EXPECT_TRUE(stockLogEditState(entry(-1, "sale")).isSale);
}

} // namespace
