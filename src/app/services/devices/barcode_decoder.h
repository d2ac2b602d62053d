#pragma once

// Reads the member card's QR code (or any barcode) from camera frames with zxing-cpp, which lives
// in the camera module with the cameras (modules/camera). Decoding runs off the UI thread, one frame
// at a time: frames that arrive meanwhile are dropped, so a slow machine lags behind the camera
// instead of queueing it.

#include "utils/on_demand_module.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <optional>

// What the camera module reads codes with.
class BarcodeReader {
public:
    // The first code in a Format_Grayscale8 image, its text as UTF-8. Safe on any thread.
    virtual std::optional<QString> read(const QImage& gray) const = 0;

protected:
    ~BarcodeReader() = default;
};

// The camera module's second factory: its process-wide reader.
using BarcodeReaderFactory = const BarcodeReader* (*)();
inline constexpr const char* barcodeReaderFactorySymbol = "tavelo_barcode_reader";

class BarcodeDecoder : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~BarcodeDecoder() override;

    // The first code found, its text as UTF-8; none when there is none, or when the camera module
    // cannot be loaded. Larger images are scaled to at most 1280 pixels on their long side first.
    // Safe on any thread.
    static std::optional<QString> decode(const QImage& image);

    // Decodes `frame` on a worker thread unless one is being decoded; `decoded` follows.
    bool submit(const QImage& frame);
    bool isBusy() const { return _busy; }

signals:
    // Every result of a submitted frame, empty when it held no code.
    void decoded(const QString& text);

private:
    bool _busy = false;
};
