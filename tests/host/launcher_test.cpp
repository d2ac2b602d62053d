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
// names (":1").
class Launch {
public:
    Launch(const fs::path& program, const Folder& folder, const std::string& display = {})
    {
        const fs::path runtime = folder.path() / "runtime";
        fs::create_directory(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        std::vector<std::string> environment = test::childEnvironment({
            "TAVELO_HOST_TRACE=" + trace(folder).string(),
            "HOME=" + folder.path().string(),
            "XDG_CONFIG_HOME=" + (folder.path() / "config").string(),
            "XDG_DATA_HOME=" + (folder.path() / "data-home").string(),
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
