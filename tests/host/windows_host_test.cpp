// The Windows host under wine. One run of the scenario driver starts tavelo.exe once per scenario
// (with the stub engine as data\app.so) in the prefix the ctest fixture prepared; each test below
// checks its rows against what the driver saw, what the stub got and the host's trace.
#include "wine_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using wine::lines;
using wine::readFile;
using wine::startsWith;
using wine::windowsPath;

// Starts the host once per scenario under wine and checks what each start left behind. All starts
// happen in one global test environment, before any test runs. The scenario list is turned into a
// batch file, and each scenario is given its own stub report, trace and output files. After one
// driver run, every scenario's results are collected into a map keyed by scenario name, and the
// tests only read from that map. WineRun's static failure, work folder and outcome map are shared
// by all tests, and each test first asserts that failure is empty.
const fs::path hostBuild = WINDOWS_HOST_DIR;
// The wine prefix folder: it must already have a display, and each run's work folder is made
// inside it.
const fs::path wineRun = WINE_RUN_DIR;

// The UTF-16 units after the program's quoted path, as the batch file carries them.
std::string tail(const std::u16string& units)
{
    std::string text;
    char unit[8];
    for (char16_t value : units) {
        // Each UTF-16 unit becomes a space and four hex digits, so 0x00E9 gives " 00E9". A
        // char16_t never needs more than four digits, so the six bytes written, with the
        // terminator, fit in the eight-byte buffer.
        std::snprintf(unit, sizeof unit, " %04X", static_cast<unsigned>(value));
        text += unit;
    }
    return text;
}

struct Scenario {
    // Used as the batch section name, as the base name of the .stub, .trace and .out files, and as
    // the outcome map key, so it must be unique.
    std::string name;
    std::string folder = "root";    // the host's folder: "root" has data\app.so, "bare" has none
    std::vector<std::string> lines; // further batch lines: tail, env, logpixels, theme, expect, steps
};

// The lone high surrogate is appended as a raw unit because a universal character name may not
// designate a surrogate. The emoji, by contrast, becomes two units from its \U escape.
const std::u16string argumentCases = u" \"\" \u00e9 \u20ac \U0001F31F " + std::u16string(1, char16_t(0xD83C))
                                     + u" \"a b\"";

// Every launch of the run. The tests name them; keep the list short, each start costs about a second.
std::vector<Scenario> scenarios()
{
    // Called both when writing the batch and when reading results, so both passes see the same
    // names in the same order. "remembered" expects the placement that "remember-resized" saved,
    // so that pair must stay in this order.
    return {
        {"start", "root", {"close"}},
        {"dpi120-dark", "root", {"logpixels 120", "theme 0", "theme-change 1", "close"}},
        {"dpi144-light", "root", {"logpixels 144", "theme 1", "theme-change 0", "close"}},
        {"dpi168", "root", {"logpixels 168", "close"}},
        {"arguments", "root", {"tail" + tail(argumentCases), "close"}},
        {"messages",
         "root",
         {"env TAVELO_STUB_MODE=claim:8001:4242", "resize 800 600", "dpichanged 144 100 100 1500 900", "activate",
          "send 001D 0 0", "send 8001 0 0", "close"}},
        {"refused-view", "root", {"env TAVELO_STUB_MODE=refuse-view", "expect box"}},
        {"quit-code", "root", {"env TAVELO_STUB_MODE=quit:1", "expect exit"}},
        {"absolute-path", "bare", {"expect box"}},
        // 1280x720 at 250 % is larger than the 2560x1600 desktop.
        {"dpi240", "root", {"logpixels 240", "close"}},
        {"remember-resized", "root", {"resize 900 700", "close"}},
        {"remembered", "root", {"placement keep", "close"}},
        {"monitor-gone", "root", {"placement 5000,5000,5900,5700,96,0", "close"}},
        {"maximized", "root", {"placement 100,100,1000,800,96,1", "close"}},
        {"scaling-changed", "root", {"placement 100,100,900,700,96,0", "logpixels 144", "close"}},
        // The application's minimum, 1024x700 to the eye, at 100 % and on screens smaller than it.
        {"minimum-100", "root", {"env TAVELO_STUB_MINIMUM=1024x700", "resize 800 600", "close"}},
        {"minimum-dpi-changed",
         "root",
         {"env TAVELO_STUB_MINIMUM=1024x700", "dpichanged 144 100 100 1500 900", "resize 800 600", "close"}},
        {"minimum-150-1280x720",
         "root",
         {"env TAVELO_STUB_MINIMUM=1024x700", "display 1280 720", "logpixels 144", "resize 800 600", "close"}},
        {"minimum-150-1920x1080",
         "root",
         {"env TAVELO_STUB_MINIMUM=1024x700", "display 1920 1080", "logpixels 144", "placement 100,100,1300,900,144,0",
          "resize 800 600", "close"}},
    };
}

