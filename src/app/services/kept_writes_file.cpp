/*
 * Persists the kept writes as one JSON object whose "sales" array holds the rows. read either
 * returns the rows or, when the file holds no such array, renames the whole file aside. setAside
 * writes the rows a caller could not use into a separate timestamped file. write replaces the file
 * through QSaveFile and then syncs the folder. The aside names come from _asidePath, and failures
 * come back as text for the user.
 */
#include "services/kept_writes_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// After a rename the folder's entry must reach the disk too, or a power cut may bring the old file
// back. Windows keeps the rename in the volume's journal.
QString syncFolder(const QString& folder)
{
#ifdef Q_OS_UNIX
    // O_DIRECTORY makes the open fail on a path that is not a folder, and O_CLOEXEC keeps the
    // descriptor out of child processes.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return QString::fromLocal8Bit(strerror(errno));
    const int synced = ::fsync(fd);
    // errno is saved before close, because close may overwrite it.
    const int error = errno;
    ::close(fd);
    if (synced != 0) return QString::fromLocal8Bit(strerror(error));
#else
    Q_UNUSED(folder);
#endif
    // An empty text means success; off Unix nothing is synced and success is reported.
    return {};
}

// The user's message for rows set aside: their count and the native path where they can now be
// found.
QString unreadableText(int rows, const QString& aside)
{
    return QStringLiteral("%1 catatan transaksi yang disimpan di perangkat ini tidak dapat dibaca, sehingga "
                          "hasilnya tidak dapat diperiksa atau diberitahukan oleh aplikasi. Catatan itu ada di %2. "
                          "Periksa transaksi, stok dan poin member dari waktu itu di daftar transaksi.")
        .arg(rows)
        .arg(QDir::toNativeSeparators(aside));
}

} // namespace

QString KeptWritesFile::folder() const
{
    return QDir::toNativeSeparators(QFileInfo(_path).absolutePath());
}

QString KeptWritesFile::_asidePath() const
{
    return _path + QStringLiteral(".unreadable-")
           + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
}

KeptWritesFile::Read KeptWritesFile::read() const
{
    Read read;
    // With no path set there is nothing to read, and nothing is renamed.
    if (_path.isEmpty()) return read;
    QFile file(_path);
    // A missing file, as on a first start, gives no rows and no trouble.
    if (!file.exists()) return read;
    // The value starts as discarded, so a file that cannot be opened takes the same set-aside path
    // as one that does not parse.
    Json root = Json::value_t::discarded;
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        // With exceptions off, a parse failure yields discarded instead of throwing.
        root = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
        file.close();
    }
    // Only an object with an array under "sales" counts as readable; for example, {"sales": {}} or
    // a bare array is set aside whole.
    const Json* rows = root.is_object() ? &root : nullptr;
    if (rows) {
        const auto sales = root.find("sales");
        rows = sales != root.end() && sales->is_array() ? &*sales : nullptr;
    }
    if (!rows) {
        // Not one row can be told from the next: the whole file goes aside as it is.
        const QString aside = _asidePath();
        // The file is renamed rather than deleted, so its bytes stay for inspection, and the next
        // read finds no file and starts empty.
        QFile::rename(_path, aside);
        qWarning("kept writes: %s cannot be read; set aside as %s", qPrintable(_path), qPrintable(aside));
        read.trouble = QStringLiteral("Catatan transaksi yang disimpan di perangkat ini tidak dapat dibaca, sehingga "
                                      "hasilnya tidak dapat diperiksa atau diberitahukan oleh aplikasi. Berkasnya "
                                      "disisihkan ke %1. Periksa transaksi, stok dan poin member dari waktu itu di "
                                      "daftar transaksi.")
                           .arg(QDir::toNativeSeparators(aside));
        return read;
    }
    // The rows are copied as they stand; their contents are not checked here.
    read.rows.assign(rows->begin(), rows->end());
    return read;
}

KeptWritesFile::SetAside KeptWritesFile::setAside(const std::vector<std::pair<Json, QString>>& rows) const
{
    SetAside aside;
    // With nothing to keep, kept stays false and trouble stays empty.
    if (rows.empty()) return aside;
    Json kept = Json::array();
    // Each entry pairs the reason with the row, as {"why": text, "row": row}.
    for (const auto& [row, why] : rows) kept.push_back({{"why", why.toStdString()}, {"row", row}});
    const QString asidePath = _asidePath();
    QSaveFile file(asidePath);
    const QByteArray bytes = QByteArray::fromStdString(Json{{"sales_set_aside", kept}}.dump(1));
    // kept is true only when the open, a full-length write and the commit all succeed; QSaveFile
    // puts the file in place only on commit.
    aside.kept = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    if (!aside.kept) {
        qWarning("kept writes: %s cannot be written: %s", qPrintable(asidePath), qPrintable(file.errorString()));
        // No aside file exists, so the message points at the main file's path instead.
        aside.trouble = unreadableText(int(rows.size()), _path);
        return aside;
    }
    qWarning("kept writes: %d rows of %s cannot be read; set aside in %s", int(rows.size()), qPrintable(_path),
             qPrintable(asidePath));
    aside.trouble = unreadableText(int(rows.size()), asidePath);
    return aside;
}

QString KeptWritesFile::write(const std::vector<Json>& rows) const
{
    // With no path, writing does nothing and reports success.
    if (_path.isEmpty()) return {};
    Json root = Json::object();
    // An empty vector writes {"sales": []}, which read accepts as zero rows.
    root["sales"] = Json(rows);
    const QString folder = QFileInfo(_path).absolutePath();
    // mkpath also returns true when the folder already exists.
    if (!QDir().mkpath(folder)) return QStringLiteral("folder tidak dapat dibuat");
    // QSaveFile writes a new file and syncs it to the disk before it renames it over the old one.
    QSaveFile file(_path);
    const QByteArray bytes = QByteArray::fromStdString(root.dump(1));
    // Whichever of the three steps fails, the old file stays as it was, because QSaveFile replaces
    // it only on commit.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        const QString failure = file.errorString();
        qWarning("kept writes: %s cannot be written: %s", qPrintable(_path), qPrintable(failure));
        // errorString can be empty, so a fixed message takes its place.
        return failure.isEmpty() ? QStringLiteral("berkas tidak dapat ditulis") : failure;
    }
    // The sync runs after the rename so that the new directory entry is on disk; a failure here is
    // returned even though the file has already been replaced.
    if (const QString failure = syncFolder(folder); !failure.isEmpty()) {
        qWarning("kept writes: %s cannot be synced: %s", qPrintable(folder), qPrintable(failure));
        return failure;
    }
    return {};
}
