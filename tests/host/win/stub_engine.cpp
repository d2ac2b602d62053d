// A stand-in engine for the host's tests, installed as data\app.so: the engine interface without Qt.
// Its view is a solid child window; its first frame is drawn (into memory) while the window is still
// hidden. It reports what it got, one line each, to the file TAVELO_STUB_REPORT names. TAVELO_STUB_MODE:
//   refuse-view                 no view (the host's start must fail)
//   quit:<code>                 posts that quit code after the first frame
//   claim:<message>:<result>    handles that message (hex) with that result
// TAVELO_STUB_MINIMUM=<width>x<height> is the minimum view size it answers (none unless given).
#include "tv_engine.h"

#include <windows.h>
#include <shellscalingapi.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// Lets the tv_engine_* calls reach their controller's state, such as the frame callback and the
// registrars, through the engine they are given.
struct TvEngine {
    TvViewController* controller;
};

struct TvView {
    HWND window;
};

struct TvPluginRegistrar {
    std::string name;
};

struct TvViewController {
    // The engine starts out holding the address of the controller that contains it, so the engine
    // lives and dies with its controller.
    TvEngine engine{this};
    // The window stays null when the mode refuses the view, and tv_view_controller_get_view then
    // answers null.
    TvView view{nullptr};
    // Each registrar sits behind its own unique_ptr, so a pointer handed out stays valid while the
    // vector grows; all of them are freed when the controller is deleted.
    std::vector<std::unique_ptr<TvPluginRegistrar>> registrars;
    // The callback runs once: viewProcedure clears it before calling it, so a new one must be set
    // for each frame.
    TvFrameCallback frameCallback = nullptr;
    void* frameUserData = nullptr;
};

namespace {

// tv_view_controller_force_redraw posts this message, and viewProcedure draws the frame when the
// message loop takes it.
constexpr UINT drawFrameMessage = WM_APP + 1;
constexpr wchar_t viewClassName[] = L"TaveloStubView";

struct Mode {
    bool refuseView = false;
    int quitCode = -1;
    UINT claimedMessage = 0;
    LRESULT claimedResult = 0;
};

// Reads the environment again on each call, so the mode in force can change between calls; text
// that matches no form leaves every default.
Mode readMode()
{
    Mode mode;
    const char* text = std::getenv("TAVELO_STUB_MODE");
    if (!text) return mode;
    const std::string value(text);
    if (value == "refuse-view") mode.refuseView = true;
    else if (value.rfind("quit:", 0) == 0) mode.quitCode = std::atoi(value.c_str() + 5);
    else if (value.rfind("claim:", 0) == 0) {
        char* end = nullptr;
        // The message is read as hex: "claim:0112:5" gives message 0x112 with result 5.
        mode.claimedMessage = static_cast<UINT>(std::strtoul(value.c_str() + 6, &end, 16));
        // Without a colon after the hex digits, the result stays 0.
        if (end && *end == ':') mode.claimedResult = std::strtol(end + 1, nullptr, 10);
    }
    return mode;
}

// Appends one line with plain Win32 calls, so that it also works inside DllMain.
void report(const char* format, ...)
{
    wchar_t path[MAX_PATH];
    if (!GetEnvironmentVariableW(L"TAVELO_STUB_REPORT", path, MAX_PATH)) return;
    char line[2048];
    va_list arguments;
    va_start(arguments, format);
    // At most 2046 characters and the terminator are written; the clamp below puts the newline at
    // index 2046 at the latest, so a line cut short still ends in a newline.
    int length = std::vsnprintf(line, sizeof line - 1, format, arguments);
    va_end(arguments);
    if (length < 0) return;
    if (length > static_cast<int>(sizeof line) - 2) length = sizeof line - 2;
    line[length++] = '\n';
    // OPEN_ALWAYS creates the report on its first line, and FILE_APPEND_DATA makes each write land
    // at the end. Because the file is opened and closed for each line, a test can read it while
    // the stub runs.
    HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, line, static_cast<DWORD>(length), &written, nullptr);
    CloseHandle(file);
}

