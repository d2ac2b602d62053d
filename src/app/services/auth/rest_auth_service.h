#pragma once

#include "services/auth/auth_service.h"

#include <chrono>
#include <memory>
#include <optional>

// The sign-in client over the service's public REST protocol (Identity Toolkit v1 and the secure-token
// refresh), as the vendor's desktop SDK does it: libcurl transfers (the cloud_auth module) on a
// worker thread, awaited on the caller's thread. With FIREBASE_AUTH_EMULATOR_HOST set (host:port)
// every call goes to that emulator over plain HTTP instead. The session's tokens live in this object
// only.
class RestAuthService : public AuthService, public std::enable_shared_from_this<RestAuthService> {
public:
    static std::shared_ptr<RestAuthService> create();

    // Limit for one whole transfer (connect, send, answer); 30 s unless changed.
    void setTransferTimeout(std::chrono::milliseconds timeout) { _timeout = timeout; }
    // The ID token is renewed before a call when less than this is left of its life; 5 min unless changed.
    void setRefreshMargin(std::chrono::seconds margin) { _refreshMargin = margin; }

    QCoro::Task<> initialize(AuthOptions options) override;
    QCoro::Task<AuthUser> signInWithEmailAndPassword(QString email, QString password) override;
    QCoro::Task<AuthUser> createUserWithEmailAndPassword(QString email, QString password) override;
    QCoro::Task<> sendEmailVerification() override;
    QCoro::Task<AuthUser> reload() override;
    QCoro::Task<> updatePassword(QString newPassword) override;
    QCoro::Task<> deleteUser() override;
    QCoro::Task<> sendPasswordResetEmail(QString email) override;
    QCoro::Task<> signOut() override;
    std::optional<AuthUser> currentUser() const override;

private:
    RestAuthService() = default;

    struct Session {
        AuthUser user;
        std::string idToken;
        std::string refreshToken;
        std::chrono::steady_clock::time_point expiresAt;
    };

    void requireInitialized() const;
    void requireSession() const;
    QCoro::Task<std::string> freshIdToken();
    QCoro::Task<AuthUser> lookup(std::string idToken);
    void forgetSessionOn(const AuthException& error);

    std::optional<AuthOptions> _options;
    std::optional<Session> _session;
    // Bumped whenever the signed-in account changes, so a late answer never revives an old session.
    quint64 _sessionGeneration = 0;
    std::chrono::milliseconds _timeout{30000};
    std::chrono::seconds _refreshMargin{300};
};
