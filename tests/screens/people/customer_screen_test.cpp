// The customers tab: loads and their order, search and chips, add, edit, delete against the local back
// end, and the loyalty point settings.
#include "customer_fixture.h"

#include "services/api_config.h"
#include "services/api_service.h"
#include "support/local_backend.h"
#include "utils/preferences.h"
#include "widgets/dialogs.h"
#include "support/screen_hooks.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

namespace {

using namespace customer_test;
using Button = CustomerCardDelegate::Button;
using Data = CustomerScreen::AccountAndCustomers;

// Keeps the names in list order, so a check also proves the order, such as {"Budi Santoso", "Andi
// Wijaya"} after a search.
std::vector<QString> names(const std::vector<Customer>& customers)
{
    std::vector<QString> result;
    for (const Customer& c : customers) result.push_back(c.name);
    return result;
}

// ---- Loads ----------------------------------------------------------------------------------

TEST_F(CustomerFixture, LoadsOnCreationAndWhenTheTabTurnsVisibleSettingsFirst)
{
    // Each fetch the screen makes is recorded as a call. The test answers or fails those calls
    // later, in any order it chooses.
    ControlledFetch fetch;
    // Lets each recorded call hold the settings the screen had at the moment it fetched. While
    // screen is null, default settings are given.
    auto settingsNow = [this] { return screen ? screen->loyaltySettings() : LoyaltySettings{}; };
    // Created on its own tab: the creation's load and the visible tab's load.
    screen = new CustomerScreen(1, true, fetch.fetch(settingsNow), window.get());
    // Being created counts as one load, and being created on the visible tab counts as a second
    // one, so there are two loads and two fetches.
    EXPECT_EQ(screen->loadCount(), 2);
    EXPECT_EQ(fetch.calls.size(), 2u);

    screen->setTabVisible(false);
    // Saved while the tab is hidden. The load that runs when the tab shows again must already
    // carry {true, 5000, 250} in its fetch, which proves the settings are read before the fetch.
    saveLoyaltySettings(1, {true, 5000, 250});
    screen->setTabVisible(true);
    screen->setTabVisible(true); // no change: no load
    ASSERT_EQ(fetch.calls.size(), 3u);
    EXPECT_EQ(fetch.calls[2].settingsWhenCalled, (LoyaltySettings{true, 5000, 250}));

    // Created on another tab: one load, none more until the tab shows.
    ControlledFetch hidden;
    // Created hidden, it loads once, and setTabVisible(true) then adds the second load.
    auto* other = new CustomerScreen(1, false, hidden.fetch(), window.get());
    EXPECT_EQ(other->loadCount(), 1);
    other->setTabVisible(true);
    EXPECT_EQ(other->loadCount(), 2);
}

TEST_F(CustomerFixture, OnlyTheNewestLoadAppliesAndAFailedOneKeepsTheList)
{
    ControlledFetch fetch;
    screen = new CustomerScreen(1, false, fetch.fetch(), window.get());
    window->layout()->addWidget(screen);
    ASSERT_EQ(fetch.calls.size(), 1u);
    // The first load is answered and allowed to finish, so the two loads below start from a
    // settled screen.
    ControlledFetch::answer(fetch.calls[0],
                            {std::nullopt, {customerOf(1, QStringLiteral("Budi"), QStringLiteral("0812"), true)}});
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading(); }));

    hooks(screen)._loadData();
    hooks(screen)._loadData();
    ASSERT_EQ(fetch.calls.size(), 3u);
    // The newer call (index 2) is answered first, and the older one (index 1) is answered after it
    // finishes.
    ControlledFetch::answer(fetch.calls[2],
                            {std::nullopt, {customerOf(3, QStringLiteral("Baru"), QStringLiteral("1"), false)}});
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading(); }));
    ControlledFetch::answer(fetch.calls[1],
                            {std::nullopt, {customerOf(2, QStringLiteral("Lama"), QStringLiteral("2"), false)}});
    // Gives the stale answer time to land. "Lama" must not replace "Baru".
    test::processEvents(std::chrono::milliseconds(100));
    EXPECT_EQ(names(screen->customers()), std::vector<QString>{"Baru"});

    hooks(screen)._loadData();
    // A failed load ends loading and shows its message, but it keeps the last good list and leaves
    // the list visible instead of the empty state.
    ControlledFetch::fail(fetch.calls[3], "server mati");
    ASSERT_TRUE(waitForSnack(QStringLiteral("server mati")));
    EXPECT_FALSE(screen->isLoading());
    EXPECT_EQ(names(screen->filteredCustomers()), std::vector<QString>{"Baru"});
    EXPECT_TRUE(find("customerList")->isVisible());
}

