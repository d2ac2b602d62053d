/*
 * Reads and writes one Recipe line as a JSON map: ids are parsed from numbers or text, a missing
 * quantity reads as 0, and the id is written as null when empty.
 */
#include "models/recipe.h"

#include "utils/json_value.h"

Recipe Recipe::fromMap(const Json& map)
{
    requireObject(map, "recipe");
    return Recipe{
        .id = optionalField(map, "id", readParsedInt),
        .menuItemId = requiredField(map, "menu_item_id", readParsedInt),
        .ingredientId = requiredField(map, "ingredient_id", readParsedInt),
        .quantity = optionalField(map, "quantity", readParsedDecimal).value_or(0.0),
    };
}

Json Recipe::toMap() const
{
    // Unlike MenuItem::toMap, an empty id goes out as null rather than being left out.
    return Json{
        {"id", orNull(id)},
        {"menu_item_id", menuItemId},
        {"ingredient_id", ingredientId},
        {"quantity", quantity},
    };
}
