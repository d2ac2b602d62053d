// Writes whose answer is lost: a cash-book entry and a transfer stored once behind a proxy that
// drops the first answer, whether the back end honours the idempotency key or not, and which
// stored records count as the one that was sent.
#include "services/api_config.h"
#include "services/api_service.h"
#include "services/unclear_write.h"
#include "support/await.h"
#include "support/fault_proxy.h"
#include "support/local_backend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

constexpr int kUserId = 3;

Transaction entry(std::optional<int> branchId, const QString& category, const QString& cashbox, double amount)
{
    TransactionItem line;
    line.menuName = QStringLiteral("Catatan");
    line.quantity = 1;
    line.price = amount;
    Transaction t;
    t.userId = kUserId;
    t.branchId = branchId;
    t.customerName = category;
    t.subtotal = t.total = amount;
    t.paymentMethod = cashbox;
    t.status = QStringLiteral("Selesai");
    t.items = {line};
    return t;
}

struct Case {
    const char* name;
    bool backendIgnoresKey;
    bool transfer;
};

// The local back end behind a proxy that fails chosen requests.
template <typename Param>
class BehindProxy : public ::testing::TestWithParam<Param> {
protected:
    void SetUp() override
    {
        backend = std::make_unique<test::LocalBackend>();
        proxy = std::make_unique<test::FaultProxy>(backend->baseAddress());
        setApiBaseAddress(proxy->baseAddress());
    }
    void TearDown() override { setApiBaseAddress(QString()); }

    std::size_t stored() const
    {
        const QDateTime now = QDateTime::currentDateTime();
        return test::await(ApiService::getTransactionsByDateRange(kUserId, now.addDays(-1), now.addDays(1))).size();
    }

    std::unique_ptr<test::LocalBackend> backend;
    std::unique_ptr<test::FaultProxy> proxy;
};

class LostAnswer : public BehindProxy<Case> {};

TEST_P(LostAnswer, StoresOnce)
{
    const Case c = GetParam();
    if (c.backendIgnoresKey) proxy->dropHeader("Idempotency-Key");
    proxy->failRequest(1, test::FaultProxy::Fault::DropReply);
    const RetryPolicy fast{4, std::chrono::milliseconds(1)};
    const QString key = ApiService::newIdempotencyKey();
    const Transaction expense = entry(1, QStringLiteral("Operasional"), QStringLiteral("Cash"), -25000);
    bool found = false;
    if (c.transfer) {
        const Transaction incoming = entry(2, QStringLiteral("Mutasi Masuk"), QStringLiteral("BCA"), 25000);
        Transaction outgoing = entry(1, QStringLiteral("Mutasi Keluar"), QStringLiteral("Cash"), -25000);
        found =
            test::await(createCashTransferOnce(outgoing, incoming, key, outgoing.createdAt, fast)).foundAfterLostAnswer;
        EXPECT_EQ(stored(), 2u);
    } else {
        found = test::await(createTransactionOnce(expense, key, expense.createdAt, fast)).foundAfterLostAnswer;
        EXPECT_EQ(stored(), 1u);
    }
    EXPECT_TRUE(found) << "found by reading back, before anything was sent again";
}

