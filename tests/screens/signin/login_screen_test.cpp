// Owner sign-in against the local back end and the sign-in emulator: the failure texts, the
// unverified and unknown accounts, the owner bootstrap, the signed-in state and the way to the
// employee list.
#include "screens/signin/employee_login_screen.h"
#include "screens/home/home_screen.h"
#include "screens/signin/login_form_field.h"
#include "screens/signin/login_screen.h"
#include "screens/signin/register_screen.h"
#include "support/raw_http_server.h"
#include "utils/signed_in_state.h"
#include "widgets/spinner.h"
#include "login_fixture.h"

#include <QDialog>
#include <QPushButton>

using screens_test::uniqueEmail;
using screens_test::waitFor;

namespace {

// Each test starts with the app open and the sign-in page on top. login is a QPointer, so it reads
// as null once the page is deleted.
class LoginScreenTest : public screens_test::SignInFixture {
protected:
    void SetUp() override
    {
        SignInFixture::SetUp();
        openApp();
        // topAs gives null when the top page is another type. The assertion stops the test before
        // the helpers below use the pointer.
        login = topAs<LoginScreen>();
        ASSERT_NE(login, nullptr);
    }

    // Only fills both fields and presses the button. It does not wait, so each caller waits for
    // the outcome it expects: a snack, the button going idle, or the next page.
    void signIn(const QString& email, const QString& password)
    {
        typeInto(find(login, "emailField"), email);
        typeInto(find(login, "passwordField"), password);
        click(find(login, "loginButton"));
    }

    // The button stays busy while a sign-in attempt runs. This returns whether it leaves that
    // state before waitFor gives up, which marks the end of the asynchronous work.
    bool waitUntilIdle() const
    {
        auto* button = find<BusyButton>(login, "loginButton");
        return waitFor([button] { return !button->isBusy(); });
    }

    // These read the back end directly with test::await, so checks see the stored rows rather than
    // what a page shows.
    std::vector<Json> roles(int userId) const { return test::await(ApiService::getRoles(userId)); }
    std::vector<Json> employees(int userId) const { return test::await(ApiService::getEmployees(userId)); }

    QPointer<LoginScreen> login;
};

TEST_F(LoginScreenTest, FieldChecksRunBeforeAnyRequest)
{
    struct Case {
        const char* email;
        const char* password;
        const char* emailError;
        const char* passwordError;
    };
    // An empty error literal means the field shows no error. The second row proves a bad address
    // alone does not flag the filled password.
    const Case cases[] = {
        {"", "", "Isi email", "Isi password"},
        {"owner.tavelo.test", "rahasia1", "Format email tidak valid", ""},
        {"owner@tavelo.test", "", "", "Isi password"},
    };
    // The cases run one after another on the same page. Each must end with the errors shown, the
    // button never busy and no cloud session, so the checks stop the attempt before any request.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.email);
        signIn(QString::fromUtf8(c.email), QString::fromUtf8(c.password));
        EXPECT_EQ(find<LoginFormField>(login, "emailField")->errorText(), QString::fromUtf8(c.emailError));
        EXPECT_EQ(find<LoginFormField>(login, "passwordField")->errorText(), QString::fromUtf8(c.passwordError));
        EXPECT_FALSE(find<BusyButton>(login, "loginButton")->isBusy());
    }
    EXPECT_FALSE(auth->currentUser());
}

