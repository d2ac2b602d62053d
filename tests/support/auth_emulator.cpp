/*
 * Gives the tests one sign-in emulator shared by every test process of this user, kept in a
 * private temp folder. Under an exclusive start lock, a process either attaches to the emulator
 * named in the state file (port and pid), once it answers as ready, or picks free loopback ports,
 * writes a config, starts the emulator detached and starts a shell watchdog that stops it once no
 * process holds the users lock. Each process keeps a shared users lock until it exits. The account
 * helpers then make blocking HTTP calls to the emulator's host.
 */
#include "support/auth_emulator.h"

#include "support/build_paths.h"
#include "support/child_environment.h"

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
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace test {

namespace {

// Set only after attachOrStart succeeds, so a half-started emulator is never cached.
std::unique_ptr<AuthEmulator> g_emulator; // never destroyed before exit: tests may use it to the end
// Once set, every later instance() call rethrows this message at once, so a failed start is not
// retried in this process.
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
    // Binding port 0 lets the kernel choose a port; getsockname writes the chosen one back into
    // address.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot bind a loopback port");
    }
    ::close(fd);
    // sin_port is in network byte order, hence ntohs.
    return ntohs(address.sin_port);
}

struct HttpReply {
    int status = 0; // 0: no answer
    QByteArray body;
};

// Runs one request synchronously by spinning a local event loop until it finishes; the transfer
// timeout bounds the wait, so a silent server yields status 0. asOwner adds the fixed owner bearer
// header used by the account update calls.
HttpReply httpCall(const QByteArray& method, const QString& url, const QByteArray& body = {}, bool asOwner = false,
                   int timeoutMs = 10000)
{
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (asOwner) request.setRawHeader("Authorization", "Bearer owner");
    request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = manager.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished will not emit finished again, and exec would then wait
    // forever.
    if (!reply->isFinished()) loop.exec();
    HttpReply result;
    // Without an HTTP answer the attribute is empty and toInt gives 0, the "no answer" status.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    reply->deleteLater();
    return result;
}

QJsonObject expectObject(const HttpReply& reply, const char* what)
{
    // Any status but 200 throws, quoting at most 300 bytes of the body; a 200 whose body is not a
    // JSON object yields an empty object.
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
    // Only the last 1500 bytes go into error messages; a missing log gives an empty string.
    return QString::fromUtf8(all.right(1500));
}

// Stops the emulator's process group once no test process has held the users lock for three checks
// in a row; under the start lock, so that no process can attach to an emulator that is going away.
const char* const watchdogScript = R"sh(
lock="$1"; users="$2"; state="$3"; pgid="$4"; idle=0
while sleep 2; do
  if ! kill -0 "-$pgid" 2>/dev/null; then
    flock -x "$lock" sh -c 'if [ -f "$1" ] && [ "$(cut -d" " -f2 "$1")" = "$2" ]; then rm -f "$1"; fi' sh "$state" "$pgid"
    exit 0
  fi
  if flock -n -x "$users" true; then idle=$((idle + 1)); else idle=0; fi
  if [ "$idle" -ge 3 ]; then
    flock -x "$lock" sh -c '
      flock -n -x "$1" true || exit 1
      kill -TERM "-$2" 2>/dev/null
      i=0
      while kill -0 "-$2" 2>/dev/null && [ "$i" -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
      kill -KILL "-$2" 2>/dev/null
      if [ -f "$3" ] && [ "$(cut -d" " -f2 "$3")" = "$2" ]; then rm -f "$3"; fi
      exit 0' sh "$users" "$pgid" "$state" && exit 0
    idle=0
  fi
done
)sh";

// args[0] must be a full path, since execve does not search PATH.
struct ChildProgram {
    std::vector<std::string> args;
    std::string workDir;
    std::string output; // file for stdout and stderr, or /dev/null
};

