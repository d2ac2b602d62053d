#pragma once

// The sign-in service's official emulator on free loopback ports, shared by the test processes that
// run at the same time (starting node takes seconds, and ctest runs every test in its own process):
// the first process starts it, later ones reuse it, and a small watchdog stops its whole process
// group once no test process has used it for a few seconds (also after a crash). Each process holds
// a shared lock while it lives; the watchdog stops the emulator only when it can take that lock alone.
// Using it points FIREBASE_AUTH_EMULATOR_HOST at it, so the cloud sign-in client talks to it.
// The helpers speak the emulator's REST API directly, as the tests' back door. Since accounts are
// shared between concurrent tests, every test uses addresses of its own.

#include <QString>

#include <vector>

namespace test {

class AuthEmulator {
public:
    // Starts the emulator on first use and waits until it answers. Throws std::runtime_error with the
    // reason (not installed, exited, no answer in time) so that the calling test fails instead of hanging;
    // later calls in the same process rethrow the same failure at once.
    static AuthEmulator& instance();

    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(_port); }
    int port() const { return _port; }
    static QString projectId() { return QStringLiteral("demo-tavelo"); }

    struct OobCode {
        QString email;
        QString requestType; // "VERIFY_EMAIL", "PASSWORD_RESET"
        QString oobCode;
        QString oobLink;
    };

    // Creates an e-mail/password account and answers its uid; marks it verified when asked.
    QString createAccount(const QString& email, const QString& password, bool verified = false);
    void setEmailVerified(const QString& uid, bool verified);
    void setDisabled(const QString& uid, bool disabled);
    // The out-of-band codes the emulator has "sent", oldest first. Other test processes share the
    // emulator: count or compare the codes of one address (the overload), never all of them.
    std::vector<OobCode> oobCodes();
    std::vector<OobCode> oobCodes(const QString& email);
    // Opens an oobLink as a mail reader would (verifies the address for VERIFY_EMAIL).
    void followLink(const QString& link);
    // Follows the newest verification link sent to the address; throws when none was sent.
    void verifyByLatestLink(const QString& email);
    // Removes every account. The emulator is shared: only for a test that runs alone.
    void clearAccounts();

    AuthEmulator(const AuthEmulator&) = delete;
    AuthEmulator& operator=(const AuthEmulator&) = delete;

private:
    AuthEmulator() = default;
    void attachOrStart();

    int _port = 0;
};

} // namespace test
