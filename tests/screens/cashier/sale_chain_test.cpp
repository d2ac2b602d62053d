// The sale chain against the local back end behind a fault proxy, without a window: a sale is
// stored once whatever answers are lost, a refused sale stores nothing, an error answer after a
// lost one is never a refusal, each failure after the sale is stored is a warning of the success
// dialog, a request belongs to its draft, and an earlier unclear sale is found out by asking about
// its key or reading it back, never by sending it again, also from another cashier and after a
// restart.
#include "screens/cashier/sale_chain.h"
#include "screens/cashier/sale_till.h"
#include "services/unclear_sales.h"
#include "write_notices.h"

#include "services/api_config.h"
#include "services/api_service.h"
#include "services/printing/receipt_content.h"
#include "services/sales_changes.h"
#include "support/await.h"
#include "support/fault_proxy.h"
#include "support/local_backend.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace {

using test::FaultProxy;
using test::RawRequest;

bool request(const RawRequest& r, const char* method, const char* pathEnd)
{
    return r.method == method && r.path.endsWith(pathEnd);
}
bool isSalePost(const RawRequest& r)
{
    return request(r, "POST", "/transactions");
}
bool isSaleRead(const RawRequest& r)
{
    return request(r, "GET", "/transactions");
}
bool isSettle(const RawRequest& r)
{
    return request(r, "POST", "/settle_idempotency_key");
}

test::RawHttpServer::Reply answer(int status, const char* body)
{
    test::RawHttpServer::Reply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

class SaleChainTest : public ::testing::Test {
protected:
    static constexpr int kUserId = 1;

    void SetUp() override
    {
        home = std::make_unique<test::TempHome>();
        backend = std::make_unique<test::LocalBackend>();
        proxy = std::make_unique<FaultProxy>(backend->baseAddress());
        setApiBaseAddress(proxy->baseAddress());

        Branch branch;
        branch.userId = kUserId;
        branch.name = QStringLiteral("Pusat");
        branchId = *test::await(ApiService::createBranch(branch)).id;
        MenuItem coffee;
        coffee.userId = kUserId;
        coffee.name = QStringLiteral("Kopi Susu");
        coffee.category = QStringLiteral("Minuman");
        coffee.sellPrice = 18000;
        coffee.buyPrice = 8000;
        coffee.trackStock = true;
        coffee.stock = 10;
        item = test::await(ApiService::createMenuItem(coffee));
        Customer budi;
        budi.userId = kUserId;
        budi.name = QStringLiteral("Budi");
        budi.isMember = true;
        budi.points = 50;
        member = test::await(ApiService::createCustomer(budi));
        proxy->reset(); // the sale's requests count from 1
    }

    void TearDown() override { setApiBaseAddress(QString()); }

    // Two coffees for Budi, whose points are on, paid now.
    SaleDraft draft() const
    {
        SaleDraft d;
        d.userId = kUserId;
        d.branchId = branchId;
        d.cart = {CartItem{item, 2, {}}};
        d.customer = member;
        d.typedCustomerName = member.name;
        d.pointsEnabled = true;
        d.paymentMethod = QStringLiteral("Cash");
        return d;
    }
    SaleRequest saleRequest() const { return newSaleRequest(draft(), RetryPolicy{4, std::chrono::milliseconds(1)}); }

    // The back end through ApiService, its follow-ups sent again without waiting.
    static SaleBackEnd api()
    {
        SaleBackEnd backEnd = SaleBackEnd::api();
        backEnd.followUpRetry = RetryPolicy{2, std::chrono::milliseconds(1)};
        return backEnd;
    }
    SaleOutcome run(SaleRequest r, std::function<void(int)> onRetry = {})
    {
        UnclearSales store(QString(), api());
        return test::await(runSale(std::move(r), &store, {}, std::move(onRetry)));
    }
    // A payment as the cashier makes it, with the automatic print's look-up.
    SaleOutcome payAtTill(SaleRequest r)
    {
        UnclearSales store(QString(), api());
        SaleTill till(store);
        PaymentCheck check = test::await(till.check(std::move(r), kUserId, branchId));
        return test::await(till.pay(std::move(check)));
    }

    std::vector<Transaction> sales() const
    {
        const QDateTime now = QDateTime::currentDateTime();
        return test::await(ApiService::getTransactionsByDateRange(kUserId, now.addDays(-1), now.addDays(1)));
    }
    int stock() const
    {
        for (const MenuItem& m : test::await(ApiService::getMenuItemsByUserId(kUserId)))
            if (m.id == item.id) return m.stock;
        return -1;
    }
    int points() const
    {
        for (const Customer& c : test::await(ApiService::getCustomersByUserId(kUserId)))
            if (c.id == member.id) return c.points;
        return -1;
    }
    // Requests since the proxy's last reset.
    const RawRequest* sinceReset(int n) const
    {
        const auto& all = proxy->allRequests();
        return &all[all.size() - std::size_t(proxy->requestCount()) + std::size_t(n)];
    }
    int requestsWhere(const std::function<bool(const RawRequest&)>& match) const
    {
        const auto& all = proxy->allRequests();
        return int(std::count_if(all.end() - proxy->requestCount(), all.end(), match));
    }

    std::unique_ptr<test::TempHome> home;
    std::unique_ptr<test::LocalBackend> backend;
    std::unique_ptr<FaultProxy> proxy;
    int branchId = 0;
    MenuItem item;
    Customer member;
};

TEST_F(SaleChainTest, StoresTheSaleDecreasesStockWritesPointsAndAnnouncesOnce)
{
    const quint64 announced = SalesChanges::generation();
    const SaleOutcome outcome = run(saleRequest());
    ASSERT_EQ(outcome.kind, SaleOutcome::Kind::Stored) << outcome.error.toStdString();
    EXPECT_TRUE(outcome.warnings.isEmpty()) << outcome.warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(sales().size(), 1u);
    EXPECT_EQ(stock(), 8);
    EXPECT_EQ(outcome.pointsEarned, 36);
    EXPECT_EQ(points(), 50 + 36);
    EXPECT_EQ(outcome.customer->points, 50 + 36);
    EXPECT_EQ(SalesChanges::generation(), announced + 1);
}

// A data folder that cannot be written keeps the payment from going: nothing reaches the back end,
// the cart stays to be paid again, and the cashier reads which folder and what to do.
TEST_F(SaleChainTest, APaymentWhoseRecordCannotBeWrittenDoesNotGo)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("data"));
    {
        QFile blocker(folder); // a file where the folder should be: no one may write there, root included
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    UnclearSales store(folder + QStringLiteral("/unclear_sales.json"), api());
    SaleTill till(store);
    PaymentCheck check = test::await(till.check(saleRequest(), kUserId, branchId));
    const SaleOutcome outcome = test::await(till.pay(std::move(check)));
    EXPECT_EQ(outcome.kind, SaleOutcome::Kind::Refused);
    EXPECT_TRUE(outcome.error.startsWith(QStringLiteral("Data di folder ") + QDir::toNativeSeparators(folder)))
        << outcome.error.toStdString();
    EXPECT_TRUE(outcome.error.contains(QStringLiteral("Periksa ruang disk"))) << outcome.error.toStdString();
    EXPECT_EQ(requestsWhere(isSalePost), 0);
    EXPECT_TRUE(sales().empty());
    EXPECT_EQ(stock(), 10);
    EXPECT_TRUE(store.waiting().empty()) << "nothing is kept that is not on the disk";
}

