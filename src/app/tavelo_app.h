#pragma once

#include <QCoro/QCoroTask>
#include <QMainWindow>
#include <QSize>
#include <QString>

#include <optional>

class PageStack;
class QApplication;

// The root component: the main window holding the page stack, whose first page is the owner
// sign-in, or the employee list of the account saved on this machine.
class TaveloApp : public QMainWindow {
    Q_OBJECT
public:
    // The main window's title and the application's display name, which Qt adds to the other
    // windows' titles.
    static QString applicationTitle() { return QStringLiteral("Tavelo - Rasendo"); }
    // What the screens' layouts need to stay whole (a small laptop's window). A smaller screen gets
    // a smaller window, and the pages scroll.
    static QSize minimumViewSize() { return {1024, 700}; }

    explicit TaveloApp(std::optional<int> userId, QWidget* parent = nullptr);

    std::optional<int> userId() const { return _userId; }
    PageStack* pageStack() const { return _pageStack; }

private:
    // Read once at start; a later change of the preference does not change the first page.
    std::optional<int> _userId;
    PageStack* _pageStack = nullptr;
};

// Opens the page that follows each sign-in, PIN entry and logout announced on `stack`: the home
// screen, the account's employee list or the owner's sign-in.
void followSessionChanges(PageStack* stack);

// Opens and closes an SQLite database once, proving the library is usable; answers the error
// text when it is not. The application keeps no data in it.
std::optional<QString> tryOpenSqlite(const QString& name = QStringLiteral(":memory:"));

// Failure of the start-up that ends the program (SQLite unusable).
class StartUpError : public std::runtime_error {
public:
    explicit StartUpError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The start-up steps after the QApplication exists: the cloud sign-in service, SQLite, the saved
// account id, then the root component (not yet shown; the caller owns it). Throws StartUpError.
QCoro::Task<TaveloApp*> startTaveloApp();

// Sets up the process's QApplication for the screens: names, theme, the desktop share sheet. The
// engine (engine/view_controller.cpp) makes the QApplication and then starts the root component.
void prepareTaveloApplication(QApplication& application);
