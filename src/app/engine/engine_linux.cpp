// The engine on Linux: the root is its own top-level window, and the launcher runs Qt's loop.
#include "engine_platform.h"
#include "tavelo_app.h"
#include "view_controller.h"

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

void showRoot(TvViewController& controller)
{
    QWidget* root = controller.root();
    root->setWindowTitle(TaveloApp::applicationTitle());
    QScreen* screen = root->screen() ? root->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen->availableGeometry();
    root->setMinimumSize(root->minimumSize().boundedTo(available.size()));
    root->winId();  // the platform window, so that its frame margins can be asked
    const QMargins frame = root->windowHandle() ? root->windowHandle()->frameMargins() : QMargins();
    root->setGeometry(placeWindow(controller.size(), frame, available));
    if (root->windowHandle()) root->windowHandle()->installEventFilter(new FitOnFirstExpose(root, available));
    root->show();
    root->activateWindow();
}

} // namespace

QRect placeWindow(QSize wanted, QMargins frame, QRect available)
{
    const QSize room(std::max(1, available.width() - frame.left() - frame.right()),
                     std::max(1, available.height() - frame.top() - frame.bottom()));
    const QSize size = wanted.boundedTo(room);
    const int left = available.left() + (available.width() - size.width() - frame.left() - frame.right()) / 2;
    const int top = available.top() + (available.height() - size.height() - frame.top() - frame.bottom()) / 2;
    return {QPoint(left + frame.left(), top + frame.top()), size};
}

namespace EnginePlatform {

void* createViewWindow(TvViewController&)
{
    return nullptr;
}

void placeRoot(TvViewController&) {}

void destroyViewWindow(void*) {}

bool handleTopLevelMessage(TvViewController& controller, unsigned message, std::uintptr_t wparam,
                           std::intptr_t, std::intptr_t* result)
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
    default:
        return false;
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
