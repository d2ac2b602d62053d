// The home screen against the demo restaurant: its sales and counts, the branch picker, the tabs
// per permission, and that only the newest of overlapping loads applies.
#include "home_fixture.h"
#include "screens/cashier/cashier_screen.h"
#include "screens/home/report_menu_screen.h"
#include "screens/home/transaction_card_list.h"
#include "screens/home/transaction_list_filter.h"
#include "screens/home/transaction_list_format.h"
#include "screens/orders/order_management_screen.h"
#include "screens/orders/table_management_screen.h"
#include "models/finance_reports.h"
#include "screens/orders/return_chain.h"
#include "screens/orders/transaction_detail_rules.h"
#include "screens/orders/transaction_detail_screen.h"
#include "screens/people/customer_screen.h"
#include "screens/settings/settings_screen.h"
#include "services/sales_changes.h"
#include "support/raw_http_server.h"
#include "widgets/bottom_sheet.h"
#include "widgets/dialogs.h"
#include "widgets/state_stack.h"

#include <QCalendarWidget>
#include <QSemaphore>
#include <QWheelEvent>
#include <QWindow>
#include <QThreadPool>

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

using home_test::ControlledFetch;
using home_test::saleOf;
using home_test::waitFor;

namespace {

class HomeScreenTest : public home_test::HomeFixture {
protected:
    TransactionCardList* cards() const { return find<TransactionCardList>("transactionList"); }
    // None while the list is still to be made (a few event-loop turns after the screen opens).
    int shownCards() const { return cards() && cards()->isVisible() ? cards()->count() : 0; }
    QString cardText(int row, int role) const { return cards()->model()->index(row, 0).data(role).toString(); }
    void clickCard(int row) const
    {
        const QRect card = cards()->visualRect(cards()->model()->index(row, 0));
        ASSERT_TRUE(card.isValid());
        QTest::mouseClick(cards()->viewport(), Qt::LeftButton, {}, card.center());
    }
    QString labelText(const char* name) const { return find<QLabel>(name)->text(); }
    // The back end's answer with these branches.
    static test::RawHttpServer::Reply branchesReply(const std::vector<Branch>& branches)
    {
        Json list = Json::array();
        for (const Branch& branch : branches) list.push_back(branch.toMap());
        test::RawHttpServer::Reply reply;
        reply.body = QByteArray::fromStdString(Json{{"success", true}, {"data", list}}.dump());
        return reply;
    }

