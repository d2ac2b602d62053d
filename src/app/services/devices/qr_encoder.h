#pragma once

// The member card's QR code comes from libqrencode, which lives in the qr_code module
// (modules/qr_code): the card is the only thing that draws one.

#include "utils/on_demand_module.h"

#include <QByteArray>

#include <vector>

// What the qr_code module encodes with.
class QrEncoder {
public:
    // The code for `bytes` in 8-bit mode at error correction level L: its modules row by row, dark
    // as true, `size` of them per side; empty when the bytes do not fit any version.
    virtual std::vector<bool> encode(const QByteArray& bytes, int& size) const = 0;

protected:
    ~QrEncoder() = default;
};

// The qr_code module's factory: its process-wide encoder.
using QrEncoderFactory = const QrEncoder* (*)();
inline constexpr const char* qrCodeModule = "qr_code";
inline constexpr const char* qrEncoderFactorySymbol = "tavelo_qr_encoder";