TEST_F(LoginScreenTest, CloudFailuresShowTheirTexts)
{
    const QString email = uniqueEmail("owner");
    emulator->createAccount(email, "rahasia1", true);
    const QString disabled = uniqueEmail("disabled");
    // The account is created verified and then disabled, so the refusal comes only from the
    // disabled flag.
    emulator->setDisabled(emulator->createAccount(disabled, "rahasia1", true), true);

    struct Case {
        QString email;
        QString password;
        const char* text;
    };
    const Case cases[] = {
        {uniqueEmail("nobody"), "rahasia1", "Email tidak ditemukan."},
        {email, "rahasia2", "Password salah."},
        // The password is sent as typed: a trailing blank makes it another password.
        {email, "rahasia1 ", "Password salah."},
        {disabled, "rahasia1", "Akun dinonaktifkan."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Two rows in a row expect "Password salah.". Dismissing the previous snack keeps the old
        // one from satisfying the next wait.
        if (auto* bar = snackBar()) bar->dismiss();
        signIn(c.email, c.password);
        EXPECT_TRUE(waitForSnack(QString::fromUtf8(c.text)));
        EXPECT_EQ(snackBar()->kind(), SnackBar::Error);
        EXPECT_TRUE(waitUntilIdle());
        // After each failure the sign-in page must still be on top, and nothing may be stored as
        // signed in.
        EXPECT_EQ(top(), login.data());
    }
    EXPECT_FALSE(SignedInState::userId());
}

TEST_F(LoginScreenTest, UnverifiedAddressSignsOutAndOpensTheVerificationDialog)
{
    const QString email = uniqueEmail("unverified");
    // The cloud account is created unverified while its back-end record exists, so the
    // verification state is the only reason to refuse.
    emulator->createAccount(email, "rahasia1", false);
    createAccountRecord(email.toLower());

    signIn(email, "rahasia1");
    QDialog* dialog = nullptr;
    // The dialog appears only after the asynchronous sign-in returns, so it is looked up by object
    // name inside waitFor. The cloud session is already ended when it shows.
    ASSERT_TRUE(waitFor([&] { return (dialog = window->findChild<QDialog*>("verificationDialog")) != nullptr; }));
    EXPECT_FALSE(auth->currentUser());
    EXPECT_FALSE(SignedInState::userId());

    // "Kirim Ulang" sends nothing: it only tells the owner how to get a new e-mail.
    const auto codesBefore = emulator->oobCodes(email).size();
    click(dialog->findChild<QPushButton*>("resendVerificationButton"));
    EXPECT_TRUE(waitForSnack("Silakan login ulang lalu klik \"Kirim Ulang Verifikasi\"."));
    EXPECT_EQ(snackBar()->kind(), SnackBar::Warning);
    EXPECT_EQ(emulator->oobCodes(email).size(), codesBefore);
}

TEST_F(LoginScreenTest, NoAccountRecordSignsOutWithItsMessage)
{
    const QString email = uniqueEmail("cloudonly");
    // The account exists only in the emulator, with no back-end record, so the look-up answers
    // that there is no account.
    emulator->createAccount(email, "rahasia1", true);

    signIn(email, "rahasia1");
    EXPECT_TRUE(waitForSnack("Akun tidak ditemukan."));
    EXPECT_TRUE(waitUntilIdle());
    EXPECT_FALSE(auth->currentUser());
    EXPECT_EQ(top(), login.data());
    EXPECT_FALSE(SignedInState::userId());
}

// "Akun tidak ditemukan." only when the back end answered that there is no such account; a look-up
// that got no answer it could read says why, in the words of the password checks.
TEST_F(LoginScreenTest, AFailedAccountLookUpSaysWhyInsteadOfNoAccount)
{
    const QString email = uniqueEmail("owner");
    // The account and its record are real, but the users look-up is answered by the raw server, so
    // only its reply decides the text.
    emulator->createAccount(email, "rahasia1", true);
    createAccountRecord(email.toLower());
    auto answer = [](int status, const char* body) {
        test::RawHttpServer::Reply reply;
        reply.status = status;
        reply.body = body;
        return reply;
    };
    struct Case {
        const char* name;
        std::optional<test::RawHttpServer::Reply> reply; // none: nothing listens
        const char* text;
    };
    const char* serverError = "Akun belum dapat diperiksa karena kesalahan server. Coba lagi.";
    // Only a 200 answer with null data means no account. A 503 gets the busy text. A 500 gets the
    // generic server text whether its body is JSON or not. No listener at all gets the connection
    // text.
    const Case cases[] = {
        {"none_found", answer(200, R"({"success":true,"data":null})"), "Akun tidak ditemukan."},
        {"busy", answer(503, R"({"success":false,"message":"Server sibuk, coba lagi"})"),
         "Server sedang sibuk. Coba lagi sebentar lagi."},
        {"server_error", answer(500, R"({"success":false,"message":"gagal"})"), serverError},
        {"not_json", answer(500, "<html>500</html>"), serverError},
        {"no_server", std::nullopt, "Tidak dapat terhubung ke server. Periksa koneksi, lalu coba lagi."},
    };
    // One server serves every replying case; setRoute replaces the reply for the users path before
    // each attempt.
    test::RawHttpServer server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (auto* bar = snackBar()) bar->dismiss();
        if (c.reply) {
            server.setRoute("GET", "/api/api.php/users", *c.reply);
            setApiBaseAddress(server.baseAddress());
        } else {
            test::RawHttpServer closed; // its port is free again once it is gone
            setApiBaseAddress(closed.baseAddress());
        }
        signIn(email, "rahasia1");
        EXPECT_TRUE(waitForSnack(QString::fromUtf8(c.text))) << (snackBar() ? snackBar()->text().toStdString() : "");
        EXPECT_EQ(snackBar()->kind(), SnackBar::Error);
        EXPECT_TRUE(waitUntilIdle());
        // The cloud sign-in itself succeeded. A look-up that fails must still end that session and
        // leave the sign-in page on top.
        EXPECT_FALSE(auth->currentUser());
        EXPECT_EQ(top(), login.data());
    }
    EXPECT_FALSE(SignedInState::userId());

    // The way to the employee list says the same instead of asking for the owner's address again.
    {
        // The block destroys the server before the click, so the address points at a port with
        // nothing listening.
        test::RawHttpServer closed;
        setApiBaseAddress(closed.baseAddress());
    }
    if (auto* bar = snackBar()) bar->dismiss();
    click(find(login, "employeeLoginButton"));
    EXPECT_TRUE(waitForSnack("Tidak dapat terhubung ke server. Periksa koneksi, lalu coba lagi."));
    EXPECT_EQ(snackBar()->kind(), SnackBar::Error);
    // Restores the fixture's back end, so later steps and teardown use it again.
    setApiBaseAddress(backend->baseAddress());
}

