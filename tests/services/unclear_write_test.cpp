// Writes whose answer is lost: a cash-book entry and a transfer stored once behind a proxy that
// drops the first answer, whether the back end honours the idempotency key or not (and whether it
// has said so); an unclear one kept on the machine beyond its sheet and a restart; which stored
// records count as the one that was sent; when "not stored" from the question about a key is
// believed; and a write is never sent again by the transport itself.
#include "services/api_config.h"
#include "services/api_service.h"
#include "services/unclear_sales.h"
#include "services/unclear_write.h"
#include "support/await.h"
#include "support/fault_proxy.h"
#include "support/local_backend.h"
#include "support/raw_http_server.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <QLocale>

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
    bool earlierKeyedWrite; // a keyed write was answered before: the back end said whether it echoes keys
};

// The local back end behind a proxy that fails chosen requests.
class ProxyFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = std::make_unique<test::TempHome>();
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

    std::unique_ptr<test::TempHome> home;
    std::unique_ptr<test::LocalBackend> backend;
    std::unique_ptr<test::FaultProxy> proxy;
};

class LostAnswer : public ProxyFixture, public ::testing::WithParamInterface<Case> {};

template <typename T>
WriteFate<T> sendOnce(WriteChannel<T> channel, RetryPolicy policy)
{
    return test::await(sendUntilKnown(std::move(channel), freshSend(), policy));
}

bool isSettle(const test::RawRequest& r)
{
    return r.path.endsWith("/settle_idempotency_key");
}

TEST_P(LostAnswer, StoresOnce)
{
    const Case c = GetParam();
    if (c.backendIgnoresKey) proxy->ignoreKeys();
    const RetryPolicy fast{4, std::chrono::milliseconds(1)};
    std::size_t before = 0;
    if (c.earlierKeyedWrite) {
        const Transaction earlier = entry(1, QStringLiteral("Gaji"), QStringLiteral("Cash"), -10000);
        ASSERT_EQ(sendOnce(saleChannel(earlier), fast).kind, WriteFate<Transaction>::Kind::Stored);
        before = 1;
    }
    proxy->reset();
    proxy->failRequest(1, test::FaultProxy::Fault::DropReply);
    const Transaction expense = entry(1, QStringLiteral("Operasional"), QStringLiteral("Cash"), -25000);
    bool found = false;
    if (c.transfer) {
        const Transaction incoming = entry(2, QStringLiteral("Mutasi Masuk"), QStringLiteral("BCA"), 25000);
        Transaction outgoing = entry(1, QStringLiteral("Mutasi Keluar"), QStringLiteral("Cash"), -25000);
        // One transfer, one time, as the sheets build it: halves made a millisecond apart are refused.
        outgoing.createdAt = incoming.createdAt;
        const WriteFate<CashTransfer> fate = sendOnce(transferChannel(outgoing, incoming), fast);
        ASSERT_EQ(fate.kind, WriteFate<CashTransfer>::Kind::Stored);
        found = fate.afterLostAnswer;
    } else {
        const WriteFate<Transaction> fate = sendOnce(saleChannel(expense), fast);
        ASSERT_EQ(fate.kind, WriteFate<Transaction>::Kind::Stored);
        found = fate.afterLostAnswer;
    }
    EXPECT_TRUE(found);
    // A back end that has echoed a key is asked again with the same request, which it answers
    // exactly; one not known yet is asked about the key; one that ignores keys is read back.
    const int requests = proxy->requestCount();
    ASSERT_GE(requests, 2);
    const test::RawRequest& second = proxy->allRequests()[proxy->allRequests().size() - std::size_t(requests) + 1];
    if (c.backendIgnoresKey) {
        EXPECT_EQ(second.method, QByteArray("GET"));
        EXPECT_EQ(requests, c.transfer ? 3 : 2);
    } else {
        EXPECT_EQ(second.method, QByteArray("POST"));
        EXPECT_EQ(isSettle(second), !c.earlierKeyedWrite);
        EXPECT_EQ(requests, 2);
    }
    EXPECT_EQ(stored(), before + (c.transfer ? 2 : 1));
}

