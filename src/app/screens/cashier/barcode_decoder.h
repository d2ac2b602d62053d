#pragma once

// Reads the member card's QR code (or any barcode) from camera frames with zxing-cpp. Decoding
// runs off the UI thread, one frame at a time: frames that arrive meanwhile are dropped, so a slow
// machine lags behind the camera instead of queueing it.

#include <QImage>
#include <QObject>
#include <QString>

#include <optional>

class BarcodeDecoder : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~BarcodeDecoder() override;

    // The first code found, its text as UTF-8; none when there is none. Larger images are scaled
    // to at most 1280 pixels on their long side first. Safe on any thread.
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
