// ApiService: menu items, categories, modifiers and their links, ingredients, recipes and stock.
#include "services/api_service.h"

namespace {

// Builds the single menu_item_id query pair shared by the modifier links, the recipes and the
// stock history. The id goes out as decimal text, so 42 becomes "42".
QueryPairs menuItemQuery(int menuItemId)
{
    return {{QStringLiteral("menu_item_id"), QString::number(menuItemId)}};
}

} // namespace

QCoro::Task<std::vector<MenuItem>> ApiService::getMenuItemsByUserId(int userId)
{
    return _listByAccount<MenuItem>("menu_items", userId);
}

QCoro::Task<MenuItem> ApiService::createMenuItem(MenuItem item)
{
    return _createRow("menu_items", std::move(item));
}

QCoro::Task<int> ApiService::updateMenuItem(MenuItem item)
{
    return _updateRow("menu_items", std::move(item), "the menu item");
}

QCoro::Task<int> ApiService::deleteMenuItem(int id)
{
    return _deleteRow("menu_items", id);
}

// ---- Categories and modifiers -----------------------------------------------------------------

QCoro::Task<std::vector<Json>> ApiService::getCategories(int userId)
{
    // Categories and modifiers use the untyped helpers: their rows travel as Json maps, and a
    // create returns an int from _createRow instead of a record.
    return _listByAccount("categories", userId);
}

QCoro::Task<int> ApiService::createCategory(Json data)
{
    return _createRow("categories", std::move(data));
}

QCoro::Task<int> ApiService::updateCategory(int id, Json data)
{
    return _updateRow("categories", id, std::move(data));
}

QCoro::Task<int> ApiService::deleteCategory(int id)
{
    return _deleteRow("categories", id);
}

QCoro::Task<std::vector<Json>> ApiService::getModifiers(int userId)
{
    return _listByAccount("modifiers", userId);
}

QCoro::Task<int> ApiService::createModifier(Json data)
{
    return _createRow("modifiers", std::move(data));
}

QCoro::Task<int> ApiService::updateModifier(int id, Json data)
{
    return _updateRow("modifiers", id, std::move(data));
}

QCoro::Task<int> ApiService::deleteModifier(int id)
{
    return _deleteRow("modifiers", id);
}

// A lenient wrapper over getModifierIdsByMenuIdChecked: any exception, including one from a
// malformed reply, yields an empty list. A caller sees "no modifiers" both when the item has none
// and when the read failed.
QCoro::Task<std::vector<int>> ApiService::getModifierIdsByMenuId(int menuItemId)
{
    try {
        co_return co_await getModifierIdsByMenuIdChecked(menuItemId);
    } catch (...) {
        co_return std::vector<int>{};
    }
}

// Null data is taken as no links and gives an empty list. Anything else must be an array whose
// elements each pass readStrictInt, so [3, 7] gives {3, 7}, but one bad element throws for the
// whole list instead of being skipped.
QCoro::Task<std::vector<int>> ApiService::getModifierIdsByMenuIdChecked(int menuItemId)
{
    const Json data = co_await _get(QStringLiteral("menu_modifiers"), menuItemQuery(menuItemId));
    std::vector<int> ids;
    if (data.is_null()) co_return ids;
    if (!data.is_array()) throw FormatError("data must be a list");
    for (const Json& id : data) ids.push_back(readStrictInt(id, "modifier id"));
    co_return ids;
}

QCoro::Task<> ApiService::addModifierToMenu(int menuItemId, int modifierId)
{
    Json body = Json::object();
    body["menu_item_id"] = menuItemId;
    body["modifier_id"] = modifierId;
    // Adds one link per call, so a menu item with several modifiers needs one request for each.
    co_await _post(QStringLiteral("menu_modifiers"), std::move(body));
}

// Removes all of a menu item's modifier links in one DELETE filtered by menu_item_id. Any
// exception from the request is swallowed, so this call does not throw it.
QCoro::Task<> ApiService::deleteMenuModifiers(int menuItemId)
{
    try {
        co_await _delete(QStringLiteral("menu_modifiers"), menuItemQuery(menuItemId));
    } catch (...) {
        // The editor adds the chosen links again right after; a stale link is not worth a failure.
    }
}

// ---- Ingredients and recipes ------------------------------------------------------------------

QCoro::Task<std::vector<Ingredient>> ApiService::getIngredientsByUserId(int userId)
{
    return _listByAccount<Ingredient>("ingredients", userId);
}

