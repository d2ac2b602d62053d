#pragma once

// The one image download of the application. Every image that comes from the network (a menu
// photo, an avatar, a receipt logo) is fetched here, with the request layer's rules: only http(s)
// addresses, a time-out, a size cap, no cookies sent or kept, redirects only to https or loopback.
//
// Screens do not call it for what they show: PhotoView (widgets/photo_view.h) and its
// RemoteImageCache fetch each address once per run and keep it in memory, and fetchNetworkImage
// (widgets/image_picker.h) decodes one download into a pixmap. What keeps its own copy on disk
// (the printer's logo cache) calls fetchImageBytes directly:
//
//     try {
//         const QByteArray bytes = co_await fetchImageBytes(address);
//         ...
//     } catch (const std::exception& e) {
//         qWarning() << "logo:" << e.what();   // refused address, time-out, too large, HTTP error
//     }

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>

struct ImageFetchLimits {
    // No byte for this long ends the download (the receipt logo's limit).
    std::chrono::milliseconds timeout{15000};
    // The whole download, however steadily a slow server drips it.
    std::chrono::milliseconds deadline{60000};
    // A larger body is refused before it is read whole.
    qint64 maxBytes = 5 * 1024 * 1024;
};

// The body of a 2xx answer, as received (the caller decodes it). Throws NetworkError for an
// address that isRemoteImageAddress (utils/image_paths.h) refuses, a refused redirect, a time-out
// or the deadline, a body over the cap, a failed connection or any other status.
QCoro::Task<QByteArray> fetchImageBytes(QString address, ImageFetchLimits limits = {});
