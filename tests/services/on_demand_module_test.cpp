// The loader of the modules: found beside the file that holds the loader whatever the working
// directory, and loaded once (what it answers for a file that cannot serve: native_module_test.cpp).
#include "support/module_guard.h"
#include "utils/on_demand_module.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Answer = int (*)();

int answerOf()
{
    return OnDemandModule::factory<Answer>("loader_fixture", "tavelo_fixture_answer")();
}

int providedAnswer()
{
    return 7;
}

TEST(OnDemandModule, LoadsFromBesideTheProgramNotTheWorkingDirectory)
{
    QTemporaryDir elsewhere;
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    EXPECT_EQ(OnDemandModule::folder(), QCoreApplication::applicationDirPath() + QStringLiteral("/modules"));
    EXPECT_EQ(answerOf(), 42);
    QDir::setCurrent(previous);
}

TEST(OnDemandModule, AProvidedFunctionComesBeforeTheFileUntilWithdrawn)
{
    OnDemandModule::provide("loader_fixture", "tavelo_fixture_answer",
                            reinterpret_cast<OnDemandModule::Function>(&providedAnswer));
    EXPECT_EQ(answerOf(), 7);
    {
        test::WithoutModule withdrawn("loader_fixture", "tavelo_fixture_answer");
        EXPECT_EQ(answerOf(), 42);
    }
    EXPECT_EQ(answerOf(), 7);
    OnDemandModule::provide("loader_fixture", "tavelo_fixture_answer", nullptr);
    EXPECT_EQ(answerOf(), 42);
}

} // namespace
