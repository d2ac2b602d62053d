/*
 * Wraps one top-level window. openWindow registers the class on first use, reads the saved
 * placement from the registry, lets placeWindow fit it to the current monitors and creates the
 * window hidden at that frame and DPI; reveal shows it later. windowProcedure routes messages to
 * the object stored in the window's user data, and handleWindowMessage keeps the normal frame,
 * DPI, minimum size, child view size and frame theme current. The placement is saved once on
 * close, whichever of closeWindow or WM_DESTROY comes first. liveWindowCount and classRegistered
 * are shared by all instances, so the class is unregistered only when no object remains.
 */
#include "win32_window.h"

#include "host_trace.h"

#include <dwmapi.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

namespace {

constexpr wchar_t windowClassName[] = L"TaveloHostWindow";
constexpr int applicationIconId = 101;
// DWMWA_USE_IMMERSIVE_DARK_MODE, which older SDK headers lack.
constexpr DWORD useImmersiveDarkMode = 20;

// GetModuleHandleW(nullptr) is the executable's module, so the class and its icon belong to the
// program, not to the engine library.
HINSTANCE programInstance()
{
    return GetModuleHandleW(nullptr);
}

// The frame and title bar scale with the DPI where Windows offers it (not on older versions).
void enableNonClientDpiScaling(HWND window)
{
    // The program already uses User32.dll, so loading and freeing it here only changes its
    // reference count; the function is looked up by name because older systems lack it.
    HMODULE user32 = LoadLibraryA("User32.dll");
    if (!user32) return;
    using EnableNonClientDpiScaling = BOOL(WINAPI*)(HWND);
    if (auto enable = reinterpret_cast<EnableNonClientDpiScaling>(
            reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling"))))
        enable(window);
    FreeLibrary(user32);
}

// What the frame of a window of the host's style adds to its client area at `dpi`; at the process's
// own DPI where Windows cannot say it for another (before Windows 10's per-monitor scaling).
PixelSize frameAround(unsigned dpi)
{
    // An empty rectangle grown by the frame gives the frame alone: a frame adding 8 pixels at each
    // side, 31 above and 8 below turns 0,0,0,0 into -8,-31,8,8, which is 16 by 39.
    RECT frame{0, 0, 0, 0};
    using AdjustForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    // Looked up once per process; the static keeps the pointer for every later call.
    static const auto adjustForDpi = reinterpret_cast<AdjustForDpi>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
    // Without the function, or when it fails, the frame is measured at the process's DPI and dpi
    // is ignored.
    if (!adjustForDpi || !adjustForDpi(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0, dpi))
        AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
    return {frame.right - frame.left, frame.bottom - frame.top};
}

PixelRect pixelRect(const RECT& rect)
{
    return {rect.left, rect.top, rect.right, rect.bottom};
}

// Called once per monitor; a monitor whose information cannot be read is left out, and returning
// TRUE continues the enumeration.
BOOL CALLBACK collectMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM list)
{
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(monitor, &info))
        reinterpret_cast<std::vector<std::pair<HMONITOR, MONITORINFO>>*>(list)->emplace_back(monitor, info);
    return TRUE;
}

} // namespace

// Counts constructed objects, not open windows; the class is unregistered only when it reaches
// zero.
int Win32Window::liveWindowCount = 0;
bool Win32Window::classRegistered = false;

Win32Window::Win32Window(DpiForMonitor dpiForMonitor, HostTrace& trace) : _dpiForMonitor(dpiForMonitor), _trace(trace)
{
    ++liveWindowCount;
}

Win32Window::~Win32Window()
{
    --liveWindowCount;
    closeWindow();
}

void Win32Window::rememberPlacementIn(std::wstring key, std::wstring value)
{
    _placementKey = std::move(key);
    _placementValue = std::move(value);
}

