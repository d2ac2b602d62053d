#pragma once

// Where the main window opens: the size, place and maximised state of the last run, as the desktop
// convention has it, unless the screen it stood on is gone or it would no longer fit.

#include <QList>
#include <QMargins>
#include <QRect>
#include <QString>

#include <optional>

struct WindowPlacement {
    QRect client; // the window's geometry without its frame
    bool maximized = false;
    bool operator==(const WindowPlacement&) const = default;
};

// `saved` is the last run's normal (not maximised) client geometry and state; `screens` are the
// available areas of the screens there are now, the first the primary one. A saved window whose
// frame's centre lies on none of them opens centred on the primary screen in its saved size (as
// far as it fits); one that lies on a screen is moved and shrunk only as far as needed to fit that
// screen with its frame. Without a saved one the window opens centred on the primary screen in
// `defaultSize`.
WindowPlacement restoreWindowPlacement(std::optional<WindowPlacement> saved, QSize defaultSize, QMargins frame,
                                       const QList<QRect>& screens);

// The placement kept between runs (in the preferences), and storing it.
std::optional<WindowPlacement> savedWindowPlacement();
void saveWindowPlacement(const WindowPlacement& placement);
