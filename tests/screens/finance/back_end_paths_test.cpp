// Every screen that reads a branch's sales shows the same figures and texts against the local back
// end, which narrows the lists and adds up the sums itself, and against one that answers only
// what the protocol defines (the client then reads the whole lists and does it all).
#include "models/cash_book.h"
#include "providers/branch_provider.h"
#include "screens/finance/cashbox_history_screen.h"
#include "screens/finance/finance_widgets.h"
#include "screens/finance/financial_history_screen.h"
#include "screens/finance/financial_report_screen.h"
#include "screens/finance/financial_screen.h"
#include "screens/finance/sales_report_screen.h"
#include "screens/home/home_screen.h"
#include "screens/home/transaction_card_list.h"
#include "services/api_config.h"
#include "services/api_service.h"
#include "support/await.h"
#include "support/gtest_print.h"
#include "support/local_backend.h"
#include "support/screen_hooks.h"
#include "support/temp_home.h"
#include "utils/signed_in_state.h"
#include "widgets/page_stack.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Polls with QTest::qWaitFor, processing events, for up to 20000 ms, and returns whether the
// condition finally held.
bool waitFor(const std::function<bool()>& condition)
{
    return QTest::qWaitFor(condition, 20000);
}

// What a person reads on a screen: every visible label, and every row's texts in every list.
QStringList screenTexts(QWidget* root)
{
    QStringList texts;
    for (QLabel* label : root->findChildren<QLabel*>())
        if (label->isVisibleTo(root)) texts << label->objectName() + QLatin1Char('=') + label->text();
    for (FitLabel* label : root->findChildren<FitLabel*>())
        if (label->isVisibleTo(root)) texts << label->objectName() + QLatin1Char('=') + label->text();
    for (QAbstractItemView* view : root->findChildren<QAbstractItemView*>()) {
        // Hidden views and views without a model add nothing.
        if (!view->isVisibleTo(root) || !view->model()) continue;
        const QAbstractItemModel* model = view->model();
        // Reads only column 0, under DisplayRole and UserRole+1 to UserRole+5.
        for (int row = 0; row < model->rowCount(); ++row)
            for (int role : {int(Qt::DisplayRole), Qt::UserRole + 1, Qt::UserRole + 2, Qt::UserRole + 3,
                             Qt::UserRole + 4, Qt::UserRole + 5})
                texts << view->objectName() + QLatin1Char(':') + model->index(row, 0).data(role).toString();
    }
    return texts;
}

// The same restaurant on both back ends, written by the same requests: two branches, three cash
// boxes, 110 sales over five days in every status (and 216 more in the second branch) (one returned in part, one in
// full), manual entries and transfers between cash boxes and between branches.
struct Restaurant {
    // After SetUpTestSuite this holds what the last build returned, the plain back end's. The
    // tests use it on both back ends.
    int userId = 0;
    Branch main;
    Branch east;
};

// Everything follows from the index. Example for index 12: price 12000+500·5 = 14500, quantity 1,
// method "Cash", status "Siap", plus two Es Teh. Subtotal is 14500+10000 = 24500, tax (even index)
// 2450, total 26950, profit 14700.
Transaction sale(int userId, const Branch& branch, int index, const QDateTime& at)
{
    // "Selesai" fills two of the five slots, so index % 5 of 3 or 4 both finish.
    static const char* const statuses[] = {"Menunggu", "Sedang Disiapkan", "Siap", "Selesai", "Selesai"};
    static const char* const methods[] = {"Cash", "QRIS", "Transfer Bank"};
    Transaction t;
    t.userId = userId;
    t.branchId = branch.id;
    // Only index 0, the main branch's oldest sale, gets this name. A home search for it must then
    // find nothing within the newest hundred rows.
    t.customerName = index == 0 ? QStringLiteral("Pak Lama") : QStringLiteral("Pelanggan %1").arg(index);
    t.paymentMethod = QString::fromLatin1(methods[index % 3]);
    t.status = QString::fromLatin1(statuses[index % 5]);
    t.createdAt = at;
    const double price = 12000 + 500 * (index % 7);
    t.items.push_back(TransactionItem{.menuItemId = 1 + index % 4,
                                      .menuName = QStringLiteral("Nasi Goreng (Pedas)"),
                                      .quantity = 1 + index % 3,
                                      .price = price,
                                      .hpp = price * 0.4});
    if (index % 4 == 0)
        t.items.push_back(TransactionItem{
            .menuItemId = 9, .menuName = QStringLiteral("Es Teh"), .quantity = 2, .price = 5000, .hpp = 1500});
    // Indices 5, 22, 39 and so on get a returned line. Its price is 0, so it adds its cost but
    // nothing to the subtotal.
    if (index % 17 == 5) {
        t.status = QStringLiteral("Dikembalikan Sebagian");
        t.items.push_back(TransactionItem{.menuItemId = 1 + index % 4,
                                          .menuName = QStringLiteral("[RETUR] Nasi Goreng (Pedas)"),
                                          .quantity = 1,
                                          .price = 0,
                                          .hpp = price * 0.4});
    }
    // Set after the partial-return status, so it would win if an index met both rules.
    if (index % 23 == 7) t.status = QStringLiteral("Full Retur");
    double subtotal = 0;
    for (const TransactionItem& line : t.items) subtotal += line.price * line.quantity;
    t.subtotal = subtotal;
    t.taxEnabled = index % 2 == 0;
    t.taxAmount = t.taxEnabled ? subtotal * 0.1 : 0;
    t.total = subtotal + t.taxAmount;
    // Profit is 60% of the subtotal, whatever the lines' hpp.
    t.totalProfit = subtotal * 0.6;
    return t;
}

