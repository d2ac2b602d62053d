// The kitchen order board against the local back end: what it reads, moving orders through the
// tabs, stale taps, refused changes, overlapping loads and closing.
#include "orders_fixture.h"
#include "screens/orders/order_management_rules.h"
#include "screens/orders/order_management_screen.h"
#include "screens/orders/return_chain.h"
#include "utils/time_text.h"
#include "support/screen_hooks.h"

#include <QFuture>
#include <QLabel>
#include <QListView>
#include <QPromise>
#include <QStackedWidget>
#include <QTabBar>
#include <QUrlQuery>

#include <QCoro/QCoroFuture>

using orders_test::line;
using orders_test::waitFor;

namespace {

// Opens the kitchen board on the fixture's window against the local back end. The proxy's request
// log shows what the board sent.
class KitchenTest : public orders_test::OrdersFixture {
protected:
    // Waits until the first load has finished so each test starts from a filled board. A timeout
    // is recorded, but the screen is still returned.
    OrderManagementScreen* open(int initialTab = 0)
    {
        auto* screen = new OrderManagementScreen(kBranchId, initialTab);
        window->push(screen);
        EXPECT_TRUE(waitFor([screen] { return screen->hasLoaded() && !screen->isLoading(); }));
        return screen;
    }

    // Stores a sale of 2 × 15000 with total 30000. It is created now by default, so it falls
    // inside today's read.
    Transaction order(const QString& customer, const QString& status = QStringLiteral("Menunggu"),
                      QDateTime createdAt = QDateTime::currentDateTime())
    {
        Transaction t = storeSale({line(1, "Nasi Goreng (Pedas)", 2, 15000)}, 30000, 0, 30000, 10000, status,
                                  createdAt);
        t.customerName = customer;
        return t;
    }

    static std::vector<int> ids(const std::vector<Transaction>& orders)
    {
        std::vector<int> result;
        for (const auto& t : orders) result.push_back(t.id.value_or(-1));
        return result;
    }

    // Presses the button of the card in `row` of `tab` where the user would.
    static void pressButton(OrderManagementScreen* screen, int tab, int row)
    {
        // Switches tab first, because only the visible list lays out its cards. The click waits
        // until the row's button rectangle is valid, then lands on its centre.
        screen->setCurrentTab(tab);
        QListView* list = screen->listView(tab);
        ASSERT_TRUE(waitFor([&] { return list->isVisible() && screen->actionButtonRect(tab, row).isValid(); }));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, screen->actionButtonRect(tab, row).center());
    }

    // Counts every status PUT the proxy has seen. Tests compare counts before and after a tap to
    // prove nothing was written.
    int statusWrites() const
    {
        int writes = 0;
        for (const auto& request : proxy->allRequests())
            if (request.method == "PUT" && request.path.endsWith("/status")) ++writes;
        return writes;
    }
};

TEST_F(KitchenTest, ReadsTodayAndMovesAnOrderThroughTheKitchen)
{
    const Transaction waiting = order(QStringLiteral("Meja Ani"));
    // Yesterday's waiting order is stored so the day range has something to leave out.
    order(QStringLiteral("Kemarin"), QStringLiteral("Menunggu"), QDateTime::currentDateTime().addDays(-1));
    // Opens on the ready tab, which starts empty.
    auto* screen = open(2);
    EXPECT_EQ(screen->currentTab(), 2);
    EXPECT_EQ(screen->listView(2)->isVisible(), false) << "the empty tab shows its message";

    // The read asked for today only, to its last second.
    const auto& requests = proxy->allRequests();
    ASSERT_FALSE(requests.empty());
    // The last request is the board's read; its query carries the branch and the day range.
    const QUrlQuery query(QString::fromLatin1(requests.back().query));
    const auto [start, end] = kitchenDayRange(QDate::currentDate());
    EXPECT_EQ(query.queryItemValue(QStringLiteral("branch_id")), QString::number(kBranchId));
    // FullyDecoded compares the time text as it was before URL encoding.
    EXPECT_EQ(query.queryItemValue(QStringLiteral("start"), QUrl::FullyDecoded), toTimeText(start));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("end"), QUrl::FullyDecoded), toTimeText(end));
    EXPECT_EQ(ids(screen->orders()), (std::vector<int>{*waiting.id}));

    // Each press writes and reloads asynchronously, so the test waits for the card to show in the
    // next tab.
    pressButton(screen, 0, 0);
    ASSERT_TRUE(waitFor([&] { return ids(screen->ordersInTab(1)) == std::vector<int>{*waiting.id}; }));
    EXPECT_TRUE(screen->ordersInTab(0).empty());
    pressButton(screen, 1, 0);
    ASSERT_TRUE(waitFor([&] { return ids(screen->ordersInTab(2)) == std::vector<int>{*waiting.id}; }));
    pressButton(screen, 2, 0);
    // After the last tab the order leaves the board, and its change is no longer marked as
    // running.
    ASSERT_TRUE(waitFor([&] { return screen->orders().empty() && !screen->isChanging(*waiting.id); }));
    EXPECT_EQ(test::await(readSaleAgain(waiting)).status, QStringLiteral("Selesai"));
}

