/*
 * Gives the scanner the camera module's CameraSource. When the factory is missing or returns null,
 * it gives a source that reports no camera and ignores every command.
 */
#include "services/devices/camera_source.h"

#include "utils/on_demand_module.h"

#include <QDebug>

namespace {

// In place of the machine's cameras when the camera module cannot be loaded.
class NoCameraSource : public CameraSource {
public:
    bool isAvailable() const override { return false; }
    void start() override {}
    void stop() override {}
    bool hasLight() const override { return false; }
    bool isLightOn() const override { return false; }
    void setLightOn(bool) override {}
    int cameraCount() const override { return 0; }
    void switchCamera() override {}
};

} // namespace

std::unique_ptr<CameraSource> openCameraSource()
{
    QString error;
    const auto create = OnDemandModule::factory<CameraSourceFactory>(cameraModule, cameraSourceFactorySymbol, &error);
    // The unique_ptr takes ownership. A null from the factory also reaches the warning below,
    // whose error may then be empty.
    if (CameraSource* source = create ? create() : nullptr) return std::unique_ptr<CameraSource>(source);
    qWarning().noquote() << "camera:" << error;
    return std::make_unique<NoCameraSource>();
}