TEST_F(CustomerFixture, SearchWaitsForTypingToStopChipsAndClearApplyAtOnce)
{
    open(fixedFetch({customerOf(1, QStringLiteral("Budi Santoso"), QStringLiteral("081234"), true, 120),
                     customerOf(2, QStringLiteral("Siti Aminah"), QStringLiteral("081399"), true, 45),
                     customerOf(3, QStringLiteral("Andi Wijaya"), QStringLiteral("081277"), false)}));
    auto* search = find<QLineEdit>("customerSearch");
    // The filter is delayed, so straight after typing all 3 still show. Afterwards "0812" matches
    // 081234 and 081277 but not 081399, and the order is kept.
    QTest::keyClicks(search, "0812");
    EXPECT_EQ(screen->filteredCustomers().size(), 3u); // not yet
    ASSERT_TRUE(waitFor([&] { return screen->filteredCustomers().size() == 2; }));
    EXPECT_EQ(names(screen->filteredCustomers()), (std::vector<QString>{"Budi Santoso", "Andi Wijaya"}));

    // Chips apply without the delay. Of the two matches, only Budi is a member.
    click(find("chipMember"));
    EXPECT_EQ(names(screen->filteredCustomers()), std::vector<QString>{"Budi Santoso"});

    // The search becomes "08129", which no phone contains, so the empty state shows the not-found
    // title.
    QTest::keyClicks(search, "9");
    ASSERT_TRUE(waitFor([&] { return screen->filteredCustomers().empty(); }));
    EXPECT_TRUE(find("customerEmptyState")->isVisible());
    EXPECT_EQ(find<QLabel>("customerEmptyTitle")->text(), "Pelanggan tidak ditemukan");

    // The clear action sits inside the search field and is visible while it holds text. Clearing
    // applies at once, and the member chip still holds, leaving Budi and Siti.
    QAction* clear = search->findChild<QAction*>(QStringLiteral("customerSearchClear"));
    ASSERT_TRUE(clear && clear->isVisible());
    clear->trigger();
    EXPECT_EQ(search->text(), QString());
    EXPECT_EQ(names(screen->filteredCustomers()), (std::vector<QString>{"Budi Santoso", "Siti Aminah"}));
    // Waits out the delay to show that no earlier typed search runs late and undoes the clear.
    test::processEvents(std::chrono::milliseconds(500)); // no delayed search left to run
    EXPECT_EQ(screen->filteredCustomers().size(), 2u);

    click(find("chipNonMember"));
    click(find("chipAll"));
    EXPECT_EQ(screen->filteredCustomers().size(), 3u);
}

TEST_F(CustomerFixture, InfoButtonOnlyOnMembersWhilePointsAreOn)
{
    open(fixedFetch({customerOf(1, QStringLiteral("Budi"), QStringLiteral("0812"), true, 25),
                     customerOf(2, QStringLiteral("Andi"), QStringLiteral("0813"), false)}));
    // Points are off by default, so even a member has no info button. clickCardButton gives false
    // when the button is absent.
    EXPECT_FALSE(clickCardButton(QStringLiteral("Budi"), Button::Info));
    saveLoyaltySettings(1, {true, 10000, 100});
    // Hiding and showing the tab reloads, and that load reads the settings just saved.
    screen->setTabVisible(false);
    screen->setTabVisible(true);
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading(); }));
    EXPECT_FALSE(clickCardButton(QStringLiteral("Andi"), Button::Info));
    ASSERT_TRUE(clickCardButton(QStringLiteral("Budi"), Button::Info));
    QWidget* info = nullptr;
    ASSERT_TRUE(waitFor([&] { return (info = shown("pointInfoDialog")) != nullptr; }));
    EXPECT_EQ(inDialog<QLabel>(info, "pointInfoBalance")->text(), "25 Poin");
    // Redeem rate 100 from {true, 10000, 100}: 25 points × Rp 100 = Rp 2.500, written with a dot
    // between thousands.
    EXPECT_EQ(inDialog<QLabel>(info, "pointInfoEquivalent")->text(), "Setara dengan diskon Rp 2.500");
    click(inDialog(info, "pointInfoClose"));
    EXPECT_TRUE(waitFor([&] { return !shown("pointInfoDialog"); }));
}

