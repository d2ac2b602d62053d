/*
 * Reads a Role from a JSON row with strict types; "user_id" must be present and an integer,
 * although it is not kept.
 */
#include "models/role.h"

#include "utils/json_value.h"

Role Role::fromMap(const Json& map)
{
    requireObject(map, "role");
    // The value is read only to validate it: a missing or non-integer user_id throws and fails the
    // row.
    requiredField(map, "user_id", readStrictInt);
    // isActive is true only when the key is present and isNumberOne accepts its value; a missing
    // or null key gives false.
    const Json* isActive = fieldValue(map, "is_active");
    return Role{
        .id = optionalField(map, "id", readStrictInt),
        .name = requiredField(map, "name", readString),
        .description = optionalField(map, "description", readString).value_or(QString()),
        .permissions = optionalField(map, "permissions", readString).value_or(QString()),
        .isActive = isActive && isNumberOne(*isActive),
    };
}
