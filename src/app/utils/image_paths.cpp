#include "utils/image_paths.h"

#include <QFileInfo>
#include <QSet>

namespace {

QSet<QString>& pickedFiles()
{
    static QSet<QString> files;
    return files;
}

QString canonical(const QString& path)
{
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? QFileInfo(path).absoluteFilePath() : resolved;
}

} // namespace

bool isRemoteImageAddress(const QString& path)
{
    return path.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive)
        || path.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive);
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
