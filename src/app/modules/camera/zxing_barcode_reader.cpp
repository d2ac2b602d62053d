// The camera module's barcode reader: zxing-cpp over the frames' grey levels.
#include "services/devices/barcode_decoder.h"

// Results read as UTF-8 text (the library's next default).
#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

// zxing-cpp's error macros would rename the project's FormatError in the files compiled after this one.
#undef FormatError
#undef ChecksumError
#undef UnsupportedError

namespace {

class ZXingBarcodeReader final : public BarcodeReader {
public:
    std::optional<QString> read(const QImage& gray) const override
    {
        const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                    int(gray.bytesPerLine()));
        ZXing::DecodeHints hints;
        hints.setTryHarder(true);
        hints.setTryRotate(true);
        const ZXing::Result result = ZXing::ReadBarcode(view, hints);
        if (!result.isValid()) return std::nullopt;
        return QString::fromStdString(result.text());
    }
};

} // namespace

TAVELO_MODULE_EXPORT const BarcodeReader* tavelo_barcode_reader()
{
    static const ZXingBarcodeReader reader;
    return &reader;
}
