// The sales report: its charts read from the Qt Charts objects by day, month and year, its ring's
// legend, and loads that overtake each other or fail.
#include "finance_fixture.h"

#include "modules/report_charts/chart_views.h"
#include "screens/finance/finance_widgets.h"
#include "screens/finance/sales_report_screen.h"
#include "support/module_guard.h"
#include "support/raw_http_server.h"

#include <QBarSet>
#include <QChart>
#include <QPieSeries>

namespace finance_test {
namespace {

class SalesReportTest : public FinanceFixture {
protected:
    // Pushes a new report screen for `where` and, when `wait` is set, waits until its first load
    // has ended; callers whose replies a held server must answer pass false so the load stays
    // open.
    SalesReportScreen* open(std::optional<Branch> where, bool wait = true)
    {
        auto* screen = new SalesReportScreen(userId, std::move(where));
        window->clearAndPush(screen);
        if (wait) {
            // EXPECT rather than ASSERT, because a helper that returns a value cannot ASSERT; a
            // timeout is recorded and the screen is still returned.
            EXPECT_TRUE(waitFor([screen] { return !screen->isLoading(); }));
        }
        return screen;
    }

    BarChartView* chart(const char* name) const { return find<BarChartView>(name); }
};

TEST_F(SalesReportTest, ChartsFollowTheDayTheMonthAndTheYear)
{
    const Branch main = branch("Pusat");
    const Branch south = branch("Selatan");
    const QDate today = QDate::currentDate();
    // Only the main branch's two sales count: 800.000 at 09:15 and 200.000 at 09:45 both fall in
    // hour 9, giving 1.000.000. The south branch's sale and the negative "Gaji" entry must stay
    // out of the totals and the bars.
    sale(main, "Cash", 800000, QDateTime(today, QTime(9, 15)), "Nasi Goreng (Pedas)", 3, 100000);
    sale(main, "Cash", 200000, QDateTime(today, QTime(9, 45)), "Es Teh", 1, 50000);
    sale(south, "Cash", 999000, QDateTime(today, QTime(10, 0)));
    entry(main, "Cash", "Gaji", -5000);

    SalesReportScreen* screen = open(main);
    EXPECT_EQ(find<FitLabel>("totalSalesAmount")->text(), "Rp 1.000.000");
    EXPECT_EQ(find<QLabel>("totalSalesCaption")->text(), "2 transaksi");
    // 65% of 1.000.000 is the 650.000 that the profit chart's hour-9 bar must show.
    EXPECT_EQ(find<QLabel>("totalProfitCaption")->text(), "65.0% margin");
    BarChartView* sales = chart("salesChart");
    // Daily view: one bar per hour, so index 9 holds both morning sales.
    ASSERT_EQ(sales->bars()->count(), 24);
    EXPECT_EQ(sales->bars()->at(9), 1000000);
    EXPECT_EQ(sales->bottomLabels(), (QStringList{"00", "06", "12", "18"}));
    EXPECT_EQ(sales->valueLabels(), (QStringList{"0", "313rb", "625rb", "938rb", "1.3jt"}));
    EXPECT_EQ(sales->barPixels(), 7);
    EXPECT_EQ(chart("profitChart")->bars()->at(9), 650000);

    // The ring and its legend: best sellers by quantity.
    auto* series = qobject_cast<QPieSeries*>(find<QChartView>("topItemsRing")->chart()->series().at(0));
    ASSERT_NE(series, nullptr);
    ASSERT_EQ(series->count(), 2);
    // Quantities 3 and 1 give the first slice 3 of 4, so its label reads 75%.
    EXPECT_EQ(series->slices().at(0)->label(), "75%");
    QStringList legend;
    for (auto* key : window->findChildren<QLabel*>(QStringLiteral("legendKey"))) legend.append(key->text());
    // The legend lists the item without its parenthesised part, with the best seller first.
    EXPECT_EQ(legend, (QStringList{"Nasi Goreng", "Es Teh"}));

    ASSERT_TRUE(reloaded(screen, [this] { click(find("periodChip_monthly")); }));
    // Monthly view: one bar per day of the month, with today's sales at index day - 1.
    EXPECT_EQ(sales->bars()->count(), today.daysInMonth());
    EXPECT_EQ(sales->bottomLabels().last(), QString::number(today.daysInMonth()));
    EXPECT_EQ(sales->bars()->at(today.day() - 1), 1000000);

    ASSERT_TRUE(reloaded(screen, [this] { click(find("periodChip_yearly")); }));
    // Yearly view: twelve monthly bars; index 7 is the eighth month.
    EXPECT_EQ(sales->bars()->count(), 12);
    EXPECT_EQ(sales->bottomLabels().at(7), "Agt");
    EXPECT_EQ(sales->barPixels(), 18);
}

TEST_F(SalesReportTest, WithoutTheChartsModuleEachChartsPlaceSaysSo)
{
    // While the guard lives, the chart module cannot be loaded; each chart's object name then
    // belongs to a label that carries the fallback text.
    test::WithoutModule noCharts(reportChartsModule, reportChartsFactorySymbol);
    const Branch main = branch("Pusat");
    sale(main, "Cash", 200000, QDateTime(QDate::currentDate(), QTime(9, 45)), "Es Teh", 1, 50000);
    open(main);
    EXPECT_EQ(find<FitLabel>("totalSalesAmount")->text(), "Rp 200.000");
    for (const char* name : {"salesChart", "profitChart", "topItemsRing"}) {
        auto* place = find<QLabel>(name);
        ASSERT_NE(place, nullptr) << name;
        EXPECT_EQ(place->text(), "Grafik tidak dapat ditampilkan") << name;
    }
}

TEST_F(SalesReportTest, WithoutABranchThePeriodsKeysStandAtZero)
{
    // Without a branch nothing is loaded: totals read zero, and the value axis keeps its 0 to 100
    // default.
    open(std::nullopt);
    EXPECT_EQ(find<FitLabel>("totalSalesAmount")->text(), "Rp 0");
    EXPECT_EQ(find<QLabel>("totalProfitCaption")->text(), "0% margin");
    EXPECT_EQ(chart("salesChart")->bars()->count(), 24);
    EXPECT_EQ(chart("salesChart")->valueLabels(), (QStringList{"0", "25", "50", "75", "100"}));
    EXPECT_FALSE(find("topItemsCard")->isVisible());
}

TEST_F(SalesReportTest, TheNewerPeriodsFiguresWinAndAFailedLoadOfAnotherPeriodClearsThem)
{
    test::RawHttpServer server;
    holdProtocolReads(server);
    setApiBaseAddress(server.baseAddress());
    Branch shop;
    shop.id = 1;
    shop.userId = userId;
    shop.name = QStringLiteral("Pusat");
    SalesReportScreen* screen = open(shop, false);
    const QDate today = screen->period().date;
    // The first load's request is held; "periodNext" then starts a second load, for the next day,
    // which is held too.
    ASSERT_TRUE(waitFor([&server] { return server.heldCount() == 1; }));
    click(find("periodNext"));
    ASSERT_TRUE(waitFor([&server] { return server.heldCount() == 2; }));

    test::RawHttpServer::Reply newer;
    newer.body = dayReply(today.addDays(1), 2000);
    // The newer load (held index 1) is answered first; the older reply, answered after it, must
    // not overwrite the newer figures.
    ASSERT_TRUE(reloaded(screen, [&] { server.answerHeld(1, newer); }));
    test::RawHttpServer::Reply older;
    older.body = dayReply(today, 9000);
    server.answerHeld(0, older);
    // Gives the stale reply time to arrive and be dropped before the totals are checked.
    test::processEvents(std::chrono::milliseconds(300));
    EXPECT_EQ(screen->report().totalSales, 2000);
    EXPECT_EQ(find<FitLabel>("totalSalesAmount")->text(), "Rp 2.000");

    click(find("periodNext"));
    ASSERT_TRUE(waitFor([&server] { return server.heldCount() == 1; }));
    test::RawHttpServer::Reply failure;
    failure.body = R"({"success":false,"data":null,"message":"basis data sibuk"})";
    // A failed load of the new period clears the figures to zero rather than leaving the previous
    // day's, and the back end's message appears in the snack bar.
    ASSERT_TRUE(reloaded(screen, [&] { server.answerHeld(0, failure); }));
    EXPECT_EQ(screen->report().totalSales, 0);
    EXPECT_EQ(find<FitLabel>("totalSalesAmount")->text(), "Rp 0");
    EXPECT_EQ(snackText(window.get()), "basis data sibuk");
}

} // namespace
} // namespace finance_test
