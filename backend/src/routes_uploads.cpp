#include "resources.h"
#include "routes.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <set>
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

// An image's file name: the last segment of the address a record holds.
QString fileNameOf(const std::string& address)
{
    const QString text = QString::fromStdString(address);
    return text.mid(text.lastIndexOf(QLatin1Char('/')) + 1);
}

// What the account's images take on disk that counts against its quota, in bytes; the names are
// ours, "<type>-<account>-<random>". An image some record shows counts (whichever account's record
// it is); one no record names counts while it is a fresh upload whose save may still come, is not
// counted once a record let go of it, and is removed once older than the grace in either case.
// The write gate is held throughout, so no save can name an image between the look and the removal.
qint64 usedUploadBytes(Database& db, const QString& dir, std::int64_t account, qint64 graceMs)
{
    WriteTransaction transaction(db);
    const std::string ofAccount = "%-" + std::to_string(account) + "-%";
    std::set<QString> shown;
    std::string named;
    for (const auto& [table, column] : imageColumns())
        named += (named.empty() ? "" : " UNION ALL ") + ("SELECT " + column + " FROM " + table + " WHERE ") + column
                 + " LIKE ?1";
    auto shownBy = db.prepare(named);
    shownBy.bindText(1, ofAccount);
    while (shownBy.step()) shown.insert(fileNameOf(shownBy.columnText(0)));
    std::map<QString, qint64> releasedAt;
    auto released = db.prepare("SELECT address, released_at FROM released_uploads WHERE address LIKE ?1");
    released.bindText(1, ofAccount);
    while (released.step()) {
        qint64& at = releasedAt[fileNameOf(released.columnText(0))];
        at = std::max<qint64>(at, released.columnInt(1));
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    qint64 total = 0;
    const QStringList filter{QStringLiteral("*-%1-*").arg(account)};
    for (const QFileInfo& file : QDir(dir).entryInfoList(filter, QDir::Files)) {
        if (shown.count(file.fileName()) > 0) {
            total += file.size();
            continue;
        }
        const auto let = releasedAt.find(file.fileName());
        const qint64 since = let != releasedAt.end() ? let->second : file.lastModified().toMSecsSinceEpoch();
        if (now - since >= graceMs) QFile::remove(file.filePath());
        else if (let == releasedAt.end()) total += file.size();
    }
    db.prepare("DELETE FROM released_uploads WHERE address LIKE ?1 AND released_at <= ?2")
        .bindText(1, ofAccount)
        .bindInt(2, now - graceMs)
        .run();
    transaction.commit();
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
    if (usedUploadBytes(call.db, call.uploadsDir, userId, call.limits.uploadGraceMs) + decoded.decoded.size()
        > call.limits.uploadQuotaBytes)
        refuse(413, "Kuota gambar akun ini sudah penuh");
    QSaveFile file(QDir(call.uploadsDir).filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(decoded.decoded) != decoded.decoded.size() || !file.commit())
        throw std::runtime_error("cannot store upload " + name.toStdString());
    return Json{{"url", (call.publicBase + QStringLiteral("/uploads/") + name).toStdString()}};
}

} // namespace backend