long long performanceCounter()
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

std::string utf8(const wchar_t* text)
{
    if (!text) return "(null)";
    // With a length of -1, the size counts the terminating null, so the string gets size - 1
    // characters.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string result(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), size, nullptr, nullptr);
    return result;
}

// Writes two upper-case hex digits for each byte up to the first null, so "A" gives "41" and
// arguments are reported byte for byte whatever their encoding.
std::string hex(const char* bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string result;
    for (const char* byte = bytes; *byte; ++byte) {
        const auto value = static_cast<unsigned char>(*byte);
        result += digits[value >> 4];
        result += digits[value & 15];
    }
    return result;
}

HMODULE thisModule()
{
    HMODULE module = nullptr;
    // Looks up the module that holds this function, which is the stub's own DLL rather than the
    // executable, without adding a reference.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&thisModule), &module);
    return module;
}

// Drawn into memory, as an engine renders before anything is on screen.
void drawFirstFrame(HWND view)
{
    RECT area{};
    GetClientRect(view, &area);
    HDC screen = GetDC(view);
    HDC memory = CreateCompatibleDC(screen);
    // The bitmap is kept at least 1x1 because the client area may be empty.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, area.right > 0 ? area.right : 1, area.bottom > 0 ? area.bottom : 1);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    HBRUSH brush = CreateSolidBrush(RGB(0x1e, 0x88, 0xe5));
    FillRect(memory, &area, brush);
    DeleteObject(brush);
    // The bitmap that was there before is put back so that the bitmap is no longer selected when
    // it is deleted.
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(view, screen);
}

LRESULT CALLBACK viewProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // WM_NCCREATE comes before the other creation messages and carries lpCreateParams; saving it
    // here gives every later message the controller.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    // This is null for the parking window, which is created with no parameter, and after
    // WM_NCDESTROY.
    auto* controller = reinterpret_cast<TvViewController*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        HBRUSH brush = CreateSolidBrush(RGB(0x1e, 0x88, 0xe5));
        FillRect(dc, &paint.rcPaint, brush);
        DeleteObject(brush);
        EndPaint(window, &paint);
        return 0;
    }
    case drawFrameMessage:
        if (controller) {
            drawFirstFrame(window);
            report("frame %lld visible %d", performanceCounter(),
                   IsWindowVisible(GetAncestor(window, GA_ROOT)) ? 1 : 0);
            // The callback is cleared before it runs, so a callback that sets the next one is not
            // undone.
            if (TvFrameCallback callback = controller->frameCallback) {
                controller->frameCallback = nullptr;
                callback(controller->frameUserData);
            }
            // A quit is posted after every frame drawn while the quit mode holds, not only after
            // the first.
            if (const Mode mode = readMode(); mode.quitCode >= 0) PostQuitMessage(mode.quitCode);
        }
        return 0;
    // This is the last message to the window; clearing the pointer means nothing reaches the
    // controller that tv_view_controller_destroy deletes next.
    case WM_NCDESTROY: SetWindowLongPtrW(window, GWLP_USERDATA, 0); break;
    default: break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

HWND parkingWindow()
{
    // On the first call this registers the class and creates a popup that is never shown, which
    // parents each view. Because it is an argument, it runs before the view's CreateWindowExW, so
    // the class exists by then.
    static HWND parking = [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = viewProcedure;
        windowClass.hInstance = thisModule();
        windowClass.lpszClassName = viewClassName;
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        RegisterClassW(&windowClass);
        return CreateWindowExW(0, viewClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, thisModule(), nullptr);
    }();
    return parking;
}

} // namespace

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        wchar_t path[MAX_PATH];
        GetModuleFileNameW(module, path, MAX_PATH);
        report("loaded %s", utf8(path).c_str());
    }
    return TRUE;
}