// What one scenario left: the driver's lines, the stub's report, the host's trace and output.
struct Outcome {
    // Lines of this scenario's section in the driver's report.
    std::vector<std::string> driver;
    std::vector<std::string> stub;
    std::vector<std::string> trace;
    // The host's whole output file as one string, unsplit, so a test can match its start.
    std::string output;

    // Returns the first matching line with the prefix kept, or an empty string when none matches.
    std::string driverLine(const std::string& prefix) const { return find(driver, prefix); }
    std::string stubLine(const std::string& prefix) const { return find(stub, prefix); }
    // Unlike stubLine, this keeps every match in order and strips the prefix. With "argument " it
    // skips "arguments 6", because the space must follow "argument".
    std::vector<std::string> stubLines(const std::string& prefix) const
    {
        std::vector<std::string> result;
        for (const auto& line : stub)
            if (startsWith(line, prefix)) result.push_back(line.substr(prefix.size()));
        return result;
    }
    bool traced(const std::string& prefix) const { return !find(trace, prefix).empty(); }

    // Returns the whole first line that starts with the prefix. An empty result cannot be told
    // apart from a matching empty line, but every prefix used here is non-empty.
    static std::string find(const std::vector<std::string>& lines, const std::string& prefix)
    {
        for (const auto& line : lines)
            if (startsWith(line, prefix)) return line;
        return {};
    }
};

// Runs the driver once for the whole program and keeps every scenario's outcome.
class WineRun : public ::testing::Environment {
public:
    // Uses operator[], so an unknown name yields a fresh empty Outcome rather than an error. Its
    // lines then compare as empty strings.
    static const Outcome& outcome(const std::string& scenario) { return outcomes[scenario]; }
    static std::string failure;
    static fs::path work;

    // Runs once before any test. A missing prefix or a failing driver is recorded in failure
    // rather than thrown, so each test fails in its own SetUp with that message.
    void SetUp() override
    {
        if (wine::display(wineRun).empty()) {
            failure = "no wine prefix: the windows_host_prefix_setup fixture has not run (" + wineRun.string() + ")";
            return;
        }
        // Adding the process id keeps concurrent test processes out of each other's folders.
        // remove_all clears anything left by an earlier process that had the same id.
        work = wineRun / ("scenarios-" + std::to_string(getpid()));
        fs::remove_all(work);
        install();
        writeBatch();
        const int code = wine::runDriver(wineRun, hostBuild / "tests" / "scenario_driver.exe", work / "batch.txt",
                                         work / "report.txt", work / "driver.log");
        // The outcomes are still read after a failure, so whatever the driver managed to write
        // stays available.
        if (code != 0) failure = "the driver ended with " + std::to_string(code) + ": " + readFile(work / "driver.log");
        readOutcomes();
    }

private:
    static void install()
    {
        // root gets the program and data\app.so, bare gets the program with no data folder, and
        // decoy holds an app.so that only a lookup relative to the current folder could find.
        for (const char* folder : {"root/data", "bare", "decoy/data"}) fs::create_directories(work / folder);
        fs::copy_file(hostBuild / "tavelo.exe", work / "root" / "tavelo.exe");
        fs::copy_file(hostBuild / "tests" / "app.so", work / "root" / "data" / "app.so");
        fs::copy_file(hostBuild / "tavelo.exe", work / "bare" / "tavelo.exe");
        // Where a relative library path would look: the current folder of the absolute-path start.
        fs::copy_file(hostBuild / "tests" / "app.so", work / "decoy" / "data" / "app.so");
    }

