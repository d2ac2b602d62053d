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

// Fetches an image address; a null pixmap when it cannot be fetched or decoded. Never throws.
QCoro::Task<QPixmap> fetchNetworkImage(QString address);
