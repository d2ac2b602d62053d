#pragma once

// The environment of a program that a test starts (the launcher, the back end, the sign-in emulator,
// Xvfb, wine, a PDF tool) is made here and never inherited: whatever the caller exported
// (QT_QPA_PLATFORM, DISPLAY, WINEPREFIX, HOME, TAVELO_API_BASE_URL, ...) must not change what the
// program does. Only PATH, which finds the programs, and the sanitizers' options of the run come
// from the caller. Plain C++, for the test programs that link no Qt.

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#ifdef QT_CORE_LIB
#include <QProcessEnvironment>
#endif

namespace test {

// "NAME=value" entries: PATH and the sanitizers' options as the caller has them, a UTF-8 locale,
// then `entries` (which replace an entry of the same name).
inline std::vector<std::string> childEnvironment(const std::vector<std::string>& entries = {})
{
    std::vector<std::string> environment;
    for (const char* name : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* value = std::getenv(name)) environment.push_back(std::string(name) + "=" + value);
    environment.emplace_back("LANG=C.UTF-8");
    for (const std::string& entry : entries) {
        const std::string name = entry.substr(0, entry.find('=') + 1);
        std::erase_if(environment, [&](const std::string& each) { return each.compare(0, name.size(), name) == 0; });
        environment.push_back(entry);
    }
    return environment;
}

// What execve and posix_spawn take: pointers into `environment`, then a null pointer.
inline std::vector<char*> environmentPointers(std::vector<std::string>& environment)
{
    std::vector<char*> pointers;
    for (std::string& entry : environment) pointers.push_back(entry.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The test program's own settings: every Qt and Tavelo setting the caller exported (QT_SCALE_FACTOR,
// QT_FONT_DPI, TAVELO_AUTH_CONFIG, ...) is dropped before anything reads it, but for those named in
// `keep` (set for the test by ctest). Call first thing in main.
inline void dropCallerSettings(const std::vector<std::string>& keep = {})
{
    std::vector<std::string> names;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text(*entry);
        const std::string name = text.substr(0, text.find('='));
        const bool ours = name.rfind("QT_", 0) == 0 || name.rfind("TAVELO_", 0) == 0;
        if (ours && std::find(keep.begin(), keep.end(), name) == keep.end()) names.push_back(name);
    }
    for (const std::string& name : names) unsetenv(name.c_str());
}

#ifdef QT_CORE_LIB
inline QProcessEnvironment childProcessEnvironment(const std::vector<std::string>& entries = {})
{
    QProcessEnvironment environment;
    for (const std::string& entry : childEnvironment(entries)) {
        const auto at = entry.find('=');
        environment.insert(QString::fromStdString(entry.substr(0, at)), QString::fromStdString(entry.substr(at + 1)));
    }
    return environment;
}
#endif

} // namespace test
