/*
 * Drives one of the machine's cameras through Qt Multimedia and passes its frames on as images.
 * The capture session feeds a video sink whose frames reach _onFrame. start opens the camera at
 * _index on first use, and switchCamera reopens at the next index. _running decides whether a
 * newly opened camera starts and whether frames are passed on.
 */
#include "modules/camera/qt_camera_source.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

QtCameraSource::QtCameraSource(QObject* parent)
    : CameraSource(parent), _session(std::make_unique<QMediaCaptureSession>()), _sink(std::make_unique<QVideoSink>())
{
    // The sink is attached once. Later cameras are only set on the session, so frames keep
    // reaching _onFrame.
    _session->setVideoSink(_sink.get());
    connect(_sink.get(), &QVideoSink::videoFrameChanged, this, &QtCameraSource::_onFrame);
}

QtCameraSource::~QtCameraSource()
{
    if (_camera) _camera->stop();
}

bool QtCameraSource::isAvailable() const
{
    return cameraCount() > 0;
}

int QtCameraSource::cameraCount() const
{
    return static_cast<int>(QMediaDevices::videoInputs().size());
}

void QtCameraSource::_open(int index)
{
    const auto devices = QMediaDevices::videoInputs();
    if (devices.isEmpty()) {
        emit errorOccurred(QStringLiteral("tidak ada kamera"));
        return;
    }
    // The index wraps around. With two cameras, switching from index 1 asks for 2, and 2 % 2 opens
    // index 0.
    _index = index % int(devices.size());
    // The old camera is stopped before the unique_ptr replaces and destroys it.
    if (_camera) _camera->stop();
    _camera = std::make_unique<QCamera>(devices[_index]);
    connect(_camera.get(), &QCamera::errorOccurred, this, [this](QCamera::Error error, const QString& text) {
        if (error != QCamera::NoError) emit errorOccurred(text.isEmpty() ? QStringLiteral("kesalahan kamera") : text);
    });
    _session->setCamera(_camera.get());
    // Opening while stopped, as a switch can, leaves the new camera idle until start.
    if (_running) _camera->start();
    emit stateChanged();
}

void QtCameraSource::start()
{
    _running = true;
    if (!_camera) _open(_index);
    else _camera->start();
}

void QtCameraSource::stop()
{
    _running = false;
    if (_camera) _camera->stop();
}

bool QtCameraSource::hasLight() const
{
    return _camera && _camera->isTorchModeSupported(QCamera::TorchOn);
}

bool QtCameraSource::isLightOn() const
{
    return _camera && _camera->torchMode() == QCamera::TorchOn;
}

void QtCameraSource::setLightOn(bool on)
{
    // Without a camera or torch support the call does nothing and emits no stateChanged.
    if (!hasLight()) return;
    _camera->setTorchMode(on ? QCamera::TorchOn : QCamera::TorchOff);
    emit stateChanged();
}

void QtCameraSource::switchCamera()
{
    if (cameraCount() > 1) _open(_index + 1);
}

void QtCameraSource::_onFrame(const QVideoFrame& frame)
{
    // Frames that still arrive after stop are dropped here.
    if (!_running || !frame.isValid()) return;
    const QImage image = frame.toImage();
    if (!image.isNull()) emit frameReady(image);
}
