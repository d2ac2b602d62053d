#pragma once

// Where the member-card scanner gets its pictures: a camera that delivers frames as images. The
// desktop's cameras come through Qt Multimedia (QtCameraSource); tests feed generated images.

#include <QImage>
#include <QObject>
#include <QString>

#include <memory>

class CameraSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether the machine has a camera at all.
    virtual bool isAvailable() const = 0;
    virtual void start() = 0;
    virtual void stop() = 0;

    virtual bool hasLight() const = 0;
    virtual bool isLightOn() const = 0;
    virtual void setLightOn(bool on) = 0;

    virtual int cameraCount() const = 0;
    // Moves to the next camera (front and back on a tablet).
    virtual void switchCamera() = 0;

signals:
    void frameReady(const QImage& frame);
    // The camera could not be opened or stopped working (the system's privacy setting, a busy device).
    void errorOccurred(const QString& message);
    // The light or the camera in use changed.
    void stateChanged();
};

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
