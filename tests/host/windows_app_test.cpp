// The application for Windows under wine: the package that the Windows build packs (tavelo.exe, the
// application as data\app.so with its modules, Qt and the libraries beside it) started by the scenario
// driver against the local back end and the sign-in emulator on loopback. The application plays its
// own test script (TAVELO_TEST_SCRIPT) and announces each step in the trace; the driver waits for
// those lines, types where a user types, then closes the window as a user does.
#include "services/api_config.h"
#include "services/api_service.h"
#include "support/auth_emulator.h"
#include "support/await.h"
#include "support/local_backend.h"
#include "wine_session.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QImage>

#include <algorithm>
#include <cstring>
#include <optional>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using wine::windowsPath;

const fs::path appBuild = WINDOWS_APP_DIR;
const fs::path hostBuild = WINDOWS_HOST_DIR;
const fs::path wineRun = WINE_RUN_DIR;

std::vector<Transaction> sales(int userId)
{
    return test::await(ApiService::getTransactionsByDateRange(userId, QDateTime(QDate(2000, 1, 1), QTime(0, 0)),
                                                              QDateTime::currentDateTime().addDays(1)));
}

bool hasLine(const std::string& text, const std::string& line)
{
    for (const std::string& each : wine::lines(text))
        if (each == line) return true;
    return false;
}

// Each of `expected` is a line of the report, in this order.
void expectInOrder(const std::string& report, const std::vector<std::string>& expected)
{
    const std::vector<std::string> reported = wine::lines(report);
    auto next = reported.begin();
    for (const std::string& line : expected) {
        next = std::find(next, reported.end(), line);
        EXPECT_NE(next, reported.end()) << "reported in order: " << line;
    }
}

const char* const signInSteps = "wait emailField\n"
                                "type emailField demo@tavelo.test\n"
                                "type passwordField demo1234\n"
                                "click loginButton\n"
                                "wait dashboardScreen\n";

// The back end with the demo restaurant and the demo owner's account in the sign-in emulator.
class WindowsApplication : public ::testing::Test {
protected:
    void SetUp() override
    {
        setApiBaseAddress(backend.baseAddress());
        try {
            emulator.createAccount(QStringLiteral("demo@tavelo.test"), QStringLiteral("demo1234"), true);
        } catch (const std::exception&) {
            // Another test of the run made the demo owner's account already.
        }
        const auto owner = test::await(ApiService::getUserByEmail(QStringLiteral("demo@tavelo.test")));
        ASSERT_TRUE(owner && owner->id);
        ownerId = *owner->id;
    }

    struct Outcome {
        std::string trace;
        std::string report;
        std::string output;
        std::string wineLog; // what wine itself said (a fault)
    };

    // Starts the package with the script; the driver plays `driverSteps` (which end when the script
    // has), then closes the window as a user does. `setUp` are the driver's lines for the start (the
    // scaling, the screen, a remembered placement).
    Outcome play(const std::string& name, const std::string& script, const std::string& driverSteps,
                 const std::string& setUp = "")
    {
        const fs::path run = appBuild / name;
        fs::remove_all(run);
        // Each run starts as a fresh installation: no sign-in kept from the run before.
        std::error_code noPrefix;
        for (const auto& user : fs::directory_iterator(wineRun / "prefix" / "drive_c" / "users", noPrefix))
            fs::remove_all(user.path() / "AppData" / "Roaming" / "tavelo");
        fs::create_directories(run);
        const fs::path trace = run / "trace.txt";
        std::ofstream(run / "script.txt") << script;
        std::ofstream(run / "batch.txt") << "scenario " << name << "\n"
                                         << "program " << windowsPath(appBuild / "package" / "tavelo" / "tavelo.exe")
                                         << "\n"
                                         << "directory " << windowsPath(run) << "\n"
                                         << "output " << windowsPath(run / "output.txt") << "\n"
                                         << "env TAVELO_HOST_TRACE=" << windowsPath(trace) << "\n"
                                         << "env TAVELO_TEST_SCRIPT=" << windowsPath(run / "script.txt") << "\n"
                                         << "env TAVELO_API_BASE_URL=" << backend.baseAddress().toStdString() << "\n"
                                         << "env FIREBASE_AUTH_EMULATOR_HOST=" << emulator.host().toStdString() << "\n"
                                         << setUp << driverSteps << "trace " << windowsPath(trace) << " app: script\n"
                                         << "send 0010 0 0\n"
                                         << "end\n";
        const int code = wine::runDriver(wineRun, hostBuild / "tests" / "scenario_driver.exe", run / "batch.txt",
                                         run / "report.txt", run / "driver.log", std::chrono::minutes(8));
        EXPECT_EQ(code, 0) << wine::readFile(run / "driver.log");
        return {wine::readFile(trace), wine::readFile(run / "report.txt"), wine::readFile(run / "output.txt"),
                wine::readFile(run / "driver.log")};
    }

