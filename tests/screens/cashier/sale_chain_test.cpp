// The sale chain against the local back end behind a fault proxy, without a window: a sale is
// stored once whatever answers are lost, a refused sale stores nothing, each failure after the
// sale is stored is a warning of the success dialog, a request belongs to its draft, and an
// earlier unclear sale is found out by reading back, never by sending it again.
#include "screens/cashier/sale_chain.h"

#include "services/api_config.h"
#include "services/api_service.h"
#include "services/printing/receipt_content.h"
#include "services/sales_changes.h"
#include "support/await.h"
#include "support/fault_proxy.h"
#include "support/local_backend.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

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
    SaleRequest saleRequest() const
    {
        SaleRequest r;
        r.draft.userId = kUserId;
        r.draft.branchId = branchId;
        r.draft.cart = {CartItem{item, 2, {}}};
        r.draft.customer = member;
        r.draft.typedCustomerName = member.name;
        r.draft.pointsEnabled = true;
        r.draft.paymentMethod = QStringLiteral("Cash");
        r.sale = buildSaleTransaction(r.draft, QDateTime::currentDateTime());
        r.idempotencyKey = ApiService::newIdempotencyKey();
        r.firstSentAt = QDateTime::currentDateTime();
        r.retry = RetryPolicy{4, std::chrono::milliseconds(1)};
        return r;
    }

    SaleOutcome run(SaleRequest r) { return test::await(runSale(std::move(r))); }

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
    int requestsWhere(const std::function<bool(const RawRequest&)>& match) const
    {
        return int(std::count_if(proxy->allRequests().begin(), proxy->allRequests().end(), match));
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

// A reply lost after the sale was stored: one sale, whether the back end honours the key or not,
// and whether the sale is found by reading back or by the same request sent again.
struct LostReplyCase {
    const char* name;
    bool backendIgnoresKey;
    bool firstReadBackFails; // then the same request goes again with its key
    bool warned;             // the success dialog says the answer was lost (also when the key's answer came)
};

class LostReply : public SaleChainTest, public ::testing::WithParamInterface<LostReplyCase> {};

TEST_P(LostReply, EndsWithOneSaleAndSuccess)
{
    const LostReplyCase c = GetParam();
    if (c.backendIgnoresKey) proxy->dropHeader("Idempotency-Key");
    proxy->failRequest(1, FaultProxy::Fault::DropReply);
    if (c.firstReadBackFails) proxy->failRequest(2, FaultProxy::Fault::Refuse);
    const SaleOutcome outcome = run(saleRequest());
    ASSERT_EQ(outcome.kind, SaleOutcome::Kind::Stored) << outcome.error.toStdString();
    EXPECT_EQ(outcome.warnings.contains(SaleWarning::foundAfterLostReply), c.warned);
    ASSERT_EQ(sales().size(), 1u);
    EXPECT_EQ(outcome.stored->id, sales().front().id);
    EXPECT_EQ(stock(), 8) << "the stock goes down once, after the sale is known to be stored";
}

INSTANTIATE_TEST_SUITE_P(Sales, LostReply,
                         ::testing::Values(LostReplyCase{"FoundByReadingBack", false, false, true},
                                           LostReplyCase{"SentAgainWithItsKey", false, true, true},
                                           LostReplyCase{"KeyIgnoredFoundByReadingBack", true, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaleChainTest, NoAnswerAndNoCopyFoundIsUnclearAndPayingAgainStoresNothingTwice)
{
    proxy->failWhere(isSalePost, FaultProxy::Fault::DropReply);
    proxy->answerWhere(isSaleRead, answer(503, R"({"success":false,"data":null,"message":"sibuk"})"));
    const SaleRequest r = saleRequest();
    const SaleOutcome unclear = run(r);
    EXPECT_EQ(unclear.kind, SaleOutcome::Kind::Unclear);
    EXPECT_TRUE(unclear.error.startsWith(QStringLiteral("Transaksi belum tentu tersimpan")))
        << unclear.error.toStdString();
    EXPECT_EQ(requestsWhere(isSalePost), 4) << "each attempt sent once";
    for (const RawRequest& sent : proxy->allRequests()) {
        if (isSalePost(sent)) {
            EXPECT_EQ(sent.header("Idempotency-Key"), r.idempotencyKey.toLatin1());
        }
    }
    EXPECT_EQ(stock(), 10) << "nothing after the sale runs while it is unclear";

    proxy->reset();
    const SaleOutcome again = run(r);
    ASSERT_EQ(again.kind, SaleOutcome::Kind::Stored);
    EXPECT_EQ(sales().size(), 1u) << "the key made every attempt one sale";
    EXPECT_EQ(stock(), 8);
}

TEST_F(SaleChainTest, ARefusedSaleStoresNothingAndIsNotSentAgain)
{
    proxy->answerWhere(isSalePost, answer(400, R"({"success":false,"data":null,"message":"Data tidak valid"})"));
    const SaleOutcome outcome = run(saleRequest());
    EXPECT_EQ(outcome.kind, SaleOutcome::Kind::Refused);
    EXPECT_EQ(outcome.error, QStringLiteral("Exception: Data tidak valid"));
    EXPECT_EQ(requestsWhere(isSalePost), 1);
    EXPECT_TRUE(sales().empty());
    EXPECT_EQ(stock(), 10);
}

// Each failure after the sale is stored: success with one warning, nothing sent twice.
struct WarningCase {
    const char* name;
    std::function<bool(const RawRequest&)> match;
    FaultProxy::Fault fault; // None: the canned answer below instead
    const char* canned;
    QString warning; // the warning's beginning
};

class StoredBut : public SaleChainTest, public ::testing::WithParamInterface<WarningCase> {};

TEST_P(StoredBut, WarnsAndSendsNothingAgain)
{
    const WarningCase& c = GetParam();
    if (c.fault == FaultProxy::Fault::None) proxy->answerWhere(c.match, answer(200, c.canned));
    else proxy->failWhere(c.match, c.fault);
    const SaleOutcome outcome = run(saleRequest());
    ASSERT_EQ(outcome.kind, SaleOutcome::Kind::Stored) << outcome.error.toStdString();
    ASSERT_EQ(outcome.warnings.size(), 1) << outcome.warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(outcome.warnings.front().startsWith(c.warning)) << outcome.warnings.front().toStdString();
    EXPECT_EQ(requestsWhere(c.match), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Sales, StoredBut,
    ::testing::Values(
        WarningCase{"UnreadableReply", isSalePost, FaultProxy::Fault::None, R"({"success":true,"data":{"id":77}})",
                    SaleWarning::unreadableReply},
        WarningCase{"StockRefused", [](const RawRequest& r) { return request(r, "POST", "/stock/update"); },
                    FaultProxy::Fault::Refuse, nullptr, SaleWarning::stockNotDecreased + QStringLiteral("Kopi Susu")},
        WarningCase{"StockAnswerLost", [](const RawRequest& r) { return request(r, "POST", "/stock/update"); },
                    FaultProxy::Fault::DropReply, nullptr, SaleWarning::stockUnclear + QStringLiteral("Kopi Susu")},
        WarningCase{"PointsRefused",
                    [](const RawRequest& r) { return r.method == "PUT" && r.path.contains("/customers/"); },
                    FaultProxy::Fault::Refuse, nullptr, SaleWarning::pointsNotWritten},
        WarningCase{"PointsAnswerLost",
                    [](const RawRequest& r) { return r.method == "PUT" && r.path.contains("/customers/"); },
                    FaultProxy::Fault::DropReply, nullptr, SaleWarning::pointsUnclear},
        WarningCase{"PrinterLookupFailed", [](const RawRequest& r) { return request(r, "GET", "/saved_printers"); },
                    FaultProxy::Fault::Refuse, nullptr, SaleWarning::printSkipped}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaleChainTest, APaperSizeItCannotReadStopsOnlyThePrintNotTheSale)
{
    for (const bool autoPrint : {false, true}) {
        proxy->answerWhere(
            [](const RawRequest& r) { return request(r, "GET", "/saved_printers"); },
            answer(200, autoPrint
                            ? R"({"success":true,"data":[{"is_default":1,"auto_print":1,"paper_size":"57.5"}]})"
                            : R"({"success":true,"data":[{"is_default":1,"auto_print":0,"paper_size":"57.5"}]})"));
        const SaleOutcome outcome = run(saleRequest());
        ASSERT_EQ(outcome.kind, SaleOutcome::Kind::Stored);
        EXPECT_TRUE(outcome.warnings.isEmpty()) << autoPrint;
        EXPECT_EQ(outcome.autoPrint, autoPrint);
    }
}

// A request sent before whose end was not known, paid again: asked again with its key when the back
// end echoes keys and the key is fresh, else read back first; a key that may be forgotten never
// goes again without a read-back that finds the sale absent.
struct SentBeforeCase {
    const char* name;
    int hoursOld;
    bool keyEchoed;
    bool storedBefore;
    bool lookUpFails;
    SaleOutcome::Kind ends;
    int posts;
    int reads;
};

class SentBefore : public SaleChainTest, public ::testing::WithParamInterface<SentBeforeCase> {};

TEST_P(SentBefore, IsNeverStoredTwiceNorSentBlindly)
{
    const SentBeforeCase c = GetParam();
    SaleRequest r = saleRequest();
    if (c.storedBefore) test::await(ApiService::createTransaction(r.sale, r.idempotencyKey));
    noteApiHonoursIdempotencyKey(c.keyEchoed);
    r.sentBefore = true;
    r.firstSentAt = QDateTime::currentDateTime().addSecs(-3600 * c.hoursOld);
    const int postsBefore = requestsWhere(isSalePost);
    const int readsBefore = requestsWhere(isSaleRead);
    if (c.lookUpFails) proxy->failWhere(isSaleRead, FaultProxy::Fault::Refuse);
    const SaleOutcome outcome = run(r);
    EXPECT_EQ(outcome.kind, c.ends) << outcome.error.toStdString();
    EXPECT_EQ(requestsWhere(isSalePost) - postsBefore, c.posts);
    EXPECT_EQ(requestsWhere(isSaleRead) - readsBefore, c.reads);
    proxy->reset();
    EXPECT_EQ(sales().size(), c.storedBefore || c.posts > 0 ? 1u : 0u);
    if (c.ends == SaleOutcome::Kind::Stored) {
        EXPECT_EQ(outcome.warnings.contains(SaleWarning::foundAfterLostReply), c.storedBefore);
        EXPECT_EQ(stock(), 8);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sales, SentBefore,
    ::testing::Values(
        SentBeforeCase{"EchoedKeyIsAskedAgain", 1, true, true, false, SaleOutcome::Kind::Stored, 1, 0},
        SentBeforeCase{"UnknownBackEndIsReadFirst", 1, false, true, false, SaleOutcome::Kind::Stored, 0, 1},
        SentBeforeCase{"NotFoundGoesAgain", 1, false, false, false, SaleOutcome::Kind::Stored, 1, 1},
        SentBeforeCase{"FreshKeyGoesAgainWhenTheReadFails", 1, false, true, true, SaleOutcome::Kind::Stored, 1, 1},
        SentBeforeCase{"OldKeyIsReadFirstEvenWhenEchoed", 30, true, true, false, SaleOutcome::Kind::Stored, 0, 1},
        SentBeforeCase{"OldKeyIsNotSentWhenTheReadFails", 30, true, true, true, SaleOutcome::Kind::Unclear, 0, 1},
        SentBeforeCase{"OldKeyGoesAgainWhenFoundAbsent", 30, true, false, false, SaleOutcome::Kind::Stored, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaleChainTest, ARequestBelongsToItsDraftNotToItsContent)
{
    SaleRequests requests;
    const SaleRequest first = requests.take(saleRequest());
    requests.endedUnclear(first);

    // Paid again unchanged: the same request, its time included.
    const SaleRequest again = requests.take(saleRequest());
    EXPECT_EQ(again.idempotencyKey, first.idempotencyKey);
    EXPECT_EQ(again.sale.createdAt, first.sale.createdAt);
    EXPECT_TRUE(again.sentBefore);
    EXPECT_TRUE(requests.unclear().empty());

    // The cart emptied and the same order rung up again: a new sale, the earlier one kept to be
    // looked for.
    requests.endDraft();
    const SaleRequest next = requests.take(saleRequest());
    EXPECT_NE(next.idempotencyKey, first.idempotencyKey);
    EXPECT_FALSE(next.sentBefore);
    ASSERT_EQ(requests.unclear().size(), 1u);
    EXPECT_EQ(requests.unclear().front().idempotencyKey, first.idempotencyKey);

    // The same draft paid by another method is another sale too.
    requests.endedUnclear(next);
    SaleRequest byCard = saleRequest();
    byCard.draft.paymentMethod = QStringLiteral("QRIS");
    byCard.sale = buildSaleTransaction(byCard.draft, QDateTime::currentDateTime());
    EXPECT_EQ(requests.take(byCard).idempotencyKey, byCard.idempotencyKey);
    EXPECT_EQ(requests.unclear().size(), 2u);

    // A sale whose draft changed while it was being stored: unclear, it joins the earlier ones;
    // stored, it is forgotten wherever it is.
    requests.endDraft();
    const SaleRequest inFlight = requests.take(saleRequest());
    requests.endDraft();
    requests.endedUnclear(inFlight);
    EXPECT_EQ(requests.unclear().size(), 3u);
    requests.settled(inFlight.idempotencyKey);
    requests.forgetUnclear(first.idempotencyKey);
    ASSERT_EQ(requests.unclear().size(), 1u);
    EXPECT_EQ(requests.unclear().front().idempotencyKey, next.idempotencyKey);
}

TEST_F(SaleChainTest, EarlierUnclearSalesAreReadBackNeverSentAgain)
{
    SaleRequest stored = saleRequest();
    const QTime time = stored.sale.createdAt.time();
    stored.sale.createdAt.setTime(QTime(time.hour(), time.minute(), time.second(), 400));
    test::await(ApiService::createTransaction(stored.sale, stored.idempotencyKey)); // its answer "lost"
    SaleRequest absent = saleRequest();
    absent.sale.createdAt = stored.sale.createdAt.addMSecs(1); // the same order a moment later
    const int postsBefore = requestsWhere(isSalePost);

    proxy->failWhere(isSaleRead, FaultProxy::Fault::Refuse);
    std::vector<EarlierSale> checked = test::await(checkEarlierSales({stored, absent}));
    ASSERT_EQ(checked.size(), 2u);
    for (const EarlierSale& earlier : checked) {
        EXPECT_EQ(earlier.kind, EarlierSale::Kind::Unknown);
        EXPECT_TRUE(earlierSaleText(earlier).contains(QStringLiteral("belum dapat diperiksa")))
            << earlierSaleText(earlier).toStdString();
    }
    EXPECT_EQ(stock(), 10);

    proxy->reset();
    const quint64 announced = SalesChanges::generation();
    checked = test::await(checkEarlierSales({stored, absent}));
    ASSERT_EQ(checked.size(), 2u);
    ASSERT_EQ(checked[0].kind, EarlierSale::Kind::Stored);
    EXPECT_EQ(earlierSaleText(checked[0]), QStringLiteral("Transaksi sebelumnya ternyata tersimpan (%1)")
                                               .arg(transactionNumber(checked[0].stored->id)));
    EXPECT_EQ(checked[1].kind, EarlierSale::Kind::NotStored);
    EXPECT_TRUE(earlierSaleText(checked[1]).contains(QStringLiteral("tidak tersimpan")));
    EXPECT_EQ(requestsWhere(isSalePost), postsBefore) << "neither is sent again: its customer may have gone";
    EXPECT_EQ(sales().size(), 1u);
    EXPECT_EQ(stock(), 8) << "the stored one is completed as its answer would have";
    EXPECT_EQ(points(), 50 + 36);
    EXPECT_EQ(SalesChanges::generation(), announced + 1);
}

} // namespace