    static void writeBatch()
    {
        // Binary mode writes each "\n" unchanged, so the batch has bare line ends on any platform.
        std::ofstream batch(work / "batch.txt", std::ios::binary);
        for (const Scenario& scenario : scenarios()) {
            const fs::path base = work / scenario.name;
            // Each block holds the scenario name, program, current folder and the two environment
            // paths that send the stub report and host trace to per-scenario files. It ends with
            // "end". Only bare scenarios start in decoy; every other scenario starts in its own
            // folder.
            batch << "scenario " << scenario.name << "\n"
                  << "program " << windowsPath(work / scenario.folder / "tavelo.exe") << "\n"
                  << "directory " << windowsPath(work / (scenario.folder == "bare" ? "decoy" : scenario.folder)) << "\n"
                  << "env TAVELO_STUB_REPORT=" << windowsPath(base) << ".stub\n"
                  << "env TAVELO_HOST_TRACE=" << windowsPath(base) << ".trace\n"
                  << "output " << windowsPath(base) << ".out\n";
            for (const std::string& line : scenario.lines) batch << line << "\n";
            batch << "end\n";
        }
    }

    static void readOutcomes()
    {
        // Driver lines come from the report's sections. Stub, trace and output come from files
        // named after each scenario, so a scenario missing from the report still gets those three.
        for (auto& [name, driverLines] : wine::sections(work / "report.txt")) outcomes[name].driver = driverLines;
        for (const Scenario& scenario : scenarios()) {
            Outcome& outcome = outcomes[scenario.name];
            outcome.stub = lines(readFile(work / (scenario.name + ".stub")));
            outcome.trace = lines(readFile(work / (scenario.name + ".trace")));
            outcome.output = readFile(work / (scenario.name + ".out"));
        }
    }

    static std::map<std::string, Outcome> outcomes;
};

std::map<std::string, Outcome> WineRun::outcomes;
std::string WineRun::failure;
fs::path WineRun::work;

// Registered during static initialisation so gtest runs WineRun::SetUp once, before the first
// test. gtest owns the environment object.
const ::testing::Environment* const wineRunEnvironment = ::testing::AddGlobalTestEnvironment(new WineRun);

class WindowsHost : public ::testing::Test {
protected:
    // Every test depends on the shared run, so a recorded failure stops each one here with the
    // reason.
    void SetUp() override { ASSERT_EQ(WineRun::failure, ""); }
    static const Outcome& run(const std::string& scenario) { return WineRun::outcome(scenario); }
};

// The handle in a trace line such as "window created hidden 0000000000030072 rect ...".
std::string handleIn(const std::string& line, const std::string& prefix)
{
    // Takes the text from the end of the prefix up to the next space. If no space follows, find
    // gives npos, and the oversized length makes substr run to the end of the line.
    return line.substr(prefix.size(), line.find(' ', prefix.size()) - prefix.size());
}

TEST_F(WindowsHost, StartShowsTheWindowAtTheEnginesFirstFrame)
{
    const Outcome& start = run("start");
    const std::vector<std::string> steps{"window created hidden ", "frame theme unchanged", "view attached ",
                                         "first frame", "revealed"};
    // Checked first so the loop below never indexes past the trace's end.
    ASSERT_GE(start.trace.size(), steps.size()) << readFile(WineRun::work / "start.trace");
    for (std::size_t i = 0; i < steps.size(); ++i) EXPECT_TRUE(startsWith(start.trace[i], steps[i])) << start.trace[i];
    // The first trace line must report the window as not yet visible, which confirms it was
    // created hidden.
    EXPECT_NE(start.trace[0].find("visible 0"), std::string::npos) << start.trace[0];
    EXPECT_TRUE(startsWith(start.stubLine("frame "), "frame ")) << "the engine drew no frame";
    EXPECT_NE(start.stubLine("frame ").find("visible 0"), std::string::npos) << "drawn while hidden";
    EXPECT_EQ(start.driverLine("title "), "title Tavelo");
    EXPECT_EQ(start.driverLine("icon "), "icon 256x256");
    EXPECT_EQ(start.driverLine("version "), "version tavelo|tavelo|tavelo");
    EXPECT_EQ(start.driverLine("shown "), "shown rect 10 10 1280 720 visible 1 view-fills-client 1 focus view");

    // Compared as a vector, so the stub must report these names in exactly this order.
    EXPECT_EQ(start.stubLines("registrar "),
              (std::vector<std::string>{"file_picker", "cloud_auth", "cloud_core", "gallery_saver", "permissions",
                                        "thermal_printer", "printing", "share_sheet", "url_launcher"}));
    // Assets, ICU data and library are all expected beside the program in root\data, not in the
    // current folder.
    const std::string data = windowsPath(WineRun::work / "root" / "data");
    EXPECT_EQ(start.stubLine("assets "), "assets " + data + "\\assets");
    EXPECT_EQ(start.stubLine("icu "), "icu " + data + "\\icudtl.dat");
    EXPECT_EQ(start.stubLine("library "), "library " + data + "\\app.so");
    EXPECT_EQ(start.stubLine("entry "), "entry []");
    // Started as by a double click: no console, so no stream to re-synchronise.
    EXPECT_EQ(start.stubLine("resync"), "");
}

