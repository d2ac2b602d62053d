// The engine inside the Windows host: the root lives in a plain Win32 container window, a child parked
// in a hidden top-level until the host adopts it. The host's message loop drives Qt; nothing here
// calls QApplication::exec.
#include "engine_platform.h"
#include "view_controller.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <windows.h>
#include <shellscalingapi.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

constexpr wchar_t containerClassName[] = L"TaveloEngineView";
constexpr wchar_t parkingClassName[] = L"TaveloEngineParking";
// The holder of a data folder listens through a message-only window of this class, titled with the
// folder's hand-over name; a second start sends it the message and reads the answer.
constexpr wchar_t dataFolderClassName[] = L"TaveloDataFolder";
constexpr UINT comeForwardMessage = WM_APP + 0x54;
constexpr LRESULT cameForwardAnswer = 0x54617665;

HMODULE thisModule()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&thisModule), &module);
    return module;
}

// Qt lays widgets out in device-independent pixels; the container's size is in physical ones. A
// container smaller than the root's minimum (a small screen, a large scaling) bounds that minimum, as
// the screen does on Linux: the root takes the container's size and its pages scroll, where a root
// kept at its minimum would spill out of the window and be cut.
void fitRootToContainer(TvViewController& controller, int width, int height)
{
    QWidget* root = controller.root();
    // A minimised window's empty client area: the root keeps its size for the restore.
    if (!root || width <= 0 || height <= 0) return;
    const qreal ratio = root->devicePixelRatioF();
    const QSize size(qRound(width / ratio), qRound(height / ratio));
    root->setMinimumSize(controller.rootMinimumSize().boundedTo(size));
    root->setGeometry(QRect(QPoint(0, 0), size));
}

LRESULT CALLBACK containerProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return DefWindowProcW(window, message, wparam, lparam);
    }
    auto* controller = reinterpret_cast<TvViewController*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_SIZE:
        if (controller) fitRootToContainer(*controller, LOWORD(lparam), HIWORD(lparam));
        return 0;
    case WM_SETFOCUS:
        // The host gives the focus to the container; the keys belong to Qt's window inside it.
        if (controller && controller->root()) SetFocus(reinterpret_cast<HWND>(controller->root()->winId()));
        return 0;
    case WM_NCDESTROY: SetWindowLongPtrW(window, GWLP_USERDATA, 0); break;
    default: break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// One hidden top-level per process holds containers the host has not adopted yet.
HWND parkingWindow()
{
    static HWND parking = [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = thisModule();
        windowClass.lpszClassName = parkingClassName;
        RegisterClassW(&windowClass);
        windowClass.lpfnWndProc = containerProcedure;
        windowClass.lpszClassName = containerClassName;
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        RegisterClassW(&windowClass);
        return CreateWindowExW(0, parkingClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, thisModule(), nullptr);
    }();
    return parking;
}

class SecondStartWindow : public QObject {
public:
    SecondStartWindow(HWND window, std::function<void()> comeForward)
        : _window(window), _comeForward(std::move(comeForward))
    {
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~SecondStartWindow() override
    {
        SetWindowLongPtrW(_window, GWLP_USERDATA, 0);
        DestroyWindow(_window);
    }

    void comeForward() { _comeForward(); }

private:
    HWND _window;
    std::function<void()> _comeForward;
};

LRESULT CALLBACK dataFolderProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message != comeForwardMessage) return DefWindowProcW(window, message, wparam, lparam);
    auto* listener = reinterpret_cast<SecondStartWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!listener) return 0;
    listener->comeForward();
    return cameForwardAnswer;
}

} // namespace

