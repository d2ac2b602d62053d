#pragma once

// Pins the process's local time zone for the lifetime of the object (POSIX TZ), so that tests of
// local-time rules do not depend on the machine they run on.

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace test {

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz)
    {
        if (const char* previous = std::getenv("TZ")) _previous = previous;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (_previous) setenv("TZ", _previous->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> _previous;
};

} // namespace test
