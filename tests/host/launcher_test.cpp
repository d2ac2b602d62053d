// The Linux launcher as a user starts it: build/bin/tavelo runs the application through the engine
// interface and ends on SIGTERM; a missing or incomplete data/app.so ends the start with a message.
#include "support/child_environment.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class Folder {
public:
    Folder()
    {
        std::string pattern = (fs::temp_directory_path() / "tavelo-launcher-XXXXXX").string();
        _path = mkdtemp(pattern.data());
    }
    ~Folder() { fs::remove_all(_path); }
    const fs::path& path() const { return _path; }

private:
    fs::path _path;
};

// The launcher in a folder of its own, with an environment of the test's making (nothing the caller
// exported reaches it): trace, home and display, the offscreen platform or the X server `display`
// names (":1"). Its data folder is in that folder, or under `dataHome` (another launch's, to share
// its data folder).
class Launch {
public:
    Launch(const fs::path& program, const Folder& folder, const std::string& display = {}, fs::path dataHome = {})
    {
        const fs::path runtime = folder.path() / "runtime";
        fs::create_directory(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        std::vector<std::string> environment = test::childEnvironment({
            "TAVELO_HOST_TRACE=" + trace(folder).string(),
            "HOME=" + folder.path().string(),
            "XDG_CONFIG_HOME=" + (folder.path() / "config").string(),
            "XDG_DATA_HOME=" + (dataHome.empty() ? Launch::dataHome(folder) : dataHome).string(),
            "XDG_RUNTIME_DIR=" + runtime.string(),
        });
        if (display.empty()) {
            environment.emplace_back("QT_QPA_PLATFORM=offscreen");
        } else {
            environment.emplace_back("QT_QPA_PLATFORM=xcb");
            environment.push_back("DISPLAY=" + display);
        }
        const std::vector<char*> pointers = test::environmentPointers(environment);

        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        const std::string output = (folder.path() / "output.txt").string();
        posix_spawn_file_actions_addopen(&files, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&files, 1, 2);
        std::string name = program.string();
        char* argv[] = {name.data(), nullptr};
        EXPECT_EQ(posix_spawn(&_pid, name.c_str(), &files, nullptr, argv, pointers.data()), 0);
        posix_spawn_file_actions_destroy(&files);
    }
    ~Launch()
    {
        if (_pid > 0) {
            kill(_pid, SIGKILL);
            waitpid(_pid, nullptr, 0);
        }
    }

    static fs::path trace(const Folder& folder) { return folder.path() / "trace.txt"; }
    static fs::path dataHome(const Folder& folder) { return folder.path() / "data-home"; }
    // The lock of the data folder, held while the application runs.
    static fs::path lock(const fs::path& dataHome) { return dataHome / "tavelo" / "instance.lock"; }

    // The exit code, or -1 when the program has not ended in time (it is then killed).
    int exitCode(std::chrono::seconds timeout = std::chrono::seconds(60))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        int status = 0;
        while (waitpid(_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        _pid = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    void terminate() const { kill(_pid, SIGTERM); }
    void signal(int number) const { kill(_pid, number); }
    pid_t pid() const { return _pid; }

private:
    pid_t _pid = 0;
};

bool waitForLine(const fs::path& file, const std::string& line, std::chrono::seconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (readFile(file).find(line + "\n") != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(Launcher, ReachesItsFirstFrameAndEndsWithZeroOnSigterm)
{
    Folder folder;
    Launch launch(TAVELO_LAUNCHER, folder);
    ASSERT_TRUE(waitForLine(Launch::trace(folder), "first frame on screen", std::chrono::seconds(60)))
        << readFile(folder.path() / "output.txt");
    launch.terminate();
    EXPECT_EQ(launch.exitCode(), 0) << readFile(folder.path() / "output.txt");
    EXPECT_EQ(readFile(Launch::trace(folder)), "view created 1280x800\nfirst frame\nrevealed\nfirst frame on "
                                               "screen\nclose requested (SIGTERM)\nquit code 0\n");
}

// Qt Network and what it needs (Kerberos, proxy discovery) come with the network module at the first
// request; the sign-in window sends none until the user acts.
TEST(Launcher, LoadsNoNetworkLibraryForTheSignInWindow)
{
    Folder folder;
    Launch launch(TAVELO_LAUNCHER, folder);
    ASSERT_TRUE(waitForLine(Launch::trace(folder), "first frame on screen", std::chrono::seconds(60)))
        << readFile(folder.path() / "output.txt");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string maps = readFile("/proc/" + std::to_string(launch.pid()) + "/maps");
    ASSERT_NE(maps.find("/data/app.so"), std::string::npos);
    for (const char* file : {"/libQt6Network.so", "/libQCoro6Network.so", "/libgssapi_krb5.so", "/libkrb5.so",
                             "/libproxy.so", "/modules/network.so"})
        EXPECT_EQ(maps.find(file), std::string::npos) << file;
    launch.terminate();
    EXPECT_EQ(launch.exitCode(), 0) << readFile(folder.path() / "output.txt");
}

// An X server of its own (Xvfb, a small laptop's screen) for as long as it lives; no window manager.
class XServer {
public:
    XServer()
    {
        int ready[2];
        if (pipe(ready) != 0) return;
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addclose(&files, ready[0]);
        posix_spawn_file_actions_adddup2(&files, ready[1], 3);
        posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
        std::string program = XVFB;
        std::vector<std::string> args{program, "-displayfd", "3", "-screen", "0", "1366x768x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::vector<std::string> environment = test::childEnvironment();
        const std::vector<char*> environmentArgument = test::environmentPointers(environment);
        const bool spawned = posix_spawn(&_pid, program.c_str(), &files, nullptr, argv.data(),
                                         environmentArgument.data())
                             == 0;
        posix_spawn_file_actions_destroy(&files);
        close(ready[1]);
        // Xvfb writes its display number once it accepts clients; end of file means it gave up.
        std::string number;
        char c = 0;
        while (spawned && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
        close(ready[0]);
        if (!number.empty()) _name = ":" + number;
    }
    ~XServer()
    {
        if (_pid > 0) {
            kill(_pid, SIGTERM);
            waitpid(_pid, nullptr, 0);
        }
    }

    // ":N", empty when it did not start.
    const std::string& name() const { return _name; }

private:
    pid_t _pid = 0;
    std::string _name;
};

// The titles of the windows shown on the X server, as a window manager reads them (_NET_WM_NAME).
std::vector<std::string> shownTitles(const std::string& name)
{
    std::vector<std::string> titles;
    Display* display = XOpenDisplay(name.c_str());
    if (!display) return titles;
    const Atom title = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
                continue;
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, left = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display, children[i], title, 0, 1024, False, utf8, &type, &format, &items, &left,
                                   &data)
                    == Success
                && data) {
                titles.emplace_back(reinterpret_cast<const char*>(data), items);
                XFree(data);
            }
        }
        XFree(children);
    }
    XCloseDisplay(display);
    return titles;
}

// Qt adds the application's display name to a window's title unless the title ends with it: the
// main window must not come out as "Tavelo - Rasendo — Tavelo".
TEST(Launcher, TheWindowManagerReadsTheApplicationNameOnceInTheTitle)
{
    XServer server;
    ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
    Folder folder;
    Launch launch(TAVELO_LAUNCHER, folder, server.name());
    ASSERT_TRUE(waitForLine(Launch::trace(folder), "first frame on screen", std::chrono::seconds(60)))
        << readFile(folder.path() / "output.txt");
    std::vector<std::string> titles;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((titles = shownTitles(server.name())).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0], "Tavelo - Rasendo");
    launch.terminate();
    EXPECT_EQ(launch.exitCode(), 0) << readFile(folder.path() / "output.txt");
}

// A client of the test's X server: the top-level windows as a window manager sees them, and a window
// of the test's own.
class XClient {
public:
    explicit XClient(const std::string& name) : _display(XOpenDisplay(name.c_str())) {}
    ~XClient()
    {
        if (_display) XCloseDisplay(_display);
    }
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    bool connected() const { return _display != nullptr; }

    // The shown top-level windows of a process (Qt names it in _NET_WM_PID), bottom to top.
    std::vector<Window> windowsOf(pid_t pid)
    {
        std::vector<Window> windows;
        const Atom pidProperty = XInternAtom(_display, "_NET_WM_PID", False);
        for (Window window : shownWindows()) {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, left = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(_display, window, pidProperty, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                                   &left, &data)
                    == Success
                && data) {
                if (items == 1 && static_cast<pid_t>(*reinterpret_cast<const unsigned long*>(data)) == pid)
                    windows.push_back(window);
                XFree(data);
            }
        }
        return windows;
    }

    // The top-level window on top of all the others.
    Window topmost()
    {
        const std::vector<Window> windows = shownWindows();
        return windows.empty() ? 0 : windows.back();
    }

    // The top-level window that holds the keyboard focus.
    Window focused()
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(_display, &focus, &revert);
        const Window rootWindow = DefaultRootWindow(_display);
        while (focus != None && focus != PointerRoot) {
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(_display, focus, &root, &parent, &children, &count)) return 0;
            if (children) XFree(children);
            if (parent == rootWindow) return focus;
            focus = parent;
        }
        return 0;
    }

    // A window of the test's own over the whole screen, with the focus: the user went on elsewhere.
    Window coverTheScreen()
    {
        const Window window = XCreateSimpleWindow(_display, DefaultRootWindow(_display), 0, 0, 1366, 768, 0, 0, 0);
        XMapRaised(_display, window);
        XSync(_display, False);
        XSetInputFocus(_display, window, RevertToParent, CurrentTime);
        XSync(_display, False);
        return window;
    }

    // Closes a window as a window manager's close button does.
    void close(Window window)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(_display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(_display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(_display, window, False, NoEventMask, &event);
        XSync(_display, False);
    }

private:
    // The viewable children of the root, bottom to top.
    std::vector<Window> shownWindows()
    {
        std::vector<Window> windows;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(_display, DefaultRootWindow(_display), &root, &parent, &children, &count)) return windows;
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(_display, children[i], &attributes) && attributes.map_state == IsViewable)
                windows.push_back(children[i]);
        }
        if (children) XFree(children);
        return windows;
    }

    Display* _display;
};