// Each back end gets the same requests in the same order from the same now. Only then can the
// screens be compared text for text.
Restaurant buildRestaurant(const QDateTime& now)
{
    Restaurant r;
    User owner;
    owner.accountName = QStringLiteral("Pemilik");
    owner.email = QStringLiteral("paths@example.test");
    owner.password = QStringLiteral("rahasia123");
    owner.restaurantName = QStringLiteral("Warung");
    // The id returned by createUser owns everything else created here.
    r.userId = *test::await(ApiService::createUser(owner)).id;
    auto branch = [&](const char* name) {
        Branch b;
        b.userId = r.userId;
        b.name = QString::fromUtf8(name);
        return test::await(ApiService::createBranch(b));
    };
    r.main = branch("Pusat");
    r.east = branch("Timur");
    for (const char* name : {"Cash", "QRIS", "Transfer Bank"})
        test::await(ApiService::createPaymentMethod(Json{{"user_id", r.userId}, {"name", name}, {"is_active", 1}}));

    // The oldest first, so that ids grow with time as at a till; some forty minutes apart.
    for (int i = 0; i < 110; ++i)
        test::await(ApiService::createTransaction(sale(r.userId, r.main, i, now.addSecs(-(110 - i) * 2400))));
    // A busy cash box: more rows than one page of the cash-box history.
    for (int i = 0; i < 216; ++i) {
        // For i = 0, 216·3000 s = 7.5 days ago. The index is offset by 200, so names and cycles
        // differ from the main branch.
        Transaction t = sale(r.userId, r.east, i + 200, now.addSecs(-(216 - i) * 3000));
        // The first six sales keep methods[(i+200)%3], which gives Transfer Bank, Cash, QRIS,
        // Transfer Bank, Cash, QRIS. Two of them are Cash, so the east Cash box gets 210 sales.
        if (i >= 6) t.paymentMethod = QStringLiteral("Cash");
        test::await(ApiService::createTransaction(t));
    }
    // hoursAgo is turned into seconds before now. The line text is built from the category and the
    // note.
    auto entry = [&](const Branch& b, const char* cashbox, const char* category, double amount, int hoursAgo,
                     const char* note) {
        test::await(ApiService::createTransaction(buildEntry(
            {r.userId, *b.id, QString::fromUtf8(cashbox), QString::fromUtf8(category), amount,
             entryLineText(QString::fromUtf8(category), QString::fromUtf8(note)), now.addSecs(-hoursAgo * 3600)})));
    };
    entry(r.main, "Cash", "Penambahan Saldo", 500000, 90, "modal awal");
    entry(r.main, "Cash", "Gaji", -250000, 30, "Budi");
    entry(r.main, "QRIS", "Operasional", -45000, 20, "");
    entry(r.main, "Transfer Bank", "Pemasukan Lain-lain", 75000, 10, "sewa etalase");
    entry(r.main, "Cash", "Sewa Tempat", -300000, 5, ""); // not a manual category: a sale to some screens
    entry(r.east, "Cash", "Bahan Baku", -120000, 3, "sayur");
    // Moves 100000 from Cash to QRIS within the main branch, two hours ago. Both halves go to the
    // back end in one request.
    const TransferPair boxes = buildCashboxTransfer(r.userId, *r.main.id, QStringLiteral("Cash"),
                                                    QStringLiteral("QRIS"), 100000, {}, now.addSecs(-7200));
    test::await(ApiService::createCashTransfer(boxes.outgoing, boxes.incoming));
    // Moves 50000 from the main branch's Cash to the east branch's Cash, one hour ago.
    const TransferPair branches = buildBranchTransfer(r.userId, {*r.main.id, r.main.name, QStringLiteral("Cash")},
                                                      {*r.east.id, r.east.name, QStringLiteral("Cash")}, 50000,
                                                      QStringLiteral("setoran"), now.addSecs(-3600));
    test::await(ApiService::createCashTransfer(branches.outgoing, branches.incoming));
    return r;
}