    // The owner's home screen with its transactions from `fetch`; waits for the first request.
    DashboardScreen* openWithFetch(ControlledFetch& fetch)
    {
        SignedInState::writeOwnerSignIn(userId);
        auto* screen = new DashboardScreen(userId);
        screen->setTransactionFetch(fetch.fetch());
        window->clearAndPush(screen);
        EXPECT_TRUE(waitFor([&] { return fetch.calls.size() == 1; }));
        return screen;
    }
};

TEST_F(HomeScreenTest, OwnerSeesTheFirstActiveBranchsSalesAndTodaysCounts)
{
    DashboardScreen* screen = openHome();
    const auto branches = activeBranches();
    ASSERT_GE(branches.size(), 2u);
    ASSERT_TRUE(screen->selectedBranch());
    EXPECT_EQ(screen->selectedBranch()->id, branches.front().id);
    EXPECT_EQ(BranchProvider::activeBranchId, branches.front().id);
    EXPECT_EQ(BranchProvider::activeBranchName, branches.front().name);

    const auto expected = keepRecentSales(test::await(ApiService::getTransactionsByBranchId(*branches.front().id)));
    ASSERT_FALSE(expected.empty()) << "the demo branch has sales";
    EXPECT_EQ(screen->transactions().size(), expected.size());
    const OrderStatusCounts counts = countTodaysOrders(expected, QDate::currentDate());
    EXPECT_EQ(screen->statusCounts(), counts);
    EXPECT_EQ(labelText("statusWaitingCount"), QString::number(counts.waiting));
    EXPECT_EQ(labelText("statusPreparingCount"), QString::number(counts.preparing));
    EXPECT_EQ(labelText("statusReadyCount"), QString::number(counts.ready));
    EXPECT_EQ(labelText("transactionCountPill"), QString::number(expected.size()) + QStringLiteral(" transaksi"));
    EXPECT_EQ(shownCards(), std::min<int>(50, static_cast<int>(expected.size())));
    const Transaction& first = expected.front();
    EXPECT_EQ(cardText(0, Qt::DisplayRole), first.customerName);
    EXPECT_EQ(cardText(0, TransactionCardList::TotalRole),
              QStringLiteral("Rp ") + formatTransactionAmount(first.total));
    EXPECT_EQ(cardText(0, TransactionCardList::ProfitRole), formatProfitBadge(saleProfit(first)))
        << "the owner sees the profit";
    EXPECT_TRUE(cardText(0, TransactionCardList::DetailRole)
                    .startsWith(QString::number(first.items.size()) + QStringLiteral(" item · ")));

    // The chip names the branch and, with two branches, opens the picker.
    auto* chip = find<QToolButton>("branchChip");
    ASSERT_TRUE(chip->isVisible());
    EXPECT_TRUE(chip->text().startsWith(branches.front().name));
    click(chip);
    ASSERT_TRUE(waitFor([&] { return find("branchPickerSheet") != nullptr; }));
    const auto options = window->findChildren<QPushButton*>(QStringLiteral("branchOption"));
    ASSERT_EQ(options.size(), static_cast<qsizetype>(branches.size()));
    click(options[1]);
    ASSERT_TRUE(waitFor([&] { return screen->selectedBranch()->id == branches[1].id && !screen->isLoading(); }));
    EXPECT_EQ(BranchProvider::activeBranchId, branches[1].id);
    const auto second = keepRecentSales(test::await(ApiService::getTransactionsByBranchId(*branches[1].id)));
    EXPECT_EQ(screen->transactions().size(), second.size());
}

TEST_F(HomeScreenTest, SearchAndStatusFilterNarrowTheList)
{
    DashboardScreen* screen = openHome();
    ASSERT_FALSE(screen->transactions().empty());
    auto* search = find<QLineEdit>("transactionSearch");
    search->setText(QStringLiteral("zz-nobody-zz"));
    EXPECT_EQ(shownCards(), 0);
    EXPECT_EQ(labelText("emptyStateTitle"), QStringLiteral("Tidak ada hasil"));
    search->clear();
    EXPECT_EQ(shownCards(), std::min<int>(50, static_cast<int>(screen->transactions().size())));

    // Reset in the sheet, then dismissing it, applies nothing; "Terapkan Filter" applies.
    click(find("filterButton"));
    ASSERT_TRUE(waitFor([&] { return find("filterSheet") != nullptr; }));
    auto* sheet = find<BottomSheet>("filterSheet");
    for (auto* pill : sheet->findChildren<QPushButton*>(QStringLiteral("statusPill")))
        if (pill->property("status").toString() == QLatin1String("Selesai")) click(pill);
    click(sheet->findChild<QPushButton*>(QStringLiteral("filterApply")));
    ASSERT_TRUE(waitFor([&] { return screen->filter().status == QLatin1String("Selesai"); }));
    EXPECT_TRUE(find<QToolButton>("filterButton")->property("filterActive").toBool());
    EXPECT_NE(find("statusFilterChip"), nullptr);
    for (const Transaction& t : screen->filteredTransactions()) EXPECT_EQ(t.status.trimmed().toLower(), "selesai");

    ASSERT_TRUE(waitFor([&] { return find("filterSheet") == nullptr; }));
    click(find("filterButton"));
    ASSERT_TRUE(waitFor([&] { return find("filterSheet") != nullptr; }));
    click(find("filterReset"));
    find<BottomSheet>("filterSheet")->dismiss();
    ASSERT_TRUE(waitFor([&] { return find("filterSheet") == nullptr; }));
    EXPECT_EQ(screen->filter().status, QStringLiteral("Selesai"));

    click(find("statusFilterChipClear"));
    EXPECT_FALSE(screen->filter().isActive());
}

TEST_F(HomeScreenTest, TheDateButtonsSetWholeDaysInTheSheet)
{
    DashboardScreen* screen = openHome();
    click(find("filterButton"));
    ASSERT_TRUE(waitFor([&] { return find("filterSheet") != nullptr; }));
    const QDate yesterday = QDate::currentDate().addDays(-1);
    for (const char* button : {"filterStartDate", "filterEndDate"}) {
        click(find(button));
        DatePickerDialog* picker = nullptr;
        ASSERT_TRUE(waitFor(
            [&] { return (picker = window->findChild<DatePickerDialog*>()) != nullptr && picker->isVisible(); }));
        picker->calendar()->setSelectedDate(yesterday);
        picker->accept();
        ASSERT_TRUE(waitFor([&] { return find<QPushButton>(button)->text() == formatShortDate(yesterday); }));
    }
    click(find("filterApply"));
    ASSERT_TRUE(waitFor([&] { return screen->filter().startDate == yesterday; }));
    EXPECT_EQ(screen->filter().endDate, yesterday);
    ASSERT_NE(find("dateFilterChip"), nullptr);
    for (const Transaction& t : screen->filteredTransactions()) EXPECT_EQ(t.createdAt.date(), yesterday);
    click(find("dateFilterChipClear"));
    EXPECT_FALSE(screen->filter().isActive());
}

TEST_F(HomeScreenTest, OnlyTheNewestOfOverlappingLoadsApplies)
{
    const auto branches = activeBranches();
    ASSERT_GE(branches.size(), 2u);
    ControlledFetch fetch;
    DashboardScreen* screen = openWithFetch(fetch);
    ASSERT_EQ(fetch.calls.size(), 1u);
    EXPECT_EQ(fetch.calls[0].branchId, *branches[0].id);

    // Another branch is picked while the first load runs; the first answer arrives last.
    screen->selectBranch(1);
    ASSERT_EQ(fetch.calls.size(), 2u);
    EXPECT_EQ(fetch.calls[1].branchId, *branches[1].id);
    ControlledFetch::answer(fetch.calls[1], {saleOf(21, *branches[1].id, QStringLiteral("Baru"))});
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading(); }));
    ControlledFetch::answer(fetch.calls[0], {saleOf(11, *branches[0].id, QStringLiteral("Lama")),
                                             saleOf(12, *branches[0].id, QStringLiteral("Lama"))});
    test::processEvents(std::chrono::milliseconds(100));
    ASSERT_EQ(screen->transactions().size(), 1u);
    EXPECT_EQ(screen->transactions()[0].id, 21);
    EXPECT_EQ(screen->statusCounts().waiting, 1);

    // In order: a later load that answers first still wins over an earlier one answering after it.
    screen->selectBranch(0);
    screen->selectBranch(1);
    ASSERT_EQ(fetch.calls.size(), 4u);
    ControlledFetch::answer(fetch.calls[3], {});
    ControlledFetch::answer(fetch.calls[2], {saleOf(13, *branches[0].id, QStringLiteral("Lama"))});
    test::processEvents(std::chrono::milliseconds(100));
    EXPECT_FALSE(screen->isLoading());
    EXPECT_TRUE(screen->transactions().empty());
    EXPECT_EQ(screen->statusCounts(), OrderStatusCounts{});
}