// The monitors there are now, the primary one first, each with its work area and DPI.
std::vector<MonitorArea> Win32Window::monitors() const
{
    // EnumDisplayMonitors lists monitors in the system's order; stable_partition moves the primary
    // to the front and keeps the others in that order.
    std::vector<std::pair<HMONITOR, MONITORINFO>> found;
    EnumDisplayMonitors(nullptr, nullptr, collectMonitor, reinterpret_cast<LPARAM>(&found));
    std::stable_partition(found.begin(), found.end(),
                          [](const auto& each) { return (each.second.dwFlags & MONITORINFOF_PRIMARY) != 0; });
    std::vector<MonitorArea> areas;
    for (const auto& [monitor, info] : found) {
        // Each monitor's DPI comes from the engine's function, and its frame size is measured at
        // that DPI, so placeWindow sees every monitor at its own scale.
        const unsigned dpi = _dpiForMonitor(monitor);
        areas.push_back({pixelRect(info.rcMonitor), pixelRect(info.rcWork), dpi, frameAround(dpi)});
    }
    return areas;
}

// The smallest frame in the window's DPI on the monitor it stands on now.
PixelSize Win32Window::minimumFrame(HWND window) const
{
    MONITORINFO info{};
    info.cbSize = sizeof info;
    // Uses _dpi, which WM_DPICHANGED keeps current, rather than asking again; an unreadable
    // monitor gives an empty work area.
    const bool known = GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info);
    const PixelRect work = known ? pixelRect(info.rcWork) : PixelRect{};
    return minimumFrameSize(_minimumClient, _dpi, frameAround(_dpi), work);
}

bool Win32Window::openWindow(const std::wstring& title, Point origin, Size size)
{
    // An open window is closed first, saving its placement, so openWindow can be called again on
    // the same object.
    closeWindow();
    // Registered once while any object lives; unregisterClassOfLastWindow clears the flag so a
    // later object registers again.
    if (!classRegistered) {
        WNDCLASSW windowClass{};
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = windowProcedure;
        windowClass.hInstance = programInstance();
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hIcon = LoadIconW(programInstance(), MAKEINTRESOURCEW(applicationIconId));
        windowClass.lpszClassName = windowClassName;
        RegisterClassW(&windowClass);
        classRegistered = true;
    }

    std::optional<SavedPlacement> saved;
    if (!_placementKey.empty()) {
        // The buffer holds 128 characters and bytes gives its size in bytes; wcsnlen keeps the
        // conversion inside it even without a terminator, and each wide character is narrowed to
        // one char, the reverse of savePlacement's widening.
        wchar_t text[128] = {};
        DWORD bytes = sizeof text;
        if (RegGetValueW(HKEY_CURRENT_USER, _placementKey.c_str(), _placementValue.c_str(), RRF_RT_REG_SZ, nullptr,
                         text, &bytes)
            == ERROR_SUCCESS)
            saved = parsePlacement(std::string(text, text + wcsnlen(text, std::size(text))));
    }
    // placeWindow fits the saved placement, or without one the default origin and size, to the
    // monitors found now and the client minimum.
    const WindowPlacement placement = placeWindow(saved, origin.x, origin.y, size.width, size.height, monitors(),
                                                  _minimumClient);
    const PixelRect& initial = placement.frame;
    const RECT initialRect{initial.left, initial.top, initial.right, initial.bottom};
    // The monitor the frame overlaps most, or the nearest one, gives the DPI that minimumFrame
    // reads until WM_DPICHANGED replaces it.
    _dpi = _dpiForMonitor(MonitorFromRect(&initialRect, MONITOR_DEFAULTTONEAREST));
    _openMaximized = placement.maximized;
    _revealed = false;
    // Created without WS_VISIBLE, so it stays hidden until reveal; passing this lets WM_NCCREATE
    // store the object, while messages before it go to DefWindowProcW.
    HWND window = CreateWindowExW(0, windowClassName, title.c_str(), WS_OVERLAPPEDWINDOW, initial.left, initial.top,
                                  initial.width(), initial.height(), nullptr, nullptr, programInstance(), this);
    if (!window) {
        setFailure("the main window could not be created (error " + std::to_string(GetLastError()) + ")");
        return false;
    }
    RECT frame{};
    GetWindowRect(window, &frame);
    _trace.line("window created hidden %p rect %ld,%ld,%ld,%ld visible %d", static_cast<void*>(window), frame.left,
                frame.top, frame.right - frame.left, frame.bottom - frame.top, IsWindowVisible(window) ? 1 : 0);
    applyFrameTheme(window);
    // The subclass's onWindowCreated decides the result; HostWindow starts the engine's view
    // there.
    return onWindowCreated();
}