INSTANTIATE_TEST_SUITE_P(Writes, LostAnswer,
                         ::testing::Values(Case{"Entry", false, false}, Case{"EntryKeyIgnored", true, false},
                                           Case{"Transfer", false, true}, Case{"TransferKeyIgnored", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A sheet pressed a second time after its first press ended unclear (stored, every answer lost):
// the earlier press is looked for first, so the entry or transfer is never stored twice.
struct SecondPress {
    const char* name;
    bool transfer;
    bool changed; // the draft was edited between the presses
    bool backendIgnoresKey;
    bool lookUpFails; // the second press's read-back gets no answer
    enum Ends { FoundStored, FoundEarlierPress, Replayed, Unclear } ends;
};

class PressedAgain : public BehindProxy<SecondPress> {};

TEST_P(PressedAgain, NeverStoresTheDraftTwice)
{
    const SecondPress c = GetParam();
    if (c.backendIgnoresKey) proxy->dropHeader("Idempotency-Key");
    const RetryPolicy once{1, std::chrono::milliseconds(1)};
    auto keptEntry = std::make_shared<KeptRequest<Transaction>>();
    auto keptTransfer = std::make_shared<KeptRequest<TransferPair>>();
    // Built at each press, as a sheet does.
    auto press = [&](double amount) {
        const QDateTime now = QDateTime::currentDateTime();
        if (c.transfer) {
            SentOnce<CashTransfer> sent = test::await(
                createCashTransferOnce(keptTransfer,
                                       buildCashboxTransfer(kUserId, 1, QStringLiteral("Cash"), QStringLiteral("BCA"),
                                                            amount, QString(), now),
                                       once));
            return std::pair(sent.foundAfterLostAnswer, sent.earlierPress);
        }
        Transaction record = entry(1, QStringLiteral("Operasional"), QStringLiteral("Cash"), -amount);
        record.createdAt = now;
        SentOnce<Transaction> sent = test::await(createTransactionOnce(keptEntry, record, once));
        return std::pair(sent.foundAfterLostAnswer, sent.earlierPress);
    };
    auto posts = [&] {
        return std::count_if(proxy->allRequests().begin(), proxy->allRequests().end(),
                             [](const test::RawRequest& r) { return r.method == "POST"; });
    };
    const std::size_t one = c.transfer ? 2 : 1;

    proxy->failWhere([](const test::RawRequest&) { return true; }, test::FaultProxy::Fault::DropReply);
    EXPECT_THROW(press(25000), WriteUnclear);
    proxy->reset();
    ASSERT_EQ(stored(), one) << "the first press reached the back end";
    if (c.lookUpFails)
        proxy->failWhere([](const test::RawRequest& r) { return r.method == "GET"; },
                         test::FaultProxy::Fault::DropReply);
    const auto postsBefore = posts();
    const double second = c.changed ? 30000 : 25000;
    switch (c.ends) {
    case SecondPress::FoundStored: EXPECT_EQ(press(second), std::pair(true, false)); break;
    case SecondPress::FoundEarlierPress: EXPECT_EQ(press(second), std::pair(true, true)); break;
    case SecondPress::Replayed: {
        EXPECT_EQ(press(second), std::pair(false, false));
        const auto& all = proxy->allRequests();
        std::vector<const test::RawRequest*> sent;
        for (const auto& r : all)
            if (r.method == "POST") sent.push_back(&r);
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0]->header("Idempotency-Key"), sent[1]->header("Idempotency-Key"));
        EXPECT_EQ(sent[0]->body, sent[1]->body) << "the identical request, built at the first press";
        break;
    }
    case SecondPress::Unclear: EXPECT_THROW(press(second), WriteUnclear); break;
    }
    proxy->reset();
    EXPECT_EQ(stored(), one);
    if (c.ends != SecondPress::Replayed) {
        EXPECT_EQ(posts(), postsBefore) << "nothing sent again";
    }
    if (c.ends == SecondPress::FoundEarlierPress) {
        // Told, the user presses again: the changed draft is a record of its own.
        EXPECT_EQ(press(second), std::pair(false, false));
        EXPECT_EQ(stored(), 2 * one);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sheets, PressedAgain,
    ::testing::Values(SecondPress{"EntryUnchanged", false, false, false, false, SecondPress::FoundStored},
                      SecondPress{"EntryChanged", false, true, false, false, SecondPress::FoundEarlierPress},
                      SecondPress{"EntryUnchangedLookUpFails", false, false, false, true, SecondPress::Replayed},
                      SecondPress{"TransferUnchangedKeyIgnored", true, false, true, false, SecondPress::FoundStored},
                      SecondPress{"TransferChanged", true, true, false, false, SecondPress::FoundEarlierPress},
                      SecondPress{"TransferChangedLookUpFails", true, true, false, true, SecondPress::Unclear}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StoredCopy, IsTheRecordSentAndNothingElse)
{
    const QDateTime opened = QDateTime::fromString(QStringLiteral("2025-05-03T09:00:00.400"), Qt::ISODateWithMs);
    Transaction sent = entry(1, QStringLiteral("Guest"), QStringLiteral("Cash"), 36000);
    sent.items.front().menuItemId = 4;
    sent.items.front().quantity = 2;
    sent.createdAt = opened.addSecs(5);
    struct Change {
        const char* what;
        std::function<void(Transaction&)> apply;
        bool copy;
    };
    const Change changes[] = {
        {"as sent", [](Transaction&) {}, true},
        {"stored in whole seconds",
         [&](Transaction& t) {
             t.createdAt = QDateTime::fromString(QStringLiteral("2025-05-03T09:00:00"), Qt::ISODate);
         },
         true},
        {"created before the sheet opened", [&](Transaction& t) { t.createdAt = opened.addSecs(-1); }, false},
        {"another quantity", [](Transaction& t) { t.items.front().quantity = 3; }, false},
        {"another item", [](Transaction& t) { t.items.front().menuItemId = 5; }, false},
        {"a line more", [](Transaction& t) { t.items.push_back(t.items.front()); }, false},
        {"another total", [](Transaction& t) { t.total = 36500; }, false},
        {"another customer", [](Transaction& t) { t.customerName = QStringLiteral("Budi"); }, false},
        {"another branch", [](Transaction& t) { t.branchId = 2; }, false},
    };
    for (const Change& change : changes) {
        Transaction stored = sent;
        stored.id = 9;
        change.apply(stored);
        EXPECT_EQ(isStoredCopy(stored, sent, opened), change.copy) << change.what;
    }
}

} // namespace
