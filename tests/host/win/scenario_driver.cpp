// The scenario driver of the host's tests, run under wine: starts tavelo.exe with an exact UTF-16
// command line and no console to attach to (as after a double click), waits (with time-outs) for its
// window or its error box, looks at them, sends the scenario's messages, closes the window or presses
// OK, and writes what it saw and the exit code to the report.
//
//   scenario_driver <batch file> <report file>
//
// The batch file holds scenarios, one instruction a line:
//   scenario <name>              starts one; "end" finishes it
//   program <path>               the host to start
//   directory <path>             its current folder
//   tail <hex> <hex> ...         UTF-16 code units after the quoted program path
//   env <NAME>=<value>           for the host only
//   output <path>                the host's standard output and error
//   logpixels <n>                the DPI setting before the start (96 unless given)
//   display <width> <height>     the screen's resolution (the virtual desktop's) for this scenario
//   theme missing|0|1            "AppsUseLightTheme" before the start (missing unless given)
//   placement missing|keep|<text> the host's remembered placement before the start (missing unless
//                                given; keep: what the run before left)
//   expect window|box|exit       what to wait for: the visible window, the error box, the end
// and then, in order, what to do with the window:
//   resize <width> <height>, dpichanged <dpi> <left> <top> <right> <bottom>, activate,
//   send <message hex> <wparam> <lparam>, theme-change missing|0|1, close,
//   trace <file> <text>          waits until a line of the file starts with the text
//   press <vk hex> ...           each key down and up, to the host's focus window
//   minimize                     minimises the window as its title bar's button does
//   cover                        puts a window of another program in front of it, over all of it,
//                                and makes that the foreground window ("covered on-top 0")
//   suspend, resume              stops the host's main thread and lets it go on (a program hung)
//   kill                         ends the host at once, as a crash does
//   again <output path>          starts the program once more, as a second double click does, and
//                                waits for its end; a window it shows is closed as a user closes it
//                                ("again shown host|other|none", "again exit <code>"), then tells
//                                whether the first window is minimised and in front, and whether
//                                it is the window seen at its own centre ("first on-top 1")
// Besides what it saw, the report holds the work area and, after the end, the remembered placement.
// Each look at the window is two lines: "<moment> rect <left> <top> <width> <height> ..." for the frame
// and "<moment>-client <width> <height>" for its client area.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr wchar_t hostClassName[] = L"TaveloHostWindow";
constexpr DWORD timeoutMs = 60000;
constexpr wchar_t desktopKey[] = L"Control Panel\\Desktop";
constexpr wchar_t themeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t placementKey[] = L"Software\\Tavelo";
constexpr wchar_t placementValue[] = L"WindowPlacement";

struct Scenario {
    std::string name;
    std::wstring program;
    std::wstring directory;
    std::wstring tail;
    std::vector<std::pair<std::wstring, std::wstring>> environment;
    std::wstring output;
    DWORD logPixels = 96;
    DWORD displayWidth = 0; // 0: the desktop as the prefix made it
    DWORD displayHeight = 0;
    std::string theme = "missing";
    std::string placement = "missing";
    std::string expect = "window";
    std::vector<std::vector<std::string>> steps;
};

std::wstring wide(const std::string& text)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), length);
    return result;
}

std::string utf8(const std::wstring& text)
{
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                           nullptr);
    std::string result(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), length, nullptr,
                        nullptr);
    return result;
}

std::vector<std::string> words(const std::string& line)
{
    std::istringstream stream(line);
    std::vector<std::string> result;
    for (std::string word; stream >> word;) result.push_back(word);
    return result;
}

