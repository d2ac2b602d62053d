/*
 * Widget-free rules for the people screens, working on permission text that is either a
 * comma-separated key list or the literal "ALL". permissionKeys splits that text, and
 * hasFullAccess, permissionsWithin and roleWithinRights build on PermissionUtils::hasPermission to
 * decide which roles and employees the signed-in person's text (own) lets them offer, edit, grant
 * or delete. The selection helpers keep the role editor's choice as a plain QStringList that
 * permissionTextToSave turns back into text. The employee helpers build the save body, check the
 * PIN and fix the Owner employee's role.
 */
#include "screens/people/staff_rules.h"

#include "utils/json_value.h"
#include "utils/permission_utils.h"

#include <algorithm>

namespace {

const QString allPermissions = QStringLiteral("ALL");

// The keys of a stored permission text; "ALL" stays a key of its own, empty pieces are none.
QStringList permissionKeys(const QString& permissions)
{
    // For example "a,,b," splits into "a", "", "b", "" and leaves "a", "b"; the empty text gives
    // no keys, so permissionsWithin accepts it for anyone.
    QStringList keys = permissions.split(QLatin1Char(','));
    keys.removeAll(QString());
    return keys;
}

const Role* roleById(const std::vector<Role>& roles, std::optional<int> id)
{
    if (!id) return nullptr;
    // Only the first role with the id counts.
    const auto found = std::find_if(roles.begin(), roles.end(), [&](const Role& role) { return role.id == id; });
    return found == roles.end() ? nullptr : &*found;
}

bool roleWithinRights(const Role& role, const QString& own)
{
    // Full access covers every role, Owner included; otherwise the Owner role by name is never
    // within rights, whatever it holds.
    return hasFullAccess(own) || (!isOwnerRoleName(role.name) && permissionsWithin(own, role.permissions));
}

} // namespace

bool statusPasses(const QString& status, bool active)
{
    if (status == QLatin1String("Aktif")) return active;
    if (status == QLatin1String("Tidak Aktif")) return !active;
    return true;
}

bool isOwnerRoleName(const QString& name)
{
    // The match is exact and case-sensitive, so "owner" is not the Owner role here;
    // roleNameReserved is what keeps such names from being created.
    return name == QLatin1String("Owner");
}

bool roleNameReserved(const QString& name, const std::optional<QString>& storedName)
{
    // An unchanged name is never refused, so the Owner role can be saved under its own name:
    // stored "Owner", name "Owner" gives false.
    if (storedName && *storedName == name) return false;
    return name.trimmed().compare(QLatin1String("owner"), Qt::CaseInsensitive) == 0;
}

QStringList initialSelection(const QString& roleName, const QString& permissions)
{
    if (isOwnerRoleName(roleName) || permissions == allPermissions) return PermissionUtils::getAllKeys();
    if (permissions.isEmpty()) return {};
    // Unlike permissionKeys, empty pieces stay: "a,,b" gives "a", "", "b".
    return permissions.split(QLatin1Char(','));
}

QStringList selectionAfterTick(QStringList selected, const QString& key, bool ticked)
{
    // No duplicate check: ticking a key already in the list adds it a second time.
    if (ticked) selected.append(key);
    else selected.removeOne(key);
    return selected;
}

QStringList selectionAfterSelectAll(const QStringList& selected)
{
    // Only the count is compared, so a list holding one key twice can count as all selected while
    // still lacking a catalogue key.
    return allSelected(selected) ? QStringList() : PermissionUtils::getAllKeys();
}

bool allSelected(const QStringList& selected)
{
    return selected.size() == PermissionUtils::getAllKeys().size();
}

QString permissionTextToSave(bool ownerRole, const QStringList& selected)
{
    // An empty selection joins to the empty text.
    return ownerRole ? allPermissions : selected.join(QLatin1Char(','));
}

bool hasFullAccess(const QString& own)
{
    return own == allPermissions;
}

bool permissionsWithin(const QString& own, const QString& permissions)
{
    if (hasFullAccess(own)) return true;
    const QStringList keys = permissionKeys(permissions);
    return std::all_of(keys.begin(), keys.end(), [&](const QString& key) {
        // An "ALL" piece inside a list never counts as held unless own is itself "ALL".
        return key != allPermissions && PermissionUtils::hasPermission(own, key);
    });
}

