#pragma once

// Picking an image file for an upload, and the rule for which image paths may be read.
//
// An image path that comes from the back end is either an http(s) address or something else
// (a path stored by an older client, possibly a UNC path to another host). Only addresses are
// fetched; a local file is read only when the user picked it in this session.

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

// True for an "http://" or "https://" address (any letter case).
bool isRemoteImageAddress(const QString& path);

// True when `path` was answered by pickImageFile in this run and the file still exists.
bool isPickedImageFile(const QString& path);

// Remembers a file as picked by the user (pickImageFile calls it; tests that stand in for the
// dialog may too).
void rememberPickedImageFile(const QString& path);

// The bytes to upload for a picked file: PNG, JPEG and GIF as they are, any other image the reader
// knows re-encoded as PNG (the back end takes those three). Throws when the file was not picked in
// this run, cannot be read as an image, or is larger than 5 MB.
QByteArray readPickedImageForUpload(const QString& path);

// Fetches an image address through the application's one image fetcher (services/image_fetcher.h);
// a null pixmap when it cannot be fetched or decoded. Never throws. Screens that show the same
// address again use PhotoView, which keeps each download in memory.
QCoro::Task<QPixmap> fetchNetworkImage(QString address);
