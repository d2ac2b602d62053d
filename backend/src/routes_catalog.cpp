// A menu item's modifiers and recipe lines, as whole sets.
#include "row_sql.h"
#include "routes.h"

namespace backend {

// Answers a JSON array of the modifier ids linked to the query's menu_item_id, in the order the
// links were stored (by link id); an item with no links gives [].
Json getMenuModifiers(RouteCall& call)
{
    auto statement = call.db.prepare("SELECT modifier_id FROM menu_modifiers WHERE menu_item_id = ? ORDER BY id");
    statement.bindInt(1, queryId(call.query, "menu_item_id"));
    Json ids = Json::array();
    while (statement.step()) ids.push_back(statement.columnInt(0));
    return ids;
}

Json addMenuModifier(RouteCall& call)
{
    const Json& body = requireObject(call.body);
    Database& db = call.db;
    // OR IGNORE: a link the table's constraints refuse is skipped instead of failing, and
    // changes() then reports 0 rows.
    db.prepare("INSERT OR IGNORE INTO menu_modifiers (menu_item_id, modifier_id) VALUES (?, ?)")
        .bindInt(1, bodyId(body, "menu_item_id"))
        .bindInt(2, bodyId(body, "modifier_id"))
        .run();
    return rowsAffected(db.changes());
}

Json deleteMenuModifiers(RouteCall& call)
{
    return rowsAffected(
        deleteWhere(call.db, "DELETE FROM menu_modifiers WHERE menu_item_id = ?", queryId(call.query, "menu_item_id")));
}

Json deleteRecipes(RouteCall& call)
{
    return rowsAffected(
        deleteWhere(call.db, "DELETE FROM recipes WHERE menu_item_id = ?", queryId(call.query, "menu_item_id")));
}

} // namespace backend
