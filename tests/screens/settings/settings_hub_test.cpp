// The settings hub: its pages per permission, the profile card of owner and employee, the way out
// when the account cannot be loaded, the entries it opens and the logout's keys.
#include "screens/admin/branch_screen.h"
#include "screens/home/home_fixture.h"
#include "screens/settings/info_screens.h"
#include "screens/orders/table_management_screen.h"
#include "screens/printing/printer_settings_screen.h"
#include "screens/settings/settings_screen.h"
#include "screens/signin/login_screen.h"
#include "utils/preferences.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using home_test::waitFor;

namespace {

// Opens the settings hub alone on the page stack and reads its widgets by object name. hub is a
// QPointer, so it turns null once the stack deletes the page, which the logout test checks before
// each use.
class SettingsHubTest : public home_test::HomeFixture {
protected:
    // The hub alone, as a page of its own on the stack.
    SettingsScreen* openHub(int account)
    {
        auto* page = new Page(QStringLiteral("Settings"));
        // The layout and the hub are children of the page body, so clearing the stack deletes them
        // with the page.
        auto* layout = new QVBoxLayout(page->body());
        hub = new SettingsScreen(account, page->body());
        layout->addWidget(hub);
        // clearAndPush drops every other page, leaving the hub's page as the only one.
        window->clearAndPush(page);
        // EXPECT rather than ASSERT because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(waitFor([this] { return !hub->isLoading(); }));
        return hub;
    }

    // Makes a "Kasir" role with the given permission text for the fixture's account, then an
    // active employee under it with PIN "1234" and no email; answers the employee id.
    int createEmployee(const QString& name, const QString& permissions)
    {
        Json role = Json::object();
        role["user_id"] = userId;
        role["name"] = "Kasir";
        role["description"] = "";
        role["permissions"] = permissions.toStdString();
        role["is_active"] = 1;
        const int roleId = test::await(ApiService::createRole(role));
        Json employee = Json::object();
        employee["user_id"] = userId;
        employee["name"] = name.toStdString();
        employee["email"] = nullptr;
        employee["role_id"] = roleId;
        employee["pin"] = "1234";
        employee["is_active"] = 1;
        return test::await(ApiService::createEmployee(employee));
    }

    QString text(const char* name) const
    {
        auto* label = hub->findChild<QLabel*>(QString::fromLatin1(name));
        return label ? label->text() : QStringLiteral("<none>");
    }
    bool has(const char* name) const { return hub->findChild<QWidget*>(QString::fromLatin1(name)) != nullptr; }

