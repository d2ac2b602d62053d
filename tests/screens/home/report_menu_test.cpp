// The report menu hands its branch (or none) to both reports; the about page's fixed version.
#include "screens/finance/financial_report_screen.h"
#include "screens/finance/sales_report_screen.h"
#include "screens/settings/info_screens.h"
#include "screens/home/report_menu_screen.h"
#include "support/temp_home.h"
#include "utils/signed_in_state.h"
#include "widgets/page_stack.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Clicks 10 pixels into the widget from its top-left corner. A failed ASSERT here only leaves this
// helper, so the caller's next check is the one that reports the missing screen.
void tap(QWidget* widget)
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(10, 10));
}

TEST(ReportMenu, WithoutABranchNoChipAndBothReportsOpenWithout)
{
    test::TempHome home;
    // Signs in as the owner, so the financial card is built without any permission string.
    SignedInState::writeOwnerSignIn(4);
    PageStack stack;
    stack.clearAndPush(new ReportMenuScreen(4, std::nullopt));
    stack.show();
    // With no branch, the menu shows no branch chip at all.
    EXPECT_EQ(stack.findChild<QWidget*>(QStringLiteral("reportBranchChip")), nullptr);
    tap(stack.findChild<QWidget*>(QStringLiteral("salesReportCard")));
    auto* sales = qobject_cast<SalesReportScreen*>(stack.top());
    ASSERT_NE(sales, nullptr);
    EXPECT_EQ(sales->userId(), 4);
    EXPECT_FALSE(sales->branch().has_value());
    // Popping shows the menu again, so the financial card can be found and tapped.
    stack.pop();
    tap(stack.findChild<QWidget*>(QStringLiteral("financialReportCard")));
    auto* finance = qobject_cast<FinancialReportScreen*>(stack.top());
    ASSERT_NE(finance, nullptr);
    EXPECT_FALSE(finance->branch().has_value());
}

// The branch given to the menu is shown on the menu and reaches the financial report unchanged, as
// id 9.
TEST(ReportMenu, WithABranchShowsItsNameAndPassesIt)
{
    test::TempHome home;
    SignedInState::writeOwnerSignIn(4);
    Branch branch;
    branch.id = 9;
    branch.userId = 4;
    branch.name = QStringLiteral("Cabang Selatan");
    PageStack stack;
    stack.clearAndPush(new ReportMenuScreen(4, branch));
    stack.show();
    auto* name = stack.findChild<QLabel*>(QStringLiteral("reportBranchName"));
    ASSERT_NE(name, nullptr);
    // The full branch name is compared through the label's tooltip.
    EXPECT_EQ(name->toolTip(), QStringLiteral("Cabang Selatan"));
    tap(stack.findChild<QWidget*>(QStringLiteral("financialReportCard")));
    auto* finance = qobject_cast<FinancialReportScreen*>(stack.top());
    ASSERT_NE(finance, nullptr);
    EXPECT_EQ(finance->branch()->id, 9);
}

TEST(ReportMenu, TheFinancialReportNeedsFinanceView)
{
    test::TempHome home;
    // This permission list lacks `finance_view`, so `qa_finance` alone does not unlock the
    // financial card.
    SignedInState::writeEmployeeSignIn(QStringLiteral("qa_finance,qa_report"), QStringLiteral("Kasir"), 2);
    ReportMenuScreen withoutAccess(4, std::nullopt);
    // The cards are decided when the screen is built from the sign-in state of that moment, so no
    // page stack is needed here.
    EXPECT_EQ(withoutAccess.findChild<QWidget*>(QStringLiteral("financialReportCard")), nullptr);
    EXPECT_NE(withoutAccess.findChild<QWidget*>(QStringLiteral("salesReportCard")), nullptr);
    SignedInState::writeEmployeeSignIn(QStringLiteral("qa_report,finance_view"), QStringLiteral("Kasir"), 2);
    ReportMenuScreen withAccess(4, std::nullopt);
    EXPECT_NE(withAccess.findChild<QWidget*>(QStringLiteral("financialReportCard")), nullptr);
}

// Needs no temporary home or sign-in state.
TEST(AboutScreen, ShowsTheFixedVersionAndTheWholeDescription)
{
    AboutScreen about;
    EXPECT_EQ(about.findChild<QLabel*>(QStringLiteral("aboutVersion"))->text(), QStringLiteral("Versi 1.0.0"));
    EXPECT_EQ(about.title(), QStringLiteral("Tentang Aplikasi"));
    EXPECT_FALSE(about.findChild<QLabel*>(QStringLiteral("aboutLogo"))->pixmap().isNull())
        << "the logo asset is linked in";

    // A real size and an exposed window give the labels their laid-out widths, which the wrapping
    // check depends on.
    about.resize(1280, 800);
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    const auto* description = about.findChild<QLabel*>(QStringLiteral("aboutDescription"));
    // A label at least as tall as its text needs at its own width keeps its last wrapped line.
    EXPECT_GE(description->height(), description->heightForWidth(description->width())) << "no wrapped line is cut";
}

} // namespace
