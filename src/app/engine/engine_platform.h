#pragma once

// What differs between the Linux launcher and the Windows host: engine_linux.cpp or engine_win32.cpp.

#include <QMargins>
#include <QRect>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

class QObject;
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

// A second start of a data folder reaches the program that holds it by the folder's hand-over name.
// The holder listens under it and runs comeForward for each start that asks (nullptr when it cannot
// listen); a start asks, and answers whether the holder said within `wait` that it came forward.
std::unique_ptr<QObject> listenForSecondStarts(const QString& name, std::function<void()> comeForward);
bool askToComeForward(const QString& name, std::chrono::milliseconds wait);
// The view's window in front: restored when minimised, raised and active. A window not shown yet is
// left alone: it opens in front.
void bringForward(TvViewController& controller);

} // namespace EnginePlatform

// Where a top-level window of the wanted client size opens: inside the available area with its
// frame, never larger, centred. Answers the client geometry.
QRect placeWindow(QSize wanted, QMargins frame, QRect available);