// Holds every reading thread, so a reply's reading waits where it would run.
class BusyThreadPool {
public:
    BusyThreadPool()
    {
        for (int i = 0; i < threads(); ++i) ApiService::readingThreads()->start([this] { _release.acquire(); });
    }
    ~BusyThreadPool() { release(); }
    void release()
    {
        _release.release(threads() - _released);
        _released = threads();
        ApiService::readingThreads()->waitForDone();
    }
    static int threads() { return ApiService::readingThreads()->maxThreadCount(); }

private:
    QSemaphore _release;
    int _released = 0;
};

// A reply is read off the UI thread: while that waits, the window keeps answering; a page closed
// meanwhile ends its load cleanly, and of two overlapping loads the newer one applies.
TEST_F(HomeScreenTest, TheReadingRunsOffTheUiThreadAndTheNewestLoadApplies)
{
    SignedInState::writeOwnerSignIn(userId);
    {
        BusyThreadPool pool;
        QPointer<DashboardScreen> closing = new DashboardScreen(userId);
        window->clearAndPush(closing);
        // Every reply is in, yet the list waits for the pool.
        ASSERT_TRUE(waitFor([&] { return HttpTransport::inFlightCount() == 0 && closing->isLoading(); }));
        test::processEvents(std::chrono::milliseconds(50));
        EXPECT_TRUE(closing->isLoading());
        window->clearAndPush(new Page(QStringLiteral("Lain")));
        ASSERT_TRUE(waitFor([&] { return closing.isNull(); }));
        pool.release();
        test::processEvents(std::chrono::milliseconds(50));
        EXPECT_EQ(HttpTransport::inFlightCount(), 0);
    }

    // Showing the second branch, the first is picked while the second is still being read.
    DashboardScreen* screen = openHome();
    const auto branches = activeBranches();
    ASSERT_GE(branches.size(), 2u);
    const auto first = keepRecentSales(test::await(ApiService::getTransactionsByBranchId(*branches[0].id)));
    ASSERT_FALSE(first.empty());
    screen->selectBranch(1);
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading(); }));
    ASSERT_TRUE(screen->transactions().empty() || screen->transactions().front().id != first.front().id);
    BusyThreadPool pool;
    screen->selectBranch(1);
    screen->selectBranch(0);
    ASSERT_TRUE(waitFor([&] { return HttpTransport::inFlightCount() == 0; }));
    pool.release();
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading(); }));
    test::processEvents(std::chrono::milliseconds(50));
    ASSERT_EQ(screen->transactions().size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(screen->transactions()[i].id, first[i].id);
    EXPECT_EQ(cards()->transactionAt(0).id, first.front().id);
}

TEST_F(HomeScreenTest, AnEmptyBranchSaysSoAndAFailedReloadSaysSoAndKeepsTheList)
{
    ControlledFetch fetch;
    DashboardScreen* screen = openWithFetch(fetch);
    ASSERT_EQ(fetch.calls.size(), 1u);
    ControlledFetch::answer(fetch.calls[0], {});
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading() && find("emptyStateTitle"); }));
    EXPECT_EQ(labelText("emptyStateTitle"), QStringLiteral("Belum ada transaksi"));
    EXPECT_EQ(shownCards(), 0);
    EXPECT_EQ(labelText("transactionCountPill"), QStringLiteral("0 transaksi"));

    const int branch = fetch.calls[0].branchId;
    auto reload = [&](auto&& reply) {
        const std::size_t before = fetch.calls.size();
        click(find("dashboardRefresh"));
        ASSERT_TRUE(waitFor([&] { return fetch.calls.size() > before && screen->isLoading(); }));
        reply(fetch.calls.back());
        ASSERT_TRUE(waitFor([&] { return !screen->isLoading(); }));
    };
    reload([&](const ControlledFetch::Call& call) {
        ControlledFetch::answer(call, {saleOf(11, branch, QStringLiteral("Ani")),
                                       saleOf(12, branch, QStringLiteral("Budi"))});
    });
    ASSERT_EQ(shownCards(), 2);
    EXPECT_EQ(find("emptyStateTitle"), nullptr);

    // The back end fails: the red message says so, and the list and the counts of the last load stay.
    reload([](const ControlledFetch::Call& call) { ControlledFetch::fail(call); });
    EXPECT_EQ(screen->transactions().size(), 2u);
    EXPECT_EQ(shownCards(), 2);
    EXPECT_EQ(screen->statusCounts().waiting, 2);
    EXPECT_EQ(labelText("statusWaitingCount"), QStringLiteral("2"));
    ASSERT_NE(snackBar(), nullptr);
    EXPECT_EQ(snackBar()->kind(), SnackBar::Error);
    EXPECT_TRUE(snackBar()->text().startsWith(QStringLiteral("Gagal memuat transaksi: ")))
        << snackBar()->text().toStdString();

    // The message stands above the navigation: "Kasir", clicked where the window shows it while the
    // message is up, opens the cashier.
    QWidget* nav = find("bottomNav");
    EXPECT_FALSE(snackBar()->geometry().intersects(QRect(nav->mapTo(window.get(), QPoint(0, 0)), nav->size())));
    QWidget* kasir = find("navCashier");
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, kasir->mapTo(window.get(), kasir->rect().center()));
    EXPECT_EQ(screen->currentIndex(), 1);
}