// The board reads today from its first to its last second, the fraction of that second included;
// the days around it stay off.
TEST_F(KitchenTest, ReadsTodayToItsLastSecond)
{
    const QDate today = QDate::currentDate();
    const auto stamp = [&today](int days, int h, int m, int s, int ms) {
        return QDateTime(today.addDays(days), QTime(h, m, s, ms));
    };
    // Yesterday's 23:59:59.999 and tomorrow's 00:00:00.000 lie one millisecond outside the day.
    // Today's 23:59:59.800 proves the end takes in the last second's fraction.
    order(QStringLiteral("Kemarin"), QStringLiteral("Menunggu"), stamp(-1, 23, 59, 59, 999));
    const Transaction first = order(QStringLiteral("Pertama"), QStringLiteral("Menunggu"), stamp(0, 0, 0, 0, 0));
    const Transaction last = order(QStringLiteral("Terakhir"), QStringLiteral("Menunggu"), stamp(0, 23, 59, 59, 800));
    order(QStringLiteral("Besok"), QStringLiteral("Menunggu"), stamp(1, 0, 0, 0, 0));
    auto* screen = open(0);
    EXPECT_EQ(ids(screen->orders()), (std::vector<int>{*first.id, *last.id}));
}

TEST_F(KitchenTest, AStaleTapWritesNothingAndReloads)
{
    // elsewhere changes the sale behind the board's back after the board has loaded.
    struct Case {
        const char* name;
        std::function<void(const Transaction&)> elsewhere;
    };
    // (A sale with lines can no longer be deleted through the back end, so no client deletes it.)
    const std::vector<Case> cases{
        {"MovedOn",
         [](const Transaction& t) { test::await(ApiService::updateTransactionStatus(*t.id, "Sedang Disiapkan")); }},
        {"Returned", [](const Transaction& t) { test::await(runReturn(t, {1})); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each pass stores its own ready order and opens a new board. The pop at the end of the
        // pass closes it again.
        const Transaction ready = order(QStringLiteral("Budi"), QStringLiteral("Siap"));
        auto* screen = open(2);
        ASSERT_EQ(ids(screen->ordersInTab(2)), std::vector<int>{*ready.id});
        // The change works from the sale read again from the back end.
        c.elsewhere(test::await(readSaleAgain(ready)));
        // Counted after elsewhere has run, because MovedOn makes a status PUT of its own.
        const int writesBefore = statusWrites();
        pressButton(screen, 2, 0);
        ASSERT_TRUE(waitForSnack(QStringLiteral("Status pesanan sudah berubah")));
        EXPECT_EQ(snackBar()->kind(), SnackBar::Warning);
        EXPECT_EQ(statusWrites(), writesBefore);
        // The stale tap made the board read again, and the order now has another status, so the
        // ready tab is empty.
        EXPECT_TRUE(screen->ordersInTab(2).empty()) << "the board shows the fresh read";
        if (std::string(c.name) == "Returned") {
            EXPECT_EQ(test::await(readSaleAgain(ready)).status, QStringLiteral("Dikembalikan Sebagian"));
        }
        snackBar()->dismiss();
        window->pop();
    }
}

TEST_F(KitchenTest, ARefusedChangeIsShownAndTheCardStays)
{
    const Transaction waiting = order(QStringLiteral("Budi"));
    auto* screen = open(0);
    // Every PUT is refused from here on, so the tap's write fails with the proxy's network error
    // text.
    proxy->failWhere([](const test::RawRequest& r) { return r.method == "PUT"; }, test::FaultProxy::Fault::Refuse);
    pressButton(screen, 0, 0);
    ASSERT_TRUE(waitForSnack(QStringLiteral("Gagal mengubah status: Gangguan jaringan (uji)")));
    EXPECT_EQ(snackBar()->kind(), SnackBar::Error);
    EXPECT_EQ(ids(screen->ordersInTab(0)), std::vector<int>{*waiting.id});
    // The card stays in its tab and is no longer marked as changing.
    EXPECT_FALSE(screen->isChanging(*waiting.id));
}

// A fetch whose replies the test hands out, in any order.
class ControlledFetch {
public:
    // A reply: the orders, or none for a failed read.
    using Promise = std::shared_ptr<QPromise<std::optional<std::vector<Transaction>>>>;
    // One promise per load the screen started, in call order. Tests answer them by index, in any
    // order.
    std::vector<Promise> calls;

    OrderManagementScreen::OrderFetch fetch()
    {
        return [this](int, QDateTime, QDateTime) {
            auto promise = std::make_shared<QPromise<std::optional<std::vector<Transaction>>>>();
            // Started so the future the coroutine awaits is running until a result is added.
            promise->start();
            calls.push_back(promise);
            // The promise is also passed to the coroutine, which holds its own reference until it
            // has resumed.
            return reply(promise->future(), promise);
        };
    }
    // Adding the result and then finishing lets the awaiting coroutine resume with the orders.
    static void answer(const Promise& promise, std::vector<Transaction> orders)
    {
        promise->addResult(std::optional(std::move(orders)));
        promise->finish();
    }
    // An empty result becomes an ApiException with HTTP 500 text in reply, the way the screen sees
    // a failed read.
    static void fail(const Promise& promise)
    {
        promise->addResult(std::optional<std::vector<Transaction>>());
        promise->finish();
    }

private:
    static QCoro::Task<std::vector<Transaction>> reply(QFuture<std::optional<std::vector<Transaction>>> future,
                                                       Promise keep)
    {
        (void)keep;
        auto orders = co_await future;
        if (!orders) throw ApiException(httpFailureText(500), 500);
        co_return std::move(*orders);
    }
};

// Whether the first tab shows its spinner (the first load) rather than its list or message.
bool spinnerShown(OrderManagementScreen* screen)
{
    // The first tab's list sits in a QStackedWidget; page 0 is taken as the spinner.
    return qobject_cast<QStackedWidget*>(screen->listView(0)->parentWidget())->currentIndex() == 0;
}

// An order created now, enough for today's filter and the tabs.
Transaction today(int id, const QString& status)
{
    Transaction t;
    t.id = id;
    t.userId = 1;
    t.status = status;
    t.createdAt = QDateTime::currentDateTime();
    return t;
}

TEST_F(KitchenTest, TheNewestLoadWinsATickWaitsForTheRunningOneAndAFailureKeepsTheLists)
{
    // The fetch is set before the screen is pushed, so even the first load goes through
    // ControlledFetch.
    auto* screen = new OrderManagementScreen(kBranchId, 0);
    ControlledFetch fetch;
    screen->setOrderFetch(fetch.fetch());
    // A 30 ms interval lets several ticks fire while the first load is still unanswered.
    screen->setRefreshInterval(30);
    window->push(screen);
    ASSERT_TRUE(waitFor([&] { return fetch.calls.size() == 1; }));
    // Ticks while the first load runs start nothing.
    test::processEvents(std::chrono::milliseconds(150));
    EXPECT_EQ(fetch.calls.size(), 1u);
    EXPECT_TRUE(spinnerShown(screen));

    // A refresh overtakes the first load; the first one's late answer is dropped.
    screen->setRefreshInterval(60 * 60 * 1000);
    // The interval is raised first so no tick adds a call. This load starts directly and becomes
    // the second call.
    hooks(screen)._loadOrders();
    ASSERT_EQ(fetch.calls.size(), 2u);
    ControlledFetch::answer(fetch.calls[1], {today(2, "Menunggu")});
    ASSERT_TRUE(waitFor([&] { return ids(screen->orders()) == std::vector<int>{2}; }));
    // The first load answers after the second, and its orders must not replace the newer list.
    ControlledFetch::answer(fetch.calls[0], {today(1, "Menunggu")});
    test::processEvents(std::chrono::milliseconds(50));
    EXPECT_EQ(ids(screen->orders()), std::vector<int>{2});

    // A failed load keeps the list on screen and says so; later loads do not show the spinner.
    hooks(screen)._loadOrders();
    ASSERT_EQ(fetch.calls.size(), 3u);
    // The list has already been shown once, so a later load keeps it instead of the spinner.
    EXPECT_FALSE(spinnerShown(screen));
    ControlledFetch::fail(fetch.calls[2]);
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading(); }));
    EXPECT_EQ(ids(screen->orders()), std::vector<int>{2});
    EXPECT_TRUE(screen->listView(0)->isVisible());
    ASSERT_NE(snackBar(), nullptr);
    EXPECT_EQ(snackBar()->kind(), SnackBar::Error);
    EXPECT_TRUE(snackBar()->text().startsWith(QStringLiteral("Gagal memuat pesanan aktif: ")))
        << snackBar()->text().toStdString();
}

