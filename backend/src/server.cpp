#include "server.h"

#include "api.h"
#include "passwords.h"
#include "resources.h"

#include <QThread>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <latch>
#include <limits>
#include <thread>
#include <vector>

#include <dirent.h>

namespace backend {

namespace {

constexpr std::string_view apiPrefix = "/api/api.php/";
constexpr std::string_view uploadsPrefix = "/uploads/";
constexpr std::string_view busy = "Server sibuk, coba lagi";

// How long the writes wait while the log starts over, for the reads in flight and a copy another
// worker is making. The long reads have ended by then, and a till's small reads end within
// milliseconds.
constexpr std::chrono::milliseconds startOverPatience{250};
// After a start that gave up, the log is copied as usual for this long before the next try.
constexpr std::chrono::seconds startOverPause{1};

std::string_view idempotencyKey(const RequestHead& head)
{
    const std::string* key = head.header("idempotency-key");
    return key ? std::string_view(*key) : std::string_view();
}

int defaultWorkers()
{
    return std::clamp(2 * QThread::idealThreadCount(), 4, 32);
}

// Descriptors a thread may open for a while beside its database's: an image served or stored,
// SQLite's temporary files of a large sort.
constexpr int descriptorsAtWork = 4;
// Beside those counted: what a library opens on the way (a time zone file, a resolver's).
constexpr int spareDescriptors = 16;

// How many descriptors this process holds now; none when the system does not say.
std::optional<int> openDescriptors()
{
    DIR* listing = ::opendir("/proc/self/fd");
    if (!listing) return std::nullopt;
    int count = 0;
    while (const dirent* entry = ::readdir(listing))
        if (entry->d_name[0] != '.') ++count;
    ::closedir(listing);
    return count - 1; // the listing's own
}

std::string_view keyRefusal(const RequestHead& head)
{
    int keys = 0;
    bool empty = false;
    for (const auto& [name, value] : head.headers) {
        if (name != "idempotency-key") continue;
        ++keys;
        empty = value.empty();
    }
    // Which one would count is anybody's guess, and an empty one would store the write as if none came.
    if (keys > 1) return "Header Idempotency-Key hanya boleh dikirim sekali";
    if (keys == 1 && empty) return "Header Idempotency-Key tidak boleh kosong";
    return {};
}

// The media type without its parameters, in lower case.
std::string mediaType(const std::string& contentType)
{
    std::string type = contentType.substr(0, contentType.find(';'));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.pop_back();
    for (char& c : type) c = char(std::tolower(static_cast<unsigned char>(c)));
    return type;
}

} // namespace

// A fixed set of threads, each with its own connection to the database and its own Api, taking
// requests in arrival order. The worker that went idle last gets the next request: a few busy
// workers keep their connection's cache and their memory warm, where taking turns through all of
// them would find each one cold. A request whose client has gone before a worker takes it is
// dropped unrun: nobody would read its answer.
class BackendServer::Lane {
public:
    using Job = std::function<void(Api&)>;
    using Open = std::shared_ptr<const std::atomic<bool>>;

    // Answers once every thread has its database open, so that its files are counted from then on.
    Lane(int threads, BackendServer& server)
    {
        std::latch opened(threads);
        for (int i = 0; i < threads; ++i) {
            auto& worker = *_workers.emplace_back(std::make_unique<Worker>());
            _threads.emplace_back([this, &worker, &server, &opened, file = server._databaseFile.toStdString(),
                                   uploads = server._uploadsDir, gate = server._writeGate,
                                   failures = server._failedSignIns, limits = server._settings.api,
                                   logPages = server._settings.checkpointPages,
                                   base = QStringLiteral("http://127.0.0.1:%1").arg(server.port())] {
                Database db(file, gate);
                db.boundLog(logPages, [&server](bool startOver) { server._keepLogBounded(startOver); });
                Api api(db, uploads, failures, limits);
                api.setPublicBase(base);
                opened.count_down();
                run(worker, api);
            });
        }
        opened.wait();
    }

