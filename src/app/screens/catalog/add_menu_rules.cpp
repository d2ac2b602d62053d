/*
 * Holds the menu editor's rules, which work on plain values instead of widgets. They sum the cost
 * of goods from recipe lines, build the category drop-down's options and selection, and turn a
 * form snapshot into the item a save sends, along with its field errors and any stock adjustment.
 * They also word how far a failed save got. The screen snapshots its form and passes it in, and
 * the save chain hands back a MenuSaveProgress for the last function. Errors collect in a map
 * keyed by MenuField, so every faulty field is reported at once.
 */
#include "screens/catalog/add_menu_rules.h"

#include "screens/catalog/menu_item_list_rules.h"
#include "utils/format.h"

#include <limits>

namespace {

const QString numberMessage = QStringLiteral("Harus berupa angka");
const QString wholeNumberMessage = QStringLiteral("Harus bilangan bulat");
const QString servingsMessage = QStringLiteral("Isi jumlah porsi, bilangan bulat minimal 1");

std::optional<int> asInt(std::optional<long long> value)
{
    // A parsed value outside int's range counts as not a number. For example, 3000000000 gives no
    // value, and in a stock field that means the whole-number error.
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*value);
}

// A required price: empty is "required", anything else must read as a number.
std::optional<double> readPrice(const QString& text, MenuField field, std::map<MenuField, QString>& errors)
{
    if (text.isEmpty()) {
        errors[field] = requiredFieldMessage;
        return std::nullopt;
    }
    const auto value = parseNumber(text);
    if (!value) errors[field] = numberMessage;
    else if (!withinAmountLimit(*value)) errors[field] = amountLimitMessage();
    // The value comes back even when it is over the limit. The error entry alone keeps the item
    // from being built.
    return value;
}

// A stock field: blanks give the fallback, anything else must be a whole number.
int readStockField(const QString& text, int fallback, MenuField field, std::map<MenuField, QString>& errors)
{
    // Here, whitespace alone counts as blank, whereas readPrice only treats a truly empty text as
    // missing.
    if (text.trimmed().isEmpty()) return fallback;
    const auto value = asInt(parseWholeNumber(text));
    if (!value) errors[field] = wholeNumberMessage;
    // On bad input the fallback is returned, but the recorded error still blocks the build.
    return value.value_or(fallback);
}

} // namespace

double calculateTotalHpp(const std::vector<RecipeIngredient>& lines)
{
    double total = 0;
    // The cost is each line's price times its quantity. For example, 0.25 kg at 15000 plus 2 pcs
    // at 500 gives 3750 + 1000 = 4750.
    for (const RecipeIngredient& line : lines) total += line.ingredient.price * line.quantity;
    return total;
}

double calculateHppPerServing(double totalHpp, const QString& servingsText)
{
    // With a total of 4750, the servings text "4" gives 1187.5. The text "2.5" fails the
    // whole-number parse and gives 4750, while "0" or "-1" gives 0.
    if (servingsText.isEmpty()) return 0;
    const auto servings = parseWholeNumber(servingsText);
    if (!servings) return totalHpp;
    if (*servings < 1) return 0;
    return totalHpp / static_cast<double>(*servings);
}

QString ingredientOptionText(const Ingredient& ingredient)
{
    return ingredient.name + QStringLiteral(" (Rp") + formatNumber(ingredient.price) + QLatin1Char('/')
           + ingredient.unit + QLatin1Char(')');
}

QString recipeQuantityText(const RecipeIngredient& line)
{
    return formatQuantity(line.quantity) + QLatin1Char(' ') + line.ingredient.unit;
}

CategoryChoice categoryChoice(const QStringList& loadedNames, const std::optional<QString>& itemCategory)
{
    CategoryChoice choice;
    choice.options = loadedNames.isEmpty() ? QStringList{QStringLiteral("Makanan"), QStringLiteral("Minuman")}
                                           : loadedNames;
    if (!itemCategory) {
        const QString preferred = QStringLiteral("Makanan");
        // The options are never empty here, because either the loaded names or the two defaults
        // fill them, so first() always has an item.
        choice.selected = choice.options.contains(preferred) ? preferred : choice.options.first();
        return choice;
    }
    choice.selected = displayCategory(*itemCategory);
    // A category that is not offered is appended at the end, so the item's own value stays
    // selectable.
    if (!choice.options.contains(choice.selected)) choice.options.append(choice.selected);
    return choice;
}

