// The application for Windows under wine: the package that the Windows build packs (tavelo.exe, the
// application as data\app.so with its modules, Qt and the libraries beside it) started by the scenario
// driver against the local back end and the sign-in emulator on loopback. The application plays its
// own test script (TAVELO_TEST_SCRIPT) and announces each step in the trace; the driver waits for
// those lines, then closes the window as a user does.
#include "services/api_config.h"
#include "services/api_service.h"
#include "support/auth_emulator.h"
#include "support/await.h"
#include "support/local_backend.h"
#include "wine_session.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QImage>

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

TEST(WindowsApplication, SignsInShowsTheDemoSalesStoresASaleAndEndsWithZero)
{
    test::LocalBackend backend(true);
    setApiBaseAddress(backend.baseAddress());
    test::AuthEmulator& emulator = test::AuthEmulator::instance();
    try {
        emulator.createAccount(QStringLiteral("demo@tavelo.test"), QStringLiteral("demo1234"), true);
    } catch (const std::exception&) {
        // Another test of the run made the demo owner's account already.
    }
    const auto owner = test::await(ApiService::getUserByEmail(QStringLiteral("demo@tavelo.test")));
    ASSERT_TRUE(owner && owner->id);
    const std::size_t salesBefore = sales(*owner->id).size();
    ASSERT_GT(salesBefore, 0u);

    const fs::path run = appBuild / "scenario";
    fs::remove_all(run);
    fs::create_directories(run);
    const fs::path trace = run / "trace.txt";
    const fs::path home = run / "signed_in_home.png";
    {
        std::ofstream script(run / "script.txt");
        script << "wait emailField\n"
                  "type emailField demo@tavelo.test\n"
                  "type passwordField demo1234\n"
                  "click loginButton\n"
                  "wait dashboardScreen\n"
                  "rows transactionList 1\n"
                  "shot "
               << windowsPath(home)
               << "\n"
                  "click navCashier\n"
                  "rows menuGrid 2\n"
                  "emit menuGrid addRequested 1\n"
                  "click payButton\n"
                  "click methodChip QRIS\n"
                  "click paymentPay\n"
                  "wait successDialog\n";
    }
    {
        std::ofstream batch(run / "batch.txt");
        batch << "scenario application\n"
              << "program " << windowsPath(appBuild / "package" / "tavelo" / "tavelo.exe") << "\n"
              << "directory " << windowsPath(run) << "\n"
              << "output " << windowsPath(run / "output.txt") << "\n"
              << "env TAVELO_HOST_TRACE=" << windowsPath(trace) << "\n"
              << "env TAVELO_TEST_SCRIPT=" << windowsPath(run / "script.txt") << "\n"
              << "env TAVELO_API_BASE_URL=" << backend.baseAddress().toStdString() << "\n"
              << "env FIREBASE_AUTH_EMULATOR_HOST=" << emulator.host().toStdString() << "\n"
              << "trace " << windowsPath(trace) << " app: script\n"
              << "send 0010 0 0\n"
              << "end\n";
    }
    const fs::path report = run / "report.txt";
    ASSERT_EQ(wine::runDriver(wineRun, hostBuild / "tests" / "scenario_driver.exe", run / "batch.txt", report,
                              run / "driver.log", std::chrono::minutes(8)),
              0)
        << wine::readFile(run / "driver.log");

    const std::string traced = wine::readFile(trace);
    const std::string seen = wine::readFile(report);
    SCOPED_TRACE("trace:\n" + traced + "report:\n" + seen + "output:\n" + wine::readFile(run / "output.txt"));
    EXPECT_TRUE(hasLine(traced, "app: done wait dashboardScreen"));
    EXPECT_TRUE(hasLine(traced, "app: done rows transactionList 1")) << "the home list shows the demo sales";
    EXPECT_TRUE(hasLine(traced, "app: script finished"));
    EXPECT_TRUE(hasLine(seen, "exit 0"));
    EXPECT_EQ(sales(*owner->id).size(), salesBefore + 1) << "the back end holds the sale stored under wine";
    const QImage shot(QString::fromStdString(home.string()));
    EXPECT_GT(shot.width(), 600) << "the signed-in home's picture: " << home;
    std::printf("signed-in home under wine: %s\n", home.c_str());
}

} // namespace
