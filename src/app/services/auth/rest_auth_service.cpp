/*
 * Signs users in and keeps their session by sending JSON or form bodies to the sign-in REST
 * endpoints, then turning each reply into a session or an AuthException. Every public call builds
 * a Transfer with RequestBuilder, which supplies the endpoint, the percent-encoded key and the
 * time-out. callService then runs the transfer on a pool thread through the module's transport,
 * and readReply maps the status and the error body to the tables' codes. Calls that need a
 * signed-in user first get a token from freshIdToken. Those calls read _sessionGeneration before
 * each await and compare it afterwards, so an answer arriving after sign-out or a new sign-in
 * neither writes into nor clears the current session.
 */
#include "services/auth/rest_auth_service.h"

#include "services/auth/auth_errors.h"
#include "services/auth/cloud_auth_module.h"

#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>

namespace {

using nlohmann::json;

using Transfer = AuthTransfer;
using TransferResult = AuthTransferResult;

// Takes the message from authErrorMessage for the same code, so a thrown code and its text always
// match.
AuthException authError(const QString& code)
{
    return AuthException(code, authErrorMessage(code));
}

// Reads the service's answer; failures become AuthException with the tables' codes. Neither the reply
// nor the request is ever written anywhere: the emulator's replies even echo the password.
json readReply(const TransferResult& result)
{
    // A failed transfer is always network-request-failed, whatever the body; the transport's cause
    // becomes the text.
    if (!result.answered) throw AuthException(QStringLiteral("network-request-failed"), networkCauseText(result.cause));
    // The body is parsed without exceptions: anything that is not JSON yields a discarded value,
    // which both branches below test.
    json reply = json::parse(result.body, nullptr, false);
    // Only status 200 is success, and even then the body must be a JSON object.
    if (result.status == 200) {
        if (reply.is_discarded() || !reply.is_object()) throw authError(QStringLiteral("internal-error"));
        return reply;
    }
    if (!reply.is_discarded() && reply.is_object()) {
        const auto error = reply.find("error");
        if (error != reply.end()) {
            // Identity Toolkit: {"error":{"message":"NAME : detail"}}; secure token: {"error":{"message":"NAME"}}
            // or the OAuth form {"error":"invalid_grant","error_description":"..."}.
            std::string message;
            // The message is taken from either error shape; any other shape leaves it empty, and
            // then the status decides below.
            if (error->is_object() && error->contains("message") && (*error)["message"].is_string())
                message = (*error)["message"].get<std::string>();
            else if (error->is_string()) message = error->get<std::string>();
            if (!message.empty()) {
                // The OAuth code is renamed before the lookup, so a rejected refresh token is
                // looked up under the same name as the identity endpoint's message.
                if (message == "invalid_grant") message = "INVALID_REFRESH_TOKEN";
                const auto text = authErrorFromServer(QString::fromStdString(message));
                throw AuthException(text.code, text.message);
            }
        }
    }
    // An error body with no usable message still gives 429 its own code; every other status
    // becomes internal-error.
    if (result.status == 429) throw authError(QStringLiteral("too-many-requests"));
    throw authError(QStringLiteral("internal-error"));
}

// Asked on the main thread, before the transfer goes to a worker.
AuthTransport* transport()
{
    QString error;
    const auto create = OnDemandModule::factory<AuthTransportFactory>(cloudAuthModule, authTransportFactorySymbol,
                                                                      &error);
    // A missing factory is logged and yields null, which callService turns into
    // network-request-failed before anything is sent.
    if (!create) qWarning().noquote() << "sign-in transfers:" << error;
    return create ? create() : nullptr;
}

QCoro::Task<json> callService(Transfer transfer)
{
    // The transport is fetched on the calling thread; only perform runs on the pool.
    AuthTransport* through = transport();
    if (!through)
        throw AuthException(QStringLiteral("network-request-failed"),
                            QStringLiteral("Modul jaringan tidak dapat dimuat"));
    // The Transfer is moved into the pool task, so the worker owns its own request while this
    // coroutine waits for the future.
    const TransferResult result = co_await QtConcurrent::run(
        [through](Transfer request) { return through->perform(std::move(request)); }, std::move(transfer));
    // readReply's exceptions travel through the task to whoever awaits callService.
    co_return readReply(result);
}

std::string stringField(const json& object, const char* key)
{
    const auto it = object.find(key);
    // A missing key and a non-string value both give an empty string, which callers read as
    // absent.
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::chrono::steady_clock::time_point expiryFrom(const json& reply, const char* key)
{
    // The service answers the lifetime in seconds as text ("3600").
    long seconds = 3600;
    const std::string text = stringField(reply, key);
    // Text is parsed with stol, which stops at the first non-digit, so "3600s" gives 3600. Text
    // that does not start with a number falls back to 3600. An absent or non-text field is used
    // only if it is an integer JSON number.
    if (!text.empty()) {
        try {
            seconds = std::stol(text);
        } catch (const std::exception&) {
            seconds = 3600;
        }
    } else if (reply.contains(key) && reply[key].is_number_integer()) {
        seconds = reply[key].get<long>();
    }
    return std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
}

bool endsSession(const QString& code)
{
    // forgetSessionOn drops the session only for these codes, so a network failure leaves the user
    // signed in.
    return code == QLatin1String("user-token-expired") || code == QLatin1String("invalid-user-token")
           || code == QLatin1String("user-disabled");
}

} // namespace

std::shared_ptr<RestAuthService> RestAuthService::create()
{
    // Built with new because the constructor is private; shared ownership is needed since the
    // calls take shared_from_this.
    return std::shared_ptr<RestAuthService>(new RestAuthService);
}

namespace {

struct Endpoints {
    std::string identity; // ends with "/v1/"
    std::string token;
    bool emulator = false;
};

Endpoints endpoints()
{
    QString emulatorHost = qEnvironmentVariable("FIREBASE_AUTH_EMULATOR_HOST").trimmed();
    // The variable is host:port; tolerate the scheme and slash people copy from the emulator's banner.
    if (emulatorHost.startsWith(QLatin1String("http://"))) emulatorHost.remove(0, 7);
    while (emulatorHost.endsWith(QLatin1Char('/'))) emulatorHost.chop(1);
    if (emulatorHost.isEmpty())
        return {"https://identitytoolkit.googleapis.com/v1/", "https://securetoken.googleapis.com/v1/token", false};
    const std::string base = "http://" + emulatorHost.toStdString() + "/";
    return {base + "identitytoolkit.googleapis.com/v1/", base + "securetoken.googleapis.com/v1/token", true};
}

std::string encoded(const QString& text)
{
    return QUrl::toPercentEncoding(text).toStdString();
}

// The pieces every call shares: the endpoint, the key and the time-out, taken when the call starts.
struct RequestBuilder {
    Endpoints where = endpoints();
    std::string key;
    long timeoutMs = 30000;

