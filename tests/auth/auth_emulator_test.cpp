// The REST sign-in client against the service's own emulator: the failure codes the sign-in,
// reset and registration tables turn into texts, and the account operations registration relies on.
#include "services/auth/rest_auth_service.h"
#include "support/auth_emulator.h"
#include "support/await.h"
#include "support/gtest_print.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Appends ten characters of a fresh UUID, so every call gives an address no other call gave; the
// name's letter case is kept, which the lower-casing checks rely on.
QString uniqueEmail(const char* name)
{
    return QStringLiteral("%1.%2@tavelo.test")
        .arg(QLatin1String(name), QUuid::createUuid().toString(QUuid::Id128).left(10));
}

// Returns the thrown AuthException's code, or a marker text when the operation succeeds, so an
// unexpected success shows as a mismatch in EXPECT_EQ; any other exception type leaves this
// function and fails the test.
QString failureCode(const std::function<void()>& operation)
{
    try {
        operation();
    } catch (const AuthException& e) {
        return e.code();
    }
    return QStringLiteral("<no failure>");
}

class AuthAgainstEmulator : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Throws a clear "could not start" failure instead of hanging when the emulator is missing.
        emulator = &test::AuthEmulator::instance();
        // Each test gets its own service; the API key is a fixed text, and only the project id
        // comes from the emulator helper.
        service = RestAuthService::create();
        AuthOptions options;
        options.apiKey = QStringLiteral("fake-api-key");
        options.projectId = test::AuthEmulator::projectId();
        test::await(service->initialize(options));
    }

    test::AuthEmulator* emulator = nullptr;
    std::shared_ptr<RestAuthService> service;
};

} // namespace

TEST_F(AuthAgainstEmulator, SignInFailuresCarryTheTableCodes)
{
    const QString email = uniqueEmail("owner");
    // Accounts are made in the emulator directly, not through the client; the last argument is the
    // verified flag, as the unverified account further down shows.
    emulator->createAccount(email, "rahasia1", true);
    const QString disabled = uniqueEmail("disabled");
    // createAccount returns the new account's uid, which setDisabled takes.
    emulator->setDisabled(emulator->createAccount(disabled, "rahasia1", true), true);

    struct Case {
        const char* name;
        QString email;
        QString password;
        const char* code;
    };
    const std::vector<Case> cases{
        {"unknown address", uniqueEmail("nobody"), "rahasia1", "user-not-found"},
        {"wrong password", email, "rahasia2", "wrong-password"},
        {"password with a trailing blank is not trimmed", email, "rahasia1 ", "wrong-password"},
        {"malformed address", QStringLiteral("not-an-address"), "rahasia1", "invalid-email"},
        {"disabled account", disabled, "rahasia1", "user-disabled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureCode([&] { test::await(service->signInWithEmailAndPassword(c.email, c.password)); }),
                  QString::fromUtf8(c.code));
        // The service starts with no session, so this checks that a failed sign-in never leaves
        // one behind.
        EXPECT_FALSE(service->currentUser().has_value());
    }
}

TEST_F(AuthAgainstEmulator, SignInGivesTheVerifiedFlagAndTheStoredAddress)
{
    // Mixed case in the address lets the test see it come back lower-cased.
    const QString email = uniqueEmail("Mixed.Case");
    emulator->createAccount(email, "rahasia1", true);
    // The service stores addresses lower-cased and answers them so; the back end is searched with it.
    const AuthUser user = test::await(service->signInWithEmailAndPassword(email.toUpper(), "rahasia1"));
    EXPECT_EQ(user.email, email.toLower());
    EXPECT_TRUE(user.emailVerified);
    ASSERT_TRUE(service->currentUser().has_value());
    EXPECT_EQ(service->currentUser()->uid, user.uid);

    test::await(service->signOut());
    EXPECT_FALSE(service->currentUser().has_value());

    const QString unverified = uniqueEmail("unverified");
    emulator->createAccount(unverified, "rahasia1", false);
    // The flag follows the account; an unverified one signs in with false.
    EXPECT_FALSE(test::await(service->signInWithEmailAndPassword(unverified, "rahasia1")).emailVerified);
}

TEST_F(AuthAgainstEmulator, CreateAccountFailures)
{
    const QString email = uniqueEmail("New.Owner");
    // A created account is signed in at once and starts unverified.
    const AuthUser created = test::await(service->createUserWithEmailAndPassword(email, "Sementara#2024"));
    EXPECT_EQ(created.email, email.toLower());
    EXPECT_FALSE(created.emailVerified);
    ASSERT_TRUE(service->currentUser().has_value());

    // A second service with its own session, so the failed creations below cannot touch the first
    // one's.
    auto other = RestAuthService::create();
    AuthOptions options;
    options.apiKey = QStringLiteral("fake-api-key");
    options.projectId = test::AuthEmulator::projectId();
    test::await(other->initialize(options));
    EXPECT_EQ(failureCode([&] { test::await(other->createUserWithEmailAndPassword(email, "Sementara#2024")); }),
              "email-already-in-use");
    // The upper-cased address still collides, since addresses are stored lower-cased.
    EXPECT_EQ(failureCode([&] { test::await(other->createUserWithEmailAndPassword(email.toUpper(), "xyz12345")); }),
              "email-already-in-use");
    // Written out rather than with failureCode so the message can be checked too; ADD_FAILURE
    // marks a password that was wrongly accepted.
    try {
        test::await(other->createUserWithEmailAndPassword(uniqueEmail("weak"), "abc"));
        ADD_FAILURE() << "a three-character password was accepted";
    } catch (const AuthException& e) {
        EXPECT_EQ(e.code(), "weak-password");
        EXPECT_FALSE(e.message().isEmpty());
    }
    // An address without '@' is refused as malformed.
    EXPECT_EQ(failureCode([&] { test::await(other->createUserWithEmailAndPassword("owner.tavelo.test", "abcdef1")); }),
              "invalid-email");
    // A failed creation leaves the earlier session alone.
    EXPECT_FALSE(other->currentUser().has_value());
    EXPECT_EQ(service->currentUser()->uid, created.uid);
}

