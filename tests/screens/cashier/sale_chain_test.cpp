// The sale chain against the local back end behind a fault proxy, without a window: a sale is
// stored once whatever answers are lost, a refused sale stores nothing, and each failure after
// the sale is stored is a warning of the success dialog.
#include "screens/cashier/sale_chain.h"

#include "services/api_config.h"
#include "services/api_service.h"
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

    // Two coffees for Budi, whose points are on; the sheet opened a second ago.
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
        r.openedAt = QDateTime::currentDateTime().addSecs(-1);
        r.sale = buildSaleTransaction(r.draft, QDateTime::currentDateTime());
        r.idempotencyKey = ApiService::newIdempotencyKey();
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
    bool warned;             // the success dialog says the answer was lost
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
                                           LostReplyCase{"SentAgainWithItsKey", false, true, false},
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

} // namespace
