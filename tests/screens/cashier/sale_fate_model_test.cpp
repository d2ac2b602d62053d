// The sale chain's decisions driven against a simulated back end, over every sequence of outcomes up
// to a length that covers two payments of one draft, a change of the cart and the program's life:
// each attempt is answered, lost after being applied, lost before, refused (4xx), answered with a
// server error after being applied (a gateway's 502), or commits late (after the look-up that
// follows it); each look-up answers truly or fails; each follow-up (stock, points) is answered or
// lost after being applied; the program ends before or after any call and a new one starts from
// the file; the cashier goes on or cancels where asked, presses "Berhenti menunggu" at any wait (what
// was waited for goes on by itself), pays again while that still runs, or closes the page under the
// notice of earlier sales. Around that: a back end that stops keeping keys (on a sale or on a
// follow-up), a clock set back on the till or forward on the server between two runs, a restart that
// points the application at another back end for a while, and another till that writes the member's
// points while the program is down. And the till's own troubles: a back end whose time cannot be
// read (no "Date", or two of them), a till clock that stood ahead while the sales went and is right
// after the restart, a data folder that stops taking saves at a chosen point of a payment, and one
// row of the kept writes' file that cannot be read at a restart.
// Whatever happens: one draft is never stored twice (or the cashier is told both numbers), a stored
// sale is never told as not stored or refused, every stored sale is told, a stored sale's stock and
// points are applied exactly once across restarts (or the cashier is told what to check), and no
// other till's points are written over.
#include "screens/cashier/member_draft.h"
#include "screens/cashier/sale_till.h"
#include "services/unclear_sales.h"

#include "support/await.h"
#include "support/temp_home.h"
#include "utils/time_text.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <map>
#include <memory>
#include <set>
#include <sstream>

namespace {

// The program ends: thrown by the simulated back end, it is no std::exception, so nothing in the
// program catches it, and everything between the call and the test is dropped as a crash drops it.
struct ProgramEnded {};

// Every sequence of choices, depth first: each run replays the prefix it was given and takes the
// first choice (the plain answer) after it. The sequences are those whose other choices all lie
// among the first `fullDepth`, and those with at most `faults` other choices anywhere: every early
// combination, and every few faults however late in the scenario.
class Explorer {
public:
    Explorer(std::size_t fullDepth, int faults) : _fullDepth(fullDepth), _faults(faults) {}

    // `counted`: whether a choice other than the first counts among the faults of a sequence.
    int next(int arity, bool counted = true)
    {
        if (_at == _script.size()) {
            _script.push_back(0);
            _arity.push_back(arity);
            _counted.push_back(counted);
        }
        return _script[_at++];
    }
    // The next run's prefix; false when every sequence has run.
    bool advance()
    {
        _at = 0;
        while (!_script.empty()) {
            if (++_script.back() < _arity.back() && _allowed()) return true;
            _script.pop_back();
            _arity.pop_back();
            _counted.pop_back();
        }
        return false;
    }
    std::string trace() const
    {
        std::ostringstream text;
        for (const int choice : _script) text << choice;
        return text.str();
    }

private:
    bool _allowed() const
    {
        int other = 0;
        bool allEarly = true;
        for (std::size_t at = 0; at < _script.size(); ++at) {
            if (_script[at] == 0 || !_counted[at]) continue;
            ++other;
            allEarly = allEarly && at < _fullDepth;
        }
        return allEarly || other <= _faults;
    }

    std::size_t _fullDepth;
    int _faults;
    std::size_t _at = 0;
    std::vector<int> _script;
    std::vector<int> _arity;
    std::vector<bool> _counted;
};

// What becomes of one attempt. No answer and an answer that is not the back end's (a server error,
// a gateway's 502 or 504, a page that is not JSON) are one to the sale chain: it may have been
// applied. Each comes in both forms, by turns. The program may end before the call or after the
// back end applied it.
enum Send { Answered, AppliedUnanswered, LostBefore, Refused4xx, CommitsLate, SendEndsBefore, SendEndsAfter, Sends };
enum FollowUp { FollowUpAnswered, FollowUpAppliedUnanswered, FollowUpEndsBefore, FollowUpEndsAfter, FollowUps };
enum LookUp { LookUpAnswers, LookUpFails, LookUpEnds, LookUps };

struct Record {
    int id = 0;
    Transaction sale;
    QString key; // the key the request carried (a back end that ignores keys does not keep it)
};

// The back end: it honours keys (a replay, the question about a key with its fence) or ignores
// them, and the application knows that, or not yet. It outlives the program.
class SimulatedBackEnd {
public:
    SimulatedBackEnd(Explorer& explorer, bool honoursKeys, KeyHabit knownAtStart, bool stopsKeepingKeys = false)
        : known(knownAtStart), _explorer(explorer), _honours(honoursKeys), _stopsKeeping(stopsKeepingKeys)
    {
    }

