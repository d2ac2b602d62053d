/*
 * Holds the process-wide AuthService instance behind a mutex, builds AuthException's what() text,
 * and reads the cloud project options. loadAuthOptions uses the compiled-in binary buffer unless
 * TAVELO_AUTH_CONFIG names a JSON file. That file is size-checked and turned into a binary buffer
 * by the parser loaded from the cloud_auth module. The result is then verified and read by the
 * same readAuthOptions as the built-in buffer. Every failure while reading options is thrown as
 * AuthUnavailableError.
 */
#include "services/auth/auth_service.h"

#include "services/auth/auth_config_generated.h"
#include "services/auth/cloud_auth_module.h"
#include "services/auth/rest_auth_service.h"

#include <QFile>

#include <cstdint>
#include <mutex>
#include <string>

// The schema and the project options (a buffer flatc made from them) compiled in by auth.cmake.
extern const unsigned char tavelo_auth_config_schema[];
extern const unsigned long tavelo_auth_config_schema_size;
extern const unsigned char tavelo_auth_config_binary[];
extern const unsigned long tavelo_auth_config_binary_size;

// what() gets the message, or the code when the message is empty, while message() still returns
// the original message even when it is empty.
AuthException::AuthException(const QString& code, const QString& message)
    : std::runtime_error((message.isEmpty() ? code : message).toStdString()), _code(code), _message(message)
{
}

namespace {

// Guards g_instance; both instance() and setInstance() lock it, so the lazy creation of the
// default and a swap never interleave.
std::mutex g_instanceMutex;
std::shared_ptr<AuthService> g_instance;

QString fromFlat(const flatbuffers::String* text)
{
    // A field absent from the buffer comes back null and becomes an empty QString, which the
    // required-field check in readAuthOptions then catches.
    return text ? QString::fromStdString(text->str()) : QString();
}

AuthOptions readAuthOptions(const std::uint8_t* buffer, std::size_t size, const QString& source)
{
    // Verification must come before GetAuthConfig, because it bounds-checks the offsets that the
    // accessors follow.
    flatbuffers::Verifier verifier(buffer, size);
    if (!tavelo::auth::VerifyAuthConfigBuffer(verifier))
        throw AuthUnavailableError(QStringLiteral("invalid sign-in configuration (%1)").arg(source));
    const auto* config = tavelo::auth::GetAuthConfig(buffer);

    AuthOptions options;
    options.apiKey = fromFlat(config->api_key());
    options.appId = fromFlat(config->app_id());
    options.messagingSenderId = fromFlat(config->messaging_sender_id());
    options.projectId = fromFlat(config->project_id());
    options.authDomain = fromFlat(config->auth_domain());
    options.storageBucket = fromFlat(config->storage_bucket());
    options.measurementId = fromFlat(config->measurement_id());
    // Only api_key and project_id are required, and whitespace-only counts as empty; the other
    // five fields may be empty.
    if (options.apiKey.trimmed().isEmpty() || options.projectId.trimmed().isEmpty())
        throw AuthUnavailableError(
            QStringLiteral("invalid sign-in configuration (%1): api_key and project_id must not be empty").arg(source));
    return options;
}

// Options given as JSON at run time, read by the cloud_auth module's parser.
AuthOptions parseAuthOptions(const std::string& json, const QString& source)
{
    QString error;
    // The parser is reached through the module's factory symbol; on failure the factory leaves the
    // reason in error.
    const auto parser = OnDemandModule::factory<AuthOptionsParserFactory>(cloudAuthModule,
                                                                          authOptionsParserFactorySymbol, &error);
    if (!parser)
        throw AuthUnavailableError(QStringLiteral("cannot read the sign-in configuration %1: %2").arg(source, error));
    const std::string schema(reinterpret_cast<const char*>(tavelo_auth_config_schema), tavelo_auth_config_schema_size);
    const ParsedAuthOptions parsed = parser()->parse(schema, json);
    // schemaFailed means the compiled-in schema itself was rejected, so this message names no
    // source.
    if (parsed.schemaFailed)
        throw AuthUnavailableError(QStringLiteral("sign-in configuration schema: ")
                                   + QString::fromStdString(parsed.error));
    if (!parsed.error.empty())
        throw AuthUnavailableError(
            QStringLiteral("invalid sign-in configuration (%1): %2").arg(source, QString::fromStdString(parsed.error)));
    // The parser's binary output goes through the same verification and required-field checks as
    // the built-in buffer.
    return readAuthOptions(reinterpret_cast<const std::uint8_t*>(parsed.binary.data()), parsed.binary.size(), source);
}

} // namespace

AuthService& AuthService::instance()
{
    std::lock_guard lock(g_instanceMutex);
    // The REST client is created on the first call, or on the next call after
    // setInstance(nullptr).
    if (!g_instance) g_instance = RestAuthService::create();
    return *g_instance;
}

std::shared_ptr<AuthService> AuthService::setInstance(std::shared_ptr<AuthService> service)
{
    std::lock_guard lock(g_instanceMutex);
    // The old instance is moved out and returned, so the caller decides whether it stays alive.
    auto previous = std::move(g_instance);
    g_instance = std::move(service);
    return previous;
}

AuthOptions loadAuthOptions()
{
    const QString path = qEnvironmentVariable("TAVELO_AUTH_CONFIG");
    // An unset or empty variable selects the built-in buffer, and "built in" becomes the source
    // named in errors.
    if (path.isEmpty())
        return readAuthOptions(tavelo_auth_config_binary, tavelo_auth_config_binary_size, QStringLiteral("built in"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AuthUnavailableError(
            QStringLiteral("cannot read the sign-in configuration %1: %2").arg(path, file.errorString()));
    // A configuration is a few hundred bytes; anything far larger is not one.
    const QByteArray content = file.read(64 * 1024 + 1);
    // Reading one byte past 64 KiB tells a file of exactly 65536 bytes, which is accepted, from a
    // larger one, which is rejected, without reading the rest.
    if (content.size() > 64 * 1024)
        throw AuthUnavailableError(QStringLiteral("the sign-in configuration %1 is too large").arg(path));
    return parseAuthOptions(content.toStdString(), path);
}