TEST_F(KitchenTest, TheRefreshButtonSaysWhenItFailsTheTimerOnlyOnceUntilALoadGoesThrough)
{
    auto* screen = new OrderManagementScreen(kBranchId, 0);
    ControlledFetch fetch;
    screen->setOrderFetch(fetch.fetch());
    screen->setRefreshInterval(60 * 60 * 1000);
    window->push(screen);
    ASSERT_TRUE(waitFor([&] { return fetch.calls.size() == 1; }));
    ControlledFetch::answer(fetch.calls[0], {today(1, "Menunggu")});
    ASSERT_TRUE(waitFor([&] { return ids(screen->orders()) == std::vector<int>{1}; }));

    // Three ticks, all failing: the first says so, the others add nothing.
    screen->setRefreshInterval(20);
    for (std::size_t tick = 1; tick <= 3; ++tick) {
        ASSERT_TRUE(waitFor([&] { return fetch.calls.size() == tick + 1; }));
        // The snack from tick 1's failure is dismissed. The failures of ticks 2 and 3 must not
        // bring it back.
        if (tick == 2) {
            ASSERT_NE(snackBar(), nullptr);
            snackBar()->dismiss();
        }
        ControlledFetch::fail(fetch.calls[tick]);
    }
    // Stops further ticks before the final checks.
    screen->setRefreshInterval(60 * 60 * 1000);
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading(); }));
    test::processEvents(std::chrono::milliseconds(50));
    EXPECT_EQ(snackBar(), nullptr);
    EXPECT_EQ(ids(screen->orders()), std::vector<int>{1});

    // The button is a question the user asked: its failure is always answered.
    QAbstractButton* refresh = window->findChild<QAbstractButton*>(QStringLiteral("ordersRefresh"));
    ASSERT_NE(refresh, nullptr);
    refresh->click();
    // The click starts its load at once, as the fifth call, with no tick involved.
    ASSERT_EQ(fetch.calls.size(), 5u);
    ControlledFetch::fail(fetch.calls[4]);
    ASSERT_TRUE(waitFor([&] { return snackBar() != nullptr; }));
    EXPECT_EQ(snackBar()->kind(), SnackBar::Error);
    EXPECT_EQ(ids(screen->orders()), std::vector<int>{1});
}

TEST_F(KitchenTest, NothingIsSentAfterClose)
{
    const Transaction waiting = order(QStringLiteral("Budi"));
    auto* screen = open(0);
    // Fast ticks would keep reading if the closed board still ran.
    screen->setRefreshInterval(20);
    // The tap's check read is answered after the board has closed: no write follows.
    pressButton(screen, 0, 0);
    // Closing right after the tap leaves the tap's check read unanswered.
    window->pop();
    const int seen = proxy->requestCount();
    test::processEvents(std::chrono::milliseconds(300));
    // One request may still arrive, the check read already sent. No status write may follow it,
    // and the stored status stays waiting.
    EXPECT_LE(proxy->requestCount(), seen + 1) << "at most the check read already on its way";
    EXPECT_EQ(statusWrites(), 0);
    EXPECT_EQ(test::await(readSaleAgain(waiting)).status, QStringLiteral("Menunggu"));
}

} // namespace