QCoro::Task<std::optional<Ingredient>> ApiService::getIngredientById(int id)
{
    const Json data = co_await _get(_recordPath("ingredients", id));
    co_return _oneRecord<Ingredient>(data);
}

QCoro::Task<Ingredient> ApiService::createIngredient(Ingredient ingredient)
{
    return _createRow("ingredients", std::move(ingredient));
}

QCoro::Task<int> ApiService::updateIngredient(Ingredient ingredient)
{
    return _updateRow("ingredients", std::move(ingredient), "the ingredient");
}

QCoro::Task<int> ApiService::deleteIngredient(int id)
{
    return _deleteRow("ingredients", id);
}

QCoro::Task<std::vector<Recipe>> ApiService::getRecipesByMenuId(int menuItemId)
{
    const Json data = co_await _get(QStringLiteral("recipes"), menuItemQuery(menuItemId));
    // How an empty or unexpected reply is turned into recipes is left to _recordList.
    co_return _recordList<Recipe>(data);
}

QCoro::Task<Recipe> ApiService::createRecipe(Recipe recipe)
{
    return _createRow("recipes", std::move(recipe));
}

// Deletes every recipe of a menu item in one request by query, and returns the row count read from
// the reply.
QCoro::Task<int> ApiService::deleteRecipesByMenuId(int menuItemId)
{
    const Json data = co_await _delete(QStringLiteral("recipes"), menuItemQuery(menuItemId));
    co_return _rowsAffected(data);
}

// ---- Stock ------------------------------------------------------------------------------------

KeyedRequest ApiService::stockUpdateRequest(int changeAmount, int menuItemId, QString reason, int userId,
                                            std::optional<QString> note, std::optional<int> transactionId)
{
    // Builds the stock change without sending it, so the same path and body can be sent now by
    // updateStock or kept as a KeyedRequest and sent later. Note and transactionId are left out of
    // the body entirely when absent.
    Json body = Json::object();
    body["menu_item_id"] = menuItemId;
    body["user_id"] = userId;
    body["change_amount"] = changeAmount;
    body["reason"] = reason.toStdString();
    if (note) body["note"] = note->toStdString();
    if (transactionId) body["transaction_id"] = *transactionId;
    return KeyedRequest{QByteArrayLiteral("POST"), QStringLiteral("stock/update"), std::move(body)};
}

QCoro::Task<> ApiService::updateStock(int changeAmount, int menuItemId, QString reason, int userId,
                                      std::optional<QString> note, std::optional<int> transactionId)
{
    // Reusing stockUpdateRequest gives a live send and a kept request the same body. Only the path
    // and body are used here; the request's method field is not read, since _post is called
    // regardless.
    KeyedRequest request = stockUpdateRequest(changeAmount, menuItemId, std::move(reason), userId, std::move(note),
                                              transactionId);
    co_await _post(std::move(request.path), std::move(request.body));
}

QCoro::Task<> ApiService::updateStockSettings(int menuItemId, bool trackStock, int stock, int lowStockAlert,
                                              bool isAvailable)
{
    // Sends the whole stock configuration in one POST with all five fields present, unlike
    // updateStockLog, which sends only the fields it is given.
    Json body = Json::object();
    body["menu_item_id"] = menuItemId;
    body["track_stock"] = wireFlag(trackStock);
    body["stock"] = stock;
    body["low_stock_alert"] = lowStockAlert;
    body["is_available"] = wireFlag(isAvailable);
    co_await _post(QStringLiteral("stock/settings"), std::move(body));
}

QCoro::Task<std::vector<Json>> ApiService::getStockHistory(int menuItemId)
{
    const Json data = co_await _get(QStringLiteral("stock/history"), menuItemQuery(menuItemId));
    // Reply data that is not an array gives an empty history instead of an error, unlike
    // getModifierIdsByMenuIdChecked, which throws in that case.
    if (!data.is_array()) co_return std::vector<Json>{};
    co_return _mapList(data);
}

QCoro::Task<> ApiService::updateStockLog(int id, std::optional<int> changeAmount, std::optional<QString> note)
{
    // Both fields are optional. Leaving both out still sends the PUT, with an empty object as its
    // body.
    Json body = Json::object();
    if (note) body["note"] = note->toStdString();
    if (changeAmount) body["change_amount"] = *changeAmount;
    co_await _put(_recordPath("stock/log", id), std::move(body));
}

QCoro::Task<> ApiService::deleteStockLog(int id)
{
    co_await _delete(_recordPath("stock/log", id));
}
