#pragma once

// What differs between the Linux launcher and the Windows host: engine_linux.cpp or engine_win32.cpp.

#include <QMargins>
#include <QRect>

#include <cstdint>

struct TvViewController;

namespace EnginePlatform {

// The view's native window, made before the root exists (Windows: a container parked in a hidden
// top-level until the host adopts it); nullptr where the root is its own top-level window.
void* createViewWindow(TvViewController& controller);
// Puts the newly started root into the view window.
void placeRoot(TvViewController& controller);
void destroyViewWindow(void* window);

bool handleTopLevelMessage(TvViewController& controller, unsigned message, std::uintptr_t wparam, std::intptr_t lparam,
                           std::intptr_t* result);
unsigned dpiForMonitor(void* monitor);
void reloadSystemFonts();
void resyncOutputStreams();
void exitApplication(int code);

} // namespace EnginePlatform

// Where a top-level window of the wanted client size opens: inside the available area with its
// frame, never larger, centred. Answers the client geometry.
QRect placeWindow(QSize wanted, QMargins frame, QRect available);
