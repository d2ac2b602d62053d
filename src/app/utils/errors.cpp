/*
 * Chooses the Indonesian text shown for a failure: one wording per network cause, one per HTTP
 * status or status class with the status appended, and one per exception type in errorText.
 * httpFailureText reuses the Unreachable wording for 502, and unreadableAnswerText hands any
 * non-2xx status to httpFailureText, so the three paths share their phrases.
 */
#include "utils/errors.h"

#include "utils/json.h"

#include <new>
#include <system_error>

QString networkCauseText(NetworkCause cause)
{
    // Other breaks out of the switch, as does any value not listed, and both get the generic text
    // below.
    switch (cause) {
    case NetworkCause::Unreachable: return QStringLiteral("Server tidak dapat dihubungi");
    case NetworkCause::Interrupted: return QStringLiteral("Koneksi terputus");
    case NetworkCause::NoAnswer: return QStringLiteral("Server tidak menjawab");
    case NetworkCause::Insecure: return QStringLiteral("Koneksi aman ke server gagal");
    case NetworkCause::Offline: return QStringLiteral("Jaringan tidak tersedia");
    case NetworkCause::ProxyLogin: return QStringLiteral("Proxy jaringan meminta login");
    case NetworkCause::Other: break;
    }
    return QStringLiteral("Gangguan jaringan");
}

// The specific statuses are tested before the ranges that contain them, so 408, 502, 503 and 504
// never reach the general 5xx or 4xx text. Example: 500 gives the server-error text plus " (HTTP
// 500)", 418 the general 4xx refusal plus " (HTTP 418)".
QString httpFailureText(int status)
{
    QString kind;
    if (status == 503) kind = QStringLiteral("Server sedang sibuk, coba lagi nanti");
    else if (status == 429) kind = QStringLiteral("Terlalu banyak permintaan ke server, tunggu sebentar");
    else if (status == 408 || status == 504) kind = QStringLiteral("Server tidak menjawab tepat waktu");
    else if (status == 502) kind = networkCauseText(NetworkCause::Unreachable);
    else if (status >= 500 && status < 600) kind = QStringLiteral("Terjadi kesalahan di server");
    else if (status == 401 || status == 403) kind = QStringLiteral("Akses ditolak server");
    else if (status == 404) kind = QStringLiteral("Data tidak ditemukan di server");
    else if (status == 413) kind = QStringLiteral("Data terlalu besar untuk server");
    else if (status >= 400 && status < 500) kind = QStringLiteral("Permintaan ditolak server");
    // A success status whose envelope says it failed, without saying why.
    else if (status >= 200 && status < 300) kind = QStringLiteral("Server menolak permintaan tanpa keterangan");
    else kind = QStringLiteral("Jawaban server tidak dikenal");
    return kind + QStringLiteral(" (HTTP %1)").arg(status);
}

QString unreadableAnswerText(int status)
{
    // Only a 2xx answer is described as an unreadable body; any other status is explained by the
    // status alone.
    if (status >= 200 && status < 300)
        return QStringLiteral("Jawaban server tidak dapat dibaca (bukan JSON, HTTP %1)").arg(status);
    return httpFailureText(status);
}

// Order matters: ApiException, NetworkError and FormatError derive from std::runtime_error, so
// they must be tested before the runtime_error case. A blank what() wins over any type.
QString errorText(const std::exception& error)
{
    const QString what = QString::fromUtf8(error.what());
    if (what.trimmed().isEmpty()) return QStringLiteral("Terjadi kesalahan tanpa keterangan");
    // The back end's message or the kind of its answer; a transport failure says what it met.
    if (dynamic_cast<const ApiException*>(&error) || dynamic_cast<const NetworkError*>(&error)) return what;
    if (dynamic_cast<const FormatError*>(&error) || dynamic_cast<const Json::exception*>(&error))
        return QStringLiteral("Data tidak sesuai format (") + what + QLatin1Char(')');
    // Gets a fixed text; what() is not shown.
    if (dynamic_cast<const std::bad_alloc*>(&error)) return QStringLiteral("Memori tidak cukup");
    if (dynamic_cast<const std::system_error*>(&error))
        return QStringLiteral("Kesalahan sistem (") + what + QLatin1Char(')');
    // The application's own failures (a file, the printer, the PDF) say what happened themselves.
    if (dynamic_cast<const std::runtime_error*>(&error) || dynamic_cast<const std::invalid_argument*>(&error))
        return what;
    // Any other std::exception, such as a std::logic_error other than std::invalid_argument, keeps
    // its what() in brackets.
    return QStringLiteral("Terjadi kesalahan tak terduga (") + what + QLatin1Char(')');
}