bool eventually(const std::function<bool()>& condition, std::chrono::seconds timeout = std::chrono::seconds(60))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// One program per data folder. A second start asks the first to come forward and ends with 0; the
// first's window comes to the top with the focus. When the first cannot answer (here it is stopped),
// the second says that Tavelo is already running and ends with 1 once its box is closed. The first
// runs on, untouched, and lets go of the folder when it ends.
TEST(Launcher, ASecondStartOfTheSameDataFolderHandsOverToTheFirstOrSaysItRunsAndEnds)
{
    XServer server;
    ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
    XClient x(server.name());
    ASSERT_TRUE(x.connected());
    Folder firstFolder, secondFolder, thirdFolder;
    const fs::path dataHome = Launch::dataHome(firstFolder);
    Launch first(TAVELO_LAUNCHER, firstFolder, server.name());
    ASSERT_TRUE(waitForLine(Launch::trace(firstFolder), "first frame on screen", std::chrono::seconds(60)))
        << readFile(firstFolder.path() / "output.txt");
    ASSERT_TRUE(eventually([&] { return x.windowsOf(first.pid()).size() == 1; }));
    const Window firstWindow = x.windowsOf(first.pid()).front();
    const Window cover = x.coverTheScreen();
    ASSERT_EQ(x.topmost(), cover);
    ASSERT_EQ(x.focused(), cover);

    Launch second(TAVELO_LAUNCHER, secondFolder, server.name(), dataHome);
    EXPECT_EQ(second.exitCode(), 0) << readFile(secondFolder.path() / "output.txt");
    EXPECT_EQ(readFile(Launch::trace(secondFolder)), "view created 1280x800\nquit code 0\n")
        << "the second start shows nothing";
    EXPECT_NE(readFile(secondFolder.path() / "output.txt").find("Tavelo sudah berjalan"), std::string::npos);
    EXPECT_TRUE(waitForLine(Launch::trace(firstFolder), "app: came forward", std::chrono::seconds(10)));
    EXPECT_TRUE(eventually([&] { return x.topmost() == firstWindow; })) << "raised above the other window";
    EXPECT_TRUE(eventually([&] { return x.focused() == firstWindow; })) << "and given the focus";

    first.signal(SIGSTOP);
    Launch third(TAVELO_LAUNCHER, thirdFolder, server.name(), dataHome);
    std::vector<Window> box;
    EXPECT_TRUE(eventually([&] { return (box = x.windowsOf(third.pid())).size() == 1; }))
        << readFile(thirdFolder.path() / "output.txt");
    EXPECT_NE(readFile(thirdFolder.path() / "output.txt").find("Tavelo sudah berjalan: Tavelo sudah dibuka"),
              std::string::npos);
    if (!box.empty()) x.close(box.front());
    EXPECT_EQ(third.exitCode(), 1) << readFile(thirdFolder.path() / "output.txt");
    EXPECT_EQ(readFile(Launch::trace(thirdFolder)), "view created 1280x800\nquit code 1\n");
    // Running again, the first answers the start that gave up waiting: the user still wants it.
    first.signal(SIGCONT);
    const std::string cameForwardTwice = "first frame on screen\napp: came forward\napp: came forward\n";
    EXPECT_TRUE(
        eventually([&] { return readFile(Launch::trace(firstFolder)).find(cameForwardTwice) != std::string::npos; }));

    EXPECT_TRUE(fs::exists(Launch::lock(dataHome)));
    first.terminate();
    EXPECT_EQ(first.exitCode(), 0) << readFile(firstFolder.path() / "output.txt");
    EXPECT_EQ(readFile(Launch::trace(firstFolder)), "view created 1280x800\nfirst frame\nrevealed\n" + cameForwardTwice
                                                        + "close requested (SIGTERM)\nquit code 0\n");
    EXPECT_FALSE(fs::exists(Launch::lock(dataHome)));
}

