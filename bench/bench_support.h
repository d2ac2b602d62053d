#pragma once

// What the benchmarks that drive the application against the tavelo-backend program share.

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>

namespace bench {

// The back end's time text.
inline std::string timeText(const QDateTime& at)
{
    return at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString();
}

inline double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// Runs the event loop until `done` holds, or for timeoutMs at the most.
inline void spinUntil(const std::function<bool()>& done, int timeoutMs = 300000)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// tavelo-backend on a free loopback port, stopped with this object.
class BackendProcess {
public:
    // The API's base address, or empty when the program did not start.
    QString start(const QString& database, const QString& uploads, const QStringList& extraArguments = {})
    {
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _process.start(QStringLiteral(TAVELO_BACKEND_BIN),
                       QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"), database,
                                   QStringLiteral("--uploads"), uploads}
                           + extraArguments);
        while (_process.state() != QProcess::NotRunning && !_process.canReadLine()) _process.waitForReadyRead(1000);
        const auto match =
            QRegularExpression(QStringLiteral("127\\.0\\.0\\.1:(\\d+)")).match(QString::fromUtf8(_process.readLine()));
        return match.hasMatch() ? QStringLiteral("http://127.0.0.1:%1/api/api.php").arg(match.captured(1)) : QString();
    }
    ~BackendProcess()
    {
        _process.terminate();
        _process.waitForFinished(10000);
    }

private:
    QProcess _process;
};

} // namespace bench
