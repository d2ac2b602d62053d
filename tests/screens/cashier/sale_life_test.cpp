// One kept sale's life against a back end whose every answer the test decides: the cashier's
// "Berhenti menunggu" while a look-up completes the draft's own earlier sale and while the
// follow-ups run, the same order asked about only where it may be the one found, a follow-up sent
// again to a back end that stopped keeping keys, and a points request left by a program that ended.
#include "screens/cashier/member_draft.h"
#include "screens/cashier/sale_chain.h"
#include "screens/cashier/sale_till.h"
#include "services/unclear_sales.h"

#include "support/await.h"
#include "support/temp_home.h"
#include "utils/wakeups.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// The program ends inside a call: no std::exception, so nothing in the program catches it.
struct ProgramStops {};

// A back end with one menu item (stock 10) and one member (50 points), and whatever the test asks
// of its answers.
class ScriptedBackEnd {
public:
    bool keepsKeys = true;
    KeyHabit known = KeyHabit::Unknown;
    int loseSaleAnswers = 0;            // so many sale sends are applied and their answers lost
    bool lookUpsFail = false;           // the question about a key and a read-back fail
    int loseFollowUpAnswers = 0;        // so many follow-ups are applied and their answers lost
    bool stopKeepingOnLoss = false;     // a lost follow-up answer and from then on no key is kept
    bool holdStock = false;             // a stock request waits until released
    std::function<void()> onHeld;       // runs as a stock request begins to wait
    std::function<void()> beforePoints; // runs as a points request arrives, before it is applied
    bool endBeforePoints = false;       // the program ends as the points request goes, before it arrives
    bool endAfterPoints = false;        // the program ends once the points request was applied
    bool endBeforeAsk = false;          // the program ends as a sale's key is asked about
    std::function<void(const QString& key)> onSaleSend; // runs as a sale's attempt arrives

    std::vector<Transaction> sales;
    int stock = 10;
    int points = 50;
    int pointsWrites = 0;

    void release()
    {
        holdStock = false;
        _held.notify();
    }

    SaleBackEnd saleBackEnd()
    {
        SaleBackEnd backEnd;
        backEnd.channel = [this](const Transaction& sale) {
            WriteChannel<Transaction> channel;
            channel.send = [this, sale](QString key) { return _sendSale(std::move(key), sale); };
            channel.askKey = [this](QString key) { return _askSaleKey(std::move(key)); };
            channel.readBack = [this, sale]() { return _readBack(sale); };
            channel.habit = [this] { return known; };
            channel.serverClock = [] { return std::optional<qint64>(0); };
            return channel;
        };
        backEnd.sendKeyed = [this](KeyedRequest request, QString key) {
            return _sendFollowUp(std::move(request), std::move(key));
        };
        backEnd.askKey = [this](QString key) { return _askFollowUpKey(std::move(key)); };
        backEnd.habit = [this] { return known; };
        backEnd.serverClock = [] { return std::optional<qint64>(0); };
        backEnd.readMember = [this](int, int memberId) -> QCoro::Task<Customer> {
            Customer member;
            member.id = memberId;
            member.userId = 1;
            member.name = QStringLiteral("Budi");
            member.isMember = true;
            member.points = points;
            co_return member;
        };
        backEnd.address = [] { return QStringLiteral("local"); };
        backEnd.followUpRetry = RetryPolicy{2, std::chrono::milliseconds(0)};
        return backEnd;
    }

private:
    QCoro::Task<KeyedAnswer<Transaction>> _sendSale(QString key, Transaction sale)
    {
        if (onSaleSend) onSaleSend(key);
        const auto kept = _saleKeys.find(key);
        const bool replay = keepsKeys && kept != _saleKeys.end();
        if (keepsKeys && _void.count(key)) throw ApiException(QStringLiteral("kunci ditolak"), 409);
        Transaction stored = replay ? sales.at(std::size_t(kept->second)) : sale;
        if (!replay) {
            stored.id = int(sales.size()) + 1;
            sales.push_back(stored);
            if (keepsKeys) _saleKeys[key] = int(sales.size()) - 1;
        }
        if (loseSaleAnswers > 0) {
            --loseSaleAnswers;
            throw NetworkError(QStringLiteral("Koneksi terputus"));
        }
        known = keepsKeys ? KeyHabit::Honours : KeyHabit::Ignores;
        co_return KeyedAnswer<Transaction>{stored, replay, keepsKeys};
    }

