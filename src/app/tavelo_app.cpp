#include "tavelo_app.h"

#include "screens/home/home_screen.h"
#include "screens/signin/employee_login_screen.h"
#include "screens/signin/login_screen.h"
#include "services/auth/auth_service.h"
#include "services/unclear_sales.h"
#include "utils/signed_in_state.h"
#include "widgets/desktop_platform.h"
#include "widgets/desktop_share_sheet.h"
#include "widgets/page_stack.h"
#include "widgets/theme.h"
#include "write_notices.h"

#include <QApplication>
#include <QLocale>

#include <sqlite3.h>

#include <iostream>

TaveloApp::TaveloApp(std::optional<int> userId, QWidget* parent) : QMainWindow(parent), _userId(userId)
{
    setObjectName(QStringLiteral("taveloApp"));
    setWindowTitle(applicationTitle());
    setMinimumSize(minimumViewSize());
    resize(1280, 800);
    _pageStack = new PageStack(this);
    setCentralWidget(_pageStack);
    followSessionChanges(_pageStack);
    // The ends of sales and cash-book writes whose screens are gone are told over the page in front.
    new WriteNotices(_pageStack, UnclearSales::instance());
    if (_userId) _pageStack->clearAndOpen<EmployeeLoginScreen>(*_userId);
    else _pageStack->clearAndOpen<LoginScreen>();
}

void followSessionChanges(PageStack* stack)
{
    QObject::connect(stack, &PageStack::sessionChanged, stack, [stack](SessionChange change, int userId) {
        switch (change) {
        case SessionChange::SignedIn: stack->clearAndOpen<DashboardScreen>(userId); break;
        case SessionChange::AccountChosen: stack->clearAndOpen<EmployeeLoginScreen>(userId); break;
        case SessionChange::SignedOut: stack->clearAndOpen<LoginScreen>(); break;
        }
    });
}

std::optional<QString> tryOpenSqlite(const QString& name)
{
    sqlite3* database = nullptr;
    const QByteArray file = name.toUtf8();
    // No SQLITE_OPEN_CREATE: only ":memory:" or an existing file opens.
    const int result = sqlite3_open_v2(file.constData(), &database, SQLITE_OPEN_READWRITE, nullptr);
    std::optional<QString> error;
    if (result != SQLITE_OK) error = QString::fromUtf8(database ? sqlite3_errmsg(database) : sqlite3_errstr(result));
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

    if (const auto error = tryOpenSqlite()) throw StartUpError(QStringLiteral("SQLite tidak dapat dibuka: ") + *error);
    std::cout << "✅ Database initialized successfully" << std::endl;

    co_return new TaveloApp(SignedInState::userId());
}

void prepareTaveloApplication(QApplication& application)
{
    // The name keeps the data folders where they are. Qt adds the display name to every window's
    // title that does not already end with it: the main window's title is the display name itself,
    // so the name shows once there, and after each dialog's own title.
    QApplication::setApplicationName(QStringLiteral("tavelo"));
    QApplication::setApplicationDisplayName(TaveloApp::applicationTitle());
    QApplication::setOrganizationName(QString());
    Theme::applyTheme(application);
    // Receipts and member cards are shared through a save dialog: a desktop has no share sheet.
    DesktopShareSheet::install();
    // The member card's gallery is the pictures folder; chat links go to the desktop.
    DesktopGallerySaver::install();
    DesktopUrlLauncher::install();
}
