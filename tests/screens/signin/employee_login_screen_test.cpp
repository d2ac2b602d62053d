// The employee list and the PIN page against the local back end: the active filter, employees
// without a PIN, the PIN check, what a correct PIN stores, and the owner link.
#include "screens/signin/employee_login_screen.h"
#include "screens/home/home_screen.h"
#include "screens/signin/login_screen.h"
#include "screens/signin/pin_entry_screen.h"
#include "utils/signed_in_state.h"
#include "login_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

using screens_test::waitFor;

namespace {

// SetUp makes an owner, a "Kasir" role, and six employees: one inactive, one with PIN "0123", one
// with a null PIN, one with an empty PIN, one with a five-digit PIN, and one pointing at role
// 9999, for which no role is created here. The owner sign-in is written so that the app opens on
// the employee list.
class EmployeeLoginTest : public screens_test::SignInFixture {
protected:
    void SetUp() override
    {
        SignInFixture::SetUp();
        // uniqueEmail gives a new address on each run, so the owner record does not collide with
        // one made earlier.
        userId = createAccountRecord(screens_test::uniqueEmail("pinowner"));
        kasir = createRole(userId, "Kasir", "qa_order,pos_access");
        createEmployee(userId, "Andi Nonaktif", kasir, QStringLiteral("1111"), false);
        citra = createEmployee(userId, "Citra", kasir, QStringLiteral("0123"));
        createEmployee(userId, "Dodi Tanpa PIN", kasir, std::nullopt);
        createEmployee(userId, "Eka PIN Kosong", kasir, QString());
        createEmployee(userId, "Fajar Lima Digit", kasir, QStringLiteral("12345"));
        gilang = createEmployee(userId, "Gilang Tanpa Peran", 9999, QStringLiteral("4321"));
        SignedInState::writeOwnerSignIn(userId);
    }

    EmployeeLoginScreen* openList()
    {
        openApp(userId);
        auto* list = topAs<EmployeeLoginScreen>();
        // EXPECT rather than ASSERT, since a fatal assertion cannot sit in a function returning a
        // value; the wait runs only when the list was found.
        EXPECT_NE(list, nullptr);
        if (list) {
            EXPECT_TRUE(waitFor([list] { return !list->isLoading(); }));
        }
        return list;
    }

    void pick(EmployeeLoginScreen* list, const QString& name)
    {
        auto* picker = find<QComboBox>(list, "employeePicker");
        const int index = picker->findText(name);
        ASSERT_GE(index, 0) << name.toStdString();
        picker->setCurrentIndex(index);
        // setCurrentIndex alone does not emit activated, which Qt sends only on user interaction,
        // so the signal is emitted by hand to act like a real choice.
        emit picker->activated(index);
    }

    PinEntryScreen* pickAndWaitForPin(EmployeeLoginScreen* list, const QString& name)
    {
        pick(list, name);
        EXPECT_TRUE(waitFor([this] { return topAs<PinEntryScreen>() != nullptr; }));
        return topAs<PinEntryScreen>();
    }

    void press(PinEntryScreen* pin, const QString& keys)
    {
        // Clicks the key named after each character, so "012" clicks key_0, key_1, then key_2.
        for (const QChar key : keys) click(find(pin, ("key_" + QString(key)).toLatin1().constData()));
    }