void Win32Window::closeWindow()
{
    // Kept while the engine that answers the DPI is still there.
    if (_windowHandle) savePlacement(_windowHandle);
    // Runs even without a window, and DestroyWindow below sends WM_DESTROY, which calls it again,
    // so overrides must bear repeated calls.
    onWindowDestroying();
    if (_windowHandle) {
        // WM_DESTROY, sent from here, finds _revealed already cleared by savePlacement above and
        // so does not save again.
        DestroyWindow(_windowHandle);
        _windowHandle = nullptr;
    }
    // From the destructor the count has already dropped, so the last object unregisters the class
    // here once its window is gone.
    unregisterClassOfLastWindow();
}

// Fails while a window of the class still exists (the last object is being destroyed with its
// window): the class then stays registered until closeWindow has destroyed that window.
void Win32Window::unregisterClassOfLastWindow()
{
    if (liveWindowCount == 0 && classRegistered && UnregisterClassW(windowClassName, programInstance())) {
        classRegistered = false;
        _trace.line("window class unregistered");
    }
}

RECT Win32Window::clientArea() const
{
    RECT area{};
    GetClientRect(_windowHandle, &area);
    return area;
}

void Win32Window::attachChildWindow(HWND child)
{
    // Kept so WM_SIZE and WM_ACTIVATE can resize and focus the child later.
    _childWindow = child;
    SetParent(child, _windowHandle);
    const RECT area = clientArea();
    MoveWindow(child, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
    SetFocus(child);
    _trace.line("view attached %p", static_cast<void*>(child));
}

bool Win32Window::reveal()
{
    _revealed = true;
    // ShowWindow answers whether the window was visible before, so the first reveal of a hidden
    // window returns false.
    return ShowWindow(_windowHandle, _openMaximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL) != 0;
}

void Win32Window::noteNormalFrame(HWND window)
{
    // Only a restored window's rectangle is kept, so a maximised or minimised window still saves
    // the frame it returns to.
    if (!IsIconic(window) && !IsZoomed(window)) GetWindowRect(window, &_normalFrame);
}

// What the next run opens with: the normal frame on the monitor it stands on, with that monitor's DPI,
// and whether the window is maximised (or was, before it was minimised). Once, for a window that was shown.
void Win32Window::savePlacement(HWND window)
{
    // Cleared first, so closeWindow and WM_DESTROY, which both call this, save only once.
    if (_placementKey.empty() || !_revealed) return;
    _revealed = false;
    noteNormalFrame(window);
    WINDOWPLACEMENT state{};
    state.length = sizeof state;
    GetWindowPlacement(window, &state);
    // A minimised window counts as maximised when it will be restored maximised.
    const bool maximized = IsZoomed(window) || (IsIconic(window) && (state.flags & WPF_RESTORETOMAXIMIZED));
    // An empty normal frame is not written, and the previous run's value stays in the registry.
    if (pixelRect(_normalFrame).isEmpty()) return;
    const HMONITOR monitor = MonitorFromRect(&_normalFrame, MONITOR_DEFAULTTONEAREST);
    const SavedPlacement placement{pixelRect(_normalFrame), _dpiForMonitor(monitor), maximized};
    const std::string text = placementText(placement);
    // Each char becomes one wide character, the reverse of the narrowing in openWindow.
    const std::wstring wide(text.begin(), text.end());
    // The size in bytes counts the terminating zero, as REG_SZ expects; RegSetKeyValueW creates
    // the key when it is missing.
    const LSTATUS written = RegSetKeyValueW(HKEY_CURRENT_USER, _placementKey.c_str(), _placementValue.c_str(), REG_SZ,
                                            wide.c_str(), static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
    _trace.line("placement %s %s", written == ERROR_SUCCESS ? "saved" : "not saved", text.c_str());
}

void Win32Window::applyFrameTheme(HWND window)
{
    // AppsUseLightTheme of 0 selects the dark frame; when the value cannot be read the frame is
    // left as it is.
    DWORD light = 0;
    DWORD size = sizeof light;
    const LSTATUS read = RegGetValueW(HKEY_CURRENT_USER,
                                      L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                      L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
    if (read != ERROR_SUCCESS) {
        _trace.line("frame theme unchanged");
        return;
    }
    const BOOL dark = light == 0;
    DwmSetWindowAttribute(window, useImmersiveDarkMode, &dark, sizeof dark);
    _trace.line("frame theme %s", dark ? "dark" : "light");
}

LRESULT CALLBACK Win32Window::windowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // WM_NCCREATE carries the object from CreateWindowExW's last argument; storing it and
    // _windowHandle here lets WM_CREATE and every later message reach the object.
    if (message == WM_NCCREATE) {
        auto* self = static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        enableNonClientDpiScaling(window);
        self->_windowHandle = window;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return DefWindowProcW(window, message, wparam, lparam);
    const LRESULT result = self->handleWindowMessage(window, message, wparam, lparam);
    // The object hears nothing after its window's last message.
    if (message == WM_NCDESTROY) SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    return result;
}

LRESULT Win32Window::handleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_DESTROY:
        // For a window destroyed without closeWindow, this saves, tells the subclass and tries to
        // unregister; clearing _windowHandle keeps closeWindow from destroying it again.
        savePlacement(window);
        _windowHandle = nullptr;
        onWindowDestroying();
        unregisterClassOfLastWindow();
        // The quit message ends main's loop, which returns its code 0.
        if (_quitWhenClosed) PostQuitMessage(0);
        return 0;
    case WM_GETMINMAXINFO: {
        // Smaller, the application's pages would no longer fit and would be cut.
        auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
        const PixelSize minimum = minimumFrame(window);
        // Only raised, never lowered, so the system's own minimum stays when it is larger.
        limits->ptMinTrackSize.x = std::max<LONG>(limits->ptMinTrackSize.x, minimum.width);
        limits->ptMinTrackSize.y = std::max<LONG>(limits->ptMinTrackSize.y, minimum.height);
        return 0;
    }
    case WM_DPICHANGED: {
        // LOWORD holds the new DPI; the suggested rectangle keeps the window's apparent size on
        // the new monitor.
        _dpi = LOWORD(wparam);
        const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    // WM_MOVE and WM_SIZE keep the normal frame current, since when saving a maximised window
    // GetWindowRect would give the maximised frame.
    case WM_MOVE: noteNormalFrame(window); return 0;
    case WM_SIZE:
        noteNormalFrame(window);
        if (_childWindow) {
            const RECT area = clientArea();
            MoveWindow(_childWindow, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
        }
        return 0;
    case WM_ACTIVATE:
        if (_childWindow) SetFocus(_childWindow);
        return 0;
    // Re-reads the theme setting and applies it to the frame.
    case WM_DWMCOLORIZATIONCOLORCHANGED: applyFrameTheme(window); return 0;
    // Only traced; the break passes it on to DefWindowProcW.
    case WM_NCDESTROY: _trace.line("WM_NCDESTROY default processing %p", static_cast<void*>(window)); break;
    default: break;
    }
    // The message's own handle: after WM_DESTROY the object's handle is already cleared.
    return DefWindowProcW(window, message, wparam, lparam);
}
