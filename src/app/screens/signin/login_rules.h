#pragma once

// What the owner sign-in page decides without any widget: field checks, the texts for the cloud
// service's failure codes, and the owner role and employee that the first sign-in creates.

#include "models/user.h"
#include "utils/json.h"

#include <QString>

#include <optional>
#include <vector>

// Field checks of the "Login" press; none when the text passes.
std::optional<QString> loginEmailError(const QString& typed);
std::optional<QString> loginPasswordError(const QString& typed);

// The red snack bar for a failed sign-in or password reset, by the service's failure code.
QString signInFailureText(const QString& code, const QString& message);
QString passwordResetFailureText(const QString& code, const QString& message);

enum class PasswordCheck;
// The red snack bar when the back end could not tell whether the owner has an account record, by
// the reason failedRequestCheck gives ("Akun tidak ditemukan." is only for a back end that said so).
QString accountLookupFailureText(PasswordCheck reason);

// Owner bootstrap: done when any employee row's "role_name" is "Owner".
bool hasOwnerEmployee(const std::vector<Json>& employees);
// The "id" of the first role row named "Owner"; none when there is no such role.
std::optional<int> ownerRoleId(const std::vector<Json>& roles);
Json ownerRoleRecord(int userId);
Json ownerEmployeeRecord(int userId, int roleId, const User& account);