    int userId = 0;
    int kasir = 0;
    int citra = 0;
    int gilang = 0;
};

TEST_F(EmployeeLoginTest, ListsOnlyActiveEmployeesInOrder)
{
    auto* list = openList();
    ASSERT_NE(list, nullptr);
    auto* picker = find<QComboBox>(list, "employeePicker");
    EXPECT_TRUE(picker->isVisibleTo(list));
    QStringList names;
    for (int i = 0; i < picker->count(); ++i) names << picker->itemText(i);
    // The inactive Andi is left out; the rest keep their creation order, and nothing is
    // preselected (index -1).
    EXPECT_EQ(names,
              (QStringList{"Citra", "Dodi Tanpa PIN", "Eka PIN Kosong", "Fajar Lima Digit", "Gilang Tanpa Peran"}));
    EXPECT_EQ(picker->currentIndex(), -1);
}

TEST_F(EmployeeLoginTest, AccountWithoutActiveEmployeesShowsAnEmptyPicker)
{
    // userId + 1000 has no employees, so the list loads empty rather than showing an error.
    openApp(userId + 1000);
    auto* list = topAs<EmployeeLoginScreen>();
    ASSERT_TRUE(waitFor([list] { return !list->isLoading(); }));
    EXPECT_EQ(find<QComboBox>(list, "employeePicker")->count(), 0);
}

TEST_F(EmployeeLoginTest, EmployeeWithoutPinGetsTheMessage)
{
    auto* list = openList();
    for (const char* name : {"Dodi Tanpa PIN", "Eka PIN Kosong"}) {
        SCOPED_TRACE(name);
        // The earlier snack is dismissed so the wait cannot be met by the previous pick's message.
        if (auto* bar = snackBar()) bar->dismiss();
        pick(list, QString::fromUtf8(name));
        // A null PIN and an empty PIN get the same message, and the selection is dropped.
        EXPECT_TRUE(waitForSnack("Karyawan ini belum mengatur PIN di Pengaturan."));
        EXPECT_EQ(snackBar()->kind(), SnackBar::Error);
        EXPECT_FALSE(list->selectedEmployee());
        EXPECT_EQ(top(), list);
    }
}

TEST_F(EmployeeLoginTest, CorrectPinStoresTheRoleAndOpensTheHomeScreen)
{
    auto* list = openList();
    auto* pin = pickAndWaitForPin(list, "Citra");
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(find<QLabel>(pin, "pinTitle")->text(), QStringLiteral("Selamat Datang Citra"));

    press(pin, "012");
    EXPECT_EQ(pin->enteredPin(), QStringLiteral("012"));
    // After three digits pinDot2 is filled and pinDot3 is not, so the dots are counted from zero.
    EXPECT_TRUE(find(pin, "pinDot2")->property("filled").toBool());
    EXPECT_FALSE(find(pin, "pinDot3")->property("filled").toBool());
    // The fourth digit submits without any confirm key.
    press(pin, "3");

    ASSERT_TRUE(waitFor([this] { return topAs<DashboardScreen>() != nullptr; }));
    // The home screen replaces the whole stack, and the role's permissions, the role name and the
    // employee id are stored beside the kept account id.
    EXPECT_EQ(window->pageStack()->depth(), 1);
    EXPECT_EQ(SignedInState::userPermissions(), QStringLiteral("qa_order,pos_access"));
    EXPECT_EQ(SignedInState::roleName(), QStringLiteral("Kasir"));
    EXPECT_EQ(SignedInState::employeeId(), citra);
    EXPECT_EQ(SignedInState::userId(), userId);
}

TEST_F(EmployeeLoginTest, WrongPinEmptiesTheEntry)
{
    auto* list = openList();
    QPointer<PinEntryScreen> pin = pickAndWaitForPin(list, "Citra");
    ASSERT_TRUE(pin);
    press(pin, "0124");
    EXPECT_TRUE(waitForSnack("PIN Salah! Silakan coba lagi."));
    EXPECT_EQ(snackBar()->kind(), SnackBar::Error);
    EXPECT_EQ(pin->enteredPin(), QString());
    EXPECT_EQ(top(), pin.data());
    // A wrong PIN leaves the stored sign-in untouched, so the role name is still "Owner".
    EXPECT_EQ(SignedInState::roleName(), QStringLiteral("Owner"));

    // Backspace and clear work on the entry; backspace on nothing does nothing.
    click(find(pin, "key_backspace"));
    press(pin, "01");
    click(find(pin, "key_backspace"));
    EXPECT_EQ(pin->enteredPin(), QStringLiteral("0"));
    click(find(pin, "key_clear"));
    EXPECT_EQ(pin->enteredPin(), QString());
}

TEST_F(EmployeeLoginTest, FiveDigitPinNeverSignsIn)
{
    auto* list = openList();
    QPointer<PinEntryScreen> pin = pickAndWaitForPin(list, "Fajar Lima Digit");
    ASSERT_TRUE(pin);
    press(pin, "1234");
    EXPECT_TRUE(waitForSnack("PIN Salah! Silakan coba lagi."));
    // The fifth digit starts a new entry after the refused four.
    press(pin, "12345");
    EXPECT_EQ(pin->enteredPin(), QStringLiteral("5"));
    // The pause gives any late sign-in time to show; none does.
    test::processEvents(std::chrono::milliseconds(200));
    EXPECT_EQ(top(), pin.data());
    EXPECT_EQ(SignedInState::roleName(), QStringLiteral("Owner"));
}

TEST_F(EmployeeLoginTest, MissingRoleSignsInAsStaffWithoutPermissions)
{
    auto* list = openList();
    auto* pin = pickAndWaitForPin(list, "Gilang Tanpa Peran");
    ASSERT_NE(pin, nullptr);
    press(pin, "4321");
    ASSERT_TRUE(waitFor([this] { return topAs<DashboardScreen>() != nullptr; }));
    // Without a role the permissions are an empty text and the role name is "Staff".
    EXPECT_EQ(SignedInState::userPermissions(), QString());
    EXPECT_EQ(SignedInState::roleName(), QStringLiteral("Staff"));
    EXPECT_EQ(SignedInState::employeeId(), gilang);
}

TEST_F(EmployeeLoginTest, BackArrowClearsTheSelection)
{
    auto* list = openList();
    auto* pin = pickAndWaitForPin(list, "Citra");
    ASSERT_NE(pin, nullptr);
    EXPECT_TRUE(list->selectedEmployee());
    click(find(pin, "pinBackButton"));
    EXPECT_EQ(top(), list);
    EXPECT_FALSE(list->selectedEmployee());
    EXPECT_EQ(find<QComboBox>(list, "employeePicker")->currentIndex(), -1);
}

TEST_F(EmployeeLoginTest, OwnerLinkForgetsThePersonButKeepsTheAccount)
{
    // An employee sign-in and an active branch are written first so the link has something to
    // forget.
    SignedInState::writeEmployeeSignIn(QStringLiteral("qa_order"), QStringLiteral("Kasir"), citra);
    BranchProvider::setActiveBranch(5, QStringLiteral("Cabang"));
    auto* list = openList();
    click(find(list, "ownerLoginButton"));
    EXPECT_NE(topAs<LoginScreen>(), nullptr);
    EXPECT_EQ(window->pageStack()->depth(), 1);
    EXPECT_EQ(SignedInState::userId(), userId);
    // These are optionals, so EXPECT_FALSE checks that each one is unset.
    EXPECT_FALSE(SignedInState::employeeId());
    EXPECT_FALSE(SignedInState::userPermissions());
    EXPECT_FALSE(SignedInState::roleName());
    EXPECT_FALSE(BranchProvider::activeBranchId);
}

TEST_F(EmployeeLoginTest, ListClosedWhileLoadingDoesNotCrash)
{
    openApp(userId);
    QPointer<EmployeeLoginScreen> list = topAs<EmployeeLoginScreen>();
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->isLoading());
    // Replacing the stack deletes the list while its load is still pending; the late reply must
    // not reach it.
    window->pageStack()->clearAndPush(new LoginScreen());
    EXPECT_TRUE(waitFor([&] { return list.isNull(); }));
    // The pause lets any late reply arrive before the login screen is checked again.
    test::processEvents(std::chrono::milliseconds(500));
    EXPECT_NE(topAs<LoginScreen>(), nullptr);
}

TEST_F(EmployeeLoginTest, PinPageClosedWhileVerifyingDoesNotCrash)
{
    auto* list = openList();
    QPointer<PinEntryScreen> pin = pickAndWaitForPin(list, "Citra");
    ASSERT_TRUE(pin);
    press(pin, "0123");
    // Leaves before the roles arrive: the state is still written, nothing is opened.
    click(find(pin, "pinBackButton"));
    EXPECT_TRUE(waitFor([] { return SignedInState::employeeId().has_value(); }));
    test::processEvents(std::chrono::milliseconds(300));
    EXPECT_EQ(top(), list);
}

} // namespace