INSTANTIATE_TEST_SUITE_P(
    Writes, LostAnswer,
    ::testing::Values(Case{"Entry", false, false, false}, Case{"EntryKeyEchoed", false, false, true},
                      Case{"EntryKeyIgnored", true, false, true}, Case{"Transfer", false, true, false},
                      Case{"TransferKeyEchoed", false, true, true}, Case{"TransferKeyIgnored", true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Two tills ring up the same order within a second, both answers are lost, and the back end
// ignores the key: each till finds its own sale by its time, never the other's.
TEST_F(ProxyFixture, TwoTillsWithTheSameOrderEachFindTheirOwnSale)
{
    proxy->ignoreKeys();
    const RetryPolicy fast{4, std::chrono::milliseconds(1)};
    QDateTime now = QDateTime::currentDateTime();
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second(), 400));
    Transaction first = entry(1, QStringLiteral("Guest"), QStringLiteral("Cash"), 5000);
    first.createdAt = now.addMSecs(200);
    // The second till's clock is a little behind: its sale is older, though stored later.
    Transaction second = first;
    second.createdAt = now.addMSecs(100);
    int posts = 0;
    proxy->failWhere(
        [&](const test::RawRequest& r) {
            return r.method == "POST" && r.path.endsWith("/transactions") && ++posts <= 2;
        },
        test::FaultProxy::Fault::DropReply);
    const WriteFate<Transaction> a = sendOnce(saleChannel(first), fast);
    const WriteFate<Transaction> b = sendOnce(saleChannel(second), fast);
    EXPECT_EQ(posts, 2) << "each found by reading back, neither sent again";
    EXPECT_EQ(stored(), 2u);
    ASSERT_TRUE(a.stored && b.stored);
    EXPECT_TRUE(a.afterLostAnswer && b.afterLostAnswer);
    EXPECT_NE(a.stored->id, b.stored->id);
    EXPECT_EQ(a.stored->createdAt, first.createdAt);
    EXPECT_EQ(b.stored->createdAt, second.createdAt);
}

// A sheet pressed a second time after its first press ended unclear (stored, every answer lost):
// the earlier press is looked up first (by its key, or read back where keys are ignored), so the
// entry or transfer is never stored twice; only to a back end known to honour the key does the
// unchanged draft go again as the identical request.
struct SecondPress {
    const char* name;
    bool transfer;
    bool changed; // the draft was edited between the presses
    bool backendIgnoresKey;
    bool keyHonourKnown; // a keyed write was answered with its key between the presses
    bool lookUpFails;    // the second press's look-up gets no answer
    enum Ends { FoundStored, FoundEarlierPress, Replayed, Unclear } ends;
};

class PressedAgain : public ProxyFixture, public ::testing::WithParamInterface<SecondPress> {};

TEST_P(PressedAgain, NeverStoresTheDraftTwice)
{
    const SecondPress c = GetParam();
    if (c.backendIgnoresKey) proxy->ignoreKeys();
    const RetryPolicy once{1, std::chrono::milliseconds(1)};
    auto keptEntry = std::make_shared<KeptRequest<Transaction>>();
    auto keptTransfer = std::make_shared<KeptRequest<TransferPair>>();
    // The sheet stays open: its own presses look its writes up, never a look-up meanwhile.
    auto sheet = std::make_shared<WriteOwner>(UnclearSales::instance());
    // Built at each press, as a sheet does.
    auto press = [&](double amount) {
        const QDateTime now = QDateTime::currentDateTime();
        if (c.transfer) {
            SentOnce<CashTransfer> sent = test::await(
                createCashTransferOnce(keptTransfer,
                                       buildCashboxTransfer(kUserId, 1, QStringLiteral("Cash"), QStringLiteral("BCA"),
                                                            amount, QString(), now),
                                       once, {}, sheet));
            return std::pair(sent.foundAfterLostAnswer, sent.earlierPress);
        }
        Transaction record = entry(1, QStringLiteral("Operasional"), QStringLiteral("Cash"), -amount);
        record.createdAt = now;
        SentOnce<Transaction> sent = test::await(createTransactionOnce(keptEntry, record, once, {}, sheet));
        return std::pair(sent.foundAfterLostAnswer, sent.earlierPress);
    };
    auto writes = [&] {
        return std::count_if(proxy->allRequests().begin(), proxy->allRequests().end(),
                             [](const test::RawRequest& r) { return r.method == "POST" && !isSettle(r); });
    };
    const std::size_t one = c.transfer ? 2 : 1;

    proxy->failWhere([](const test::RawRequest&) { return true; }, test::FaultProxy::Fault::DropReply);
    EXPECT_THROW(press(25000), WriteUnclear);
    proxy->reset();
    ASSERT_EQ(stored(), one) << "the first press reached the back end";
    if (c.keyHonourKnown) noteApiKeyHabit(KeyHabit::Honours);
    if (c.lookUpFails)
        proxy->failWhere([](const test::RawRequest& r) { return r.method == "GET" || isSettle(r); },
                         test::FaultProxy::Fault::DropReply);
    const auto writesBefore = writes();
    const double second = c.changed ? 30000 : 25000;
    switch (c.ends) {
    case SecondPress::FoundStored: EXPECT_EQ(press(second), std::pair(true, false)); break;
    case SecondPress::FoundEarlierPress: EXPECT_EQ(press(second), std::pair(true, true)); break;
    case SecondPress::Replayed: {
        EXPECT_EQ(press(second), std::pair(true, false)) << "the back end said it answered the earlier press";
        std::vector<const test::RawRequest*> sent;
        for (const auto& r : proxy->allRequests())
            if (r.method == "POST" && !isSettle(r)) sent.push_back(&r);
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
        EXPECT_EQ(writes(), writesBefore) << "nothing sent again";
    }
    if (c.ends == SecondPress::FoundEarlierPress) {
        // Told, the user presses again: the changed draft is a record of its own.
        EXPECT_EQ(press(second), std::pair(false, false));
        EXPECT_EQ(stored(), 2 * one);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sheets, PressedAgain,
    ::testing::Values(SecondPress{"EntryUnchanged", false, false, false, false, false, SecondPress::FoundStored},
                      SecondPress{"EntryChanged", false, true, false, false, false, SecondPress::FoundEarlierPress},
                      SecondPress{"EntryUnchangedKeyHonoured", false, false, false, true, true, SecondPress::Replayed},
                      SecondPress{"EntryUnchangedLookUpFails", false, false, false, false, true, SecondPress::Unclear},
                      SecondPress{"TransferUnchangedKeyIgnored", true, false, true, false, false,
                                  SecondPress::FoundStored},
                      SecondPress{"TransferChanged", true, true, false, false, false, SecondPress::FoundEarlierPress},
                      SecondPress{"TransferChangedLookUpFails", true, true, false, true, true, SecondPress::Unclear}),
    [](const auto& info) { return std::string(info.param.name); });

// A sheet's entry whose end is not known, and the sheet closed: it stays on the machine, outlives a
// restart, is looked up only at the back end it went to, and its end waits for the page in front.
TEST_F(ProxyFixture, AnUnclearEntryOutlivesItsSheetAndARestart)
{
    auto kept = std::make_shared<KeptRequest<Transaction>>();
    auto sheet = std::make_shared<WriteOwner>(UnclearSales::instance());
    proxy->failWhere([](const test::RawRequest& r) { return r.method == "POST"; }, test::FaultProxy::Fault::DropReply);
    Transaction expense = entry(1, QStringLiteral("Operasional"), QStringLiteral("Cash"), -25000);
    EXPECT_THROW(test::await(createTransactionOnce(kept, expense, RetryPolicy{1, std::chrono::milliseconds(1)}, {},
                                                   sheet)),
                 WriteUnclear);
    sheet.reset(); // the sheet is closed
    proxy->reset();
    ASSERT_EQ(UnclearSales::instance().waiting().size(), 1u);

    UnclearSales::instance().load(); // as after a restart
    ASSERT_EQ(UnclearSales::instance().waiting().size(), 1u);
    EXPECT_EQ(UnclearSales::instance().waiting().front().kind, WriteKind::Entry);
    // Pointed at another back end, it waits for its own.
    setApiBaseAddress(QStringLiteral("http://127.0.0.1:9/api/api.php"));
    test::await(UnclearSales::instance().checkAll());
    EXPECT_EQ(UnclearSales::instance().waiting().size(), 1u);
    EXPECT_EQ(proxy->requestCount(), 0);
    setApiBaseAddress(proxy->baseAddress());
    test::await(UnclearSales::instance().checkAll());
    EXPECT_TRUE(UnclearSales::instance().waiting().empty());
    auto front = std::make_shared<WriteOwner>(UnclearSales::instance());
    const std::vector<EarlierSale> untold = UnclearSales::instance().claimUntold(kUserId, front);
    ASSERT_EQ(untold.size(), 1u);
    EXPECT_EQ(untold.front().kind, EarlierSale::Kind::Stored);
    EXPECT_EQ(untold.front().request.kind, WriteKind::Entry);
    UnclearSales::instance().told(untold.front().request.send.key);
    EXPECT_FALSE(UnclearSales::instance().hasUntold(kUserId));
    EXPECT_EQ(stored(), 1u);
}

// A back end that stops keeping keys stores an entry's resend as a new record: the sheet shows it
// stored, and the page in front is left to tell both records (never counted as told by the sheet).
TEST_F(ProxyFixture, AnEntryStoredTwiceIsLeftForThePageInFrontWithBothRecords)
{
    ASSERT_EQ(stored(), 0u); // and the back end's clock is known from its answer
    noteApiKeyHabit(KeyHabit::Honours);
    auto kept = std::make_shared<KeptRequest<Transaction>>();
    auto sheet = std::make_shared<WriteOwner>(UnclearSales::instance());
    int posts = 0;
    proxy->failWhere([&](const test::RawRequest& r) { return r.method == "POST" && ++posts == 1; },
                     test::FaultProxy::Fault::DropReply);
    std::function<void()> stopsKeeping = [this] { proxy->ignoreKeys(); };
    const Transaction income = entry(1, QStringLiteral("Modal"), QStringLiteral("Cash"), 50000);
    const SentOnce<Transaction> sent = test::await(
        createTransactionOnce(kept, income, RetryPolicy{2, std::chrono::milliseconds(1)}, stopsKeeping, sheet));
    proxy->reset();
    EXPECT_EQ(stored(), 2u);
    EXPECT_TRUE(sent.value.id.has_value());

    sheet.reset(); // the sheet is closed
    auto front = std::make_shared<WriteOwner>(UnclearSales::instance());
    const std::vector<EarlierSale> untold = UnclearSales::instance().claimUntold(kUserId, front);
    ASSERT_EQ(untold.size(), 1u);
    EXPECT_EQ(untold.front().request.kind, WriteKind::Entry);
    ASSERT_EQ(untold.front().copies.size(), 1u);
    EXPECT_NE(untold.front().copies.front().id, untold.front().stored->id);
}

// "Not stored" from the question about a key is believed only while the back end surely still keeps
// the key by its own clock; otherwise the record is read back.
TEST(KeySurelyKept, OnlyWhileNeitherClockJumpedPastTheTrust)
{
    struct Case {
        const char* what;
        qint64 ageSeconds; // by this machine's clock; negative: sent "in the future"
        std::optional<qint64> offsetAtSend;
        std::optional<qint64> offsetNow;
        bool sure;
    };
    const qint64 day = 24 * 3600;
    const Case cases[] = {
        {"fresh, the clocks agree", 60, 0, 0, true},
        {"fresh, no clock seen at the send, the clocks agree now", 60, std::nullopt, 5, true},
        {"fresh, the back end a day ahead, as at the send", 60, day, day, true},
        {"fresh, no clock seen at the send, the back end a day ahead now", 60, std::nullopt, day, false},
        {"the back end's clock jumped two days ahead since", 3600, 0, 2 * day, false},
        {"the back end's clock jumped 20 hours ahead of a 5-hour-old key", 5 * 3600, 0, 20 * 3600, false},
        {"the back end's clock went back: it keeps the key longer", 3600, 0, -day, true},
        {"sent in the future: this machine's clock was set back since, as the back end's shows", -2 * day, 0,
         2 * day, true},
        {"sent in the future, and the clocks do not explain it", -2 * day, 0, 0, false},
        {"the till's clock ran a day ahead at the send and is right now", -day + 60, -day, 0, true},
        {"the till's clock ran a day ahead at a send with no clock seen; the clocks agree now", -day + 60,
         std::nullopt, 0, true},
        {"older than the trust", day + 3600, 0, 0, false},
        {"no clock in the answer, a key made a minute ago", 60, 0, std::nullopt, true},
        {"no clock in the answer, nor at the send, a key made a minute ago", 60, std::nullopt, std::nullopt, true},
        {"no clock in the answer, a key made an hour ago", 3600, 0, std::nullopt, false},
        {"no clock in the answer, a send time an hour in the future", -3600, 0, std::nullopt, false},
    };
    for (const Case& c : cases) {
        KeyedSend sent;
        sent.firstSentAt = QDateTime::currentDateTime().addSecs(-c.ageSeconds);
        sent.serverClockOffset = c.offsetAtSend;
        EXPECT_EQ(keySurelyKept(sent, c.offsetNow), c.sure) << c.what;
    }
    EXPECT_TRUE(keyStillTrusted(QDateTime::currentDateTime().addSecs(3600))) << "a send time in the future is now";
    const QDateTime noon(QDate(2026, 12, 16), QTime(12, 0), Qt::UTC);
    const struct {
        const char* header;
        std::optional<QDateTime> time;
    } dates[] = {
        {"Wed, 16 Dec 2026 12:00:00 GMT", noon},
        {"Wed, 16 Dec 2026 12:00:00 GMT, Thu, 17 Dec 2026 09:30:00 GMT", noon}, // repeated, joined: the first
        {"kemarin", std::nullopt},
        {"Wed, 16 Dec 2026 12:00:00 GMT; Thu", std::nullopt},
    };
    for (const auto& date : dates) {
        EXPECT_EQ(httpDate(date.header), date.time) << date.header;
    }
}

// The back end's clock is read from the first "Date" of an answer (a proxy may add a second one);
// without any, it is not known.
TEST(ServerClock, IsTheFirstDateOfAnAnswer)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    auto dateOf = [](const QDateTime& time) {
        return QLocale::c().toString(time, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")).toLatin1() + " GMT";
    };
    const qint64 day = 24 * 3600;
    const struct {
        const char* what;
        QList<QByteArray> dates;
        std::optional<qint64> offset;
    } cases[] = {
        {"one, a day ahead", {dateOf(now.addDays(1))}, day},
        {"two: the back end's a day ahead, then the proxy's", {dateOf(now.addDays(1)), dateOf(now)}, day},
        {"none", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        test::RawHttpServer server;
        test::RawHttpServer::Reply reply;
        reply.body = R"({"success":true,"data":[],"message":"ok"})";
        for (const QByteArray& date : c.dates) reply.extraHeaders.append({"Date", date});
        server.setReply(reply);
        setApiBaseAddress(server.baseAddress());
        test::await(ApiService::getCustomersByUserId(kUserId));
        const std::optional<qint64> offset = apiServerClockOffset();
        ASSERT_EQ(offset.has_value(), c.offset.has_value()) << c.what;
        if (offset) {
            EXPECT_NEAR(double(*offset), double(*c.offset), 5) << c.what;
        }
    }
    setApiBaseAddress(QString());
}

// A look-up after a lost answer: a stored answer under the key is believed however old the key; a
// "not stored" is acted on when it is sure by what is known (the key's age by this machine's clock,
// how the two clocks moved), and otherwise the record is read back.
TEST(SettleWrite, BelievesWhatIsSureOfTheKey)
{
    using Kind = WriteFate<Json>::Kind;
    const qint64 day = 24 * 3600;
    struct Case {
        const char* what;
        bool storedUnderKey;
        qint64 ageSeconds; // by this machine's clock at the look-up; negative: the send lies ahead
        std::optional<qint64> offsetAtSend;
        std::optional<qint64> offsetNow;
        Kind kind;
    };
    const Case cases[] = {
        {"stored, under a key two days old", true, 2 * day, 0, 0, Kind::Stored},
        {"stored, the back end's time unreadable", true, 3600, std::nullopt, std::nullopt, Kind::Stored},
        {"not stored, the back end's time unreadable, a key a minute old", false, 60, std::nullopt, std::nullopt,
         Kind::NotStored},
        {"not stored, the back end's time unreadable, a key an hour old", false, 3600, std::nullopt, std::nullopt,
         Kind::Unclear},
        {"not stored, sent while this clock ran a day ahead", false, -day + 60, -day, 0, Kind::NotStored},
        {"not stored, sent while this clock ran a day ahead, no clock seen then", false, -day + 60, std::nullopt, 0,
         Kind::NotStored},
        {"not stored, the back end's clock jumped two days since", false, 60, 0, 2 * day, Kind::Unclear},
    };
    for (const Case& c : cases) {
        int readBacks = 0;
        WriteChannel<Json> channel;
        channel.askKey = [&c](QString) -> QCoro::Task<std::optional<KeyFate<Json>>> {
            KeyFate<Json> fate;
            if (c.storedUnderKey) fate.stored = Json{{"id", 5}};
            fate.serverClockOffset = c.offsetNow;
            co_return fate;
        };
        // A follow-up's: no record to read back.
        channel.readBack = [&readBacks]() -> QCoro::Task<std::optional<Json>> {
            ++readBacks;
            throw ApiException(QStringLiteral("tidak dapat dibaca kembali"));
            co_return std::nullopt;
        };
        channel.habit = [] { return KeyHabit::Honours; };
        KeyedSend sent;
        sent.key = QStringLiteral("k");
        sent.firstSentAt = sent.lastSentAt = QDateTime::currentDateTime().addSecs(-c.ageSeconds);
        sent.mayBeStored = true;
        sent.serverClockOffset = c.offsetAtSend;
        const Settled<Json> settled = test::await(settleWrite(channel, sent));
        EXPECT_EQ(settled.kind, c.kind) << c.what;
        EXPECT_EQ(readBacks, c.kind == Kind::Unclear ? 1 : 0) << c.what;
    }
}

// No write is sent again by the transport on its own: a connection closed before any answer (the
// write applied) reaches the back end once, and the caller learns that it may be stored.
TEST_F(ProxyFixture, AConnectionClosedWithoutAnAnswerIsNeverSentAgainByTheTransport)
{
    proxy->failWhere([](const test::RawRequest& r) { return r.method != "GET"; },
                     test::FaultProxy::Fault::CloseUnanswered);
    Customer walkIn;
    walkIn.userId = kUserId;
    walkIn.name = QStringLiteral("Sari");
    try {
        test::await(ApiService::createCustomer(walkIn));
        ADD_FAILURE() << "a closed connection is a failure";
    } catch (const NetworkError& e) {
        EXPECT_TRUE(e.maybeApplied());
    }
    EXPECT_EQ(proxy->requestCount(), 1);
    proxy->reset();
    EXPECT_EQ(test::await(ApiService::getCustomersByUserId(kUserId)).size(), 1u);

    // A sale to a back end that ignores keys: every attempt reaches it once; it is stored once
    // and found by reading it back.
    proxy->ignoreKeys();
    int posts = 0;
    proxy->failWhere(
        [&](const test::RawRequest& r) {
            return r.method == "POST" && r.path.endsWith("/transactions") && ++posts == 1;
        },
        test::FaultProxy::Fault::CloseUnanswered);
    const WriteFate<Transaction> sale = sendOnce(saleChannel(
                                                     entry(1, QStringLiteral("Guest"), QStringLiteral("Cash"), 18000)),
                                                 RetryPolicy{4, std::chrono::milliseconds(1)});
    EXPECT_EQ(sale.kind, WriteFate<Transaction>::Kind::Stored);
    EXPECT_TRUE(sale.afterLostAnswer);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(stored(), 1u);
}

TEST(StoredCopy, IsTheRecordSentAndNothingElse)
{
    Transaction sent = entry(1, QStringLiteral("Guest"), QStringLiteral("Cash"), 36000);
    sent.items.front().menuItemId = 4;
    sent.items.front().quantity = 2;
    sent.createdAt = QDateTime::fromString(QStringLiteral("2025-05-03T09:00:05.400"), Qt::ISODateWithMs);
    auto at = [](const char* text) {
        return [time = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs)](Transaction& t) {
            t.createdAt = time;
        };
    };
    struct Change {
        const char* what;
        std::function<void(Transaction&)> apply;
        bool wholeSeconds; // the back end keeps no milliseconds
        bool copy;
    };
    const Change changes[] = {
        {"as sent", [](Transaction&) {}, false, true},
        {"kept in whole seconds", at("2025-05-03T09:00:05.000"), true, true},
        {"rounded to the next whole second", at("2025-05-03T09:00:06.000"), true, true},
        {"another till's, on the whole second", at("2025-05-03T09:00:05.000"), false, false},
        {"another till's, a millisecond later", at("2025-05-03T09:00:05.401"), false, false},
        {"another till's, a millisecond earlier", at("2025-05-03T09:00:05.399"), true, false},
        {"a whole second before", at("2025-05-03T09:00:04.000"), true, false},
        {"another quantity", [](Transaction& t) { t.items.front().quantity = 3; }, false, false},
        {"another item", [](Transaction& t) { t.items.front().menuItemId = 5; }, false, false},
        {"a line more", [](Transaction& t) { t.items.push_back(t.items.front()); }, false, false},
        {"another total", [](Transaction& t) { t.total = 36500; }, false, false},
        {"another customer", [](Transaction& t) { t.customerName = QStringLiteral("Budi"); }, false, false},
        {"another branch", [](Transaction& t) { t.branchId = 2; }, false, false},
    };
    for (const Change& change : changes) {
        Transaction stored = sent;
        stored.id = 9;
        change.apply(stored);
        EXPECT_EQ(isStoredCopy(stored, sent, change.wholeSeconds), change.copy) << change.what;
    }
}

} // namespace
