#pragma once

// The camera module: the machine's cameras through Qt Multimedia, and the barcode reader for their
// frames (zxing_barcode_reader.cpp).

#include "services/devices/camera_source.h"

class QCamera;
class QMediaCaptureSession;
class QVideoFrame;
class QVideoSink;

// The cameras of the machine through Qt Multimedia.
class QtCameraSource : public CameraSource {
    Q_OBJECT
public:
    explicit QtCameraSource(QObject* parent = nullptr);
    ~QtCameraSource() override;

    bool isAvailable() const override;
    void start() override;
    void stop() override;
    bool hasLight() const override;
    bool isLightOn() const override;
    void setLightOn(bool on) override;
    int cameraCount() const override;
    void switchCamera() override;

private:
    void _open(int index);
    void _onFrame(const QVideoFrame& frame);

    std::unique_ptr<QMediaCaptureSession> _session;
    std::unique_ptr<QVideoSink> _sink;
    std::unique_ptr<QCamera> _camera;
    int _index = 0;
    bool _running = false;
};
