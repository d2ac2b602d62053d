/*
 * Converts MenuItem to and from JSON maps for the back end, using the shared json_value readers
 * and wire writers. Reading accepts the several shapes that flags take and supplies defaults for
 * missing fields. finalSellPrice and hpp each pick one pair of price fields according to the price
 * method.
 */
#include "models/menu_item.h"

#include "utils/json_value.h"
#include "utils/time_text.h"

namespace {

QString textOr(const Json& map, std::string_view key, const QString& fallback)
{
    // fieldValue treats a JSON null like a missing key, so both give the fallback; any other value
    // goes to readString under this key.
    const Json* value = fieldValue(map, key);
    return value ? readString(*value, key) : fallback;
}

// The catalogue writes flags as 1/0, "1"/"0" or booleans depending on the back end's driver.
bool looseFlag(const Json& map, std::string_view key, bool fallback)
{
    const Json* value = fieldValue(map, key);
    if (!value) return fallback;
    // Only a JSON boolean is taken as it is. Every other value is compared by its text with "1",
    // so 1 and "1" read as true, while 0, "0", 2 and the text "true" read as false.
    if (value->is_boolean()) return value->get<bool>();
    return valueText(*value) == QLatin1String("1");
}

} // namespace

MenuItem MenuItem::fromMap(const Json& map)
{
    requireObject(map, "menu item");
    std::optional<QDateTime> createdAt;
    // A missing created_at reads as now. So does one whose text parseTimeText cannot read, because
    // createdAt then stays empty.
    if (const Json* value = fieldValue(map, "created_at")) createdAt = parseTimeText(valueText(*value));
    // Missing fields take the defaults shown here: price method "direct", stock 0, low-stock level
    // 5, flags off for tracking and on for availability.
    return MenuItem{
        .id = optionalField(map, "id", readParsedInt),
        .userId = requiredField(map, "user_id", readParsedInt),
        .branchId = optionalField(map, "branch_id", readParsedInt),
        .name = textOr(map, "name", QString()),
        .category = textOr(map, "category", QString()),
        .priceMethod = textOr(map, "price_method", QStringLiteral("direct")),
        .buyPrice = optionalField(map, "buy_price", readNumber),
        .sellPrice = optionalField(map, "sell_price", readNumber),
        .servings = optionalField(map, "servings", readParsedInt),
        .calculatedHpp = optionalField(map, "calculated_hpp", readNumber),
        .sellPricePerServing = optionalField(map, "sell_price_per_serving", readNumber),
        .imagePath = optionalField(map, "image_path", readString),
        .createdAt = createdAt ? *createdAt : QDateTime::currentDateTime(),
        .trackStock = looseFlag(map, "track_stock", false),
        .stock = optionalField(map, "stock", readParsedInt).value_or(0),
        .lowStockAlert = optionalField(map, "low_stock_alert", readParsedInt).value_or(5),
        .isAvailable = looseFlag(map, "is_available", true),
    };
}

Json MenuItem::toMap() const
{
    Json map = Json::object();
    // "id" and "branch_id" are left out when empty, while the optional prices below are written as
    // null.
    if (id) map["id"] = *id;
    map["user_id"] = userId;
    if (branchId) map["branch_id"] = *branchId;
    map["name"] = wireText(name);
    map["category"] = wireText(category);
    map["price_method"] = wireText(priceMethod);
    map["buy_price"] = orNull(buyPrice);
    map["sell_price"] = orNull(sellPrice);
    map["servings"] = orNull(servings);
    map["calculated_hpp"] = orNull(calculatedHpp);
    map["sell_price_per_serving"] = orNull(sellPricePerServing);
    map["image_path"] = orNull(imagePath);
    // The time goes out as toTimeText's text, which fromMap reads back with parseTimeText.
    map["created_at"] = wireText(toTimeText(createdAt));
    map["track_stock"] = wireFlag(trackStock);
    map["stock"] = stock;
    map["low_stock_alert"] = lowStockAlert;
    map["is_available"] = wireFlag(isAvailable);
    return map;
}

double MenuItem::finalSellPrice() const
{
    // The comparison is exact and case-sensitive. Any other method, "recipe", an empty text or
    // "Direct", uses the per-serving fields.
    if (priceMethod == QLatin1String("direct")) return sellPrice.value_or(0);
    return sellPricePerServing.value_or(0);
}

double MenuItem::hpp() const
{
    // The method is chosen the same way as in finalSellPrice, so a pair of values from the two
    // functions always comes from the same pricing path.
    if (priceMethod == QLatin1String("direct")) return buyPrice.value_or(0);
    return calculatedHpp.value_or(0);
}
