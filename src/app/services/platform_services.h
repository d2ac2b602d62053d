#pragma once

// What the member card needs of the machine besides the share sheet: the picture gallery and the
// opening of links in other applications. The widgets layer installs the desktop's versions at
// start-up; tests install recording fakes. None is installed before that.

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

class QUrl;

class GallerySaver {
public:
    virtual ~GallerySaver() = default;

    // Puts a copy of the image file into the gallery's album of that name (created when missing; a
    // picture of the same name there is replaced). Throws when it cannot.
    virtual QCoro::Task<> saveToAlbum(QString filePath, QString album) = 0;

    static std::shared_ptr<GallerySaver> instance();
    static void setInstance(std::shared_ptr<GallerySaver> saver);
};

class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;

    // Asks the system to open the link; true when an application took it.
    virtual QCoro::Task<bool> open(QUrl url) = 0;

    static std::shared_ptr<UrlLauncher> instance();
    static void setInstance(std::shared_ptr<UrlLauncher> launcher);
};