    int threads() const { return int(_threads.size()); }

    ~Lane() { stop(); }

    // Ends the threads once the jobs in hand have finished; the jobs waiting, and those posted
    // after, never run.
    void stop()
    {
        {
            std::lock_guard lock(_mutex);
            if (_stopping) return;
            _stopping = true;
            _jobs.clear(); // nobody will read their answers: only the requests in hand finish
        }
        for (auto& worker : _workers) worker->wake.notify_one();
        for (auto& thread : _threads) thread.join();
    }

    // open: the flag of the request's connection (HttpServer::openFlag); none for the server's
    // own work. False, with the job left unrun, when maxWaiting jobs of clients still there already
    // wait for a worker.
    bool post(Job job, Open open, std::size_t maxWaiting = std::numeric_limits<std::size_t>::max())
    {
        std::unique_lock lock(_mutex);
        if (_idle.empty() && _jobs.size() >= maxWaiting)
            std::erase_if(_jobs, [this](const Queued& queued) { return _drops(queued); });
        if (_idle.empty() && _jobs.size() >= maxWaiting) return false;
        _hand({std::move(job), std::move(open)}, false, lock);
        return true;
    }

    // The server's own work, ahead of the jobs that wait.
    void postFirst(Job job)
    {
        std::unique_lock lock(_mutex);
        _hand({std::move(job), nullptr}, true, lock);
    }

    LaneCounts counts() const
    {
        std::lock_guard lock(_mutex);
        const auto waiting = std::count_if(_jobs.begin(), _jobs.end(),
                                           [](const Queued& queued) { return !queued.open || *queued.open; });
        return {_running, std::size_t(waiting), _dropped};
    }

private:
    struct Queued {
        Job job;
        Open open;
    };
    struct Worker {
        std::condition_variable wake;
        Queued job; // handed over by post() while the worker was idle
    };

    // Under _mutex, which `lock` holds: to the worker idle longest, else into the queue.
    void _hand(Queued queued, bool first, std::unique_lock<std::mutex>& lock)
    {
        if (_idle.empty()) {
            if (first) _jobs.push_front(std::move(queued));
            else _jobs.push_back(std::move(queued));
            return;
        }
        Worker* worker = _idle.back();
        _idle.pop_back();
        worker->job = std::move(queued);
        lock.unlock();
        worker->wake.notify_one();
    }

    // Under _mutex: whether the job's client has gone, counting it as dropped.
    bool _drops(const Queued& queued)
    {
        if (!queued.open || *queued.open) return false;
        ++_dropped;
        return true;
    }

    void run(Worker& self, Api& api)
    {
        std::unique_lock lock(_mutex);
        while (true) {
            Queued next;
            if (self.job.job) {
                next = std::exchange(self.job, {});
            } else if (!_jobs.empty()) {
                next = std::move(_jobs.front());
                _jobs.pop_front();
            } else if (_stopping) {
                return;
            } else {
                _idle.push_back(&self);
                self.wake.wait(lock, [&] { return self.job.job || _stopping; });
                if (!self.job.job) _idle.erase(std::find(_idle.begin(), _idle.end(), &self));
                continue;
            }
            if (_drops(next)) continue;
            ++_running;
            lock.unlock();
            next.job(api);
            next = {};
            lock.lock();
            --_running;
        }
    }

