// The Windows host tavelo: prepares the process (console, COM), loads the engine library from the
// "data" folder beside the program, opens the main window hidden, shows it at the application's first
// frame and runs the message loop until the window is closed or the application ends.
#include "command_line.h"
#include "engine_library.h"
#include "host_trace.h"
#include "host_window.h"

#include <windows.h>
#include <objbase.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

constexpr wchar_t windowTitle[] = L"Tavelo";
constexpr Win32Window::Point windowOrigin{10, 10};
constexpr Win32Window::Size windowSize{1280, 720};
// Where the window's place is kept between runs, under HKEY_CURRENT_USER.
constexpr wchar_t placementKey[] = L"Software\\Tavelo";
constexpr wchar_t placementValue[] = L"WindowPlacement";

// Standard output and error to the process's console; a stream that cannot be reopened falls back
// to a copy of standard output's descriptor.
void routeStreamsToConsole()
{
    FILE* stream = nullptr;
    if (freopen_s(&stream, "CONOUT$", "w", stdout) != 0) _dup2(_fileno(stdout), 1);
    if (freopen_s(&stream, "CONOUT$", "w", stderr) != 0) _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio(true);
}

// A console of its own when started under a debugger without one; true when there is one now.
bool openDebugConsole()
{
    if (!AllocConsole()) return false;
    routeStreamsToConsole();
    return true;
}

// The folder holding this program, from its own path, never the current folder.
std::wstring programFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::wstring toWide(const std::string& text)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

// A failed start is said on standard error and, without a console to say it on, in a message box.
int failStart(const std::string& reason, bool hasConsole, HostTrace& trace)
{
    trace.line("start failed: %s", reason.c_str());
    std::fprintf(stderr, "tavelo: %s\n", reason.c_str());
    std::fflush(stderr);
    if (!hasConsole) {
        const std::wstring text = L"tavelo tidak dapat dimulai.\n\n" + toWide(reason);
        MessageBoxW(nullptr, text.c_str(), windowTitle, MB_OK | MB_ICONERROR);
    }
    return 1;
}

} // namespace

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    HostTrace trace;
    bool hasConsole = AttachConsole(ATTACH_PARENT_PROCESS) != 0;
    if (hasConsole) routeStreamsToConsole();
    else if (IsDebuggerPresent()) hasConsole = openDebugConsole();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    // Libraries load from the system's folders and the engine's own, never from the current folder.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    const std::wstring data = programFolder() + L"\\data";
    EngineLibrary engine;
    std::string failure;
    if (!engine.load(data + L"\\app.so", failure)) return failStart(failure, hasConsole, trace);
    if (hasConsole) engine.api().tv_resync_output_streams();

    EngineProject project{data + L"\\assets", data + L"\\icudtl.dat", data + L"\\app.so", {}, commandLineArguments()};
    HostWindow window(engine.api(), std::move(project), trace);
    window.rememberPlacementIn(placementKey, placementValue);
    if (!window.openWindow(windowTitle, windowOrigin, windowSize))
        return failStart(window.failure(), hasConsole, trace);
    window.setQuitWhenClosed(true);

    // The code is the quit message's: 0 from the closed window, or what the application ended with.
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    const int code = message.message == WM_QUIT ? static_cast<int>(message.wParam) : 1;
    CoUninitialize();
    trace.line("quit code %d", code);
    return code;
}
