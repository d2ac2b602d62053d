/*
 * Provides the desktop's versions of the gallery saver and the link opener, each put in place as a
 * shared instance by its install(). saveToAlbum copies a file into a folder named after the album
 * inside the pictures folder and throws std::runtime_error with a message whenever a step fails.
 * open rejects invalid URLs, on Unix desktops other than macOS first asks xdg-mime whether any
 * application handles the scheme, and then hands the URL to QDesktopServices.
 */
#include "widgets/desktop_platform.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <QCoro/QCoroProcess>

#include <stdexcept>

QCoro::Task<> DesktopGallerySaver::saveToAlbum(QString filePath, QString album)
{
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // When the platform reports no pictures folder, Pictures in the home folder is used instead.
    if (pictures.isEmpty()) pictures = QDir::home().filePath(QStringLiteral("Pictures"));
    const QString folder = QDir(pictures).filePath(album);
    if (!QDir().mkpath(folder)) throw std::runtime_error("Folder tidak dapat dibuat: " + folder.toStdString());
    const QString target = QDir(folder).filePath(QFileInfo(filePath).fileName());
    // QFile::copy does not overwrite an existing file, so a file of the same name is removed
    // first.
    if (QFileInfo::exists(target) && !QFile::remove(target))
        throw std::runtime_error("Tidak dapat menimpa " + target.toStdString());
    if (!QFile::copy(filePath, target)) throw std::runtime_error("Gagal menyimpan " + target.toStdString());
    co_return;
}

void DesktopGallerySaver::install()
{
    GallerySaver::setInstance(std::make_shared<DesktopGallerySaver>());
}

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
namespace {

// xdg-open starts whatever handles a scheme and reports success even when nothing does; http(s),
// file and mailto always have a handler on a desktop.
QCoro::Task<bool> hasHandler(QUrl url)
{
    // The scheme is lower-cased so that the comparison and the MIME type ignore case.
    const QString scheme = url.scheme().toLower();
    for (const char* known : {"http", "https", "file", "mailto"})
        if (scheme == QLatin1String(known)) co_return true;
    QProcess query;
    const QStringList arguments{QStringLiteral("query"), QStringLiteral("default"),
                                QStringLiteral("x-scheme-handler/") + scheme};
    // A missing xdg-mime, or one that runs longer than 5 seconds, counts as no handler.
    if (!co_await qCoro(query).start(QStringLiteral("xdg-mime"), arguments)) co_return false;
    if (!co_await qCoro(query).waitForFinished(std::chrono::seconds(5))) co_return false;
    // A handler exists only if xdg-mime exits normally with code 0 and prints a non-empty name.
    co_return query.exitStatus() == QProcess::NormalExit&& query.exitCode() == 0
        && !query.readAllStandardOutput().trimmed().isEmpty();
}

} // namespace
#endif

QCoro::Task<bool> DesktopUrlLauncher::open(QUrl url)
{
    if (!url.isValid()) co_return false;
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (!co_await hasHandler(url)) co_return false;
#endif
    co_return QDesktopServices::openUrl(url);
}

void DesktopUrlLauncher::install()
{
    UrlLauncher::setInstance(std::make_shared<DesktopUrlLauncher>());
}
