/*
 * Converts an ingredient between its wire map and the struct, with strict readers that throw on a
 * wrong type. A "created_at" that is present but cannot be parsed throws FormatError instead of
 * becoming now.
 */
#include "models/ingredient.h"

#include "utils/json_value.h"
#include "utils/time_text.h"

Ingredient Ingredient::fromMap(const Json& map)
{
    requireObject(map, "ingredient");
    QDateTime createdAt;
    // Only an absent "created_at" reads as the current time.
    if (const Json* value = fieldValue(map, "created_at")) {
        const auto parsed = parseTimeText(readString(*value, "created_at"));
        if (!parsed) throw FormatError("\"created_at\" must be a date and time");
        createdAt = *parsed;
    } else {
        createdAt = QDateTime::currentDateTime();
    }
    // An absent "price" reads as 0 and an absent "id" stays none; "user_id", "name" and "unit"
    // must be present.
    return Ingredient{
        .id = optionalField(map, "id", readStrictInt),
        .userId = requiredField(map, "user_id", readStrictInt),
        .name = requiredField(map, "name", readString),
        .price = optionalField(map, "price", readNumber).value_or(0.0),
        .unit = requiredField(map, "unit", readString),
        .createdAt = createdAt,
    };
}

Json Ingredient::toMap() const
{
    // Every key is written, with "id" as null when there is none.
    return Json{
        {"id", orNull(id)}, {"user_id", userId},      {"name", wireText(name)},
        {"price", price},   {"unit", wireText(unit)}, {"created_at", wireText(toTimeText(createdAt))},
    };
}