    static std::string traceStep(const std::string& name, const std::string& text)
    {
        return "trace " + windowsPath(appBuild / name / "trace.txt") + " " + text + "\n";
    }

    test::LocalBackend backend{true};
    test::AuthEmulator& emulator = test::AuthEmulator::instance();
    int ownerId = 0;
};

TEST_F(WindowsApplication, SignsInShowsTheDemoSalesStoresASaleAndEndsWithZero)
{
    const std::size_t salesBefore = sales(ownerId).size();
    ASSERT_GT(salesBefore, 0u);
    const fs::path home = appBuild / "scenario" / "signed_in_home.png";
    const Outcome outcome = play("scenario",
                                 std::string(signInSteps) + "rows transactionList 1\n" + "shot " + windowsPath(home)
                                     + "\n"
                                     + "click navCashier\n"
                                       "rows menuGrid 2\n"
                                       "emit menuGrid addRequested 1\n"
                                       "click payButton\n"
                                       "click methodChip QRIS\n"
                                       "click paymentPay\n"
                                       "wait successDialog\n",
                                 "");
    SCOPED_TRACE("trace:\n" + outcome.trace + "report:\n" + outcome.report + "output:\n" + outcome.output);
    EXPECT_TRUE(hasLine(outcome.trace, "app: done wait dashboardScreen"));
    EXPECT_TRUE(hasLine(outcome.trace, "app: done rows transactionList 1")) << "the home list shows the demo sales";
    EXPECT_TRUE(hasLine(outcome.trace, "app: script finished"));
    EXPECT_TRUE(hasLine(outcome.report, "exit 0"));
    EXPECT_EQ(sales(ownerId).size(), salesBefore + 1) << "the back end holds the sale stored under wine";
    const QImage shot(QString::fromStdString(home.string()));
    EXPECT_GT(shot.width(), 600) << "the signed-in home's picture: " << home;
    std::printf("signed-in home under wine: %s\n", home.c_str());
}

// The member scan where the camera is left out: the cashier types the member's code into the scan
// dialog and presses Enter (real key messages at a scanner's pace); the dialog closes, the member is
// chosen (the sale that follows carries the name) and the application ends as it should.
TEST_F(WindowsApplication, TheMemberScanTakesATypedCodeAndEnter)
{
    const std::size_t salesBefore = sales(ownerId).size();
    const Outcome outcome = play("member-scan",
                                 std::string(signInSteps)
                                     + "click navCashier\n"
                                       "rows menuGrid 2\n"
                                       "click scanMemberButton\n"
                                       "wait scanField\n"
                                       "gone scanField\n"
                                       "emit menuGrid addRequested 1\n"
                                       "click payButton\n"
                                       "click methodChip QRIS\n"
                                       "click paymentPay\n"
                                       "wait successDialog\n",
                                 traceStep("member-scan", "app: done wait scanField")
                                     // "081300000001", then Enter.
                                     + "press 30 38 31 33 30 30 30 30 30 30 30 31\n"
                                       "press 0D\n");
    SCOPED_TRACE("trace:\n" + outcome.trace + "report:\n" + outcome.report + "output:\n" + outcome.output);
    EXPECT_TRUE(hasLine(outcome.trace, "app: done gone scanField")) << "Enter closed the scan dialog";
    EXPECT_TRUE(hasLine(outcome.trace, "app: script finished"));
    EXPECT_EQ(outcome.wineLog.find("Unhandled"), std::string::npos) << outcome.wineLog;
    EXPECT_TRUE(hasLine(outcome.report, "exit 0"));
    const std::vector<Transaction> after = sales(ownerId);
    ASSERT_EQ(after.size(), salesBefore + 1);
    const auto newest = std::max_element(after.begin(), after.end(),
                                         [](const Transaction& a, const Transaction& b) { return a.id < b.id; });
    EXPECT_EQ(newest->customerName, QStringLiteral("Budi Santoso")) << "the typed code chose the member";
}

