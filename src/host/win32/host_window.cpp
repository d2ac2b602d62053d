/*
 * Hosts the engine's view controller in a Win32Window. The constructor hands the engine's minimum
 * view size to the base class; onWindowCreated creates the controller at the client area's size,
 * registers the plug-ins, parents the engine's native view and waits for the first frame to show
 * the hidden window. Every top-level message is offered to the engine before the base class sees
 * it, and the controller is destroyed while the window is being destroyed.
 */
#include "host_window.h"

#include "host_plugins.h"
#include "host_trace.h"

#include <utility>

// The base class gets the engine's per-monitor DPI function, so placement and minimum sizes use
// the engine's answer.
HostWindow::HostWindow(const EngineApi& engine, EngineProject project, HostTrace& trace)
    : Win32Window(engine.tv_get_dpi_for_monitor, trace), _engine(engine), _engineProject(std::move(project))
{
    LogicalSize minimum;
    // The minimum is queried before any window exists and passed to the base class ahead of
    // openWindow.
    _engine.tv_get_minimum_view_size(&minimum.width, &minimum.height);
    setMinimumClientSize(minimum);
}

// Runs before ~Win32Window, so the onWindowDestroying that closeWindow calls still reaches this
// class's override and destroys the controller; from the base destructor only the base's version
// would run.
HostWindow::~HostWindow()
{
    // Closed here, while the engine is there to answer the window's last questions.
    closeWindow();
}

bool HostWindow::onWindowCreated()
{
    if (!Win32Window::onWindowCreated()) return false;
    const RECT area = clientArea();

    std::vector<const char*> arguments;
    for (const std::string& argument : _engineProject.arguments) arguments.push_back(argument.c_str());
    // TvProject holds pointers into _engineProject's strings and the arguments vector, which all
    // outlive the create call.
    const TvProject project{_engineProject.assetsPath.c_str(),
                            _engineProject.icuDataPath.c_str(),
                            _engineProject.applicationLibraryPath.c_str(),
                            _engineProject.entryPoint.c_str(),
                            arguments.data(),
                            arguments.size()};
    // A controller left from an earlier window is destroyed first, so reopening never keeps two.
    if (_viewController) _engine.tv_view_controller_destroy(std::exchange(_viewController, nullptr));
    _viewController = _engine.tv_view_controller_create(area.right - area.left, area.bottom - area.top, &project);

    // Both are asked only when creation succeeded; a null from any of the three calls fails the
    // open with one message.
    TvEngine* engine = _viewController ? _engine.tv_view_controller_get_engine(_viewController) : nullptr;
    TvView* view = _viewController ? _engine.tv_view_controller_get_view(_viewController) : nullptr;
    if (!engine || !view) {
        setFailure("the application could not start its view");
        return false;
    }
    // registerHostPlugins answers the name of the plug-in it could not register, or null when
    // every plug-in was registered.
    if (const char* missing = registerHostPlugins(engine, _engine.tv_engine_get_registrar_for_plugin)) {
        setFailure(std::string("the application gave no registrar for the plug-in ") + missing);
        return false;
    }
    attachChildWindow(static_cast<HWND>(_engine.tv_view_get_native_window(view)));
    // Hidden until the application has drawn its first frame.
    _engine.tv_engine_set_next_frame_callback(engine, revealAtFirstFrame, this);
    // Forcing a redraw makes the engine draw a frame while the window is still hidden, so the
    // callback set above fires.
    _engine.tv_view_controller_force_redraw(_viewController);
    return true;
}

// The window is shown only here, maximised or not as the placement chose; the trace lines time the
// first frame against the reveal.
void HostWindow::revealAtFirstFrame(void* self)
{
    auto* window = static_cast<HostWindow*>(self);
    window->trace().line("first frame");
    window->reveal();
    window->trace().line("revealed");
}

LRESULT HostWindow::handleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // A message the engine handles returns its result at once and skips both the font reload and
    // the base class.
    if (_viewController) {
        intptr_t result = 0;
        if (_engine.tv_view_controller_handle_top_level_message(_viewController, window, message, wparam, lparam,
                                                                &result))
            return result;
    }
    if (message == WM_FONTCHANGE && _viewController)
        _engine.tv_engine_reload_system_fonts(_engine.tv_view_controller_get_engine(_viewController));
    return Win32Window::handleWindowMessage(window, message, wparam, lparam);
}

void HostWindow::onWindowDestroying()
{
    // Exchanged to null before destroying, so the second call, when closeWindow and then
    // WM_DESTROY both arrive here, finds nothing left to destroy.
    if (_viewController) _engine.tv_view_controller_destroy(std::exchange(_viewController, nullptr));
    Win32Window::onWindowDestroying();
}