// Starts a program in a session of its own (so ctest's handling of the test process never reaches it)
// with no descriptor of ours but its own output, in `environment` alone. Everything is prepared before
// fork: after it only async-signal-safe calls run.
pid_t spawnDetached(ChildProgram program, std::vector<std::string> environment)
{
    std::vector<char*> argv;
    // argv points into program.args, which this function owns by value, so the pointers stay valid
    // until execve.
    for (auto& a : program.args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::vector<char*> envp = environmentPointers(environment);

    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::setsid();
        // Every failure in the child ends with _exit(127), so it never returns into the test code.
        if (::chdir(program.workDir.c_str()) != 0) ::_exit(127);
        const int out = ::open(program.output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        const int in = ::open("/dev/null", O_RDONLY);
        if (out < 0 || in < 0) ::_exit(127);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::close_range(3, ~0U, 0);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    // The child called setsid, so its pid is also its process group id; the watchdog and the
    // timeout kill address the group through it.
    return pid;
}

bool answersAsEmulator(int port, int timeoutMs)
{
    // A server that is not the emulator, or one still starting, fails the check because the body
    // must carry authEmulator.ready set to true.
    const HttpReply reply = httpCall("GET", QStringLiteral("http://127.0.0.1:%1/").arg(port), {}, false, timeoutMs);
    const QJsonObject status = QJsonDocument::fromJson(reply.body).object().value("authEmulator").toObject();
    return reply.status == 200 && status.value("ready").toBool();
}

// Holds the start lock for one attach-or-start.
class FileLock {
public:
    // Blocks until the lock is granted; operation is LOCK_EX or LOCK_SH here.
    FileLock(const QString& path, int operation)
    {
        _fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (_fd < 0 || ::flock(_fd, operation) != 0) throw std::runtime_error("cannot lock " + path.toStdString());
    }
    ~FileLock()
    {
        if (_fd >= 0) ::close(_fd);
    }
    // Hands the descriptor out and leaves the destructor nothing to close, so the lock stays held
    // until the process exits.
    int release()
    {
        const int fd = _fd;
        _fd = -1;
        return fd;
    }

private:
    int _fd = -1;
};

QString sharedDirectory()
{
    const QString path = QDir::tempPath() + QStringLiteral("/tavelo-auth-emulator-%1").arg(::getuid());
    ::mkdir(path.toLocal8Bit().constData(), 0700);
    struct stat info {};
    // lstat rejects a symlink in its place; the folder must belong to this user with no group or
    // other bits, because the locks, state and log live in it.
    if (::lstat(path.toLocal8Bit().constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()
        || (info.st_mode & 0077) != 0)
        throw std::runtime_error(path.toStdString() + " is not a private folder of this user");
    return path;
}

} // namespace

AuthEmulator& AuthEmulator::instance()
{
    if (g_startFailure) throw std::runtime_error(*g_startFailure);
    if (!g_emulator) {
        std::unique_ptr<AuthEmulator> emulator(new AuthEmulator);
        try {
            emulator->attachOrStart();
        } catch (const std::exception& e) {
            g_startFailure = std::string("the sign-in emulator could not start: ") + e.what();
            throw std::runtime_error(*g_startFailure);
        }
        g_emulator = std::move(emulator);
    }
    return *g_emulator;
}

void AuthEmulator::attachOrStart()
{
    const QString toolDir = emulatorDir();
    const QString firebase = toolDir + QStringLiteral("/node_modules/.bin/firebase");
    if (!QFile::exists(firebase))
        throw std::runtime_error(firebase.toStdString() + " is missing; run scripts/setup (it installs the emulator's packages and links them there)");
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty())
        throw std::runtime_error("node is not on PATH; run scripts/setup");

    const QString dir = sharedDirectory();
    const QString lockPath = dir + QStringLiteral("/lock");
    const QString usersPath = dir + QStringLiteral("/users");
    const QString statePath = dir + QStringLiteral("/state");
    const QString logPath = dir + QStringLiteral("/emulator.log");

    // Held until return, so only one process attaches or starts at a time; the watchdog takes the
    // same lock before it stops the emulator, so it cannot stop one that a process is attaching
    // to.
    FileLock startLock(lockPath, LOCK_EX);
    // Held (never closed) for the rest of this process: the watchdog's sign that the emulator is in use.
    FileLock users(usersPath, LOCK_SH);
    users.release();

    {
        QFile state(statePath);
        if (state.open(QIODevice::ReadOnly)) {
            // The state file holds "port pid", so "41234 5678\n" gives port 41234 and, after
            // trimming the newline, pid 5678.
            const auto parts = QString::fromLatin1(state.readAll()).split(QLatin1Char(' '));
            const int port = parts.value(0).toInt();
            const int pid = parts.value(1).trimmed().toInt();
            // A dead pid or a silent port falls through to a fresh start, which overwrites the
            // state file.
            if (port > 0 && pid > 0 && ::kill(pid, 0) == 0 && answersAsEmulator(port, 3000)) {
                _port = port;
                qputenv("FIREBASE_AUTH_EMULATOR_HOST", host().toUtf8());
                return;
            }
        }
    }

    // Three separate requests give the auth, hub and logging ports.
    _port = freeLoopbackPort();
    const int hubPort = freeLoopbackPort();
    const int loggingPort = freeLoopbackPort();
    const QString config = dir + QStringLiteral("/firebase.json");
    {
        QJsonObject emulators{{"auth", QJsonObject{{"host", "127.0.0.1"}, {"port", _port}}},
                              {"hub", QJsonObject{{"host", "127.0.0.1"}, {"port", hubPort}}},
                              {"logging", QJsonObject{{"host", "127.0.0.1"}, {"port", loggingPort}}},
                              {"ui", QJsonObject{{"enabled", false}}},
                              {"singleProjectMode", true}};
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("cannot write the emulator config");
        file.write(QJsonDocument(QJsonObject{{"emulators", emulators}}).toJson());
    }
    // Removed so that readLogTail reports only this run's output.
    QFile::remove(logPath);

    // The emulator runs in the shared folder with HOME set to it, alongside CI=true and
    // NO_UPDATE_NOTIFIER=1.
    const pid_t pid = spawnDetached({{firebase.toStdString(), "emulators:start", "--only", "auth", "--project",
                                      projectId().toStdString(), "--config", config.toStdString()},
                                     dir.toStdString(),
                                     logPath.toStdString()},
                                    childEnvironment({"CI=true", "NO_UPDATE_NOTIFIER=1", "HOME=" + dir.toStdString()}));
    {
        QFile state(statePath);
        if (!state.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("cannot write the emulator state");
        // Written before the watchdog starts; the watchdog removes this file only while its second
        // field still equals the pid it was given.
        state.write(QByteArray::number(_port) + ' ' + QByteArray::number(pid) + '\n');
    }
    // The watchdog gets its name as $0, then the lock, users and state paths and the process group
    // id; in its own session it outlives this process.
    spawnDetached({{"/bin/sh", "-c", watchdogScript, "tavelo-auth-watchdog", lockPath.toStdString(),
                    usersPath.toStdString(), statePath.toStdString(), std::to_string(pid)},
                   dir.toStdString(),
                   "/dev/null"},
                  childEnvironment());

    // A loaded machine needs far more than the two seconds node takes when idle.
    QElapsedTimer clock;
    clock.start();
    // Each round waits at most 1 s for an answer, then sleeps 100 ms.
    while (!answersAsEmulator(_port, 1000)) {
        int status = 0;
        // The emulator is this process's child, so WNOHANG detects an early exit without blocking.
        if (::waitpid(pid, &status, WNOHANG) == pid)
            throw std::runtime_error("it exited; its output:\n" + readLogTail(logPath).toStdString());
        if (clock.elapsed() > 150000) {
            ::kill(-pid, SIGKILL);
            throw std::runtime_error("no answer on port " + std::to_string(_port) + " within 150 s; its output:\n"
                                     + readLogTail(logPath).toStdString());
        }
        QThread::msleep(100);
    }
    // Exported so that code under test in this process reaches the emulator.
    qputenv("FIREBASE_AUTH_EMULATOR_HOST", host().toUtf8());
}

namespace {
QString identityUrl(const AuthEmulator& emulator, const QString& operation)
{
    // The key is a fixed placeholder value in every request.
    return QStringLiteral("http://%1/identitytoolkit.googleapis.com/v1/%2?key=fake-api-key")
        .arg(emulator.host(), operation);
}
} // namespace

QString AuthEmulator::createAccount(const QString& email, const QString& password, bool verified)
{
    const QJsonObject body{{"email", email}, {"password", password}, {"returnSecureToken", true}};
    const auto reply = expectObject(httpCall("POST", identityUrl(*this, "accounts:signUp"),
                                             QJsonDocument(body).toJson()),
                                    "signUp");
    // The signUp reply's localId is the new account's uid; with verified set, a second owner call
    // marks the e-mail verified.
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
    // Lists every out-of-band code the emulator holds for the project, in the order it returns
    // them.
    const auto reply = expectObject(
        httpCall("GET", QStringLiteral("http://%1/emulator/v1/projects/%2/oobCodes").arg(host(), projectId())),
        "oobCodes");
    std::vector<OobCode> codes;
    for (const auto& value : reply.value("oobCodes").toArray()) {
        const auto o = value.toObject();
        codes.push_back({o.value("email").toString(), o.value("requestType").toString(), o.value("oobCode").toString(),
                         o.value("oobLink").toString()});
    }
    return codes;
}

std::vector<AuthEmulator::OobCode> AuthEmulator::oobCodes(const QString& email)
{
    std::vector<OobCode> codes;
    for (auto& code : oobCodes())
        if (code.email.compare(email, Qt::CaseInsensitive) == 0) codes.push_back(std::move(code));
    return codes;
}

void AuthEmulator::followLink(const QString& link)
{
    expectObject(httpCall("GET", link), "following an out-of-band link");
}

void AuthEmulator::verifyByLatestLink(const QString& email)
{
    const auto codes = oobCodes(email);
    // Walks from the end, so the last verification entry in the list is followed.
    for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
        if (it->requestType == QLatin1String("VERIFY_EMAIL")) {
            followLink(it->oobLink);
            return;
        }
    }
    // Reached only when the list has no VERIFY_EMAIL entry for this address.
    throw std::runtime_error("no verification e-mail was sent to " + email.toStdString());
}

void AuthEmulator::clearAccounts()
{
    // Deletes every account of the project, which all test processes share through the one
    // emulator.
    expectObject(httpCall("DELETE",
                          QStringLiteral("http://%1/emulator/v1/projects/%2/accounts").arg(host(), projectId())),
                 "clearing accounts");
}

} // namespace test