    QCoro::Task<std::optional<KeyFate<Transaction>>> _askSaleKey(QString key)
    {
        if (endBeforeAsk) throw ProgramStops{};
        if (lookUpsFail) throw ApiException(QStringLiteral("Server sibuk"), 503);
        if (!keepsKeys) co_return std::nullopt;
        KeyFate<Transaction> fate;
        fate.serverClockOffset = 0;
        if (const auto kept = _saleKeys.find(key); kept != _saleKeys.end())
            fate.stored = sales.at(std::size_t(kept->second));
        else _void.insert(key);
        co_return fate;
    }

    QCoro::Task<std::optional<Transaction>> _readBack(Transaction sent)
    {
        if (lookUpsFail) throw ApiException(QStringLiteral("Server sibuk"), 503);
        for (const Transaction& sale : sales)
            if (isStoredCopy(sale, sent)) co_return sale;
        co_return std::nullopt;
    }

    QCoro::Task<KeyedAnswer<Json>> _sendFollowUp(KeyedRequest request, QString key)
    {
        const bool isStock = request.path.startsWith(QStringLiteral("stock"));
        if (isStock && holdStock) {
            if (onHeld) onHeld();
            while (holdStock) co_await _held.next();
        }
        if (!isStock && endBeforePoints) throw ProgramStops{};
        if (!isStock && beforePoints) std::exchange(beforePoints, {})();
        if (keepsKeys && _void.count(key)) throw ApiException(QStringLiteral("kunci ditolak"), 409);
        const bool replay = keepsKeys && _followUpKeys.count(key);
        if (!replay) {
            if (isStock) stock += request.body.at("change_amount").get<int>();
            else {
                points = request.body.at("points").get<int>();
                ++pointsWrites;
            }
            if (keepsKeys) _followUpKeys.insert(key);
        }
        if (!isStock && endAfterPoints) throw ProgramStops{};
        if (loseFollowUpAnswers > 0) {
            --loseFollowUpAnswers;
            if (stopKeepingOnLoss) keepsKeys = false;
            throw NetworkError(QStringLiteral("Koneksi terputus"));
        }
        co_return KeyedAnswer<Json>{Json::object(), replay, keepsKeys};
    }

    QCoro::Task<std::optional<KeyFate<Json>>> _askFollowUpKey(QString key)
    {
        if (lookUpsFail) throw ApiException(QStringLiteral("Server sibuk"), 503);
        if (!keepsKeys) co_return std::nullopt;
        KeyFate<Json> fate;
        fate.serverClockOffset = 0;
        if (_followUpKeys.count(key)) fate.stored = Json::object();
        else _void.insert(key);
        co_return fate;
    }

    std::map<QString, int> _saleKeys;
    std::set<QString> _followUpKeys;
    std::set<QString> _void;
    Wakeups _held;
};

// Two Kopi Susu for Budi, at Meja 1, dine in.
SaleDraft coffeeDraft()
{
    SaleDraft draft = memberDraft(11, QStringLiteral("Kopi Susu"), 2);
    draft.tableName = QStringLiteral("Meja 1");
    draft.salesType = QStringLiteral("Dine In");
    return draft;
}

const RetryPolicy oneAttempt{1, std::chrono::milliseconds(0)};

bool anyStartsWith(const QStringList& lines, const QString& start)
{
    return std::any_of(lines.begin(), lines.end(), [&](const QString& line) { return line.startsWith(start); });
}

class SaleLife : public ::testing::Test {
protected:
    ScriptedBackEnd backEnd;
    UnclearSales store{QString(), backEnd.saleBackEnd()};
    SaleTill till{store};

    void SetUp() override
    {
        till.setPrintsEachSale([]() -> QCoro::Task<bool> { co_return false; });
    }

    PaymentCheck check(const SaleDraft& draft, std::shared_ptr<WaitStop> stop = {})
    {
        return test::await(till.check(newSaleRequest(draft, oneAttempt), draft.userId, draft.branchId, stop));
    }
    // The stock request waits; the cashier presses "Berhenti menunggu" as it does.
    std::shared_ptr<WaitStop> stopAtStock()
    {
        auto stop = std::make_shared<WaitStop>();
        backEnd.holdStock = true;
        backEnd.onHeld = [stop] { stop->stop(); };
        return stop;
    }
    // The stock request goes on, and the follow-ups end.
    void releaseStock(const QString& key)
    {
        backEnd.release();
        test::await(store.complete(key));
        test::await(store.lookUpsDone());
    }
};