namespace EnginePlatform {

void* createViewWindow(TvViewController& controller)
{
    HWND parking = parkingWindow();
    if (!parking) return nullptr;
    return CreateWindowExW(0, containerClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                           controller.size().width(), controller.size().height(), parking, nullptr, thisModule(),
                           &controller);
}

void placeRoot(TvViewController& controller)
{
    auto* container = static_cast<HWND>(controller.nativeWindow());
    QWidget* root = controller.root();
    if (!container || !root) return;
    root->setWindowFlags(Qt::FramelessWindowHint);
    root->winId();
    root->windowHandle()->setParent(QWindow::fromWinId(reinterpret_cast<WId>(container)));
    RECT client{};
    GetClientRect(container, &client);
    fitRootToContainer(controller, client.right - client.left, client.bottom - client.top);
    // Visible inside a window that is still hidden: the host shows it at the first frame.
    root->show();
}

void destroyViewWindow(void* window)
{
    if (window) DestroyWindow(static_cast<HWND>(window));
}

// The host handles its top-level window's messages itself; Qt's own windows get theirs directly.
bool handleTopLevelMessage(TvViewController&, unsigned, std::uintptr_t, std::intptr_t, std::intptr_t*)
{
    return false;
}

unsigned dpiForMonitor(void* monitor)
{
    auto* handle = static_cast<HMONITOR>(monitor);
    if (!handle) handle = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    UINT x = 0;
    UINT y = 0;
    if (GetDpiForMonitor(handle, MDT_EFFECTIVE_DPI, &x, &y) != S_OK || x == 0) return USER_DEFAULT_SCREEN_DPI;
    return x;
}

void reloadSystemFonts()
{
    // An embedded window never receives the broadcast itself; Qt re-reads fonts on this event.
    QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::ApplicationFontChange));
}

// The library has a C runtime of its own: its streams follow the console the host has just opened.
void resyncOutputStreams()
{
    FILE* stream = nullptr;
    if (freopen_s(&stream, "CONOUT$", "w", stdout) != 0) return;
    freopen_s(&stream, "CONOUT$", "w", stderr);
    std::ios::sync_with_stdio(true);
}

void exitApplication(int code)
{
    PostQuitMessage(code);
}

std::unique_ptr<QObject> listenForSecondStarts(const QString& name, std::function<void()> comeForward)
{
    static const bool registered = [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = dataFolderProcedure;
        windowClass.hInstance = thisModule();
        windowClass.lpszClassName = dataFolderClassName;
        return RegisterClassW(&windowClass) != 0;
    }();
    if (!registered) return nullptr;
    const std::wstring title = name.toStdWString();
    HWND window = CreateWindowExW(0, dataFolderClassName, title.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  thisModule(), nullptr);
    if (!window) return nullptr;
    return std::make_unique<SecondStartWindow>(window, std::move(comeForward));
}

bool askToComeForward(const QString& name, std::chrono::milliseconds wait)
{
    const std::wstring title = name.toStdWString();
    HWND holder = FindWindowExW(HWND_MESSAGE, nullptr, dataFolderClassName, title.c_str());
    if (!holder) return false;
    DWORD holderProcess = 0;
    GetWindowThreadProcessId(holder, &holderProcess);
    // This start is the user's, and may take the foreground: that right passes to the holder, whose
    // window is to come forward.
    AllowSetForegroundWindow(holderProcess);
    DWORD_PTR answer = 0;
    const auto timeout = static_cast<UINT>(std::max<std::chrono::milliseconds::rep>(wait.count(), 1));
    return SendMessageTimeoutW(holder, comeForwardMessage, 0, 0, SMTO_ABORTIFHUNG | SMTO_ERRORONEXIT, timeout, &answer)
               != 0
           && answer == static_cast<DWORD_PTR>(cameForwardAnswer);
}

void bringForward(TvViewController& controller)
{
    // The host's top-level window, which holds the view's container once the host adopted it.
    auto* container = static_cast<HWND>(controller.nativeWindow());
    HWND window = container ? GetAncestor(container, GA_ROOT) : nullptr;
    if (!window || window == parkingWindow() || !IsWindowVisible(window)) return;
    // Restored as it was before: a maximised window comes back maximised.
    if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
    // A window merely covered by another must come up through the other too: the foreground alone
    // leaves it behind under wine, and is refused when this process may not take it.
    BringWindowToTop(window);
    if (SetForegroundWindow(window) && GetForegroundWindow() == window) return;
    // Refused: with the input of the foreground window's thread, this thread may take it.
    const DWORD own = GetCurrentThreadId();
    HWND foreground = GetForegroundWindow();
    const DWORD other = foreground ? GetWindowThreadProcessId(foreground, nullptr) : 0;
    const bool attached = other && other != own && AttachThreadInput(own, other, TRUE);
    BringWindowToTop(window);
    SetForegroundWindow(window);
    if (attached) AttachThreadInput(own, other, FALSE);
    if (GetForegroundWindow() == window) return;
    // Still refused: at least in sight, above the others, without staying above them.
    const UINT keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, keep);
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, keep);
}

} // namespace EnginePlatform
