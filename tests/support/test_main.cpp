// Test entry: one application object for the whole run. Suites with widgets (TAVELO_TEST_GUI) get a
// QApplication on the offscreen platform, the others a QCoreApplication.
#ifdef TAVELO_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include "child_environment.h"
#include "services/http_transport.h"
#include "services/write_activity.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Nothing the caller exported changes what a test sees: its own settings follow.
    test::dropCallerSettings();
    // A screen or service that a test leaves without a server of its own is refused at once on the
    // loopback, instead of looking the built-in back end's name up on a thread of its own: that
    // lookup reads the environment while the tests change it (their temporary homes), and may
    // crash. Set before any thread starts; a test's own address still overrides it.
    qputenv("TAVELO_API_BASE_URL", "http://127.0.0.1:9/api/api.php");
#ifdef TAVELO_TEST_GUI
    qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    // A kept write moved by an event its state does not allow stops the test where it happens.
    refusedMovesAreFatal();
    TestApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // The network manager and its thread end while the application is whole: left to go with the
    // application, that thread may still deliver an event once the application is half gone.
    HttpTransport::shutdown();
    return result;
}