// The first payment is stored with its answer lost and nothing known of it; "Bayar" again while the
// look-up completes it, and "Berhenti menunggu" while its stock request is slow: the draft is told
// as stored and never sent as new, and its stock and points are applied once.
struct OwnCompletingCase {
    const char* name;
    bool keepsKeys;
};
class OwnSaleCompleting : public SaleLife, public ::testing::WithParamInterface<OwnCompletingCase> {};

TEST_P(OwnSaleCompleting, IsToldAsStoredNeverSentAsNewAndCompletedOnce)
{
    backEnd.keepsKeys = GetParam().keepsKeys;
    const SaleDraft draft = coffeeDraft();
    backEnd.loseSaleAnswers = 1;
    backEnd.lookUpsFail = true;
    const SaleOutcome first = test::await(till.pay(check(draft)));
    ASSERT_EQ(first.kind, SaleOutcome::Kind::Unclear);
    backEnd.lookUpsFail = false;

    const PaymentCheck again = check(draft, stopAtStock());
    ASSERT_EQ(again.own, PaymentCheck::Own::FoundStored) << "the draft found stored is never sent as new";
    EXPECT_FALSE(again.sameOrderStored);
    const SaleOutcome outcome = test::await(till.pay(again));
    ASSERT_EQ(outcome.kind, SaleOutcome::Kind::Stored);
    EXPECT_EQ(outcome.stored->id, 1);
    EXPECT_TRUE(outcome.warnings.contains(SaleWarning::followUpsGoOn)) << outcome.warnings.join('\n').toStdString();
    till.toldOutcome(outcome.send.key);

    releaseStock(outcome.send.key);
    EXPECT_EQ(backEnd.sales.size(), 1u);
    EXPECT_EQ(backEnd.stock, 8);
    EXPECT_EQ(backEnd.points, 86);
    EXPECT_EQ(backEnd.pointsWrites, 1);

    // What the follow-ups came to is told once, as that, with nothing to warn of.
    const PaymentCheck next = check(coffeeDraft());
    ASSERT_EQ(next.earlier.size(), 1u);
    EXPECT_TRUE(next.earlier[0].saleTold);
    EXPECT_TRUE(next.earlier[0].steps.warnings.isEmpty()) << next.earlier[0].steps.warnings.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Keys, OwnSaleCompleting,
                         ::testing::Values(OwnCompletingCase{"KeysHonoured", true},
                                           OwnCompletingCase{"KeysIgnored", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// "Berhenti menunggu" while the follow-ups of the payment's own sale run: once they end, their end
// is told as what became of the stock and points of that sale, never as a sale found after a lost
// answer, and the next customer's identical order is not asked about.
TEST_F(SaleLife, FollowUpsTheCashierStoppedWaitingForAreToldAsThat)
{
    const SaleDraft draft = coffeeDraft();
    PaymentCheck first = check(draft);
    const SaleOutcome outcome = test::await(till.pay(first, {}, stopAtStock()));
    ASSERT_EQ(outcome.kind, SaleOutcome::Kind::Stored);
    EXPECT_TRUE(outcome.warnings.contains(SaleWarning::followUpsGoOn));
    till.toldOutcome(outcome.send.key);
    till.endDraft();
    releaseStock(outcome.send.key);
    EXPECT_EQ(backEnd.stock, 8);

    const PaymentCheck next = check(draft);
    ASSERT_EQ(next.earlier.size(), 1u);
    const EarlierSale& end = next.earlier[0];
    EXPECT_TRUE(end.saleTold);
    EXPECT_TRUE(earlierSaleText(end).startsWith(QStringLiteral("Pembaruan stok dan poin member transaksi POS-000001")))
        << earlierSaleText(end).toStdString();
    EXPECT_FALSE(next.sameOrderStored);
    EXPECT_FALSE(next.asksFirst());
    till.told(next.earlier);
    EXPECT_FALSE(store.isFoundOrder(next.request)) << "its telling starts no same-order question";
    EXPECT_TRUE(check(draft).earlier.empty()) << "told once";
}

// A sale found stored after its answer was lost: the same order is asked about only at the same
// table, of the same sales type and customer, and only for a while.
struct SameOrderCase {
    const char* name;
    std::function<void(SaleRequest&)> change;
    int minutesLater;
    bool asked;
};
class SameOrder : public SaleLife, public ::testing::WithParamInterface<SameOrderCase> {};

TEST_P(SameOrder, IsAskedOnlyWhereItMayBeTheOrderFound)
{
    SaleRequest found = newSaleRequest(coffeeDraft());
    found.followUps = {};
    store.begin(found);
    EarlierSale stored;
    stored.kind = EarlierSale::Kind::Stored;
    stored.request = found;
    stored.stored = withId(found.sale, 1);
    stored.afterLostAnswer = true;
    store.storedAs(found.send.key, stored);
    test::await(store.complete(found.send.key));
    store.told(found.send.key);

    SaleRequest next = newSaleRequest(coffeeDraft());
    GetParam().change(next);
    EXPECT_EQ(store.isFoundOrder(next, QDateTime::currentDateTime().addSecs(60 * GetParam().minutesLater)),
              GetParam().asked);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, SameOrder,
    ::testing::Values(
        SameOrderCase{"SameTableSoon", [](SaleRequest&) {}, 1, true},
        SameOrderCase{"SameTableNineMinutesLater", [](SaleRequest&) {}, 9, true},
        SameOrderCase{"AnotherTable", [](SaleRequest& r) { r.sale.tableNumber = QStringLiteral("Meja 3"); }, 1, false},
        SameOrderCase{"AnotherSalesType", [](SaleRequest& r) { r.salesType = QStringLiteral("Take Away"); }, 1, false},
        SameOrderCase{"AnotherCustomer", [](SaleRequest& r) { r.sale.customerName = QStringLiteral("Guest"); }, 1,
                      false},
        SameOrderCase{"AfterTheTime", [](SaleRequest&) {}, 11, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A follow-up applied with its answer lost, sent again to a back end that stopped keeping keys and
// applied again: never a plain success, and what to check is named (a balance written twice cannot
// tell whether another till wrote between).
struct TwiceCase {
    const char* name;
    bool points; // the points' answer is lost, else the stock's
    const QString* warning;
    const char* named;
    int stock;
};
class SentAgainWithoutKeys : public SaleLife, public ::testing::WithParamInterface<TwiceCase> {};

TEST_P(SentAgainWithoutKeys, IsToldWithWhatToCheck)
{
    const TwiceCase c = GetParam();
    backEnd.known = KeyHabit::Honours;
    backEnd.stopKeepingOnLoss = true;
    if (c.points) backEnd.beforePoints = [this] { backEnd.loseFollowUpAnswers = 1; };
    else backEnd.loseFollowUpAnswers = 1;
    const SaleOutcome outcome = test::await(till.pay(check(coffeeDraft())));
    ASSERT_EQ(outcome.kind, SaleOutcome::Kind::Stored);
    EXPECT_EQ(backEnd.stock, c.stock);
    const QString told = outcome.warnings.join('\n');
    EXPECT_TRUE(anyStartsWith(outcome.warnings, *c.warning)) << told.toStdString();
    EXPECT_TRUE(told.contains(QString::fromUtf8(c.named))) << told.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    FollowUps, SentAgainWithoutKeys,
    ::testing::Values(TwiceCase{"Stock", false, &SaleWarning::stockMaybeTwice, "periksa stok Kopi Susu", 6},
                      TwiceCase{"Points", true, &SaleWarning::pointsMaybeTwice, "periksa poin Budi", 8}),
    [](const auto& info) { return std::string(info.param.name); });

// The program ends with a points request written down; another till writes the member meanwhile;
// the next start never writes the old balance over it: a request that never arrived is read anew
// under a new key, one that arrived stays applied once.
struct PointsRestartCase {
    const char* name;
    bool arrived;
    int points; // after the other till's 36 and the restart
};
class PointsAfterRestart : public ::testing::TestWithParam<PointsRestartCase> {};

TEST_P(PointsAfterRestart, NeverWritesABalanceComputedBeforeTheEnd)
{
    test::TempHome home;
    const QString path = home.path() + QStringLiteral("/unclear_sales.json");
    ScriptedBackEnd backEnd;
    backEnd.known = KeyHabit::Honours;
    (GetParam().arrived ? backEnd.endAfterPoints : backEnd.endBeforePoints) = true;
    {
        auto store = std::make_unique<UnclearSales>(path, backEnd.saleBackEnd());
        SaleTill till(*store);
        till.setPrintsEachSale([]() -> QCoro::Task<bool> { co_return false; });
        const SaleDraft draft = coffeeDraft();
        PaymentCheck check = test::await(till.check(newSaleRequest(draft, oneAttempt), draft.userId, draft.branchId));
        EXPECT_THROW(test::await(till.pay(std::move(check))), ProgramStops);
    }
    backEnd.endAfterPoints = backEnd.endBeforePoints = false;
    backEnd.points += 36; // Budi buys at another till
    UnclearSales restarted(path, backEnd.saleBackEnd());
    test::await(restarted.checkAll());
    EXPECT_EQ(backEnd.points, GetParam().points);
    EXPECT_EQ(backEnd.stock, 8);
    auto teller = std::make_shared<WriteOwner>(restarted);
    const std::vector<EarlierSale> ends = restarted.claimUntold(1, teller);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_TRUE(ends[0].steps.warnings.isEmpty()) << ends[0].steps.warnings.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Restart, PointsAfterRestart,
                         ::testing::Values(PointsRestartCase{"NeverArrived", false, 122},
                                           PointsRestartCase{"Arrived", true, 122}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// The store's own bookkeeping around its owners and look-ups.
class KeptWrites : public SaleLife {
protected:
    // A sale stored with its answer lost and nothing known of it yet.
    QString unclearSale()
    {
        backEnd.loseSaleAnswers = 1;
        backEnd.lookUpsFail = true;
        const SaleOutcome outcome = test::await(till.pay(check(coffeeDraft())));
        EXPECT_EQ(outcome.kind, SaleOutcome::Kind::Unclear);
        backEnd.lookUpsFail = false;
        return outcome.send.key;
    }
};

// An end a living owner will tell is never taken by the notice over the page in front; once its
// owner goes, it is free for that notice, which hears of it at once.
TEST_F(KeptWrites, AnEndIsToldByItsLivingOwnerAndFreedWhenItGoes)
{
    auto other = std::make_unique<SaleTill>(store);
    other->setPrintsEachSale([]() -> QCoro::Task<bool> { co_return false; });
    const SaleDraft draft = coffeeDraft();
    const SaleOutcome outcome = test::await(
        other->pay(test::await(other->check(newSaleRequest(draft, oneAttempt), draft.userId, draft.branchId))));
    ASSERT_EQ(outcome.kind, SaleOutcome::Kind::Stored);

    auto notice = std::make_shared<WriteOwner>(store);
    EXPECT_TRUE(store.claimUntold(1, notice).empty()) << "its cashier lives and tells it";
    EXPECT_FALSE(store.hasUntold(1));

    int changes = 0;
    QObject::connect(&store, &UnclearSales::changed, [&] { ++changes; });
    other.reset();
    QCoreApplication::processEvents();
    EXPECT_GT(changes, 0) << "the page in front hears that an owner went";
    EXPECT_EQ(store.claimUntold(1, notice).size(), 1u);
}

// A look-up that ends by an exception nobody in it catches leaves the store free for the next one.
TEST_F(KeptWrites, ALookUpThatEndsEarlyLetsTheNextRun)
{
    const QString key = unclearSale();
    backEnd.endBeforeAsk = true;
    EXPECT_THROW(test::await(store.check(1, 3)), ProgramStops);
    EXPECT_FALSE(store.isChecking());
    backEnd.endBeforeAsk = false;
    EXPECT_EQ(test::await(store.lookUpNow(key)).kind, EarlierSale::Kind::Stored);
}

// Each further attempt notes its send time before it goes: a late commit of it is waited for from
// then on, after a restart as well.
TEST_F(KeptWrites, EachFurtherAttemptIsNotedBeforeItGoes)
{
    std::vector<QDateTime> sentAt; // as each attempt left this machine
    std::vector<QDateTime> noted;  // as the kept request said at that moment
    QString key;
    backEnd.known = KeyHabit::Honours; // the same request goes again
    backEnd.loseSaleAnswers = 2;
    backEnd.lookUpsFail = true;
    backEnd.onSaleSend = [&](const QString& sending) {
        key = sending;
        const QDateTime arrived = QDateTime::currentDateTime();
        sentAt.push_back(arrived);
        noted.push_back(store.request(sending)->send.lastSentAt);
        // Its answer leaves in a later millisecond, so that whatever follows is noted later.
        while (QDateTime::currentDateTime() <= arrived) {}
    };
    const SaleDraft draft = coffeeDraft();
    const RetryPolicy twoAttempts{2, std::chrono::milliseconds(0)};
    PaymentCheck paying = test::await(till.check(newSaleRequest(draft, twoAttempts), draft.userId, draft.branchId));
    EXPECT_EQ(test::await(till.pay(std::move(paying))).kind, SaleOutcome::Kind::Unclear);
    ASSERT_EQ(sentAt.size(), 2u);
    EXPECT_GT(noted[1], sentAt[0]) << "the second attempt's time is noted before it goes";
    EXPECT_LE(noted[1], sentAt[1]);
}

} // namespace