std::vector<Scenario> readBatch(const wchar_t* path)
{
    std::vector<Scenario> scenarios;
    FILE* file = _wfopen(path, L"rb");
    if (!file) return scenarios;
    char buffer[4096];
    Scenario* current = nullptr;
    while (std::fgets(buffer, sizeof buffer, file)) {
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (line.empty()) continue;
        const auto space = line.find(' ');
        const std::string key = line.substr(0, space);
        const std::string value = space == std::string::npos ? std::string() : line.substr(space + 1);
        if (key == "scenario") {
            scenarios.push_back({});
            current = &scenarios.back();
            current->name = value;
        } else if (!current || key == "end") {
            current = key == "end" ? nullptr : current;
        } else if (key == "program") current->program = wide(value);
        else if (key == "directory") current->directory = wide(value);
        else if (key == "tail") {
            for (const std::string& unit : words(value))
                current->tail.push_back(static_cast<wchar_t>(std::strtoul(unit.c_str(), nullptr, 16)));
        } else if (key == "env") {
            const auto equals = value.find('=');
            current->environment.emplace_back(wide(value.substr(0, equals)), wide(value.substr(equals + 1)));
        } else if (key == "output") current->output = wide(value);
        else if (key == "logpixels") current->logPixels = static_cast<DWORD>(std::strtoul(value.c_str(), nullptr, 10));
        else if (key == "display") {
            const auto size = words(value);
            current->displayWidth = size.size() == 2 ? std::strtoul(size[0].c_str(), nullptr, 10) : 0;
            current->displayHeight = size.size() == 2 ? std::strtoul(size[1].c_str(), nullptr, 10) : 0;
        } else if (key == "theme") current->theme = value;
        else if (key == "placement") current->placement = value;
        else if (key == "expect") current->expect = value;
        else current->steps.push_back(words(line));
    }
    std::fclose(file);
    return scenarios;
}

class Report {
public:
    explicit Report(const wchar_t* path) : _file(_wfopen(path, L"wb")) {}
    ~Report()
    {
        if (_file) std::fclose(_file);
    }
    void line(const std::string& text)
    {
        if (!_file) return;
        std::fputs(text.c_str(), _file);
        std::fputc('\n', _file);
        std::fflush(_file);
    }

private:
    FILE* _file;
};

long long performanceCounter()
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

// Whether a line of the file starts with the text.
bool traceHas(const std::wstring& path, const std::string& text)
{
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file) return false;
    bool found = false;
    char buffer[4096];
    while (!found && std::fgets(buffer, sizeof buffer, file)) found = std::string(buffer).rfind(text, 0) == 0;
    std::fclose(file);
    return found;
}

// Polls until the condition holds or the time-out passes; never a fixed wait.
bool waitFor(const std::function<bool()>& condition, DWORD timeout = timeoutMs)
{
    const ULONGLONG deadline = GetTickCount64() + timeout;
    while (!condition()) {
        if (GetTickCount64() > deadline) return false;
        Sleep(2);
    }
    return true;
}

std::vector<HWND> topLevelWindowsOf(DWORD processId)
{
    struct Search {
        DWORD processId;
        std::vector<HWND> windows;
    } search{processId, {}};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* search = reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == search->processId) search->windows.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.windows;
}

std::wstring classOf(HWND window)
{
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

std::wstring textOf(HWND window)
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

HWND findWindow(DWORD processId, const wchar_t* className, bool visibleOnly)
{
    for (HWND window : topLevelWindowsOf(processId))
        if (classOf(window) == className && (!visibleOnly || IsWindowVisible(window))) return window;
    return nullptr;
}

std::string rectText(const RECT& rect)
{
    return std::to_string(rect.left) + " " + std::to_string(rect.top) + " " + std::to_string(rect.right - rect.left)
           + " " + std::to_string(rect.bottom - rect.top);
}

// The size of the program's icon 101, read from its resources as the window class reads it.
std::string iconSize(const std::wstring& program)
{
    HMODULE module = LoadLibraryExW(program.c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module) return "none";
    std::string size = "none";
    if (auto* icon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(101), IMAGE_ICON, 0, 0, 0))) {
        ICONINFO info{};
        if (GetIconInfo(icon, &info)) {
            BITMAP bitmap{};
            GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
            size = std::to_string(bitmap.bmWidth) + "x" + std::to_string(bitmap.bmHeight);
            if (info.hbmColor) DeleteObject(info.hbmColor);
            if (info.hbmMask) DeleteObject(info.hbmMask);
        }
        DestroyIcon(icon);
    }
    FreeLibrary(module);
    return size;
}

// The program's FileDescription, InternalName and ProductName, separated by "|".
std::string versionStrings(const std::wstring& program)
{
    DWORD ignored = 0;
    std::vector<char> block(GetFileVersionInfoSizeW(program.c_str(), &ignored));
    if (block.empty() || !GetFileVersionInfoW(program.c_str(), 0, static_cast<DWORD>(block.size()), block.data()))
        return "none";
    std::string result;
    for (const wchar_t* name : {L"FileDescription", L"InternalName", L"ProductName"}) {
        wchar_t* value = nullptr;
        UINT length = 0;
        const std::wstring path = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
        if (!result.empty()) result += "|";
        if (VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) && value)
            result += utf8(value);
    }
    return result;
}

