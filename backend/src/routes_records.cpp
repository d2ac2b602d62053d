#include "row_sql.h"
#include "routes.h"

#include <limits>

namespace backend {

namespace {

// A balance never goes below 0, and the client reads it as a 32-bit integer: one larger value would
// make the account's whole customer list unreadable.
void checkCustomerPoints(const Json& body)
{
    if (!body.is_object() || !body.contains("points") || body["points"].is_null()) return;
    const auto points = asInteger(body["points"]);
    if (!points || *points < 0 || *points > std::numeric_limits<std::int32_t>::max())
        refuse(400, "Nilai tidak valid untuk points");
}

int deleteRecord(Database& db, const Resource& resource, std::int64_t id)
{
    WriteTransaction transaction(db);
    if (resource.table == "menu_items") {
        deleteWhere(db, "DELETE FROM menu_modifiers WHERE menu_item_id = ?", id);
        deleteWhere(db, "DELETE FROM recipes WHERE menu_item_id = ?", id);
        deleteWhere(db, "DELETE FROM stock_logs WHERE menu_item_id = ?", id);
    } else if (resource.table == "modifiers") {
        deleteWhere(db, "DELETE FROM menu_modifiers WHERE modifier_id = ?", id);
    }
    // A branch's transactions, a role's employees and a category's items stay as they are.
    const int count = deleteWhere(db, ("DELETE FROM " + resource.table + " WHERE id = ?").c_str(), id);
    transaction.commit();
    return count;
}

const Resource& resourceOf(const RouteCall& call)
{
    return *findResource(call.parts[0]);
}

} // namespace

Json listRecordsRoute(RouteCall& call)
{
    return listRecords(call.db, resourceOf(call), call.query);
}

Json createRecord(RouteCall& call)
{
    const Resource& resource = resourceOf(call);
    call.status = 201;
    return fetchById(call.db, resource, insertRow(call.db, resource, call.body));
}

Json getRecord(RouteCall& call)
{
    return fetchById(call.db, resourceOf(call), call.pathId(1));
}

Json updateRecord(RouteCall& call)
{
    return rowsAffected(updateRow(call.db, resourceOf(call), "id = ?", {call.pathId(1)}, call.body));
}

Json deleteRecordRoute(RouteCall& call)
{
    return rowsAffected(deleteRecord(call.db, resourceOf(call), call.pathId(1)));
}

Json createCustomer(RouteCall& call)
{
    checkCustomerPoints(call.body);
    return createRecord(call);
}

Json updateCustomer(RouteCall& call)
{
    checkCustomerPoints(call.body);
    return updateRecord(call);
}

} // namespace backend
