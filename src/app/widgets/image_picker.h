#pragma once

// Picking an image file for an upload; utils/image_paths.h holds the rule for which image paths
// may be read.

#include "utils/image_paths.h"

#include <QCoro/QCoroTask>
#include <QPixmap>
#include <QString>

#include <optional>

class QWidget;

enum class ImageSource { Gallery, Camera };

// Opens the file dialog (awaited, never a nested loop) and answers the picked file's local path,
// or none when the user cancels. The size and quality wishes of a phone picker do not apply on the
// desktop; the camera source fails with an error. Reports nothing itself.
QCoro::Task<std::optional<QString>> pickImageFile(QWidget* parent, ImageSource source);

// The bytes to upload for a picked file: PNG, JPEG and GIF as they are, any other image the reader
// knows re-encoded as PNG (the back end takes those three). Throws when the file was not picked in
// this run, cannot be read as an image, or is larger than 5 MB.
QByteArray readPickedImageForUpload(const QString& path);

// Fetches an image address through the application's one image fetcher (services/image_fetcher.h);
// a null pixmap when it cannot be fetched or decoded. Never throws. Screens that show the same
// address again use PhotoView, which keeps each download in memory.
QCoro::Task<QPixmap> fetchNetworkImage(QString address);
