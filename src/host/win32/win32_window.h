#pragma once

// One Win32 top-level window: created scaled to its monitor's DPI, its messages routed to a virtual
// handler, one child window kept filling its client area, its frame dark or light as the user's
// Windows setting says.

#include <windows.h>

#include <string>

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

    // Creates the window hidden; true when it exists and onWindowCreated accepted it. A second call
    // replaces the window.
    bool openWindow(const std::wstring& title, Point origin, Size size);
    void closeWindow();
    RECT clientArea() const;
    void attachChildWindow(HWND child);
    void setQuitWhenClosed(bool quitWhenClosed) { _quitWhenClosed = quitWhenClosed; }
    // Shows the window normally; true when it was visible before.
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

    DpiForMonitor _dpiForMonitor;
    HostTrace& _trace;
    bool _quitWhenClosed = false;
    HWND _windowHandle = nullptr;
    HWND _childWindow = nullptr;
    std::string _failure;

    // Only the main thread creates and destroys windows, so these need no lock.
    static int liveWindowCount;
    static bool classRegistered;
};
