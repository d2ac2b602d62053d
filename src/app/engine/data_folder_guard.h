#pragma once

// One running application per data folder. Two programs on one folder would each read and rewrite
// the unclear sales from their own memory and complete the same sale twice, so the program that
// starts first holds the folder's lock file for as long as it runs, and a second start hands over
// to it (asks it to bring its window forward) and ends. A lock whose program is gone (a crash, a
// kill, a power cut) is stale and taken over. Views of one process share the folder's guard.

#include <QLockFile>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class DataFolderGuard : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Held,         // this process runs the folder (or the lock could not be made at all: see claim)
        HandedOver,   // another program runs it and answered that it came forward
        HeldElsewhere // another program runs it and did not answer within the wait
    };
    struct Claim {
        Outcome outcome = Outcome::Held;
        std::shared_ptr<DataFolderGuard> guard; // only when Held
        // Held without the lock (it could not be written): what the user is told on screen.
        QString unguarded{};
    };

    // The folder the application keeps its files in: the preferences, the unclear sales.
    static QString dataFolder();

    // Takes `folder` for this process, or reaches the program that holds it and waits at most `wait`
    // for its answer. A folder whose lock cannot be written at all (no right to, a full disk) does not
    // stop the start: the application runs unguarded, and `unguarded` says so.
    static Claim claim(const QString& folder, std::chrono::milliseconds wait);

    ~DataFolderGuard() override;

    // What a second start of `folder` connects to: one name per data folder (on Linux also per user;
    // on Windows the desktop session keeps users apart).
    static QString handOverName(const QString& folder);

signals:
    // A second start asked this program to come forward.
    void comeForwardAsked();

private:
    explicit DataFolderGuard(const QString& folder);
    bool _tryLock();

    QLockFile _lock;
    std::unique_ptr<QObject> _listener;
};