// Reports every project field, then makes a visible child of the hidden parking window. Its
// "visible" in the frame line therefore depends on the host showing the view's root.
TvViewController* tv_view_controller_create(int width, int height, const TvProject* project)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    report("create %d %d frequency %lld", width, height, frequency.QuadPart);
    report("assets %s", utf8(project->assets_path).c_str());
    report("icu %s", utf8(project->icu_data_path).c_str());
    report("library %s", utf8(project->application_library_path).c_str());
    report("entry [%s]", project->entry_point ? project->entry_point : "(null)");
    report("arguments %u", static_cast<unsigned>(project->argument_count));
    for (std::size_t i = 0; i < project->argument_count; ++i)
        report("argument [%s]", hex(project->arguments[i]).c_str());

    // A controller is returned even when the view is refused; the host learns of the refusal only
    // from tv_view_controller_get_view.
    auto* controller = new TvViewController;
    if (!readMode().refuseView)
        controller->view.window = CreateWindowExW(0, viewClassName, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height,
                                                  parkingWindow(), nullptr, thisModule(), controller);
    return controller;
}

TvEngine* tv_view_controller_get_engine(TvViewController* controller)
{
    return &controller->engine;
}

TvView* tv_view_controller_get_view(TvViewController* controller)
{
    return controller->view.window ? &controller->view : nullptr;
}

void* tv_view_get_native_window(TvView* view)
{
    return view->window;
}

bool tv_view_controller_handle_top_level_message(TvViewController*, void*, unsigned message, uintptr_t wparam, intptr_t,
                                                 intptr_t* result)
{
    if (message == WM_SHOWWINDOW && wparam) report("show %lld", performanceCounter());
    const Mode mode = readMode();
    // A claimed message of 0 claims nothing; with 0x0010 configured, message 0x10 is reported as
    // "message 0010 claimed" and gets the configured result.
    const bool claimed = mode.claimedMessage != 0 && message == mode.claimedMessage;
    report("message %04X %s", message, claimed ? "claimed" : "declined");
    if (claimed) *result = mode.claimedResult;
    return claimed;
}

void tv_engine_reload_system_fonts(TvEngine*)
{
    report("reload fonts");
}

void tv_engine_set_next_frame_callback(TvEngine* engine, TvFrameCallback callback, void* user_data)
{
    // This replaces any callback not yet run; it fires only when a posted frame message is
    // handled.
    engine->controller->frameCallback = callback;
    engine->controller->frameUserData = user_data;
}

void tv_view_controller_force_redraw(TvViewController* controller)
{
    report("redraw");
    // Without a window nothing is posted, so no frame is drawn and a pending callback never runs.
    if (controller->view.window) PostMessageW(controller->view.window, drawFrameMessage, 0, 0);
}

TvPluginRegistrar* tv_engine_get_registrar_for_plugin(TvEngine* engine, const char* name)
{
    report("registrar %s", name);
    // Each call adds a new registrar, even for a name already asked for.
    engine->controller->registrars.push_back(std::make_unique<TvPluginRegistrar>(TvPluginRegistrar{name}));
    return engine->controller->registrars.back().get();
}

unsigned tv_get_dpi_for_monitor(void* monitor)
{
    UINT x = 0;
    UINT y = 0;
    // Reports the x DPI, or 96 when the query fails.
    const unsigned dpi = GetDpiForMonitor(static_cast<HMONITOR>(monitor), MDT_EFFECTIVE_DPI, &x, &y) == S_OK ? x : 96;
    report("dpi %u", dpi);
    return dpi;
}

void tv_get_minimum_view_size(int* width, int* height)
{
    *width = 0;
    *height = 0;
    // "1024x700" gives 1024 and 700; text that does not parse leaves the zeros, and if only the
    // width parses the height stays 0.
    if (const char* text = std::getenv("TAVELO_STUB_MINIMUM")) std::sscanf(text, "%dx%d", width, height);
    report("minimum %d %d", *width, *height);
}

void tv_view_controller_destroy(TvViewController* controller)
{
    report("destroy");
    // The window is destroyed before the delete so that its WM_NCDESTROY still finds the
    // controller alive.
    if (controller->view.window) DestroyWindow(controller->view.window);
    delete controller;
}

void tv_resync_output_streams(void)
{
    report("resync output streams");
}
