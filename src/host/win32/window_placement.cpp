/*
 * Computes where the window opens and how small it may get, as plain arithmetic on pixel
 * rectangles, and turns a saved placement into text and back. placeWindow picks a monitor (the
 * primary one on a first run, the one holding the saved frame's centre, or the primary one when no
 * monitor holds it), scales the size from 96 DPI or from the saved DPI to that monitor's DPI,
 * raises it to minimumFrameSize there, and lets fitInto shift and clip it into the work area.
 * parsePlacement reads exactly what placementText writes and rejects anything out of range, so a
 * damaged stored value leaves placeWindow with no saved placement.
 */
#include "window_placement.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace {

// Multiplies in 64 bits before dividing, so large coordinates cannot overflow, and truncates; a
// zero fromDpi counts as 1. Example: 800 from 96 to 144 DPI gives 800*144/96 = 1200.
int scaled(int value, unsigned toDpi, unsigned fromDpi)
{
    return static_cast<int>(static_cast<std::int64_t>(value) * toDpi / std::max(1u, fromDpi));
}

// Rounded up: the application gets at least the logical size it asked for.
int scaledUp(int value, unsigned dpi)
{
    // Ceiling division by 96. Example: 301 logical pixels at 120 DPI give (36120+95)/96 = 377,
    // where truncation would give 376.
    return static_cast<int>((static_cast<std::int64_t>(value) * dpi + 95) / 96);
}

// Moves `frame` into `area`, shrinking it first where it is larger.
PixelRect fitInto(PixelRect frame, const PixelRect& area)
{
    // The frame is cut to the area's size first, so the clamp ranges below are never inverted
    // (std::clamp needs low <= high).
    const int width = std::min(frame.width(), area.width());
    const int height = std::min(frame.height(), area.height());
    // A frame that already fits keeps its position; otherwise it slides just far enough. Example:
    // left 900 with width 400 in area 0..1000 becomes 600.
    const int left = std::clamp(frame.left, area.left, area.right - width);
    const int top = std::clamp(frame.top, area.top, area.bottom - height);
    return {left, top, left + width, top + height};
}

PixelRect workAreaOf(const MonitorArea& monitor)
{
    // A monitor reporting an empty work area gives its whole bounds, so fitting still has a
    // rectangle to fit into.
    return monitor.work.isEmpty() ? monitor.bounds : monitor.work;
}

PixelSize atLeast(int width, int height, PixelSize minimum)
{
    return {std::max(width, minimum.width), std::max(height, minimum.height)};
}

} // namespace

PixelSize minimumFrameSize(LogicalSize minimumClient, unsigned dpi, PixelSize frame, const PixelRect& workArea)
{
    // The frame's own size is already in this DPI's pixels and is added unscaled. Example: 800x600
    // logical at 144 DPI with a 16x39 frame gives 1200+16 by 900+39, that is 1216x939.
    PixelSize size{scaledUp(minimumClient.width, dpi) + frame.width,
                   scaledUp(minimumClient.height, dpi) + frame.height};
    // An empty work area gives no cap; otherwise each dimension is capped by the work area on its
    // own.
    if (workArea.isEmpty()) return size;
    return {std::min(size.width, workArea.width()), std::min(size.height, workArea.height())};
}

