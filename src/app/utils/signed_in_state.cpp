/*
 * Keeps the signed-in state in Preferences, one key per value. The sign-in writers and
 * clearPersonOnDuty group the single setters and removers, so the keys that belong together change
 * in one call. The integer readers go through readId, which gives none when the stored value is
 * absent or does not fit an int.
 */
#include "utils/signed_in_state.h"

#include "utils/preferences.h"

#include <limits>

namespace SignedInState {

namespace {
std::optional<int> readId(const QString& key)
{
    const auto value = Preferences::getInt(key);
    // A stored number outside int's range counts as absent, so the cast never cuts it down to a
    // different id.
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*value);
}
} // namespace

std::optional<int> userId()
{
    return readId(userIdKey);
}
std::optional<QString> userPermissions()
{
    return Preferences::getString(userPermissionsKey);
}
std::optional<QString> roleName()
{
    return Preferences::getString(roleNameKey);
}
std::optional<int> employeeId()
{
    return readId(employeeIdKey);
}

void setUserId(int id)
{
    Preferences::setInt(userIdKey, id);
}
void setUserPermissions(const QString& permissions)
{
    Preferences::setString(userPermissionsKey, permissions);
}
void setRoleName(const QString& name)
{
    Preferences::setString(roleNameKey, name);
}
void setEmployeeId(int id)
{
    Preferences::setInt(employeeIdKey, id);
}
void removeUserPermissions()
{
    Preferences::remove(userPermissionsKey);
}
void removeRoleName()
{
    Preferences::remove(roleNameKey);
}
void removeEmployeeId()
{
    Preferences::remove(employeeIdKey);
}

void writeOwnerSignIn(int id)
{
    setUserId(id);
    setUserPermissions(QStringLiteral("ALL"));
    setRoleName(QStringLiteral("Owner"));
    // Without this, an employee id left from an earlier PIN entry would stay beside the owner's
    // "ALL" permissions.
    removeEmployeeId();
}

void writeEmployeeSignIn(const QString& permissions, const QString& name, int id)
{
    setUserPermissions(permissions);
    setRoleName(name);
    setEmployeeId(id);
}

// The user id is kept, so the owner account stays signed in.
void clearPersonOnDuty()
{
    removeEmployeeId();
    removeUserPermissions();
    removeRoleName();
}

} // namespace SignedInState