// One program per data folder. A second start hands over to the first, whose minimised window comes
// back in front, and ends with 0 having shown nothing; while the first is hung, a second start says in
// a box that Tavelo is already running and ends with 1 once the box is closed. The first runs on: once
// it runs again a start hands over to it, and it ends as ever.
TEST_F(WindowsApplication, ASecondStartHandsOverToTheFirstOrSaysItRuns)
{
    const fs::path run = appBuild / "second-start";
    std::string steps = traceStep("second-start", "app: script finished");
    steps += "minimize\n";
    steps += "again " + windowsPath(run / "handed_over.txt") + "\n";
    steps += "suspend\n";
    steps += "again " + windowsPath(run / "refused.txt") + "\n";
    steps += "resume\n";
    // Which also lets the first take its messages again before the window is closed: wine counts a
    // thread that has not taken any for 5 s as hung, and the close would be dropped.
    steps += "again " + windowsPath(run / "running_again.txt") + "\n";
    const Outcome outcome = play("second-start", "wait emailField\n", steps);
    SCOPED_TRACE("trace:\n" + outcome.trace + "report:\n" + outcome.report + "output:\n" + outcome.output);
    const std::vector<std::string> expected = {"minimized 1",      "again shown none",
                                               "again exit 0",     "first iconic 0 foreground 1",
                                               "suspended",        "again shown other title Tavelo - Rasendo",
                                               "again exit 1",     "resumed",
                                               "again shown none", "again exit 0"};
    expectInOrder(outcome.report, expected);
    EXPECT_TRUE(hasLine(outcome.trace, "app: came forward"));
    for (const char* handedOver : {"handed_over.txt", "running_again.txt"})
        EXPECT_NE(wine::readFile(run / handedOver).find("Tavelo sudah berjalan"), std::string::npos) << handedOver;
    EXPECT_NE(wine::readFile(run / "refused.txt").find("Tavelo sudah berjalan: Tavelo sudah dibuka"),
              std::string::npos);
    EXPECT_TRUE(hasLine(outcome.report, "exit 0")) << "the first ends as ever";
}

// A second start also brings forward a first window that is not minimised but covered by another
// program's window: it comes up over that window and takes the foreground.
TEST_F(WindowsApplication, ASecondStartBringsACoveredWindowToTheFront)
{
    const fs::path run = appBuild / "covered";
    std::string steps = traceStep("covered", "app: script finished");
    steps += "cover\n";
    steps += "again " + windowsPath(run / "handed_over.txt") + "\n";
    const Outcome outcome = play("covered", "wait emailField\n", steps);
    SCOPED_TRACE("trace:\n" + outcome.trace + "report:\n" + outcome.report + "output:\n" + outcome.output);
    const std::vector<std::string> expected = {"covered on-top 0 foreground 0", "again shown none", "again exit 0",
                                               "first iconic 0 foreground 1", "first on-top 1"};
    expectInOrder(outcome.report, expected);
    EXPECT_TRUE(hasLine(outcome.trace, "app: came forward"));
    EXPECT_TRUE(hasLine(outcome.report, "exit 0"));
}

// A program ended at once (a crash, a power cut) leaves its lock behind; the next start runs.
TEST_F(WindowsApplication, ALockLeftByAKilledProgramDoesNotHoldUpTheNextStart)
{
    std::string steps = traceStep("killed", "app: script finished");
    steps += "kill\n";
    steps += "again " + windowsPath(appBuild / "killed" / "next.txt") + "\n";
    const Outcome outcome = play("killed", "wait emailField\n", steps);
    SCOPED_TRACE("trace:\n" + outcome.trace + "report:\n" + outcome.report + "output:\n" + outcome.output);
    EXPECT_TRUE(hasLine(outcome.report, "killed"));
    EXPECT_TRUE(hasLine(outcome.report, "again shown host title Tavelo"));
    EXPECT_TRUE(hasLine(outcome.report, "again exit 0"));
}

