#include "tavelo_app.h"

#include "screens/signin/employee_login_screen.h"
#include "screens/signin/login_screen.h"
#include "services/auth/auth_service.h"
#include "utils/signed_in_state.h"
#include "utils/time_text.h"
#include "widgets/desktop_share_sheet.h"
#include "widgets/page_stack.h"
#include "widgets/signal_wait.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <sqlite3.h>

#include <iostream>

TaveloApp::TaveloApp(std::optional<int> userId, QWidget* parent) : QMainWindow(parent), _userId(userId)
{
    setObjectName(QStringLiteral("taveloApp"));
    setWindowTitle(QStringLiteral("Tavelo"));
    setMinimumSize(800, 600);
    resize(1280, 800);
    _pageStack = new PageStack(this);
    setCentralWidget(_pageStack);
    if (_userId) _pageStack->clearAndPush(new EmployeeLoginScreen(*_userId));
    else _pageStack->clearAndPush(new LoginScreen());
}

std::optional<QString> tryOpenSqlite(const QString& name)
{
    sqlite3* database = nullptr;
    const QByteArray file = name.toUtf8();
    // No SQLITE_OPEN_CREATE: only ":memory:" or an existing file opens.
    const int result = sqlite3_open_v2(file.constData(), &database, SQLITE_OPEN_READWRITE, nullptr);
    std::optional<QString> error;
    if (result != SQLITE_OK)
        error = QString::fromUtf8(database ? sqlite3_errmsg(database) : sqlite3_errstr(result));
    sqlite3_close(database);
    return error;
}

QCoro::Task<TaveloApp*> startTaveloApp()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    try {
        co_await AuthService::instance().initialize(loadAuthOptions());
        std::cout << "✅ Firebase initialized" << std::endl;
    } catch (const std::exception& e) {
        std::cout << "❌ Firebase init error: " << e.what() << std::endl;
    }

    if (const auto error = tryOpenSqlite())
        throw StartUpError(QStringLiteral("SQLite tidak dapat dibuka: ") + *error);
    std::cout << "✅ Database initialized successfully" << std::endl;

    co_return new TaveloApp(SignedInState::userId());
}

namespace {

QCoro::Task<> startAndShow(QApplication* application)
{
    QString failure;
    try {
        TaveloApp* window = co_await startTaveloApp();
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        co_return;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // Without SQLite nothing is shown: say why and end with an error code instead of waiting.
    std::cerr << failure.toStdString() << std::endl;
    QApplication::setQuitOnLastWindowClosed(false);
    auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Tavelo"), failure, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    auto finished = nextEmission(box, &QDialog::finished);
    box->open();
    co_await finished;
    application->exit(1);
}

} // namespace

int runTaveloApplication()
{
    pinLocalTimeZone();
    // The command line the host passes on is not used.
    static int argc = 1;
    static char name[] = "tavelo";
    static char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tavelo"));
    QApplication::setOrganizationName(QString());
    Theme::applyTheme(application);
    // Receipts are shared as PDF through a save dialog: a desktop has no share sheet.
    DesktopShareSheet::install();

    QTimer::singleShot(0, &application, [&application] { startAndShow(&application); });
    return application.exec();
}
