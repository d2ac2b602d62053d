#pragma once

// The menu item editor without its widgets: cost of goods, the category choice, the item a save
// sends and what a save that stopped half-way has stored.

#include "models/ingredient.h"
#include "models/menu_item.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

// The two price methods the editor offers; a stored item may hold another.
namespace PriceMethod {
inline const QString direct = QStringLiteral("direct");
inline const QString recipe = QStringLiteral("recipe");
} // namespace PriceMethod

// One recipe line of the editor: the ingredient and how much of it, in its unit.
struct RecipeIngredient {
    Ingredient ingredient;
    double quantity = 0;
};

// The sum of price × quantity over the lines; an ingredient in two lines counts twice.
double calculateTotalHpp(const std::vector<RecipeIngredient>& lines);
// The cost of one serving: 0 for an empty servings text and for servings below 1 (a save refuses
// them); the total itself when the text is not a whole number (2.5).
double calculateHppPerServing(double totalHpp, const QString& servingsText);

// "Gula (Rp15.000/kg)": an ingredient in the recipe-line drop-down.
QString ingredientOptionText(const Ingredient& ingredient);
// "0.25 kg": a recipe line's quantity.
QString recipeQuantityText(const RecipeIngredient& line);

// The category drop-down after the load: the account's names in the order received (the two
// defaults "Makanan" and "Minuman" when it has none). A new item selects "Makanan" when offered,
// else the first option; an existing item selects its own category ("food" and "drink" read as
// "Makanan" and "Minuman"), appended when it is not among the options.
struct CategoryChoice {
    QStringList options;
    QString selected;
};
CategoryChoice categoryChoice(const QStringList& loadedNames, const std::optional<QString>& itemCategory);

enum class MenuField { Name, BuyPrice, SellPrice, Servings, SellPricePerServing, StockAmount, LowStockAlert };

inline const QString requiredFieldMessage = QStringLiteral("Kolom ini wajib diisi");

// The form as it stood when the save began.
struct MenuFormSnapshot {
    std::optional<int> id; // the stored item, also one that an earlier attempt created
    int userId = 0;
    QString name;
    QString category;
    QString priceMethod = QStringLiteral("direct");
    QString buyPrice;
    QString sellPrice;
    QString servings;
    QString sellPricePerServing;
    std::vector<RecipeIngredient> recipe;
    std::optional<QString> photo;
    bool stockEnabled = false;
    bool trackStock = false;
    QString stockText;
    QString lowStockAlertText = QStringLiteral("5");
    int filledStock = 0; // what the stock field held when the form was filled
    bool available = true;
};

// An item's stock fields as the back end holds them right now.
struct StoredStock {
    bool trackStock = false;
    int stock = 0;
    int lowStockAlert = 5;
    bool isAvailable = true;
};

struct MenuSaveBuild {
    std::optional<MenuItem> item;       // none while a field is in error
    std::optional<int> stockAdjustment; // sent with reason "adjustment" before the update
    std::map<MenuField, QString> errors;
};

// The item a save sends. Field errors: an empty required field; a price that does not read as a
// number (blanks only included); with "recipe", servings that are not a whole number of at least
// 1; a stock amount or threshold that holds more than blanks and is not a whole number (emptied
// they give 0 and 5). Stock: a new item takes the typed values, or untracked 0, 5 and available
// when the stock feature is off. A stored item (`stored` is its fresh read) keeps its stored
// values when the feature is off; when it is on, an amount the user left as filled keeps the
// stored stock (sales made meanwhile stand), and a changed one is reached by an adjustment of
// typed − stored before the update, which also carries the typed amount.
MenuSaveBuild buildMenuItemForSave(const MenuFormSnapshot& form, const std::optional<StoredStock>& stored,
                                   const QDateTime& now);

// How far a save got, for the line under a failed one.
struct MenuSaveProgress {
    bool photoUploaded = false;
    bool itemStored = false;
    bool isRecipe = false;
    bool oldRecipeCleared = false; // an update deletes the old lines first
    int recipeLinesStored = 0;
    int recipeLinesTotal = 0;
    bool linksSkipped = false; // the links could not be read: the save leaves them alone
    bool linksCleared = false;
    int linksStored = 0;
    int linksTotal = 0;
};
// "Menu tersimpan; 2 dari 5 bahan resep tersimpan; varian belum tersimpan. Tekan Simpan lagi
// untuk menyelesaikan."
QString saveProgressText(const MenuSaveProgress& progress);
