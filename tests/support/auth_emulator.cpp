#include "support/auth_emulator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#ifndef TAVELO_EMULATOR_DIR
#error "TAVELO_EMULATOR_DIR must name tools/emulator"
#endif

namespace test {

namespace {

std::unique_ptr<AuthEmulator> g_emulator;
std::optional<std::string> g_startFailure;

// Asks the kernel for a free loopback port; the small window until the emulator binds it is accepted.
int freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("cannot open a socket to find a free port");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot bind a loopback port");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

struct HttpReply {
    int status = 0;  // 0: no answer
    QByteArray body;
};

HttpReply httpCall(const QByteArray& method, const QString& url, const QByteArray& body = {},
                   bool asOwner = false, int timeoutMs = 10000)
{
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (asOwner) request.setRawHeader("Authorization", "Bearer owner");
    request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = manager.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) loop.exec();
    HttpReply result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    reply->deleteLater();
    return result;
}

QJsonObject expectObject(const HttpReply& reply, const char* what)
{
    if (reply.status != 200)
        throw std::runtime_error(std::string("auth emulator: ") + what + " failed with status "
                                 + std::to_string(reply.status) + ": " + reply.body.left(300).toStdString());
    return QJsonDocument::fromJson(reply.body).object();
}

QString readLogTail(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray all = file.readAll();
    return QString::fromUtf8(all.right(1500));
}

} // namespace

void stopAuthEmulatorAtExit()
{
    if (g_emulator) g_emulator->stop();
}

AuthEmulator& AuthEmulator::instance()
{
    if (g_startFailure) throw std::runtime_error(*g_startFailure);
    if (!g_emulator) {
        std::unique_ptr<AuthEmulator> emulator(new AuthEmulator);
        try {
            emulator->start();
        } catch (const std::exception& e) {
            emulator->stop();
            g_startFailure = std::string("the sign-in emulator could not start: ") + e.what();
            throw std::runtime_error(*g_startFailure);
        }
        g_emulator = std::move(emulator);
        std::atexit(stopAuthEmulatorAtExit);
    }
    return *g_emulator;
}

void AuthEmulator::start()
{
    const QString toolDir = QStringLiteral(TAVELO_EMULATOR_DIR);
    const QString firebase = toolDir + QStringLiteral("/node_modules/.bin/firebase");
    if (!QFile::exists(firebase))
        throw std::runtime_error(firebase.toStdString()
                                 + " is missing; run scripts/setup (npm ci in tools/emulator)");
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty())
        throw std::runtime_error("node is not on PATH; run scripts/setup");

    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/tavelo-auth-emulator-XXXXXX"));
    if (!dir.isValid()) throw std::runtime_error("cannot create a working folder");
    dir.setAutoRemove(false);
    _workDir = dir.path();

    _port = freeLoopbackPort();
    const int hubPort = freeLoopbackPort();
    const int loggingPort = freeLoopbackPort();
    const QString config = _workDir + QStringLiteral("/firebase.json");
    {
        QJsonObject emulators{
            {"auth", QJsonObject{{"host", "127.0.0.1"}, {"port", _port}}},
            {"hub", QJsonObject{{"host", "127.0.0.1"}, {"port", hubPort}}},
            {"logging", QJsonObject{{"host", "127.0.0.1"}, {"port", loggingPort}}},
            {"ui", QJsonObject{{"enabled", false}}},
            {"singleProjectMode", true}};
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the emulator config");
        file.write(QJsonDocument(QJsonObject{{"emulators", emulators}}).toJson());
    }
    const QString logPath = _workDir + QStringLiteral("/emulator.log");

    // Everything the child needs is prepared before fork: after it only async-signal-safe calls run.
    const std::string program = firebase.toStdString();
    const std::string workDir = _workDir.toStdString();
    const std::string log = logPath.toStdString();
    const std::string configArg = config.toStdString();
    const std::string project = projectId().toStdString();
    std::vector<std::string> args{program, "emulators:start", "--only", "auth", "--project", project,
                                  "--config", configArg};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        if (entry.rfind("CI=", 0) == 0 || entry.rfind("NO_UPDATE_NOTIFIER=", 0) == 0) continue;
        envStrings.push_back(entry);
    }
    envStrings.push_back("CI=true");
    envStrings.push_back("NO_UPDATE_NOTIFIER=1");
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // a crashed test process must not leave it running
        if (::getppid() != parent) ::_exit(127);
        if (::chdir(workDir.c_str()) != 0) ::_exit(127);
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        const int in = ::open("/dev/null", O_RDONLY);
        if (in >= 0) ::dup2(in, 0);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    _pid = pid;
    ::setpgid(pid, pid);  // also from here, so that stop() finds the group whichever runs first

    QElapsedTimer clock;
    clock.start();
    const QString probe = QStringLiteral("http://%1/").arg(host());
    while (true) {
        int status = 0;
        if (::waitpid(_pid, &status, WNOHANG) == _pid) {
            _pid = 0;
            throw std::runtime_error("it exited; its output:\n" + readLogTail(logPath).toStdString());
        }
        const HttpReply reply = httpCall("GET", probe, {}, false, 1000);
        if (reply.status == 200 && reply.body.contains("\"ready\": true")) break;
        if (reply.status == 200 && reply.body.contains("\"ready\":true")) break;
        if (clock.elapsed() > 60000)
            throw std::runtime_error("no answer on " + probe.toStdString() + " within 60 s; its output:\n"
                                     + readLogTail(logPath).toStdString());
        QThread::msleep(100);
    }
    qputenv("FIREBASE_AUTH_EMULATOR_HOST", host().toUtf8());
}