// A refresh of the branch shown keeps its figures in sight while the back end takes its time, a
// small spinner standing in for the refresh button; another branch's load shows the loading page,
// since the figures in sight are not that branch's.
TEST_F(HomeScreenTest, ARefreshKeepsTheFiguresInSightWhileItsRequestIsHeld)
{
    DashboardScreen* screen = openHome();
    ASSERT_TRUE(waitFor([&] { return shownCards() > 0; }));
    const int cardsShown = shownCards();
    const QString waiting = labelText("statusWaitingCount");
    auto* tab = find<StateStack>("dashboardTab");
    auto* refresh = find("dashboardRefresh");
    auto* spinner = find("dashboardRefreshing");
    ASSERT_TRUE(tab && refresh && spinner);
    EXPECT_FALSE(spinner->isVisible());

    test::RawHttpServer server;
    test::RawHttpServer::Reply held;
    held.hold = true;
    server.setRoute("GET", "/api/api.php/transactions", held);
    server.setRoute("GET", "/api/api.php/branches", branchesReply(activeBranches()));
    setApiBaseAddress(server.baseAddress());
    test::RawHttpServer::Reply busy;
    busy.status = 503;
    busy.body = R"({"success":false,"message":"Server sibuk, coba lagi"})";

    click(refresh);
    ASSERT_TRUE(waitFor([&] { return server.heldCount() == 1; }));
    EXPECT_TRUE(screen->isLoading());
    EXPECT_EQ(tab->state(), StateStack::State::Content);
    EXPECT_TRUE(find("statusWaitingCount")->isVisible());
    EXPECT_EQ(labelText("statusWaitingCount"), waiting);
    EXPECT_EQ(shownCards(), cardsShown);
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_FALSE(refresh->isVisible());

    server.answerHeld(0, busy);
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading(); }));
    EXPECT_EQ(shownCards(), cardsShown);
    EXPECT_FALSE(spinner->isVisible());
    EXPECT_TRUE(refresh->isVisible());

    screen->selectBranch(1);
    ASSERT_TRUE(waitFor([&] { return server.heldCount() == 1; }));
    EXPECT_EQ(tab->state(), StateStack::State::Loading);
    server.answerHeld(0, busy);
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading(); }));
    setApiBaseAddress(backend->baseAddress());
}

TEST_F(HomeScreenTest, ALongCustomerNameEndsWithAnEllipsis)
{
    ControlledFetch fetch;
    openWithFetch(fetch);
    ASSERT_EQ(fetch.calls.size(), 1u);
    const QString longName =
        QStringLiteral("Rombongan Arisan Ibu-Ibu PKK Kelurahan Sukamaju Kecamatan Cibeunying Kidul").repeated(3);
    ControlledFetch::answer(fetch.calls[0], {saleOf(11, fetch.calls[0].branchId, longName),
                                             saleOf(12, fetch.calls[0].branchId, QStringLiteral("Ani"))});
    ASSERT_TRUE(waitFor([&] { return shownCards() == 2; }));
    // The delegate paints the name elided to its card; the whole name stays the row's text and tip.
    EXPECT_EQ(cardText(0, Qt::DisplayRole), longName);
    EXPECT_EQ(cardText(0, Qt::ToolTipRole), longName);
    const QRect first = cards()->visualRect(cards()->model()->index(0, 0));
    const QRect second = cards()->visualRect(cards()->model()->index(1, 0));
    EXPECT_EQ(first.height(), second.height()) << "a long name keeps its card one line high";
    EXPECT_LE(first.width(), cards()->viewport()->width());
}

