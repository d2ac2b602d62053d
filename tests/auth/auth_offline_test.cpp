// The sign-in client's parts that need no emulator: the error names the service answers, the
// project options read through the FlatBuffers schema, and failures before any answer arrives.
#include "services/auth/auth_errors.h"
#include "services/auth/cloud_auth_module.h"
#include "services/auth/rest_auth_service.h"
#include "support/await.h"
#include "support/gtest_print.h"
#include "support/module_guard.h"
#include "utils/errors.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

// Sets an environment variable, or removes it when the value is null, for the guard's lifetime,
// then restores the earlier value or its absence; _had tells an absent variable from an empty one.
// QByteArray() is null, so passing it removes the variable. Only the name's pointer is kept, so it
// must outlive the guard, as string literals do.
class EnvGuard {
public:
    EnvGuard(const char* name, const QByteArray& value) : _name(name), _had(qEnvironmentVariableIsSet(name))
    {
        _old = qgetenv(name);
        if (value.isNull()) qunsetenv(name);
        else qputenv(name, value);
    }
    ~EnvGuard()
    {
        if (_had) qputenv(_name, _old);
        else qunsetenv(_name);
    }

private:
    const char* _name;
    bool _had;
    QByteArray _old;
};

// Only the two fields initialisation needs are filled.
AuthOptions demoOptions()
{
    AuthOptions options;
    options.apiKey = QStringLiteral("fake-api-key");
    options.projectId = QStringLiteral("demo-tavelo");
    return options;
}

// The code or the message of the AuthException `operation` throws.
template <typename F>
QString failureOf(F&& operation, QString (AuthException::*part)() const)
{
    // The member pointer chooses code or message, so codeOf and messageOf share one try block; no
    // exception gives a marker text no expected value matches.
    try {
        operation();
    } catch (const AuthException& e) {
        return (e.*part)();
    }
    return QStringLiteral("<no failure>");
}

template <typename F>
QString codeOf(F&& operation)
{
    return failureOf(std::forward<F>(operation), &AuthException::code);
}

template <typename F>
QString messageOf(F&& operation)
{
    return failureOf(std::forward<F>(operation), &AuthException::message);
}

} // namespace

// One row: the service's error text, the code the screens get, and the user text expected.
struct ServerCase {
    const char* serverMessage;
    const char* code;
    const char* message;
};

