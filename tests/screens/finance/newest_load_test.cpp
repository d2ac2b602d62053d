// Of two overlapping loads of a finance screen, only the newer one shows, even when the older
// answer arrives last: the finance home, the financial report and the financial history.
#include "finance_fixture.h"

#include "screens/finance/financial_history_screen.h"
#include "screens/finance/financial_report_screen.h"
#include "screens/finance/financial_screen.h"
#include "support/raw_http_server.h"
#include "support/screen_hooks.h"

namespace finance_test {
namespace {

// Fixture that routes every API request to a local server holding each request unanswered, so the
// test decides the order of answers.
class NewestLoad : public FinanceFixture {
protected:
    void SetUp() override
    {
        // The base setup runs first, then reads are held and the client is pointed at the holding
        // server.
        FinanceFixture::SetUp();
        holdProtocolReads(server);
        setApiBaseAddress(server.baseAddress());
    }

    static test::RawHttpServer::Reply reply(QByteArray body)
    {
        // Only the body is set. The status keeps the Reply default.
        test::RawHttpServer::Reply r;
        r.body = std::move(body);
        return r;
    }

    // Answers the newest held request and waits for the request that follows it, if any.
    void answerNewest(QByteArray body, std::size_t heldAfter)
    {
        // The newest request is the last one held. Answering it lets that load send its next
        // request, so the held count returns to heldAfter.
        server.answerHeld(server.heldCount() - 1, reply(std::move(body)));
        ASSERT_TRUE(waitFor([&] { return server.heldCount() == heldAfter; }));
    }

    // A branch row with id 1 and user 1, written through Branch::toMap.
    static Json branchRow(const char* name)
    {
        Branch b;
        b.id = 1;
        b.userId = 1;
        b.name = QString::fromUtf8(name);
        return b.toMap();
    }

    test::RawHttpServer server;
};

TEST_F(NewestLoad, TheFinanceHomeShowsTheNewerLoad)
{
    auto* screen = new FinancialScreen(userId);
    window->clearAndPush(screen);
    // The first load waits on its first request.
    ASSERT_TRUE(waitFor([&] { return server.heldCount() == 1; }));
    // A refresh starts a second load while the first is still held.
    click(screen->findChild<QWidget*>(QStringLiteral("refreshAction")));
    ASSERT_TRUE(waitFor([&] { return server.heldCount() == 2; }));

    // The newer load goes through branches, cash boxes and the branch's transactions.
    answerNewest(rowsReply(Json::array({branchRow("Baru")})), 2);
    answerNewest(rowsReply(Json::array({Json{{"id", 1}, {"user_id", 1}, {"name", "Cash"}, {"is_active", 1}}})), 2);
    // Index 1 is the newer load's transaction request. Index 0 is still the older load's branch
    // request.
    ASSERT_TRUE(reloaded(screen, [&] { server.answerHeld(1, reply(dayReply(QDate::currentDate(), 2000))); }));

    // The older one's answer comes last and asks for nothing more.
    server.answerHeld(0, reply(rowsReply(Json::array({branchRow("Lama")}))));
    test::processEvents(std::chrono::milliseconds(300));
    // The older load asks for nothing more after its late answer.
    EXPECT_EQ(server.heldCount(), 0u);
    ASSERT_EQ(screen->branches().size(), 1u);
    EXPECT_EQ(screen->branches()[0].name, "Baru");
    // The balance comes from the newer load's 2000 day.
    EXPECT_EQ(screen->sumsOf(1).sums.balance, 2000);
    ASSERT_EQ(screen->sumsOf(1).byPaymentMethod.size(), 1u);
    EXPECT_EQ(screen->sumsOf(1).byPaymentMethod[0].total, 2000);
}

TEST_F(NewestLoad, TheFinancialReportShowsTheNewerPeriod)
{
    const Branch shop = Branch::fromMap(branchRow("Pusat"));
    auto* screen = new FinancialReportScreen(userId, shop);
    window->clearAndPush(screen);
    const QDate first = screen->period().date;
    ASSERT_TRUE(waitFor([&] { return server.heldCount() == 1; }));
    // Moving to the next period starts a second load while the first is held.
    click(find("periodNext"));
    ASSERT_TRUE(waitFor([&] { return server.heldCount() == 2; }));
    const QDate next = screen->period().date;
    ASSERT_NE(next, first);

    ASSERT_TRUE(reloaded(screen, [&] { server.answerHeld(1, reply(dayReply(next, 2000))); }));
    // The older period's 9000 arrives last and must not replace the 2000.
    server.answerHeld(0, reply(dayReply(first, 9000)));
    test::processEvents(std::chrono::milliseconds(300));
    EXPECT_EQ(screen->period().date, next);
    EXPECT_EQ(screen->figures().turnover, 2000);
}

TEST_F(NewestLoad, TheFinancialHistoryShowsTheNewerLoad)
{
    auto* screen = new FinancialHistoryScreen(Branch::fromMap(branchRow("Pusat")), QStringLiteral("pengeluaran"));
    window->clearAndPush(screen);
    ASSERT_TRUE(waitFor([&] { return server.heldCount() == 1; }));
    // Starts a second history load over the first.
    hooks(screen)._loadHistory();
    ASSERT_TRUE(waitFor([&] { return server.heldCount() == 2; }));

    const QDate today = QDate::currentDate();
    ASSERT_TRUE(reloaded(screen, [&] { server.answerHeld(1, reply(dayReply(today, -2000, "Gaji"))); }));
    // The older answer of −9000 arrives after the newer −2000 and must be ignored.
    server.answerHeld(0, reply(dayReply(today, -9000, "Gaji")));
    test::processEvents(std::chrono::milliseconds(300));
    ASSERT_EQ(screen->entries().size(), 1u);
    EXPECT_EQ(screen->entries()[0].total, -2000);
}

} // namespace
} // namespace finance_test
