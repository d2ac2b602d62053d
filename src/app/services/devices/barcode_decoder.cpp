/*
 * Decodes codes in images through the camera module's reader, which is loaded once on first use.
 * The decoding runs either directly with decode or one frame at a time on the global thread pool
 * with submit. submit's result returns as the decoded signal through the application object's
 * thread.
 */
#include "services/devices/barcode_decoder.h"

#include "services/devices/camera_source.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QThreadPool>

namespace {

constexpr int kLongestSide = 1280;

const BarcodeReader* barcodeReader()
{
    // The static initialiser runs once even with concurrent callers. A failure is logged once and
    // stays null, so decode then always returns none.
    static const BarcodeReader* const reader = [] {
        QString error;
        const auto create = OnDemandModule::factory<BarcodeReaderFactory>(cameraModule, barcodeReaderFactorySymbol,
                                                                          &error);
        if (!create) qWarning().noquote() << "barcode reader:" << error;
        return create ? create() : nullptr;
    }();
    return reader;
}

} // namespace

BarcodeDecoder::~BarcodeDecoder() = default;

std::optional<QString> BarcodeDecoder::decode(const QImage& image)
{
    if (image.isNull()) return std::nullopt;
    QImage gray = image;
    // Downscaled before the grayscale conversion; for example, a 1920x1080 frame becomes 1280x720.
    if (std::max(gray.width(), gray.height()) > kLongestSide)
        gray = gray.scaled(kLongestSide, kLongestSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const BarcodeReader* reader = barcodeReader();
    if (!reader) return std::nullopt;
    return reader->read(gray.convertToFormat(QImage::Format_Grayscale8));
}

bool BarcodeDecoder::submit(const QImage& frame)
{
    // _busy stays true until the result has been delivered, so frames arriving meanwhile get false
    // and are dropped.
    if (_busy) return false;
    _busy = true;
    QPointer<BarcodeDecoder> self(this);
    QThreadPool::globalInstance()->start([frame, self]() mutable {
        const QString text = decode(frame).value_or(QString());
        // Back on the UI thread; the decoder may be gone by then.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, text] {
                // If the decoder was deleted meanwhile, the result is discarded and nothing is
                // emitted.
                if (!self) return;
                self->_busy = false;
                emit self->decoded(text);
            },
            Qt::QueuedConnection);
    });
    return true;
}
