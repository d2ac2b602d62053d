// tavelo-backend --port N --db FILE [--seed demo] [--uploads DIR]
#include "demo_seed.h"
#include "server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

int fail(const QString& message)
{
    std::fprintf(stderr, "tavelo-backend: %s\n", qPrintable(message));
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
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
    parser.addOptions({portOption, dbOption, seedOption, uploadsOption});
    parser.process(app);
    if (!parser.positionalArguments().isEmpty()) return fail(QStringLiteral("unexpected argument"));

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) return fail(QStringLiteral("--port must be a number from 0 to 65535"));
    if (parser.isSet(seedOption) && parser.value(seedOption) != QLatin1String("demo"))
        return fail(QStringLiteral("--seed only knows 'demo'"));

    QString dbFile = parser.value(dbOption);
    if (dbFile.isEmpty()) {
        const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QDir().mkpath(dataDir);
        dbFile = QDir(dataDir).filePath(QStringLiteral("tavelo.sqlite"));
    }
    QString uploadsDir = parser.value(uploadsOption);
    if (uploadsDir.isEmpty()) uploadsDir = QFileInfo(dbFile).absoluteDir().filePath(QStringLiteral("uploads"));

    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return fail(QStringLiteral("socketpair failed"));
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });

    try {
        backend::BackendServer server(dbFile, uploadsDir);
        if (parser.isSet(seedOption)) backend::seedDemo(server.database());
        const quint16 actualPort = server.start(static_cast<quint16>(port));
        if (actualPort == 0) return fail(QStringLiteral("cannot listen on 127.0.0.1:%1").arg(port));
        std::printf("listening on http://127.0.0.1:%u\n", unsigned(actualPort));
        std::fflush(stdout);
        const int code = app.exec();
        return code;
    } catch (const std::exception& error) {
        return fail(QString::fromUtf8(error.what()));
    }
}