// The screen is made over several event-loop turns after its first frame. Whatever a turn shows is
// whole: the dashboard appears with its cards and its list, and only once its load has ended. The
// load is answered at once, so it may end before the last part is made.
TEST_F(HomeScreenTest, TheDashboardAppearsWholeWhileItIsMadeOverSeveralTurns)
{
    SignedInState::writeOwnerSignIn(userId);
    auto* screen = new DashboardScreen(userId);
    screen->setTransactionFetch([](int branchId) -> QCoro::Task<std::vector<Transaction>> {
        std::vector<Transaction> sales;
        sales.push_back(saleOf(11, branchId, QStringLiteral("Ani")));
        co_return sales;
    });
    QStringList broken;
    QTimer eachTurn;
    eachTurn.setInterval(0);
    QObject::connect(&eachTurn, &QTimer::timeout, [&] {
        const QWidget* tab = find("dashboardTab");
        const bool shown = tab && tab->isVisible();
        const bool whole = find("quickActionsCard") && find("statusCard") && find("transactionSearch") && cards()
                           && cards()->count() == 1;
        if (shown && screen->isLoading()) broken << QStringLiteral("shown while loading");
        if ((shown || !screen->isLoading()) && !whole) broken << QStringLiteral("shown before it was whole");
        if (!shown && !find("homeFirstLoad")->isVisible()) broken << QStringLiteral("neither spinner nor dashboard");
    });
    window->clearAndPush(screen);
    eachTurn.start();
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading() && window->findChild<SettingsScreen*>(); }));
    eachTurn.stop();
    EXPECT_TRUE(broken.isEmpty()) << qPrintable(broken.join(QStringLiteral(", ")));
    EXPECT_TRUE(find("dashboardTab")->isVisible());
}

TEST_F(HomeScreenTest, ReloadsKeepTheTabScreens)
{
    DashboardScreen* screen = openHome();
    // The tab screens are made in the turns after the dashboard's parts, as the first load may end.
    ASSERT_TRUE(waitFor([&] { return window->findChild<CashierScreen*>() && window->findChild<CustomerScreen*>(); }));
    QPointer<CashierScreen> cashier = window->findChild<CashierScreen*>();
    QPointer<CustomerScreen> customers = window->findChild<CustomerScreen*>();
    EXPECT_EQ(cashier->loadCount(), 1);
    EXPECT_FALSE(cashier->isActive());

    click(find("navCashier"));
    EXPECT_EQ(screen->currentIndex(), 1);
    EXPECT_TRUE(cashier->isActive());
    EXPECT_EQ(cashier->loadCount(), 2);
    click(find("navCustomer"));
    EXPECT_FALSE(cashier->isActive());
    EXPECT_TRUE(customers->isTabVisible());
    EXPECT_EQ(customers->loadCount(), 2);

    click(find("navDashboard"));
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading(); }));
    test::await(screen->reloadTransactions());
    EXPECT_EQ(window->findChild<CashierScreen*>(), cashier.data());
    EXPECT_EQ(window->findChild<CustomerScreen*>(), customers.data());
    EXPECT_EQ(cashier->loadCount(), 2);

    // The quick action switches to the cashier tab without a reload of the list.
    click(find("quickCashier"));
    EXPECT_EQ(screen->currentIndex(), 1);
    EXPECT_FALSE(screen->isLoading());
}

TEST_F(HomeScreenTest, AnEmployeeWithoutKeysSeesLockedDashboardAndCashier)
{
    DashboardScreen* screen = openHome(QString(), 1, QStringLiteral("Staff"));
    EXPECT_NE(find("dashboardLocked"), nullptr);
    EXPECT_EQ(find("quickActionsCard"), nullptr);
    EXPECT_NE(find("cashierLocked"), nullptr);
    EXPECT_EQ(window->findChild<CashierScreen*>(), nullptr);
    EXPECT_FALSE(find("branchChip")->isVisible());
    click(find("navCustomer"));
    EXPECT_EQ(screen->currentIndex(), 2);
    EXPECT_NE(find("customerLocked"), nullptr);
    EXPECT_EQ(window->findChild<CustomerScreen*>(), nullptr) << "no customer list is loaded";
    click(find("navSettings"));
    EXPECT_EQ(screen->currentIndex(), 3);
    ASSERT_TRUE(waitFor([&] { return find("settingsReducedPage") != nullptr; }));
}

TEST_F(HomeScreenTest, QuickActionsAndTilesOpenTheirScreens)
{
    DashboardScreen* screen = openHome(QStringLiteral("dash_view,qa_table,qa_report,trx_view"), 1);
    EXPECT_EQ(find("quickCashier"), nullptr) << "qa_order without pos_access";
    EXPECT_EQ(find("quickFinance"), nullptr);
    ASSERT_GT(shownCards(), 0);
    EXPECT_TRUE(cardText(0, TransactionCardList::ProfitRole).isEmpty());
    const auto branches = activeBranches();

    // "Meja" follows the process-wide active branch even when the branch screen changed it.
    BranchProvider::activeBranchId = 999;
    click(find("quickTable"));
    ASSERT_NE(top<TableManagementScreen>(), nullptr);
    EXPECT_EQ(top<TableManagementScreen>()->branchId(), 999);
    window->pop();

    click(find("quickReport"));
    ASSERT_NE(top<ReportMenuScreen>(), nullptr);
    EXPECT_EQ(top<ReportMenuScreen>()->branch()->id, screen->selectedBranch()->id);
    window->pop();

    click(find("statusPreparing"));
    ASSERT_NE(top<OrderManagementScreen>(), nullptr);
    EXPECT_EQ(top<OrderManagementScreen>()->branchId(), *branches[0].id);
    EXPECT_EQ(top<OrderManagementScreen>()->initialTab(), 1);
    window->pop();
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading(); }));

    ASSERT_GT(shownCards(), 1);
    const int shownId = cards()->transactionAt(1).id.value_or(0);
    clickCard(1);
    ASSERT_TRUE(waitFor([&] { return top<TransactionDetailScreen>() != nullptr; }));
    EXPECT_EQ(top<TransactionDetailScreen>()->transaction().id, shownId);
}

