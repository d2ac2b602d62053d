/*
 * Runs tavelo-backend as a child process on port 0, with its database and uploads in a temporary
 * folder, and learns the port from the first line it prints. The constructor stops the child and
 * throws when the program is missing, will not start, or prints anything else before the time-out.
 * stop(), which the destructor calls, terminates the child and then kills it.
 */
#include "support/local_backend.h"

#include "support/build_paths.h"
#include "support/child_environment.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

#include <sys/prctl.h>
#include <sys/resource.h>

#include <csignal>

#include <stdexcept>

namespace test {

namespace {

// Twenty seconds to start and report the port; ten for a terminate, then ten more after a kill.
constexpr int startTimeoutMs = 20000;
constexpr int stopTimeoutMs = 10000;

} // namespace

LocalBackend::LocalBackend(bool demoSeed, const QStringList& extraArguments, int openFileLimit)
    : _process(std::make_unique<QProcess>())
{
    const QString program = backendProgram();
    if (program.isEmpty()) throw std::runtime_error("LocalBackend: the tavelo-backend target is not built");
    if (!_dir.isValid()) throw std::runtime_error("LocalBackend: no temporary folder");

    // Port 0 lets the program pick a free port, which it then reports.
    QStringList arguments{QStringLiteral("--port"), QStringLiteral("0"),         QStringLiteral("--db"),
                          databaseFile(),           QStringLiteral("--uploads"), uploadsDir()};
    if (demoSeed) arguments << QStringLiteral("--seed") << QStringLiteral("demo");
    arguments << extraArguments;
    _process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The test's own time zone, so that the back end's days are the test's.
    std::vector<std::string> environment{"HOME=" + _dir.path().toStdString()};
    // TZ is passed on only when the caller set it; childEnvironment drops it otherwise.
    if (const char* zone = std::getenv("TZ")) environment.push_back(std::string("TZ=") + zone);
    _process->setProcessEnvironment(childProcessEnvironment(environment));
    // A test that crashes must not leave its back end behind: the orphan would keep ctest's
    // output pipe open and stall the whole run.
    _process->setChildProcessModifier([openFileLimit] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // Soft and hard limit are set alike, so the program cannot raise its soft limit past this;
        // 0 keeps the inherited limit.
        if (openFileLimit > 0) {
            const rlimit limit{rlim_t(openFileLimit), rlim_t(openFileLimit)};
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
    });
    _process->start(program, arguments);
    if (!_process->waitForStarted(startTimeoutMs))
        throw std::runtime_error("LocalBackend: cannot start " + program.toStdString() + ": "
                                 + _process->errorString().toStdString());

    // The program prints one line once it listens; anything else before it is a failure to start.
    static const QRegularExpression listening(QStringLiteral("^listening on http://127\\.0\\.0\\.1:(\\d+)\\s*$"));
    const QDeadlineTimer deadline(startTimeoutMs);
    QByteArray line;
    // Waits in slices no longer than what remains of the deadline, at least 1 ms, until a whole
    // line is ready, the program exits or time runs out.
    while (!_process->canReadLine()) {
        if (_process->state() != QProcess::Running || deadline.hasExpired()) break;
        _process->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    if (_process->canReadLine()) line = _process->readLine();
    const auto match = listening.match(QString::fromUtf8(line));
    if (!match.hasMatch()) {
        // Read before stop() so that the message can tell a slow start from an early exit.
        const bool running = _process->state() == QProcess::Running;
        stop();
        throw std::runtime_error(std::string("LocalBackend: tavelo-backend did not report its port")
                                 + (running ? " within the time-out" : " (it exited)")
                                 + "; it printed: " + line.trimmed().toStdString());
    }
    _port = match.captured(1).toInt();
}

LocalBackend::~LocalBackend()
{
    stop();
}

int LocalBackend::stop()
{
    // Already ended or never made: reports the earlier result, so the destructor's second call
    // after an explicit stop changes nothing.
    if (!_process || _process->state() == QProcess::NotRunning)
        return _process && _process->exitStatus() == QProcess::NormalExit ? _process->exitCode() : -1;
    _process->terminate();
    if (!_process->waitForFinished(stopTimeoutMs)) {
        _process->kill();
        _process->waitForFinished(stopTimeoutMs);
        return -1;
    }
    return _process->exitStatus() == QProcess::NormalExit ? _process->exitCode() : -1;
}

QString LocalBackend::baseAddress() const
{
    return QStringLiteral("http://127.0.0.1:%1/api/api.php").arg(_port);
}

QString LocalBackend::uploadsDir() const
{
    return _dir.filePath(QStringLiteral("uploads"));
}

QString LocalBackend::databaseFile() const
{
    return _dir.filePath(QStringLiteral("backend.sqlite"));
}

qint64 LocalBackend::processId() const
{
    return _process ? _process->processId() : 0;
}

} // namespace test
