/*
 * Finds on disk the running program, or the program or library whose memory holds an address, with
 * a Windows and a Linux body for the same three functions. On Windows the handle comes from the
 * address without raising its reference count, and the name is read into a buffer that grows until
 * it fits; on Linux dladdr1 gives the link-map entry, and an unnamed entry falls back to the
 * program's own path.
 */
#include "utils/native_module.h"

#include <QDir>
#include <QFileInfo>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <link.h>
#endif

namespace NativeModule {

#if defined(_WIN32)

namespace {

QString moduleFileName(HMODULE module)
{
    // Long paths need more than MAX_PATH; the answer is cut (and says so) while the buffer is short.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, buffer.data(), DWORD(buffer.size()));
        if (length == 0) return QString();
        // A length equal to the buffer size means the name was cut, so the buffer doubles and the
        // call repeats: 260, 520, 1040.
        if (length < buffer.size())
            return QDir::fromNativeSeparators(QString::fromWCharArray(buffer.data(), int(length)));
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

QString suffix()
{
    return QStringLiteral(".dll");
}

QString fileHolding(const void* address)
{
    HMODULE module = nullptr;
    if (!address
        || !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               static_cast<LPCWSTR>(address), &module))
        return QString();
    return moduleFileName(module);
}

QString executableFile()
{
    return moduleFileName(nullptr);
}

#else

QString suffix()
{
    return QStringLiteral(".so");
}

QString fileHolding(const void* address)
{
    Dl_info info{};
    link_map* holder = nullptr;
    if (!address || dladdr1(address, &info, reinterpret_cast<void**>(&holder), RTLD_DL_LINKMAP) == 0) return QString();
    // The program itself has no name in the link map.
    if (!holder || !holder->l_name || !*holder->l_name) return executableFile();
    return QFileInfo(QString::fromLocal8Bit(holder->l_name)).absoluteFilePath();
}

QString executableFile()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

#endif

} // namespace NativeModule
