#pragma once

#include "utils/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

// A sellable item. Priced "direct" (buyPrice and sellPrice typed in) or "recipe" (servings,
// calculatedHpp and sellPricePerServing worked out from its Recipe lines by the menu editor).
struct MenuItem {
    std::optional<int> id{};
    int userId = 0;
    std::optional<int> branchId{};
    QString name{};
    // The category's name, not its id; older items hold "food" or "drink".
    QString category{};
    QString priceMethod = QStringLiteral("direct");
    std::optional<double> buyPrice{};
    std::optional<double> sellPrice{};
    std::optional<int> servings{};
    std::optional<double> calculatedHpp{};
    std::optional<double> sellPricePerServing{};
    std::optional<QString> imagePath{};
    QDateTime createdAt = QDateTime::currentDateTime();
    bool trackStock = false;
    int stock = 0;
    // The level at or below which the item counts as low on stock.
    int lowStockAlert = 5;
    bool isAvailable = true;

    // Ids and stock counts are read from their text (12 and "12", not 12.0); flags are true for
    // the text "1" or the boolean true; prices must be JSON numbers.
    static MenuItem fromMap(const Json& map);
    // "id" and "branch_id" are left out when none; the prices are null when none.
    Json toMap() const;

    // The price of one unit for the price method: sellPrice for "direct", else the price per
    // serving; 0 when that price is none.
    double finalSellPrice() const;
    // The cost of goods of one unit, chosen the same way.
    double hpp() const;
};
