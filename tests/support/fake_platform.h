#pragma once

// Stand-ins for the picture gallery and the link opener: they record what they are asked and answer
// as the test says.

#include "services/platform_services.h"

#include <QUrl>

#include <set>
#include <stdexcept>
#include <vector>

namespace test {

class FakeGallerySaver : public GallerySaver {
public:
    struct Saved {
        QString filePath;
        QString album;
    };
    std::vector<Saved> saved;
    bool fails = false;

    QCoro::Task<> saveToAlbum(QString filePath, QString album) override
    {
        if (fails) throw std::runtime_error("akses galeri ditolak");
        saved.push_back({filePath, album});
        co_return;
    }
};

class FakeUrlLauncher : public UrlLauncher {
public:
    std::set<QString> schemesThatOpen; // "whatsapp", "https"...
    bool throws = false;
    std::vector<QUrl> tried;

    QCoro::Task<bool> open(QUrl url) override
    {
        tried.push_back(url);
        if (throws) throw std::runtime_error("launcher error");
        co_return schemesThatOpen.count(url.scheme()) > 0;
    }
};

} // namespace test
