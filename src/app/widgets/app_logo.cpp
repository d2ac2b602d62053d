#include "widgets/app_logo.h"

#include <QImageReader>

QPixmap appLogo()
{
    // Read as the PNG it is: asked to guess, the reader loads every image-format plug-in (and the
    // libraries behind them) to ask each about the file, which the sign-in screen would pay for.
    QImageReader reader(QStringLiteral(":/logo.png"), "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}