// Every name the service answers becomes the screens' code and an Indonesian text; the service's own
// detail after " : " is English and never reaches the user.
TEST(AuthErrors, ServerNamesBecomeTheScreensCodesWithIndonesianTexts)
{
    // Text after " : " must not change the result, two names may share one code (rate limits,
    // disabled password login), USER_NOT_FOUND differs from EMAIL_NOT_FOUND, and a free sentence
    // the table does not know becomes internal-error, unlike the unknown upper-case name in the
    // next test.
    const std::vector<ServerCase> cases{
        {"EMAIL_NOT_FOUND", "user-not-found", "Email tidak terdaftar."},
        {"INVALID_PASSWORD", "wrong-password", "Password salah."},
        {"INVALID_LOGIN_CREDENTIALS", "invalid-credential", "Email atau password salah."},
        {"USER_DISABLED", "user-disabled", "Akun dinonaktifkan."},
        {"TOO_MANY_ATTEMPTS_TRY_LATER : Too many unsuccessful login attempts. Please try again later.",
         "too-many-requests", "Terlalu banyak percobaan. Coba lagi nanti."},
        {"RESET_PASSWORD_EXCEED_LIMIT", "too-many-requests", "Terlalu banyak percobaan. Coba lagi nanti."},
        {"INVALID_EMAIL", "invalid-email", "Format email tidak valid."},
        {"EMAIL_EXISTS", "email-already-in-use", "Email sudah dipakai akun lain."},
        {"WEAK_PASSWORD : Password should be at least 6 characters", "weak-password", "Password minimal 6 karakter."},
        {"OPERATION_NOT_ALLOWED", "operation-not-allowed",
         "Login dengan email dan password belum diaktifkan untuk aplikasi ini."},
        {"PASSWORD_LOGIN_DISABLED", "operation-not-allowed",
         "Login dengan email dan password belum diaktifkan untuk aplikasi ini."},
        {"CREDENTIAL_TOO_OLD_LOGIN_AGAIN", "requires-recent-login", "Demi keamanan, login ulang dulu lalu coba lagi."},
        {"TOKEN_EXPIRED", "user-token-expired", "Sesi login sudah tidak berlaku. Silakan login lagi."},
        {"USER_NOT_FOUND", "user-token-expired", "Sesi login sudah tidak berlaku. Silakan login lagi."},
        {"INVALID_ID_TOKEN", "invalid-user-token", "Sesi login sudah tidak berlaku. Silakan login lagi."},
        {"MISSING_PASSWORD", "missing-password", "Password belum diisi."},
        {"PASSWORD_DOES_NOT_MEET_REQUIREMENTS : Missing password requirements: [uppercase]",
         "password-does-not-meet-requirements", "Password belum memenuhi syarat keamanan."},
        {"QUOTA_EXCEEDED", "quota-exceeded", "Kuota layanan login sudah habis. Coba lagi nanti."},
        {"EXPIRED_OOB_CODE", "expired-action-code", "Tautan sudah kedaluwarsa."},
        {"INVALID_OOB_CODE", "invalid-action-code", "Tautan tidak valid atau sudah dipakai."},
        {"API key not valid. Please pass a valid API key.", "invalid-api-key",
         "Pengaturan layanan login aplikasi ini tidak valid."},
        {"CONFIGURATION_NOT_FOUND", "configuration-not-found", "Pengaturan layanan login aplikasi ini tidak valid."},
        {"Something went wrong", "internal-error", "Terjadi kesalahan di layanan login."},
    };
    for (const auto& c : cases) {
        // Labels any failure with the service text being tried.
        SCOPED_TRACE(c.serverMessage);
        const auto text = authErrorFromServer(QString::fromUtf8(c.serverMessage));
        EXPECT_EQ(text.code, QString::fromUtf8(c.code));
        EXPECT_EQ(text.message, QString::fromUtf8(c.message));
    }
}

TEST(AuthErrors, UnknownNameKeepsItsOwnCodeWithoutMessage)
{
    const auto text = authErrorFromServer(QStringLiteral("SOME_NEW_ERROR"));
    // An unknown name is lower-cased with underscores turned into dashes: SOME_NEW_ERROR becomes
    // some-new-error.
    EXPECT_EQ(text.code, QStringLiteral("some-new-error"));
    // The screens then fall back to their own text ("Login gagal.", "Gagal mendaftar.").
    EXPECT_TRUE(text.message.isEmpty());
    const AuthException e(text.code, text.message);
    // With no message, what() gives the code.
    EXPECT_STREQ(e.what(), "some-new-error");
}

// One override file: a label, its exact content, and whether loading must succeed.
struct ConfigCase {
    const char* name;
    const char* content;
    bool valid;
};

TEST(AuthConfig, BuiltInOptionsAreReadThroughTheSchema)
{
    // Removes the override for this test, so loadAuthOptions reads the built-in options; the guard
    // restores it afterwards.
    EnvGuard noOverride("TAVELO_AUTH_CONFIG", QByteArray());
    const AuthOptions options = loadAuthOptions();
    EXPECT_FALSE(options.apiKey.isEmpty());
    EXPECT_FALSE(options.projectId.isEmpty());
}

