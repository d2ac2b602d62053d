#include "widgets/app_logo.h"

#include "widgets/icons.h"
#include "widgets/theme.h"

#include <QImageReader>
#include <QPainter>
#include <QStyle>

#include <cmath>

namespace {

// Read as the PNG it is: asked to guess, the reader loads every image-format plug-in (and the
// libraries behind them) to ask each about the file, which the sign-in screen would pay for.
QImage readLogo(const QString& resource)
{
    QImageReader reader(resource, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

// The resources hold the logo at 100 and 200 pixels: the sign-in screen's at single and at double
// density. Other sizes are scaled smoothly from the larger one.
QPixmap logoFor(int size, qreal ratio)
{
    const int pixels = int(std::lround(size * ratio));
    QImage image = readLogo(pixels == 100 ? QStringLiteral(":/logo_100.png") : QStringLiteral(":/logo.png"));
    if (image.isNull()) return {};
    if (image.height() != pixels) {
        // Premultiplied first, as a label scales a pixmap it is given at another density.
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                    .scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    image.setDevicePixelRatio(ratio);
    return QPixmap::fromImage(std::move(image));
}

} // namespace

QPixmap appLogo()
{
    return QPixmap::fromImage(readLogo(QStringLiteral(":/logo.png")));
}

AppLogo::AppLogo(int size, QWidget* parent) : QWidget(parent), _size(size) {}

QSize AppLogo::sizeHint() const
{
    return {_size, _size};
}

QSize AppLogo::minimumSizeHint() const
{
    return sizeHint();
}

void AppLogo::paintEvent(QPaintEvent*)
{
    // Chosen at the first paint and again when the window moves to a screen of another density.
    const qreal ratio = devicePixelRatioF();
    if (ratio != _pixmapRatio) {
        _pixmapRatio = ratio;
        _pixmap = logoFor(_size, ratio);
        if (_pixmap.isNull()) _pixmap = Icons::pixmap(QStringLiteral("store"), Theme::primary, _size, ratio);
    }
    QPainter painter(this);
    style()->drawItemPixmap(&painter, rect(), Qt::AlignCenter, _pixmap);
}