TEST_F(LoginScreenTest, FirstSignInCreatesOwnerRoleAndEmployeeAndStoresTheState)
{
    const QString email = uniqueEmail("fresh");
    emulator->createAccount(email, "rahasia1", true);
    const int userId = createAccountRecord(email.toLower(), "rahasia1", "Sari Pemilik");
    // The first branch becomes active even when it is marked inactive.
    const int firstBranch = createBranch(userId, "Cabang Lama", false);
    createBranch(userId, "Cabang Baru");
    // A stale employee id is set so the test can show that an owner sign-in clears it.
    SignedInState::setEmployeeId(77);

    // The home screen picks its own branch as soon as it loads, so the sign-in's choice is read
    // from its console line.
    testing::internal::CaptureStderr();
    // Stderr stays captured until GetCapturedStderr, so the capture is read before the assertion
    // can end the test early.
    signIn(email, "rahasia1");
    const bool opened = waitFor([&] { return topAs<DashboardScreen>() != nullptr; });
    const std::string console = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(opened);
    // The console line names the first branch by name and id, which proves the sign-in chose it
    // over the active branch.
    EXPECT_NE(console.find("🏢 Branch switched to: Cabang Lama (ID: " + std::to_string(firstBranch) + ")"),
              std::string::npos)
        << console;
    EXPECT_EQ(topAs<DashboardScreen>()->userId(), userId);
    // A depth of 1 shows the dashboard replaced the whole stack instead of being pushed on the
    // sign-in page.
    EXPECT_EQ(window->pageStack()->depth(), 1);

    // On a first sign-in exactly one role and one employee are created, and the employee is tied
    // to the new Owner role by id. The employee has a null pin and is active.
    const auto roleRows = roles(userId);
    ASSERT_EQ(roleRows.size(), 1u);
    EXPECT_EQ(roleRows[0]["name"], "Owner");
    EXPECT_EQ(roleRows[0]["permissions"], "ALL");
    EXPECT_EQ(roleRows[0]["description"], "Super Admin");
    const auto employeeRows = employees(userId);
    ASSERT_EQ(employeeRows.size(), 1u);
    EXPECT_EQ(employeeRows[0]["name"], "Sari Pemilik");
    EXPECT_EQ(employeeRows[0]["role_id"], roleRows[0]["id"]);
    EXPECT_EQ(employeeRows[0]["role_name"], "Owner");
    EXPECT_TRUE(employeeRows[0]["pin"].is_null());
    EXPECT_EQ(employeeRows[0]["is_active"], 1);

    // The stored state takes the user id and the Owner role's permissions and name.
    EXPECT_EQ(SignedInState::userId(), userId);
    EXPECT_EQ(SignedInState::userPermissions(), QStringLiteral("ALL"));
    EXPECT_EQ(SignedInState::roleName(), QStringLiteral("Owner"));
    EXPECT_FALSE(SignedInState::employeeId());
    // A successful sign-in leaves the cloud session signed in.
    EXPECT_TRUE(auth->currentUser());
}