TEST(AuthConfig, OverrideFileIsCheckedAgainstTheSchema)
{
    // Only api_key and project_id are required and api_key may not be empty; an unknown key
    // (authDomain in camel case), a number for a text, broken JSON or an empty file must each
    // throw AuthUnavailableError.
    const std::vector<ConfigCase> cases{
        {"complete", R"({"api_key":"AIzaTest","project_id":"demo-x","auth_domain":"demo-x.firebaseapp.com",
                         "app_id":"1:2:web:3","messaging_sender_id":"2","storage_bucket":"b","measurement_id":"G-1"})",
         true},
        {"only the required keys", R"({"api_key":"k","project_id":"demo-x"})", true},
        {"not JSON", "api_key = k", false},
        {"truncated", R"({"api_key":"k","project_id":)", false},
        {"api_key missing", R"({"project_id":"demo-x"})", false},
        {"api_key empty", R"({"api_key":"","project_id":"demo-x"})", false},
        {"misspelt key", R"({"api_key":"k","project_id":"demo-x","authDomain":"x"})", false},
        {"number instead of text", R"({"api_key":12,"project_id":"demo-x"})", false},
        {"empty file", "", false},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("config.json"));
        QFile file(path);
        // The same file is truncated and rewritten for each case, so nothing of the last case
        // stays.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.content);
        file.close();
        // The guard ends with the iteration, so each case restores the variable before the next
        // sets it.
        EnvGuard override("TAVELO_AUTH_CONFIG", path.toUtf8());
        if (c.valid) {
            AuthOptions options;
            ASSERT_NO_THROW(options = loadAuthOptions());
            EXPECT_EQ(options.projectId, QStringLiteral("demo-x"));
        } else {
            EXPECT_THROW(loadAuthOptions(), AuthUnavailableError);
        }
    }
    {
        // The lambda holds the file write and the guard, so the variable is restored before the
        // fields are checked; every optional field of the complete case must come through.
        const AuthOptions options = [&] {
            QFile file(dir.filePath(QStringLiteral("config.json")));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(cases[0].content);
            file.close();
            EnvGuard override("TAVELO_AUTH_CONFIG", dir.filePath(QStringLiteral("config.json")).toUtf8());
            return loadAuthOptions();
        }();
        EXPECT_EQ(options.apiKey, QStringLiteral("AIzaTest"));
        EXPECT_EQ(options.authDomain, QStringLiteral("demo-x.firebaseapp.com"));
        EXPECT_EQ(options.appId, QStringLiteral("1:2:web:3"));
        EXPECT_EQ(options.messagingSenderId, QStringLiteral("2"));
        EXPECT_EQ(options.storageBucket, QStringLiteral("b"));
        EXPECT_EQ(options.measurementId, QStringLiteral("G-1"));
    }
    // A path to a file that does not exist throws too, instead of giving the built-in options.
    EnvGuard missing("TAVELO_AUTH_CONFIG", dir.filePath(QStringLiteral("absent.json")).toUtf8());
    EXPECT_THROW(loadAuthOptions(), AuthUnavailableError);
}

TEST(RestAuthService, EveryOperationFailsWithoutCodeBeforeInitialisation)
{
    auto service = RestAuthService::create();
    // Before initialize every operation, signOut included, throws AuthUnavailableError.
    EXPECT_THROW(test::await(service->signInWithEmailAndPassword("a@b.co", "secret1")), AuthUnavailableError);
    EXPECT_THROW(test::await(service->createUserWithEmailAndPassword("a@b.co", "secret1")), AuthUnavailableError);
    EXPECT_THROW(test::await(service->sendPasswordResetEmail("a@b.co")), AuthUnavailableError);
    EXPECT_THROW(test::await(service->sendEmailVerification()), AuthUnavailableError);
    EXPECT_THROW(test::await(service->reload()), AuthUnavailableError);
    EXPECT_THROW(test::await(service->signOut()), AuthUnavailableError);

    AuthOptions noKey = demoOptions();
    noKey.apiKey.clear();
    // An initialisation refused for an empty API key leaves the service as uninitialised as
    // before.
    EXPECT_THROW(test::await(service->initialize(noKey)), AuthUnavailableError);
    EXPECT_THROW(test::await(service->signInWithEmailAndPassword("a@b.co", "secret1")), AuthUnavailableError);
}

