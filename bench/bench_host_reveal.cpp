// The Windows host's reveal under wine: starts the host with the stub engine 20 times in a prepared
// prefix and prints, from QueryPerformanceCounter stamps, how long the window takes to show after the
// engine's first frame (the stub stamps its frame and the show message the host offers it), and how
// long a start takes until the window shows. Reported, not asserted; the aim is within 50 ms.
#include "wine_session.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Twenty scenarios go into one batch, so the driver starts the host 20 times in one go.
constexpr int runs = 20;

// Returns the field-th whitespace-separated word, where 0 is the prefix itself, of the first line
// that starts with the prefix, parsed as an integer; it returns -1 when no line matches. For
// "frame 123456" with field 1 it returns 123456.
long long stamp(const std::vector<std::string>& lines, const std::string& prefix, int field)
{
    for (const std::string& line : lines) {
        if (!wine::startsWith(line, prefix)) continue;
        std::istringstream words(line);
        std::string word;
        for (int i = 0; i <= field; ++i) words >> word;
        return std::atoll(word.c_str());
    }
    return -1;
}

void print(const char* what, std::vector<double> milliseconds)
{
    std::sort(milliseconds.begin(), milliseconds.end());
    const std::size_t n = milliseconds.size();
    // With 20 runs, n is even and the median is the mean of the 10th and 11th sorted values; worst
    // is the largest after the sort.
    const double median = n % 2 ? milliseconds[n / 2] : (milliseconds[n / 2 - 1] + milliseconds[n / 2]) / 2;
    std::printf("%-32s median %8.2f ms   worst %8.2f ms   (%zu runs)\n", what, median, milliseconds.back(), n);
}

int prefix(const char* action, const fs::path& runDir)
{
    // The script path and run directory are put in single quotes for the shell; the result is
    // std::system's status.
    const std::string command = std::string("'") + WINE_PREFIX_SCRIPT + "' " + action + " '" + runDir.string() + "'";
    return std::system(command.c_str());
}

} // namespace

int main()
{
    const fs::path hostBuild = WINDOWS_HOST_DIR;
    const fs::path runDir = WINE_RUN_DIR;
    std::printf("preparing a wine prefix in %s ...\n", runDir.c_str());
    if (prefix("setup", runDir) != 0) return 1;

    const fs::path root = runDir / "root";
    fs::create_directories(root / "data");
    // Overwriting means every run uses the current build of the host and stub.
    fs::copy_file(hostBuild / "tavelo.exe", root / "tavelo.exe", fs::copy_options::overwrite_existing);
    fs::copy_file(hostBuild / "tests" / "app.so", root / "data" / "app.so", fs::copy_options::overwrite_existing);
    {
        std::ofstream batch(runDir / "batch.txt", std::ios::binary);
        for (int i = 0; i < runs; ++i) {
            const std::string name = "run" + std::to_string(i);
            // Each scenario names its own stub report file through TAVELO_STUB_REPORT, so each
            // run's frame and show stamps stay separate.
            batch << "scenario " << name << "\nprogram " << wine::windowsPath(root / "tavelo.exe")
                  << "\nenv TAVELO_STUB_REPORT=" << wine::windowsPath(runDir / (name + ".stub")) << "\nclose\nend\n";
        }
    }
    const int code = wine::runDriver(runDir, hostBuild / "tests" / "scenario_driver.exe", runDir / "batch.txt",
                                     runDir / "report.txt", runDir / "driver.log");
    // Cleanup runs before the driver's code is checked, so the prefix is cleaned even when the
    // driver failed.
    prefix("cleanup", runDir);
    if (code != 0) {
        std::fprintf(stderr, "the driver ended with %d:\n%s\n", code, wine::readFile(runDir / "driver.log").c_str());
        return 1;
    }

    std::vector<double> reveal;
    std::vector<double> startToVisible;
    for (const auto& [name, driver] : wine::sections(runDir / "report.txt")) {
        // The report's section named "done" holds no run, so it is skipped.
        if (name == "done") continue;
        const auto stub = wine::lines(wine::readFile(runDir / (name + ".stub")));
        // Dividing ticks per second by 1000 gives ticks per millisecond: at 10,000,000 per second,
        // a 250,000-tick difference is 25 ms.
        const double frequency = static_cast<double>(stamp(driver, "frequency ", 1)) / 1000.0;
        const long long started = stamp(driver, "started ", 1);
        const long long frame = stamp(stub, "frame ", 1);
        const long long shown = stamp(stub, "show ", 1);
        // A missing stamp (-1) or a zero frequency aborts the whole report, not just that run.
        if (frequency <= 0 || started < 0 || frame < 0 || shown < 0) {
            std::fprintf(stderr, "%s: incomplete stamps\n", name.c_str());
            return 1;
        }
        reveal.push_back(static_cast<double>(shown - frame) / frequency);
        startToVisible.push_back(static_cast<double>(shown - started) / frequency);
    }
    print("first frame to visible window", reveal);
    print("start to visible window", startToVisible);
    return 0;
}
