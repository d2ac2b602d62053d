#pragma once

// A member card's QR code as a camera-ready image, for the scan tests.

#include <QImage>
#include <QPainter>
#include <QString>

#include <qrencode.h>

namespace test {

// The QR code of `text`, `scale` pixels per module, with a quiet zone.
inline QImage qrImage(const QString& text, int scale = 8)
{
    const QByteArray utf8 = text.toUtf8();
    QRcode* code = QRcode_encodeData(int(utf8.size()), reinterpret_cast<const unsigned char*>(utf8.constData()), 0,
                                     QR_ECLEVEL_M);
    if (!code) return {};
    const int quiet = 4;
    QImage image((code->width + 2 * quiet) * scale, (code->width + 2 * quiet) * scale, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1)
                painter.fillRect((x + quiet) * scale, (y + quiet) * scale, scale, scale, Qt::black);
    QRcode_free(code);
    return image;
}

} // namespace test