class BackEndPaths : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Created before either back end.
        home = std::make_unique<test::TempHome>();
        narrowing = std::make_unique<test::LocalBackend>();
        // Started with "--protocol-only", so this back end answers only what the protocol defines.
        plain = std::make_unique<test::LocalBackend>(false, QStringList{QStringLiteral("--protocol-only")});
        // Taken once, so both restaurants get identical timestamps.
        const QDateTime now = QDateTime::currentDateTime();
        // The day of the main branch's newest sale: the daily report's day whatever the clock
        // says by the time it is read (a run just after midnight has no sale today).
        newestSaleDay = now.addSecs(-2400).date();
        for (test::LocalBackend* backend : {narrowing.get(), plain.get()}) {
            // Must come before each build, so each build's requests reach that back end.
            setApiBaseAddress(backend->baseAddress());
            restaurant = buildRestaurant(now);
        }
    }
    static void TearDownTestSuite()
    {
        // Clears the base address before the back ends are reset, then releases everything in the
        // reverse order of creation.
        setApiBaseAddress(QString());
        plain.reset();
        narrowing.reset();
        home.reset();
    }

    void SetUp() override
    {
        // A new, shown window for each test. TearDown destroys it before clearing BranchProvider.
        window = std::make_unique<PageStack>();
        window->resize(1000, 800);
        window->show();
    }
    void TearDown() override
    {
        window.reset();
        BranchProvider::clear();
    }

    // The screen `open` makes, shown until `ready` holds, read on each back end in turn.
    struct Both {
        QStringList narrowed;
        QStringList plain;
    };
    // For each back end in turn, narrowing first: switch the address, build a fresh screen, push
    // it, and wait until ready. It then runs act and collects the texts. A failed wait is only an
    // EXPECT, so the texts are still read.
    Both onBoth(const std::function<QWidget*()>& open, const std::function<bool(QWidget*)>& ready,
                const std::function<void(QWidget*)>& act = {})
    {
        Both texts;
        for (test::LocalBackend* backend : {narrowing.get(), plain.get()}) {
            setApiBaseAddress(backend->baseAddress());
            QWidget* screen = open();
            // The cast assumes every screen passed in is a Page.
            window->clearAndPush(static_cast<Page*>(screen));
            EXPECT_TRUE(waitFor([&] { return ready(screen); }));
            if (act) act(screen);
            // Replaced widgets gone and new ones shown, as at the next frame.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
            (backend == plain.get() ? texts.plain : texts.narrowed) = screenTexts(screen);
        }
        return texts;
    }

    // Shared by every test in the suite, HomeListPaths included, since it derives from this class.
    static inline std::unique_ptr<test::TempHome> home;
    static inline std::unique_ptr<test::LocalBackend> narrowing;
    static inline std::unique_ptr<test::LocalBackend> plain;
    static inline Restaurant restaurant;
    static inline QDate newestSaleDay;
    std::unique_ptr<PageStack> window;
};

TEST_F(BackEndPaths, TheFinanceHomeShowsTheSameSums)
{
    const Both both = onBoth([] { return new FinancialScreen(restaurant.userId); },
                             [](QWidget* s) { return !static_cast<FinancialScreen*>(s)->isLoading(); });
    ASSERT_FALSE(both.narrowed.isEmpty());
    EXPECT_EQ(both.narrowed, both.plain);
    // Checks that the sums are actually on screen and not only equal on both sides.
    EXPECT_TRUE(both.narrowed.join(QLatin1Char('\n')).contains(QStringLiteral("Rp ")));
}

