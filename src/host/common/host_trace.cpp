#include "host_trace.h"

#include <cstdarg>
#include <cstdlib>

HostTrace::HostTrace()
{
#if defined(_WIN32)
    // The variable may name a path outside the ANSI code page; binary, so lines end in "\n" alone.
    if (const wchar_t* path = _wgetenv(L"TAVELO_HOST_TRACE"); path && *path) _file = _wfopen(path, L"ab");
#else
    if (const char* path = std::getenv("TAVELO_HOST_TRACE"); path && *path) _file = std::fopen(path, "ae");
#endif
}

HostTrace::~HostTrace()
{
    if (_file) std::fclose(_file);
}

void HostTrace::line(const char* format, ...)
{
    if (!_file) return;
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(_file, format, arguments);
    va_end(arguments);
    std::fputc('\n', _file);
    std::fflush(_file);
}
