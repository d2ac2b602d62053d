#pragma once

// The cloud sign-in service (e-mail and password accounts) as the screens see it: one process-wide
// instance, every network operation a coroutine, every failure of the service an AuthException.

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

// The cloud project options compiled into the application (or read from the override file).
struct AuthOptions {
    QString apiKey;
    QString appId;
    QString messagingSenderId;
    QString projectId;
    QString authDomain;
    QString storageBucket;
    QString measurementId;
};

// The signed-in cloud account, as last read from the service.
struct AuthUser {
    QString uid;
    QString email; // as the service stores it: lower-cased
    bool emailVerified = false;
};

// An authentication failure: a code such as "user-not-found", "wrong-password", "invalid-credential",
// "email-already-in-use", "weak-password", "too-many-requests", "network-request-failed",
// "requires-recent-login", plus an optional message text (empty when the service gave none).
// what() is the message text, or the code when there is none.
class AuthException : public std::runtime_error {
public:
    AuthException(const QString& code, const QString& message);
    QString code() const { return _code; }
    QString message() const { return _message; }

private:
    QString _code;
    QString _message;
};

// A failure that is not an authentication failure and carries no code: the service was never
// initialised, or its configuration could not be read.
class AuthUnavailableError : public std::runtime_error {
public:
    explicit AuthUnavailableError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

class AuthService {
public:
    virtual ~AuthService() = default;

    // Until initialise succeeds, every other operation fails with AuthUnavailableError.
    virtual QCoro::Task<> initialize(AuthOptions options) = 0;

    virtual QCoro::Task<AuthUser> signInWithEmailAndPassword(QString email, QString password) = 0;
    virtual QCoro::Task<AuthUser> createUserWithEmailAndPassword(QString email, QString password) = 0;
    // The four below act on the signed-in account; without one they fail with "no-current-user".
    virtual QCoro::Task<> sendEmailVerification() = 0;
    virtual QCoro::Task<AuthUser> reload() = 0;
    virtual QCoro::Task<> updatePassword(QString newPassword) = 0;
    // Deleting the account also signs it out.
    virtual QCoro::Task<> deleteUser() = 0;
    virtual QCoro::Task<> sendPasswordResetEmail(QString email) = 0;
    virtual QCoro::Task<> signOut() = 0;

    // The signed-in account as of the last sign-in, creation or reload; no request is made.
    virtual std::optional<AuthUser> currentUser() const = 0;

    // The instance the screens use: the REST client unless a test has put another in its place.
    static AuthService& instance();
    // Replaces the process-wide instance (nullptr restores the REST client); returns the previous one.
    static std::shared_ptr<AuthService> setInstance(std::shared_ptr<AuthService> service);
};

// Reads the cloud project options: the configuration compiled into the application, or the file that
// TAVELO_AUTH_CONFIG names. Throws AuthUnavailableError when the configuration cannot be read.
AuthOptions loadAuthOptions();