// A reply lost after the sale was stored: one sale, however the back end treats the key and
// whatever the application knows of that: the same request again (a back end known to honour the
// key), the question about the key (not known yet), or a read-back (one that ignores keys).
struct LostReplyCase {
    const char* name;
    KeyHabit known;
    bool backendIgnoresKey;
    bool (*secondRequest)(const RawRequest&);
};

class LostReply : public SaleChainTest, public ::testing::WithParamInterface<LostReplyCase> {};

TEST_P(LostReply, EndsWithOneSaleAndSuccess)
{
    const LostReplyCase c = GetParam();
    if (c.backendIgnoresKey) proxy->ignoreKeys();
    noteApiKeyHabit(c.known);
    proxy->failRequest(1, FaultProxy::Fault::DropReply);
    const SaleOutcome outcome = run(saleRequest());
    ASSERT_EQ(outcome.kind, SaleOutcome::Kind::Stored) << outcome.error.toStdString();
    EXPECT_TRUE(outcome.warnings.contains(SaleWarning::foundAfterLostReply));
    ASSERT_GE(proxy->requestCount(), 2);
    EXPECT_TRUE(c.secondRequest(*sinceReset(1)));
    ASSERT_EQ(sales().size(), 1u);
    EXPECT_EQ(outcome.stored->id, sales().front().id);
    EXPECT_EQ(stock(), 8) << "the stock goes down once, after the sale is known to be stored";
}

INSTANTIATE_TEST_SUITE_P(Sales, LostReply,
                         ::testing::Values(LostReplyCase{"SentAgainWithItsKey", KeyHabit::Honours, false, isSalePost},
                                           LostReplyCase{"AskedAboutItsKey", KeyHabit::Unknown, false, isSettle},
                                           LostReplyCase{"KeyIgnoredFoundByReadingBack", KeyHabit::Unknown, true,
                                                         isSettle}),
                         [](const auto& info) { return std::string(info.param.name); });

// The first attempt is stored and its answer lost; the same request sent again is answered with an
// error (the accept limit, a server error, a gateway's, a page that is not JSON). That is no
// refusal: the sale is found stored, once, with its stock and points once.
struct ErrorAfterLostCase {
    const char* name;
    int status;
    const char* body;
};

class ErrorAfterLost : public SaleChainTest, public ::testing::WithParamInterface<ErrorAfterLostCase> {};

