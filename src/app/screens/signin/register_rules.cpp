/*
 * Validators and message mappers for the registration steps, plus the temporary password a cloud
 * account holds between its creation and completion. Each validator returns the first failing
 * message or nothing. The mappers turn known auth failure codes into fixed texts and otherwise
 * pass the service's own message through, with a fixed fallback when that message is empty.
 */
#include "screens/signin/register_rules.h"

#include <QRegularExpression>

std::optional<QString> registerEmailError(const QString& typed)
{
    if (typed.isEmpty()) return QStringLiteral("Masukkan email");
    // \w without Unicode properties is [A-Za-z0-9_], as in the pattern's original reading.
    static const QRegularExpression pattern(QStringLiteral("^[\\w\\.\\-]+@[\\w\\.\\-]+\\.\\w+$"));
    if (!pattern.match(typed).hasMatch()) return QStringLiteral("Format email tidak valid");
    return std::nullopt;
}

std::optional<QString> accountNameError(const QString& typed)
{
    // Length counts after trimming, so " a " is one character and too short.
    const QString name = typed.trimmed();
    if (name.isEmpty()) return QStringLiteral("Isi nama akun / pemilik");
    if (name.size() < 2) return QStringLiteral("Minimal 2 karakter");
    return std::nullopt;
}

std::optional<QString> businessNameError(const QString& typed)
{
    // Same rule with a minimum of three: "ab " trims to two characters and fails.
    const QString name = typed.trimmed();
    if (name.isEmpty()) return QStringLiteral("Isi nama usaha");
    if (name.size() < 3) return QStringLiteral("Minimal 3 karakter");
    return std::nullopt;
}

std::optional<QString> newPasswordError(const QString& typed)
{
    if (typed.isEmpty()) return QStringLiteral("Buat password");
    // Counts UTF-16 code units of the text as typed, blanks included.
    if (typed.size() < 6) return QStringLiteral("Minimal 6 karakter");
    return std::nullopt;
}

std::optional<QString> passwordConfirmationError(const QString& typed, const QString& password)
{
    if (typed.isEmpty()) return QStringLiteral("Konfirmasi password");
    // Compared exactly, case and blanks included.
    if (typed != password) return QStringLiteral("Password tidak cocok");
    return std::nullopt;
}

QString registrationStartFailureText(const QString& code, const QString& message)
{
    if (code == QLatin1String("invalid-email")) return QStringLiteral("Format email tidak valid.");
    if (code == QLatin1String("operation-not-allowed")) return QStringLiteral("Registrasi email dinonaktifkan.");
    if (code == QLatin1String("weak-password")) return QStringLiteral("Password terlalu lemah.");
    return message.isEmpty() ? QStringLiteral("Gagal mendaftar.") : message;
}

QString registrationCompleteFailureText(const QString& code, const QString& message)
{
    // Only two codes get fixed texts; any other falls back to the message, or to "Registrasi
    // gagal." when it is empty.
    if (code == QLatin1String("weak-password")) return QStringLiteral("Password minimal 6 karakter.");
    if (code == QLatin1String("requires-recent-login"))
        return QStringLiteral("Sesi habis. Silakan mulai ulang pendaftaran.");
    return message.isEmpty() ? QStringLiteral("Registrasi gagal.") : message;
}

QString registrationTemporaryPassword()
{
    // A non-empty environment value wins; an unset or empty variable gives the built-in default.
    const QString configured = qEnvironmentVariable("TAVELO_REGISTRATION_TEMP_PASSWORD");
    if (!configured.isEmpty()) return configured;
    return QStringLiteral("Tavelo#Daftar2025!Tmp");
}