TEST_F(LoginScreenTest, ExistingOwnerRoleIsReusedForTheNewEmployee)
{
    const QString email = uniqueEmail("hasrole");
    emulator->createAccount(email, "rahasia1", true);
    const int userId = createAccountRecord(email.toLower());
    // A non-owner role already exists before the Owner role, so reuse must pick the Owner role by
    // name, not the first role.
    createRole(userId, "Kasir", "qa_order");
    const int ownerRole = createRole(userId, "Owner", "ALL");

    signIn(email, "rahasia1");
    ASSERT_TRUE(waitFor([&] { return topAs<DashboardScreen>() != nullptr; }));
    // Still two roles, and the one new employee points at the existing Owner role.
    EXPECT_EQ(roles(userId).size(), 2u);
    const auto employeeRows = employees(userId);
    ASSERT_EQ(employeeRows.size(), 1u);
    EXPECT_EQ(employeeRows[0]["role_id"], ownerRole);
}

TEST_F(LoginScreenTest, ExistingOwnerEmployeeCreatesNothing)
{
    const QString email = uniqueEmail("complete");
    emulator->createAccount(email, "rahasia1", true);
    const int userId = createAccountRecord(email.toLower());
    const int ownerRole = createRole(userId, "Owner", "ALL");
    // An owner employee already exists, so after sign-in the counts of roles and employees stay at
    // one each.
    createEmployee(userId, "Budi", ownerRole, std::nullopt);

    signIn(email, "rahasia1");
    ASSERT_TRUE(waitFor([&] { return topAs<DashboardScreen>() != nullptr; }));
    EXPECT_EQ(roles(userId).size(), 1u);
    EXPECT_EQ(employees(userId).size(), 1u);
}

TEST_F(LoginScreenTest, AccountWithoutBranchesClearsTheActiveBranch)
{
    // A branch from another account is set beforehand. Signing into an account with no branches
    // must leave no active branch id or name.
    BranchProvider::setActiveBranch(99, QStringLiteral("Cabang Akun Lain"));
    const QString email = uniqueEmail("nobranch");
    emulator->createAccount(email, "rahasia1", true);
    createAccountRecord(email.toLower());

    signIn(email, "rahasia1");
    ASSERT_TRUE(waitFor([&] { return topAs<DashboardScreen>() != nullptr; }));
    EXPECT_FALSE(BranchProvider::activeBranchId);
    EXPECT_FALSE(BranchProvider::activeBranchName);
}

TEST_F(LoginScreenTest, AddressTypedInAnotherCaseFindsTheAccount)
{
    const QString email = uniqueEmail("Mixed.Case");
    emulator->createAccount(email, "rahasia1", true);
    const int userId = createAccountRecord(email.toLower());

    // The address is typed with blanks and in upper case, yet it still reaches the record stored
    // in lower case.
    signIn(QStringLiteral("  ") + email.toUpper() + QStringLiteral(" "), "rahasia1");
    ASSERT_TRUE(waitFor([&] { return topAs<DashboardScreen>() != nullptr; }));
    EXPECT_EQ(SignedInState::userId(), userId);
}

