#pragma once

// A camera for tests: it has what the test says (a light, several cameras, none at all) and
// delivers the frames the test feeds it while it runs.

#include "services/devices/camera_source.h"

namespace test {

class FakeCameraSource : public CameraSource {
public:
    bool available = true;
    bool light = false;
    bool lightOn = false;
    int cameras = 1;
    bool running = false;
    int switches = 0;

    bool isAvailable() const override { return available; }
    void start() override { running = available; }
    void stop() override { running = false; }
    bool hasLight() const override { return light; }
    bool isLightOn() const override { return lightOn; }
    void setLightOn(bool on) override
    {
        lightOn = on;
        emit stateChanged();
    }
    int cameraCount() const override { return available ? cameras : 0; }
    void switchCamera() override
    {
        ++switches;
        emit stateChanged();
    }

    // Delivers a frame as the camera would; nothing while stopped.
    void feed(const QImage& frame)
    {
        if (running) emit frameReady(frame);
    }
    void fail(const QString& message) { emit errorOccurred(message); }
};

} // namespace test
