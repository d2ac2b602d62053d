// The application's cold start against a Qt Widgets "hello world" (startup_hello): each started as a
// fresh process, in turns, RUNS times (default 20, the first argument; a second names another build's
// launcher to measure instead of this build's, for a before and after). A start is timed from just
// before the process is spawned until it reports its first frame on screen (the trace line
// "first frame on screen", written to a FIFO that TAVELO_HOST_TRACE names), and its resident memory is
// read from /proc at that moment. The launcher runs with an empty home, so it opens the sign-in
// window. Both platforms are measured: offscreen, which leaves only the programs' own work, and xcb
// on an Xvfb of the bench's own, which adds what a desktop start pays to the window system; with
// QT_QPA_PLATFORM set, only that one, as the environment has it. Prints the medians and their ratios
// against the targets: time and memory within 1.3x, and the median of each turn's time
// ratio beside them. Reported, not asserted.
#include "virtual_display.h"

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
#include <utility>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double timeTarget = 1.3;
constexpr double memoryTarget = 1.3;
constexpr auto startTimeout = std::chrono::seconds(30);
constexpr const char* marker = "first frame on screen";

struct Sample {
    double milliseconds = 0;
    double residentMegabytes = 0;
    // Each line of the program's trace and when it arrived, in milliseconds from the spawn.
    std::vector<std::pair<std::string, double>> lines;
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

// Where the programs draw: a name and the variables that choose it (none: the environment's own).
struct Platform {
    std::string name;
    std::vector<std::string> variables;
};

// The environment of every start: the bench's own, with home folders of the run's, the trace and
// the platform's variables.
std::vector<std::string> environmentFor(const fs::path& home, const fs::path& fifo, const Platform& platform)
{
    std::vector<std::string> set = {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
                                    "XDG_DATA_HOME=" + (home / "data").string(),
                                    "XDG_CACHE_HOME=" + (home / "cache").string(),
                                    "TAVELO_HOST_TRACE=" + fifo.string()};
    set.insert(set.end(), platform.variables.begin(), platform.variables.end());
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const bool replaced = std::any_of(set.begin(), set.end(), [&text](const std::string& variable) {
            return text.compare(0, variable.find('=') + 1, variable, 0, variable.find('=') + 1) == 0;
        });
        if (!replaced) environment.push_back(text);
    }
    environment.insert(environment.end(), set.begin(), set.end());
    return environment;
}

// One start: the figures at its first frame on screen, or nothing when it did not get there.
std::optional<Sample> startOnce(const Program& program, const fs::path& home, const fs::path& fifo,
                                const Platform& platform)
{
    fs::remove(fifo);
    if (mkfifo(fifo.c_str(), 0600) != 0) return std::nullopt;
    // Opened before the start, so the program's open for writing never waits for a reader.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (reader < 0) return std::nullopt;

    std::vector<std::string> environment = environmentFor(home, fifo, platform);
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
    std::vector<std::pair<std::string, double>> lines;
    std::size_t lineStart = 0;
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
        const double at = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        for (auto end = received.find('\n', lineStart); end != std::string::npos;
             end = received.find('\n', lineStart)) {
            lines.emplace_back(received.substr(lineStart, end - lineStart), at);
            lineStart = end + 1;
        }
        if (received.find(std::string(marker) + "\n") != std::string::npos)
            sample = Sample{at, residentMegabytesOf(pid), std::move(lines)};
    }
    close(reader);
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (!sample)
        std::fprintf(stderr, "%s: no \"%s\" within %lld s; its trace:\n%s\n", program.name, marker,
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
    return {median(times), *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()),
            median(memory)};
}

