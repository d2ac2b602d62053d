#pragma once

// Running the Windows host's scenario driver under wine from a Linux program (the windows-host tests
// and the reveal bench): the prefix and Xvfb that tests/host/wine_prefix.sh prepared, paths as wine
// sees them, and the reports as lines.

#include "support/child_environment.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace wine {

namespace fs = std::filesystem;

inline std::string readFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

inline std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) result.push_back(line);
    return result;
}

inline bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Wine sees the machine's root as drive Z:.
inline std::string windowsPath(const fs::path& path)
{
    std::string text = "Z:" + path.string();
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

// The display of the prepared Xvfb, or empty when the prefix was not prepared.
inline std::string display(const fs::path& runDir)
{
    const auto content = lines(readFile(runDir / "display"));
    return content.empty() ? std::string() : ":" + content.front();
}

// Runs the driver on a batch file inside a virtual desktop of the Xvfb's size, which wine's explorer
// makes before it starts the driver and closes once the driver and its hosts have ended; answers
// explorer's exit code (what the driver saw is in the report), or a negative number when it could not
// start or did not end within the time-out (it is then killed). A desktop of its own: a process that
// starts while the prefix's default desktop is still coming up stays on the plain X screen, whose only
// resolution is the Xvfb's, so a scenario's `display` could not be set. Wine's helper processes
// outlive the driver, so the output goes to a file and never to the caller's pipes.
inline int runDriver(const fs::path& runDir, const fs::path& driver, const fs::path& batch, const fs::path& report,
                     const fs::path& log, std::chrono::seconds timeout = std::chrono::minutes(4))
{
    // Wine as tests/host/wine_prefix.sh set the prefix up, with nothing of the caller's environment.
    std::vector<std::string> environment = test::childEnvironment({
        "HOME=" + (runDir / "home").string(),
        "WINEPREFIX=" + (runDir / "prefix").string(),
        "WINEDEBUG=-all",
        "WINEDLLOVERRIDES=mscoree,mshtml=",
        "DISPLAY=" + display(runDir),
    });
    // The fonts the prefix was made with.
    if (fs::exists(runDir / "fonts.conf")) environment.push_back("FONTCONFIG_FILE=" + (runDir / "fonts.conf").string());
    const std::vector<char*> environmentPointers = test::environmentPointers(environment);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    const std::string logPath = log.string();
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    std::string program = "wine";
    std::string explorer = "explorer";
    std::string desktop = "/desktop=TaveloTests,2560x1600"; // the Xvfb's screen (wine_prefix.sh)
    std::string driverPath = driver.string();
    std::string batchPath = windowsPath(batch);
    std::string reportPath = windowsPath(report);
    char* argv[] = {program.data(),   explorer.data(),   desktop.data(), driverPath.data(),
                    batchPath.data(), reportPath.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "wine", &files, nullptr, argv, environmentPointers.data());
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) return -1;

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

// The driver's report by scenario: the lines under each "[name]".
inline std::vector<std::pair<std::string, std::vector<std::string>>> sections(const fs::path& report)
{
    std::vector<std::pair<std::string, std::vector<std::string>>> result;
    for (const std::string& line : lines(readFile(report))) {
        if (startsWith(line, "[")) result.emplace_back(line.substr(1, line.size() - 2), std::vector<std::string>{});
        else if (!result.empty()) result.back().second.push_back(line);
    }
    return result;
}

} // namespace wine
