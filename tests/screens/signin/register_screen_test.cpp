// Registration through its three steps against the sign-in emulator and the local back end,
// following the verification link from the emulator's out-of-band codes.
#include "screens/signin/login_form_field.h"
#include "screens/signin/login_screen.h"
#include "screens/signin/register_rules.h"
#include "screens/signin/register_screen.h"
#include "login_fixture.h"

#include <QPushButton>
#include <QLabel>
#include <QToolButton>

using screens_test::uniqueEmail;
using screens_test::waitFor;

namespace {

// Drives the registration page through its steps in a real window. SetUp opens the app and pushes
// a fresh RegisterScreen, and each test types into and clicks its widgets, found by object name.
// It then waits for the step change, snack bar or page close that should follow. Results are
// checked in three places: the page itself, the sign-in emulator's accounts and out-of-band codes,
// and the records the local back end returns through ApiService. Some tests seed the emulator or
// back end before step 1 to reach the resume branches, and one swaps the shared AuthService for a
// wrapper that refuses password changes.
class RegisterScreenTest : public screens_test::SignInFixture {
protected:
    void SetUp() override
    {
        // The base setup runs first because openApp and window depend on it.
        SignInFixture::SetUp();
        openApp();
        // The page is pushed directly rather than reached through navigation, so every test starts
        // on step 1 of a new page on top of whatever first page the app opened.
        window->pageStack()->push(new RegisterScreen());
        // If the top page is not a RegisterScreen, the ASSERT stops the test in SetUp and its body
        // never runs.
        page = topAs<RegisterScreen>();
        ASSERT_TRUE(page);
    }

    // Fills the email field and presses send, which makes up all of step 1. It does not wait, so
    // callers either wait for the next step or read the field's error at once.
    void sendVerification(const QString& email)
    {
        typeInto(find(page, "emailField"), email);
        click(find(page, "sendVerificationButton"));
    }

    bool waitForStep(int step)
    {
        // The null check comes first because the screen may be deleted while waiting. A null
        // QPointer makes the predicate false instead of being dereferenced.
        return waitFor([&] { return page && page->currentStep() == step; });
    }
    bool waitUntilIdle()
    {
        // The send button is looked up once, and its busy flag is polled until it clears. This is
        // how a test knows that an attempt which stays on step 1 has ended.
        auto* button = find<RegisterStepButton>(page, "sendVerificationButton");
        return waitFor([button] { return !button->isBusy(); });
    }

    void fillStep3(const QString& name, const QString& business, const QString& password, const QString& confirm)
    {
        // Sets the four step-3 fields in on-screen order. Callers pass padded, short or mismatched
        // values to reach each field's own check.
        typeInto(find(page, "accountNameField"), name);
        typeInto(find(page, "businessNameField"), business);
        typeInto(find(page, "newPasswordField"), password);
        typeInto(find(page, "confirmPasswordField"), confirm);
    }

    int verificationCodesFor(const QString& email)
    {
        int count = 0;
        // Counts only email-verification codes. code.email is compared with the lower-cased
        // argument, so an address typed in mixed case still matches.
        for (const auto& code : emulator->oobCodes(email))
            if (code.requestType == QLatin1String("VERIFY_EMAIL") && code.email == email.toLower()) ++count;
        return count;
    }

    bool canSignIn(const QString& email, const QString& password)
    {
        // A separate RestAuthService instance probes the credentials, so the app's shared session
        // is left alone. Any AuthException counts as a refused sign-in.
        auto probe = RestAuthService::create();
        AuthOptions options;
        options.apiKey = QStringLiteral("fake-api-key");
        options.projectId = test::AuthEmulator::projectId();
        test::await(probe->initialize(options));
        try {
            test::await(probe->signInWithEmailAndPassword(email, password));
            return true;
        } catch (const AuthException&) {
            return false;
        }
    }

