/*
 * Redirects HOME and the three XDG folders into a QTemporaryDir for the object's life, and
 * restores each previous value on destruction.
 */
#include "support/temp_home.h"

#include <QStandardPaths>

namespace test {

namespace {
void setOrUnset(const char* name, const QByteArray& value)
{
    // qgetenv gives a null array for an unset variable, so unset ones are unset again rather than
    // set empty.
    if (value.isNull()) qunsetenv(name);
    else qputenv(name, value);
}
} // namespace

TempHome::TempHome()
    : _savedHome(qgetenv("HOME")), _savedConfig(qgetenv("XDG_CONFIG_HOME")), _savedData(qgetenv("XDG_DATA_HOME")),
      _savedCache(qgetenv("XDG_CACHE_HOME"))
{
    const QByteArray root = _dir.path().toUtf8();
    qputenv("HOME", root);
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    // Test mode stays off, so QStandardPaths follows the redirected variables instead of its own
    // test folders.
    QStandardPaths::setTestModeEnabled(false);
}

TempHome::~TempHome()
{
    setOrUnset("HOME", _savedHome);
    setOrUnset("XDG_CONFIG_HOME", _savedConfig);
    setOrUnset("XDG_DATA_HOME", _savedData);
    setOrUnset("XDG_CACHE_HOME", _savedCache);
}

} // namespace test
