/*
 * Table tests of dashboardAccess, which turns a stored permission text into the home screen's
 * flags. Each case lists the expected value of every flag. Further tests check anyQuickAction and
 * the customer tab and point settings flags.
 */
#include "utils/dashboard_access.h"

#include <gtest/gtest.h>

namespace {

// financeView defaults to false, so cases that list nine flags after the text leave it false; only
// cases listing ten set it.
struct AccessCase {
    const char* stored;
    bool dashboard, profit, cashierTab, quickCashier, quickTable, quickFinance, quickReport, branchChip,
        openTransaction, financeView = false;
};
class HomeAccess : public ::testing::TestWithParam<AccessCase> {};

TEST_P(HomeAccess, FollowsTheStoredPermissionText)
{
    const AccessCase& c = GetParam();
    const DashboardAccess a = dashboardAccess(QString::fromUtf8(c.stored));
    EXPECT_EQ(a.dashboard, c.dashboard);
    EXPECT_EQ(a.profit, c.profit);
    EXPECT_EQ(a.cashierTab, c.cashierTab);
    EXPECT_EQ(a.quickCashier, c.quickCashier);
    EXPECT_EQ(a.quickTable, c.quickTable);
    EXPECT_EQ(a.quickFinance, c.quickFinance);
    EXPECT_EQ(a.quickReport, c.quickReport);
    EXPECT_EQ(a.branchChip, c.branchChip);
    EXPECT_EQ(a.openTransaction, c.openTransaction);
    EXPECT_EQ(a.financeView, c.financeView);
}

// "ALL" grants every flag only when exact and untrimmed. Entries are not trimmed, so "dash_view,
// pos_access" loses pos_access. quickCashier needs both qa_order and pos_access, as the second and
// third "dash_view" rows show. quickFinance likewise needs finance_view beside qa_finance.
INSTANTIATE_TEST_SUITE_P(
    Permissions, HomeAccess,
    ::testing::Values(
        AccessCase{"ALL", true, true, true, true, true, true, true, true, true, true},
        AccessCase{"all", false, false, false, false, false, false, false, false, false},
        AccessCase{" ALL", false, false, false, false, false, false, false, false, false},
        AccessCase{"", false, false, false, false, false, false, false, false, false},
        AccessCase{"dash_view,qa_order", true, false, false, false, false, false, false, false, false},
        AccessCase{"dash_view,qa_order,pos_access", true, false, true, true, false, false, false, false, false},
        AccessCase{"dash_view, pos_access", true, false, false, false, false, false, false, false, false},
        AccessCase{"pos_access", false, false, true, false, false, false, false, false, false},
        // The finance action needs "finance_view" too.
        AccessCase{"qa_table,qa_finance,qa_report,set_business", false, false, false, false, true, false, true, true,
                   false},
        AccessCase{"qa_finance,finance_view", false, false, false, false, false, true, false, false, false, true},
        AccessCase{"finance_view", false, false, false, false, false, false, false, false, false, true},
        AccessCase{"dash_view,dash_profit,trx_view", true, true, false, false, false, false, false, false, true}));

// qa_order alone yields no quick action, because quick cashier also needs pos_access; qa_report is
// enough on its own.
TEST(HomeAccess, QuickActionCardOnlyWithSomeAction)
{
    EXPECT_FALSE(dashboardAccess(QStringLiteral("dash_view,qa_order")).anyQuickAction());
    EXPECT_TRUE(dashboardAccess(QStringLiteral("dash_view,qa_report")).anyQuickAction());
}

struct CustomerAccessCase {
    const char* stored;
    bool customersTab, pointSettings;
};
class CustomerAccess : public ::testing::TestWithParam<CustomerAccessCase> {};

// Phone numbers, deletes and point rates are not for everyone who signs in with a PIN.
TEST_P(CustomerAccess, TabNeedsPosAccessAndPointSettingsNeedSetPayment)
{
    const CustomerAccessCase& c = GetParam();
    const DashboardAccess a = dashboardAccess(QString::fromUtf8(c.stored));
    EXPECT_EQ(a.customersTab, c.customersTab);
    EXPECT_EQ(a.pointSettings, c.pointSettings);
}

// customersTab follows pos_access and pointSettings follows set_payment, each independently of the
// other; "ALL" grants both.
INSTANTIATE_TEST_SUITE_P(Permissions, CustomerAccess,
                         ::testing::Values(CustomerAccessCase{"ALL", true, true},
                                           CustomerAccessCase{"pos_access", true, false},
                                           CustomerAccessCase{"pos_access,set_payment", true, true},
                                           CustomerAccessCase{"set_payment", false, true},
                                           CustomerAccessCase{"", false, false}));

} // namespace
