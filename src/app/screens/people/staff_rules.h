#pragma once

// What the employee list, the role list and the role editor decide without any widget: the status
// filter, the role editor's selection of permission keys, the employee record a save sends, and
// the guards that keep a person without full access from handing out rights they do not hold.

#include "models/employee.h"
#include "models/role.h"
#include "utils/json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// ---- The status chips of the two lists (the name search is the set-up list's own) ----

// "Semua", "Aktif" or "Tidak Aktif" against an active flag.
bool statusPasses(const QString& status, bool active);

// ---- Roles ----

// The reserved role of the account owner, by its exact name.
bool isOwnerRoleName(const QString& name);
// A new role, or a role whose name changes, may not take the owner's name in any case (blanks
// around it ignored): owner sign-in finds its role by that name and the editor saves it as "ALL".
// `storedName` is the role's name before the edit, none for a new role.
bool roleNameReserved(const QString& name, const std::optional<QString>& storedName);

// The role editor's selected keys: every catalogue key for the Owner role or a stored "ALL";
// otherwise the stored text split at "," as it stands (unknown and repeated keys stay, blanks are
// not trimmed), nothing for the empty text.
QStringList initialSelection(const QString& roleName, const QString& permissions);
// A ticked box appends its key; an emptied box removes the first occurrence.
QStringList selectionAfterTick(QStringList selected, const QString& key, bool ticked);
// "Pilih Semua": clears when as many keys are selected as the catalogue holds (counts only),
// otherwise selects every catalogue key in catalogue order.
QStringList selectionAfterSelectAll(const QStringList& selected);
bool allSelected(const QStringList& selected);
// What the editor saves: "ALL" for the Owner role, otherwise the keys joined with ",".
QString permissionTextToSave(bool ownerRole, const QStringList& selected);

// ---- Rights of the person working ----

bool hasFullAccess(const QString& own);
// Whether every key of `permissions` ("ALL" included as a key of its own) is held by `own`.
bool permissionsWithin(const QString& own, const QString& permissions);
// Whether a role that held `before` may be saved holding `after` by someone holding `own`: every
// key it gains must be one the person holds.
bool grantAllowed(const QString& own, const QString& before, const QString& after);
// Whether the person may tick or untick the key's box.
bool permissionEditable(const QString& own, const QString& key);

// The roles the employee editor offers: all of them with full access; otherwise neither the
// Owner role nor a role holding "ALL" or a key the person lacks.
std::vector<Role> rolesOffered(const std::vector<Role>& roles, const QString& own);
// Whether an employee may be given `roleId`: none, a role that is offered, or the employee's
// unchanged role when it is no longer loaded (a deleted role grants nothing).
bool roleAssignable(const std::vector<Role>& roles, const QString& own, std::optional<int> roleId,
                    std::optional<int> previousRoleId);
// The employee whose role name is exactly "Owner".
bool isOwnerEmployee(const Employee& employee);
// Whether the person may open the employee's editor: with full access always; otherwise never the
// Owner employee, nor one whose role holds "ALL" or a key the person lacks.
bool employeeEditable(const Employee& employee, const std::vector<Role>& roles, const QString& own);
// Deleting takes the same guards as editing, and nobody deletes the Owner employee.
bool employeeDeletable(const Employee& employee, const std::vector<Role>& roles, const QString& own);
// Whether the person may delete a role: never the Owner role; otherwise only a role they could
// grant (one holding "ALL" or a key they lack is not theirs to take away from its employees).
bool roleDeletable(const Role& role, const QString& own);

// ---- The employee record ----

// The PIN field takes ASCII digits only, at most four; a save takes the empty field (no PIN) or
// exactly four digits, since the keypad signs in with four digits and nothing else.
bool pinAcceptable(const QString& pin);
inline const QString pinRefusal = QStringLiteral("PIN harus 4 angka");

struct EmployeeForm {
    QString name;
    QString email;
    std::optional<int> roleId;
    QString pin;
    bool active = true;
};
// The map a save sends: every key present; "pin" null for an empty field, "role_id" null when no
// role is chosen; name and e-mail as typed.
Json employeeBody(int userId, const EmployeeForm& form);
// The role the Owner employee's dropdown is fixed at: the first loaded role named exactly "Owner",
// else the employee's own role.
std::optional<int> ownerEmployeeRoleId(const Employee& employee, const std::vector<Role>& roles);
// The avatar's letter: the name's first character, "?" for an empty name.
QString avatarLetter(const QString& name);