    WriteChannel<Transaction> channel(const Transaction& sale)
    {
        WriteChannel<Transaction> channel;
        channel.send = [this, sale](QString key) { return send(std::move(key), sale); };
        channel.askKey = [this](QString key) { return askSaleKey(std::move(key)); };
        channel.readBack = [this, sale]() { return readBack(sale); };
        channel.readCopies = [this, sale]() { return readCopies(sale); };
        channel.habit = [this] { return known; };
        channel.serverClock = [this] { return serverClock(); };
        return channel;
    }

    // How far its clock stands ahead as its answers show it: none when they carry no readable time.
    std::optional<qint64> serverClock() const
    {
        if (timeUnreadable) return std::nullopt;
        return _clockOffset;
    }
    bool timeUnreadable = false;

    // Whatever still waits to commit, committed (or refused by its key's fence).
    void commitLateWrites()
    {
        for (auto& [key, sale] : std::exchange(_late, {})) apply(key, sale);
        for (auto& [key, sale] : std::exchange(_due, {})) apply(key, sale);
    }
    // The look-ups answer truly from now on, and every send is answered.
    void calm() { _calm = true; }
    // Its clock jumped ahead by days: what was on its way committed long before, every key is
    // forgotten, and its answers say what time it is.
    void clockJumpsAhead()
    {
        commitLateWrites();
        _kept.clear();
        _keptFollowUps.clear();
        _void.clear();
        _clockOffset = 3 * 24 * 3600;
    }
    // Days went by while the program was down: what was on its way committed long before, and every
    // key is forgotten. Its clock keeps to this machine's (which was set right, or set back).
    void forgetsKeys()
    {
        commitLateWrites();
        _kept.clear();
        _keptFollowUps.clear();
        _void.clear();
    }
    // Runs after each call when set: the data folder stops taking saves there.
    std::function<void()> afterCall;

    const std::vector<Record>& records() const { return _records; }
    // Runs at the start of a call when the explorer says so: another cashier's check of the
    // account's unclear sales before its payment, while this call's own write is under way.
    std::function<void()> duringCall;
    // The cashier's "Berhenti menunggu", while a payment waits: pressed at a call when the explorer
    // says so, and that call then waits until the test lets it go on (answered plainly).
    std::shared_ptr<WaitStop> waiting;
    void releaseHeld()
    {
        _forcedCalm = true;
        _held->notify();
    }
    void calmEnds()
    {
        _forcedCalm = false;
        _holds = false;
    }
    bool holds() const { return _holds; }
    // The program ended: what it left waiting never goes on.
    void dropHeld()
    {
        _held = std::make_unique<Wakeups>();
        _holds = false;
    }
    // Another till writes the member's points (between two runs of this program).
    void anotherTillEarns(int points)
    {
        balance += points;
        otherPoints += points;
    }
    int balance = 50;
    int otherPoints = 0;
    int stockAppliedFor(const QString& saleKey) const { return count(_stock, saleKey); }
    int pointsAppliedFor(const QString& saleKey) const { return count(_points, saleKey); }

    KeyHabit known;

    QCoro::Task<KeyedAnswer<Json>> sendFollowUp(KeyedRequest request, QString key)
    {
        if (_stopsHere()) co_await _held->next();
        _beginCall();
        const int outcome = _choose(FollowUps);
        if (outcome == FollowUpEndsBefore) throw ProgramEnded{};
        const bool keptBefore = _keeps() && _keptFollowUps.count(key);
        if (_keeps() && _void.count(key)) {
            _endCall();
            throw ApiException(QStringLiteral("Permintaan ini sudah dinyatakan tidak tersimpan"), 409);
        }
        if (!keptBefore) {
            const QString saleKey = key.left(key.indexOf(QStringLiteral("-")));
            const bool stock = request.path.startsWith(QStringLiteral("stock"));
            ++(stock ? _stock : _points)[saleKey];
            if (!stock) balance = request.body.at("points").get<int>();
            if (_keeps()) _keptFollowUps.insert(key);
        }
        _endCall();
        if (outcome == FollowUpEndsAfter) throw ProgramEnded{};
        if (outcome == FollowUpAppliedUnanswered) {
            // A proxy in front of it begins to drop the key header from here on.
            if (_stopsKeeping) _stopped = true;
            throw NetworkError(QStringLiteral("Koneksi terputus"));
        }
        known = _keeps() ? KeyHabit::Honours : KeyHabit::Ignores;
        co_return KeyedAnswer<Json>{Json::object(), keptBefore, _keeps()};
    }

    QCoro::Task<std::optional<KeyFate<Json>>> askFollowUpKey(QString key)
    {
        if (_stopsHere()) co_await _held->next();
        const std::optional<bool> kept = _question(key, [&] { return _keptFollowUps.count(key) > 0; });
        if (!kept) co_return std::nullopt;
        KeyFate<Json> fate;
        if (*kept) fate.stored = Json::object();
        fate.serverClockOffset = serverClock();
        co_return fate;
    }

private:
    static int count(const std::map<QString, int>& counts, const QString& key)
    {
        const auto found = counts.find(key);
        return found == counts.end() ? 0 : found->second;
    }
    bool _keeps() const { return _honours && !_stopped; }
    int _choose(int arity) { return _calm || _forcedCalm ? 0 : _explorer.next(arity); }
    bool _stopsHere()
    {
        if (!waiting || waiting->isStopped() || _calm || _forcedCalm || _explorer.next(2) == 0) return false;
        waiting->stop();
        _holds = true;
        return true;
    }