bool grantAllowed(const QString& own, const QString& before, const QString& after)
{
    if (hasFullAccess(own)) return true;
    // Without full access a role may become "ALL" only if it already was.
    if (after == allPermissions) return before == allPermissions;
    // A role stored as "ALL" already held every key: listing them loses nothing and gains nothing.
    if (before == allPermissions) {
        const QStringList catalogue = PermissionUtils::getAllKeys();
        const QStringList keys = permissionKeys(after);
        return std::all_of(keys.begin(), keys.end(), [&](const QString& key) {
            // Catalogue keys were already held through "ALL"; any other key must be in own, so
            // before "ALL" and after "a,x" with x outside the catalogue needs x in own.
            return catalogue.contains(key) || PermissionUtils::hasPermission(own, key);
        });
    }
    const QStringList held = permissionKeys(before);
    const QStringList keys = permissionKeys(after);
    return std::all_of(keys.begin(), keys.end(), [&](const QString& key) {
        // With before "a,b" and after "a,c", only c must be in own; dropping b is always allowed.
        return held.contains(key) || PermissionUtils::hasPermission(own, key);
    });
}

bool permissionEditable(const QString& own, const QString& key)
{
    return PermissionUtils::hasPermission(own, key);
}

std::vector<Role> rolesOffered(const std::vector<Role>& roles, const QString& own)
{
    std::vector<Role> offered;
    for (const Role& role : roles)
        if (roleWithinRights(role, own)) offered.push_back(role);
    return offered;
}

bool roleAssignable(const std::vector<Role>& roles, const QString& own, std::optional<int> roleId,
                    std::optional<int> previousRoleId)
{
    if (!roleId) return true;
    if (const Role* role = roleById(roles, roleId)) return roleWithinRights(*role, own);
    // A role id missing from the loaded roles is accepted only with full access or when it is the
    // employee's unchanged role.
    return hasFullAccess(own) || roleId == previousRoleId;
}

bool isOwnerEmployee(const Employee& employee)
{
    // An employee without a role name is never the Owner employee.
    return employee.roleName && isOwnerRoleName(*employee.roleName);
}

bool employeeEditable(const Employee& employee, const std::vector<Role>& roles, const QString& own)
{
    if (hasFullAccess(own)) return true;
    if (isOwnerEmployee(employee)) return false;
    const Role* role = roleById(roles, employee.roleId);
    // An employee with no role, or whose role is not among those loaded, stays editable.
    return !role || roleWithinRights(*role, own);
}

bool employeeDeletable(const Employee& employee, const std::vector<Role>& roles, const QString& own)
{
    return !isOwnerEmployee(employee) && employeeEditable(employee, roles, own);
}

bool roleDeletable(const Role& role, const QString& own)
{
    return !isOwnerRoleName(role.name) && roleWithinRights(role, own);
}

bool pinAcceptable(const QString& pin)
{
    if (pin.isEmpty()) return true;
    // "0123" passes, while "123" and fullwidth digits fail, since only the ASCII range '0' to '9'
    // counts.
    return pin.size() == 4 && std::all_of(pin.begin(), pin.end(), [](QChar c) {
               return c >= QLatin1Char('0') && c <= QLatin1Char('9');
           });
}

Json employeeBody(int userId, const EmployeeForm& form)
{
    Json body = Json::object();
    body["user_id"] = userId;
    body["name"] = wireText(form.name);
    body["email"] = wireText(form.email);
    body["role_id"] = orNull(form.roleId);
    body["pin"] = form.pin.isEmpty() ? Json(nullptr) : wireText(form.pin);
    body["is_active"] = wireFlag(form.active);
    return body;
}

std::optional<int> ownerEmployeeRoleId(const Employee& employee, const std::vector<Role>& roles)
{
    const auto owner = std::find_if(roles.begin(), roles.end(),
                                    [](const Role& role) { return isOwnerRoleName(role.name); });
    // The first Owner-named role wins; without one the employee's own role id is returned, which
    // may be none.
    return owner != roles.end() ? owner->id : employee.roleId;
}

QString avatarLetter(const QString& name)
{
    if (name.isEmpty()) return QStringLiteral("?");
    // A surrogate pair at the start is kept whole, so a name starting with an emoji yields two
    // UTF-16 units; a lone high surrogate as the only character yields one.
    return name.left(name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1);
}