void AuthEmulator::stop()
{
    if (_pid > 0) {
        ::kill(-_pid, SIGTERM);
        int status = 0;
        bool ended = false;
        for (int i = 0; i < 100 && !ended; ++i) {
            if (::waitpid(_pid, &status, WNOHANG) == _pid) ended = true;
            else ::usleep(50 * 1000);
        }
        if (!ended) {
            ::kill(-_pid, SIGKILL);
            ::waitpid(_pid, &status, 0);
        }
        ::kill(-_pid, SIGKILL);  // whatever of the group is left
        _pid = 0;
    }
    if (!_workDir.isEmpty()) {
        QDir(_workDir).removeRecursively();
        _workDir.clear();
    }
}

namespace {
QString identityUrl(const AuthEmulator& emulator, const QString& operation)
{
    return QStringLiteral("http://%1/identitytoolkit.googleapis.com/v1/%2?key=fake-api-key")
        .arg(emulator.host(), operation);
}
} // namespace

QString AuthEmulator::createAccount(const QString& email, const QString& password, bool verified)
{
    const QJsonObject body{{"email", email}, {"password", password}, {"returnSecureToken", true}};
    const auto reply = expectObject(
        httpCall("POST", identityUrl(*this, "accounts:signUp"), QJsonDocument(body).toJson()), "signUp");
    const QString uid = reply.value("localId").toString();
    if (verified) setEmailVerified(uid, true);
    return uid;
}

void AuthEmulator::setEmailVerified(const QString& uid, bool verified)
{
    const QJsonObject body{{"localId", uid}, {"emailVerified", verified}};
    expectObject(httpCall("POST", identityUrl(*this, "accounts:update"), QJsonDocument(body).toJson(), true),
                 "accounts:update (emailVerified)");
}

void AuthEmulator::setDisabled(const QString& uid, bool disabled)
{
    const QJsonObject body{{"localId", uid}, {"disableUser", disabled}};
    expectObject(httpCall("POST", identityUrl(*this, "accounts:update"), QJsonDocument(body).toJson(), true),
                 "accounts:update (disableUser)");
}

std::vector<AuthEmulator::OobCode> AuthEmulator::oobCodes()
{
    const auto reply = expectObject(
        httpCall("GET", QStringLiteral("http://%1/emulator/v1/projects/%2/oobCodes").arg(host(), projectId())),
        "oobCodes");
    std::vector<OobCode> codes;
    for (const auto& value : reply.value("oobCodes").toArray()) {
        const auto o = value.toObject();
        codes.push_back({o.value("email").toString(), o.value("requestType").toString(),
                         o.value("oobCode").toString(), o.value("oobLink").toString()});
    }
    return codes;
}

void AuthEmulator::followLink(const QString& link)
{
    expectObject(httpCall("GET", link), "following an out-of-band link");
}

void AuthEmulator::verifyByLatestLink(const QString& email)
{
    const auto codes = oobCodes();
    for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
        if (it->requestType == QLatin1String("VERIFY_EMAIL")
            && it->email.compare(email, Qt::CaseInsensitive) == 0) {
            followLink(it->oobLink);
            return;
        }
    }
    throw std::runtime_error("no verification e-mail was sent to " + email.toStdString());
}

void AuthEmulator::clearAccounts()
{
    expectObject(httpCall("DELETE",
                          QStringLiteral("http://%1/emulator/v1/projects/%2/accounts").arg(host(), projectId())),
                 "clearing accounts");
}

} // namespace test
