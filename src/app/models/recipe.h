#pragma once

#include "utils/json.h"

#include <optional>

// One recipe line of a menu item: how much of an ingredient, in its unit, one batch uses.
struct Recipe {
    std::optional<int> id{};
    int menuItemId = 0;
    int ingredientId = 0;
    double quantity = 0;

    // Ids are read from their text (12 and "12"); the quantity from a number or numeric text,
    // 0 when missing.
    static Recipe fromMap(const Json& map);
    Json toMap() const;
};