TEST_F(WindowsHost, ClosingTheWindowEndsWithZeroAfterReleasingTheEngine)
{
    const Outcome& start = run("start");
    EXPECT_EQ(start.driverLine("exit "), "exit 0");
    // "destroy" must be the stub's last report: nothing reaches the engine after it is released.
    EXPECT_EQ(start.stub.back(), "destroy");
    // The handle from the creation line must reappear in WM_NCDESTROY's trace, which ties the
    // teardown to the same window.
    const std::string created = handleIn(start.trace[0], "window created hidden ");
    EXPECT_TRUE(start.traced("WM_NCDESTROY default processing " + created))
        << "default processing with the window's own handle:\n"
        << readFile(WineRun::work / "start.trace");
    EXPECT_TRUE(start.traced("quit code 0"));
    EXPECT_TRUE(start.traced("window class unregistered"));
}

struct DpiCase {
    const char* scenario;
    const char* rectangle;
};

class WindowsHostDpi : public WindowsHost, public ::testing::WithParamInterface<DpiCase> {};

TEST_P(WindowsHostDpi, ScalesOriginAndSizeByTheMonitorsDpi)
{
    // The origin 10,10 and size 1280x720 at 96 are scaled by dpi/96. At 168 the origin 10 × 1.75 =
    // 17.5 is expected as 17.
    EXPECT_EQ(run(GetParam().scenario).driverLine("shown rect "),
              std::string("shown rect ") + GetParam().rectangle + " visible 1 view-fills-client 1 focus view");
}

INSTANTIATE_TEST_SUITE_P(LogPixels, WindowsHostDpi,
                         ::testing::Values(DpiCase{"start", "10 10 1280 720"}, DpiCase{"dpi120-dark", "12 12 1600 900"},
                                           DpiCase{"dpi144-light", "15 15 1920 1080"},
                                           DpiCase{"dpi168", "17 17 2240 1260"}),
                         [](const auto& info) { return std::string(info.param.scenario).substr(0, 6); });

TEST_F(WindowsHost, ArgumentsReachTheEngineAsUtf8InTheirPlaces)
{
    // The plain start passes nothing after the program path.
    EXPECT_EQ(run("start").stubLine("arguments "), "arguments 0");
    // The command line's cases in order: "" é € 🌟 (an unpaired surrogate) "a b", as UTF-8 in hex.
    EXPECT_EQ(run("arguments").stubLine("arguments "), "arguments 6");
    // Each argument arrives bracketed as hex UTF-8. The empty quoted argument and the unpaired
    // surrogate both come out as "[]", and the quoted "a b" stays one argument.
    EXPECT_EQ(run("arguments").stubLines("argument "),
              (std::vector<std::string>{"[]", "[C3A9]", "[E282AC]", "[F09F8C9F]", "[]", "[612062]"}));
}

struct FailedStart {
    const char* scenario;
    const char* reason;
};

class WindowsHostFailedStart : public WindowsHost, public ::testing::WithParamInterface<FailedStart> {};