    QPointer<SettingsScreen> hub;
};

TEST_F(SettingsHubTest, FullAccessShowsEverySectionAndTheAccount)
{
    // With the owner signed in and branch 7 active, every section shows, and the branch line puts
    // "Cabang: " before the branch name.
    SignedInState::writeOwnerSignIn(userId);
    BranchProvider::setActiveBranch(7, QStringLiteral("Cabang Tujuh"));
    openHub(userId);
    const User owner = *test::await(ApiService::getUserById(userId));
    for (const char* name : {"sectionProduct", "sectionDisplay", "sectionBusiness", "sectionPayment", "sectionStaff",
                             "sectionSystem", "sectionInfo", "entryEditProfile", "entryResetData", "logoutButton"})
        EXPECT_TRUE(has(name)) << name;
    EXPECT_EQ(text("profileName"), owner.accountName);
    EXPECT_EQ(text("profileSecondLine"), owner.email);
    EXPECT_EQ(text("profileRestaurant"), owner.restaurantName);
    EXPECT_EQ(text("profileBranch"), QStringLiteral("Cabang: Cabang Tujuh"));
}

TEST_F(SettingsHubTest, StaffAloneAndTheReducedPage)
{
    // An employee holding only set_staff gets the staff section without Edit Profil; the card
    // shows the employee's name and the role name instead of the email.
    const int employee = createEmployee(QStringLiteral("Sari"), QStringLiteral("set_staff"));
    SignedInState::setUserId(userId);
    SignedInState::writeEmployeeSignIn(QStringLiteral("set_staff"), QStringLiteral("Kasir"), employee);
    openHub(userId);
    EXPECT_TRUE(has("sectionStaff"));
    EXPECT_TRUE(has("entryRoles"));
    EXPECT_TRUE(has("entryEmployees"));
    EXPECT_FALSE(has("entryEditProfile"));
    EXPECT_FALSE(has("sectionSystem"));
    EXPECT_TRUE(has("sectionInfo"));
    EXPECT_EQ(text("profileName"), QStringLiteral("Sari"));
    EXPECT_EQ(text("profileSecondLine"), QStringLiteral("Kasir"));

    // No settings key: the profile card (without phone and branch line) and the logout only.
    SignedInState::writeEmployeeSignIn(QStringLiteral("dash_view,pos_access"), QString(), employee);
    SignedInState::removeRoleName();
    // reload reads the sign-in state again without opening a new hub.
    test::await(hub->reload());
    ASSERT_TRUE(has("settingsReducedPage"));
    EXPECT_FALSE(has("sectionInfo"));
    EXPECT_FALSE(has("profileBranch"));
    EXPECT_TRUE(has("logoutButton"));
    EXPECT_EQ(text("profileSecondLine"), QStringLiteral("Karyawan"));
}

TEST_F(SettingsHubTest, AnEmployeeWhoseLookUpFailsShowsTheAccount)
{
    SignedInState::setUserId(userId);
    // Employee 987654 is never created, so the look-up fails and the card falls back to the owner
    // account.
    SignedInState::writeEmployeeSignIn(QStringLiteral("set_system"), QStringLiteral("Kasir"), 987654);
    openHub(userId);
    const User owner = *test::await(ApiService::getUserById(userId));
    EXPECT_EQ(text("profileName"), owner.accountName);
    EXPECT_EQ(text("profileSecondLine"), owner.email);
    EXPECT_TRUE(has("entryPrinterSettings"));
    // set_system shows the printer entry but not the reset, which needs full access.
    EXPECT_FALSE(has("entryResetData"));
}

TEST_F(SettingsHubTest, AFailedFirstLoadOffersRetryAndLogout)
{
    SignedInState::writeOwnerSignIn(userId);
    // userId + 1000 names no account, so the first load fails.
    openHub(userId + 1000);
    ASSERT_TRUE(has("settingsLoadError")) << "an unknown account";
    EXPECT_TRUE(has("settingsRetry"));
    EXPECT_TRUE(has("logoutButton"));

    // With the back end stopped, a reload fails again and the message names the unreachable
    // server.
    backend->stop();
    test::await(hub->reload());
    ASSERT_TRUE(has("settingsLoadError")) << "the back end is down";
    EXPECT_EQ(text("settingsLoadErrorText"), QStringLiteral("Server tidak dapat dihubungi"));
}

TEST_F(SettingsHubTest, EntriesOpenTheirScreensWithTheAccount)
{
    SignedInState::writeOwnerSignIn(userId);
    openHub(userId);
    click(hub->findChild<QWidget*>(QStringLiteral("entryTables")));
    ASSERT_NE(top<TableManagementScreen>(), nullptr);
    // Without an active branch the tables screen gets branch id 0.
    EXPECT_EQ(top<TableManagementScreen>()->branchId(), 0) << "no active branch";
    window->pop();

    click(hub->findChild<QWidget*>(QStringLiteral("entryBranches")));
    ASSERT_NE(top<BranchScreen>(), nullptr);
    EXPECT_EQ(top<BranchScreen>()->userId(), userId);
    // The branch changes while the branch screen is on top; the hub's branch line follows only
    // after the pop, so it is awaited.
    BranchProvider::setActiveBranch(5, QStringLiteral("Cabang Lima"));
    window->pop();
    ASSERT_TRUE(waitFor([&] { return text("profileBranch") == QStringLiteral("Cabang: Cabang Lima"); }));

    click(hub->findChild<QWidget*>(QStringLiteral("entryTerms")));
    EXPECT_NE(top<TermsConditionsScreen>(), nullptr);
    window->pop();
    click(hub->findChild<QWidget*>(QStringLiteral("entryPrinterSettings")));
    EXPECT_NE(top<PrinterSettingsScreen>(), nullptr);
}

TEST_F(SettingsHubTest, LogoutAsksThenForgetsWhoWorkedButKeepsTheAccount)
{
    const int employee = createEmployee(QStringLiteral("Sari"), QStringLiteral("set_staff"));
    SignedInState::setUserId(userId);
    SignedInState::writeEmployeeSignIn(QStringLiteral("set_staff"), QStringLiteral("Kasir"), employee);
    BranchProvider::setActiveBranch(3, QStringLiteral("Cabang Tiga"));
    openHub(userId);

    click(hub->findChild<QWidget*>(QStringLiteral("logoutButton")));
    ASSERT_TRUE(waitFor([&] { return hub->findChild<QDialog*>(QStringLiteral("confirmDialog")) != nullptr; }));
    click(hub->findChild<QDialog*>(QStringLiteral("confirmDialog"))
              ->findChild<QPushButton*>(QStringLiteral("cancelButton")));
    // A short event pass lets any handling of the cancel run before the state is checked.
    test::processEvents(std::chrono::milliseconds(50));
    EXPECT_EQ(SignedInState::employeeId(), employee);
    EXPECT_EQ(SignedInState::userPermissions(), QStringLiteral("set_staff"));
    EXPECT_TRUE(BranchProvider::activeBranchId.has_value());

    // Waiting for the first dialog to close keeps the next wait from finding the old one.
    ASSERT_TRUE(waitFor([&] { return hub->findChild<QDialog*>(QStringLiteral("confirmDialog")) == nullptr; }));
    click(hub->findChild<QWidget*>(QStringLiteral("logoutButton")));
    // hub is checked first because the hub may already be deleted while waiting.
    ASSERT_TRUE(waitFor([&] { return hub && hub->findChild<QDialog*>(QStringLiteral("confirmDialog")) != nullptr; }));
    click(hub->findChild<QDialog*>(QStringLiteral("confirmDialog"))
              ->findChild<QPushButton*>(QStringLiteral("confirmButton")));
    ASSERT_TRUE(waitFor([&] { return top<LoginScreen>() != nullptr; }));
    EXPECT_EQ(window->depth(), 1);
    EXPECT_FALSE(Preferences::containsKey(SignedInState::employeeIdKey));
    EXPECT_FALSE(Preferences::containsKey(SignedInState::userPermissionsKey));
    EXPECT_FALSE(Preferences::containsKey(SignedInState::roleNameKey));
    EXPECT_EQ(SignedInState::userId(), userId);
    EXPECT_FALSE(BranchProvider::activeBranchId.has_value());
    EXPECT_FALSE(BranchProvider::activeBranchName.has_value());
}

} // namespace