    Transfer identity(const char* operation, const json& body) const
    {
        // For example, "accounts:lookup" with key K posts to <identity>accounts:lookup?key=K with
        // the body dumped as JSON.
        return {where.identity + operation + "?key=" + key, body.dump(), "application/json", timeoutMs, where.emulator};
    }
    Transfer refresh(const std::string& refreshToken) const
    {
        // The refresh goes as a form body with snake_case fields; the token is percent-encoded, so
        // '+' or '/' in it survive.
        return {where.token + "?key=" + key,
                "grant_type=refresh_token&refresh_token=" + encoded(QString::fromStdString(refreshToken)),
                "application/x-www-form-urlencoded", timeoutMs, where.emulator};
    }
};

RequestBuilder builderFor(const AuthOptions& options, std::chrono::milliseconds timeout)
{
    RequestBuilder builder;
    // An empty key is replaced only towards the emulator; the public endpoints get the key as it
    // is.
    const QString key = builder.where.emulator && options.apiKey.isEmpty() ? QStringLiteral("fake-api-key")
                                                                           : options.apiKey;
    builder.key = encoded(key);
    // A zero or negative time-out is raised to 1 ms.
    builder.timeoutMs = static_cast<long>(std::max<std::chrono::milliseconds::rep>(timeout.count(), 1));
    return builder;
}
} // namespace

void RestAuthService::requireInitialized() const
{
    // _options is set only by a successful initialize, so every call before that throws
    // AuthUnavailableError.
    if (!_options) throw AuthUnavailableError(QStringLiteral("Layanan login belum siap"));
}

void RestAuthService::requireSession() const
{
    requireInitialized();
    if (!_session) throw authError(QStringLiteral("no-current-user"));
}

void RestAuthService::forgetSessionOn(const AuthException& error)
{
    // The generation rises with the reset, so calls still awaiting an answer see the change and
    // leave any later session alone.
    if (endsSession(error.code())) {
        _session.reset();
        ++_sessionGeneration;
    }
}

QCoro::Task<> RestAuthService::initialize(AuthOptions options)
{
    // Both checks run before anything is stored, so a failed initialize keeps the earlier options.
    if (options.apiKey.trimmed().isEmpty())
        throw AuthUnavailableError(QStringLiteral("the sign-in configuration has no api_key"));
    if (options.projectId.trimmed().isEmpty())
        throw AuthUnavailableError(QStringLiteral("the sign-in configuration has no project_id"));
    _options = std::move(options);
    co_return;
}

QCoro::Task<AuthUser> RestAuthService::lookup(std::string idToken)
{
    // This needs a successful initialize, since *_options is dereferenced; every caller checks
    // that first. The shared pointer keeps the object alive across the await.
    auto self = shared_from_this();
    const json body = {{"idToken", idToken}};
    const Transfer transfer = builderFor(*_options, _timeout).identity("accounts:lookup", body);
    const json reply = co_await callService(transfer);
    const auto users = reply.find("users");
    // A reply without a user object counts as an expired token, which makes reload's handler drop
    // the session.
    if (users == reply.end() || !users->is_array() || users->empty() || !(*users)[0].is_object())
        throw authError(QStringLiteral("user-token-expired"));
    const json& user = (*users)[0];
    AuthUser result;
    result.uid = QString::fromStdString(stringField(user, "localId"));
    result.email = QString::fromStdString(stringField(user, "email"));
    // A missing or non-boolean flag reads as not verified.
    result.emailVerified = user.contains("emailVerified") && user["emailVerified"].is_boolean()
                           && user["emailVerified"].get<bool>();
    co_return result;
}

QCoro::Task<AuthUser> RestAuthService::signInWithEmailAndPassword(QString email, QString password)
{
    requireInitialized();
    auto self = shared_from_this();
    const json body = {{"email", email.toStdString()},
                       {"password", password.toStdString()},
                       {"returnSecureToken", true}};
    const Transfer transfer = builderFor(*_options, _timeout).identity("accounts:signInWithPassword", body);
    // The tokens stay in locals until lookup succeeds; if the sign-in or the lookup throws, the
    // previous session is untouched.
    const json reply = co_await callService(transfer);
    Session session;
    session.idToken = stringField(reply, "idToken");
    session.refreshToken = stringField(reply, "refreshToken");
    session.expiresAt = expiryFrom(reply, "expiresIn");
    // The sign-in answer lacks the verified flag; the SDKs read the account right after, as we do.
    session.user = co_await lookup(session.idToken);
    // The generation rises before the new session is stored, so calls begun for the previous
    // account no longer touch it.
    ++_sessionGeneration;
    _session = session;
    co_return session.user;
}

QCoro::Task<AuthUser> RestAuthService::createUserWithEmailAndPassword(QString email, QString password)
{
    requireInitialized();
    auto self = shared_from_this();
    const json body = {{"email", email.toStdString()},
                       {"password", password.toStdString()},
                       {"returnSecureToken", true}};
    const Transfer transfer = builderFor(*_options, _timeout).identity("accounts:signUp", body);
    const json reply = co_await callService(transfer);
    Session session;
    session.idToken = stringField(reply, "idToken");
    session.refreshToken = stringField(reply, "refreshToken");
    session.expiresAt = expiryFrom(reply, "expiresIn");
    session.user.uid = QString::fromStdString(stringField(reply, "localId"));
    session.user.email = QString::fromStdString(stringField(reply, "email"));
    // A new account is never verified, so no lookup follows as it does after sign-in.
    session.user.emailVerified = false;
    ++_sessionGeneration;
    _session = session;
    co_return session.user;
}

QCoro::Task<std::string> RestAuthService::freshIdToken()
{
    // The stored token is returned unless less than _refreshMargin of its life is left. With the
    // 300 s default, a token due in 200 s is refreshed and one due in 400 s is returned.
    requireSession();
    auto self = shared_from_this();
    // Renewed a few minutes early so that it cannot lapse on its way to the service.
    if (std::chrono::steady_clock::now() + _refreshMargin < _session->expiresAt) {
        // A copy: QCoro's co_return moves from a non-const lvalue, which would empty the session's token.
        std::string current = _session->idToken;
        co_return current;
    }
    // The generation is read before the await, so a sign-out or a new sign-in during the refresh
    // is noticed.
    const quint64 generation = _sessionGeneration;
    const Transfer transfer = builderFor(*_options, _timeout).refresh(_session->refreshToken);
    json reply;
    try {
        reply = co_await callService(transfer);
    } catch (const AuthException& e) {
        if (generation == _sessionGeneration) forgetSessionOn(e);
        throw;
    }
    const std::string idToken = stringField(reply, "id_token");
    // The new token is returned either way, but it is written back only into the session it was
    // asked for.
    if (generation == _sessionGeneration && _session) {
        _session->idToken = idToken;
        const std::string refreshToken = stringField(reply, "refresh_token");
        // When the reply has no new refresh token, the old one is kept.
        if (!refreshToken.empty()) _session->refreshToken = refreshToken;
        _session->expiresAt = expiryFrom(reply, "expires_in");
    }
    co_return idToken;
}

QCoro::Task<> RestAuthService::sendEmailVerification()
{
    requireSession();
    auto self = shared_from_this();
    // freshIdToken handles its own failures; only errors from this send are caught here, and only
    // the same session is cleared.
    const quint64 generation = _sessionGeneration;
    const std::string idToken = co_await freshIdToken();
    const json body = {{"requestType", "VERIFY_EMAIL"}, {"idToken", idToken}};
    const Transfer transfer = builderFor(*_options, _timeout).identity("accounts:sendOobCode", body);
    try {
        co_await callService(transfer);
    } catch (const AuthException& e) {
        if (generation == _sessionGeneration) forgetSessionOn(e);
        throw;
    }
}

QCoro::Task<AuthUser> RestAuthService::reload()
{
    requireSession();
    auto self = shared_from_this();
    const quint64 generation = _sessionGeneration;
    const std::string idToken = co_await freshIdToken();
    AuthUser user;
    try {
        user = co_await lookup(idToken);
    } catch (const AuthException& e) {
        if (generation == _sessionGeneration) forgetSessionOn(e);
        throw;
    }
    // The fetched user is stored only into the same session, and it is returned either way.
    if (generation == _sessionGeneration && _session) _session->user = user;
    co_return user;
}

QCoro::Task<> RestAuthService::updatePassword(QString newPassword)
{
    requireSession();
    auto self = shared_from_this();
    const quint64 generation = _sessionGeneration;
    const std::string idToken = co_await freshIdToken();
    const json body = {{"idToken", idToken}, {"password", newPassword.toStdString()}, {"returnSecureToken", true}};
    const Transfer transfer = builderFor(*_options, _timeout).identity("accounts:update", body);
    json reply;
    try {
        reply = co_await callService(transfer);
    } catch (const AuthException& e) {
        if (generation == _sessionGeneration) forgetSessionOn(e);
        throw;
    }
    // A password change revokes the old tokens; the answer carries the new ones.
    if (generation == _sessionGeneration && _session) {
        const std::string newIdToken = stringField(reply, "idToken");
        const std::string newRefreshToken = stringField(reply, "refreshToken");
        // Each token is replaced only when the reply has it, and the expiry follows the ID token.
        if (!newIdToken.empty()) {
            _session->idToken = newIdToken;
            _session->expiresAt = expiryFrom(reply, "expiresIn");
        }
        if (!newRefreshToken.empty()) _session->refreshToken = newRefreshToken;
    }
}

QCoro::Task<> RestAuthService::deleteUser()
{
    requireSession();
    auto self = shared_from_this();
    const quint64 generation = _sessionGeneration;
    const std::string idToken = co_await freshIdToken();
    const json body = {{"idToken", idToken}};
    const Transfer transfer = builderFor(*_options, _timeout).identity("accounts:delete", body);
    try {
        co_await callService(transfer);
    } catch (const AuthException& e) {
        if (generation == _sessionGeneration) forgetSessionOn(e);
        throw;
    }
    // After a delete the session ends here too, unless a sign-in or sign-out already changed it.
    if (generation == _sessionGeneration) {
        _session.reset();
        ++_sessionGeneration;
    }
}

QCoro::Task<> RestAuthService::sendPasswordResetEmail(QString email)
{
    // No session is needed; the reply is checked only by readReply.
    requireInitialized();
    auto self = shared_from_this();
    const json body = {{"requestType", "PASSWORD_RESET"}, {"email", email.toStdString()}};
    const Transfer transfer = builderFor(*_options, _timeout).identity("accounts:sendOobCode", body);
    co_await callService(transfer);
}

QCoro::Task<> RestAuthService::signOut()
{
    requireInitialized();
    // Sign-out is local only: no request is made, and the tokens go with the session.
    _session.reset();
    ++_sessionGeneration;
    co_return;
}

std::optional<AuthUser> RestAuthService::currentUser() const
{
    // Empty until a sign-in or account creation succeeds, and again after sign-out, deletion or a
    // session-ending error.
    if (!_session) return std::nullopt;
    return _session->user;
}
