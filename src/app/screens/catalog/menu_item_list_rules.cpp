/*
 * Holds the widget-free rules of the menu item list: the category chips, the match of an item
 * against the search text and the chosen chip, and the stock badge text. filterMenuList returns
 * indexes into the item vector rather than copies, and the list screen's delegate uses those
 * indexes to reach each row's item.
 */
#include "screens/catalog/menu_item_list_rules.h"

#include "utils/json_value.h"

// For example, "food" becomes "Makanan", while "Snack" is returned unchanged.
QString displayCategory(const QString& stored)
{
    if (stored == QLatin1String("food")) return QStringLiteral("Makanan");
    if (stored == QLatin1String("drink")) return QStringLiteral("Minuman");
    return stored;
}

QStringList menuListChips(const std::vector<Json>& categories)
{
    // "Semua" always comes first, so the chip row keeps one chip even when there are no
    // categories.
    QStringList chips{allCategoriesChip};
    for (const Json& category : categories) {
        const Json* name = fieldValue(category, "name");
        // A category without "name" still adds an empty chip, so the chips stay one per category
        // in the order received.
        chips.append(name ? valueText(*name) : QString());
    }
    return chips;
}

bool menuItemMatches(const MenuItem& item, const QString& search, const QString& chip)
{
    if (!item.name.toLower().contains(search.toLower())) return false;
    // An empty search matches every name, because contains("") is true. For example, an item
    // stored as "drink" and the chip "minuman" match, since displayCategory gives "Minuman" and
    // both sides are lower-cased.
    return chip == allCategoriesChip || displayCategory(item.category).toLower() == chip.toLower();
}

std::vector<int> filterMenuList(const std::vector<MenuItem>& items, const QString& search, const QString& chip)
{
    std::vector<int> shown;
    shown.reserve(items.size());
    for (int i = 0; i < static_cast<int>(items.size()); ++i)
        if (menuItemMatches(items[static_cast<std::size_t>(i)], search, chip)) shown.push_back(i);
    return shown;
}

std::optional<StockBadge> stockBadge(const MenuItem& item)
{
    // The final return runs only for a status that none of the four cases name.
    switch (const StockStatus status = stockStatus(item)) {
    case StockStatus::Untracked: return std::nullopt;
    case StockStatus::OutOfStock: return StockBadge{status, QStringLiteral("Stok Habis")};
    case StockStatus::Available: return StockBadge{status, QStringLiteral("Stok: %1").arg(item.stock)};
    case StockStatus::Low: return StockBadge{status, QStringLiteral("Menipis (%1)").arg(item.stock)};
    }
    return std::nullopt;
}