    // Writes that committed late land after the call that follows their loss; when the program
    // ended in that call, they land all the same, after the next one (a new program's look-up).
    void _beginCall()
    {
        if (duringCall && !_calm && !_forcedCalm && _explorer.next(2) == 1) duringCall();
        auto leftOver = std::exchange(_due, {});
        _due = std::exchange(_late, {});
        _due.insert(_due.end(), leftOver.begin(), leftOver.end());
    }
    void _endCall()
    {
        for (auto& [key, sale] : std::exchange(_due, {})) apply(key, sale);
        if (afterCall) std::exchange(afterCall, {})();
    }

    std::optional<int> apply(const QString& key, const Transaction& sale)
    {
        if (_keeps()) {
            if (_void.count(key)) return std::nullopt;
            if (const auto kept = _kept.find(key); kept != _kept.end()) return kept->second;
        }
        const int id = _nextId++;
        Transaction stored = sale;
        stored.id = id;
        _records.push_back({id, stored, key});
        if (_keeps()) _kept[key] = id;
        return id;
    }
    const Record& record(int id) const { return _records.at(std::size_t(id - 1)); }

    QCoro::Task<KeyedAnswer<Transaction>> send(QString key, Transaction sale)
    {
        if (_stopsHere()) co_await _held->next();
        _beginCall();
        const int outcome = _choose(Sends);
        if (outcome == SendEndsBefore) throw ProgramEnded{};
        const bool keptBefore = _keeps() && _kept.count(key);
        std::optional<int> stored;
        std::optional<ApiException> refusal;
        std::optional<NetworkError> lost;
        const bool asAnswer = ++_sends % 2 == 0; // the unanswered as an answer that is not the back end's
        auto unanswered = [&](const char* status) {
            if (asAnswer) refusal = ApiException(QString::fromLatin1(status), QString::fromLatin1(status).toInt());
            else lost = NetworkError(QStringLiteral("Koneksi terputus"));
        };
        switch (outcome) {
        case Answered: stored = apply(key, sale); break;
        case AppliedUnanswered:
            apply(key, sale);
            unanswered("502");
            // A proxy in front of it begins to drop the key header from here on.
            if (_stopsKeeping) _stopped = true;
            break;
        case LostBefore: unanswered("503"); break;
        case Refused4xx:
            // The key's answer comes before the request is read.
            if (keptBefore) stored = apply(key, sale);
            else refusal = ApiException(QStringLiteral("Data tidak valid"), 400);
            break;
        case CommitsLate:
            _late.emplace_back(key, sale);
            unanswered("504");
            break;
        case SendEndsAfter: apply(key, sale); break;
        }
        if (outcome == SendEndsAfter) throw ProgramEnded{};
        if (stored || outcome == Answered) {
            if (!stored) refusal = ApiException(QStringLiteral("Permintaan ini sudah dinyatakan tidak tersimpan"), 409);
            else known = _keeps() ? KeyHabit::Honours : KeyHabit::Ignores;
        }
        _endCall();
        if (lost) throw *lost;
        if (refusal) throw *refusal;
        co_return KeyedAnswer<Transaction>{record(*stored).sale, keptBefore, _keeps()};
    }

    // The question about a key: whether it is kept (none when the back end does not offer it);
    // a key not kept is fenced from then on. Throws when the question fails.
    std::optional<bool> _question(const QString& key, const std::function<bool()>& keptNow)
    {
        _beginCall();
        const int outcome = _choose(LookUps);
        if (outcome == LookUpEnds) throw ProgramEnded{};
        std::optional<bool> answer;
        if (outcome == LookUpAnswers && _keeps()) {
            known = KeyHabit::Honours;
            answer = keptNow();
            if (!*answer) _void.insert(key);
        } else if (outcome == LookUpAnswers) {
            known = KeyHabit::Ignores; // it does not offer the question
        }
        _endCall();
        if (outcome == LookUpFails) throw NetworkError(QStringLiteral("Server tidak menjawab dalam 30 detik"));
        return answer;
    }

    QCoro::Task<std::optional<KeyFate<Transaction>>> askSaleKey(QString key)
    {
        if (_stopsHere()) co_await _held->next();
        const std::optional<bool> answer = _question(key, [&] { return _kept.count(key) > 0; });
        if (!answer) co_return std::nullopt;
        KeyFate<Transaction> fate;
        if (*answer) fate.stored = record(_kept.at(key)).sale;
        fate.serverClockOffset = serverClock();
        co_return fate;
    }

    std::vector<Transaction> _copies(const Transaction& sent)
    {
        _beginCall();
        const int outcome = _choose(LookUps);
        if (outcome == LookUpEnds) throw ProgramEnded{};
        std::vector<Transaction> found;
        for (const Record& r : _records)
            if (isStoredCopy(r.sale, sent)) found.push_back(r.sale);
        _endCall();
        if (outcome == LookUpFails) throw ApiException(QStringLiteral("Server sibuk, coba lagi"), 503);
        return found;
    }