TEST_P(ErrorAfterLost, IsNeverTakenForARefusal)
{
    const ErrorAfterLostCase c = GetParam();
    noteApiKeyHabit(KeyHabit::Honours);
    proxy->failRequest(1, FaultProxy::Fault::DropReply);
    proxy->answerWhere([](const RawRequest& r) { return isSalePost(r); }, answer(c.status, c.body));
    const SaleOutcome outcome = run(saleRequest());
    ASSERT_EQ(outcome.kind, SaleOutcome::Kind::Stored) << outcome.error.toStdString();
    EXPECT_EQ(requestsWhere(isSettle), 1) << "asked about its key after the last attempt";
    proxy->reset();
    EXPECT_EQ(sales().size(), 1u);
    EXPECT_EQ(stock(), 8);
    EXPECT_EQ(points(), 50 + 36);
}

INSTANTIATE_TEST_SUITE_P(
    Sales, ErrorAfterLost,
    ::testing::Values(ErrorAfterLostCase{"Busy503", 503, R"({"success":false,"message":"Server sibuk, coba lagi"})"},
                      ErrorAfterLostCase{"Server500", 500, R"({"success":false,"message":"Kesalahan server"})"},
                      ErrorAfterLostCase{"Gateway502", 502, "<html>Bad Gateway</html>"},
                      ErrorAfterLostCase{"Gateway504", 504, "<html>Gateway Timeout</html>"},
                      ErrorAfterLostCase{"NotJson", 200, "<html>ok</html>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaleChainTest, NoAnswerAndNothingKnownIsUnclearAndPayingAgainStoresNothingTwice)
{
    proxy->failWhere(isSalePost, FaultProxy::Fault::DropReply);
    proxy->answerWhere(isSettle, answer(503, R"({"success":false,"data":null,"message":"sibuk"})"));
    const SaleRequest r = saleRequest();
    const SaleOutcome unclear = run(r);
    EXPECT_EQ(unclear.kind, SaleOutcome::Kind::Unclear);
    EXPECT_TRUE(unclear.error.startsWith(QStringLiteral("Transaksi belum tentu tersimpan")))
        << unclear.error.toStdString();
    EXPECT_TRUE(unclear.error.contains(QStringLiteral("1 kali dikirim"))) << unclear.error.toStdString();
    EXPECT_EQ(requestsWhere(isSalePost), 1) << "never sent again while the back end is not known to keep keys";
    EXPECT_EQ(stock(), 10) << "nothing after the sale runs while it is unclear";

    proxy->reset();
    SaleRequest again = r;
    again.send = unclear.send;
    const SaleOutcome known = run(again);
    ASSERT_EQ(known.kind, SaleOutcome::Kind::Stored);
    EXPECT_EQ(requestsWhere(isSalePost), 0) << "its key answered";
    EXPECT_EQ(sales().size(), 1u);
    EXPECT_EQ(stock(), 8);
}

TEST_F(SaleChainTest, ARefusedSaleStoresNothingAndIsNotSentAgain)
{
    proxy->answerWhere(isSalePost, answer(400, R"({"success":false,"data":null,"message":"Data tidak valid"})"));
    const SaleOutcome outcome = run(saleRequest());
    EXPECT_EQ(outcome.kind, SaleOutcome::Kind::Refused);
    EXPECT_EQ(outcome.error, QStringLiteral("Data tidak valid"));
    EXPECT_EQ(requestsWhere(isSalePost), 1);
    EXPECT_TRUE(sales().empty());
    EXPECT_EQ(stock(), 10);
}

// Each failure after the sale is stored: success with one warning, nothing sent twice.
struct WarningCase {
    const char* name;
    std::function<bool(const RawRequest&)> match;
    FaultProxy::Fault fault; // None: the canned answer below instead
    int status;
    const char* canned;
    QString warning; // the warning's beginning
    int requests;    // of those the fault matches
};

bool isStockUpdate(const RawRequest& r)
{
    return request(r, "POST", "/stock/update");
}
bool isPointsWrite(const RawRequest& r)
{
    return r.method == "PUT" && r.path.contains("/customers/");
}

class StoredBut : public SaleChainTest, public ::testing::WithParamInterface<WarningCase> {};

TEST_P(StoredBut, WarnsAndSendsNothingAgainBlindly)
{
    const WarningCase& c = GetParam();
    if (c.fault == FaultProxy::Fault::None) proxy->answerWhere(c.match, answer(c.status, c.canned));
    else proxy->failWhere(c.match, c.fault);
    const SaleOutcome outcome = payAtTill(saleRequest());
    ASSERT_EQ(outcome.kind, SaleOutcome::Kind::Stored) << outcome.error.toStdString();
    ASSERT_EQ(outcome.warnings.size(), 1) << outcome.warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(outcome.warnings.front().startsWith(c.warning)) << outcome.warnings.front().toStdString();
    EXPECT_EQ(requestsWhere(c.match), c.requests);
}

INSTANTIATE_TEST_SUITE_P(
    Sales, StoredBut,
    ::testing::Values(
        WarningCase{"UnreadableReply", isSalePost, FaultProxy::Fault::None, 200, R"({"success":true,"data":{"id":77}})",
                    SaleWarning::unreadableReply, 1},
        WarningCase{"StockRefused", isStockUpdate, FaultProxy::Fault::None, 400,
                    R"({"success":false,"message":"Stok tidak valid"})",
                    SaleWarning::stockNotDecreased + QStringLiteral("Kopi Susu"), 1},
        // Busy at every attempt, its key answered absent each time: certainly not decreased.
        WarningCase{"StockServerBusy", isStockUpdate, FaultProxy::Fault::Refuse, 0, nullptr,
                    SaleWarning::stockNotDecreased + QStringLiteral("Kopi Susu"), 4},
        WarningCase{"PointsRefused", isPointsWrite, FaultProxy::Fault::None, 400,
                    R"({"success":false,"message":"Poin tidak valid"})", SaleWarning::pointsNotWritten, 1},
        WarningCase{"PrinterLookupFailed", [](const RawRequest& r) { return request(r, "GET", "/saved_printers"); },
                    FaultProxy::Fault::Refuse, 0, nullptr, SaleWarning::printSkipped, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A follow-up whose answer is lost after it was applied: to a back end that keeps keys it goes again
// under its own key and is answered as a replay (applied once, nothing to warn of); to one that
// ignores keys it never goes again and is told "belum tentu diperbarui".
struct FollowUpLostCase {
    const char* name;
    bool (*match)(const RawRequest&);
    bool backendIgnoresKey;
    int requests;
    QString warning; // empty: none
};

class FollowUpLost : public SaleChainTest, public ::testing::WithParamInterface<FollowUpLostCase> {};

TEST_P(FollowUpLost, IsAppliedOnceAndToldTruly)
{
    const FollowUpLostCase c = GetParam();
    if (c.backendIgnoresKey) proxy->ignoreKeys();
    proxy->failWhere(c.match, FaultProxy::Fault::DropReply);
    const SaleOutcome outcome = run(saleRequest());
    ASSERT_EQ(outcome.kind, SaleOutcome::Kind::Stored) << outcome.error.toStdString();
    if (c.warning.isEmpty()) {
        EXPECT_TRUE(outcome.warnings.isEmpty()) << outcome.warnings.join(QLatin1Char('\n')).toStdString();
    } else {
        ASSERT_EQ(outcome.warnings.size(), 1);
        EXPECT_TRUE(outcome.warnings.front().startsWith(c.warning)) << outcome.warnings.front().toStdString();
    }
    EXPECT_EQ(requestsWhere(c.match), c.requests);
    if (c.requests == 2) {
        const auto& all = proxy->allRequests();
        std::vector<QByteArray> keys;
        for (auto r = all.end() - proxy->requestCount(); r != all.end(); ++r)
            if (c.match(*r)) keys.push_back(r->header("idempotency-key"));
        ASSERT_EQ(keys.size(), 2u);
        EXPECT_FALSE(keys.front().isEmpty());
        EXPECT_EQ(keys.front(), keys.back()) << "sent again as it went, under its own key";
    }
    proxy->reset();
    EXPECT_EQ(stock(), 8);
    EXPECT_EQ(points(), 50 + 36);
}

INSTANTIATE_TEST_SUITE_P(
    Sales, FollowUpLost,
    ::testing::Values(FollowUpLostCase{"StockReplayed", isStockUpdate, false, 2, {}},
                      FollowUpLostCase{"PointsReplayed", isPointsWrite, false, 2, {}},
                      FollowUpLostCase{"StockKeyIgnoredNeverSentAgain", isStockUpdate, true, 1,
                                       SaleWarning::stockUnclear + QStringLiteral("Kopi Susu")},
                      FollowUpLostCase{"PointsKeyIgnoredNeverSentAgain", isPointsWrite, true, 1,
                                       SaleWarning::pointsUnclear}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaleChainTest, APaperSizeItCannotReadStopsOnlyThePrintNotTheSale)
{
    for (const bool autoPrint : {false, true}) {
        proxy->answerWhere(
            [](const RawRequest& r) { return request(r, "GET", "/saved_printers"); },
            answer(200, autoPrint
                            ? R"({"success":true,"data":[{"is_default":1,"auto_print":1,"paper_size":"57.5"}]})"
                            : R"({"success":true,"data":[{"is_default":1,"auto_print":0,"paper_size":"57.5"}]})"));
        const SaleOutcome outcome = payAtTill(saleRequest());
        ASSERT_EQ(outcome.kind, SaleOutcome::Kind::Stored);
        EXPECT_TRUE(outcome.warnings.isEmpty()) << autoPrint;
        EXPECT_EQ(outcome.autoPrint, autoPrint);
    }
}

// A request sent before whose end was not known, paid again: the same request again only to a back
// end known to honour its trusted key; otherwise its key is asked about (a stored answer is believed
// however old the key), or, where keys are ignored or "not stored" may come from a forgotten key, it
// is read back; a failed look-up never sends it again, and absent counts as not stored only when it
// is certain.
struct SentBeforeCase {
    const char* name;
    int hoursOld;
    KeyHabit known;
    bool backendIgnoresKey;
    bool storedBefore;
    bool lookUpFails;
    SaleOutcome::Kind ends;
    int posts;
    int reads;   // read-backs
    int settles; // questions about the key
};

class SentBefore : public SaleChainTest, public ::testing::WithParamInterface<SentBeforeCase> {};

TEST_P(SentBefore, IsNeverStoredTwiceNorSentBlindly)
{
    const SentBeforeCase c = GetParam();
    if (c.backendIgnoresKey) proxy->ignoreKeys();
    SaleRequest r = saleRequest();
    r.retry.attempts = 1;
    const QDateTime sentAt = QDateTime::currentDateTime().addSecs(-3600 * c.hoursOld);
    if (c.hoursOld) r.sale.createdAt = sentAt;
    if (c.storedBefore)
        test::await(ApiService::createTransaction(r.sale, c.backendIgnoresKey ? QString() : r.send.key));
    noteApiKeyHabit(c.known);
    r.send.mayBeStored = true;
    r.send.firstSentAt = r.send.lastSentAt = sentAt;
    proxy->reset();
    if (c.lookUpFails)
        proxy->failWhere([](const RawRequest& q) { return isSaleRead(q) || isSettle(q); }, FaultProxy::Fault::Refuse);
    const SaleOutcome outcome = run(r);
    EXPECT_EQ(outcome.kind, c.ends) << outcome.error.toStdString();
    EXPECT_EQ(requestsWhere(isSalePost), c.posts);
    EXPECT_EQ(requestsWhere(isSaleRead), c.reads);
    EXPECT_EQ(requestsWhere(isSettle), c.settles);
    proxy->reset();
    const QDateTime from = sentAt.addDays(-1);
    const std::size_t storedNow =
        test::await(ApiService::getTransactionsByDateRange(kUserId, from, from.addDays(3))).size();
    EXPECT_EQ(storedNow, c.storedBefore || c.posts > 0 ? 1u : 0u);
    if (c.ends == SaleOutcome::Kind::Stored) {
        EXPECT_EQ(outcome.warnings.contains(SaleWarning::foundAfterLostReply), c.storedBefore);
        EXPECT_EQ(stock(), 8);
    }
}

INSTANTIATE_TEST_SUITE_P(Sales, SentBefore,
                         ::testing::Values(SentBeforeCase{"HonouredKeyIsSentAgain", 1, KeyHabit::Honours, false, true,
                                                          false, SaleOutcome::Kind::Stored, 1, 0, 0},
                                           SentBeforeCase{"NotKnownBackEndIsAskedAboutTheKey", 1, KeyHabit::Unknown,
                                                          false, true, false, SaleOutcome::Kind::Stored, 0, 0, 1},
                                           SentBeforeCase{"KeyAnsweredAbsentIsNotStored", 1, KeyHabit::Unknown, false,
                                                          false, false, SaleOutcome::Kind::Refused, 0, 0, 1},
                                           SentBeforeCase{"FreshKeyNeverGoesAgainWhenTheReadFails", 1,
                                                          KeyHabit::Ignores, true, true, true,
                                                          SaleOutcome::Kind::Unclear, 0, 1, 0},
                                           SentBeforeCase{"KeyIgnoredFoundByReadingBack", 1, KeyHabit::Ignores, true,
                                                          true, false, SaleOutcome::Kind::Stored, 0, 1, 0},
                                           SentBeforeCase{"KeyIgnoredNotFoundYetStaysUnclear", 0, KeyHabit::Ignores,
                                                          true, false, false, SaleOutcome::Kind::Unclear, 0, 1, 0},
                                           SentBeforeCase{"OldKeyStoredIsBelievedFromItsKey", 30, KeyHabit::Honours,
                                                          false, true, false, SaleOutcome::Kind::Stored, 0, 0, 1},
                                           SentBeforeCase{"OldKeyIsNotSentWhenTheLookUpFails", 30, KeyHabit::Honours,
                                                          false, true, true, SaleOutcome::Kind::Unclear, 0, 0, 1},
                                           SentBeforeCase{"OldKeyAnsweredAbsentIsReadBackAndLongAbsentIsNotStored", 30,
                                                          KeyHabit::Honours, false, false, false,
                                                          SaleOutcome::Kind::Refused, 0, 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The till and the machine's unclear sales, kept in a file of the test's own.
class TillTest : public SaleChainTest {
protected:
    QString storePath() const { return home->path() + QStringLiteral("/unclear_sales.json"); }
    PaymentCheck check(SaleTill& till, SaleRequest fresh)
    {
        return test::await(till.check(std::move(fresh), kUserId, branchId));
    }
    SaleOutcome pay(SaleTill& till, PaymentCheck c) { return test::await(till.pay(std::move(c))); }
    // The first payment of the draft ends unclear: stored, every answer lost, its key not answered.
    SaleOutcome payUnclear(SaleTill& till)
    {
        proxy->failWhere(isSalePost, FaultProxy::Fault::DropReply);
        proxy->answerWhere(isSettle, answer(503, R"({"success":false,"data":null,"message":"sibuk"})"));
        const SaleOutcome outcome = pay(till, check(till, saleRequest()));
        proxy->reset();
        return outcome;
    }
};

TEST_F(TillTest, ARequestBelongsToItsDraftNotToItsContent)
{
    UnclearSales store(storePath(), api());
    SaleTill till(store);
    ASSERT_EQ(payUnclear(till).kind, SaleOutcome::Kind::Unclear);
    const SaleRequest first = *till.draftRequest();
    EXPECT_TRUE(store.isUnclear(first.send.key));

    // Paid again unchanged to a back end known to honour keys: the same request, its time included,
    // answered with the first answer.
    noteApiKeyHabit(KeyHabit::Honours);
    PaymentCheck again = check(till, saleRequest());
    EXPECT_EQ(again.own, PaymentCheck::Own::SendAgain);
    EXPECT_EQ(again.request.send.key, first.send.key);
    EXPECT_EQ(again.request.sale.createdAt, first.sale.createdAt);
    const SaleOutcome stored = pay(till, std::move(again));
    ASSERT_EQ(stored.kind, SaleOutcome::Kind::Stored);
    till.toldOutcome(stored.send.key); // its success is shown
    EXPECT_TRUE(stored.warnings.contains(SaleWarning::foundAfterLostReply));
    EXPECT_FALSE(store.isUnclear(first.send.key));
    EXPECT_EQ(sales().size(), 1u);
    EXPECT_EQ(stock(), 8);

    // A choice that changes nothing keeps the draft; the same order rung up after a real change is
    // a new sale, and the earlier unclear one is looked up and told first.
    ASSERT_EQ(payUnclear(till).kind, SaleOutcome::Kind::Unclear);
    const SaleRequest second = *till.draftRequest();
    till.saleIs(saleRequest());
    EXPECT_EQ(till.draftRequest()->send.key, second.send.key);
    SaleDraft changed = draft();
    changed.cart.front().quantity = 3;
    till.saleIs(newSaleRequest(changed));
    EXPECT_FALSE(till.draftRequest());
    const PaymentCheck next = check(till, saleRequest());
    EXPECT_EQ(next.own, PaymentCheck::Own::New);
    EXPECT_NE(next.request.send.key, second.send.key);
    ASSERT_EQ(next.earlier.size(), 1u);
    EXPECT_EQ(next.earlier.front().kind, EarlierSale::Kind::Stored);
    EXPECT_TRUE(next.sameOrderStored) << "the cashier is asked, Batal first";
    EXPECT_TRUE(next.asksFirst());
    EXPECT_EQ(stock(), 6) << "the earlier sale completed once, when it was found";
}

TEST_F(TillTest, EarlierUnclearSalesAreLookedUpNeverSentAgainFromAnotherCashierAndAfterARestart)
{
    auto store = std::make_unique<UnclearSales>(storePath(), api());
    {
        // A table's cashier: its sale ends unclear (stored), and the cashier is closed.
        SaleTill tableCashier(*store);
        ASSERT_EQ(payUnclear(tableCashier).kind, SaleOutcome::Kind::Unclear);
    }
    // Another unclear sale that never reached the back end.
    SaleTill homeCashier(*store);
    proxy->failWhere(isSalePost, FaultProxy::Fault::DropRequest);
    proxy->answerWhere(isSettle, answer(503, R"({"success":false,"data":null,"message":"sibuk"})"));
    SaleDraft other = draft();
    other.cart.front().quantity = 1;
    ASSERT_EQ(pay(homeCashier, check(homeCashier, newSaleRequest(other))).kind, SaleOutcome::Kind::Unclear);
    proxy->reset();
    ASSERT_EQ(store->waiting().size(), 2u);
    const int postsBefore = requestsWhere(isSalePost);

    // The program restarts; the back end does not answer the look-ups yet.
    store.reset();
    store = std::make_unique<UnclearSales>(storePath(), api());
    ASSERT_EQ(store->waiting().size(), 2u);
    proxy->failWhere([](const RawRequest& r) { return isSettle(r) || isSaleRead(r); }, FaultProxy::Fault::Refuse);
    std::vector<EarlierSale> told = test::await(store->check(kUserId, branchId));
    ASSERT_EQ(told.size(), 2u);
    for (const EarlierSale& earlier : told) {
        EXPECT_EQ(earlier.kind, EarlierSale::Kind::Unknown);
        EXPECT_TRUE(earlierSaleText(earlier).contains(QStringLiteral("belum dapat dipastikan")));
    }
    EXPECT_EQ(stock(), 10);

    // The back end answers again: both are known, the stored one completed once, and another
    // cashier's next payment is told of them.
    proxy->reset();
    const quint64 announced = SalesChanges::generation();
    test::await(store->checkAll());
    EXPECT_TRUE(store->waiting().empty());
    EXPECT_EQ(stock(), 8);
    EXPECT_EQ(points(), 50 + 36);
    EXPECT_EQ(SalesChanges::generation(), announced + 1);
    store.reset();
    store = std::make_unique<UnclearSales>(storePath(), api()); // what was found outlives a restart
    SaleTill anotherCashier(*store);
    const PaymentCheck next = check(anotherCashier, saleRequest());
    ASSERT_EQ(next.earlier.size(), 2u);
    const auto storedOne = std::find_if(next.earlier.begin(), next.earlier.end(),
                                        [](const EarlierSale& e) { return e.kind == EarlierSale::Kind::Stored; });
    ASSERT_NE(storedOne, next.earlier.end());
    EXPECT_EQ(earlierSaleText(*storedOne),
              QStringLiteral("Transaksi sebelumnya ternyata tersimpan (%1): Budi, Rp 36.000, pukul %2.")
                  .arg(transactionNumber(storedOne->stored->id),
                       storedOne->stored->createdAt.toString(QStringLiteral("HH:mm"))));
    EXPECT_EQ(std::count_if(next.earlier.begin(), next.earlier.end(),
                            [](const EarlierSale& e) { return e.kind == EarlierSale::Kind::NotStored; }),
              1);
    EXPECT_EQ(requestsWhere(isSalePost), postsBefore) << "neither is sent again: its customer may have gone";
    EXPECT_EQ(sales().size(), 1u);
    EXPECT_EQ(stock(), 8) << "told once, completed once";
    anotherCashier.told(next.earlier);
    EXPECT_TRUE(test::await(store->check(kUserId, branchId)).empty()) << "told once";
}

// The program ends right after a request went (a quit, a crash, a power cut), and the next start
// goes on from the file: the sale is found and completed once; a follow-up written down before it
// went goes again as it went, a replay for a back end that keeps keys, and is never sent again to one
// that ignores them, which the cashier is told.
struct ProgramQuits {};

struct QuitCase {
    const char* name;
    bool (*endsAfter)(const RawRequest&);
    bool backendIgnoresKey;
    QString warning; // what the next start tells beside the sale; empty: nothing
};

QCoro::Task<KeyedAnswer<Json>> sendThenMaybeEnd(std::function<QCoro::Task<KeyedAnswer<Json>>(KeyedRequest, QString)> send,
                                                KeyedRequest request, QString key, QByteArray endsAfterVerb)
{
    KeyedAnswer<Json> answer = co_await send(request, std::move(key));
    if (request.verb == endsAfterVerb) throw ProgramQuits{};
    co_return answer;
}

QCoro::Task<KeyedAnswer<Transaction>> saleThenEnd(WriteChannel<Transaction> channel, QString key)
{
    co_await channel.send(std::move(key));
    throw ProgramQuits{};
}

class QuitHalfway : public TillTest, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(QuitHalfway, TheNextStartCompletesTheSaleOnce)
{
    const QuitCase c = GetParam();
    if (c.backendIgnoresKey) proxy->ignoreKeys();
    SaleBackEnd ending = api();
    if (c.endsAfter == isSalePost) {
        ending.channel = [](const Transaction& sale) {
            WriteChannel<Transaction> channel = saleChannel(sale);
            channel.send = [channel](QString key) { return saleThenEnd(channel, std::move(key)); };
            return channel;
        };
    } else {
        const QByteArray verb = c.endsAfter == isStockUpdate ? "POST" : "PUT";
        ending.sendKeyed = [send = ending.sendKeyed, verb](KeyedRequest request, QString key) {
            return sendThenMaybeEnd(send, std::move(request), std::move(key), verb);
        };
    }
    {
        UnclearSales store(storePath(), ending);
        EXPECT_THROW(test::await(runSale(saleRequest(), &store)), ProgramQuits);
    }
    proxy->reset();
    UnclearSales next(storePath(), api());
    test::await(next.checkAll());
    EXPECT_EQ(stock(), 8);
    EXPECT_EQ(points(), 50 + 36);
    EXPECT_EQ(sales().size(), 1u);
    auto teller = std::make_shared<WriteOwner>(next);
    const std::vector<EarlierSale> untold = next.claimUntold(kUserId, teller);
    ASSERT_EQ(untold.size(), 1u) << "the sale is told after the restart";
    EXPECT_EQ(untold.front().kind, EarlierSale::Kind::Stored);
    const QStringList warnings = untold.front().steps.warnings;
    if (c.warning.isEmpty()) {
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
    } else {
        ASSERT_EQ(warnings.size(), 1) << warnings.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(warnings.front().startsWith(c.warning)) << warnings.front().toStdString();
    }
    if (c.backendIgnoresKey) {
        EXPECT_EQ(requestsWhere(c.endsAfter), 0) << "never sent again";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sales, QuitHalfway,
    ::testing::Values(QuitCase{"AfterTheSaleWent", isSalePost, false, {}},
                      QuitCase{"AfterTheSaleWentKeysIgnored", isSalePost, true, {}},
                      QuitCase{"AfterTheStockWent", isStockUpdate, false, {}},
                      QuitCase{"AfterTheStockWentKeysIgnored", isStockUpdate, true,
                               SaleWarning::stockUnclear + QStringLiteral("Kopi Susu")},
                      QuitCase{"AfterThePointsWent", isPointsWrite, false, {}},
                      QuitCase{"AfterThePointsWentKeysIgnored", isPointsWrite, true, SaleWarning::pointsUnclear}),
    [](const auto& info) { return std::string(info.param.name); });

// A back end known to keep keys stops keeping them (a proxy in front of it drops the header) just
// as a sale's answer is lost: the same request sent again is stored again, and its answer does not
// carry the key back. The application stops trusting keys, reads back the copies of that very
// request, and tells both numbers.
TEST_F(SaleChainTest, ABackEndThatStopsKeepingKeysHasTheCashierToldBothNumbers)
{
    noteApiKeyHabit(KeyHabit::Honours);
    proxy->failRequest(1, FaultProxy::Fault::DropReply);
    std::function<void(int)> stopsKeeping = [this](int) { proxy->ignoreKeys(); };
    const SaleOutcome outcome = run(saleRequest(), stopsKeeping);
    ASSERT_EQ(outcome.kind, SaleOutcome::Kind::Stored) << outcome.error.toStdString();
    EXPECT_EQ(apiKeyHabit(), KeyHabit::Ignores);
    proxy->reset();
    const std::vector<Transaction> stored = sales();
    ASSERT_EQ(stored.size(), 2u);
    ASSERT_EQ(outcome.copies.size(), 1u);
    EXPECT_NE(outcome.copies.front().id, outcome.stored->id);
    const QString text = storedTwiceText(*outcome.stored, outcome.copies);
    EXPECT_TRUE(text.contains(QStringLiteral("tersimpan dua kali"))) << text.toStdString();
    for (const Transaction& sale : stored)
        EXPECT_TRUE(text.contains(transactionNumber(sale.id))) << text.toStdString();
    EXPECT_EQ(stock(), 8) << "stock and points once: the cashier returns one copy";
    EXPECT_EQ(points(), 50 + 36);
}

// A transfer whose answer is lost, sent again to a back end that stopped keeping keys, may be
// stored twice (money moved twice between the cash boxes): its sheet does not tell it as a plain
// success, and the page in front tells it with the two cash boxes to check.
TEST_F(SaleChainTest, ATransferSentAgainWithoutItsKeyIsToldWithTheCashBoxesToCheck)
{
    noteApiKeyHabit(KeyHabit::Honours);
    proxy->failRequest(1, FaultProxy::Fault::DropReply);
    UnclearSales& store = UnclearSales::instance();
    auto sheet = std::make_shared<WriteOwner>(store);
    const TransferPair pair = buildCashboxTransfer(kUserId, branchId, QStringLiteral("Kas"), QStringLiteral("Bank"),
                                                   100000, QString(), QDateTime::currentDateTime());
    const SentOnce<CashTransfer> sent = test::await(createCashTransferOnce(
        std::make_shared<KeptRequest<TransferPair>>(), pair, RetryPolicy{2, std::chrono::milliseconds(1)},
        [this] { proxy->ignoreKeys(); }, sheet));
    EXPECT_TRUE(sent.foundAfterLostAnswer);
    sheet.reset(); // the sheet closes

    auto front = std::make_shared<WriteOwner>(store);
    const std::vector<EarlierSale> untold = store.claimUntold(kUserId, front);
    ASSERT_EQ(untold.size(), 1u) << "never a plain success";
    EXPECT_TRUE(untold.front().copiesUnknown);
    const QString text = WriteNotices::text(untold.front());
    EXPECT_TRUE(text.contains(QStringLiteral("Periksa saldo kas Kas dan kas Bank"))) << text.toStdString();
}

TEST_F(TillTest, AFileThatCannotBeReadIsSetAsideNeverOverwritten)
{
    QFile file(storePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"sales\": [ {\"user_id\": ");
    file.close();
    UnclearSales store(storePath(), api());
    EXPECT_TRUE(store.waiting().empty());
    const QStringList aside = QDir(home->path()).entryList({QStringLiteral("unclear_sales.json.unreadable-*")});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(home->path() + QLatin1Char('/') + aside.front());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("{\"sales\": [ {\"user_id\": "));
}

} // namespace