// A program killed (as by a crash or a power cut) leaves its lock behind: the next start takes it.
TEST(Launcher, ALockLeftByAKilledProgramDoesNotHoldUpTheNextStart)
{
    Folder killedFolder, nextFolder;
    const fs::path dataHome = Launch::dataHome(killedFolder);
    Launch killed(TAVELO_LAUNCHER, killedFolder);
    ASSERT_TRUE(waitForLine(Launch::trace(killedFolder), "first frame on screen", std::chrono::seconds(60)))
        << readFile(killedFolder.path() / "output.txt");
    killed.signal(SIGKILL);
    EXPECT_EQ(killed.exitCode(), 128 + SIGKILL);
    ASSERT_TRUE(fs::exists(Launch::lock(dataHome)));

    Launch next(TAVELO_LAUNCHER, nextFolder, {}, dataHome);
    ASSERT_TRUE(waitForLine(Launch::trace(nextFolder), "first frame on screen", std::chrono::seconds(60)))
        << readFile(nextFolder.path() / "output.txt");
    next.terminate();
    EXPECT_EQ(next.exitCode(), 0) << readFile(nextFolder.path() / "output.txt");
}

// Each data folder has a program of its own.
TEST(Launcher, TwoDataFoldersRunSideBySide)
{
    Folder oneFolder, otherFolder;
    Launch one(TAVELO_LAUNCHER, oneFolder);
    Launch other(TAVELO_LAUNCHER, otherFolder);
    for (const Folder* folder : {&oneFolder, &otherFolder})
        ASSERT_TRUE(waitForLine(Launch::trace(*folder), "first frame on screen", std::chrono::seconds(60)))
            << readFile(folder->path() / "output.txt");
    one.terminate();
    other.terminate();
    EXPECT_EQ(one.exitCode(), 0) << readFile(oneFolder.path() / "output.txt");
    EXPECT_EQ(other.exitCode(), 0) << readFile(otherFolder.path() / "output.txt");
}

