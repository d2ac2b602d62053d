#include "tavelo_app.h"

#include <QApplication>
#include <QLabel>

// Placeholder until the shell lands: opens an empty main window.
int runTaveloApplication()
{
    static int argc = 1;
    static char name[] = "tavelo";
    static char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    QLabel window(QStringLiteral("Tavelo"));
    window.resize(1024, 700);
    window.show();
    return application.exec();
}
