#pragma once

// Where the member-card scanner gets its pictures: a camera that delivers frames as images. The
// desktop's cameras come through Qt Multimedia in the camera module (modules/camera, loaded when the
// scanner first opens); tests feed generated images.

#include "utils/on_demand_module.h"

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

// The camera module's factory: the machine's cameras.
using CameraSourceFactory = CameraSource* (*)();
inline constexpr const char* cameraModule = "camera";
inline constexpr const char* cameraSourceFactorySymbol = "tavelo_create_camera_source";

// The machine's cameras from the camera module; a source without any camera when the module cannot
// be loaded, which the scanner shows as it shows a machine without a camera.
std::unique_ptr<CameraSource> openCameraSource();
