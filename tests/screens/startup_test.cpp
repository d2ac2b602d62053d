// Start-up: the console lines, the first page by the saved account, and SQLite that cannot open.
#include "screens/signin/employee_login_screen.h"
#include "screens/signin/login_screen.h"
#include "services/api_config.h"
#include "services/auth/auth_service.h"
#include "support/await.h"
#include "support/temp_home.h"
#include "tavelo_app.h"
#include "utils/signed_in_state.h"
#include "widgets/page_stack.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A sign-in service that counts what it is asked and can refuse to start.
class CountingAuth : public AuthService {
public:
    // Starts the whole application with startTaveloApp under a counting AuthService and a
    // temporary home, and captures stdout. The tests then check the printed start-up lines, how
    // often the sign-in service was called, and which page is on top. failInit makes initialize
    // throw, initCalls counts calls to initialize, and otherCalls counts every other method except
    // currentUser. With no saved user id the sign-in page opens, and with one the employee list
    // opens without any further sign-in calls. A separate test covers tryOpenSqlite.
    bool failInit = false;
    int initCalls = 0;
    int otherCalls = 0;

    QCoro::Task<> initialize(AuthOptions) override
    {
        ++initCalls;
        // The error is thrown inside the coroutine, so it reaches whoever awaits the task. Its
        // message is repeated in the console line checked below.
        if (failInit) throw AuthUnavailableError(QStringLiteral("konfigurasi tidak terbaca"));
        co_return;
    }
    QCoro::Task<AuthUser> signInWithEmailAndPassword(QString, QString) override { co_return _count(); }
    QCoro::Task<AuthUser> createUserWithEmailAndPassword(QString, QString) override { co_return _count(); }
    QCoro::Task<> sendEmailVerification() override
    {
        _count();
        co_return;
    }
    QCoro::Task<AuthUser> reload() override { co_return _count(); }
    QCoro::Task<> updatePassword(QString) override
    {
        _count();
        co_return;
    }
    QCoro::Task<> deleteUser() override
    {
        _count();
        co_return;
    }
    QCoro::Task<> sendPasswordResetEmail(QString) override
    {
        _count();
        co_return;
    }
    QCoro::Task<> signOut() override
    {
        _count();
        co_return;
    }
    // Always reports no user, so start-up never sees a signed-in session.
    std::optional<AuthUser> currentUser() const override { return std::nullopt; }

private:
    // Shared by every counted method. It returns a default AuthUser, which is all the async
    // methods need to complete.
    AuthUser _count()
    {
        ++otherCalls;
        return {};
    }
};

class StartUp : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets a fresh counter, installed as the shared instance before start-up.
        auth = std::make_shared<CountingAuth>();
        AuthService::setInstance(auth);
        // Nothing listens here: the employee list's load fails quietly.
        setApiBaseAddress(QStringLiteral("http://127.0.0.1:9/api/api.php"));
    }
    void TearDown() override
    {
        // Clears the shared instance and the base address so the next test does not inherit them.
        AuthService::setInstance(nullptr);
        setApiBaseAddress(QString());
    }

    std::unique_ptr<TaveloApp> start(std::string* console)
    {
        // Capture must begin before startTaveloApp, so its console lines are recorded.
        testing::internal::CaptureStdout();
        std::unique_ptr<TaveloApp> app;
        // If start-up throws, the capture is still ended and its text stored before rethrowing, so
        // capture is always closed once begun.
        try {
            // The unique_ptr takes ownership of the raw pointer returned by the awaited task.
            app.reset(test::await(startTaveloApp()));
        } catch (...) {
            *console = testing::internal::GetCapturedStdout();
            throw;
        }
        *console = testing::internal::GetCapturedStdout();
        return app;
    }

    // Each test gets its own temporary home, where any saved account is kept.
    test::TempHome home;
    std::shared_ptr<CountingAuth> auth;
};

TEST_F(StartUp, NoSavedAccountOpensTheSignInPage)
{
    std::string console;
    auto app = start(&console);
    // Exactly these two lines in this order, and nothing else on stdout.
    EXPECT_EQ(console, "✅ Firebase initialized\n✅ Database initialized successfully\n");
    EXPECT_EQ(auth->initCalls, 1);
    ASSERT_EQ(app->pageStack()->depth(), 1);
    EXPECT_NE(qobject_cast<LoginScreen*>(app->pageStack()->top()), nullptr);
    EXPECT_EQ(app->windowTitle(), TaveloApp::applicationTitle());
    EXPECT_FALSE(app->userId());
}

TEST_F(StartUp, SavedAccountOpensItsEmployeeListWithoutTheCloudService)
{
    SignedInState::setUserId(7);
    std::string console;
    auto app = start(&console);
    auto* list = qobject_cast<EmployeeLoginScreen*>(app->pageStack()->top());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->userId(), 7);
    // Gives the failing employee-list load time to finish. Even then, no sign-in method apart from
    // initialize has been called.
    test::processEvents(std::chrono::milliseconds(200));
    EXPECT_EQ(auth->otherCalls, 0);

    // The id is read once: a later change does not change the running application's first page.
    SignedInState::setUserId(8);
    EXPECT_EQ(app->userId(), 7);
}

TEST_F(StartUp, CloudFailureIsPrintedAndStartUpGoesOn)
{
    auth->failInit = true;
    std::string console;
    auto app = start(&console);
    // The init error is printed, and database setup still follows it.
    EXPECT_EQ(console, "❌ Firebase init error: konfigurasi tidak terbaca\n✅ Database initialized successfully\n");
    EXPECT_NE(qobject_cast<LoginScreen*>(app->pageStack()->top()), nullptr);
}

TEST(Sqlite, OpensInMemoryAndReportsAnUnopenableFile)
{
    // Called without a path, it returns no error.
    EXPECT_EQ(tryOpenSqlite(), std::nullopt);
    test::TempHome home;
    // A file inside a folder that does not exist cannot be opened, and the returned error text is
    // not empty.
    const auto error = tryOpenSqlite(home.path() + QStringLiteral("/tidak/ada.sqlite"));
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->isEmpty());
}

} // namespace
