#include "services/auth/auth_errors.h"

#include <QHash>

namespace {

// The service's error names where the code is not simply the name lower-cased with dashes.
const QHash<QString, QString>& serverCodes()
{
    static const QHash<QString, QString> codes{
        {QStringLiteral("EMAIL_NOT_FOUND"), QStringLiteral("user-not-found")},
        {QStringLiteral("INVALID_PASSWORD"), QStringLiteral("wrong-password")},
        {QStringLiteral("INVALID_LOGIN_CREDENTIALS"), QStringLiteral("invalid-credential")},
        {QStringLiteral("INVALID_IDP_RESPONSE"), QStringLiteral("invalid-credential")},
        {QStringLiteral("EMAIL_EXISTS"), QStringLiteral("email-already-in-use")},
        {QStringLiteral("INVALID_IDENTIFIER"), QStringLiteral("invalid-email")},
        {QStringLiteral("MISSING_EMAIL"), QStringLiteral("invalid-email")},
        {QStringLiteral("PASSWORD_LOGIN_DISABLED"), QStringLiteral("operation-not-allowed")},
        {QStringLiteral("ADMIN_ONLY_OPERATION"), QStringLiteral("admin-restricted-operation")},
        {QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER"), QStringLiteral("too-many-requests")},
        {QStringLiteral("RESET_PASSWORD_EXCEED_LIMIT"), QStringLiteral("too-many-requests")},
        {QStringLiteral("CREDENTIAL_TOO_OLD_LOGIN_AGAIN"), QStringLiteral("requires-recent-login")},
        {QStringLiteral("TOKEN_EXPIRED"), QStringLiteral("user-token-expired")},
        {QStringLiteral("USER_NOT_FOUND"), QStringLiteral("user-token-expired")},
        {QStringLiteral("INVALID_ID_TOKEN"), QStringLiteral("invalid-user-token")},
        {QStringLiteral("INVALID_REFRESH_TOKEN"), QStringLiteral("invalid-user-token")},
        {QStringLiteral("MISSING_REFRESH_TOKEN"), QStringLiteral("invalid-user-token")},
        {QStringLiteral("INVALID_GRANT_TYPE"), QStringLiteral("internal-error")},
        {QStringLiteral("EXPIRED_OOB_CODE"), QStringLiteral("expired-action-code")},
        {QStringLiteral("INVALID_OOB_CODE"), QStringLiteral("invalid-action-code")},
        {QStringLiteral("MISSING_OOB_CODE"), QStringLiteral("internal-error")},
        {QStringLiteral("MISSING_REQ_TYPE"), QStringLiteral("internal-error")},
        {QStringLiteral("MISSING_CONTINUE_URI"), QStringLiteral("internal-error")},
        {QStringLiteral("INVALID_RECIPIENT_EMAIL"), QStringLiteral("invalid-recipient-email")},
        {QStringLiteral("INVALID_SENDER"), QStringLiteral("invalid-sender")},
        {QStringLiteral("INVALID_MESSAGE_PAYLOAD"), QStringLiteral("invalid-message-payload")},
        {QStringLiteral("UNAUTHORIZED_DOMAIN"), QStringLiteral("unauthorized-continue-uri")},
        {QStringLiteral("INVALID_CONTINUE_URI"), QStringLiteral("invalid-continue-uri")},
        {QStringLiteral("INVALID_API_KEY"), QStringLiteral("invalid-api-key")},
        {QStringLiteral("API_KEY_INVALID"), QStringLiteral("invalid-api-key")},
        {QStringLiteral("INVALID_APP_ID"), QStringLiteral("invalid-app-id")},
        {QStringLiteral("PROJECT_NOT_FOUND"), QStringLiteral("app-not-authorized")},
        {QStringLiteral("CONFIGURATION_NOT_FOUND"), QStringLiteral("configuration-not-found")},
        {QStringLiteral("INVALID_TENANT_ID"), QStringLiteral("invalid-tenant-id")},
        {QStringLiteral("TENANT_ID_MISMATCH"), QStringLiteral("tenant-id-mismatch")},
        {QStringLiteral("FEDERATED_USER_ID_ALREADY_LINKED"), QStringLiteral("credential-already-in-use")},
        {QStringLiteral("BLOCKING_FUNCTION_ERROR_RESPONSE"), QStringLiteral("internal-error")},
    };
    return codes;
}

} // namespace

QString authErrorMessage(const QString& code)
{
    static const QHash<QString, QString> messages{
        {QStringLiteral("user-not-found"),
         QStringLiteral("There is no user record corresponding to this identifier. The user may have been deleted.")},
        {QStringLiteral("wrong-password"),
         QStringLiteral("The password is invalid or the user does not have a password.")},
        {QStringLiteral("invalid-credential"),
         QStringLiteral("The supplied auth credential is incorrect, malformed or has expired.")},
        {QStringLiteral("invalid-email"), QStringLiteral("The email address is badly formatted.")},
        {QStringLiteral("email-already-in-use"),
         QStringLiteral("The email address is already in use by another account.")},
        {QStringLiteral("weak-password"), QStringLiteral("The password must be 6 characters long or more.")},
        {QStringLiteral("missing-password"), QStringLiteral("A non-empty password must be provided.")},
        {QStringLiteral("user-disabled"), QStringLiteral("The user account has been disabled by an administrator.")},
        {QStringLiteral("too-many-requests"),
         QStringLiteral("We have blocked all requests from this device due to unusual activity. Try again later.")},
        {QStringLiteral("operation-not-allowed"),
         QStringLiteral("The given sign-in provider is disabled for this project.")},
        {QStringLiteral("requires-recent-login"),
         QStringLiteral("This operation is sensitive and requires recent authentication. Log in again before retrying "
                        "this request.")},
        {QStringLiteral("user-token-expired"),
         QStringLiteral("The user's credential is no longer valid. The user must sign in again.")},
        {QStringLiteral("invalid-user-token"),
         QStringLiteral("This user's credential isn't valid for this project. The user must sign in again.")},
        {QStringLiteral("network-request-failed"),
         QStringLiteral("A network error (such as timeout, interrupted connection or unreachable host) has occurred.")},
        {QStringLiteral("invalid-api-key"),
         QStringLiteral("Your API key is invalid, please check you have copied it correctly.")},
        {QStringLiteral("no-current-user"), QStringLiteral("No user is currently signed in.")},
        {QStringLiteral("internal-error"), QStringLiteral("An internal error has occurred.")},
        {QStringLiteral("expired-action-code"), QStringLiteral("The action code has expired.")},
        {QStringLiteral("invalid-action-code"),
         QStringLiteral("The action code is invalid. This can happen if the code is malformed, expired, or has already "
                        "been used.")},
        {QStringLiteral("quota-exceeded"), QStringLiteral("The project's quota for this operation has been exceeded.")},
    };
    return messages.value(code);
}

AuthErrorText authErrorFromServer(const QString& serverMessage)
{
    const QString trimmed = serverMessage.trimmed();
    // Google's front end rejects a bad key in prose, before the service answers with a name.
    if (trimmed.startsWith(QLatin1String("API key not valid")))
        return {QStringLiteral("invalid-api-key"), authErrorMessage(QStringLiteral("invalid-api-key"))};

    QString name = trimmed;
    QString detail;
    const qsizetype colon = trimmed.indexOf(QLatin1String(" : "));
    if (colon >= 0) {
        name = trimmed.left(colon).trimmed();
        detail = trimmed.mid(colon + 3).trimmed();
    }
    // Only a name made of capitals, digits and underscores is a code; anything else is prose.
    bool isName = !name.isEmpty();
    for (const QChar c : name)
        if (!(c.isUpper() || c.isDigit() || c == QLatin1Char('_'))) isName = false;
    QString code;
    if (!isName) {
        code = QStringLiteral("internal-error");
        detail.clear();
    } else {
        code = serverCodes().value(name);
        if (code.isEmpty()) code = name.toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
    }
    return {code, detail.isEmpty() ? authErrorMessage(code) : detail};
}
