#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace test {

// The real tavelo-backend program on a free loopback port, with a database and an uploads folder
// of its own that vanish with the object. Throws std::runtime_error when it does not come up.
class LocalBackend {
public:
    // extraArguments: such as lowered limits ("--max-body-bytes", "65536"). openFileLimit: the
    // program's open-file limit, soft and hard, when above 0; else the test's own.
    explicit LocalBackend(bool demoSeed = false, const QStringList& extraArguments = {}, int openFileLimit = 0);
    ~LocalBackend();
    LocalBackend(const LocalBackend&) = delete;
    LocalBackend& operator=(const LocalBackend&) = delete;

    QString baseAddress() const; // "http://127.0.0.1:PORT/api/api.php"
    int port() const { return _port; }
    QString uploadsDir() const;
    QString databaseFile() const;
    qint64 processId() const;

    // Sends SIGTERM and waits; answers the exit code (-1 when it crashed or did not stop in time).
    int stop();

private:
    QTemporaryDir _dir;
    std::unique_ptr<QProcess> _process;
    int _port = 0;
};

} // namespace test
