/*
 * Decides which image paths may be read: http(s) addresses with a host, or local files the user
 * picked this run that still exist. Picked files live in one process-wide set, stored and looked
 * up in canonical form.
 */
#include "utils/image_paths.h"

#include <QFileInfo>
#include <QSet>
#include <QUrl>

namespace {

QSet<QString>& pickedFiles()
{
    static QSet<QString> files;
    return files;
}

QString canonical(const QString& path)
{
    // canonicalFilePath is empty for a file that does not exist, so the absolute path stands in.
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? QFileInfo(path).absoluteFilePath() : resolved;
}

} // namespace

bool isRemoteImageAddress(const QString& path)
{
    if (!path.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        && !path.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return false;
    const QUrl url(path);
    return url.isValid() && !url.host().isEmpty();
}

void rememberPickedImageFile(const QString& path)
{
    if (!path.isEmpty()) pickedFiles().insert(canonical(path));
}

bool isPickedImageFile(const QString& path)
{
    if (path.isEmpty() || isRemoteImageAddress(path)) return false;
    const QFileInfo info(path);
    return info.isFile() && pickedFiles().contains(canonical(path));
}
