#pragma once

// The host's step trace: with TAVELO_HOST_TRACE naming a file, one line per step of the start, the
// window and the end goes there (tests and the bench read it). Without the variable nothing is written.

#include <cstdio>

class HostTrace {
public:
    // Opens the file the variable names, if any; a file that cannot be opened means no trace.
    HostTrace();
    ~HostTrace();
    HostTrace(const HostTrace&) = delete;
    HostTrace& operator=(const HostTrace&) = delete;

    // printf-style; the line is flushed at once, so a crash later still leaves it.
    void line(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;

private:
    std::FILE* _file = nullptr;
};