TEST_F(LoginScreenTest, PressesWhileSigningInAreIgnored)
{
    const QString email = uniqueEmail("double");
    emulator->createAccount(email, "rahasia1", true);
    const int userId = createAccountRecord(email.toLower());

    typeInto(find(login, "emailField"), email);
    typeInto(find(login, "passwordField"), "rahasia1");
    auto* button = find<BusyButton>(login, "loginButton");
    // The busy check runs right after the click, so the button turns busy synchronously.
    click(button);
    // The button is disabled while busy; Enter in the password field reaches the same operation.
    EXPECT_TRUE(button->isBusy());
    // Two Enters and the employee link are pressed while busy. Exactly one role and one employee
    // afterwards show that only one sign-in ran.
    QTest::keyClick(find<LoginFormField>(login, "passwordField")->edit(), Qt::Key_Return);
    QTest::keyClick(find<LoginFormField>(login, "passwordField")->edit(), Qt::Key_Return);
    click(find(login, "employeeLoginButton"));

    ASSERT_TRUE(waitFor([&] { return topAs<DashboardScreen>() != nullptr; }));
    // The extra 300 ms lets any late replies from ignored presses arrive before the rows are
    // counted.
    test::processEvents(std::chrono::milliseconds(300));
    EXPECT_EQ(employees(userId).size(), 1u);
    EXPECT_EQ(roles(userId).size(), 1u);
}

TEST_F(LoginScreenTest, PageClosedDuringSignInDoesNotCrash)
{
    const QString email = uniqueEmail("closed");
    emulator->createAccount(email, "rahasia1", true);
    const int userId = createAccountRecord(email.toLower());

    signIn(email, "rahasia1");
    // Another page takes the stack while the sign-in waits; the sign-in finishes out of sight.
    window->pageStack()->clearAndPush(new EmployeeLoginScreen(userId));
    // The sign-in still finishes and stores the user id, but it must not navigate: the employee
    // page is still on top after the extra wait.
    EXPECT_TRUE(waitFor([&] { return SignedInState::userId() == userId; }));
    test::processEvents(std::chrono::milliseconds(300));
    EXPECT_NE(topAs<EmployeeLoginScreen>(), nullptr);
}

TEST_F(LoginScreenTest, EmployeeLinkWithSavedAccountOpensItsList)
{
    // With a saved user id, the link opens the list for that id at once. The check runs right
    // after the click with no wait, and the typed address is ignored.
    SignedInState::setUserId(41);
    typeInto(find(login, "emailField"), "someone@else.test");
    click(find(login, "employeeLoginButton"));
    auto* list = topAs<EmployeeLoginScreen>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->userId(), 41);
}

TEST_F(LoginScreenTest, EmployeeLinkWithoutSavedAccountChecksThePassword)
{
    const QString email = uniqueEmail("pinowner");
    // The record exists only in the back end, with no emulator account. So the password on this
    // path is checked by the back end, not by the cloud service.
    const int userId = createAccountRecord(email, "benar123");

    // With no saved account and no address typed, the link asks for the owner's address instead of
    // sending anything.
    click(find(login, "employeeLoginButton"));
    EXPECT_TRUE(waitForSnack("Masukkan email Owner di kolom email, lalu tekan tombol ini lagi."));
    EXPECT_EQ(snackBar()->kind(), SnackBar::Warning);

    typeInto(find(login, "emailField"), email);
    for (const char* wrong : {"salah123", ""}) {
        SCOPED_TRACE(wrong);
        // Each attempt expects the same text, so the previous snack is dismissed first.
        snackBar()->dismiss();
        typeInto(find(login, "passwordField"), QString::fromUtf8(wrong));
        click(find(login, "employeeLoginButton"));
        EXPECT_TRUE(waitForSnack("Password salah."));
        EXPECT_EQ(top(), login.data());
    }

    typeInto(find(login, "passwordField"), "benar123");
    click(find(login, "employeeLoginButton"));
    ASSERT_TRUE(waitFor([&] { return topAs<EmployeeLoginScreen>() != nullptr; }));
    EXPECT_EQ(topAs<EmployeeLoginScreen>()->userId(), userId);
    // The link writes no preference: the next start still shows the sign-in page.
    EXPECT_FALSE(SignedInState::userId());
}

