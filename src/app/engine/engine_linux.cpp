// The engine on Linux: the root is its own top-level window, and the launcher runs Qt's loop.
#include "engine_platform.h"
#include "tavelo_app.h"
#include "view_controller.h"
#include "window_placement.h"

#include <QApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <optional>

namespace {

// An exit asked for before the loop runs is kept for it: QCoreApplication::exit alone would be lost.
std::optional<int> requestedExit;

// Fits the root once more when its window is first exposed: only then does the window manager's
// frame have a size.
class FitOnFirstExpose : public QObject {
public:
    FitOnFirstExpose(QWidget* root, QRect available) : QObject(root), _root(root), _available(available) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && _root->windowHandle() == watched) {
            const QMargins margins = _root->windowHandle()->frameMargins();
            const QRect client = _root->geometry();
            if (!_available.contains(client.marginsAdded(margins)))
                _root->setGeometry(placeWindow(client.size(), margins, _available));
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    QWidget* _root;
    QRect _available;
};

// Keeps the window's size, place and maximised state for the next run when it closes.
class RememberPlacementOnClose : public QObject {
public:
    explicit RememberPlacementOnClose(QWidget* root) : QObject(root), _root(root) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == _root && event->type() == QEvent::Close) {
            const bool maximized = _root->isMaximized();
            const QRect normal = maximized ? _root->normalGeometry() : _root->geometry();
            if (!normal.isEmpty()) saveWindowPlacement({normal, maximized});
        }
        return false;
    }

private:
    QWidget* _root;
};

void showRoot(TvViewController& controller)
{
    QWidget* root = controller.root();
    root->setWindowTitle(TaveloApp::applicationTitle());
    QList<QRect> screens;
    if (QScreen* primary = QGuiApplication::primaryScreen()) screens << primary->availableGeometry();
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen()) screens << screen->availableGeometry();
    root->winId(); // the platform window, so that its frame margins can be asked
    const QMargins frame = root->windowHandle() ? root->windowHandle()->frameMargins() : QMargins();
    const WindowPlacement placement = restoreWindowPlacement(savedWindowPlacement(), controller.size(), frame, screens);
    QRect available = screens.value(0);
    for (const QRect& area : screens)
        if (area.contains(placement.client.center())) available = area;
    root->setMinimumSize(root->minimumSize().boundedTo(available.size()));
    root->setGeometry(placement.client);
    if (root->windowHandle()) root->windowHandle()->installEventFilter(new FitOnFirstExpose(root, available));
    root->installEventFilter(new RememberPlacementOnClose(root));
    if (placement.maximized) root->showMaximized();
    else root->show();
    root->activateWindow();
}

} // namespace

namespace EnginePlatform {

void* createViewWindow(TvViewController&)
{
    return nullptr;
}

void placeRoot(TvViewController&) {}

void destroyViewWindow(void*) {}

bool handleTopLevelMessage(TvViewController& controller, unsigned message, std::uintptr_t wparam, std::intptr_t,
                           std::intptr_t* result)
{
    QWidget* root = controller.root();
    switch (message) {
    case TV_MESSAGE_SHOW_WINDOW:
        if (!root) return false;
        if (wparam) showRoot(controller);
        else root->hide();
        *result = 0;
        return true;
    case TV_MESSAGE_CLOSE:
        // A root that is not on screen cannot be closed as a window: end the application instead.
        if (root && root->isVisible()) root->close();
        else exitApplication(0);
        *result = 0;
        return true;
    default: return false;
    }
}

unsigned dpiForMonitor(void*)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? static_cast<unsigned>(qRound(screen->logicalDotsPerInch())) : 96;
}

// Qt follows font changes on Linux by itself (fontconfig).
void reloadSystemFonts() {}

// The launcher's standard streams are the process's from the start.
void resyncOutputStreams() {}

void exitApplication(int code)
{
    requestedExit = code;
    QCoreApplication::exit(code);
}

} // namespace EnginePlatform

int tv_run_event_loop(int wake_fd, TvWakeCallback on_wake, void* user_data)
{
    if (!QCoreApplication::instance()) return 1;
    std::unique_ptr<QSocketNotifier> wake;
    if (wake_fd >= 0 && on_wake) {
        wake = std::make_unique<QSocketNotifier>(wake_fd, QSocketNotifier::Read);
        QObject::connect(wake.get(), &QSocketNotifier::activated, [on_wake, user_data] { on_wake(user_data); });
    }
    if (requestedExit) return *std::exchange(requestedExit, std::nullopt);
    const int code = QCoreApplication::exec();
    requestedExit.reset();
    return code;
}
