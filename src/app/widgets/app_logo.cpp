#include "widgets/app_logo.h"

#include <QImageReader>

QPixmap appLogo()
{
    // Read as the PNG it is: asked to guess, the reader loads every image-format plug-in (and the
    // libraries behind them) to ask each about the file, which the sign-in screen would pay for.
    // The resource is stored at the sign-in screen's size, so that screen decodes no more pixels
    // than it shows and scales nothing.
    QImageReader reader(QStringLiteral(":/logo.png"), "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}