// A refusal for too many attempts is told as such, not as a wrong password.
TEST_F(LoginScreenTest, EmployeeLinkTellsATooManyAttemptsRefusalFromAWrongPassword)
{
    // The raw server answers the owner look-up with id 41 and refuses the password check with 429.
    test::RawHttpServer server;
    test::RawHttpServer::Reply owner;
    owner.body = R"({"success":true,"data":{"id":41,"email":"owner@example.test"}})";
    server.setRoute("GET", "/api/api.php/users", owner);
    test::RawHttpServer::Reply refusal;
    refusal.status = 429;
    refusal.body = R"({"success":false,"message":"Terlalu banyak percobaan password"})";
    server.setRoute("POST", "/api/api.php/verify_password", refusal);
    setApiBaseAddress(server.baseAddress());
    typeInto(find(login, "emailField"), "owner@example.test");
    typeInto(find(login, "passwordField"), "benar123");
    click(find(login, "employeeLoginButton"));
    // The refusal gets its own waiting text rather than "Password salah.", and the page stays put.
    EXPECT_TRUE(waitForSnack("Terlalu banyak percobaan password. Tunggu sebentar, lalu coba lagi."));
    EXPECT_EQ(top(), login.data());
    setApiBaseAddress(backend->baseAddress());
}

TEST_F(LoginScreenTest, PasswordResetDialog)
{
    const QString email = uniqueEmail("forgot");
    emulator->createAccount(email, "rahasia1", true);
    typeInto(find(login, "emailField"), QStringLiteral(" ") + email + QStringLiteral(" "));

    click(find(login, "forgotPasswordButton"));
    QDialog* dialog = nullptr;
    // The dialog opens with the address from the sign-in field, trimmed.
    ASSERT_TRUE(waitFor([&] { return (dialog = window->findChild<QDialog*>("forgotPasswordDialog")) != nullptr; }));
    auto* field = dialog->findChild<LoginFormField*>("resetEmailField");
    EXPECT_EQ(field->text(), email);

    // An empty address leaves the dialog open.
    field->setText(QStringLiteral("   "));
    click(dialog->findChild<QPushButton*>("sendResetButton"));
    // The short pause gives a refused send time to close the dialog if it were going to; the
    // dialog must stay visible.
    test::processEvents(std::chrono::milliseconds(100));
    EXPECT_TRUE(dialog->isVisible());

    field->setText(email);
    click(dialog->findChild<QPushButton*>("sendResetButton"));
    ASSERT_TRUE(waitFor([&] { return window->findChild<QDialog*>("resetSentDialog") != nullptr; }));
    bool issued = false;
    // The emulator must hold a reset code for the address; the comparison uses the address in
    // lower case.
    for (const auto& code : emulator->oobCodes(email))
        issued = issued || (code.requestType == QLatin1String("PASSWORD_RESET") && code.email == email.toLower());
    EXPECT_TRUE(issued);
}

// An unknown address gets the reset mapping's user-not-found text as an error snack.
TEST_F(LoginScreenTest, PasswordResetForAnUnknownAddress)
{
    typeInto(find(login, "emailField"), uniqueEmail("nobody"));
    click(find(login, "forgotPasswordButton"));
    QDialog* dialog = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dialog = window->findChild<QDialog*>("forgotPasswordDialog")) != nullptr; }));
    click(dialog->findChild<QPushButton*>("sendResetButton"));
    EXPECT_TRUE(waitForSnack("Email tidak terdaftar di Firebase."));
    EXPECT_EQ(snackBar()->kind(), SnackBar::Error);
}

TEST_F(LoginScreenTest, RegisterLinkOpensTheRegistration)
{
    click(find(login, "registerButton"));
    EXPECT_NE(topAs<RegisterScreen>(), nullptr);
    // Registration is pushed on top: a depth of 2 leaves the sign-in page beneath it.
    EXPECT_EQ(window->pageStack()->depth(), 2);
}

} // namespace