    QCoro::Task<std::optional<Transaction>> readBack(Transaction sent)
    {
        if (_stopsHere()) co_await _held->next();
        const std::vector<Transaction> found = _copies(sent);
        if (found.empty()) co_return std::nullopt;
        co_return found.front();
    }

    QCoro::Task<std::vector<Transaction>> readCopies(Transaction sent)
    {
        if (_stopsHere()) co_await _held->next();
        co_return _copies(sent);
    }

    Explorer& _explorer;
    const bool _honours;
    const bool _stopsKeeping;
    bool _stopped = false;
    bool _calm = false;
    bool _forcedCalm = false; // the calls let go after a stop are answered plainly
    bool _holds = false;
    std::unique_ptr<Wakeups> _held = std::make_unique<Wakeups>();
    int _sends = 0;
    int _nextId = 1;
    qint64 _clockOffset = 0;
    std::vector<Record> _records;
    std::map<QString, int> _kept;
    std::set<QString> _keptFollowUps;
    std::set<QString> _void;
    std::vector<std::pair<QString, Transaction>> _late;
    std::vector<std::pair<QString, Transaction>> _due;
    std::map<QString, int> _stock;
    std::map<QString, int> _points;
};

// The back ends the application may point at: "A", and for a while after a restart "B".
struct World {
    std::map<QString, std::shared_ptr<SimulatedBackEnd>> backEnds;
    QString pointingAt = QStringLiteral("A");

    SimulatedBackEnd& current() { return *backEnds.at(pointingAt); }

    SaleBackEnd saleBackEnd()
    {
        SaleBackEnd backEnd;
        backEnd.channel = [this](const Transaction& sale) { return current().channel(sale); };
        backEnd.sendKeyed = [this](KeyedRequest request, QString key) {
            return current().sendFollowUp(std::move(request), std::move(key));
        };
        backEnd.askKey = [this](QString key) { return current().askFollowUpKey(std::move(key)); };
        backEnd.habit = [this] { return current().known; };
        backEnd.serverClock = [this] { return current().serverClock(); };
        backEnd.readMember = [this](int, int memberId) -> QCoro::Task<Customer> {
            Customer member;
            member.id = memberId;
            member.userId = 1;
            member.name = QStringLiteral("Budi");
            member.isMember = true;
            member.points = current().balance;
            co_return member;
        };
        backEnd.address = [this] { return pointingAt; };
        backEnd.followUpRetry = RetryPolicy{2, std::chrono::milliseconds(0)};
        return backEnd;
    }
};

// What the cashier was told.
struct Told {
    std::set<QString> notStored;                         // keys told as not stored or refused
    std::vector<std::pair<int, SaleRequest>> stored;     // a stored record told as the sale of a request
    std::set<int> copies;                                // records told as stored twice, among the numbers
    std::set<int> storedIds;                             // every record told stored
    std::map<QString, QStringList> warnings;             // what the cashier was warned of, by request key
    std::set<QString> setAside; // keys of rows set aside as unreadable, told as the file's trouble

    // Whether the cashier was told that a follow-up of the request keyed `key` may be missing.
    bool warnedOf(const QString& key, const QString& first, const QString& second) const
    {
        const auto found = warnings.find(key);
        if (found == warnings.end()) return false;
        return std::any_of(found->second.begin(), found->second.end(), [&](const QString& warning) {
            return warning.startsWith(first) || warning.startsWith(second);
        });
    }

    // Whether the cashier was told to check something (`what`) about the request keyed `key`.
    bool named(const QString& key, const QString& what) const
    {
        const auto found = warnings.find(key);
        return found != warnings.end() && found->second.join(QLatin1Char('\n')).contains(what);
    }

    void tell(const EarlierSale& end)
    {
        warnings[end.request.send.key] << end.steps.warnings;
        if (end.kind == EarlierSale::Kind::NotStored) notStored.insert(end.request.send.key);
        if (end.kind != EarlierSale::Kind::Stored || !end.stored) return;
        stored.emplace_back(*end.stored->id, end.request);
        storedIds.insert(*end.stored->id);
        for (const Transaction& copy : end.copies) {
            copies.insert(*copy.id);
            copies.insert(*end.stored->id);
            storedIds.insert(*copy.id);
        }
    }
};

// One program: its kept writes from the file, and a cashier.
struct Program {
    std::unique_ptr<UnclearSales> store;
    std::unique_ptr<SaleTill> till;

