// The Linux launcher: drives data/app.so beside this program through the engine interface, as the
// Windows host does: project, view controller, plug-ins, a hidden root shown at its first frame,
// the event loop, then the exit code. SIGTERM closes the window as a window manager's close would.
#include "host_plugins.h"
#include "host_trace.h"
#include "tv_engine.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cwchar>
#include <string>

namespace {

// The root's size before it is fitted into the screen.
constexpr int windowWidth = 1280;
constexpr int windowHeight = 800;

struct Engine {
#define TV_ENGINE_POINTER(result, name, parameters) result(*name) parameters = nullptr;
    TV_ENGINE_FUNCTIONS(TV_ENGINE_POINTER)
    TV_ENGINE_LINUX_FUNCTIONS(TV_ENGINE_POINTER)
#undef TV_ENGINE_POINTER
};

std::string programFolder()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return ".";
    path[length] = '\0';
    std::string folder(path);
    const auto slash = folder.rfind('/');
    return slash == std::string::npos ? "." : folder.substr(0, slash);
}

// The engine takes wide paths; file names are bytes here, carried over one for one when they are
// not valid in the locale's encoding.
std::wstring widen(const std::string& text)
{
    std::wstring wide;
    std::mbstate_t state{};
    const char* next = text.c_str();
    const char* end = next + text.size();
    while (next < end) {
        wchar_t character = 0;
        const std::size_t used = std::mbrtowc(&character, next, static_cast<std::size_t>(end - next), &state);
        if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2) || used == 0) {
            wide.push_back(static_cast<unsigned char>(*next));
            ++next;
            state = {};
        } else {
            wide.push_back(character);
            next += used;
        }
    }
    return wide;
}

bool loadEngine(const std::string& library, Engine& engine)
{
    // Lazily bound: of the library's thousands of calls into Qt and the rest, a start makes a few
    // hundred. The engine's own functions are still checked below, dlsym resolves each at once.
    void* handle = dlopen(library.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "tavelo: cannot load %s: %s\n", library.c_str(), dlerror());
        return false;
    }
    // The library stays loaded until the process ends: Qt's exit handlers live inside it.
    bool complete = true;
#define TV_ENGINE_RESOLVE(result, name, parameters)                                                                    \
    engine.name = reinterpret_cast<result(*) parameters>(dlsym(handle, #name));                                        \
    if (!engine.name) {                                                                                                \
        std::fprintf(stderr, "tavelo: %s lacks the function %s\n", library.c_str(), #name);                            \
        complete = false;                                                                                              \
    }
    TV_ENGINE_FUNCTIONS(TV_ENGINE_RESOLVE)
    TV_ENGINE_LINUX_FUNCTIONS(TV_ENGINE_RESOLVE)
#undef TV_ENGINE_RESOLVE
    return complete;
}

struct Launch {
    Engine engine;
    TvViewController* controller = nullptr;
    TvEngine* tvEngine = nullptr;
    HostTrace trace;
};

int closeRequestPipe[2] = {-1, -1};

void onTerminate(int)
{
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(closeRequestPipe[1], &byte, 1);
    errno = savedErrno;
}

// SIGTERM only writes to a pipe; the loop then runs closeOnRequest on its own thread.
bool watchForTerminate()
{
    if (pipe2(closeRequestPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction action {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return sigaction(SIGTERM, &action, nullptr) == 0;
}

void closeOnRequest(void* data)
{
    auto* launch = static_cast<Launch*>(data);
    char bytes[16];
    while (read(closeRequestPipe[0], bytes, sizeof bytes) > 0) {}
    launch->trace.line("close requested (SIGTERM)");
    intptr_t result = 0;
    launch->engine.tv_view_controller_handle_top_level_message(launch->controller, nullptr, TV_MESSAGE_CLOSE, 0, 0,
                                                               &result);
}

void traceFrameOnScreen(void* data)
{
    auto* launch = static_cast<Launch*>(data);
    launch->trace.line("first frame on screen");
}

void revealAtFirstFrame(void* data)
{
    auto* launch = static_cast<Launch*>(data);
    launch->trace.line("first frame");
    // The frame the window paints once shown ends the start (bench_startup times it).
    launch->engine.tv_engine_set_next_frame_callback(launch->tvEngine, traceFrameOnScreen, launch);
    intptr_t result = 0;
    launch->engine.tv_view_controller_handle_top_level_message(launch->controller, nullptr, TV_MESSAGE_SHOW_WINDOW, 1,
                                                               0, &result);
    launch->trace.line("revealed");
}

} // namespace

int main(int argc, char** argv)
{
    Launch launch;
    std::setlocale(LC_CTYPE, "");
    const std::string folder = programFolder();
    const std::string library = folder + "/data/app.so";
    if (!loadEngine(library, launch.engine)) return 1;
    Engine& engine = launch.engine;

    const std::wstring assets = widen(folder + "/data/assets");
    const std::wstring icuData = widen(folder + "/data/icudtl.dat");
    const std::wstring applicationLibrary = widen(library);
    const TvProject project{assets.c_str(), icuData.c_str(), applicationLibrary.c_str(),
                            nullptr,        argv + 1,        static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)};

    // Watched from the start: a SIGTERM during start-up waits in the pipe for the loop.
    const bool watching = watchForTerminate();
    launch.controller = engine.tv_view_controller_create(windowWidth, windowHeight, &project);
    TvEngine* tvEngine = launch.controller ? engine.tv_view_controller_get_engine(launch.controller) : nullptr;
    launch.tvEngine = tvEngine;
    if (!tvEngine || !engine.tv_view_controller_get_view(launch.controller)) {
        std::fprintf(stderr, "tavelo: the application could not start its view\n");
        if (launch.controller) engine.tv_view_controller_destroy(launch.controller);
        return 1;
    }
    launch.trace.line("view created %dx%d", windowWidth, windowHeight);
    if (const char* missing = registerHostPlugins(tvEngine, engine.tv_engine_get_registrar_for_plugin)) {
        std::fprintf(stderr, "tavelo: the application gave no registrar for the plug-in %s\n", missing);
        engine.tv_view_controller_destroy(launch.controller);
        return 1;
    }
    engine.tv_engine_set_next_frame_callback(tvEngine, revealAtFirstFrame, &launch);
    engine.tv_view_controller_force_redraw(launch.controller);

    const int code = engine.tv_run_event_loop(watching ? closeRequestPipe[0] : -1, closeOnRequest, &launch);
    engine.tv_view_controller_destroy(launch.controller);
    launch.trace.line("quit code %d", code);
    return code;
}