MenuSaveBuild buildMenuItemForSave(const MenuFormSnapshot& form, const std::optional<StoredStock>& stored,
                                   const QDateTime& now)
{
    MenuSaveBuild build;
    auto& errors = build.errors;
    if (form.name.isEmpty()) errors[MenuField::Name] = requiredFieldMessage;

    MenuItem item;
    item.id = form.id;
    item.userId = form.userId;
    item.name = form.name.trimmed();
    item.category = form.category;
    item.priceMethod = form.priceMethod;
    item.imagePath = form.photo;
    // The creation time is set to now for a new item and a stored one alike.
    item.createdAt = now;

    // Only "recipe" checks servings and the per-serving price. Any other method, including one the
    // editor does not offer, is checked through the direct buy and sell prices.
    if (form.priceMethod == QLatin1String("recipe")) {
        if (form.servings.isEmpty()) {
            errors[MenuField::Servings] = requiredFieldMessage;
        } else {
            const auto servings = asInt(parseWholeNumber(form.servings));
            // "0", "-2", "2.5" and values beyond int's range all give the servings message.
            if (!servings || *servings < 1) errors[MenuField::Servings] = servingsMessage;
            else item.servings = *servings;
        }
        item.sellPricePerServing = readPrice(form.sellPricePerServing, MenuField::SellPricePerServing, errors);
        item.calculatedHpp = calculateHppPerServing(calculateTotalHpp(form.recipe), form.servings);
    } else {
        item.buyPrice = readPrice(form.buyPrice, MenuField::BuyPrice, errors);
        item.sellPrice = readPrice(form.sellPrice, MenuField::SellPrice, errors);
    }

    // Hidden fields (tracking off) are not checked: they keep what they were filled with.
    const bool stockFieldsShown = form.stockEnabled && form.trackStock;
    // With the fields shown, a blank amount gives 0 and a non-whole one gives an error. With them
    // hidden, nothing is reported, and an unreadable text falls back to the filled stock.
    const int typedStock = stockFieldsShown ? readStockField(form.stockText, 0, MenuField::StockAmount, errors)
                                            : asInt(parseWholeNumber(form.stockText)).value_or(form.filledStock);
    // The threshold works the same way, but blank or unreadable falls back to 5.
    const int typedThreshold = stockFieldsShown
                                   ? readStockField(form.lowStockAlertText, 5, MenuField::LowStockAlert, errors)
                                   : asInt(parseWholeNumber(form.lowStockAlertText)).value_or(5);

    const bool storedItem = form.id.has_value();
    if (!form.stockEnabled) {
        if (storedItem && stored) {
            item.trackStock = stored->trackStock;
            item.stock = stored->stock;
            item.lowStockAlert = stored->lowStockAlert;
            item.isAvailable = stored->isAvailable;
        } else {
            item.trackStock = false;
            item.stock = 0;
            item.lowStockAlert = 5;
            item.isAvailable = true;
        }
    } else {
        item.trackStock = form.trackStock;
        item.lowStockAlert = typedThreshold;
        item.isAvailable = form.available;
        item.stock = typedStock;
        if (storedItem && stored) {
            // For example, with 10 filled, 7 stored (3 sold meanwhile) and 10 typed, the stock
            // stays 7 with no adjustment. With 12 typed, the stock becomes 12 and the adjustment
            // is 12 − 7 = +5. With 7 typed, the stock is 7 and no adjustment is made.
            if (typedStock == form.filledStock) item.stock = stored->stock;
            else if (typedStock != stored->stock) build.stockAdjustment = typedStock - stored->stock;
        }
    }

    // The errors stay in the result either way; the item is present only when there are none.
    if (errors.empty()) build.item = std::move(item);
    return build;
}

QString saveProgressText(const MenuSaveProgress& progress)
{
    QStringList parts;
    // The photo note appears only while the item itself is not stored.
    if (!progress.itemStored) {
        parts << QStringLiteral("Menu belum tersimpan");
        if (progress.photoUploaded) parts << QStringLiteral("foto sudah diunggah");
    } else {
        parts << QStringLiteral("Menu tersimpan");
        if (progress.isRecipe) {
            // For a recipe item, uncleared old lines mean the whole recipe counts as unsaved.
            // Otherwise the count shows only when there were lines to store.
            if (!progress.oldRecipeCleared) parts << QStringLiteral("resep belum tersimpan");
            else if (progress.recipeLinesTotal > 0)
                parts << QStringLiteral("%1 dari %2 bahan resep tersimpan")
                             .arg(progress.recipeLinesStored)
                             .arg(progress.recipeLinesTotal);
        } else if (!progress.oldRecipeCleared) {
            parts << QStringLiteral("resep lama belum dihapus");
        }
        // Skipped links take precedence over every other link state.
        if (progress.linksSkipped) parts << QStringLiteral("varian tidak diubah");
        else if (!progress.linksCleared) parts << QStringLiteral("varian belum tersimpan");
        else if (progress.linksTotal > 0)
            parts << QStringLiteral("%1 dari %2 varian tersimpan").arg(progress.linksStored).arg(progress.linksTotal);
    }
    return parts.join(QStringLiteral("; ")) + QStringLiteral(". Tekan Simpan lagi untuk menyelesaikan.");
}