    void start(const QString& path, World& world)
    {
        till.reset();
        store.reset();
        store = std::make_unique<UnclearSales>(path, world.saleBackEnd());
        newTill();
    }
    // The cashier's page closed, and another opened.
    void newTill()
    {
        till = std::make_unique<SaleTill>(*store);
        till->setPrintsEachSale([]() -> QCoro::Task<bool> { co_return false; });
    }
    // What a stop left waiting goes on, answered plainly, until it ends.
    void drain(World& world)
    {
        for (auto& [name, backEnd] : world.backEnds) backEnd->releaseHeld();
        for (int turn = 0; turn < 100; ++turn) QCoreApplication::processEvents();
        test::await(store->lookUpsDone());
        for (auto& [name, backEnd] : world.backEnds) backEnd->calmEnds();
    }
};

// What the cashier may do besides going on or cancelling where asked.
struct Cashier {
    bool stops = false;  // "Berhenti menunggu" at any wait
    bool closes = false; // the page closed while the notice of earlier sales is up
};

// One payment as the cashier makes it: the check, the notice (going on or not where asked), the sale.
void pay(Program& program, World& world, const SaleDraft& draft, Explorer& explorer, Told& told, bool& stored,
         Cashier cashier = {})
{
    RetryPolicy retry{2, std::chrono::milliseconds(0)};
    std::shared_ptr<WaitStop> stop;
    if (cashier.stops) {
        stop = std::make_shared<WaitStop>();
        // What an earlier stop left still runs: the cashier waits for it, or stops waiting at once.
        if (program.store->isChecking() || world.current().holds()) {
            if (explorer.next(2) == 1) stop->stop();
            else program.drain(world);
        }
        for (auto& [name, backEnd] : world.backEnds) backEnd->waiting = stop;
    }
    const auto waited = qScopeGuard([&world] {
        for (auto& [name, backEnd] : world.backEnds) backEnd->waiting.reset();
    });
    PaymentCheck check = test::await(
        program.till->check(newSaleRequest(draft, retry), draft.userId, draft.branchId, stop));
    if (cashier.closes && explorer.next(2) == 1) {
        // Closed under its notice: nothing of it was seen, nothing goes.
        program.newTill();
        return;
    }
    for (const EarlierSale& earlier : check.earlier) told.tell(earlier);
    program.till->told(check.earlier);
    if (check.own != PaymentCheck::Own::NotKnown && check.asksFirst() && explorer.next(2) == 1)
        return; // the cashier pressed "Batal": nothing went
    if (check.sameOrderStored) program.till->goOnWith(check.request);
    const SaleRequest sent = check.request;
    const SaleOutcome outcome = test::await(program.till->pay(std::move(check), {}, stop));
    if (outcome.kind == SaleOutcome::Kind::Refused) told.notStored.insert(outcome.send.key);
    if (outcome.kind == SaleOutcome::Kind::Stored) {
        EarlierSale end;
        end.kind = EarlierSale::Kind::Stored;
        end.request = sent;
        end.stored = outcome.stored;
        end.copies = outcome.copies;
        end.steps.warnings = outcome.warnings;
        told.tell(end);
        stored = true;
    }
    if (outcome.kind != SaleOutcome::Kind::Unclear) program.till->toldOutcome(outcome.send.key);
}

// Between two runs of the program.
enum class BetweenRuns {
    Nothing,
    TillClockSetBack,     // the send times in the file lie two days ahead
    ServerClockForward,   // the back end forgot every key, and says what time it is
    AnotherBackEnd,       // the application points at another back end until the end
    DaysDownClockSetBack, // days went by (the back end forgot every key) and the till's clock was set
                          // back further: the send times lie two days ahead
    TillClockWasAhead,    // the till's clock stood two days ahead as the sales went (the back end's
                          // time showed it) and is right now, two and a half days later: the back
                          // end forgot every key, and the send times lie only half a day back
};

constexpr qint64 aDay = 24 * 3600;

QString keptFile(const QString& folder)
{
    return folder + QStringLiteral("/unclear_sales.json");
}

Json readKept(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return Json();
    return Json::parse(file.readAll().toStdString());
}

void writeKept(const QString& path, const Json& root)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray::fromStdString(root.dump()));
}

// Every time the program wrote in the file moves by `seconds` against the till's clock now, and
// where `offsetAtSend` is given, the back end's clock stood that far ahead of the till's at each send.
void shiftSendTimes(const QString& path, qint64 seconds, std::optional<qint64> offsetAtSend = std::nullopt)
{
    Json root = readKept(path);
    if (!root.is_object()) return;
    auto shift = [&](Json& row) {
        if (!row.is_object()) return;
        for (const char* field : {"first_sent_at", "last_sent_at"})
            if (row.contains(field) && row[field].is_string())
                row[field] = toTimeText(parseTimeText(row[field].get<std::string>())->addSecs(seconds)).toStdString();
        if (offsetAtSend && row.contains("first_sent_at")) row["server_clock_offset"] = *offsetAtSend;
    };
    for (Json& sale : root["sales"]) {
        shift(sale);
        if (sale.is_object() && sale.contains("steps"))
            for (Json& step : sale["steps"]) shift(step);
    }
    writeKept(path, root);
}

// The data folder stops taking saves (a regular file stands in its place), and takes them again.
void folderStopsSaving(const QString& folder)
{
    QDir().rename(folder, folder + QStringLiteral(".away"));
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
}

void folderSavesAgain(const QString& folder)
{
    if (QFileInfo(folder).isFile()) QFile::remove(folder);
    if (QFileInfo::exists(folder + QStringLiteral(".away"))) QDir().rename(folder + QStringLiteral(".away"), folder);
}

