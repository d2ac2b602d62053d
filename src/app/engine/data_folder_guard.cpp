#include "data_folder_guard.h"

#include "engine_platform.h"
#include "utils/preferences.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>

#include <iostream>
#include <map>

namespace {

// The same folder however it is written (a link, "..", a drive letter's case on Windows).
QString sameFolderKey(const QString& folder)
{
    QString path = QFileInfo(folder).canonicalFilePath();
    if (path.isEmpty()) path = QDir::cleanPath(QDir(folder).absolutePath());
#ifdef Q_OS_WIN
    path = path.toCaseFolded();
#endif
    return path;
}

// The guards this process holds, by folder: the views of one process share a folder.
std::map<QString, std::weak_ptr<DataFolderGuard>>& heldFolders()
{
    static std::map<QString, std::weak_ptr<DataFolderGuard>> held;
    return held;
}

} // namespace

QString DataFolderGuard::dataFolder()
{
    return QFileInfo(Preferences::filePath()).absolutePath();
}

QString DataFolderGuard::handOverName(const QString& folder)
{
    const QByteArray digest = QCryptographicHash::hash(sameFolderKey(folder).toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("tavelo-") + QString::fromLatin1(digest.toHex().left(32));
}

DataFolderGuard::DataFolderGuard(const QString& folder) : _lock(folder + QStringLiteral("/instance.lock"))
{
    // Held for the program's whole run: only a lock whose program is gone is stale, never an old one.
    _lock.setStaleLockTime(0);
}

DataFolderGuard::~DataFolderGuard() = default;

DataFolderGuard::Claim DataFolderGuard::claim(const QString& folder, std::chrono::milliseconds wait)
{
    QDir().mkpath(folder);
    std::weak_ptr<DataFolderGuard>& held = heldFolders()[sameFolderKey(folder)];
    if (auto guard = held.lock()) return {Outcome::Held, guard};

    std::shared_ptr<DataFolderGuard> guard(new DataFolderGuard(folder));
    const QString name = handOverName(folder);
    const QDeadlineTimer deadline(wait);
    // A holder that is starting has its lock before it listens, and one that is ending lets go of
    // its lock after it stopped listening: both are asked again until the wait is over.
    while (!guard->_tryLock()) {
        if (guard->_lock.error() != QLockFile::LockFailedError) {
            std::cerr << "tavelo: the data folder " << folder.toStdString()
                      << " cannot be locked; a second start of it is not prevented" << std::endl;
            held = guard;
            return {Outcome::Held, guard,
                    QStringLiteral("Folder data %1 tidak dapat ditulis, sehingga Tavelo tidak dapat mencegah dirinya "
                                   "dibuka dua kali dengan data yang sama, dan transaksi yang belum pasti tidak dapat "
                                   "dicatat di perangkat (pembayaran tidak akan dikirim). Periksa ruang disk dan hak "
                                   "tulis folder itu, lalu buka Tavelo kembali. Jangan buka Tavelo kedua kalinya.")
                        .arg(QDir::toNativeSeparators(folder))};
        }
        if (EnginePlatform::askToComeForward(name, std::chrono::milliseconds(deadline.remainingTime())))
            return {Outcome::HandedOver, {}};
        if (deadline.hasExpired()) return {Outcome::HeldElsewhere, {}};
        QThread::msleep(50);
    }
    guard->_listener = EnginePlatform::listenForSecondStarts(name,
                                                             [self = guard.get()] { emit self->comeForwardAsked(); });
    if (!guard->_listener)
        std::cerr << "tavelo: a second start cannot reach this program; it will say that Tavelo is already running"
                  << std::endl;
    held = guard;
    return {Outcome::Held, guard};
}

bool DataFolderGuard::_tryLock()
{
    if (_lock.tryLock(0)) return true;
    // A lock naming this very process and machine was left by an earlier program that had the same
    // process id (a container starts its program under the same id each time): this process takes a
    // folder only once, so that program is gone.
    qint64 pid = 0;
    QString host;
    if (_lock.error() == QLockFile::LockFailedError && _lock.getLockInfo(&pid, &host, nullptr)
        && pid == QCoreApplication::applicationPid() && (host.isEmpty() || host == QSysInfo::machineHostName())
        && _lock.removeStaleLockFile())
        return _lock.tryLock(0);
    return false;
}