TEST_P(WindowsHostFailedStart, ShowsTheReasonAndEndsWithOneWithoutAWindow)
{
    const Outcome& failed = run(GetParam().scenario);
    EXPECT_EQ(failed.driverLine("box-title "), "box-title Tavelo");
    // Only the beginning is fixed: the text after "||" starts with the reason and may go on, for
    // example with the full path after the drive.
    EXPECT_TRUE(startsWith(failed.driverLine("box-text "),
                           std::string("box-text tavelo tidak dapat dimulai.||") + GetParam().reason))
        << failed.driverLine("box-text ");
    EXPECT_TRUE(startsWith(failed.output, std::string("tavelo: ") + GetParam().reason)) << failed.output;
    EXPECT_EQ(failed.driverLine("window-seen-visible "), "window-seen-visible 0");
    // No "revealed" step in the trace means the window was never shown.
    EXPECT_FALSE(failed.traced("revealed"));
    EXPECT_EQ(failed.driverLine("exit "), "exit 1");
}

INSTANTIATE_TEST_SUITE_P(Starts, WindowsHostFailedStart,
                         ::testing::Values(FailedStart{"refused-view", "the application could not start its view"},
                                           FailedStart{"absolute-path", "cannot load Z:\\"}),
                         [](const auto& info) {
                             return std::string(info.param.scenario) == "refused-view"
                                        ? "EngineRefusesItsView"
                                        : "LibraryMissingBesideTheProgram";
                         });

TEST_F(WindowsHost, LibraryIsNeverTakenFromTheCurrentFolder)
{
    const Outcome& start = run("absolute-path");
    // The reported path must be the program's own bare\data\app.so, even though the current folder
    // is decoy, which holds a loadable app.so.
    EXPECT_NE(start.output.find(windowsPath(WineRun::work / "bare" / "data" / "app.so")), std::string::npos)
        << start.output;
    // An empty stub report shows that no library ran at all, decoy included.
    EXPECT_TRUE(start.stub.empty()) << "the decoy was loaded: " << start.stub.front();
}

TEST_F(WindowsHost, ExitCodeIsTheApplicationsQuitCode)
{
    const Outcome& quit = run("quit-code");
    // The "quit:1" stub mode makes the engine request code 1, and that code becomes the process
    // exit code.
    EXPECT_EQ(quit.driverLine("exit "), "exit 1");
    EXPECT_TRUE(quit.traced("quit code 1"));
    EXPECT_EQ(quit.stub.back(), "destroy");
}

TEST_F(WindowsHost, WindowMessagesKeepTheViewFittedAndFocusedAndReachTheEngineFirst)
{
    const Outcome& messages = run("messages");
    // The dpichanged step suggests 100,100 to 1500,900 as left, top, right and bottom, which is
    // expected back as a 1400x800 window at 100,100.
    EXPECT_EQ(messages.driverLine("resized "), "resized rect 10 10 800 600 visible 1 view-fills-client 1 focus view");
    EXPECT_EQ(messages.driverLine("dpichanged "),
              "dpichanged rect 100 100 1400 800 visible 1 view-fills-client 1 focus view");
    // Before activation the focus is on the window itself; after it, the focus must be back on the
    // view.
    EXPECT_EQ(messages.driverLine("before-activate "), "before-activate focus window");
    EXPECT_EQ(messages.driverLine("activated "),
              "activated rect 100 100 1400 800 visible 1 view-fills-client 1 focus view");

    // Declined by the engine: the fonts are reloaded, then the default processing answers.
    const auto& stub = messages.stub;
    const auto declined = std::find(stub.begin(), stub.end(), "message 001D declined");
    ASSERT_NE(declined, stub.end());
    // The font reload must be the stub's very next report after the decline.
    EXPECT_EQ(*std::next(declined), "reload fonts");
    EXPECT_EQ(messages.driverLine("sent 001D "), "sent 001D result 0");

    // Claimed by the engine: its result is the window's answer.
    EXPECT_NE(std::find(stub.begin(), stub.end(), "message 8001 claimed"), stub.end());
    // 4242 is the result set by the "claim:8001:4242" stub mode of this scenario.
    EXPECT_EQ(messages.driverLine("sent 8001 "), "sent 8001 result 4242");
}