// ---- Point settings -------------------------------------------------------------------------

class PointSettings : public CustomerFixture {
protected:
    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions
    // returning void. If the dialog is not shown it returns nullptr, and each caller asserts on
    // that.
    QWidget* openDialog()
    {
        click(find("pointSettingsButton"));
        QWidget* dialog = nullptr;
        EXPECT_TRUE(waitFor([&] { return (dialog = shown("pointSettingsDialog")) != nullptr; }));
        return dialog;
    }
};

TEST_F(PointSettings, SavesWhatTheFieldsSayAndRefusesZero)
{
    open(fixedFetch({}));
    QWidget* dialog = openDialog();
    ASSERT_TRUE(dialog);
    auto* enabled = inDialog<QCheckBox>(dialog, "pointsEnabledSwitch");
    auto* earn = inDialog<QLineEdit>(dialog, "earnRateField");
    auto* redeem = inDialog<QLineEdit>(dialog, "redeemRateField");
    EXPECT_FALSE(enabled->isChecked());
    EXPECT_EQ(earn->text(), "1000");
    EXPECT_EQ(redeem->text(), "100");

    // Typed letters and signs never reach the field.
    earn->clear();
    // The field keeps only digits, so "-2a5" becomes "25".
    QTest::keyClicks(earn, "-2a5");
    EXPECT_EQ(earn->text(), "25");
    // A redeem rate of 0 is refused. The dialog stays open and nothing is stored, so the store
    // still loads as the defaults.
    redeem->setText(QStringLiteral("0"));
    enabled->setChecked(true);
    click(inDialog(dialog, "pointSettingsSave"));
    EXPECT_TRUE(waitForSnack(QStringLiteral("Rasio poin minimal 1")));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(loadLoyaltySettings(1), LoyaltySettings{});

    redeem->clear();
    click(inDialog(dialog, "pointSettingsSave"));
    ASSERT_TRUE(waitForSnack(QStringLiteral("Sistem Poin diaktifkan ✨")));
    EXPECT_EQ(snackBar()->kind(), SnackBar::Success);
    EXPECT_EQ(loadLoyaltySettings(1), (LoyaltySettings{true, 25, 100}));
    EXPECT_EQ(screen->loyaltySettings(), (LoyaltySettings{true, 25, 100}));
    // The star button's pointsOn property follows the saved enabled flag, both here and after
    // turning points off below.
    EXPECT_TRUE(find("pointSettingsButton")->property("pointsOn").toBool());

    dialog = openDialog();
    ASSERT_TRUE(dialog);
    inDialog<QCheckBox>(dialog, "pointsEnabledSwitch")->setChecked(false);
    click(inDialog(dialog, "pointSettingsSave"));
    ASSERT_TRUE(waitForSnack(QStringLiteral("Sistem Poin dinonaktifkan")));
    EXPECT_FALSE(find("pointSettingsButton")->property("pointsOn").toBool());
}

TEST_F(PointSettings, AFailedWriteIsShownAndTheDialogStays)
{
    open(fixedFetch({}));
    QWidget* dialog = openDialog();
    ASSERT_TRUE(dialog);
    // The file replaced by a folder: unlike a read-only file, this stops root too.
    ASSERT_TRUE(QFile::remove(Preferences::filePath()));
    ASSERT_TRUE(QDir().mkpath(Preferences::filePath()));
    // Writing to a path that is a folder fails. The screen must then keep its old settings, leave
    // the dialog open and leave the star off. Only the kind of snack is checked, not its text.
    inDialog<QCheckBox>(dialog, "pointsEnabledSwitch")->setChecked(true);
    click(inDialog(dialog, "pointSettingsSave"));
    ASSERT_TRUE(waitFor([&] { return snackBar() && snackBar()->kind() == SnackBar::Error; }));
    EXPECT_EQ(snackBar()->kind(), SnackBar::Error);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(screen->loyaltySettings(), LoyaltySettings{});
    EXPECT_FALSE(find("pointSettingsButton")->property("pointsOn").toBool());
}

