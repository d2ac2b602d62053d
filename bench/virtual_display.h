#pragma once

// An X server of the bench's own (Xvfb at 1920x1080), for programs measured on the xcb platform as a
// desktop would draw them.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

extern char** environ;

namespace bench {

// Xvfb, stopped with this object.
class VirtualDisplay {
public:
    // The display's name (":N"), or empty when Xvfb is missing or did not start.
    std::string start()
    {
        int report[2];
        if (pipe2(report, O_CLOEXEC) != 0) return {};
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_adddup2(&files, report[1], 3); // Xvfb writes its number there
        posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
        char* argv[] = {
            const_cast<char*>("Xvfb"),      const_cast<char*>("-displayfd"), const_cast<char*>("3"),
            const_cast<char*>("-screen"),   const_cast<char*>("0"),          const_cast<char*>("1920x1080x24"),
            const_cast<char*>("-nolisten"), const_cast<char*>("tcp"),        nullptr};
        const int spawned = posix_spawnp(&_pid, "Xvfb", &files, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&files);
        close(report[1]);
        std::string number;
        pollfd ready{report[0], POLLIN, 0};
        char bytes[16];
        while (spawned == 0 && number.find('\n') == std::string::npos && poll(&ready, 1, 10000) > 0) {
            const ssize_t count = read(report[0], bytes, sizeof bytes);
            if (count <= 0) break;
            number.append(bytes, static_cast<std::size_t>(count));
        }
        close(report[0]);
        if (spawned != 0) _pid = 0;
        if (number.find('\n') == std::string::npos) return {};
        return ":" + number.substr(0, number.find('\n'));
    }
    ~VirtualDisplay()
    {
        if (_pid > 0) {
            kill(_pid, SIGTERM);
            waitpid(_pid, nullptr, 0);
        }
    }

private:
    pid_t _pid = 0;
};

} // namespace bench