TEST(RestAuthService, AccountOperationsWithoutSignedInAccountFail)
{
    auto service = RestAuthService::create();
    test::await(service->initialize(demoOptions()));
    EXPECT_FALSE(service->currentUser().has_value());
    // Initialised but with no one signed in, each account operation fails with no-current-user.
    EXPECT_EQ(codeOf([&] { test::await(service->sendEmailVerification()); }), "no-current-user");
    EXPECT_EQ(codeOf([&] { test::await(service->reload()); }), "no-current-user");
    EXPECT_EQ(codeOf([&] { test::await(service->updatePassword("another1")); }), "no-current-user");
    EXPECT_EQ(codeOf([&] { test::await(service->deleteUser()); }), "no-current-user");
}

TEST(RestAuthService, UnreachableServiceIsANetworkFailure)
{
    // A port that was free a moment ago: nothing accepts the connection.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    // The emulator host variable sends the service to the closed port.
    EnvGuard host("FIREBASE_AUTH_EMULATOR_HOST", QByteArray("127.0.0.1:") + QByteArray::number(port));

    auto service = RestAuthService::create();
    test::await(service->initialize(demoOptions()));
    // Both calls meet the same refused connection: the first checks the code, the second the user
    // text for an unreachable server.
    EXPECT_EQ(codeOf([&] { test::await(service->signInWithEmailAndPassword("a@b.co", "secret1")); }),
              "network-request-failed");
    // Told as a back end that cannot be reached is told, never in the service's English.
    EXPECT_EQ(messageOf([&] { test::await(service->signInWithEmailAndPassword("a@b.co", "secret1")); }),
              networkCauseText(NetworkCause::Unreachable));
}

TEST(RestAuthService, WithoutTheCloudAuthModuleACallIsANetworkFailure)
{
    // While the guard lives the service cannot get its transport from the cloud auth module; the
    // call must still end with the network failure code.
    test::WithoutModule noTransfers(cloudAuthModule, authTransportFactorySymbol);
    auto service = RestAuthService::create();
    test::await(service->initialize(demoOptions()));
    EXPECT_EQ(codeOf([&] { test::await(service->signInWithEmailAndPassword("a@b.co", "secret1")); }),
              "network-request-failed");
}

TEST(RestAuthService, SilentServiceEndsAtTheTransferTimeout)
{
    // Accepts the connection and never answers: only the transfer time-out ends the call.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    std::vector<QTcpSocket*> held;
    // Accepted sockets are held so the connection stays open and the client waits for an answer
    // instead of seeing it closed.
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (auto* socket = silent.nextPendingConnection()) held.push_back(socket);
    });
    EnvGuard host("FIREBASE_AUTH_EMULATOR_HOST", QByteArray("127.0.0.1:") + QByteArray::number(silent.serverPort()));

    auto service = RestAuthService::create();
    // A 500 ms transfer time-out against a 10 s await limit: the call must end through the
    // time-out, long before await gives up.
    service->setTransferTimeout(std::chrono::milliseconds(500));
    test::await(service->initialize(demoOptions()));
    EXPECT_EQ(codeOf([&] { test::await(service->sendPasswordResetEmail("a@b.co"), std::chrono::seconds(10)); }),
              "network-request-failed");
    // Silence is told apart from a refused connection by its own cause text.
    EXPECT_EQ(messageOf([&] { test::await(service->sendPasswordResetEmail("a@b.co"), std::chrono::seconds(10)); }),
              networkCauseText(NetworkCause::NoAnswer));
}

TEST(AuthServiceInstance, TestsCanReplaceTheProcessWideInstance)
{
    AuthService& original = AuthService::instance();
    auto replacement = std::shared_ptr<AuthService>(RestAuthService::create());
    // setInstance returns the instance it replaced, so a test can put it back, and the very same
    // original object comes back.
    auto previous = AuthService::setInstance(replacement);
    EXPECT_EQ(&AuthService::instance(), replacement.get());
    AuthService::setInstance(previous);
    EXPECT_EQ(&AuthService::instance(), &original);
    // Passing nullptr leaves a RestAuthService as the instance.
    AuthService::setInstance(nullptr);
    EXPECT_NE(dynamic_cast<RestAuthService*>(&AuthService::instance()), nullptr);
}
