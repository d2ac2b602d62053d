#pragma once

// The sign-in service's official emulator, started once per test process on free loopback ports and
// stopped (with its whole process group) when the process ends. Starting it points
// FIREBASE_AUTH_EMULATOR_HOST at it, so the cloud sign-in client talks to it from then on.
// The helpers speak the emulator's REST API directly, as the tests' back door.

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
        QString requestType;  // "VERIFY_EMAIL", "PASSWORD_RESET"
        QString oobCode;
        QString oobLink;
    };

    // Creates an e-mail/password account and answers its uid; marks it verified when asked.
    QString createAccount(const QString& email, const QString& password, bool verified = false);
    void setEmailVerified(const QString& uid, bool verified);
    void setDisabled(const QString& uid, bool disabled);
    // The out-of-band codes the emulator has "sent", oldest first.
    std::vector<OobCode> oobCodes();
    // Opens an oobLink as a mail reader would (verifies the address for VERIFY_EMAIL).
    void followLink(const QString& link);
    // Follows the newest verification link sent to the address; throws when none was sent.
    void verifyByLatestLink(const QString& email);
    // Removes every account and out-of-band code.
    void clearAccounts();

    AuthEmulator(const AuthEmulator&) = delete;
    AuthEmulator& operator=(const AuthEmulator&) = delete;

private:
    AuthEmulator() = default;
    void start();
    void stop();
    friend void stopAuthEmulatorAtExit();

    int _port = 0;
    int _pid = 0;
    QString _workDir;
};

} // namespace test