TEST_F(HomeScreenTest, WithoutTrxViewACardOpensNothing)
{
    openHome(QStringLiteral("dash_view"), 1);
    ASSERT_GT(shownCards(), 0);
    clickCard(0);
    EXPECT_EQ(window->depth(), 1);
    EXPECT_TRUE(waitForSnack(QStringLiteral("Kamu tidak memiliki izin untuk melihat detail transaksi")));
}

// The branch list answers 503 without a message: the red message says what kind of failure it was,
// the tiles do nothing, and "Muat ulang" loads the branches again, then the sales of the first.
// Without branches there are no sales to show: the dashboard says what failed in place of its
// tiles and list (never zero orders and "Belum ada transaksi"), and "Coba lagi" loads again.
TEST_F(HomeScreenTest, AFailedBranchLoadSaysWhyAndRetryLoadsTheBranchesAgain)
{
    test::RawHttpServer server;
    test::RawHttpServer::Reply busy;
    busy.status = 503;
    busy.body = R"({"success":false,"data":null})";
    server.setRoute("GET", "/api/api.php/branches", busy);
    setApiBaseAddress(server.baseAddress());
    DashboardScreen* screen = openHome();
    EXPECT_FALSE(screen->selectedBranch());
    ASSERT_NE(find<QLabel>("loadFailureText"), nullptr);
    EXPECT_TRUE(find("loadFailureText")->isVisible());
    EXPECT_TRUE(labelText("loadFailureText").startsWith(QStringLiteral("Gagal memuat cabang: ")))
        << labelText("loadFailureText").toStdString();
    EXPECT_FALSE(find("statusWaiting")->isVisible());
    EXPECT_FALSE(find("transactionCountPill")->isVisible());
    EXPECT_FALSE(find("emptyStateTitle") && find("emptyStateTitle")->isVisible());
    EXPECT_FALSE(find("branchChip")->isVisible());

    setApiBaseAddress(backend->baseAddress());
    click(find("loadRetry"));
    ASSERT_TRUE(waitFor([&] { return screen->selectedBranch() && !screen->isLoading(); }));
    const auto branches = activeBranches();
    EXPECT_EQ(screen->branches().size(), branches.size());
    EXPECT_EQ(screen->selectedBranch()->id, branches.front().id);
    EXPECT_TRUE(find("branchChip")->isVisible());
    const auto expected = keepRecentSales(test::await(ApiService::getTransactionsByBranchId(*branches.front().id)));
    EXPECT_EQ(screen->transactions().size(), expected.size());
    EXPECT_GT(shownCards(), 0);
    EXPECT_FALSE(find("loadFailure")->isVisible());
}

// A refresh reads the branches again; a branch picked while that read runs stays picked, and of
// the sales loads that overlap only the newest applies.
TEST_F(HomeScreenTest, ARefreshKeepsTheBranchPickedMeanwhileAndTheNewestSalesApply)
{
    ControlledFetch fetch;
    DashboardScreen* screen = openWithFetch(fetch);
    const auto branches = activeBranches();
    ASSERT_GE(branches.size(), 2u);
    ControlledFetch::answer(fetch.calls[0], {saleOf(11, *branches[0].id, QStringLiteral("Pertama"))});
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading() && shownCards() == 1; }));

    test::RawHttpServer server;
    test::RawHttpServer::Reply held;
    held.hold = true;
    server.setRoute("GET", "/api/api.php/branches", held);
    setApiBaseAddress(server.baseAddress());
    click(find("dashboardRefresh"));
    ASSERT_TRUE(waitFor([&] { return server.heldCount() == 1; }));
    EXPECT_TRUE(screen->isLoading());

    screen->selectBranch(1);
    ASSERT_EQ(fetch.calls.size(), 2u);
    EXPECT_EQ(fetch.calls[1].branchId, *branches[1].id);
    server.answerHeld(0, branchesReply(branches));
    ASSERT_TRUE(waitFor([&] { return fetch.calls.size() == 3; }));
    EXPECT_EQ(fetch.calls[2].branchId, *branches[1].id);
    EXPECT_EQ(screen->selectedBranch()->id, branches[1].id);

    ControlledFetch::answer(fetch.calls[2], {saleOf(21, *branches[1].id, QStringLiteral("Baru"))});
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading(); }));
    ControlledFetch::answer(fetch.calls[1], {saleOf(12, *branches[1].id, QStringLiteral("Lama")),
                                             saleOf(13, *branches[1].id, QStringLiteral("Lama"))});
    test::processEvents(std::chrono::milliseconds(100));
    ASSERT_EQ(screen->transactions().size(), 1u);
    EXPECT_EQ(screen->transactions().front().customerName, QStringLiteral("Baru"));
    setApiBaseAddress(backend->baseAddress());
}

