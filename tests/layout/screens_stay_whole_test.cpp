// Every screen, sheet and dialog the screenshots draw, at the sizes of small screens at large
// scales and at the application's minimum: no control drawn over another, each reachable, no text
// cut.

#include "layout_check.h"
#include "shots.h"

#include "providers/branch_provider.h"
#include "services/api_config.h"
#include "support/local_backend.h"
#include "support/temp_home.h"
#include "tavelo_app.h"
#include "widgets/page_stack.h"
#include "widgets/theme.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

std::vector<std::string> shotNames()
{
    std::vector<std::string> names;
    for (const Shot& shot : shots()) names.emplace_back(shot.name);
    return names;
}

class ScreensStayWhole : public ::testing::TestWithParam<std::tuple<QSize, std::string>> {
public:
    static void SetUpTestSuite()
    {
        Theme::applyTheme(*qApp);
        home = std::make_unique<test::TempHome>();
        backend = std::make_unique<test::LocalBackend>(true);
        setApiBaseAddress(backend->baseAddress());
        demo = std::make_unique<Demo>(loadDemo());
    }

    static void TearDownTestSuite()
    {
        demo.reset();
        backend.reset();
        home.reset();
    }

protected:
    static inline std::unique_ptr<test::TempHome> home;
    static inline std::unique_ptr<test::LocalBackend> backend;
    static inline std::unique_ptr<Demo> demo;
};

TEST_P(ScreensStayWhole, NoControlOverAnotherAndNothingCut)
{
    const auto& [size, name] = GetParam();
    for (const Shot& shot : shots()) {
        if (shot.name != name) continue;
        BranchProvider::clear();
        signIn(shot.as, *demo);
        PageStack window;
        window.resize(size);
        window.show();
        shot.show(window, *demo);
        ASSERT_TRUE(waitUntilSettled(window)) << name << " is still loading";
        const QStringList faults = layoutFaults(&window, size);
        EXPECT_TRUE(faults.isEmpty()) << name << " at " << size.width() << "x" << size.height() << ":\n"
                                      << faults.join(QLatin1Char('\n')).toStdString();
        return;
    }
    FAIL() << "no shot " << name;
}

std::string caseName(const ::testing::TestParamInfo<ScreensStayWhole::ParamType>& info)
{
    return std::get<1>(info.param);
}

// 1280x720 at 150 % (and a 1280x800 tablet's 853x533 above it), a 1024x600 netbook, 1920x1080 at
// 150 % less the task bar and title, and the size the pages are made for.
INSTANTIATE_TEST_SUITE_P(At853x480, ScreensStayWhole,
                         ::testing::Combine(::testing::Values(QSize(853, 480)), ::testing::ValuesIn(shotNames())),
                         caseName);
INSTANTIATE_TEST_SUITE_P(At1024x600, ScreensStayWhole,
                         ::testing::Combine(::testing::Values(QSize(1024, 600)), ::testing::ValuesIn(shotNames())),
                         caseName);
INSTANTIATE_TEST_SUITE_P(At1280x690, ScreensStayWhole,
                         ::testing::Combine(::testing::Values(QSize(1280, 690)), ::testing::ValuesIn(shotNames())),
                         caseName);
INSTANTIATE_TEST_SUITE_P(AtMinimum, ScreensStayWhole,
                         ::testing::Combine(::testing::Values(TaveloApp::minimumViewSize()),
                                            ::testing::ValuesIn(shotNames())),
                         caseName);

} // namespace
