/*
 * Works out where the main window opens and keeps its last geometry in the preferences between
 * runs. restoreWindowPlacement chooses among three cases: centre in the default size, recentre in
 * the saved size, or keep the saved place and clamp it into its screen with fitInto. Both centring
 * cases go through placeWindow. savedWindowPlacement reads the "x,y,w,h" text that
 * saveWindowPlacement writes, with the maximised flag stored under its own key.
 */
#include "window_placement.h"

#include "engine_platform.h"
#include "utils/preferences.h"

#include <QStringList>

#include <algorithm>

namespace {

const QString geometryKey = QStringLiteral("window_geometry");
const QString maximizedKey = QStringLiteral("window_maximized");

// Moves `framed` into `area` (shrinking it first where it is larger).
QRect fitInto(QRect framed, QRect area)
{
    framed.setSize(framed.size().boundedTo(area.size()));
    // The upper bound stays at or above the lower one because the width was already bounded to the
    // area. Example: an area 1920 wide from 0 and a frame 800 wide at left 1500 gives the bound
    // 1919 - 800 + 1 = 1120, so the frame moves to 1120.
    framed.moveLeft(std::clamp(framed.left(), area.left(), area.right() - framed.width() + 1));
    framed.moveTop(std::clamp(framed.top(), area.top(), area.bottom() - framed.height() + 1));
    return framed;
}

} // namespace

QRect placeWindow(QSize wanted, QMargins frame, QRect available)
{
    // The room left after the frame is at least 1×1, so the size never becomes zero or negative.
    // Example: 1920×1080 at the origin, with frame margins 8, 31, 8, 8 and a wanted size of
    // 1000×700, centres the frame at 452,170. The returned client rect is at 460,201.
    const QSize room(std::max(1, available.width() - frame.left() - frame.right()),
                     std::max(1, available.height() - frame.top() - frame.bottom()));
    const QSize size = wanted.boundedTo(room);
    const int left = available.left() + (available.width() - size.width() - frame.left() - frame.right()) / 2;
    const int top = available.top() + (available.height() - size.height() - frame.top() - frame.bottom()) / 2;
    return {QPoint(left + frame.left(), top + frame.top()), size};
}

WindowPlacement restoreWindowPlacement(std::optional<WindowPlacement> saved, QSize defaultSize, QMargins frame,
                                       const QList<QRect>& screens)
{
    // With no screens at all, a rect at the origin in the default size serves as the primary.
    const QRect primary = screens.isEmpty() ? QRect(0, 0, defaultSize.width(), defaultSize.height()) : screens.first();
    if (!saved || saved->client.isEmpty()) return {placeWindow(defaultSize, frame, primary), false};
    // The screen is chosen by the frame's centre, not the client's, and the first listed screen
    // that contains it wins.
    const QRect framed = saved->client.marginsAdded(frame);
    const auto screen = std::find_if(screens.begin(), screens.end(),
                                     [&](const QRect& area) { return area.contains(framed.center()); });
    if (screen == screens.end()) return {placeWindow(saved->client.size(), frame, primary), saved->maximized};
    const QRect inside = fitInto(framed, *screen);
    return {inside.marginsRemoved(frame), saved->maximized};
}

std::optional<WindowPlacement> savedWindowPlacement()
{
    const auto text = Preferences::getString(geometryKey);
    if (!text) return std::nullopt;
    const QStringList parts = text->split(QLatin1Char(','));
    if (parts.size() != 4) return std::nullopt;
    int values[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].trimmed().toInt(&ok);
        if (!ok) return std::nullopt;
    }
    // A stored rect with no width or height is treated as no saved placement; a missing maximised
    // key reads as false.
    if (values[2] <= 0 || values[3] <= 0) return std::nullopt;
    return WindowPlacement{QRect(values[0], values[1], values[2], values[3]),
                           Preferences::getBool(maximizedKey).value_or(false)};
}

void saveWindowPlacement(const WindowPlacement& placement)
{
    const QRect& r = placement.client;
    Preferences::setString(geometryKey,
                           QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()));
    Preferences::setBool(maximizedKey, placement.maximized);
}
