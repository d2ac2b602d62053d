#pragma once

// The menu item list without its widgets: the category chips, the filter and the badges.

#include "models/menu_item.h"
#include "utils/json.h"
#include "models/stock_status.h"

#include <QString>
#include <QStringList>

#include <vector>

inline const QString allCategoriesChip = QStringLiteral("Semua");

// Older items hold "food" and "drink": they count as "Makanan" and "Minuman". Anything else stays.
QString displayCategory(const QString& stored);

// "Semua" followed by the categories' "name" (as text), in the order received.
QStringList menuListChips(const std::vector<Json>& categories);

// The item is shown for the search text and the chosen chip: its name contains the text and the
// chip is "Semua" or names its category, both compared lower-cased (the text is not trimmed; the
// category is never searched).
bool menuItemMatches(const MenuItem& item, const QString& search, const QString& chip);
// The indexes of the shown items, in order.
std::vector<int> filterMenuList(const std::vector<MenuItem>& items, const QString& search, const QString& chip);

// The list's stock badge of an item while the stock feature is on; none for an untracked item.
struct StockBadge {
    StockStatus status;
    QString text; // "Stok Habis", "Stok: 12", "Menipis (3)"
};
std::optional<StockBadge> stockBadge(const MenuItem& item);
