/*
 * Holds the sign-in decisions that need no widget: it filters the active employees, caps the PIN
 * entry at four characters and trims it on backspace, compares the entry with the stored PIN, and
 * finds the permissions and role name for a role id among the role rows.
 */
#include "screens/signin/employee_login_rules.h"

#include "utils/json_value.h"

std::vector<Employee> activeEmployees(const std::vector<Employee>& employees)
{
    std::vector<Employee> active;
    for (const Employee& employee : employees) {
        if (employee.isActive) active.push_back(employee);
    }
    return active;
}

bool employeeHasPin(const Employee& employee)
{
    return employee.pin && !employee.pin->isEmpty();
}

QString pinEntryAfterDigit(const QString& entry, const QString& digit)
{
    if (entry.size() >= 4) return entry;
    return entry + digit;
}

QString pinEntryAfterBackspace(const QString& entry)
{
    return entry.isEmpty() ? entry : entry.left(entry.size() - 1);
}

bool pinMatches(const std::optional<QString>& stored, const QString& entered)
{
    return stored && *stored == entered;
}

RoleGrant roleGrantFor(const std::vector<Json>& roles, const std::optional<int>& roleId)
{
    // Without a role id, or with no row whose integer "id" equals it, the grant keeps empty
    // permissions and the role name "Staff"; a matching row that lacks a field keeps that field's
    // default.
    RoleGrant grant{QString(), QStringLiteral("Staff")};
    if (!roleId) return grant;
    for (const Json& row : roles) {
        const Json* id = row.is_object() ? fieldValue(row, "id") : nullptr;
        if (!id || !id->is_number_integer() || id->get<long long>() != *roleId) continue;
        if (const Json* permissions = fieldValue(row, "permissions")) grant.permissions = valueText(*permissions);
        if (const Json* name = fieldValue(row, "name")) grant.roleName = valueText(*name);
        return grant;
    }
    return grant;
}
