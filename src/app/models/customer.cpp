/*
 * Converts a customer between its wire map and the struct. fromMap first insists on an object,
 * then reads each field with a strict reader that throws on a wrong type, and toMap writes every
 * key back, with "id" as null when there is none.
 */
#include "models/customer.h"

#include "utils/json_value.h"
#include "utils/time_text.h"

Customer Customer::fromMap(const Json& map)
{
    requireObject(map, "customer");
    std::optional<QDateTime> createdAt;
    // Parsed only when present; a text parseTimeText cannot read leaves createdAt empty, so the
    // value_or-style choice below falls back to now.
    if (const Json* value = fieldValue(map, "created_at")) createdAt = parseTimeText(readString(*value, "created_at"));
    // An absent "is_member" gives false, as does any value isNumberOne rejects.
    const Json* isMember = fieldValue(map, "is_member");
    return Customer{
        .id = optionalField(map, "id", readStrictInt),
        .userId = requiredField(map, "user_id", readStrictInt),
        .name = requiredField(map, "name", readString),
        .phone = requiredField(map, "phone", readString),
        .isMember = isMember && isNumberOne(*isMember),
        .points = optionalField(map, "points", readStrictInt).value_or(0),
        .createdAt = createdAt ? *createdAt : QDateTime::currentDateTime(),
    };
}

Json Customer::toMap() const
{
    return Json{
        {"id", orNull(id)},
        {"user_id", userId},
        {"name", wireText(name)},
        {"phone", wireText(phone)},
        {"is_member", wireFlag(isMember)},
        {"points", points},
        {"created_at", wireText(toTimeText(createdAt))},
    };
}

Customer Customer::copyWith(int newPoints) const
{
    // The copy keeps id, name, phone and creation time; only points change.
    Customer copy = *this;
    copy.points = newPoints;
    return copy;
}