WindowPlacement placeWindow(const std::optional<SavedPlacement>& saved, int originX, int originY, int width, int height,
                            const std::vector<MonitorArea>& monitors, LogicalSize minimumClient)
{
    // An empty monitor list gives a default MonitorArea: 96 DPI, empty rectangles, no frame.
    const MonitorArea primary = monitors.empty() ? MonitorArea{} : monitors.front();
    // With no monitors the minimum is zero, so atLeast leaves the size as scaled.
    const auto minimumOn = [&](const MonitorArea& monitor) {
        return monitors.empty() ? PixelSize{}
                                : minimumFrameSize(minimumClient, monitor.dpi, monitor.frame, workAreaOf(monitor));
    };
    // A saved placement with an empty frame or a zero DPI is treated as absent.
    const bool usable = saved && !saved->frame.isEmpty() && saved->dpi > 0;
    if (!usable) {
        const unsigned dpi = primary.dpi;
        // First run: origin and size are logical and follow the primary DPI; at 144 DPI an origin
        // of (100, 50) becomes (150, 75).
        const int left = scaled(originX, dpi, 96);
        const int top = scaled(originY, dpi, 96);
        const PixelSize size = atLeast(scaled(width, dpi, 96), scaled(height, dpi, 96), minimumOn(primary));
        const PixelRect frame{left, top, left + size.width, top + size.height};
        // Without monitors the scaled frame is returned unfitted; a first run never opens
        // maximised.
        return {monitors.empty() ? frame : fitInto(frame, workAreaOf(primary)), false};
    }

    const PixelRect& last = saved->frame;
    // The centre, not the top-left corner, decides the monitor, checked against whole bounds, so a
    // window straddling two monitors goes to the one holding its middle.
    const int centreX = last.left + last.width() / 2;
    const int centreY = last.top + last.height() / 2;
    const auto monitor = std::find_if(monitors.begin(), monitors.end(),
                                      [&](const MonitorArea& each) { return each.bounds.contains(centreX, centreY); });
    if (monitor == monitors.end()) {
        // Its monitor is gone (or there is none to ask): the primary one, in the middle of its work area.
        const PixelRect area = workAreaOf(primary);
        // The saved size is rescaled from the DPI it was saved at to the primary one: 1200 pixels
        // saved at 144 DPI become 800 at 96.
        const PixelSize size = atLeast(scaled(last.width(), primary.dpi, saved->dpi),
                                       scaled(last.height(), primary.dpi, saved->dpi), minimumOn(primary));
        // Centring uses the work area; a size larger than the area gives a negative offset, which
        // fitInto then corrects.
        const int left = area.left + (area.width() - size.width) / 2;
        const int top = area.top + (area.height() - size.height) / 2;
        const PixelRect centred{left, top, left + size.width, top + size.height};
        return {monitors.empty() ? centred : fitInto(centred, area), saved->maximized};
    }
    const PixelSize size = atLeast(scaled(last.width(), monitor->dpi, saved->dpi),
                                   scaled(last.height(), monitor->dpi, saved->dpi), minimumOn(*monitor));
    // The saved top-left is kept; only the size follows the monitor's current DPI and minimum, and
    // fitInto pulls the frame back where that growth spills past the work area.
    const PixelRect frame{last.left, last.top, last.left + size.width, last.top + size.height};
    return {fitInto(frame, workAreaOf(*monitor)), saved->maximized};
}

std::string placementText(const SavedPlacement& placement)
{
    const PixelRect& f = placement.frame;
    // The fields come in the order parsePlacement reads them: frame (10,20,810,620) at 120 DPI,
    // not maximised, becomes "10,20,810,620,120,0".
    return std::to_string(f.left) + ',' + std::to_string(f.top) + ',' + std::to_string(f.right) + ','
           + std::to_string(f.bottom) + ',' + std::to_string(placement.dpi) + ',' + (placement.maximized ? '1' : '0');
}

std::optional<SavedPlacement> parsePlacement(std::string_view text)
{
    long long values[6] = {};
    const char* next = text.data();
    const char* end = text.data() + text.size();
    // Exactly six integers separated by single commas; from_chars takes a leading '-' but no '+'
    // and no blanks, so " 10" or "+10" fails.
    for (int i = 0; i < 6; ++i) {
        if (i > 0) {
            if (next == end || *next != ',') return std::nullopt;
            ++next;
        }
        const auto [stop, error] = std::from_chars(next, end, values[i]);
        // A field that is empty, not a number, or beyond long long rejects the whole text.
        if (error != std::errc() || stop == next) return std::nullopt;
        next = stop;
    }
    // Any trailing text, such as a seventh field, rejects it.
    if (next != end) return std::nullopt;
    // Beyond a few monitors' reach the text is not ours (or hand-edited): better the first run's place.
    constexpr long long reach = 1 << 20;
    for (int i = 0; i < 4; ++i)
        if (values[i] < -reach || values[i] > reach) return std::nullopt;
    // DPI must lie in 24..2400 and the flag must be exactly 0 or 1.
    if (values[4] < 24 || values[4] > 2400 || (values[5] != 0 && values[5] != 1)) return std::nullopt;
    const PixelRect frame{static_cast<int>(values[0]), static_cast<int>(values[1]), static_cast<int>(values[2]),
                          static_cast<int>(values[3])};
    // A frame with right <= left or bottom <= top still gives nothing, as placeWindow would ignore
    // it anyway.
    if (frame.isEmpty()) return std::nullopt;
    return SavedPlacement{frame, static_cast<unsigned>(values[4]), values[5] == 1};
}