// One row of the file, chosen by the explorer (or none), can no longer be read, or a row this
// version cannot read joins them (another version's); its key is added to `damaged`. It comes only
// at a restart, which a fault brought: it is not counted as a further one.
void damageRow(const QString& path, Explorer& explorer, std::set<QString>& damaged)
{
    Json root = readKept(path);
    if (!root.is_object() || !root.contains("sales") || root["sales"].empty()) return;
    Json& rows = root["sales"];
    const int chosen = explorer.next(int(rows.size()) + 2, false);
    if (chosen == 0) return;
    const Json unreadable = Json("sektor rusak"); // no row at all
    if (std::size_t(chosen) > rows.size()) {
        rows.push_back(unreadable);
        damaged.insert(QStringLiteral("versi lain"));
    } else {
        Json& row = rows[std::size_t(chosen - 1)];
        if (!row.is_object()) return;
        damaged.insert(QString::fromStdString(row.value("key", std::string())));
        row = unreadable;
    }
    writeKept(path, root);
}

// The troubles of the till itself that the exploration may take.
struct TillTroubles {
    bool serverTimeUnreadable = false; // no answer carries a readable "Date"
    bool savesFail = false;            // the folder stops taking saves at a chosen point of a payment
    bool rowDamaged = false;           // one row of the file cannot be read at a restart
};

struct Configuration {
    const char* name;
    bool honoursKeys;
    KeyHabit known;
    bool stopsKeepingKeys = false;
    BetweenRuns between = BetweenRuns::Nothing;
    bool concurrentLookUps = false; // another cashier's look-up may run at the start of any call
    std::size_t fullDepth = 3;
    int faults = 2;
    Cashier cashier = {};
    bool anotherTill = false; // another till writes the member's points while the program is down
    TillTroubles troubles = {};
};

class SaleFate : public ::testing::TestWithParam<Configuration> {};