// The numbers of the driver's line that starts with `prefix`: "work-area 0 0 2560 1600" as left,
// top, width and height, "shown-client 1264 700" as width and height.
std::vector<int> numbers(const Outcome& outcome, const std::string& prefix)
{
    const std::string line = outcome.driverLine(prefix);
    // A missing line gives an empty stream and no values. Reading stops at the first word that is
    // not a number, so for "shown rect 10 10 1280 720 visible 1 …" only the first four values are
    // kept.
    std::istringstream words(line.empty() ? line : line.substr(prefix.size()));
    std::vector<int> values;
    for (int value = 0; words >> value;) values.push_back(value);
    return values;
}

std::vector<int> workArea(const Outcome& outcome)
{
    return numbers(outcome, "work-area ");
}

// The driver's line for a visible window with the view filling it, at a moment ("shown", "resized").
std::string lookRect(const std::string& moment, int left, int top, int width, int height)
{
    return moment + " rect " + std::to_string(left) + " " + std::to_string(top) + " " + std::to_string(width) + " "
           + std::to_string(height) + " visible 1 view-fills-client 1 focus view";
}

std::string shownRect(int left, int top, int width, int height)
{
    return lookRect("shown", left, top, width, height);
}

TEST_F(WindowsHost, AWindowLargerThanTheScreenIsFittedIntoItsWorkArea)
{
    // At 240 DPI the 1280x720 window is 3200x1800, and it is expected to take the work area's
    // width and at most 1800 of its height.
    const Outcome& large = run("dpi240");
    const std::vector<int> work = workArea(large);
    ASSERT_EQ(work.size(), 4u) << large.driverLine("work-area ");
    ASSERT_LT(work[2], 3200) << "the desktop is not smaller than the window";
    EXPECT_EQ(large.driverLine("shown rect "), shownRect(work[0], work[1], work[2], std::min(work[3], 1800)));
}

TEST_F(WindowsHost, ThePlacementIsRememberedAndOpensWhereItWasLeft)
{
    // The placement is left, top, right, bottom, DPI and maximized flag: 10,10 plus 1280x720 gives
    // 1290,730, and the 900x700 resize gives 910,710.
    EXPECT_EQ(run("start").driverLine("placement "), "placement 10,10,1290,730,96,0");
    EXPECT_EQ(run("remember-resized").driverLine("placement "), "placement 10,10,910,710,96,0");
    EXPECT_EQ(run("remembered").driverLine("shown rect "), shownRect(10, 10, 900, 700));

    const Outcome& maximized = run("maximized");
    EXPECT_EQ(maximized.driverLine("zoomed "), "zoomed 1");
    EXPECT_EQ(maximized.driverLine("placement "), "placement 100,100,1000,800,96,1") << "the normal frame is kept";
    EXPECT_EQ(run("start").driverLine("zoomed "), "zoomed 0");

    // Saved at 100 %, opened at 150 %: the same size to the eye.
    EXPECT_EQ(run("scaling-changed").driverLine("shown rect "), shownRect(100, 100, 1200, 900));
    // A start that never showed its window leaves nothing behind.
    EXPECT_EQ(run("refused-view").driverLine("placement "), "placement missing");
}

TEST_F(WindowsHost, APlacementOnAMonitorThatIsGoneOpensCentredOnThePrimary)
{
    const Outcome& gone = run("monitor-gone");
    const std::vector<int> work = workArea(gone);
    ASSERT_EQ(work.size(), 4u) << gone.driverLine("work-area ");
    // The saved 900x700 size is kept and centred. For a 2560x1600 work area at 0,0 this gives
    // 830,450.
    EXPECT_EQ(gone.driverLine("shown rect "),
              shownRect(work[0] + (work[2] - 900) / 2, work[1] + (work[3] - 700) / 2, 900, 700));
}