    // The QPointer becomes null once the screen object is deleted, and the close checks rely on
    // that.
    QPointer<RegisterScreen> page;
};

TEST_F(RegisterScreenTest, ThreeStepsCreateTheAccount)
{
    const QString email = uniqueEmail("Baru.Owner");
    sendVerification(email);
    ASSERT_TRUE(waitForStep(2));
    // Step 1 leaves exactly one verification code for the address.
    EXPECT_EQ(verificationCodesFor(email), 1);
    EXPECT_TRUE(find<QLabel>(page, "sentToLabel")->text().contains(email));

    // Not yet verified: the page waits on step 2.
    click(find(page, "checkVerificationButton"));
    // Pressing check before the link is followed keeps the page on step 2 and shows a warning that
    // lasts 3000 ms.
    EXPECT_TRUE(waitForSnack("Email belum diverifikasi. Cek inbox kamu dan klik link yang dikirim."));
    EXPECT_EQ(snackBar()->kind(), SnackBar::Warning);
    EXPECT_EQ(snackBar()->duration(), 3000);
    EXPECT_EQ(page->currentStep(), 2);

    click(find(page, "resendVerificationButton"));
    EXPECT_TRUE(waitForSnack("Email verifikasi dikirim ulang ke " + email));
    // A resend adds a second code to the emulator's list rather than replacing the first.
    EXPECT_EQ(verificationCodesFor(email), 2);

    // Following the most recent link marks the address verified, so the next check press moves to
    // step 3.
    emulator->verifyByLatestLink(email);
    click(find(page, "checkVerificationButton"));
    ASSERT_TRUE(waitForStep(3));
    EXPECT_TRUE(waitForSnack("✅ Email berhasil diverifikasi!"));
    // Step 3 shows the address lower-cased, even though it was typed in mixed case.
    EXPECT_EQ(find<LoginFormField>(page, "verifiedEmailField")->text(), email.toLower());

    // The step-3 checks stop the press before any request.
    fillStep3(" B ", "Ab", "12345", "");
    // Each field gets its own message. The name " B " is one letter once trimmed, so the trim is
    // what makes it fail the two-letter minimum. The business name has 2 letters against a minimum
    // of 3, the password has 5 characters against 6, and the confirmation is empty.
    click(find(page, "completeRegistrationButton"));
    EXPECT_EQ(find<LoginFormField>(page, "accountNameField")->errorText(), QStringLiteral("Minimal 2 karakter"));
    EXPECT_EQ(find<LoginFormField>(page, "businessNameField")->errorText(), QStringLiteral("Minimal 3 karakter"));
    EXPECT_EQ(find<LoginFormField>(page, "newPasswordField")->errorText(), QStringLiteral("Minimal 6 karakter"));
    EXPECT_EQ(find<LoginFormField>(page, "confirmPasswordField")->errorText(), QStringLiteral("Konfirmasi password"));

    // Enter in the last field submits the step as the button does.
    fillStep3("  Sari Pemilik ", " Warung Sari ", "rahasia 1", "rahasia 1");
    // Pressing Return in the confirm field submits the step, just as the button does.
    QTest::keyClick(find<LoginFormField>(page, "confirmPasswordField")->edit(), Qt::Key_Return);
    // On success the page closes: it is either deleted or no longer mounted.
    ASSERT_TRUE(waitFor([&] { return page.isNull() || !page->isMounted(); }));
    EXPECT_TRUE(waitForSnack("✅ Akun berhasil dibuat! Silakan Login."));
    EXPECT_EQ(snackBar()->kind(), SnackBar::Success);
    EXPECT_NE(topAs<LoginScreen>(), nullptr);

    // The back-end record holds the trimmed names and the lower-cased address.
    const auto record = test::await(ApiService::getUserByEmail(email.toLower()));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->accountName, QStringLiteral("Sari Pemilik"));
    EXPECT_EQ(record->restaurantName, QStringLiteral("Warung Sari"));
    EXPECT_EQ(record->email, email.toLower());
    // The back end accepts the chosen password, inner space included, for the new record's id.
    EXPECT_EQ(test::await(ApiService::verifyPassword(QStringLiteral("rahasia 1"), *record->id)),
              PasswordCheck::Accepted);
    // The cloud account now has the chosen password, and the session is signed out.
    EXPECT_FALSE(auth->currentUser());
    EXPECT_TRUE(canSignIn(email, "rahasia 1"));
    // The step-1 temporary password no longer signs in.
    EXPECT_FALSE(canSignIn(email, registrationTemporaryPassword()));
}

