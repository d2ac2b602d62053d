// Where the running code lives (utils/native_module.h) and what the module loader answers when a
// module's file cannot serve: the Windows build runs the same code with its own half of each.
#include "utils/native_module.h"
#include "utils/on_demand_module.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

int inThisProgram()
{
    return 1;
}

TEST(NativeModule, NamesTheFileThatHoldsAnAddress)
{
    const int onTheStack = 0;
    struct Case {
        const char* what;
        const void* address;
        QString expected; // the file's name; empty: no file holds it
    };
    const Case cases[] = {
        {"a function of the program", reinterpret_cast<const void*>(&inThisProgram),
         QFileInfo(NativeModule::executableFile()).fileName()},
        {"a function of Qt Core", reinterpret_cast<const void*>(&qVersion), QStringLiteral("libQt6Core.so.6")},
        {"no address", nullptr, QString()},
        {"the stack", &onTheStack, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = NativeModule::fileHolding(c.address);
        EXPECT_EQ(QFileInfo(file).fileName(), c.expected) << file.toStdString();
        if (!c.expected.isEmpty()) {
            EXPECT_TRUE(QFileInfo(file).isAbsolute() && QFileInfo::exists(file));
        }
    }
}

TEST(NativeModule, NamesTheRunningProgramByItsFullPath)
{
    EXPECT_EQ(NativeModule::executableFile(), QCoreApplication::applicationFilePath());
    EXPECT_EQ(NativeModule::suffix(), QStringLiteral(".so"));
}

// Each file that cannot serve is an answer naming what is wrong, never a crash, and asked again it
// answers the same.
TEST(NativeModule, AModuleThatCannotServeSaysWhy)
{
    const QString broken = QStringLiteral("broken_%1").arg(getpid());
    QFile file(OnDemandModule::folder() + QLatin1Char('/') + broken + NativeModule::suffix());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a library\n");
    file.close();
    struct Case {
        const char* what;
        QByteArray module;
        const char* symbol;
        QString named; // what the error must name
    };
    const Case cases[] = {
        {"no file", QByteArrayLiteral("no_such_module"), "tavelo_fixture_answer",
         QStringLiteral("no_such_module") + NativeModule::suffix()},
        {"not a library", broken.toLatin1(), "tavelo_fixture_answer", broken + NativeModule::suffix()},
        {"no such function", QByteArrayLiteral("loader_fixture"), "tavelo_no_such_function",
         QStringLiteral("tavelo_no_such_function")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int attempt = 0; attempt < 2; ++attempt) {
            const auto resolved = OnDemandModule::resolve(c.module.constData(), c.symbol);
            EXPECT_EQ(resolved.function, nullptr);
            EXPECT_TRUE(resolved.error.contains(c.named)) << resolved.error.toStdString();
        }
    }
    file.remove();
}

} // namespace