// A store that cannot be read is said at once instead of quietly turning points off.
TEST_F(PointSettings, AnUnreadableStoreIsShownWhenTheScreenLoads)
{
    ASSERT_TRUE(QFile::remove(Preferences::filePath()));
    ASSERT_TRUE(QDir().mkpath(Preferences::filePath()));
    open(fixedFetch({}));
    ASSERT_TRUE(waitFor([&] { return snackBar() && snackBar()->kind() == SnackBar::Error; }));
    EXPECT_EQ(snackBar()->kind(), SnackBar::Error);
    // The failure at load is only reported. The folder standing in the file's place is left as it
    // was.
    EXPECT_TRUE(QFileInfo(Preferences::filePath()).isDir()) << "nothing was written over it";
}

TEST_F(PointSettings, WithoutTheirPermissionTheStarOpensNothing)
{
    // Signs in as an employee whose permission list is only "dash_view,pos_access".
    SignedInState::writeEmployeeSignIn(QStringLiteral("dash_view,pos_access"), QStringLiteral("Kasir"), 2);
    saveLoyaltySettings(1, {true, 1000, 100});
    open(fixedFetch({}));
    EXPECT_FALSE(screen->canEditPointSettings());
    // The star still shows that points are on, since that comes from the stored settings, but
    // clicking it must open no dialog.
    EXPECT_TRUE(find("pointSettingsButton")->property("pointsOn").toBool());
    click(find("pointSettingsButton"));
    test::processEvents(std::chrono::milliseconds(100));
    EXPECT_EQ(shown("pointSettingsDialog"), nullptr);
}

// ---- Against the local back end -------------------------------------------------------------

class CustomerBackend : public CustomerFixture {
protected:
    void SetUp() override
    {
        CustomerFixture::SetUp();
        // Each test gets its own local back end. The API is pointed at it, an owner is created and
        // signed in, and one member, Budi with 120 points, is stored.
        backend = std::make_unique<test::LocalBackend>();
        setApiBaseAddress(backend->baseAddress());
        User owner;
        owner.accountName = QStringLiteral("Pemilik");
        owner.email = QStringLiteral("pemilik@example.test");
        owner.restaurantName = QStringLiteral("Warung Sedap");
        userId = *test::await(ApiService::createUser(owner)).id;
        SignedInState::writeOwnerSignIn(userId);
        Customer member = customerOf(0, QStringLiteral("Budi Santoso"), QStringLiteral("081300000001"), true, 120);
        // The id is cleared so the back end assigns one, and the stored row comes back in budi.
        member.id.reset();
        member.userId = userId;
        budi = test::await(ApiService::createCustomer(member));
    }

    void TearDown() override
    {
        // The base address is reset after the fixture's teardown so that later tests do not reach
        // this test's back end.
        CustomerFixture::TearDown();
        setApiBaseAddress(QString());
    }

    CustomerScreen* openReal()
    {
        // This constructor takes no fetch, so the screen loads through the real API. The wait also
        // needs Budi in the list, not only the end of loading.
        auto* widget = new CustomerScreen(userId, true, window.get());
        window->layout()->addWidget(widget);
        screen = widget;
        EXPECT_TRUE(waitFor([widget] { return !widget->isLoading() && !widget->customers().empty(); }));
        return widget;
    }

    // Reads straight from the back end, so checks see what was really stored and not what the
    // screen shows.
    std::vector<Customer> stored() const { return test::await(ApiService::getCustomersByUserId(userId)); }

    void chooseFromMenu(const QString& name, const char* action)
    {
        ASSERT_TRUE(clickCardButton(name, Button::Menu));
        QMenu* menu = nullptr;
        ASSERT_TRUE(waitFor([&] { return (menu = shown<QMenu>("customerMenu")) != nullptr; }));
        // The action is found by object name and triggered directly, so the menu is closed here
        // instead of by a click.
        menu->findChild<QAction*>(QString::fromLatin1(action))->trigger();
        menu->close();
    }

    std::unique_ptr<test::LocalBackend> backend;
    int userId = 0;
    Customer budi;
};

