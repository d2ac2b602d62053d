// The engine on Linux: the root is its own top-level window, and the launcher runs Qt's loop.
#include "engine_platform.h"
#include "tavelo_app.h"
#include "view_controller.h"
#include "window_placement.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDeadlineTimer>
#include <QScreen>
#include <QSocketNotifier>
#include <QWidget>
#include <QWindow>

#include <poll.h>
#include <xcb/xproto.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>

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

// A hand-over name as an abstract socket of this user: no file to leave behind, gone with its program.
struct HandOverAddress {
    sockaddr_un address{};
    socklen_t length = 0;
};

HandOverAddress handOverAddress(const QString& name)
{
    HandOverAddress result;
    result.address.sun_family = AF_UNIX;
    const QByteArray bytes = (name + QLatin1Char('-') + QString::number(getuid())).toUtf8();
    const std::size_t length = std::min<std::size_t>(bytes.size(), sizeof result.address.sun_path - 1);
    std::memcpy(result.address.sun_path + 1, bytes.constData(), length);
    result.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
    return result;
}

// Another user's program is neither asked nor obeyed.
bool peerIsThisUser(int socket)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == getuid();
}

constexpr char cameForwardAnswer[] = "came forward\n";

// Each start that connects is one request to come forward, answered once the window was asked to.
class SecondStartSocket : public QObject {
public:
    SecondStartSocket(int socket, std::function<void()> comeForward)
        : _socket(socket), _notifier(socket, QSocketNotifier::Read), _comeForward(std::move(comeForward))
    {
        connect(&_notifier, &QSocketNotifier::activated, this, &SecondStartSocket::_answer);
    }
    ~SecondStartSocket() override
    {
        _notifier.setEnabled(false);
        close(_socket);
    }

private:
    void _answer()
    {
        for (int start; (start = accept4(_socket, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0; close(start)) {
            if (!peerIsThisUser(start)) continue;
            _comeForward();
            [[maybe_unused]] const ssize_t sent = send(start, cameForwardAnswer, sizeof cameForwardAnswer - 1,
                                                       MSG_NOSIGNAL);
        }
    }

    int _socket;
    QSocketNotifier _notifier;
    std::function<void()> _comeForward;
};

// X11 refuses an activation stamped earlier than the last change of focus, and Qt stamps it with the
// time of the last event it had from the X server: older than the user's turn to another program.
// Writing the window's title again brings an event of the present time; the window is activated once
// more after Qt has taken that time from it.
class ActivateAtServerTime : public QObject, public QAbstractNativeEventFilter {
public:
    explicit ActivateAtServerTime(QWidget* root)
        : QObject(root), _root(root), _window(static_cast<xcb_window_t>(root->winId()))
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
        root->windowHandle()->setTitle(root->windowHandle()->title());
    }
    ~ActivateAtServerTime() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (_seen || type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY
            || reinterpret_cast<const xcb_property_notify_event_t*>(event)->window != _window)
            return false;
        _seen = true;
        // Queued: Qt handles the event, and takes its time, after the filters have seen it.
        QMetaObject::invokeMethod(
            this,
            [this] {
                _root->activateWindow();
                deleteLater();
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    QWidget* _root;
    xcb_window_t _window;
    bool _seen = false;
};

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

std::unique_ptr<QObject> listenForSecondStarts(const QString& name, std::function<void()> comeForward)
{
    const int listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listening < 0) return nullptr;
    const HandOverAddress at = handOverAddress(name);
    if (bind(listening, reinterpret_cast<const sockaddr*>(&at.address), at.length) != 0 || listen(listening, 8) != 0) {
        close(listening);
        return nullptr;
    }
    return std::make_unique<SecondStartSocket>(listening, std::move(comeForward));
}

bool askToComeForward(const QString& name, std::chrono::milliseconds wait)
{
    // Not blocking: a holder that stopped answering, with its queue of connections full, refuses
    // at once instead of holding this start.
    const int asking = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (asking < 0) return false;
    const HandOverAddress at = handOverAddress(name);
    std::string answer;
    if (connect(asking, reinterpret_cast<const sockaddr*>(&at.address), at.length) == 0 && peerIsThisUser(asking)) {
        const QDeadlineTimer deadline(wait);
        pollfd readable{asking, POLLIN, 0};
        while (answer.size() < sizeof cameForwardAnswer - 1) {
            const int ready = poll(&readable, 1, static_cast<int>(deadline.remainingTime()));
            if (ready < 0 && errno == EINTR) continue;
            char bytes[32];
            const ssize_t got = ready > 0 ? read(asking, bytes, sizeof bytes) : 0;
            if (got <= 0) break;
            answer.append(bytes, static_cast<std::size_t>(got));
        }
    }
    close(asking);
    return answer == cameForwardAnswer;
}

void bringForward(TvViewController& controller)
{
    QWidget* root = controller.root();
    if (!root || !root->isVisible()) return;
    // Restored as it was before: a maximised window stays maximised.
    if (root->isMinimized()) root->setWindowState(root->windowState() & ~Qt::WindowMinimized);
    root->raise();
    root->activateWindow();
    if (QGuiApplication::platformName() == QLatin1String("xcb") && root->windowHandle()) new ActivateAtServerTime(root);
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
