/*
 * Pure helpers behind the owner sign-in page. Field checks return an error text or nothing, and
 * mappers turn the auth service's failure codes into snack-bar texts. The rest builds and inspects
 * the JSON rows that give a first-signing-in account an "Owner" role and employee. The screen runs
 * the checks before any request and picks a failure text after a failed call. For the owner
 * bootstrap it calls hasOwnerEmployee, then ownerRoleId, then the two record builders, in that
 * order.
 */
#include "screens/signin/login_rules.h"

#include "services/api_service.h"
#include "utils/json_value.h"

// Blanks are not stripped, so a text of only spaces is not empty and gets the format message
// rather than "Isi email". Only the presence of an "@" is checked, so "a@" passes.
std::optional<QString> loginEmailError(const QString& typed)
{
    if (typed.isEmpty()) return QStringLiteral("Isi email");
    if (!typed.contains(QLatin1Char('@'))) return QStringLiteral("Format email tidak valid");
    return std::nullopt;
}

// Any non-empty text passes, blanks included.
std::optional<QString> loginPasswordError(const QString& typed)
{
    if (typed.isEmpty()) return QStringLiteral("Isi password");
    return std::nullopt;
}

// Known codes map to fixed texts, and "wrong-password" and "invalid-credential" share one. An
// unknown code falls back to the service's own message, and to "Login gagal." only when that
// message is empty: code "x" with message "" gives "Login gagal.".
QString signInFailureText(const QString& code, const QString& message)
{
    if (code == QLatin1String("user-not-found")) return QStringLiteral("Email tidak ditemukan.");
    if (code == QLatin1String("wrong-password") || code == QLatin1String("invalid-credential"))
        return QStringLiteral("Password salah.");
    if (code == QLatin1String("email-not-verified")) return QStringLiteral("Email belum diverifikasi. Cek inbox kamu.");
    if (code == QLatin1String("user-disabled")) return QStringLiteral("Akun dinonaktifkan.");
    if (code == QLatin1String("too-many-requests")) return QStringLiteral("Terlalu banyak percobaan. Coba lagi nanti.");
    return message.isEmpty() ? QStringLiteral("Login gagal.") : message;
}

// Same shape as signInFailureText but with reset codes; an unrecognised code with an empty message
// yields "Gagal mengirim email reset.".
QString passwordResetFailureText(const QString& code, const QString& message)
{
    if (code == QLatin1String("user-not-found")) return QStringLiteral("Email tidak terdaftar di Firebase.");
    if (code == QLatin1String("invalid-email")) return QStringLiteral("Format email tidak valid.");
    if (code == QLatin1String("too-many-requests"))
        return QStringLiteral("Terlalu banyak permintaan. Coba beberapa menit lagi.");
    return message.isEmpty() ? QStringLiteral("Gagal mengirim email reset.") : message;
}

// Only Unreachable, TooManyAttempts and ServerBusy reuse passwordCheckText, with an empty second
// argument. The remaining three reasons break out of the switch and share the generic server-error
// text after it.
QString accountLookupFailureText(PasswordCheck reason)
{
    switch (reason) {
    case PasswordCheck::Unreachable: return passwordCheckText(reason, {});
    // A look-up refused for its rate is the server asking for a pause, as a busy one does.
    case PasswordCheck::TooManyAttempts:
    case PasswordCheck::ServerBusy: return passwordCheckText(PasswordCheck::ServerBusy, {});
    case PasswordCheck::Accepted:
    case PasswordCheck::Wrong:
    case PasswordCheck::Failed: break;
    }
    return QStringLiteral("Akun belum dapat diperiksa karena kesalahan server. Coba lagi.");
}

// Rows that are not objects, lack "role_name" or hold a non-string there are skipped rather than
// rejected. An empty list gives false, which sends the caller on to look up or create the role.
bool hasOwnerEmployee(const std::vector<Json>& employees)
{
    for (const Json& row : employees) {
        const Json* roleName = row.is_object() ? fieldValue(row, "role_name") : nullptr;
        if (roleName && roleName->is_string() && roleName->get<std::string>() == "Owner") return true;
    }
    return false;
}

// Matching on "name" is exact and case-sensitive. The first matching row decides the result
// through requiredField with readStrictInt, and later rows named "Owner" are never looked at.
std::optional<int> ownerRoleId(const std::vector<Json>& roles)
{
    for (const Json& row : roles) {
        const Json* name = row.is_object() ? fieldValue(row, "name") : nullptr;
        if (name && name->is_string() && name->get<std::string>() == "Owner")
            return requiredField(row, "id", readStrictInt);
    }
    return std::nullopt;
}

// Flags go out as the number 1 rather than true, and "permissions" is the single string "ALL"
// rather than a list.
Json ownerRoleRecord(int userId)
{
    Json role = Json::object();
    role["user_id"] = userId;
    role["name"] = "Owner";
    role["description"] = "Super Admin";
    role["permissions"] = "ALL";
    role["is_active"] = 1;
    role["is_permanent"] = 1;
    return role;
}

// "pin" is sent as JSON null, so the owner employee starts without a PIN; name and email pass
// through wireText.
Json ownerEmployeeRecord(int userId, int roleId, const User& account)
{
    Json employee = Json::object();
    employee["user_id"] = userId;
    employee["role_id"] = roleId;
    employee["name"] = wireText(account.accountName);
    employee["email"] = wireText(account.email);
    employee["pin"] = nullptr;
    employee["is_active"] = 1;
    return employee;
}
