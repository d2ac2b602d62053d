#pragma once

#include "api_values.h"
#include "database.h"
#include "http_server.h"
#include "routes.h"

#include <QString>

#include <atomic>
#include <memory>

namespace backend {

class Api;
class FailedSignIns;
class PasswordTurns;

struct BackendSettings {
    ServerLimits limits;
    // Threads that serve requests, each with its own connection to the database: reads run side
    // by side, writes take turns. 0: twice the processor count, at least 4 and at most 32.
    int workers = 0;
    // Threads for password hashing and image decoding, so that slow requests never hold up the rest.
    int slowWorkers = 2;
    // Slow requests waiting for those threads at most; the next is answered 503 at once.
    int maxSlowQueue = 32;
    // Big reads (Api::isBigRead) waiting for their share of the workers at most; the next is
    // answered 503 at once. The share is a quarter of the workers, at least one.
    int maxBigReadQueue = 32;
    // Pages of the write-ahead log from which a commit has it copied into the database file
    // (Database::boundLog); from four times as many a big reads' worker copies it whole and starts
    // it over, once the big reads in flight have ended, holding the writes for a bounded time.
    int checkpointPages = 1000;
    ApiLimits api;
    // The socket thread polls this long after an answer (HttpServer::setAwakeAfterAnswer): a
    // till's next request of a burst often comes within it.
    std::chrono::microseconds awakeAfterAnswer{500};
};

// The local back end: SQLite behind the endpoint script's paths, on the loopback interface only,
// since the protocol carries no credentials. It answers only requests addressed to itself by a
// client that is not a web page: Host names the loopback address and this port, no Origin header
// is sent, and a request that writes says it carries JSON.
class BackendServer : public HttpServer {
    Q_OBJECT
public:
    BackendServer(const QString& databaseFile, const QString& uploadsDir, BackendSettings settings = {},
                  QObject* parent = nullptr);
    ~BackendServer() override;

    // Listens on 127.0.0.1; port 0 picks a free one. Answers the port, or 0 when it cannot listen.
    quint16 start(quint16 port);
    // The socket thread's connection; before start(), for setting up (schema, demo data).
    Database& database() { return *_db; }

    // The requests of the serving threads (not those of big reads or slow ones): taken by a
    // thread, waiting for one with their client still there, and dropped unrun since the start
    // because their client had gone. For tests, which wait for these states.
    struct LaneCounts {
        std::size_t running = 0;
        std::size_t waiting = 0;
        std::size_t dropped = 0;
    };
    LaneCounts servingCounts() const;
    // The same of the big reads' threads.
    LaneCounts bigReadCounts() const;
    // For tests: every thread of the server (serving, big reads', slow) takes a job that waits
    // until the answer goes, as a long request would; what comes meanwhile waits in the queues.
    // Answers once every thread holds its job.
    std::shared_ptr<void> holdEveryThread();

protected:
    std::optional<HttpReply> handle(quint64 ticket, Request request) override;

private:
    class Lane;
    class LongReads;
    class AnswerDue;
    void _keepLogBounded(bool startOver);
    bool _startLogOverSoon();
    std::string _refusal(const Request& request, const Route* route, RouteKind kind, int& status) const;
    std::optional<HttpReply> _checkPassword(quint64 ticket, std::string route, QueryMap query, Request request);
    void _endTurn(quint64 ticket, std::int64_t account, std::chrono::steady_clock::time_point began,
                  std::optional<HttpReply> answer);

    QString _databaseFile;
    QString _uploadsDir;
    BackendSettings _settings;
    std::string _portText; // ":" and the port, once listening
    std::shared_ptr<std::mutex> _writeGate;
    std::shared_ptr<FailedSignIns> _failedSignIns;
    std::unique_ptr<PasswordTurns> _passwordTurns; // the socket thread's only
    std::unique_ptr<Database> _db;                 // the socket thread's connection, for quick reads
    std::unique_ptr<Api> _api;                     // on _db
    std::unique_ptr<LongReads> _longReads;         // those of _bigReads
    std::unique_ptr<Lane> _requests;
    std::unique_ptr<Lane> _bigReads; // a share of the workers, for reads of long periods
    std::unique_ptr<Lane> _slow;
    std::atomic<bool> _checkpointQueued{false};
    std::atomic<bool> _logStartingOver{false}; // handed to a worker, until done
    // Steady-clock ticks before which the log is not started over again, after a start that gave up.
    std::atomic<std::chrono::steady_clock::rep> _startOverNotBefore{0};
};

} // namespace backend