    mutable std::mutex _mutex;
    std::deque<Queued> _jobs;   // waiting for a worker
    std::vector<Worker*> _idle; // the one idle longest first
    bool _stopping = false;
    std::size_t _running = 0;
    std::size_t _dropped = 0;
    std::vector<std::unique_ptr<Worker>> _workers;
    std::vector<std::thread> _threads;
};

// Carried by the job that answers a request: should the job go without having run (dropped from a
// queue, its client gone), the server is told that no answer will come (HttpServer::abandon).
class BackendServer::AnswerDue {
public:
    AnswerDue(BackendServer& server, quint64 ticket) : _server(server), _ticket(ticket) {}
    ~AnswerDue()
    {
        if (_armed) _server.abandon(_ticket);
    }
    AnswerDue(const AnswerDue&) = delete;
    AnswerDue& operator=(const AnswerDue&) = delete;
    // The job runs: it answers, or abandons, itself.
    void disarm() { _armed = false; }

private:
    BackendServer& _server;
    quint64 _ticket;
    bool _armed = true;
};

// The big reads in flight, and a start of the log over that waits for them to end: meanwhile no
// further big read begins, so that it waits for those in flight only, never for those that follow,
// and the writes go on until it has them all behind it.
class BackendServer::LongReads {
public:
    // Held by a big read while it runs; waits first while the log starts over.
    class Turn {
    public:
        explicit Turn(LongReads& reads) : _reads(reads)
        {
            std::unique_lock lock(_reads._mutex);
            _reads._changed.wait(lock, [this] { return !_reads._held; });
            ++_reads._running;
        }
        ~Turn()
        {
            std::lock_guard lock(_reads._mutex);
            if (--_reads._running == 0) _reads._changed.notify_all();
        }
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

    private:
        LongReads& _reads;
    };

