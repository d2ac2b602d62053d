#pragma once

#include <QString>

#include <optional>

// The signed-in state kept in Preferences between runs: the owner account, the permissions and
// role of whoever is working, and the employee who entered a PIN.
namespace SignedInState {

inline const QString userIdKey = QStringLiteral("user_id");
inline const QString userPermissionsKey = QStringLiteral("user_permissions");
inline const QString roleNameKey = QStringLiteral("role_name");
inline const QString employeeIdKey = QStringLiteral("employee_id");

// Readers: absent (or stored with another type) gives none.
std::optional<int> userId();
std::optional<QString> userPermissions();
std::optional<QString> roleName();
std::optional<int> employeeId();

// Writers and removers of the single keys.
void setUserId(int id);
void setUserPermissions(const QString& permissions);
void setRoleName(const QString& name);
void setEmployeeId(int id);
void removeUserPermissions();
void removeRoleName();
void removeEmployeeId();

// Owner sign-in: the account, "ALL", "Owner", and no employee.
void writeOwnerSignIn(int userId);
// PIN entry: the role's permissions and name and the employee; the account stays as it is.
void writeEmployeeSignIn(const QString& permissions, const QString& roleName, int employeeId);
// Logout and the employee list's owner link: who was working is forgotten, the account stays.
void clearPersonOnDuty();

} // namespace SignedInState