TEST_F(CustomerBackend, AddSendsTrimmedTextsAndNoPoints)
{
    openReal();
    EXPECT_EQ(screen->account()->restaurantName, "Warung Sedap");
    click(find("addCustomerButton"));
    QWidget* dialog = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dialog = shown("customerDialog")) != nullptr; }));
    // A name made only of spaces counts as empty once trimmed, so the save is refused and the
    // dialog stays.
    QTest::keyClicks(inDialog(dialog, "customerNameField"), "   ");
    QTest::keyClicks(inDialog(dialog, "customerPhoneField"), " 0813 ");
    click(inDialog(dialog, "customerSave"));
    ASSERT_TRUE(waitForSnack(QStringLiteral("Semua kolom harus diisi!")));
    EXPECT_TRUE(dialog->isVisible());

    inDialog<QLineEdit>(dialog, "customerNameField")->setText(QStringLiteral("  Rina Wati "));
    inDialog<QLineEdit>(dialog, "customerPhoneField")->setText(QStringLiteral(" 081300000001 "));
    // Clicking the row, not only the switch, turns member on.
    QTest::mouseClick(inDialog(dialog, "customerMemberRow"), Qt::LeftButton);
    ASSERT_TRUE(inDialog<QCheckBox>(dialog, "customerMemberSwitch")->isChecked());
    click(inDialog(dialog, "customerSave"));
    // " 081300000001 " matches Budi's number once trimmed, so this member is refused.
    ASSERT_TRUE(waitForSnack(QStringLiteral("Nomor WhatsApp sudah dipakai member lain")));

    // Only the outer spaces are trimmed. "0813 555" keeps its inner space, and the new row starts
    // at 0 points.
    inDialog<QLineEdit>(dialog, "customerPhoneField")->setText(QStringLiteral(" 0813 555 "));
    click(inDialog(dialog, "customerSave"));
    ASSERT_TRUE(waitForSnack(QStringLiteral("Pelanggan berhasil ditambahkan 🎉")));
    EXPECT_TRUE(waitFor([&] { return screen->customers().size() == 2; }));
    const std::vector<Customer> rows = stored();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].name, "Rina Wati");
    EXPECT_EQ(rows[1].phone, "0813 555");
    EXPECT_TRUE(rows[1].isMember);
    EXPECT_EQ(rows[1].points, 0);
}

TEST_F(CustomerBackend, AnEditKeepsPointsEarnedAtTheCashierMeanwhile)
{
    openReal();
    chooseFromMenu(QStringLiteral("Budi Santoso"), "menuEdit");
    QWidget* dialog = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dialog = shown("customerDialog")) != nullptr; }));
    EXPECT_EQ(inDialog<QLineEdit>(dialog, "customerNameField")->text(), "Budi Santoso");
    EXPECT_TRUE(inDialog<QCheckBox>(dialog, "customerMemberSwitch")->isChecked());

    // A sale at the cashier while the dialog is open.
    test::await(ApiService::updateCustomer(budi.copyWith(175)));
    inDialog<QLineEdit>(dialog, "customerNameField")->setText(QStringLiteral("Budi S."));
    click(inDialog(dialog, "customerSave"));
    ASSERT_TRUE(waitForSnack(QStringLiteral("Pelanggan berhasil diupdate 👍")));
    const std::vector<Customer> rows = stored();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "Budi S.");
    EXPECT_EQ(rows[0].points, 175);
    EXPECT_EQ(rows[0].createdAt, budi.createdAt);
    EXPECT_TRUE(waitFor([&] { return screen->customers().size() == 1 && screen->customers()[0].points == 175; }));
}

TEST_F(CustomerBackend, DeleteAsksFirstAndBatalSendsNothing)
{
    openReal();
    chooseFromMenu(QStringLiteral("Budi Santoso"), "menuDelete");
    QWidget* confirm = nullptr;
    ASSERT_TRUE(waitFor([&] { return (confirm = shown("confirmDialog")) != nullptr; }));
    // Cancelling the confirm sends nothing, and after 200 ms the row is still stored.
    click(inDialog(confirm, "cancelButton"));
    test::processEvents(std::chrono::milliseconds(200));
    EXPECT_EQ(stored().size(), 1u);

    chooseFromMenu(QStringLiteral("Budi Santoso"), "menuDelete");
    ASSERT_TRUE(waitFor([&] { return (confirm = shown("confirmDialog")) != nullptr; }));
    click(inDialog(confirm, "confirmButton"));
    ASSERT_TRUE(waitForSnack(QStringLiteral("Pelanggan berhasil dihapus 🗑️")));
    EXPECT_TRUE(stored().empty());
    EXPECT_TRUE(waitFor([&] { return screen->customers().empty(); }));
    // An empty list with no search gives a different title than the "not found" title from
    // searching.
    EXPECT_EQ(find<QLabel>("customerEmptyTitle")->text(), "Belum Ada Pelanggan");
}

} // namespace
