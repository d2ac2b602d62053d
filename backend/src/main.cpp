// tavelo-backend --port N --db FILE [--seed demo] [--uploads DIR] [limits, see --help]
#include "demo_seed.h"
#include "sales_narrowing.h"
#include "server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <limits>
#include <type_traits>
#include <cstdio>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A socket pair through which a signal reaches the event loop: the handler writes one byte into
// end 1, and a notifier on end 0 quits the application on the loop's own thread, since a signal
// handler may not call into Qt.
int signalPipe[2] = {-1, -1};

// Runs in signal context, so it does only what write() allows there: it sends one byte and ignores
// the result, as a handler has no way to report a failure.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// Every refusal of the command line or of startup ends the process with status 2 and one line on
// standard error, prefixed with the program's name; main returns what this returns.
int fail(const QString& message)
{
    std::fprintf(stderr, "tavelo-backend: %s\n", qPrintable(message));
    return 2;
}

// Raises the open-file limit as far as allowed; the server keeps its connections below it.
void raiseFileLimit()
{
    // Nothing happens when the limit cannot be read or the soft limit already equals the hard one;
    // otherwise the soft limit is raised to the hard one, and a failing setrlimit leaves the old
    // limit in place.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

} // namespace

int main(int argc, char** argv)
{
    // Without TZ the C library reads /etc/localtime's status again for every local time it works
    // out: a system call for each sale. Read once instead (a new zone for the machine takes a restart).
    if (qEnvironmentVariableIsEmpty("TZ") && QFileInfo::exists(QStringLiteral("/etc/localtime")))
        qputenv("TZ", ":/etc/localtime");
    // Qt's plain event loop: GLib's costs more on every turn, once per request here.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
    // Nothing reads SQLite's memory statistics, and keeping them takes a process-wide lock around
    // each of its allocations, some fifty in one sale. Only possible before the first connection.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    // Made only after the environment and SQLite settings above, since QT_NO_GLIB counts only
    // before the application object picks its event dispatcher.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavelo-backend"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local REST back end of Tavelo (loopback only)"));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("TCP port; 0 picks a free one."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption dbOption(QStringLiteral("db"), QStringLiteral("SQLite database file."),
                                      QStringLiteral("FILE"));
    const QCommandLineOption seedOption(QStringLiteral("seed"), QStringLiteral("Load demo data: 'demo'."),
                                        QStringLiteral("NAME"));
    const QCommandLineOption uploadsOption(QStringLiteral("uploads"), QStringLiteral("Folder of uploaded images."),
                                           QStringLiteral("DIR"));
    const QCommandLineOption protocolOnlyOption(
        QStringLiteral("protocol-only"),
        QStringLiteral(
            "Answer only what the protocol defines: no narrowed lists or sums (to test the client's fallback)."));
    parser.addOptions({portOption, dbOption, seedOption, uploadsOption, protocolOnlyOption});
    // A default-built settings object gives each limit option its default text, so --help shows
    // the defaults and an option left out parses back to the same value.
    const backend::BackendSettings defaults;
    // Every limit takes one value named N, with its default written as a decimal number.
    auto limitOption = [](const char* name, const char* text, qint64 value) {
        return QCommandLineOption(QLatin1String(name), QString::fromLatin1(text), QStringLiteral("N"),
                                  QString::number(value));
    };
    const QCommandLineOption maxBodyOption = limitOption("max-body-bytes", "Largest request body.",
                                                         defaults.limits.maxBodyBytes);
    const QCommandLineOption maxConnectionsOption =
        limitOption("max-connections",
                    "Open connections at most (fewer where the open-file limit leaves less beside the server's files).",
                    defaults.limits.maxConnections);
    const QCommandLineOption idleOption =
        limitOption("idle-timeout-ms", "Closes a connection that sends no request or reads no answer this long.",
                    defaults.limits.idleTimeout.count());
    const QCommandLineOption requestTimeoutOption = limitOption("request-timeout-ms",
                                                                "Longest time from a request's first byte to its last.",
                                                                defaults.limits.requestTimeout.count());
    const QCommandLineOption headTimeoutOption =
        limitOption("head-timeout-ms", "Longest time from a request's first byte to the end of its head.",
                    defaults.limits.headTimeout.count());
    const QCommandLineOption maxUnsentOption =
        limitOption("max-unsent-bytes", "Answers a client leaves unread beyond which its pipelined requests wait.",
                    defaults.limits.maxUnsentBytes);
    const QCommandLineOption slowQueueOption =
        limitOption("max-slow-queue", "Password checks and uploads waiting at most; the next is answered 503.",
                    defaults.maxSlowQueue);
    const QCommandLineOption bigReadQueueOption = limitOption(
        "max-big-read-queue", "Reads of a long period or a whole history waiting at most; the next is answered 503.",
        defaults.maxBigReadQueue);
    const QCommandLineOption saleLinesOption = limitOption("max-sale-lines", "Lines of one sale at most.",
                                                           defaults.api.maxSaleLines);
    const QCommandLineOption uploadQuotaOption = limitOption("upload-quota-bytes",
                                                             "Bytes of images one account may have uploaded in all.",
                                                             defaults.api.uploadQuotaBytes);
    const QCommandLineOption uploadGraceOption = limitOption(
        "upload-grace-ms", "How long an image no record shows is kept (for the save that follows an upload).",
        defaults.api.uploadGraceMs);
    const QCommandLineOption workersOption = limitOption(
        "workers",
        "Threads serving requests (a quarter, at least one, for big reads); 0 picks twice the processor count.",
        defaults.workers);
    const QCommandLineOption awakeOption = limitOption(
        "awake-after-answer-us", "Microseconds the socket thread polls after answering, before it sleeps; 0: none.",
        defaults.awakeAfterAnswer.count());
    const QCommandLineOption checkpointOption = limitOption(
        "checkpoint-pages",
        "Write-ahead log pages from which commits copy it into the database; from 4 times as many the writer waits "
        "for the copy.",
        defaults.checkpointPages);
    parser.addOptions({maxBodyOption, maxConnectionsOption, idleOption, requestTimeoutOption, headTimeoutOption,
                       maxUnsentOption, slowQueueOption, bigReadQueueOption, saleLinesOption, uploadQuotaOption,
                       uploadGraceOption, workersOption, awakeOption, checkpointOption});
    // Exits the process by itself for --help and for an unknown option or a missing value.
    parser.process(app);
    // Set before the server is built, so every request it answers sees the choice.
    backend::setProtocolOnly(parser.isSet(protocolOnlyOption));

    backend::BackendSettings settings;
    // Parses the option as a 64-bit number and stores it cast to the target's type, then reports
    // whether it parsed and lies from minimum to the largest int. Examples: "0" for
    // --max-connections fails its minimum of 1; "3000000000" fits a qint64 but fails the upper
    // bound; "abc" stores 0 and fails. A failed value is stored too, but main then returns at
    // once.
    auto number = [&](const QCommandLineOption& option, qint64 minimum, auto& out) {
        bool ok = false;
        const qint64 value = parser.value(option).toLongLong(&ok);
        out = static_cast<std::remove_reference_t<decltype(out)>>(value);
        return ok && value >= minimum && value <= std::numeric_limits<int>::max();
    };
    // The timeouts and the awake span are read as plain ints here and turned into durations once
    // all of them have passed.
    int idleMs = 0, requestMs = 0, headMs = 0, awakeUs = 0;
    // The checks stop at the first failure; whichever option failed, the same message lists which
    // limits may also be 0.
    if (!number(maxBodyOption, 0, settings.limits.maxBodyBytes)
        || !number(maxConnectionsOption, 1, settings.limits.maxConnections) || !number(idleOption, 1, idleMs)
        || !number(requestTimeoutOption, 1, requestMs) || !number(headTimeoutOption, 1, headMs)
        || !number(maxUnsentOption, 0, settings.limits.maxUnsentBytes)
        || !number(slowQueueOption, 0, settings.maxSlowQueue)
        || !number(bigReadQueueOption, 0, settings.maxBigReadQueue)
        || !number(saleLinesOption, 0, settings.api.maxSaleLines)
        || !number(uploadQuotaOption, 0, settings.api.uploadQuotaBytes)
        || !number(uploadGraceOption, 0, settings.api.uploadGraceMs) || !number(workersOption, 0, settings.workers)
        || !number(awakeOption, 0, awakeUs) || !number(checkpointOption, 1, settings.checkpointPages))
        return fail(QStringLiteral(
            "limits must be whole numbers above 0 (--workers, --max-body-bytes, "
            "--max-unsent-bytes, --max-slow-queue, --max-big-read-queue, --max-sale-lines, --upload-quota-bytes, "
            "--upload-grace-ms and --awake-after-answer-us: 0 or more)"));
    settings.awakeAfterAnswer = std::chrono::microseconds(awakeUs);
    settings.limits.idleTimeout = std::chrono::milliseconds(idleMs);
    settings.limits.requestTimeout = std::chrono::milliseconds(requestMs);
    settings.limits.headTimeout = std::chrono::milliseconds(headMs);
    // Raised after the options pass and before the server is built, so a command line that fails
    // never touches the limit.
    raiseFileLimit();
    if (!parser.positionalArguments().isEmpty()) return fail(QStringLiteral("unexpected argument"));

    bool portOk = false;
    // Port 0 is accepted: start() then listens on a free port and the line printed below names it.
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) return fail(QStringLiteral("--port must be a number from 0 to 65535"));
    if (parser.isSet(seedOption) && parser.value(seedOption) != QLatin1String("demo"))
        return fail(QStringLiteral("--seed only knows 'demo'"));

    // Without --db the database lives in the application's writable data folder, which is created
    // first when missing.
    QString dbFile = parser.value(dbOption);
    if (dbFile.isEmpty()) {
        const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QDir().mkpath(dataDir);
        dbFile = QDir(dataDir).filePath(QStringLiteral("tavelo.sqlite"));
    }
    QString uploadsDir = parser.value(uploadsOption);
    // Without --uploads the images go to an "uploads" folder beside the database file.
    if (uploadsDir.isEmpty()) uploadsDir = QFileInfo(dbFile).absoluteDir().filePath(QStringLiteral("uploads"));

    // The pair exists before the handlers are installed, so a signal never finds the write end
    // still at -1.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return fail(QStringLiteral("socketpair failed"));
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // A system call that the signal interrupts restarts instead of failing with EINTR, so code
    // elsewhere need not retry it.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // Quitting makes app.exec() return, which ends main in the normal way.
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });

    // An exception from building, seeding or starting the server becomes its message on standard
    // error and exit status 2.
    try {
        // Declared inside the block, the server is destroyed when the block is left, before the
        // notifier and the application object, which were made earlier.
        backend::BackendServer server(dbFile, uploadsDir, settings);
        // Seeding runs before start(), so the demo data is in place before the server listens on
        // any port.
        if (parser.isSet(seedOption)) backend::seedDemo(server.database());
        const quint16 actualPort = server.start(static_cast<quint16>(port));
        // start() answers 0 when it cannot listen; the message names the port that was asked for,
        // which may be 0.
        if (actualPort == 0) return fail(QStringLiteral("cannot listen on 127.0.0.1:%1").arg(port));
        // Flushed at once because standard output is fully buffered when it is a pipe, and a
        // process that reads this line to learn the port would otherwise wait for it.
        std::printf("listening on http://127.0.0.1:%u\n", unsigned(actualPort));
        std::fflush(stdout);
        const int code = app.exec();
        return code;
    } catch (const std::exception& error) {
        return fail(QString::fromUtf8(error.what()));
    }
}