// When each line of the program's trace arrived (medians over the starts that wrote it): where
// between the spawn and the frame on screen the time goes. The launcher's lines come after its
// view exists (library loaded, application object made, first screen built), after the first frame
// of the still hidden window, and after the window is shown.
void printMilestones(const Program& program)
{
    std::vector<std::string> names;
    for (const Sample& sample : program.samples)
        for (const auto& line : sample.lines)
            if (std::find(names.begin(), names.end(), line.first) == names.end()) names.push_back(line.first);
    std::printf("%s trace lines, median ms from the spawn:", program.name);
    for (const std::string& name : names) {
        std::vector<double> times;
        for (const Sample& sample : program.samples)
            for (const auto& line : sample.lines)
                if (line.first == name) times.push_back(line.second);
        std::printf("  \"%s\" %.1f", name.c_str(), median(times));
    }
    std::printf("\n");
}

// Both programs on one platform, in turns; prints the figures and the ratios. False when a start failed.
bool measure(const Platform& platform, int runs, const std::string& launcher, const fs::path& work)
{
    Program hello{"Qt hello world", STARTUP_HELLO_BIN, {}};
    Program tavelo{"tavelo (sign-in)", launcher, {}};
    std::printf("\nplatform %s: cold start to the first frame on screen, %d runs each in turns\n%s\n",
                platform.name.c_str(), runs, launcher.c_str());
    // One start each first, not counted: it makes the launcher's local database and fills the page cache.
    for (int i = -1; i < runs; ++i) {
        Program* order[] = {&hello, &tavelo};
        if (i % 2) std::swap(order[0], order[1]);
        for (Program* program : order) {
            const fs::path home = work / (program == &hello ? "hello-home" : "tavelo-home");
            fs::create_directories(home);
            const auto sample = startOnce(*program, home, work / "trace.fifo", platform);
            if (!sample) return false;
            if (i >= 0) program->samples.push_back(*sample);
        }
    }

    const Summary base = summarise(hello);
    const Summary app = summarise(tavelo);
    for (const auto& [program, summary] : {std::pair{&hello, base}, std::pair{&tavelo, app}})
        std::printf("%-18s time median %7.1f ms (%6.1f .. %6.1f)   resident median %6.1f MB\n", program->name,
                    summary.time, summary.timeLow, summary.timeHigh, summary.memory);
    const double timeRatio = app.time / base.time;
    const double memoryRatio = app.memory / base.memory;
    // Each turn's two starts meet the same state of a shared machine, whose speed can shift
    // between runs; the median of the turns' ratios follows the programs, not the shifts.
    std::vector<double> turnRatios;
    for (std::size_t turn = 0; turn < hello.samples.size() && turn < tavelo.samples.size(); ++turn)
        turnRatios.push_back(tavelo.samples[turn].milliseconds / hello.samples[turn].milliseconds);
    std::printf("ratio time   %.2fx (target %.1fx: %s); turn by turn: median %.2fx\n", timeRatio, timeTarget,
                timeRatio <= timeTarget ? "met" : "missed", median(turnRatios));
    std::printf("ratio memory %.2fx (target %.1fx: %s)\n", memoryRatio, memoryTarget,
                memoryRatio <= memoryTarget ? "met" : "missed");
    printMilestones(tavelo);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const std::string launcher = argc > 2 ? fs::absolute(argv[2]).string() : std::string(TAVELO_LAUNCHER_BIN);
    char pattern[] = "/tmp/tavelo-bench-startup-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path work = pattern;
    bool measured = true;
    if (const char* chosen = std::getenv("QT_QPA_PLATFORM")) {
        measured = measure({chosen, {}}, runs, launcher, work);
    } else {
        measured = measure({"offscreen", {"QT_QPA_PLATFORM=offscreen"}}, runs, launcher, work);
        bench::VirtualDisplay display;
        const std::string name = measured ? display.start() : std::string("-");
        if (name.empty()) std::printf("\nplatform xcb: left out, Xvfb did not start\n");
        else if (measured)
            measured = measure({"xcb (Xvfb " + name + ")", {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + name}}, runs, launcher,
                               work);
    }
    fs::remove_all(work);
    return measured ? 0 : 1;
}
