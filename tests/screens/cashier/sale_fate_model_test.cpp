// The sale chain's decisions driven against a simulated back end, over every sequence of outcomes up
// to a length that covers two payments of one draft and a change of the cart: each attempt is
// answered, lost after being applied, lost before, refused (4xx), answered with a server error
// after being applied (a gateway's 502), or commits late (after the look-up that follows it); each
// look-up answers truly or fails; the cashier goes on or cancels where asked.
// Whatever happens: one draft is never stored twice, a stored sale is never told as not stored or
// refused, and a stored sale's stock and points are sent exactly once.
#include "screens/cashier/sale_till.h"

#include "support/await.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <sstream>

namespace {

// Every sequence of choices, depth first: each run replays the prefix it was given and takes the
// first choice (the plain answer) after it. The sequences are those whose other choices all lie
// among the first `fullDepth`, and those with at most `faults` other choices anywhere: every early
// combination, and every pair of faults however late in the scenario.
class Explorer {
public:
    Explorer(std::size_t fullDepth, int faults) : _fullDepth(fullDepth), _faults(faults) {}

    int next(int arity)
    {
        if (_at == _script.size()) {
            _script.push_back(0);
            _arity.push_back(arity);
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
            if (_script[at] == 0) continue;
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
};

// What becomes of one attempt. No answer and an answer that is not the back end's (a server error,
// a gateway's 502 or 504, a page that is not JSON) are one to the sale chain: it may have been
// applied. Each comes in both forms, by turns.
enum Send { Answered, AppliedUnanswered, LostBefore, Refused4xx, CommitsLate, Sends };

struct Record {
    int id = 0;
    Transaction sale;
    QString key; // the key the request carried (a back end that ignores keys does not keep it)
};

// The back end: it honours keys (a replay, the question about a key with its fence) or ignores
// them, and the application knows that, or not yet.
class SimulatedBackEnd : public std::enable_shared_from_this<SimulatedBackEnd> {
public:
    SimulatedBackEnd(Explorer& explorer, bool honoursKeys, KeyHabit knownAtStart)
        : known(knownAtStart), _explorer(explorer), _honours(honoursKeys)
    {
    }

    SaleBackEnd saleBackEnd()
    {
        std::weak_ptr<SimulatedBackEnd> weak = shared_from_this();
        SaleBackEnd backEnd;
        backEnd.channel = [weak](const Transaction& sale) {
            WriteChannel<Transaction> channel;
            channel.send = [weak, sale](QString key) { return weak.lock()->send(std::move(key), sale); };
            channel.askKey = [weak](QString key) { return weak.lock()->askKey(std::move(key)); };
            channel.readBack = [weak, sale]() { return weak.lock()->readBack(sale); };
            channel.habit = [weak] { return weak.lock()->known; };
            return channel;
        };
        backEnd.decreaseStock = [weak](StockDecrease, int, std::optional<int> saleId) {
            return weak.lock()->decreaseStock(saleId);
        };
        backEnd.writePoints = [weak](int, int, int, int) { return weak.lock()->writePoints(); };
        backEnd.printsEachSale = []() -> QCoro::Task<bool> { co_return false; };
        return backEnd;
    }

    // Whatever still waits to commit, committed (or refused by its key's fence).
    void commitLateWrites()
    {
        for (auto& [key, sale] : std::exchange(_late, {})) apply(key, sale);
        for (auto& [key, sale] : std::exchange(_due, {})) apply(key, sale);
    }
    // The look-ups answer truly from now on, and every send is answered.
    void calm() { _calm = true; }

    const std::vector<Record>& records() const { return _records; }
    int stockSentFor(int id) const { return _stock.count(id) ? _stock.at(id) : 0; }
    int pointsWrites() const { return _pointsWrites; }

    KeyHabit known;

private:
    int _choose(int arity) { return _calm ? 0 : _explorer.next(arity); }

    // Writes that committed late land after the call that follows their loss.
    void _beginCall() { _due = std::exchange(_late, {}); }
    void _endCall()
    {
        for (auto& [key, sale] : std::exchange(_due, {})) apply(key, sale);
    }

    std::optional<int> apply(const QString& key, const Transaction& sale)
    {
        if (_honours) {
            if (_void.count(key)) return std::nullopt;
            if (const auto kept = _kept.find(key); kept != _kept.end()) return kept->second;
        }
        const int id = _nextId++;
        Transaction stored = sale;
        stored.id = id;
        _records.push_back({id, stored, key});
        if (_honours) _kept[key] = id;
        return id;
    }
    const Record& record(int id) const { return _records.at(std::size_t(id - 1)); }

    QCoro::Task<KeyedAnswer<Transaction>> send(QString key, Transaction sale)
    {
        _beginCall();
        const int outcome = _choose(Sends);
        const bool keptBefore = _honours && _kept.count(key);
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
        }
        if (stored || outcome == Answered) {
            if (!stored) refusal = ApiException(QStringLiteral("Permintaan ini sudah dinyatakan tidak tersimpan"), 409);
            else known = _honours ? KeyHabit::Honours : KeyHabit::Ignores;
        }
        _endCall();
        if (lost) throw *lost;
        if (refusal) throw *refusal;
        co_return KeyedAnswer<Transaction>{record(*stored).sale, keptBefore};
    }

    QCoro::Task<std::optional<KeyFate<Transaction>>> askKey(QString key)
    {
        _beginCall();
        const bool fails = _choose(2) == 1;
        std::optional<KeyFate<Transaction>> answer;
        if (!fails && _honours) {
            known = KeyHabit::Honours;
            KeyFate<Transaction> fate;
            if (const auto kept = _kept.find(key); kept != _kept.end()) fate.stored = record(kept->second).sale;
            else _void.insert(key);
            answer = fate;
        } else if (!fails) {
            known = KeyHabit::Ignores; // it does not offer the question
        }
        _endCall();
        if (fails) throw NetworkError(QStringLiteral("Server tidak menjawab dalam 30 detik"));
        co_return answer;
    }

    QCoro::Task<std::optional<Transaction>> readBack(Transaction sent)
    {
        _beginCall();
        const bool fails = _choose(2) == 1;
        std::optional<Transaction> found;
        for (const Record& r : _records)
            if (!found && isStoredCopy(r.sale, sent)) found = r.sale;
        _endCall();
        if (fails) throw ApiException(QStringLiteral("Server sibuk, coba lagi"), 503);
        co_return found;
    }

    QCoro::Task<> decreaseStock(std::optional<int> saleId)
    {
        ++_stock[saleId.value_or(0)];
        co_return;
    }

    QCoro::Task<Customer> writePoints()
    {
        ++_pointsWrites;
        co_return Customer{};
    }

    Explorer& _explorer;
    const bool _honours;
    bool _calm = false;
    int _sends = 0;
    int _nextId = 1;
    std::vector<Record> _records;
    std::map<QString, int> _kept;
    std::set<QString> _void;
    std::vector<std::pair<QString, Transaction>> _late;
    std::vector<std::pair<QString, Transaction>> _due;
    std::map<int, int> _stock;
    int _pointsWrites = 0;
};

SaleDraft draftOf(int menuItemId, const QString& name, int quantity)
{
    MenuItem item;
    item.id = menuItemId;
    item.userId = 1;
    item.name = name;
    item.sellPrice = 18000;
    item.trackStock = true;
    Customer member;
    member.id = 7;
    member.userId = 1;
    member.name = QStringLiteral("Budi");
    member.isMember = true;
    member.points = 50;
    SaleDraft draft;
    draft.userId = 1;
    draft.branchId = 3;
    draft.cart = {CartItem{item, quantity, {}}};
    draft.customer = member;
    draft.typedCustomerName = member.name;
    draft.pointsEnabled = true;
    draft.paymentMethod = QStringLiteral("Cash");
    return draft;
}

struct Told {
    std::set<QString> notStored;                     // keys told as not stored or refused
    std::vector<std::pair<int, SaleRequest>> stored; // a stored record told as the sale of a request
};

// One payment as the cashier makes it: the check, the notice (going on or not where asked), the sale.
SaleOutcome pay(SaleTill& till, const SaleDraft& draft, Explorer& explorer, Told& told, bool& stored)
{
    RetryPolicy retry{2, std::chrono::milliseconds(0)};
    PaymentCheck check = test::await(till.check(newSaleRequest(draft, retry), draft.userId, draft.branchId));
    for (const EarlierSale& earlier : check.earlier) {
        if (earlier.kind == EarlierSale::Kind::NotStored) told.notStored.insert(earlier.request.send.key);
        if (earlier.kind == EarlierSale::Kind::Stored) told.stored.emplace_back(*earlier.stored->id, earlier.request);
    }
    if (check.ownEarlier && check.ownEarlier->kind == EarlierSale::Kind::NotStored)
        told.notStored.insert(check.ownEarlier->request.send.key);
    SaleOutcome outcome;
    if (check.own != PaymentCheck::Own::NotKnown && check.asksFirst() && explorer.next(2) == 1) {
        outcome.kind = SaleOutcome::Kind::Unclear; // the cashier pressed "Batal": nothing went
        return outcome;
    }
    const SaleRequest sent = check.request;
    outcome = test::await(till.pay(std::move(check)));
    if (outcome.kind == SaleOutcome::Kind::Refused) told.notStored.insert(outcome.send.key);
    if (outcome.kind == SaleOutcome::Kind::Stored) {
        told.stored.emplace_back(*outcome.stored->id, sent);
        stored = true;
    }
    return outcome;
}

struct Configuration {
    const char* name;
    bool honoursKeys;
    KeyHabit known;
};

class SaleFate : public ::testing::TestWithParam<Configuration> {};

TEST_P(SaleFate, NoDraftStoredTwiceNoStoredSaleToldAsNotStoredFollowUpsOnce)
{
    const Configuration c = GetParam();
    // Every combination among the first five outcomes, and up to five faults wherever they fall:
    // enough for two payments of the first cart, its change and the second cart's payment.
    Explorer explorer(5, 5);
    const SaleDraft first = draftOf(11, QStringLiteral("Kopi Susu"), 1);
    const SaleDraft second = draftOf(12, QStringLiteral("Es Teh"), 2);
    int runs = 0;
    do {
        ++runs;
        auto backEnd = std::make_shared<SimulatedBackEnd>(explorer, c.honoursKeys, c.known);
        UnclearSales store(QString(), backEnd->saleBackEnd());
        SaleTill till(store, backEnd->saleBackEnd());
        Told told;

        // Two payments of one draft (the second only when the first did not store it), then a
        // change of the cart and its payment.
        bool firstStored = false;
        bool secondStored = false;
        till.saleIs(newSaleRequest(first));
        if (pay(till, first, explorer, told, firstStored).kind != SaleOutcome::Kind::Stored)
            pay(till, first, explorer, told, firstStored);
        till.saleIs(newSaleRequest(second));
        pay(till, second, explorer, told, secondStored);

        // Later the back end answers every question: what waits is looked up.
        backEnd->calm();
        backEnd->commitLateWrites();
        test::await(store.checkAll());
        for (const EarlierSale& earlier : test::await(store.check(1, 3))) {
            if (earlier.kind == EarlierSale::Kind::NotStored) told.notStored.insert(earlier.request.send.key);
            if (earlier.kind == EarlierSale::Kind::Stored)
                told.stored.emplace_back(*earlier.stored->id, earlier.request);
        }

        const std::string where = std::string(c.name) + " choices " + explorer.trace();
        for (const SaleDraft* draft : {&first, &second}) {
            const Transaction body = newSaleRequest(*draft).sale;
            const auto copies = std::count_if(backEnd->records().begin(), backEnd->records().end(),
                                              [&](const Record& r) { return sameOrder(r.sale, body); });
            ASSERT_LE(copies, 1) << "a draft stored twice: " << where;
        }
        for (const Record& r : backEnd->records()) {
            ASSERT_FALSE(told.notStored.count(r.key)) << "a stored sale told as not stored: " << where;
            ASSERT_EQ(backEnd->stockSentFor(r.id), 1)
                << "stock sent " << backEnd->stockSentFor(r.id) << " times for sale " << r.id << ": " << where;
        }
        ASSERT_EQ(backEnd->pointsWrites(), int(backEnd->records().size())) << where;
        for (const auto& [id, request] : told.stored) {
            ASSERT_GE(id, 1);
            ASSERT_TRUE(isStoredCopy(backEnd->records().at(std::size_t(id - 1)).sale, request.sale))
                << "another sale told as this one: " << where;
        }
    } while (explorer.advance());
    RecordProperty("runs", runs);
    EXPECT_GT(runs, 200);
}

INSTANTIATE_TEST_SUITE_P(BackEnds, SaleFate,
                         ::testing::Values(Configuration{"HonoursKnown", true, KeyHabit::Honours},
                                           Configuration{"HonoursNotYetKnown", true, KeyHabit::Unknown},
                                           Configuration{"IgnoresKnown", false, KeyHabit::Ignores},
                                           Configuration{"IgnoresNotYetKnown", false, KeyHabit::Unknown}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