// The stored totalProfit is counted before the promotion and points; every screen shows the
// subtotal less the cost of goods of the lines still sold instead, so one sale has one profit.
TEST_F(HomeScreenTest, TheCardTheDetailAndBothReportsShowOneProfitPerSale)
{
    const auto branches = activeBranches();
    ASSERT_FALSE(branches.empty());
    const int branchId = *branches.front().id;
    const auto line = [](int menuItemId, const char* name, int quantity, double price, double hpp) {
        TransactionItem item;
        item.menuItemId = menuItemId;
        item.menuName = QString::fromUtf8(name);
        item.quantity = quantity;
        item.price = price;
        item.hpp = hpp;
        item.profit = (price - hpp) * quantity;
        return item;
    };
    const auto sale = [&](int id, const char* customer, double subtotal, double storedProfit,
                          std::vector<TransactionItem> items) {
        Transaction t = saleOf(id, branchId, QString::fromUtf8(customer), QStringLiteral("Selesai"));
        t.subtotal = subtotal;
        t.total = subtotal;
        t.totalProfit = storedProfit;
        t.items = std::move(items);
        return t;
    };
    // The detail's return rule makes the returned sales, as the return mode stores them.
    const auto returned = [](Transaction t, std::vector<int> chosen) {
        const ReturnPlan plan = planReturn(t, t.items, chosen);
        t.status = plan.after.status;
        t.subtotal = plan.after.subtotal;
        t.total = plan.after.total;
        t.totalProfit = plan.after.totalProfit;
        t.items = plan.linesAfter;
        return t;
    };
    const Transaction mixed = sale(5, "Retur", 35000, 19000,
                                   {line(1, "Es Teh", 3, 5000, 2000), line(2, "Nasi Goreng", 1, 20000, 12000)});
    struct Case {
        Transaction sale;
        double profit;
    };
    const std::vector<Case> cases{
        {sale(1, "Biasa", 10000, 6000, {line(1, "Es Teh", 2, 5000, 2000)}), 6000},
        // "Diskon Member 10%": 40.000 less 4.000; stored before the promotion.
        {sale(2, "Promo", 36000, 16000, {line(2, "Nasi Goreng", 2, 20000, 12000)}), 12000},
        // 5.000 of points spent.
        {sale(3, "Poin", 15000, 8000, {line(2, "Nasi Goreng", 1, 20000, 12000)}), 3000},
        // One Es Teh back: 30.000 less 2 × 2.000 and 12.000; the "[RETUR]" line costs nothing.
        {returned(mixed, {1, 0}), 14000},
        {returned(sale(6, "Full", 10000, 6000, {line(1, "Es Teh", 2, 5000, 2000)}), {2}), 0},
    };
    ASSERT_EQ(cases[3].sale.status, TransactionStatus::partlyReturned);
    ASSERT_EQ(cases[4].sale.status, TransactionStatus::fullyReturned);

    ControlledFetch fetch;
    DashboardScreen* screen = openWithFetch(fetch);
    std::vector<Transaction> all;
    for (const Case& c : cases) all.push_back(c.sale);
    ControlledFetch::answer(fetch.calls[0], all);
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading(); }));
    ASSERT_EQ(cards()->count(), static_cast<int>(cases.size()));

    const ReportPeriod today{PeriodKind::Daily, QDate::currentDate()};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sale.customerName.toStdString());
        int row = 0;
        while (row < cards()->count() && cards()->transactionAt(row).id != c.sale.id) ++row;
        ASSERT_LT(row, cards()->count());
        EXPECT_EQ(cardText(row, TransactionCardList::ProfitRole), formatProfitBadge(c.profit));
        EXPECT_EQ(saleProfit(c.sale), c.profit) << "the detail's sale";
        EXPECT_EQ(computeSalesReport({c.sale}, branchId, today).totalProfit, c.profit);
        EXPECT_EQ(computeProfitAndLoss({c.sale}).grossProfit, c.profit);
    }
}

