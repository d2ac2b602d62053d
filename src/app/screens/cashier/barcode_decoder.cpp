#include "screens/cashier/barcode_decoder.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

// Results read as UTF-8 text (the library's next default).
#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

// zxing-cpp's error macros would rename the project's FormatError in the files compiled after this one.
#undef FormatError
#undef ChecksumError
#undef UnsupportedError

namespace {

constexpr int kLongestSide = 1280;

} // namespace

BarcodeDecoder::~BarcodeDecoder() = default;

std::optional<QString> BarcodeDecoder::decode(const QImage& image)
{
    if (image.isNull()) return std::nullopt;
    QImage gray = image;
    if (std::max(gray.width(), gray.height()) > kLongestSide)
        gray = gray.scaled(kLongestSide, kLongestSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    gray = gray.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid()) return std::nullopt;
    return QString::fromStdString(result.text());
}

bool BarcodeDecoder::submit(const QImage& frame)
{
    if (_busy) return false;
    _busy = true;
    QPointer<BarcodeDecoder> self(this);
    QThreadPool::globalInstance()->start([frame, self]() mutable {
        const QString text = decode(frame).value_or(QString());
        // Back on the UI thread; the decoder may be gone by then.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, text] {
                if (!self) return;
                self->_busy = false;
                emit self->decoded(text);
            },
            Qt::QueuedConnection);
    });
    return true;
}