TEST_F(RegisterScreenTest, EmailCheckRefusesBlanksAroundTheAddress)
{
    // A leading space fails the local format check. The page stays on step 1 and no cloud session
    // is opened.
    sendVerification(QStringLiteral(" budi@warung.id"));
    EXPECT_EQ(find<LoginFormField>(page, "emailField")->errorText(), QStringLiteral("Format email tidak valid"));
    EXPECT_EQ(page->currentStep(), 1);
    EXPECT_FALSE(auth->currentUser());
}

TEST_F(RegisterScreenTest, ChangeEmailDeletesTheCloudAccountAndKeepsTheAddress)
{
    const QString email = uniqueEmail("ganti");
    sendVerification(email);
    ASSERT_TRUE(waitForStep(2));
    // Going back from step 2 keeps the typed address in the field.
    click(find(page, "changeEmailButton"));
    EXPECT_EQ(page->currentStep(), 1);
    EXPECT_EQ(find<LoginFormField>(page, "emailField")->text(), email);
    // The cloud account is removed asynchronously, so the test waits for the session to clear
    // before probing.
    ASSERT_TRUE(waitFor([&] { return !auth->currentUser(); }));
    EXPECT_FALSE(canSignIn(email, registrationTemporaryPassword()));

    // Sending again creates the account anew.
    click(find(page, "sendVerificationButton"));
    ASSERT_TRUE(waitForStep(2));
    // Sending again creates a new cloud account under the same temporary password.
    EXPECT_TRUE(canSignIn(email, registrationTemporaryPassword()));
}

TEST_F(RegisterScreenTest, LostSessionOnStep2GoesBackToStep1)
{
    const QString email = uniqueEmail("sesi");
    sendVerification(email);
    ASSERT_TRUE(waitForStep(2));
    // Signing out underneath the page makes the next resend find no session.
    test::await(auth->signOut());
    // This snapshot counts codes of every type, so the comparison below shows that the resend sent
    // nothing.
    const auto codes = emulator->oobCodes(email).size();
    click(find(page, "resendVerificationButton"));
    EXPECT_TRUE(waitForSnack("Sesi habis. Mulai ulang pendaftaran."));
    EXPECT_EQ(page->currentStep(), 1);
    EXPECT_EQ(emulator->oobCodes(email).size(), codes);
}

TEST_F(RegisterScreenTest, UnfinishedRegistrationResumes)
{
    // Step 1 ran earlier (perhaps on another machine) and was never finished.
    const QString pending = uniqueEmail("pending");
    // Passing false leaves the account unverified. The send then reaches step 2 with one new code
    // instead of stopping on the taken address.
    emulator->createAccount(pending, registrationTemporaryPassword(), false);
    sendVerification(pending);
    ASSERT_TRUE(waitForStep(2));
    EXPECT_EQ(verificationCodesFor(pending), 1);
}