// A sale, a return or a kitchen status change made on another page (or tab) shows on the dashboard
// when it is seen again: one reload, never while it is hidden, none for another branch's change.
TEST_F(HomeScreenTest, AChangeElsewhereReloadsTheDashboardOnceWhenItIsSeenAgain)
{
    DashboardScreen* screen = openHome();
    ASSERT_TRUE(screen->selectedBranch());
    const int branchId = *screen->selectedBranch()->id;
    int fetches = 0;
    screen->setTransactionFetch([&fetches](int branch) {
        ++fetches;
        return ApiService::getTransactionsByBranchId(branch, kRecentTransactionRows);
    });
    const auto settle = [] { test::processEvents(std::chrono::milliseconds(100)); };
    const auto shownSale = [screen](int id) -> const Transaction* {
        for (const Transaction& t : screen->transactions())
            if (t.id == id) return &t;
        return nullptr;
    };
    // Runs `write` with a page over the dashboard, then goes back; counts the loads that followed.
    const auto elsewhere = [&](const std::function<void()>& write) {
        window->push(new Page(QStringLiteral("Lain")));
        const int before = fetches;
        write();
        settle();
        EXPECT_EQ(fetches, before) << "nothing loads while the dashboard is hidden";
        window->pop();
        waitFor([&] { return fetches > before && !screen->isLoading(); }, 5000);
        settle();
        return fetches - before;
    };

    // A sale stored by a cashier elsewhere.
    const auto menu = test::await(ApiService::getMenuItemsByUserId(userId));
    ASSERT_FALSE(menu.empty());
    Transaction draft;
    draft.userId = userId;
    draft.branchId = branchId;
    draft.customerName = QStringLiteral("Baru Saja");
    draft.subtotal = draft.total = 20000;
    draft.paymentMethod = QStringLiteral("Tunai");
    draft.status = TransactionStatus::waiting;
    TransactionItem line;
    line.menuItemId = *menu.front().id;
    line.menuName = menu.front().name;
    line.quantity = 2;
    line.price = 10000;
    draft.items = {line};
    Transaction sale;
    const int waitingBefore = screen->statusCounts().waiting;
    EXPECT_EQ(elsewhere([&] {
                  sale = test::await(ApiService::createTransaction(draft));
                  SalesChanges::announce(branchId);
              }),
              1);
    ASSERT_NE(shownSale(*sale.id), nullptr);
    EXPECT_EQ(screen->statusCounts().waiting, waitingBefore + 1);

    // The kitchen board, opened from its tile: its own reload as it closes is the only one.
    const int preparingBefore = screen->statusCounts().preparing;
    click(find<QWidget>("statusWaiting"));
    auto* board = top<OrderManagementScreen>();
    ASSERT_NE(board, nullptr);
    ASSERT_TRUE(waitFor([board] { return board->hasLoaded() && !board->isLoading(); }));
    int row = 0;
    while (row < int(board->ordersInTab(0).size()) && board->ordersInTab(0)[row].id != sale.id) ++row;
    ASSERT_LT(row, int(board->ordersInTab(0).size()));
    QListView* list = board->listView(0);
    ASSERT_TRUE(waitFor([&] { return list->isVisible() && board->actionButtonRect(0, row).isValid(); }));
    const int before = fetches;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, board->actionButtonRect(0, row).center());
    ASSERT_TRUE(waitFor([&] {
        return board->ordersInTab(0).size() < std::size_t(row + 1) || board->ordersInTab(0)[row].id != sale.id;
    }));
    ASSERT_TRUE(waitFor([&] { return !board->isChanging(*sale.id); }));
    EXPECT_EQ(fetches, before);
    window->pop();
    ASSERT_TRUE(waitFor([&] { return fetches > before && !screen->isLoading(); }));
    settle();
    EXPECT_EQ(fetches, before + 1);
    EXPECT_EQ(screen->statusCounts().preparing, preparingBefore + 1);

    // A return through the detail's chain.
    EXPECT_EQ(elsewhere([&] {
                  const ReturnOutcome outcome = test::await(runReturn(*shownSale(*sale.id), {1}));
                  ASSERT_EQ(outcome.kind, ReturnOutcome::Kind::Done);
              }),
              1);
    ASSERT_NE(shownSale(*sale.id), nullptr);
    EXPECT_EQ(shownSale(*sale.id)->status, TransactionStatus::partlyReturned);
    EXPECT_EQ(shownSale(*sale.id)->total, 10000);

    // Another branch's change costs nothing.
    EXPECT_EQ(elsewhere([&] { SalesChanges::announce(branchId + 1000); }), 0);

    // Seen at once when the dashboard itself is showing.
    const int shown = fetches;
    SalesChanges::announce(branchId);
    ASSERT_TRUE(waitFor([&] { return fetches == shown + 1 && !screen->isLoading(); }));
    settle();
    EXPECT_EQ(fetches, shown + 1);
}

} // namespace

// The cards scroll only with the dashboard: a wheel over them once scrolled the list itself by one
// card, so that after the next sale its newest card stayed hidden above until the next scroll.
TEST_F(HomeScreenTest, ANewSalesCardShowsAtTheTopWithoutScrolling)
{
    ControlledFetch fetch;
    DashboardScreen* screen = openWithFetch(fetch);
    const int branch = fetch.calls[0].branchId;
    std::vector<Transaction> sales;
    for (int id = 3; id >= 1; --id) sales.push_back(saleOf(id, branch, QStringLiteral("Pelanggan %1").arg(id)));
    ControlledFetch::answer(fetch.calls[0], sales);
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading(); }));
    test::processEvents(std::chrono::milliseconds(50));

    const QPoint inside = cards()->visualRect(cards()->model()->index(1, 0)).center();
    QWheelEvent wheel(inside, cards()->viewport()->mapToGlobal(inside), {}, QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(cards()->viewport(), &wheel);
    EXPECT_EQ(cards()->visualRect(cards()->model()->index(0, 0)).top(), 0);

    sales.insert(sales.begin(), saleOf(4, branch, QStringLiteral("Baru")));
    screen->reloadTransactions();
    ASSERT_EQ(fetch.calls.size(), 2u);
    ControlledFetch::answer(fetch.calls[1], sales);
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading(); }));
    test::processEvents(std::chrono::milliseconds(50));
    EXPECT_EQ(cardText(0, Qt::DisplayRole), QStringLiteral("Baru"));
    const QRect newest = cards()->visualRect(cards()->model()->index(0, 0));
    EXPECT_EQ(newest.top(), 0);
    const QRect last = cards()->visualRect(cards()->model()->index(3, 0));
    EXPECT_TRUE(cards()->viewport()->rect().contains(last.adjusted(0, 0, 0, -8))) << "every card shows whole";
}
