/*
 * Exports the camera module's factory, which returns a new QtCameraSource on each call.
 */
#include "modules/camera/qt_camera_source.h"

TAVELO_MODULE_EXPORT CameraSource* tavelo_create_camera_source()
{
    return new QtCameraSource;
}