TEST_F(WindowsHost, TheWindowKeepsTheApplicationsMinimumInItsDpi)
{
    // The first run's 1280x720 frame leaves less than 700 to the client area: it grows.
    const Outcome& normal = run("minimum-100");
    // at(1) throws rather than reading past the end if the line is missing.
    EXPECT_EQ(numbers(normal, "shown-client ").at(1), 700) << normal.driverLine("shown-client ");
    EXPECT_EQ(normal.driverLine("resized-client "), "resized-client 1024 700");
    // The stub receives the minimum as set through TAVELO_STUB_MINIMUM.
    EXPECT_EQ(normal.stubLine("minimum "), "minimum 1024 700");

    // Moved to a monitor at 150 %: 1024x700 to the eye is 1536x1050.
    const std::vector<int> moved = numbers(run("minimum-dpi-changed"), "resized-client ");
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_GE(moved[0], 1536);
    EXPECT_GE(moved[1], 1050);
    // The height may exceed 1050 only by how much the frame's thickness differs between 96 and 144
    // DPI.
    EXPECT_LT(moved[1], 1100) << "no more than the frame's difference between the DPIs";
}

TEST_F(WindowsHost, OnAScreenTooSmallForTheMinimumTheWindowMayTakeTheWholeWorkArea)
{
    // 150 % on 1280x720: 1536x1050 cannot fit, so the work area is the minimum.
    const Outcome& laptop = run("minimum-150-1280x720");
    ASSERT_EQ(laptop.driverLine("display "), "display 1280 720");
    const std::vector<int> small = workArea(laptop);
    ASSERT_EQ(small.size(), 4u) << laptop.driverLine("work-area ");
    // Both the first show and the later 800x600 resize are expected to end at exactly the work
    // area.
    EXPECT_EQ(laptop.driverLine("shown rect "), shownRect(small[0], small[1], small[2], small[3]));
    EXPECT_EQ(laptop.driverLine("resized rect "), lookRect("resized", small[0], small[1], small[2], small[3]));

    // 150 % on 1920x1080, where the last run left a 1200x800 window: 1024 wide to the eye, and as
    // high as the work area.
    const Outcome& desktop = run("minimum-150-1920x1080");
    ASSERT_EQ(desktop.driverLine("display "), "display 1920 1080");
    const std::vector<int> work = workArea(desktop);
    ASSERT_EQ(work.size(), 4u) << desktop.driverLine("work-area ");
    const std::vector<int> shown = numbers(desktop, "shown rect ");
    ASSERT_GE(shown.size(), 4u) << desktop.driverLine("shown rect ");
    // The client area is 1024 × 1.5 = 1536 wide. The left edge keeps the saved 100, while the top
    // and height move to match the work area.
    EXPECT_EQ(numbers(desktop, "shown-client ").at(0), 1536) << desktop.driverLine("shown-client ");
    EXPECT_EQ(shown[0], 100);
    EXPECT_EQ(shown[1], work[1]);
    EXPECT_EQ(shown[3], work[3]);
    EXPECT_EQ(desktop.driverLine("resized rect "), lookRect("resized", shown[0], shown[1], shown[2], shown[3]));
}

struct ThemeCase {
    const char* scenario;
    const char* atStart;
    const char* afterChange;
};

class WindowsHostTheme : public WindowsHost, public ::testing::WithParamInterface<ThemeCase> {};

TEST_P(WindowsHostTheme, FrameFollowsTheAppsThemeSetting)
{
    std::vector<std::string> themes;
    // Keeps the text after the 12-character "frame theme " prefix for every frame theme line, in
    // trace order.
    for (const std::string& line : run(GetParam().scenario).trace)
        if (startsWith(line, "frame theme ")) themes.push_back(line.substr(12));
    std::vector<std::string> expected{GetParam().atStart};
    // An empty afterChange means the scenario sends no theme change, so only the starting entry is
    // expected.
    if (*GetParam().afterChange) expected.emplace_back(GetParam().afterChange);
    EXPECT_EQ(themes, expected);
}

// The scenarios set the theme value to 0 for a dark frame and 1 for a light one. The names come
// from atStart, which is distinct in each case.
INSTANTIATE_TEST_SUITE_P(AppsUseLightTheme, WindowsHostTheme,
                         ::testing::Values(ThemeCase{"start", "unchanged", ""},
                                           ThemeCase{"dpi120-dark", "dark", "light"},
                                           ThemeCase{"dpi144-light", "light", "dark"}),
                         [](const auto& info) { return std::string(info.param.atStart); });

} // namespace
