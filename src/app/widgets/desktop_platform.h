#pragma once

// The desktop's picture gallery and link opener, installed at start-up beside the share sheet.

#include "services/platform_services.h"

// The gallery is the user's pictures folder; an album is a folder in it.
class DesktopGallerySaver : public GallerySaver {
public:
    QCoro::Task<> saveToAlbum(QString filePath, QString album) override;
    static void install();
};

// Hands links to the desktop. A link of an application's own scheme ("whatsapp://") counts as opened
// only when the desktop names an application for that scheme, so the caller can fall back to a web
// link instead of a launcher that fails later where nobody sees it.
class DesktopUrlLauncher : public UrlLauncher {
public:
    QCoro::Task<bool> open(QUrl url) override;
    static void install();
};
