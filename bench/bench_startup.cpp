// The application's cold start against a Qt Widgets "hello world" (startup_hello): each started as a
// fresh process, in turns, RUNS times (default 20, the first argument). A start is timed from just
// before the process is spawned until it reports its first frame on screen (the trace line
// "first frame on screen", written to a FIFO that TAVELO_HOST_TRACE names), and its resident memory is
// read from /proc at that moment. The launcher runs with an empty home, so it opens the sign-in
// window; the platform is offscreen unless QT_QPA_PLATFORM says otherwise (e.g. xcb under xvfb-run).
// Prints the medians and their ratios against the targets: time within 1.2x, memory within 1.3x.
// Reported, not asserted.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double timeTarget = 1.2;
constexpr double memoryTarget = 1.3;
constexpr auto startTimeout = std::chrono::seconds(30);
constexpr const char* marker = "first frame on screen";

struct Sample {
    double milliseconds = 0;
    double residentMegabytes = 0;
};

struct Program {
    const char* name;
    std::string path;
    std::vector<Sample> samples;
};

double residentMegabytesOf(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

// The environment of every start: the bench's own, with home folders of the run's and the trace.
std::vector<std::string> environmentFor(const fs::path& home, const fs::path& fifo)
{
    std::vector<std::string> environment;
    const char* replaced[] = {"HOME=", "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "XDG_CACHE_HOME=", "TAVELO_HOST_TRACE="};
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (std::none_of(std::begin(replaced), std::end(replaced),
                         [&text](const char* name) { return text.rfind(name, 0) == 0; }))
            environment.push_back(text);
    }
    environment.push_back("HOME=" + home.string());
    environment.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
    environment.push_back("XDG_DATA_HOME=" + (home / "data").string());
    environment.push_back("XDG_CACHE_HOME=" + (home / "cache").string());
    environment.push_back("TAVELO_HOST_TRACE=" + fifo.string());
    if (!std::getenv("QT_QPA_PLATFORM")) environment.push_back("QT_QPA_PLATFORM=offscreen");
    return environment;
}

// One start: the figures at its first frame on screen, or nothing when it did not get there.
std::optional<Sample> startOnce(const Program& program, const fs::path& home, const fs::path& fifo)
{
    fs::remove(fifo);
    if (mkfifo(fifo.c_str(), 0600) != 0) return std::nullopt;
    // Opened before the start, so the program's open for writing never waits for a reader.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (reader < 0) return std::nullopt;

    std::vector<std::string> environment = environmentFor(home, fifo);
    std::vector<char*> pointers;
    for (std::string& entry : environment) pointers.push_back(entry.data());
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    std::string path = program.path;
    char* argv[] = {path.data(), nullptr};

    pid_t pid = 0;
    const auto started = Clock::now();
    const int spawned = posix_spawn(&pid, path.c_str(), &files, nullptr, argv, pointers.data());
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) {
        close(reader);
        return std::nullopt;
    }

    std::optional<Sample> sample;
    std::string received;
    while (!sample) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(started + startTimeout - Clock::now());
        if (left.count() <= 0) break;
        pollfd watched{reader, POLLIN, 0};
        if (poll(&watched, 1, static_cast<int>(left.count())) <= 0) break;
        char bytes[512];
        const ssize_t count = read(reader, bytes, sizeof bytes);
        if (count < 0 && errno == EAGAIN) continue;
        if (count <= 0) {
            // No writer at the moment (the hello world opens the file only for its line).
            if (waitpid(pid, nullptr, WNOHANG) != 0) {
                pid = 0;
                break;
            }
            usleep(200);
            continue;
        }
        received.append(bytes, static_cast<std::size_t>(count));
        if (received.find(std::string(marker) + "\n") != std::string::npos) {
            const auto at = Clock::now();
            sample = Sample{std::chrono::duration<double, std::milli>(at - started).count(), residentMegabytesOf(pid)};
        }
    }
    close(reader);
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (!sample) std::fprintf(stderr, "%s: no \"%s\" within %lld s; its trace:\n%s\n", program.name, marker,
                              static_cast<long long>(startTimeout.count()), received.c_str());
    return sample;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Summary {
    double time;
    double timeLow;
    double timeHigh;
    double memory;
};

Summary summarise(const Program& program)
{
    std::vector<double> times;
    std::vector<double> memory;
    for (const Sample& sample : program.samples) {
        times.push_back(sample.milliseconds);
        memory.push_back(sample.residentMegabytes);
    }
    return {median(times), *std::min_element(times.begin(), times.end()),
            *std::max_element(times.begin(), times.end()), median(memory)};
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    char pattern[] = "/tmp/tavelo-bench-startup-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path work = pattern;
    Program hello{"Qt hello world", STARTUP_HELLO_BIN, {}};
    Program tavelo{"tavelo (sign-in)", TAVELO_LAUNCHER_BIN, {}};
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    std::printf("cold start to the first frame on screen, platform %s, %d runs each in turns\n",
                platform ? platform : "offscreen", runs);

    int failed = 0;
    // One start each first, not counted: it makes the launcher's local database and fills the page cache.
    for (int i = -1; i < runs && !failed; ++i) {
        Program* order[] = {&hello, &tavelo};
        if (i % 2) std::swap(order[0], order[1]);
        for (Program* program : order) {
            const fs::path home = work / (program == &hello ? "hello-home" : "tavelo-home");
            fs::create_directories(home);
            const auto sample = startOnce(*program, home, work / "trace.fifo");
            if (!sample) {
                failed = 1;
                break;
            }
            if (i >= 0) program->samples.push_back(*sample);
        }
    }
    fs::remove_all(work);
    if (failed) return 1;

    const Summary base = summarise(hello);
    const Summary app = summarise(tavelo);
    for (const auto& [program, summary] : {std::pair{&hello, base}, std::pair{&tavelo, app}})
        std::printf("%-18s time median %7.1f ms (%6.1f .. %6.1f)   resident median %6.1f MB\n", program->name,
                    summary.time, summary.timeLow, summary.timeHigh, summary.memory);
    const double timeRatio = app.time / base.time;
    const double memoryRatio = app.memory / base.memory;
    std::printf("ratio time   %.2fx (target %.1fx: %s)\n", timeRatio, timeTarget,
                timeRatio <= timeTarget ? "met" : "missed");
    std::printf("ratio memory %.2fx (target %.1fx: %s)\n", memoryRatio, memoryTarget,
                memoryRatio <= memoryTarget ? "met" : "missed");
    return 0;
}