void setLogPixels(DWORD dpi)
{
    RegSetKeyValueW(HKEY_CURRENT_USER, desktopKey, L"LogPixels", REG_DWORD, &dpi, sizeof dpi);
}

void setTheme(const std::string& theme)
{
    if (theme == "missing") {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, themeKey, L"AppsUseLightTheme");
        return;
    }
    const DWORD value = theme == "1" ? 1 : 0;
    RegSetKeyValueW(HKEY_CURRENT_USER, themeKey, L"AppsUseLightTheme", REG_DWORD, &value, sizeof value);
}

void setPlacement(const std::string& placement)
{
    if (placement == "keep") return;
    if (placement == "missing") {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, placementKey, placementValue);
        return;
    }
    const std::wstring text = wide(placement);
    RegSetKeyValueW(HKEY_CURRENT_USER, placementKey, placementValue, REG_SZ, text.c_str(),
                    static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

std::string placementNow()
{
    wchar_t text[128] = {};
    DWORD bytes = sizeof text;
    if (RegGetValueW(HKEY_CURRENT_USER, placementKey, placementValue, RRF_RT_REG_SZ, nullptr, text, &bytes)
        != ERROR_SUCCESS)
        return "missing";
    return utf8(text);
}

// The screen's resolution while a scenario runs: wine's virtual desktop takes any of its listed modes
// and keeps it while the process that set it lives, so the host started in between sees that screen.
class DisplayMode {
public:
    DisplayMode(const Scenario& scenario, Report& report) : _changed(scenario.displayWidth > 0)
    {
        if (!_changed) return;
        DEVMODEW mode{};
        mode.dmSize = sizeof mode;
        mode.dmPelsWidth = scenario.displayWidth;
        mode.dmPelsHeight = scenario.displayHeight;
        mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
        const LONG result = ChangeDisplaySettingsExW(nullptr, &mode, nullptr, 0, nullptr);
        report.line(result == DISP_CHANGE_SUCCESSFUL ? "display " + std::to_string(GetSystemMetrics(SM_CXSCREEN)) + " "
                                                           + std::to_string(GetSystemMetrics(SM_CYSCREEN))
                                                     : "error display " + std::to_string(result));
    }
    ~DisplayMode()
    {
        if (_changed) ChangeDisplaySettingsExW(nullptr, nullptr, nullptr, 0, nullptr);
    }
    DisplayMode(const DisplayMode&) = delete;
    DisplayMode& operator=(const DisplayMode&) = delete;

private:
    bool _changed;
};

class Run {
public:
    Run(const Scenario& scenario, Report& report) : _scenario(scenario), _report(report) {}

    void perform()
    {
        const DisplayMode display(_scenario, _report);
        setLogPixels(_scenario.logPixels);
        setTheme(_scenario.theme);
        setPlacement(_scenario.placement);
        if (!start()) return;
        if (_scenario.expect == "window") {
            if (!awaitWindow()) return stop();
            for (const auto& step : _scenario.steps) perform(step);
        } else if (_scenario.expect == "box") {
            if (!answerBox()) return stop();
        }
        awaitExit();
        _report.line("placement " + placementNow());
    }

    ~Run()
    {
        if (_cover) DestroyWindow(_cover);
        if (_process.hProcess) {
            CloseHandle(_process.hProcess);
            CloseHandle(_process.hThread);
        }
    }

private:
    bool start()
    {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        _report.line("frequency " + std::to_string(frequency.QuadPart));
        _report.line("started " + std::to_string(performanceCounter()));
        const bool started = launch(_scenario.output, _process);
        if (!started) _report.line("error cannot start (" + std::to_string(GetLastError()) + ")");
        return started;
    }

    // The program with the scenario's command line and environment, its output to `outputPath`.
    bool launch(const std::wstring& outputPath, PROCESS_INFORMATION& process) const
    {
        for (const auto& [name, value] : _scenario.environment) SetEnvironmentVariableW(name.c_str(), value.c_str());
        std::wstring commandLine = L"\"" + _scenario.program + L"\"" + _scenario.tail;
        SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
        HANDLE output = INVALID_HANDLE_VALUE;
        if (!outputPath.empty())
            output = CreateFileW(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (output != INVALID_HANDLE_VALUE) {
            startup.dwFlags = STARTF_USESTDHANDLES;
            startup.hStdOutput = output;
            startup.hStdError = output;
        }
        // DETACHED_PROCESS: no console to attach to, as when the program is started by a double click.
        const BOOL started = CreateProcessW(_scenario.program.c_str(), commandLine.data(), nullptr, nullptr,
                                            output != INVALID_HANDLE_VALUE, DETACHED_PROCESS, nullptr,
                                            _scenario.directory.empty() ? nullptr : _scenario.directory.c_str(),
                                            &startup, &process);
        const DWORD error = GetLastError();
        if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
        for (const auto& entry : _scenario.environment) SetEnvironmentVariableW(entry.first.c_str(), nullptr);
        SetLastError(error);
        return started;
    }

    // The second start: what it showed, closed as a user closes it, and how it ended.
    void startAgain(const std::wstring& outputPath)
    {
        PROCESS_INFORMATION again{};
        if (!launch(outputPath, again)) {
            _report.line("error cannot start again (" + std::to_string(GetLastError()) + ")");
            return;
        }
        const auto againEnded = [&] { return WaitForSingleObject(again.hProcess, 0) == WAIT_OBJECT_0; };
        HWND shown = nullptr;
        // While it waits, this thread answers for its cover window: the first program's activation
        // sends it messages, and a thread that takes none would hold that activation up.
        waitFor([&] {
            pumpOwnMessages();
            for (HWND window : topLevelWindowsOf(again.dwProcessId))
                if (IsWindowVisible(window)) shown = window;
            return shown || againEnded();
        });
        if (shown) {
            _report.line(std::string("again shown ") + (classOf(shown) == hostClassName ? "host" : "other") + " title "
                         + utf8(textOf(shown)));
            PostMessageW(shown, WM_SYSCOMMAND, SC_CLOSE, 0);
        } else {
            _report.line("again shown none");
        }
        DWORD code = 0;
        waitFor([&] {
            pumpOwnMessages();
            return againEnded();
        });
        if (WaitForSingleObject(again.hProcess, 0) != WAIT_OBJECT_0) {
            _report.line("error the second start did not end");
            TerminateProcess(again.hProcess, 99);
            WaitForSingleObject(again.hProcess, timeoutMs);
        } else {
            GetExitCodeProcess(again.hProcess, &code);
            _report.line("again exit " + std::to_string(code));
        }
        CloseHandle(again.hProcess);
        CloseHandle(again.hThread);
        _report.line(std::string("first iconic ") + (IsIconic(_window) ? "1" : "0") + " foreground "
                     + (GetForegroundWindow() == _window ? "1" : "0"));
        // The activation ends in the first program's own time: a covered window comes up, or not, soon.
        const bool onTop = waitFor(
            [&] {
                pumpOwnMessages();
                return seenAtItsCentre();
            },
            _cover ? 10000 : 0);
        _report.line(std::string("first on-top ") + (onTop ? "1" : "0"));
    }

    // Whether the window seen at the centre of the first window is the first window itself.
    bool seenAtItsCentre() const
    {
        RECT rect{};
        if (!GetWindowRect(_window, &rect)) return false;
        const POINT centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        HWND seen = WindowFromPoint(centre);
        return seen && GetAncestor(seen, GA_ROOT) == _window;
    }

    // The cover window belongs to this thread: its messages are taken here.
    static void pumpOwnMessages()
    {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    // Another program's window over all of the first one, in the foreground.
    void cover()
    {
        static const bool registered = [] {
            WNDCLASSW windowClass{};
            windowClass.lpfnWndProc = DefWindowProcW;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
            windowClass.lpszClassName = L"ScenarioCover";
            return RegisterClassW(&windowClass) != 0;
        }();
        RECT rect{};
        GetWindowRect(_window, &rect);
        if (!registered
            || !(_cover = CreateWindowExW(0, L"ScenarioCover", L"Cover", WS_OVERLAPPEDWINDOW, rect.left - 20,
                                          rect.top - 20, rect.right - rect.left + 40, rect.bottom - rect.top + 40,
                                          nullptr, nullptr, GetModuleHandleW(nullptr), nullptr))) {
            _report.line("error cannot cover");
            return;
        }
        ShowWindow(_cover, SW_SHOWNORMAL);
        SetForegroundWindow(_cover);
        waitFor([&] {
            pumpOwnMessages();
            return GetForegroundWindow() == _cover && !seenAtItsCentre();
        });
        _report.line(std::string("covered on-top ") + (seenAtItsCentre() ? "1" : "0") + " foreground "
                     + (GetForegroundWindow() == _window ? "1" : "0"));
    }

    bool ended() const { return WaitForSingleObject(_process.hProcess, 0) == WAIT_OBJECT_0; }

    bool awaitWindow()
    {
        if (!waitFor([&] { return ended() || (_window = findWindow(_process.dwProcessId, hostClassName, true)); })
            || !_window) {
            _report.line("error no visible window");
            return false;
        }
        _thread = GetWindowThreadProcessId(_window, nullptr);
        _view = GetWindow(_window, GW_CHILD);
        _report.line("title " + utf8(textOf(_window)));
        _report.line("icon " + iconSize(_scenario.program));
        _report.line("version " + versionStrings(_scenario.program));
        describe("shown");
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoW(MonitorFromWindow(_window, MONITOR_DEFAULTTONEAREST), &monitor);
        _report.line("work-area " + rectText(monitor.rcWork));
        _report.line(std::string("zoomed ") + (IsZoomed(_window) ? "1" : "0"));
        return true;
    }

    // The window's frame, whether the view covers exactly the client area, and who has the focus.
    void describe(const std::string& moment)
    {
        RECT frame{};
        GetWindowRect(_window, &frame);
        RECT client{};
        GetClientRect(_window, &client);
        MapWindowPoints(_window, nullptr, reinterpret_cast<POINT*>(&client), 2);
        RECT view{};
        GetWindowRect(_view, &view);
        const bool fills = EqualRect(&client, &view) && !IsRectEmpty(&view);
        _report.line(moment + " rect " + rectText(frame) + " visible " + (IsWindowVisible(_window) ? "1" : "0")
                     + " view-fills-client " + (fills ? "1" : "0") + " focus " + focusText());
        _report.line(moment + "-client " + std::to_string(client.right - client.left) + " "
                     + std::to_string(client.bottom - client.top));
    }

    std::string focusText() const
    {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        if (!GetGUIThreadInfo(_thread, &info) || !info.hwndFocus) return "none";
        if (info.hwndFocus == _view) return "view";
        if (info.hwndFocus == _window) return "window";
        return "other";
    }

    void perform(const std::vector<std::string>& step)
    {
        const std::string& action = step[0];
        if (action == "resize") {
            SetWindowPos(_window, nullptr, 0, 0, std::stoi(step[1]), std::stoi(step[2]),
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            describe("resized");
        } else if (action == "dpichanged") {
            const UINT dpi = static_cast<UINT>(std::stoul(step[1]));
            const RECT suggested{std::stoi(step[2]), std::stoi(step[3]), std::stoi(step[4]), std::stoi(step[5])};
            SendMessageW(_window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(sharedRect(suggested)));
            describe("dpichanged");
        } else if (action == "activate") {
            // Move the focus off the view first, through the host thread's own input state.
            AttachThreadInput(GetCurrentThreadId(), _thread, TRUE);
            SetFocus(_window);
            AttachThreadInput(GetCurrentThreadId(), _thread, FALSE);
            _report.line("before-activate focus " + focusText());
            SendMessageW(_window, WM_ACTIVATE, WA_ACTIVE, 0);
            describe("activated");
        } else if (action == "send") {
            const UINT message = static_cast<UINT>(std::stoul(step[1], nullptr, 16));
            DWORD_PTR result = 0;
            SendMessageTimeoutW(_window, message, std::stoull(step[2]), std::stoll(step[3]), SMTO_ABORTIFHUNG,
                                timeoutMs, &result);
            _report.line("sent " + step[1] + " result " + std::to_string(static_cast<LONG_PTR>(result)));
        } else if (action == "theme-change") {
            setTheme(step[1]);
            SendMessageW(_window, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
            _report.line("theme-changed " + step[1]);
        } else if (action == "trace") {
            // The application announces its states in its trace file: waits for a line that starts
            // with the text (a slow start under wine only takes longer).
            std::string text;
            for (std::size_t i = 2; i < step.size(); ++i) text += (i > 2 ? " " : "") + step[i];
            const std::wstring path = wide(step[1]);
            const bool seen = waitFor([&] { return ended() || traceHas(path, text); }, 4 * timeoutMs)
                              && traceHas(path, text);
            _report.line((seen ? "trace-seen " : "error trace-missing ") + text);
        } else if (action == "press") {
            // As a keyboard-style scanner types: down and up, a human's moment apart.
            GUITHREADINFO info{};
            info.cbSize = sizeof info;
            waitFor([&] { return ended() || (GetGUIThreadInfo(_thread, &info) && info.hwndFocus); });
            for (std::size_t i = 1; i < step.size(); ++i) {
                const UINT key = static_cast<UINT>(std::stoul(step[i], nullptr, 16));
                const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC)) << 16;
                if (!GetGUIThreadInfo(_thread, &info) || !info.hwndFocus) break;
                // The host's loop translates the key into its character, as for a real keyboard.
                PostMessageW(info.hwndFocus, WM_KEYDOWN, key, scan | 1);
                Sleep(80);
                PostMessageW(info.hwndFocus, WM_KEYUP, key, scan | 1 | (LPARAM(1) << 30) | (LPARAM(1) << 31));
                Sleep(40);
            }
            _report.line("pressed " + std::to_string(step.size() - 1));
        } else if (action == "minimize") {
            PostMessageW(_window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
            waitFor([&] { return ended() || IsIconic(_window); });
            _report.line(std::string("minimized ") + (IsIconic(_window) ? "1" : "0"));
        } else if (action == "cover") {
            cover();
        } else if (action == "suspend") {
            _report.line(SuspendThread(_process.hThread) != static_cast<DWORD>(-1) ? "suspended" : "error suspend");
        } else if (action == "resume") {
            _report.line(ResumeThread(_process.hThread) != static_cast<DWORD>(-1) ? "resumed" : "error resume");
        } else if (action == "kill") {
            TerminateProcess(_process.hProcess, 9);
            WaitForSingleObject(_process.hProcess, timeoutMs);
            _report.line("killed");
        } else if (action == "again") {
            startAgain(step.size() > 1 ? wide(step[1]) : std::wstring());
        } else if (action == "close") {
            // As a user closes it: the system menu's Close.
            PostMessageW(_window, WM_SYSCOMMAND, SC_CLOSE, 0);
        } else {
            _report.line("error unknown step " + action);
        }
    }

    // WM_DPICHANGED carries a pointer that wine may or may not copy across processes: the rectangle
    // lies at one address that is valid, with the same content, in both.
    const RECT* sharedRect(const RECT& rect)
    {
        void* remote = VirtualAllocEx(_process.hProcess, nullptr, sizeof rect, MEM_RESERVE | MEM_COMMIT,
                                      PAGE_READWRITE);
        if (!remote) return &rect;
        WriteProcessMemory(_process.hProcess, remote, &rect, sizeof rect, nullptr);
        void* local = VirtualAlloc(remote, sizeof rect, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        if (local == remote) *static_cast<RECT*>(local) = rect;
        return static_cast<const RECT*>(remote);
    }

    bool answerBox()
    {
        HWND box = nullptr;
        bool windowSeen = false;
        const bool found = waitFor([&] {
            if (findWindow(_process.dwProcessId, hostClassName, true)) windowSeen = true;
            box = findWindow(_process.dwProcessId, L"#32770", true);
            return box || ended();
        });
        _report.line(std::string("window-seen-visible ") + (windowSeen ? "1" : "0"));
        if (!found || !box) {
            _report.line("error no box");
            return false;
        }
        _report.line("box-title " + utf8(textOf(box)));
        // The message text is the box's static control 0xFFFF; newlines reported as "|".
        std::string text = utf8(textOf(GetDlgItem(box, 0xFFFF)));
        for (char& character : text)
            if (character == '\n') character = '|';
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        _report.line("box-text " + text);
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
        return true;
    }

    void awaitExit()
    {
        if (WaitForSingleObject(_process.hProcess, timeoutMs) != WAIT_OBJECT_0) {
            _report.line("error the host did not end");
            return stop();
        }
        DWORD code = 0;
        GetExitCodeProcess(_process.hProcess, &code);
        _report.line("exit " + std::to_string(code));
    }

    void stop()
    {
        if (_process.hProcess && !ended()) {
            TerminateProcess(_process.hProcess, 99);
            WaitForSingleObject(_process.hProcess, timeoutMs);
        }
    }

    const Scenario& _scenario;
    Report& _report;
    PROCESS_INFORMATION _process{};
    HWND _window = nullptr;
    HWND _view = nullptr;
    HWND _cover = nullptr; // "cover": the other program's window in front
    DWORD _thread = 0;
};

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: scenario_driver <batch file> <report file>\n");
        return 2;
    }
    const std::vector<Scenario> scenarios = readBatch(argv[1]);
    Report report(argv[2]);
    for (const Scenario& scenario : scenarios) {
        report.line("[" + scenario.name + "]");
        Run(scenario, report).perform();
    }
    report.line("[done]");
    setLogPixels(96);
    setTheme("missing");
    setPlacement("missing");
    return 0;
}
