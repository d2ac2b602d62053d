#pragma once

// One Win32 top-level window: created scaled to its monitor's DPI and fitted into the monitor's work
// area where the last run left it, kept at least as large as its content needs (as far as the work
// area allows), its messages routed to a virtual handler, one child window kept filling its client
// area, its frame dark or light as the user's Windows setting says.

#include "window_placement.h"

#include <windows.h>

#include <string>
#include <vector>

class HostTrace;

class Win32Window {
public:
    struct Point {
        int x;
        int y;
    };
    struct Size {
        int width;
        int height;
    };
    // How the window learns a monitor's DPI (the engine library answers it).
    using DpiForMonitor = unsigned (*)(void* monitor);

    Win32Window(DpiForMonitor dpiForMonitor, HostTrace& trace);
    virtual ~Win32Window();
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // Keeps the window's place, size and maximised state between runs in the value `value` of the
    // key `key` under HKEY_CURRENT_USER; set before openWindow. Without it nothing is kept.
    void rememberPlacementIn(std::wstring key, std::wstring value);
    // The smallest client area (logical units) the window lets itself be sized to, in the DPI it has,
    // unless its monitor's work area is smaller; set before openWindow. None by default.
    void setMinimumClientSize(LogicalSize size) { _minimumClient = size; }
    // Creates the window hidden; true when it exists and onWindowCreated accepted it. Origin and size
    // (logical units) are the first run's; a remembered placement takes their place. A second call
    // replaces the window.
    bool openWindow(const std::wstring& title, Point origin, Size size);
    void closeWindow();
    RECT clientArea() const;
    void attachChildWindow(HWND child);
    void setQuitWhenClosed(bool quitWhenClosed) { _quitWhenClosed = quitWhenClosed; }
    // Shows the window normally (maximised when it was left so); true when it was visible before.
    bool reveal();
    // Sets the frame's dark mode from the user's Windows setting for apps.
    void applyFrameTheme(HWND window);
    // Why openWindow failed, for the user.
    const std::string& failure() const { return _failure; }

protected:
    virtual LRESULT handleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    virtual bool onWindowCreated() { return true; }
    virtual void onWindowDestroying() {}

    HWND windowHandle() const { return _windowHandle; }
    HostTrace& trace() const { return _trace; }
    void setFailure(std::string failure) { _failure = std::move(failure); }

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    void unregisterClassOfLastWindow();
    std::vector<MonitorArea> monitors() const;
    PixelSize minimumFrame(HWND window) const;
    void noteNormalFrame(HWND window);
    void savePlacement(HWND window);

    DpiForMonitor _dpiForMonitor;
    HostTrace& _trace;
    bool _quitWhenClosed = false;
    HWND _windowHandle = nullptr;
    HWND _childWindow = nullptr;
    std::string _failure;
    std::wstring _placementKey;
    std::wstring _placementValue;
    bool _openMaximized = false;
    bool _revealed = false;
    LogicalSize _minimumClient;
    unsigned _dpi = 96;  // the window's: its monitor's at creation, then what WM_DPICHANGED says
    RECT _normalFrame{}; // the last frame neither maximised nor minimised

    // Only the main thread creates and destroys windows, so these need no lock.
    static int liveWindowCount;
    static bool classRegistered;
};
