#include "widgets/app_logo.h"

#include "widgets/icons.h"
#include "widgets/theme.h"

#include <QFile>
#include <QPainter>
#include <QStyle>

#include <png.h>

#include <cmath>

namespace {

// Decoded with libpng itself, which Qt's own PNG support already loads: the first QImageReader of a
// process reads the metadata of every image-format plug-in installed, even for a format it is told,
// and the sign-in window would pay that (half a millisecond) for one small PNG.
QImage readLogo(const QString& resource)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.constData(), std::size_t(bytes.size()))) return {};
    png.format = PNG_FORMAT_RGBA;
    QImage image(int(png.width), int(png.height), QImage::Format_RGBA8888);
    if (image.isNull()) {
        png_image_free(&png);
        return {};
    }
    // The stride counts components; at 8 bits each that is bytes. The call frees what it read with.
    const auto stride = png_int_32(image.bytesPerLine());
    if (!png_image_finish_read(&png, nullptr, image.bits(), stride, nullptr)) return {};
    return image;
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