    // Runs `work` once the big reads in flight have ended; none begins until it has run.
    template <typename Work>
    void alone(Work work)
    {
        struct Hold {
            LongReads& reads;
            explicit Hold(LongReads& held) : reads(held)
            {
                std::unique_lock lock(reads._mutex);
                reads._held = true;
                reads._changed.wait(lock, [this] { return reads._running == 0; });
            }
            ~Hold()
            {
                {
                    std::lock_guard lock(reads._mutex);
                    reads._held = false;
                }
                reads._changed.notify_all();
            }
        } hold(*this);
        work();
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    int _running = 0;
    bool _held = false;
};

BackendServer::BackendServer(const QString& databaseFile, const QString& uploadsDir, BackendSettings settings,
                             QObject* parent)
    : HttpServer(settings.limits, parent), _databaseFile(databaseFile), _uploadsDir(uploadsDir), _settings(settings),
      _writeGate(std::make_shared<std::mutex>()), _failedSignIns(std::make_shared<FailedSignIns>()),
      _passwordTurns(std::make_unique<PasswordTurns>()),
      _db(std::make_unique<Database>(databaseFile.toStdString(), _writeGate)), _longReads(std::make_unique<LongReads>())
{
    createSchema(*_db);
    setAwakeAfterAnswer(settings.awakeAfterAnswer);
}

BackendServer::~BackendServer()
{
    // Threads first: a request in hand still answers through this object. A write on one lane
    // hands the upkeep of the log to the others, so that all stop before any goes.
    for (Lane* lane : {_requests.get(), _slow.get(), _bigReads.get()})
        if (lane) lane->stop();
    _requests.reset();
    _slow.reset();
    _bigReads.reset();
    _api.reset();
}

quint16 BackendServer::start(quint16 port)
{
    if (listen(QHostAddress::LocalHost, port) == 0) return 0;
    _portText = ':';
    _portText += std::to_string(this->port());
    _api = std::make_unique<Api>(*_db, _uploadsDir, _failedSignIns, _settings.api);
    _api->setPublicBase(QStringLiteral("http://127.0.0.1:%1").arg(this->port()));
    // Big reads get a quarter of the workers, half the processors by default: however many come
    // at once, the rest stay free for the tills.
    const int workers = _settings.workers > 0 ? _settings.workers : defaultWorkers();
    const int bigReaders = std::max(1, workers / 4);
    _requests = std::make_unique<Lane>(std::max(1, workers - bigReaders), *this);
    _bigReads = std::make_unique<Lane>(bigReaders, *this);
    _slow = std::make_unique<Lane>(std::max(1, _settings.slowWorkers), *this);
    // The connections take what the open-file limit leaves beside every other descriptor: those
    // open now (each thread's database files, the listener, the event loop's, the standard
    // streams) and those a thread, this one too, may open for a while.
    const int threads = _requests->threads() + _bigReads->threads() + _slow->threads() + 1;
    fitConnectionsBelowFileLimit(openDescriptors().value_or(64) + threads * descriptorsAtWork + spareDescriptors);
    return this->port();
}

// A commit past the checkpoint size has a worker copy the log as far as reads allow, one copy at a
// time, rather than copy it itself: the copy waits for the disk, and the write's answer would wait
// with it. From four times the size the log starts over instead, which copies it first anyway: a
// copy beside it would only keep it waiting with the writes held.
void BackendServer::_keepLogBounded(bool startOver)
{
    if (startOver && _startLogOverSoon()) return;
    if (_checkpointQueued.exchange(true)) return;
    _requests->post(
        [this](Api& api) {
            api.database().checkpoint();
            _checkpointQueued = false; // commits meanwhile queued none: one at a time
        },
        nullptr);
}

// Starting the log over waits for the reads that began before the last write: for seconds, were
// a year's list among them. So it waits on a big reads' worker, ahead of the big reads queued,
// first for the big reads in flight to end, the writes going on meanwhile, and copies what they
// kept in the log; then it holds the writes for startOverPatience at most, for the small reads in
// flight, a copy another worker may be making, and the copy of what was written meanwhile. Past
// that it gives up, and a commit after startOverPause tries again. Answers whether it queued one.
bool BackendServer::_startLogOverSoon()
{
    if (std::chrono::steady_clock::now().time_since_epoch().count() < _startOverNotBefore) return false;
    if (_logStartingOver.exchange(true)) return false;
    _bigReads->postFirst([this](Api& api) {
        bool done = false;
        _longReads->alone([&] {
            api.database().checkpoint();
            done = api.database().startLogOver(startOverPatience);
        });
        if (!done) _startOverNotBefore = (std::chrono::steady_clock::now() + startOverPause).time_since_epoch().count();
        _logStartingOver = false;
    });
    return true;
}

BackendServer::LaneCounts BackendServer::servingCounts() const
{
    return _requests ? _requests->counts() : LaneCounts{};
}

BackendServer::LaneCounts BackendServer::bigReadCounts() const
{
    return _bigReads ? _bigReads->counts() : LaneCounts{};
}

std::shared_ptr<void> BackendServer::holdEveryThread()
{
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        int held = 0;
        bool released = false;
    };
    auto gate = std::make_shared<Gate>();
    int threads = 0;
    for (Lane* lane : {_requests.get(), _bigReads.get(), _slow.get()}) {
        for (int i = 0; lane && i < lane->threads(); ++i, ++threads)
            lane->postFirst([gate](Api&) {
                std::unique_lock lock(gate->mutex);
                ++gate->held;
                gate->changed.notify_all();
                gate->changed.wait(lock, [&] { return gate->released; });
            });
    }
    std::unique_lock lock(gate->mutex);
    gate->changed.wait(lock, [&] { return gate->held == threads; });
    return std::shared_ptr<void>(nullptr, [gate](void*) {
        {
            std::lock_guard released(gate->mutex);
            gate->released = true;
        }
        gate->changed.notify_all();
    });
}

std::string BackendServer::_refusal(const Request& request, const Route* route, RouteKind kind, int& status) const
{
    const RequestHead& head = request.head;
    status = 403;
    // A page that a browser was sent to, by a name that resolves here, names its own host.
    const std::string* host = head.header("host");
    const std::string_view portText = _portText;
    std::string hostName = host ? *host : std::string();
    for (char& c : hostName) c = char(std::tolower(static_cast<unsigned char>(c)));
    auto names = [&](std::string_view name) {
        return hostName.size() == name.size() + portText.size() && hostName.starts_with(name)
               && hostName.ends_with(portText);
    };
    if (!names("127.0.0.1") && !names("localhost") && !names("[::1]"))
        return "Host tidak dikenal: server ini hanya melayani 127.0.0.1" + _portText;
    // The application never sends Origin; a browser does with every request a page makes by script.
    if (head.header("origin")) return "Permintaan dari halaman web ditolak";
    if (head.path.rfind(apiPrefix, 0) == 0 && kind != RouteKind::Read) {
        // A form or a plain request from a page cannot say application/json without asking first.
        const std::string* contentType = head.header("content-type");
        if (!contentType || mediaType(*contentType) != "application/json") {
            status = 415;
            return "Permintaan yang mengubah data harus berjenis application/json";
        }
        // Where a key counts: not on reads, and not on the question about a key, which ignores one.
        if (kind == RouteKind::Write && !(route && route->handler == settleIdempotencyKey)) {
            status = 400;
            if (const std::string_view refusal = keyRefusal(head); !refusal.empty()) return std::string(refusal);
        }
    }
    return {};
}

std::optional<HttpReply> BackendServer::handle(quint64 ticket, Request request)
{
    const std::string& path = request.head.path;
    const std::string& method = request.head.method;
    const bool api = path.rfind(apiPrefix, 0) == 0;
    const std::string_view route = api ? std::string_view(path).substr(apiPrefix.size()) : std::string_view();
    const Route* match = api ? matchRoute(method, route) : nullptr;
    const RouteKind kind = Api::routeKind(match, method);
    int status = 0;
    if (const std::string refusal = _refusal(request, match, kind, status); !refusal.empty())
        return HttpReply{status, failureEnvelope(refusal)};
    if (api) {
        auto query = parseFormQuery(QByteArray::fromStdString(request.head.query));
        if (method == "POST" && route == "verify_password") {
            std::string name(route); // before the request, which holds the text, is moved
            return _checkPassword(ticket, std::move(name), std::move(query), std::move(request));
        }
        // A quick read is answered here, without two hops between threads, unless this thread is
        // busy enough that the workers would answer sooner. A write never is: it waits for the
        // disk before its answer goes, and every other request would wait with it.
        if (kind == RouteKind::Read && !saturated() && Api::isQuick(match, route, query, request.body.size()))
            return _api->handle(method, std::string(route), query, request.body, idempotencyKey(request.head));
        const bool slow = kind == RouteKind::Slow;
        const bool big = !slow && Api::isBigRead(match, query);
        const std::size_t maxWaiting = slow  ? std::size_t(_settings.maxSlowQueue)
                                       : big ? std::size_t(_settings.maxBigReadQueue)
                                             : std::numeric_limits<std::size_t>::max();
        auto open = openFlag(ticket);
        auto due = std::make_shared<AnswerDue>(*this, ticket);
        // route is copied before the request that holds its text is moved (captures go in order).
        const bool queued = (slow  ? *_slow
                             : big ? *_bigReads
                                   : *_requests)
                                .post(
                                    [this, ticket, big, open, due, route = std::string(route), query = std::move(query),
                                     request = std::move(request)](Api& api) {
                                        due->disarm();
                                        std::optional<LongReads::Turn> turn;
                                        if (big) {
                                            turn.emplace(*_longReads);
                                            // It may have waited for the log to start over.
                                            if (!*open) {
                                                abandon(ticket);
                                                return;
                                            }
                                        }
                                        reply(ticket, api.handle(request.head.method, route, query, request.body,
                                                                 idempotencyKey(request.head)));
                                    },
                                    open, maxWaiting);
        if (!queued) {
            due->disarm(); // answered here
            return HttpReply{503, failureEnvelope(busy)};
        }
    } else if (path.rfind(uploadsPrefix, 0) == 0 && (method == "GET" || method == "HEAD")) {
        _requests->post(
            [this, ticket, due = std::make_shared<AnswerDue>(*this, ticket),
             name = path.substr(uploadsPrefix.size())](Api& api) {
                due->disarm();
                reply(ticket, api.serveUpload(name));
            },
            openFlag(ticket));
    } else {
        return HttpReply{404, failureEnvelope("Endpoint tidak ditemukan")};
    }
    return std::nullopt;
}

// An account's checks take turns in arrival order (PasswordTurns), and a check whose client has
// gone is dropped unrun: guesses at one account, however many at once, cost one hash per delay, an
// owner's check waits only for those sent before it, and for at most one check of each other account.
std::optional<HttpReply> BackendServer::_checkPassword(quint64 ticket, std::string route, QueryMap query,
                                                       Request request)
{
    // The body is read here to know the account; a body of more than a few fields, which no
    // password check needs, is not, since it would hold up every client.
    if (request.body.size() > Api::maxQuickBodyBytes)
        return HttpReply{413, failureEnvelope("Body permintaan terlalu besar")};
    std::optional<std::int64_t> account;
    try {
        const Json body = parseRequestBody(request.head.method, request.body);
        if (const auto given = body.is_object() ? body.find("user_id") : body.end(); given != body.end())
            account = asInteger(*given);
    } catch (const ApiError& error) {
        return HttpReply{error.status, failureEnvelope(error.message)};
    }
    // Without an account the route refuses before any hash.
    if (!account) return _api->handle(request.head.method, route, query, request.body);
    auto open = openFlag(ticket);
    auto check = std::make_shared<Request>(std::move(request));
    auto due = std::make_shared<AnswerDue>(*this, ticket);
    const bool queued = _passwordTurns->enqueue(
        *account, open,
        [this, ticket, account = *account, open, route = std::move(route), query = std::move(query), check, due] {
            due->disarm();
            const auto began = std::chrono::steady_clock::now();
            const bool started = _slow->post(
                [this, ticket, account, open, route, query, check, began](Api& api) {
                    std::optional<HttpReply> answer;
                    if (*open) answer = api.handle(check->head.method, route, query, check->body);
                    QMetaObject::invokeMethod(
                        this,
                        [this, ticket, account, began, answer = std::move(answer)] {
                            _endTurn(ticket, account, began, answer);
                        },
                        Qt::QueuedConnection);
                },
                nullptr, // the check drops itself: its turn must end either way
                std::size_t(_settings.maxSlowQueue));
            if (!started) reply(ticket, HttpReply{503, failureEnvelope(busy)});
            return started;
        });
    if (queued) return std::nullopt;
    due->disarm(); // answered here
    // Held back as long as a turn of the account lasts, so that a refused client cannot ask again at once.
    HttpReply refusal{429, failureEnvelope("Terlalu banyak percobaan password, coba lagi sebentar")};
    refusal.delay = std::max(_failedSignIns->currentDelay(*account), std::chrono::milliseconds(250));
    return refusal;
}

// On the socket thread. A failed check's answer is held back until its delay from the check's start
// is over, and the account's turn with it: one guess per delay, however long the hash took. The
// next check begins before the answer goes out, so its client cannot come back ahead of the queue.
void BackendServer::_endTurn(quint64 ticket, std::int64_t account, std::chrono::steady_clock::time_point began,
                             std::optional<HttpReply> answer)
{
    const auto delay = answer ? std::exchange(answer->delay, std::chrono::milliseconds(0))
                              : std::chrono::milliseconds(0);
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(began + delay - std::chrono::steady_clock::now());
    auto end = [this, ticket, account, answer = std::move(answer)] {
        _passwordTurns->finish(account);
        if (answer) reply(ticket, *answer);
        else abandon(ticket);
    };
    if (left.count() > 0) QTimer::singleShot(left, Qt::PreciseTimer, this, std::move(end));
    else end();
}

} // namespace backend