TEST_F(RegisterScreenTest, VerifiedWithoutRecordResumesAtStep3AndKeepsTheNamesAsTyped)
{
    const QString email = uniqueEmail("verified");
    // The account is already verified but has no back-end record, so the send jumps straight to
    // step 3.
    emulator->createAccount(email, registrationTemporaryPassword(), true);
    sendVerification(email);
    ASSERT_TRUE(waitForStep(3));
    // Typed key by key, as a user does: nothing rewrites the letters on the way.
    fillStep3("", "", "rahasia1", "rahasia1");
    QTest::keyClicks(find<LoginFormField>(page, "accountNameField")->edit(), QStringLiteral("rina van der berg"));
    QTest::keyClicks(find<LoginFormField>(page, "businessNameField")->edit(), QStringLiteral("kedai eSTeh"));
    EXPECT_EQ(find<LoginFormField>(page, "accountNameField")->text(), QStringLiteral("rina van der berg"));
    click(find(page, "completeRegistrationButton"));
    ASSERT_TRUE(waitFor([&] { return page.isNull() || !page->isMounted(); }));
    const auto record = test::await(ApiService::getUserByEmail(email.toLower()));
    ASSERT_TRUE(record.has_value());
    // Letter case survives both in the field and in the stored record. Only surrounding spaces are
    // trimmed, as the first test shows.
    EXPECT_EQ(record->accountName, QStringLiteral("rina van der berg"));
    EXPECT_EQ(record->restaurantName, QStringLiteral("kedai eSTeh"));
}

TEST_F(RegisterScreenTest, AccountRecordMadeMeanwhileClosesStep3WithoutASecondOne)
{
    const QString email = uniqueEmail("kembar");
    emulator->createAccount(email, registrationTemporaryPassword(), true);
    sendVerification(email);
    ASSERT_TRUE(waitForStep(3));
    // The same address registered from another machine while this page waited on step 3.
    const int existing = createAccountRecord(email.toLower());
    fillStep3("Rina", "Kedai Rina", "rahasia1", "rahasia1");
    click(find(page, "completeRegistrationButton"));
    // The completion press finds the record, warns, and closes the page instead of writing a
    // second record.
    EXPECT_TRUE(waitForSnack("Email sudah terdaftar di perangkat ini. Silakan Login."));
    EXPECT_EQ(snackBar()->kind(), SnackBar::Warning);
    EXPECT_TRUE(waitFor([&] { return page.isNull() || !page->isMounted(); }));
    const auto record = test::await(ApiService::getUserByEmail(email.toLower()));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->id, existing);
    // The record keeps the helper's account name, not the name typed on step 3.
    EXPECT_EQ(record->accountName, QStringLiteral("Budi Pemilik"));
}

// The cloud service refuses a password change on a sign-in that is no longer recent, as it does
// when the owner leaves step 3 open too long; the emulator never does, so this stands in front of it.
class RecentSignInRequired : public AuthService {
public:
    // Every call except updatePassword is forwarded unchanged to the wrapped service.
    explicit RecentSignInRequired(std::shared_ptr<AuthService> real) : _real(std::move(real)) {}
    QCoro::Task<> initialize(AuthOptions options) override { return _real->initialize(std::move(options)); }
    QCoro::Task<AuthUser> signInWithEmailAndPassword(QString email, QString password) override
    {
        return _real->signInWithEmailAndPassword(std::move(email), std::move(password));
    }
    QCoro::Task<AuthUser> createUserWithEmailAndPassword(QString email, QString password) override
    {
        return _real->createUserWithEmailAndPassword(std::move(email), std::move(password));
    }
    QCoro::Task<> sendEmailVerification() override { return _real->sendEmailVerification(); }
    QCoro::Task<AuthUser> reload() override { return _real->reload(); }
    QCoro::Task<> updatePassword(QString) override
    {
        // The co_return below makes this a coroutine, so the exception is stored in the task and
        // rethrown to whoever awaits it.
        throw AuthException(QStringLiteral("requires-recent-login"), QString());
        co_return;
    }
    QCoro::Task<> deleteUser() override { return _real->deleteUser(); }
    QCoro::Task<> sendPasswordResetEmail(QString email) override
    {
        return _real->sendPasswordResetEmail(std::move(email));
    }
    QCoro::Task<> signOut() override { return _real->signOut(); }
    std::optional<AuthUser> currentUser() const override { return _real->currentUser(); }

private:
    std::shared_ptr<AuthService> _real;
};