TEST_P(SaleFate, NoDraftStoredTwiceNoStoredSaleToldAsNotStoredOrUntoldFollowUpsOnce)
{
    const Configuration c = GetParam();
    test::TempHome home;
    const QString folder = home.path() + QStringLiteral("/data");
    const QString path = keptFile(folder);
    Explorer explorer(c.fullDepth, c.faults);
    const SaleDraft first = memberDraft(11, QStringLiteral("Kopi Susu"), 1);
    const SaleDraft second = memberDraft(12, QStringLiteral("Es Teh"), 2);
    int runs = 0;
    do {
        ++runs;
        folderSavesAgain(folder);
        QFile::remove(path);
        World world;
        world.backEnds[QStringLiteral("A")] =
            std::make_shared<SimulatedBackEnd>(explorer, c.honoursKeys, c.known, c.stopsKeepingKeys);
        world.backEnds[QStringLiteral("B")] = std::make_shared<SimulatedBackEnd>(explorer, true, KeyHabit::Unknown);
        for (auto& [name, backEnd] : world.backEnds) backEnd->timeUnreadable = c.troubles.serverTimeUnreadable;
        Program program;
        Told told;
        // Rows made unreadable since the last start: the start tells the file's trouble.
        std::set<QString> damaged;
        const auto start = [&] {
            program.start(path, world);
            if (damaged.empty()) return;
            ASSERT_FALSE(program.store->fileTrouble().isEmpty()) << "an unreadable row not told";
            told.setAside.merge(damaged);
            damaged.clear();
            program.store->troubleTold();
        };
        start();
        if (c.concurrentLookUps) {
            for (auto& [name, backEnd] : world.backEnds)
                backEnd->duringCall = [&program] {
                    if (!program.store->isChecking()) test::await(program.store->check(1, 3));
                };
        }
        int restarts = 0;

        // Runs one step of the scenario; when the program ends in it, a new one starts from the file
        // and looks up what waits, as a start does (it may end again).
        auto guarded = [&](const std::function<void()>& step) {
            try {
                step();
                return true;
            } catch (const ProgramEnded&) {
            }
            while (true) {
                ++restarts;
                // It ends as a crash ends it: nothing it had not yet saved reaches the file.
                folderStopsSaving(folder);
                program.till.reset();
                program.store.reset();
                folderSavesAgain(folder);
                for (auto& [name, backEnd] : world.backEnds) backEnd->dropHeld();
                if (c.anotherTill) world.current().anotherTillEarns(36);
                switch (c.between) {
                case BetweenRuns::Nothing: break;
                case BetweenRuns::TillClockSetBack: shiftSendTimes(path, 2 * aDay); break;
                case BetweenRuns::ServerClockForward: world.current().clockJumpsAhead(); break;
                case BetweenRuns::AnotherBackEnd: world.pointingAt = QStringLiteral("B"); break;
                case BetweenRuns::DaysDownClockSetBack:
                    world.current().forgetsKeys();
                    shiftSendTimes(path, 2 * aDay);
                    break;
                case BetweenRuns::TillClockWasAhead:
                    world.current().forgetsKeys();
                    shiftSendTimes(path, -aDay / 2, -2 * aDay);
                    break;
                }
                // At the first restart of a run only: a few faults bring that one about anywhere.
                if (c.troubles.rowDamaged && restarts == 1) damageRow(path, explorer, damaged);
                start();
                try {
                    test::await(program.store->checkAll());
                    return false;
                } catch (const ProgramEnded&) {
                }
            }
        };

        // Two payments of one draft (the second only when the first did not store it, and not after
        // a restart: the cart is gone), then a change of the cart and its payment.
        bool firstStored = false;
        bool secondStored = false;
        // "Bayar" again may come while what a stop left still runs.
        const Cashier again{c.cashier.stops, false};
        // A payment; the folder may stop taking saves before it or after its first call, until it ends.
        const auto payOnce = [&](const SaleDraft& draft, bool& stored, Cashier cashier) {
            if (c.troubles.savesFail) {
                const int when = explorer.next(3);
                if (when == 1) folderStopsSaving(folder);
                if (when == 2)
                    for (auto& [name, backEnd] : world.backEnds)
                        backEnd->afterCall = [&folder, &world] {
                            for (auto& [each, other] : world.backEnds) other->afterCall = {};
                            folderStopsSaving(folder);
                        };
            }
            const auto savesAgain = qScopeGuard([&] {
                for (auto& [name, backEnd] : world.backEnds) backEnd->afterCall = {};
                folderSavesAgain(folder);
            });
            pay(program, world, draft, explorer, told, stored, cashier);
        };
        const bool firstRan = guarded([&] {
            program.till->saleIs(newSaleRequest(first));
            payOnce(first, firstStored, again);
        });
        if (firstRan && !firstStored) guarded([&] { payOnce(first, firstStored, again); });
        guarded([&] {
            program.till->saleIs(newSaleRequest(second));
            payOnce(second, secondStored, c.cashier);
        });
        program.drain(world);

        // Later every back end answers every question, the program points at each in turn, and
        // what waits is looked up; what is known is told, as the page in front tells it.
        for (auto& [name, backEnd] : world.backEnds) {
            backEnd->calm();
            backEnd->commitLateWrites();
        }
        for (const QString& name : {QStringLiteral("A"), QStringLiteral("B")}) {
            if (name == QStringLiteral("B") && c.between != BetweenRuns::AnotherBackEnd) continue;
            world.pointingAt = name;
            start();
            test::await(program.store->checkAll());
        }
        auto teller = std::make_shared<WriteOwner>(*program.store);
        for (const EarlierSale& end : program.store->claimUntold(1, teller)) {
            told.tell(end);
            program.store->told(end.request.send.key);
        }

        const std::string where = std::string(c.name) + " choices " + explorer.trace() + " restarts "
                                  + std::to_string(restarts);
        std::vector<Record> records;
        for (auto& [name, backEnd] : world.backEnds)
            for (const Record& r : backEnd->records()) records.push_back(r);
        for (const SaleDraft* draft : {&first, &second}) {
            const Transaction body = newSaleRequest(*draft).sale;
            std::vector<int> copies;
            for (const Record& r : records)
                if (sameOrder(r.sale, body)) copies.push_back(r.id);
            if (copies.size() > 1 && c.stopsKeepingKeys) {
                // A back end that stopped keeping keys stored a resend again: the cashier has both numbers.
                for (const int id : copies) ASSERT_TRUE(told.copies.count(id)) << "a copy not told: " << where;
                continue;
            }
            ASSERT_LE(copies.size(), 1u) << "a draft stored twice: " << where;
        }
        std::map<QString, int> recordsOfKey;
        for (const Record& r : records) ++recordsOfKey[r.key];
        for (const Record& r : records) {
            ASSERT_FALSE(told.notStored.count(r.key)) << "a stored sale told as not stored: " << where;
            // One whose row was set aside is told with the file's trouble: the cashier checks it there.
            if (told.setAside.count(r.key)) continue;
            ASSERT_TRUE(told.storedIds.count(r.id)) << "stored sale " << r.id << " never told: " << where;
        }
        for (const auto& [key, count] : recordsOfKey) {
            // A back end that applies a follow-up twice would count it twice here; copies of one
            // request share its follow-ups, applied once. One whose sending may have been lost where
            // it cannot be asked about is never sent again, and the cashier is told so.
            int stock = 0;
            int points = 0;
            for (auto& [name, backEnd] : world.backEnds) {
                stock += backEnd->stockAppliedFor(key);
                points += backEnd->pointsAppliedFor(key);
            }
            // Applied twice only where keys were no longer kept, and then the cashier is told what to check.
            if (stock > 1) {
                ASSERT_TRUE(told.named(key, QStringLiteral("periksa stok")))
                    << "stock applied " << stock << " times for sale key " << key.toStdString() << " untold: " << where;
            }
            if (points > 1) {
                ASSERT_TRUE(told.named(key, QStringLiteral("periksa poin")))
                    << "points applied " << points << " times untold: " << where;
            }
            if (told.setAside.count(key)) continue; // its follow-ups are checked with its set-aside row
            if (stock == 0) {
                ASSERT_TRUE(told.warnedOf(key, SaleWarning::stockUnclear, SaleWarning::stockNotDecreased))
                    << "stock not applied and not told: " << where;
            }
            if (points == 0) {
                ASSERT_TRUE(told.warnedOf(key, SaleWarning::pointsUnclear, SaleWarning::pointsNotWritten))
                    << "points not applied and not told: " << where;
            }
        }
        // The member's balance keeps every till's points: none written over with a balance computed
        // before another till wrote, unless the cashier was told to check the points.
        if (c.anotherTill) {
            SimulatedBackEnd& backEnd = *world.backEnds.at(QStringLiteral("A"));
            int expected = 50 + backEnd.otherPoints;
            bool pointsWarned = false;
            for (const auto& [key, count] : recordsOfKey) {
                pointsWarned = pointsWarned || told.named(key, QStringLiteral("periksa poin"));
                if (backEnd.pointsAppliedFor(key) == 0) continue;
                const Record& r = *std::find_if(records.begin(), records.end(),
                                                [&](const Record& each) { return each.key == key; });
                for (const SaleDraft* draft : {&first, &second})
                    if (const SaleRequest request = newSaleRequest(*draft); sameOrder(r.sale, request.sale))
                        expected += request.followUps.pointsEarned - request.followUps.pointsUsed;
            }
            if (!pointsWarned) {
                ASSERT_EQ(backEnd.balance, expected) << "another till's points lost: " << where;
            }
        }
        for (const auto& [id, request] : told.stored) {
            const auto record = std::find_if(records.begin(), records.end(), [&](const Record& r) {
                return r.sale.id == id && isStoredCopy(r.sale, request.sale);
            });
            ASSERT_NE(record, records.end()) << "another sale told as this one: " << where;
        }
    } while (explorer.advance());
    RecordProperty("runs", runs);
    std::printf("%s: %d runs\n", c.name, runs);
    EXPECT_GT(runs, 200);
}

