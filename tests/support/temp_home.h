#pragma once

#include <QString>
#include <QTemporaryDir>

namespace test {

// Points the application-data, configuration and cache folders at a fresh temporary folder for
// the lifetime of the object, so preferences and caches never touch the real user's files.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return _dir.path(); }

private:
    QTemporaryDir _dir;
    QByteArray _savedHome, _savedConfig, _savedData, _savedCache;
};

} // namespace test