TEST_F(BackEndPaths, TheCashboxHistoryShowsTheSameRowsWithAndWithoutARange)
{
    // No sale, entry or transfer in buildRestaurant uses "Kas Lama".
    for (const char* cashbox : {"Cash", "QRIS", "Kas Lama"}) {
        auto open = [cashbox] {
            return new CashboxHistoryScreen(restaurant.userId, *restaurant.main.id, QString::fromUtf8(cashbox));
        };
        auto ready = [](QWidget* s) { return !static_cast<CashboxHistoryScreen*>(s)->isLoading(); };
        const Both all = onBoth(open, ready);
        EXPECT_EQ(all.narrowed, all.plain) << cashbox;
        // Yesterday and the day before, whole days.
        const Both range = onBoth(open, ready, [](QWidget* s) {
            auto* screen = static_cast<CashboxHistoryScreen*>(s);
            bool finished = false;
            // Connected before the range is set, so a load that finishes quickly is not missed.
            QObject::connect(screen, &CashboxHistoryScreen::loadFinished, screen, [&finished] { finished = true; });
            const QDate today = QDate::currentDate();
            // The range covers the whole days before yesterday and yesterday, from today's date.
            hooks(screen)._setRange(DayRange{today.addDays(-2), today.addDays(-1)});
            EXPECT_TRUE(waitFor([&] { return finished; }));
        });
        EXPECT_EQ(range.narrowed, range.plain) << cashbox;
        // Makes sure the range really filtered something, so equal texts are not just two
        // unfiltered lists.
        EXPECT_NE(range.narrowed, all.narrowed) << cashbox << ": the range leaves rows out";
    }
}

TEST_F(BackEndPaths, ABusyCashboxArrivesPageByPageWithTheSameRowsAndSums)
{
    // One counter for both runs, so the expected 1 is the total of pageLoaded across both back
    // ends.
    int pages = 0;
    const Both both =
        onBoth([] { return new CashboxHistoryScreen(restaurant.userId, *restaurant.east.id, QStringLiteral("Cash")); },
               [](QWidget* s) { return !static_cast<CashboxHistoryScreen*>(s)->isLoading(); },
               [&](QWidget* s) {
                   auto* screen = static_cast<CashboxHistoryScreen*>(s);
                   QObject::connect(screen, &CashboxHistoryScreen::pageLoaded, screen, [&pages] { ++pages; });
                   auto* list = screen->findChild<QAbstractItemView*>();
                   ASSERT_NE(list, nullptr);
                   // Scrolled to the end until no more rows come.
                   while (list->model()->canFetchMore({})) {
                       const int before = pages;
                       list->scrollToBottom();
                       ASSERT_TRUE(waitFor([&] { return pages > before; }));
                   }
                   // 210 sales and 4 entries and transfer halves in this cash box.
                   EXPECT_EQ(screen->rows().size(), 214u);
               });
    EXPECT_EQ(pages, 1) << "the narrowed path reads 200 rows, then the 14 left";
    EXPECT_EQ(both.narrowed, both.plain);
}

TEST_F(BackEndPaths, TheFinancialHistoryListsTheSameEntries)
{
    // The two words and the empty string each open their own history.
    for (const char* word : {"pemasukan", "pengeluaran", ""}) {
        const Both both =
            onBoth([word] { return new FinancialHistoryScreen(restaurant.main, QString::fromUtf8(word)); },
                   [](QWidget* s) { return !static_cast<FinancialHistoryScreen*>(s)->isLoading(); });
        EXPECT_EQ(both.narrowed, both.plain) << word;
    }
}