// One instantiation a configuration, so that ctest runs each as a test of its own, side by side.
#define SALE_FATE_UNDER(setting, ...)                                                                                  \
    INSTANTIATE_TEST_SUITE_P(setting, SaleFate, ::testing::Values(Configuration{#setting, __VA_ARGS__}),               \
                             [](const auto& info) { return std::string(info.param.name); })

SALE_FATE_UNDER(HonoursKnown, true, KeyHabit::Honours);
SALE_FATE_UNDER(HonoursNotYetKnown, true, KeyHabit::Unknown);
SALE_FATE_UNDER(IgnoresKnown, false, KeyHabit::Ignores);
SALE_FATE_UNDER(IgnoresNotYetKnown, false, KeyHabit::Unknown);
SALE_FATE_UNDER(StopsKeepingKeys, true, KeyHabit::Honours, true);
SALE_FATE_UNDER(TillClockSetBack, true, KeyHabit::Honours, false, BetweenRuns::TillClockSetBack);
SALE_FATE_UNDER(ServerClockForward, true, KeyHabit::Unknown, false, BetweenRuns::ServerClockForward);
SALE_FATE_UNDER(AnotherBackEnd, true, KeyHabit::Unknown, false, BetweenRuns::AnotherBackEnd);
SALE_FATE_UNDER(IgnoresKnownLookedUpMeanwhile, false, KeyHabit::Ignores, false, BetweenRuns::Nothing, true);
SALE_FATE_UNDER(HonoursNotYetKnownLookedUpMeanwhile, true, KeyHabit::Unknown, false, BetweenRuns::Nothing, true);
SALE_FATE_UNDER(CashierStopsWaiting, true, KeyHabit::Unknown, false, BetweenRuns::Nothing, false, 3, 2,
                Cashier{true, true});
// Three faults: a lost answer, a failed look-up, then the stop while a look-up completes that very sale.
SALE_FATE_UNDER(CashierStopsWaitingKeysIgnored, false, KeyHabit::Unknown, false, BetweenRuns::Nothing, false, 3, 3,
                Cashier{true, true});
SALE_FATE_UNDER(AnotherTillWritesTheMember, true, KeyHabit::Honours, false, BetweenRuns::Nothing, false, 3, 2, {},
                true);
// The back end's time cannot be read, and the till's clock was set back while days went by: only the
// till's clock tells how old a key is, and it does not explain the send times.
SALE_FATE_UNDER(ServerTimeUnreadable, true, KeyHabit::Unknown, false, BetweenRuns::DaysDownClockSetBack, false, 3, 2,
                {}, false, TillTroubles{true, false, false});
SALE_FATE_UNDER(TillClockWasAhead, true, KeyHabit::Honours, false, BetweenRuns::TillClockWasAhead);
SALE_FATE_UNDER(SavesFail, true, KeyHabit::Unknown, false, BetweenRuns::Nothing, false, 3, 2, {}, false,
                TillTroubles{false, true, false});
SALE_FATE_UNDER(RowUnreadable, true, KeyHabit::Unknown, false, BetweenRuns::Nothing, false, 3, 2, {}, false,
                TillTroubles{false, false, true});

} // namespace
