// The qr_code module: QR codes from libqrencode.
#include "services/devices/qr_encoder.h"

#include <qrencode.h>

#include <memory>

namespace {

class LibQrencodeEncoder final : public QrEncoder {
public:
    // Returns size × size flags in row-major order, with true for a dark module; on failure, size
    // is 0 and the vector is empty.
    std::vector<bool> encode(const QByteArray& bytes, int& size) const override
    {
        size = 0;
        std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
            QRcode_encodeData(static_cast<int>(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()),
                              0, QR_ECLEVEL_L),
            &QRcode_free);
        if (!code) return {};
        size = code->width;
        std::vector<bool> dark(static_cast<std::size_t>(code->width) * static_cast<std::size_t>(code->width));
        // Only bit 0 of each libqrencode byte tells dark from light.
        for (std::size_t i = 0; i < dark.size(); ++i) dark[i] = (code->data[i] & 1) != 0;
        return dark;
    }
};

} // namespace

TAVELO_MODULE_EXPORT const QrEncoder* tavelo_qr_encoder()
{
    // One shared instance: the pointer stays valid for the life of the program.
    static const LibQrencodeEncoder encoder;
    return &encoder;
}