TEST_F(BackEndPaths, TheReportsShowTheSameFigures)
{
    const Both financial = onBoth([] { return new FinancialReportScreen(restaurant.userId, restaurant.main); },
                                  [](QWidget* s) { return !static_cast<FinancialReportScreen*>(s)->isLoading(); });
    EXPECT_EQ(financial.narrowed, financial.plain);
    // Filled in the order onBoth runs: index 0 is the narrowing back end, index 1 the plain one.
    std::vector<SalesReport> reports;
    const Both sales = onBoth([] { return new SalesReportScreen(restaurant.userId, restaurant.main); },
                              [](QWidget* s) { return !static_cast<SalesReportScreen*>(s)->isLoading(); },
                              [&](QWidget* s) {
                                  auto* screen = static_cast<SalesReportScreen*>(s);
                                  // Uses the day computed at suite setup, not today, so a run just
                                  // after midnight still reports a day with sales.
                                  hooks(screen)._setPeriod(ReportPeriod{PeriodKind::Daily, newestSaleDay});
                                  EXPECT_TRUE(waitFor([screen] { return !screen->isLoading(); }));
                                  reports.push_back(screen->report());
                              });
    EXPECT_EQ(sales.narrowed, sales.plain);
    ASSERT_EQ(reports.size(), 2u);
    // Rules out two empty reports passing as equal.
    EXPECT_GT(reports[0].saleCount, 0);
    EXPECT_EQ(reports[0].saleCount, reports[1].saleCount);
    EXPECT_EQ(reports[0].salesByBucket, reports[1].salesByBucket);
    EXPECT_EQ(reports[0].profitByBucket, reports[1].profitByBucket);
    EXPECT_EQ(reports[0].bestSellers, reports[1].bestSellers);
}

// The home list looks at the newest hundred rows of the branch (cash-book entries among them, then
// left out) and shows fifty cards of what the search and the filters keep; the pill counts them all.
struct HomeCase {
    const char* name;
    const char* search;
    const char* status;
    int startDaysAgo; // -1: no date
    int endDaysAgo;
    // The list holds at most fifty cards.
    int cards;        // -1: whatever the list holds, at most 50
    const char* pill; // nullptr: whatever it counts
};

class HomeListPaths : public BackEndPaths, public ::testing::WithParamInterface<HomeCase> {};

TEST_P(HomeListPaths, ShowTheSameCards)
{
    const HomeCase c = GetParam();
    auto open = [] {
        SignedInState::writeOwnerSignIn(restaurant.userId);
        return new DashboardScreen(restaurant.userId);
    };
    auto ready = [](QWidget* s) { return !static_cast<DashboardScreen*>(s)->isLoading(); };
    QString pill;
    const Both both = onBoth(open, ready, [&](QWidget* s) {
        auto* screen = static_cast<DashboardScreen*>(s);
        TransactionFilter filter;
        filter.status = QString::fromUtf8(c.status);
        const QDate today = QDate::currentDate();
        if (c.startDaysAgo >= 0) filter.startDate = today.addDays(-c.startDaysAgo);
        if (c.endDaysAgo >= 0) filter.endDate = today.addDays(-c.endDaysAgo);
        screen->setFilter(filter);
        screen->findChild<QLineEdit*>(QStringLiteral("transactionSearch"))->setText(QString::fromUtf8(c.search));
        auto* cards = screen->findChild<TransactionCardList*>(QStringLiteral("transactionList"));
        // A hidden card list counts as zero cards shown.
        const int shown = cards->isVisibleTo(screen) ? cards->count() : 0;
        if (c.cards >= 0) {
            EXPECT_EQ(shown, c.cards) << c.name;
        }
        pill = screen->findChild<QLabel*>(QStringLiteral("transactionCountPill"))->text();
        if (c.pill) {
            EXPECT_EQ(pill, QString::fromUtf8(c.pill)) << c.name;
        }
    });
    EXPECT_EQ(both.narrowed, both.plain) << c.name;
}

// The names are built from the index because the descriptive names contain spaces, which gtest
// does not accept in test names.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, HomeListPaths,
    ::testing::Values(
        // The newest 100 rows hold seven cash-book entries and transfer halves: 93 sales, 50 shown.
        HomeCase{"all", "", "Semua", -1, -1, 50, "93 transaksi"},
        HomeCase{"the oldest sale is beyond the hundred rows", "Pak Lama", "Semua", -1, -1, 0, "0 transaksi"},
        HomeCase{"a printed number", "POS-000110", "Semua", -1, -1, 1, "1 transaksi"},
        HomeCase{"the stored number", "110", "Semua", -1, -1, 1, "1 transaksi"},
        HomeCase{"by status", "", "Siap", -1, -1, -1, nullptr}, HomeCase{"by dates", "", "Semua", 2, 1, -1, nullptr},
        HomeCase{"status and dates", "Pelanggan", "Selesai", 3, 0, -1, nullptr}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

} // namespace
