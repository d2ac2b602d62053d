#pragma once

// Where the host's window opens and how small it may get, without Windows itself (so the rules are
// tested as plain C++): the last run's place, size and maximised state, unless the monitor it stood on
// is gone or it would no longer fit; the first run's place and size scaled by the DPI and fitted into
// the work area; never smaller than the application's minimum, unless the work area is.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A rectangle in physical pixels of the virtual screen, right and bottom exclusive (as RECT).
struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool isEmpty() const { return right <= left || bottom <= top; }
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool operator==(const PixelRect&) const = default;
};

struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize&) const = default;
};

// Pixels at 96 DPI: a monitor's DPI scales them to its own pixels.
struct LogicalSize {
    int width = 0;
    int height = 0;
};

struct MonitorArea {
    PixelRect bounds; // the whole monitor
    PixelRect work;   // without the task bar and docked tool bars
    unsigned dpi = 96;
    PixelSize frame{}; // what the window's frame (borders, title bar) adds to its client area at this DPI
};

// The window's normal (not maximised) frame, the DPI of the monitor it stood on, and its state.
struct SavedPlacement {
    PixelRect frame;
    unsigned dpi = 96;
    bool maximized = false;
    bool operator==(const SavedPlacement&) const = default;
};

struct WindowPlacement {
    PixelRect frame;
    bool maximized = false;
    bool operator==(const WindowPlacement&) const = default;
};

// The smallest frame the window may take: the application's minimum client area `minimumClient` at
// `dpi`, with the frame around it, but never larger than the work area, where a small screen (or a
// large scaling) leaves less room; the application then scrolls its pages.
PixelSize minimumFrameSize(LogicalSize minimumClient, unsigned dpi, PixelSize frame, const PixelRect& workArea);

// `monitors` are the monitors there are now, the primary one first. Without a saved placement the
// window takes `origin` and `size` (logical units, of the frame) scaled by the primary monitor's DPI.
// A saved one whose centre lies on no monitor opens centred on the primary monitor; one that lies on a
// monitor keeps its place there. Its size follows the DPI the monitor has now. Either way it grows to
// its minimum frame on that monitor (`minimumClient`, see minimumFrameSize), and is then moved and
// shrunk only as far as needed to fit the monitor's work area.
WindowPlacement placeWindow(const std::optional<SavedPlacement>& saved, int originX, int originY, int width, int height,
                            const std::vector<MonitorArea>& monitors, LogicalSize minimumClient = {});

// The stored form, "left,top,right,bottom,dpi,maximized"; a text that is not one gives nothing.
std::string placementText(const SavedPlacement& placement);
std::optional<SavedPlacement> parsePlacement(std::string_view text);
