#pragma once

// What the employee list and the PIN page decide without any widget.

#include "models/employee.h"
#include "utils/json.h"

#include <QString>

#include <vector>

// The employees offered in the list: the active ones, in the order received.
std::vector<Employee> activeEmployees(const std::vector<Employee>& employees);
// Whether picking the employee opens the PIN page (a PIN that is neither null nor empty).
bool employeeHasPin(const Employee& employee);

// The entry after a digit key: the digit is added only while fewer than four are entered.
QString pinEntryAfterDigit(const QString& entry, const QString& digit);
QString pinEntryAfterBackspace(const QString& entry);
// Exact comparison of texts; an employee without a PIN never matches.
bool pinMatches(const std::optional<QString>& stored, const QString& entered);

// What PIN entry stores for the employee's role: the first role row whose "id" equals the role id.
struct RoleGrant {
    QString permissions;
    QString roleName;
};
RoleGrant roleGrantFor(const std::vector<Json>& roles, const std::optional<int>& roleId);