struct BrokenInstall {
    const char* name;
    const char* library; // copied to data/app.so; nullptr: none there
    const char* message;
};

class LauncherRefuses : public ::testing::TestWithParam<BrokenInstall> {};

TEST_P(LauncherRefuses, EndsWithOneAndSaysWhy)
{
    const BrokenInstall& install = GetParam();
    Folder folder;
    const fs::path program = folder.path() / "tavelo";
    // A copy, not a link: the launcher finds data/ beside its own file.
    fs::copy_file(TAVELO_LAUNCHER, program);
    if (install.library) {
        fs::create_directory(folder.path() / "data");
        fs::copy_file(install.library, folder.path() / "data" / "app.so");
    }
    Launch launch(program, folder);
    EXPECT_EQ(launch.exitCode(), 1);
    const std::string output = readFile(folder.path() / "output.txt");
    EXPECT_NE(output.find(install.message), std::string::npos) << output;
    EXPECT_NE(output.find((folder.path() / "data" / "app.so").string()), std::string::npos) << output;
    EXPECT_EQ(readFile(Launch::trace(folder)), "");
}

INSTANTIATE_TEST_SUITE_P(Installs, LauncherRefuses,
                         ::testing::Values(BrokenInstall{"MissingLibrary", nullptr, "tavelo: cannot load "},
                                           BrokenInstall{"IncompleteLibrary", INCOMPLETE_ENGINE,
                                                         "lacks the function tv_view_controller_get_engine"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