TEST_F(AuthAgainstEmulator, VerificationLinkIsSeenAfterReload)
{
    const QString email = uniqueEmail("verify");
    test::await(service->createUserWithEmailAndPassword(email, "Sementara#2024"));
    test::await(service->sendEmailVerification());

    // Sending the link alone verifies nothing.
    EXPECT_FALSE(test::await(service->reload()).emailVerified);
    EXPECT_FALSE(service->currentUser()->emailVerified);

    // The emulator follows the newest link itself, as the user clicking it would.
    emulator->verifyByLatestLink(email);
    // The flag only changes once the account is read again from the service.
    EXPECT_FALSE(service->currentUser()->emailVerified);
    EXPECT_TRUE(test::await(service->reload()).emailVerified);
    EXPECT_TRUE(service->currentUser()->emailVerified);

    // Resuming a registration: signing in again with the temporary password finds it verified.
    test::await(service->signOut());
    EXPECT_TRUE(test::await(service->signInWithEmailAndPassword(email, "Sementara#2024")).emailVerified);
}

TEST_F(AuthAgainstEmulator, PasswordResetIssuesACodeOnlyForKnownAddresses)
{
    const QString email = uniqueEmail("reset");
    emulator->createAccount(email, "rahasia1", true);
    test::await(service->sendPasswordResetEmail(email));
    bool issued = false;
    // Looks through the emulator's pending out-of-band codes for the address for one of the reset
    // type.
    for (const auto& code : emulator->oobCodes(email))
        if (code.requestType == QLatin1String("PASSWORD_RESET")) issued = true;
    EXPECT_TRUE(issued);

    EXPECT_EQ(failureCode([&] { test::await(service->sendPasswordResetEmail(uniqueEmail("nobody"))); }),
              "user-not-found");
}

TEST_F(AuthAgainstEmulator, ChangedPasswordReplacesTheOldOne)
{
    const QString email = uniqueEmail("change");
    emulator->createAccount(email, "Sementara#2024", true);
    test::await(service->signInWithEmailAndPassword(email, "Sementara#2024"));
    // The three-character password is refused before the real change below.
    EXPECT_EQ(failureCode([&] { test::await(service->updatePassword("abc")); }), "weak-password");

    // Six blanks are a valid password and are kept as typed.
    test::await(service->updatePassword("      "));
    // The session goes on with the tokens the change answered.
    EXPECT_TRUE(test::await(service->reload()).emailVerified);
    test::await(service->signOut());

    // After the change the old password is refused.
    EXPECT_EQ(failureCode([&] { test::await(service->signInWithEmailAndPassword(email, "Sementara#2024")); }),
              "wrong-password");
    EXPECT_NO_THROW(test::await(service->signInWithEmailAndPassword(email, "      ")));
}

TEST_F(AuthAgainstEmulator, DeletedAccountIsGoneAndSignedOut)
{
    const QString email = uniqueEmail("delete");
    test::await(service->createUserWithEmailAndPassword(email, "Sementara#2024"));
    // Deleting the account also ends the session.
    test::await(service->deleteUser());
    EXPECT_FALSE(service->currentUser().has_value());
    EXPECT_EQ(failureCode([&] { test::await(service->signInWithEmailAndPassword(email, "Sementara#2024")); }),
              "user-not-found");
    // "Ganti Email": the address can be registered again at once.
    EXPECT_NO_THROW(test::await(service->createUserWithEmailAndPassword(email, "Sementara#2024")));
}

TEST_F(AuthAgainstEmulator, AccountDisabledDuringTheSessionEndsIt)
{
    const QString email = uniqueEmail("kicked");
    const QString uid = emulator->createAccount(email, "rahasia1", true);
    test::await(service->signInWithEmailAndPassword(email, "rahasia1"));
    // The account is disabled behind the client's back; reload is the first call to see it and
    // must clear the session.
    emulator->setDisabled(uid, true);
    EXPECT_EQ(failureCode([&] { test::await(service->reload()); }), "user-disabled");
    EXPECT_FALSE(service->currentUser().has_value());
}

TEST_F(AuthAgainstEmulator, ExpiringTokenIsRenewedBeforeTheCall)
{
    const QString email = uniqueEmail("refresh");
    const QString uid = emulator->createAccount(email, "rahasia1", false);
    test::await(service->signInWithEmailAndPassword(email, "rahasia1"));
    // Every token now counts as about to lapse: each call below goes through the secure-token refresh first.
    service->setRefreshMargin(std::chrono::hours(2));
    test::await(service->sendEmailVerification());
    emulator->verifyByLatestLink(email);
    EXPECT_TRUE(test::await(service->reload()).emailVerified);
    test::await(service->updatePassword("rahasia2"));
    // The uid is unchanged after refreshed tokens and a password change.
    EXPECT_EQ(test::await(service->reload()).uid, uid);

    // A refresh refused because the account was disabled ends the session.
    emulator->setDisabled(uid, true);
    EXPECT_EQ(failureCode([&] { test::await(service->reload()); }), "user-disabled");
    EXPECT_FALSE(service->currentUser().has_value());
}
