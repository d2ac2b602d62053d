/*
 * Maps an error string from the sign-in service to an app code and its Indonesian message text.
 * authErrorFromServer trims the string and first catches the prose bad-key reply. It then splits a
 * "NAME : detail" form at the first " : " and accepts the name as a code only if it is made of
 * capitals, digits and underscores. A name listed in serverCodes takes its mapped code; any other
 * name is lower-cased with underscores turned to dashes, so WEAK_PASSWORD becomes weak-password.
 * authErrorMessage then looks the code up in a second table and gives an empty string for a code
 * that table lacks.
 */
#include "services/auth/auth_errors.h"

#include "utils/errors.h"

#include <QDebug>
#include <QHash>

namespace {

// The service's error names where the code is not simply the name lower-cased with dashes.
const QHash<QString, QString>& serverCodes()
{
    // The table is built once, on the first call, as a function-local static whose initialisation
    // C++ makes thread-safe, and every later call shares it. Several names fold into one code:
    // INVALID_ID_TOKEN, INVALID_REFRESH_TOKEN and MISSING_REFRESH_TOKEN all become
    // invalid-user-token. USER_NOT_FOUND becomes user-token-expired, while user-not-found comes
    // from EMAIL_NOT_FOUND.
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
    // Returning a reference is valid because the static table lives until the program exits.
    return codes;
}

} // namespace

QString authErrorMessage(const QString& code)
{
    // These three shared texts are locals, but they are read only while the static table below is
    // first built; later calls construct them and then discard them unused.
    const QString configuration = QStringLiteral("Pengaturan layanan login aplikasi ini tidak valid.");
    const QString sessionOver = QStringLiteral("Sesi login sudah tidak berlaku. Silakan login lagi.");
    const QString mailNotSent = QStringLiteral("Email tidak dapat dikirim karena pengaturan layanan login.");
    // Any code without an entry here gets an empty message, for example a name the service sends
    // that is not mapped and has no text. The network-request-failed entry takes its text from
    // networkCauseText(NetworkCause::Other), evaluated once at first build.
    static const QHash<QString, QString> messages{
        {QStringLiteral("user-not-found"), QStringLiteral("Email tidak terdaftar.")},
        {QStringLiteral("wrong-password"), QStringLiteral("Password salah.")},
        {QStringLiteral("invalid-credential"), QStringLiteral("Email atau password salah.")},
        {QStringLiteral("invalid-email"), QStringLiteral("Format email tidak valid.")},
        {QStringLiteral("email-already-in-use"), QStringLiteral("Email sudah dipakai akun lain.")},
        {QStringLiteral("credential-already-in-use"), QStringLiteral("Akun ini sudah terhubung dengan pengguna lain.")},
        {QStringLiteral("weak-password"), QStringLiteral("Password minimal 6 karakter.")},
        {QStringLiteral("missing-password"), QStringLiteral("Password belum diisi.")},
        {QStringLiteral("password-does-not-meet-requirements"),
         QStringLiteral("Password belum memenuhi syarat keamanan.")},
        {QStringLiteral("email-not-verified"), QStringLiteral("Email belum diverifikasi.")},
        {QStringLiteral("user-disabled"), QStringLiteral("Akun dinonaktifkan.")},
        {QStringLiteral("too-many-requests"), QStringLiteral("Terlalu banyak percobaan. Coba lagi nanti.")},
        {QStringLiteral("quota-exceeded"), QStringLiteral("Kuota layanan login sudah habis. Coba lagi nanti.")},
        {QStringLiteral("operation-not-allowed"),
         QStringLiteral("Login dengan email dan password belum diaktifkan untuk aplikasi ini.")},
        {QStringLiteral("admin-restricted-operation"), QStringLiteral("Tindakan ini hanya boleh dilakukan admin.")},
        {QStringLiteral("requires-recent-login"), QStringLiteral("Demi keamanan, login ulang dulu lalu coba lagi.")},
        {QStringLiteral("user-token-expired"), sessionOver},
        {QStringLiteral("invalid-user-token"), sessionOver},
        {QStringLiteral("no-current-user"), QStringLiteral("Belum ada akun yang login.")},
        {QStringLiteral("network-request-failed"), networkCauseText(NetworkCause::Other)},
        {QStringLiteral("internal-error"), QStringLiteral("Terjadi kesalahan di layanan login.")},
        {QStringLiteral("expired-action-code"), QStringLiteral("Tautan sudah kedaluwarsa.")},
        {QStringLiteral("invalid-action-code"), QStringLiteral("Tautan tidak valid atau sudah dipakai.")},
        {QStringLiteral("invalid-recipient-email"), QStringLiteral("Alamat email penerima tidak valid.")},
        {QStringLiteral("invalid-sender"), mailNotSent},
        {QStringLiteral("invalid-message-payload"), mailNotSent},
        {QStringLiteral("unauthorized-continue-uri"), configuration},
        {QStringLiteral("invalid-continue-uri"), configuration},
        {QStringLiteral("invalid-api-key"), configuration},
        {QStringLiteral("invalid-app-id"), configuration},
        {QStringLiteral("app-not-authorized"), configuration},
        {QStringLiteral("configuration-not-found"), configuration},
        {QStringLiteral("invalid-tenant-id"), configuration},
        {QStringLiteral("tenant-id-mismatch"), configuration},
    };
    // QHash::value returns an empty QString for an unknown code, and also for an empty code.
    return messages.value(code);
}

AuthErrorText authErrorFromServer(const QString& serverMessage)
{
    // Trimming first keeps surrounding whitespace or a trailing newline from breaking the prefix
    // test or the capitals check.
    const QString trimmed = serverMessage.trimmed();
    // Google's front end rejects a bad key in prose, before the service answers with a name.
    if (trimmed.startsWith(QLatin1String("API key not valid")))
        return {QStringLiteral("invalid-api-key"), authErrorMessage(QStringLiteral("invalid-api-key"))};

    QString name = trimmed;
    QString detail;
    // Only the first " : " splits the string; a detail that contains another " : " stays whole.
    // For example, "WEAK_PASSWORD : Password should be at least 6 characters" gives the name
    // WEAK_PASSWORD and a detail starting at colon + 3, just past the three-character separator.
    const qsizetype colon = trimmed.indexOf(QLatin1String(" : "));
    if (colon >= 0) {
        name = trimmed.left(colon).trimmed();
        detail = trimmed.mid(colon + 3).trimmed();
    }
    // Only a name made of capitals, digits and underscores is a code; anything else is prose.
    bool isName = !name.isEmpty();
    // An empty name starts as false, and the loop can only clear the flag. A single lowercase
    // letter, space or dot, as in "Quota exceeded.", therefore makes the whole string prose.
    for (const QChar c : name)
        if (!(c.isUpper() || c.isDigit() || c == QLatin1Char('_'))) isName = false;
    QString code;
    // Prose maps to internal-error and its detail is dropped, so nothing is logged for it.
    if (!isName) {
        code = QStringLiteral("internal-error");
        detail.clear();
    } else {
        // A listed name wins over derivation, so EMAIL_NOT_FOUND gives user-not-found, not
        // email-not-found. An unlisted name such as USER_DISABLED derives user-disabled, which
        // does have a message entry.
        code = serverCodes().value(name);
        if (code.isEmpty()) code = name.toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
    }
    // The service's own detail is English: it goes no further than the log.
    if (!detail.isEmpty()) qInfo().noquote() << "sign-in service:" << trimmed;
    // The message is empty for a derived code with no entry, but the code is still returned so
    // callers can branch on it.
    return {code, authErrorMessage(code)};
}
