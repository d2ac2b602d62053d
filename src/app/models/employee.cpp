/*
 * Reads an employee row into the read-only view; the strict readers throw when a required field is
 * absent or has the wrong type.
 */
#include "models/employee.h"

#include "utils/json_value.h"

Employee Employee::fromMap(const Json& map)
{
    requireObject(map, "employee");
    // The value is discarded: the call only makes a row without an integer "user_id" fail.
    requiredField(map, "user_id", readStrictInt);
    // An absent "is_active" reads as inactive.
    const Json* isActive = fieldValue(map, "is_active");
    return Employee{
        .id = optionalField(map, "id", readStrictInt),
        .roleId = optionalField(map, "role_id", readStrictInt),
        .name = requiredField(map, "name", readString),
        .email = optionalField(map, "email", readString),
        .pin = optionalField(map, "pin", readString),
        .isActive = isActive && isNumberOne(*isActive),
        .roleName = optionalField(map, "role_name", readString),
    };
}