TEST_F(RegisterScreenTest, ExpiredSignInOnStep3StartsOverWithoutARecord)
{
    // The wrapper holds the fixture's own service, so all forwarded calls act on the same emulator
    // session.
    AuthService::setInstance(std::make_shared<RecentSignInRequired>(auth));
    const QString email = uniqueEmail("basi");
    emulator->createAccount(email, registrationTemporaryPassword(), true);
    sendVerification(email);
    ASSERT_TRUE(waitForStep(3));
    fillStep3("Rina", "Kedai Rina", "rahasia1", "rahasia1");
    click(find(page, "completeRegistrationButton"));
    EXPECT_TRUE(waitForSnack("Sesi habis. Silakan mulai ulang pendaftaran."));
    EXPECT_EQ(snackBar()->kind(), SnackBar::Error);
    // The refused password change sends the page back to step 1. The address is kept and no
    // back-end record is written.
    EXPECT_EQ(page->currentStep(), 1);
    EXPECT_EQ(find<LoginFormField>(page, "emailField")->text(), email);
    EXPECT_FALSE(test::await(ApiService::getUserByEmail(email.toLower())).has_value());
}

TEST_F(RegisterScreenTest, VerifiedWithRecordClosesTheRegistration)
{
    const QString email = uniqueEmail("done");
    emulator->createAccount(email, registrationTemporaryPassword(), true);
    // A verified account that already has a record counts as a finished registration. Sending
    // closes the page with a sign-in message.
    createAccountRecord(email.toLower());
    sendVerification(email);
    EXPECT_TRUE(waitForSnack("Email ini sudah terdaftar & terverifikasi. Silakan Login."));
    EXPECT_TRUE(waitFor([&] { return page.isNull() || !page->isMounted(); }));
}

TEST_F(RegisterScreenTest, FinishedRegistrationPointsToThePasswordReset)
{
    const QString email = uniqueEmail("finished");
    // A verified account whose password is not the temporary one is treated as registered. The
    // page stays on step 1 and points to the password reset.
    emulator->createAccount(email, "pilihanSendiri", true);
    sendVerification(email);
    EXPECT_TRUE(waitForSnack("Email sudah terdaftar. Gunakan fitur \"Lupa Password\" untuk reset."));
    EXPECT_EQ(snackBar()->kind(), SnackBar::Warning);
    // The step is read only after the send button reports idle, once the attempt has ended.
    EXPECT_TRUE(waitUntilIdle());
    EXPECT_EQ(page->currentStep(), 1);
}

TEST_F(RegisterScreenTest, BackArrowOnStep2DeletesTheCloudAccount)
{
    const QString email = uniqueEmail("mundur");
    sendVerification(email);
    ASSERT_TRUE(waitForStep(2));
    // On step 2 the back arrow removes the half-made cloud account before returning to the sign-in
    // page.
    click(find<QToolButton>(page, "backButton"));
    EXPECT_TRUE(waitFor([&] { return page.isNull() || !page->isMounted(); }));
    EXPECT_FALSE(canSignIn(email, registrationTemporaryPassword()));
    EXPECT_NE(topAs<LoginScreen>(), nullptr);
}

TEST_F(RegisterScreenTest, PageClosedWhileSendingDoesNotCrash)
{
    const QString email = uniqueEmail("tutup");
    sendVerification(email);
    // Step 1's back arrow closes at once, while the creation is still under way.
    click(find<QToolButton>(page, "backButton"));
    // Here the page object itself is deleted, not just unmounted, while the creation is still
    // running.
    EXPECT_TRUE(waitFor([&] { return page.isNull(); }));
    // The creation still completes after the page is gone and sends its one code.
    EXPECT_TRUE(waitFor([&] { return verificationCodesFor(email) == 1; }));
    // The extra event processing lets late continuations run after the page is deleted. The test
    // passes if nothing crashes and the sign-in page is on top.
    test::processEvents(std::chrono::milliseconds(200));
    EXPECT_NE(topAs<LoginScreen>(), nullptr);
}

} // namespace