// A control's place as the script announces it: "app: reach <name> x y w h shown w h window w h".
struct Reached {
    QRect place;
    QSize shown;
    QSize window;
};

std::optional<Reached> reached(const std::string& trace, const std::string& name)
{
    for (const std::string& line : wine::lines(trace)) {
        if (!wine::startsWith(line, "app: reach " + name + " ")) continue;
        std::istringstream words(line.substr(12 + name.size()));
        int x = 0, y = 0, w = 0, h = 0, shownW = 0, shownH = 0, windowW = 0, windowH = 0;
        std::string shownWord, windowWord;
        if (words >> x >> y >> w >> h >> shownWord >> shownW >> shownH >> windowWord >> windowW >> windowH)
            return Reached{QRect(x, y, w, h), QSize(shownW, shownH), QSize(windowW, windowH)};
    }
    return std::nullopt;
}

struct Screen150 {
    const char* name;
    const char* setUp;
};

class WindowsApplicationAt150 : public WindowsApplication, public ::testing::WithParamInterface<Screen150> {};

// At 150 % a screen smaller than 1024x700 to the eye leaves the window smaller than the application's
// minimum: the pages scroll, and every control can be reached inside the window.
TEST_P(WindowsApplicationAt150, TheLoginButtonAndTheBottomNavigationLieInsideTheWindow)
{
    const std::string name = GetParam().name;
    const fs::path signIn = appBuild / name / "sign_in.png";
    const fs::path home = appBuild / name / "signed_in_home.png";
    const Outcome outcome = play(name,
                                 "wait emailField\n"
                                 "reach loginButton\n"
                                 "shot "
                                     + windowsPath(signIn) + "\n"
                                     + std::string(signInSteps).substr(std::strlen("wait emailField\n"))
                                     + "rows transactionList 1\n"
                                       "reach bottomNav\n"
                                       "shot "
                                     + windowsPath(home) + "\n",
                                 "", std::string("logpixels 144\n") + GetParam().setUp);
    SCOPED_TRACE("trace:\n" + outcome.trace + "report:\n" + outcome.report + "output:\n" + outcome.output);
    EXPECT_TRUE(hasLine(outcome.trace, "app: script finished"));
    EXPECT_TRUE(hasLine(outcome.report, "exit 0"));

    // The application's root is the window's client area, never larger (it was cut before).
    std::istringstream clientLine(outcome.report.substr(outcome.report.find("shown-client ") + 13));
    int clientWidth = 0, clientHeight = 0;
    ASSERT_TRUE(clientLine >> clientWidth >> clientHeight);
    for (const char* control : {"loginButton", "bottomNav"}) {
        const auto at = reached(outcome.trace, control);
        ASSERT_TRUE(at) << control;
        EXPECT_LE(std::abs(at->window.width() * 3 / 2 - clientWidth), 1) << control << " in a root of another size";
        EXPECT_LE(std::abs(at->window.height() * 3 / 2 - clientHeight), 1) << control << " in a root of another size";
        EXPECT_TRUE(QRect(QPoint(0, 0), at->window).contains(at->place)) << control;
        EXPECT_EQ(at->shown, at->place.size()) << control << " is cut";
        std::printf("%s: %s at %d,%d %dx%d in a %dx%d window (client %dx%d px)\n", name.c_str(), control, at->place.x(),
                    at->place.y(), at->place.width(), at->place.height(), at->window.width(), at->window.height(),
                    clientWidth, clientHeight);
    }
    std::printf("pictures: %s %s\n", signIn.c_str(), home.c_str());
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowsApplicationAt150,
                         ::testing::Values(
                             // Maximised, as the last run left it.
                             Screen150{"screen_1280x720", "display 1280 720\nplacement 100,100,1300,900,144,1\n"},
                             // The last run left a 1200x800 window.
                             Screen150{"screen_1920x1080", "display 1920 1080\nplacement 100,100,1300,900,144,0\n"}),
                         [](const auto& info) { return std::string(info.param.name).substr(7); });

} // namespace
