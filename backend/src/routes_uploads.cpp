#include "routes.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <mutex>
#include <optional>
#include <stdexcept>

namespace backend {

namespace {

struct ImageKind {
    const char* extension;
    const char* contentType;
};

std::optional<ImageKind> sniffImage(const QByteArray& bytes)
{
    if (bytes.startsWith("\x89PNG\r\n\x1a\n")) return ImageKind{"png", "image/png"};
    if (bytes.startsWith("\xff\xd8\xff")) return ImageKind{"jpg", "image/jpeg"};
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a")) return ImageKind{"gif", "image/gif"};
    return std::nullopt;
}

// What the account's images take together, in bytes; the names are ours, "<type>-<account>-<random>".
qint64 uploadedBytes(const QString& dir, std::int64_t account)
{
    qint64 total = 0;
    const QStringList filter{QStringLiteral("*-%1-*").arg(account)};
    for (const QFileInfo& file : QDir(dir).entryInfoList(filter, QDir::Files)) total += file.size();
    return total;
}

} // namespace

Json uploadImage(RouteCall& call)
{
    const Json& body = requireObject(call.body);
    const auto userId = bodyId(body, "user_id");
    const Json type = body.value("type", Json(nullptr));
    if (!type.is_string() || (type != "profile" && type != "logo" && type != "menu"))
        refuse(400, "type harus profile, logo atau menu");
    const Json encoded = body.value("image_base64", Json(nullptr));
    if (!encoded.is_string() || encoded.get_ref<const std::string&>().empty()) refuse(400, "image_base64 wajib diisi");
    const auto& text = encoded.get_ref<const std::string&>();
    if (qsizetype(text.size()) > (maxUploadBytes / 3 + 1) * 4) refuse(413, "Gambar terlalu besar (maks. 5 MB)");
    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
                                                  QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) refuse(400, "image_base64 bukan Base64 yang valid");
    if (decoded.decoded.size() > maxUploadBytes) refuse(413, "Gambar terlalu besar (maks. 5 MB)");
    const auto kind = sniffImage(decoded.decoded);
    if (!kind) refuse(415, "Hanya gambar PNG, JPEG atau GIF yang diterima");
    // The name is ours alone: nothing from the request reaches the file system.
    const QString name = QStringLiteral("%1-%2-%3%4.%5")
                             .arg(QString::fromStdString(type.get<std::string>()))
                             .arg(userId)
                             .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'))
                             .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'))
                             .arg(QLatin1String(kind->extension));
    // One upload at a time, so that two at once cannot both pass the quota.
    static std::mutex storing;
    std::lock_guard lock(storing);
    if (uploadedBytes(call.uploadsDir, userId) + decoded.decoded.size() > call.limits.uploadQuotaBytes)
        refuse(413, "Kuota gambar akun ini sudah penuh");
    QSaveFile file(QDir(call.uploadsDir).filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(decoded.decoded) != decoded.decoded.size() || !file.commit())
        throw std::runtime_error("cannot store upload " + name.toStdString());
    return Json{{"url", (call.publicBase + QStringLiteral("/uploads/") + name).toStdString()}};
}

} // namespace backend
