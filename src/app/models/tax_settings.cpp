/*
 * Reads TaxSettings from a JSON row in which every key is required and every type is strict.
 */
#include "models/tax_settings.h"

#include "utils/json_value.h"

TaxSettings TaxSettings::fromMap(const Json& map)
{
    requireObject(map, "tax settings");
    // The id is validated and then dropped, so a non-integer id fails the whole row.
    optionalField(map, "id", readStrictInt);
    return TaxSettings{
        .userId = requiredField(map, "user_id", readStrictInt),
        .taxEnabled = requiredField(map, "tax_enabled", readStrictInt) == 1,
        .taxRate = requiredField(map, "tax_rate", readNumber),
        .taxLabel = requiredField(map, "tax_label", readString),
        .priceIncludesTax = requiredField(map, "price_includes_tax", readStrictInt) == 1,
    };
}
