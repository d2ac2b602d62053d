// The financial report and the financial history it opens, against the local back end.
#include "finance_fixture.h"

#include "screens/finance/finance_widgets.h"
#include "screens/finance/financial_history_screen.h"
#include "screens/finance/financial_report_screen.h"
#include "screens/finance/report_period_bar.h"
#include "widgets/amount_field.h"
#include "support/screen_hooks.h"

#include <QComboBox>

namespace finance_test {
namespace {

// Fixture for the financial report tests: it opens the report screen on a branch, or on none, and
// reads label texts by object name.
class FinancialReport : public FinanceFixture {
protected:
    // Pushes the screen as the only page and blocks until its first load has finished. A load that
    // never finishes is recorded as a failure, but the screen is still returned so the test can go
    // on.
    FinancialReportScreen* open(std::optional<Branch> where)
    {
        auto* screen = new FinancialReportScreen(userId, std::move(where));
        window->clearAndPush(screen);
        EXPECT_TRUE(waitFor([screen] { return !screen->isLoading(); }));
        return screen;
    }

    QString text(const char* objectName) const
    {
        // Tries a FitLabel first and then a plain QLabel. A missing widget yields the text "<no
        // name>", so the comparison fails with the name in the message instead of dereferencing
        // null.
        if (auto* fit = find<FitLabel>(objectName)) return fit->text();
        if (auto* label = find<QLabel>(objectName)) return label->text();
        return QStringLiteral("<no %1>").arg(QString::fromUtf8(objectName));
    }
};

TEST_F(FinancialReport, ALossIsWordedForEachLayoutAtItsWidth)
{
    const Branch main = branch("Pusat");
    // Income of 50000 against expenses of 300000 and 0 gives 50000 − 300000 + 0 = −250000, the net
    // profit asserted below.
    entry(main, "Cash", "Lain-lain", 50000);
    entry(main, "Cash", "Gaji", -300000);
    entry(main, "Cash", "Operasional", -0.0);
    FinancialReportScreen* screen = open(main);
    EXPECT_EQ(screen->figures().netProfit, -250000);

    struct Width {
        int width;
        FinancialReportScreen::Layout layout;
    };
    // Each breakpoint is tested on both sides: 599 and 600 split phone from tablet, and 1023 and
    // 1024 split tablet from desktop.
    for (const Width w :
         {Width{599, FinancialReportScreen::Layout::Phone}, Width{600, FinancialReportScreen::Layout::Tablet},
          Width{1023, FinancialReportScreen::Layout::Tablet}, Width{1024, FinancialReportScreen::Layout::Desktop}}) {
        SCOPED_TRACE(w.width);
        window->resize(w.width, 800);
        // Lets the resize be handled before the layout and its labels are read.
        QApplication::processEvents();
        EXPECT_EQ(screen->layout(), w.layout);
        if (w.layout == FinancialReportScreen::Layout::Desktop) {
            // On desktop the loss is worded as a loss ("Rugi Bersih", "Merugi"). The amount shows
            // without a minus sign in every layout.
            EXPECT_EQ(text("metricNetTitle"), "Rugi Bersih");
            EXPECT_EQ(text("metricNetAmount"), "Rp 250.000");
            EXPECT_EQ(text("metricNetCaption"), "Merugi");
            EXPECT_EQ(text("sidebarNetLabel"), "Rugi Bersih");
            // Each layout's net-profit widgets are absent from the other layout, so at most one
            // set can match.
            EXPECT_EQ(find("labaBersih"), nullptr);
        } else {
            EXPECT_EQ(text("labaBersihTitle"), "Laba Bersih");
            EXPECT_EQ(text("labaBersihAmount"), "Rp 250.000");
            EXPECT_EQ(text("labaBersihCaption"), "Laba Anda Minus");
            // The gross figure is the income alone, 50000. The expenses do not reduce it.
            EXPECT_EQ(text("labaKotorAmount"), "Rp 50.000");
            EXPECT_EQ(find("metricNet"), nullptr);
        }
        // An entry of 0 is an expense of 0: the expense card shows it at 0.0%.
        auto* expenses = find("expenseCategoryCard");
        ASSERT_NE(expenses, nullptr);
        QStringList shares;
        for (auto* share : expenses->findChildren<QLabel*>(QStringLiteral("categoryShare")))
            shares.append(share->text());
        // Gaji holds 300000 of the 300000 expense, which is 100.0%. The zero entry holds 0.0%. The
        // income category Lain-lain is not in this card.
        EXPECT_EQ(shares, (QStringList{"100.0%", "0.0%"}));
    }
}

TEST_F(FinancialReport, WithoutABranchNothingIsFetchedAndTheCardsDoNothing)
{
    // With no branch, the income card shows Rp 0, no category card is built, and a click on the
    // history card pushes nothing.
    FinancialReportScreen* screen = open(std::nullopt);
    EXPECT_EQ(text("historyIncomeCardAmount"), "Rp 0");
    EXPECT_EQ(find("incomeCategoryCard"), nullptr);
    click(find("historyIncomeCard"));
    EXPECT_EQ(window->top(), screen);
}

TEST_F(FinancialReport, TheExpenseCardOpensItsHistoryWhereEditsReloadTheReportOnReturn)
{
    const Branch main = branch("Pusat");
    const QDate today = QDate::currentDate();
    // The day before the first of this month, at 23:59:59, is the last second of last month. For
    // example, on the 15th of March it is the end of February.
    const QDateTime lastMoment(QDate(today.year(), today.month(), 1).addDays(-1), QTime(23, 59, 59));
    // The extra value "Budi" is what the lowercase search "budi" below finds. The listed name
    // stays "Gaji".
    entry(main, "Cash", "Gaji", -40000, QDateTime::currentDateTime(), "Budi");
    entry(main, "Cash", "Cashback", 20000);
    entry(main, "Cash", "Operasional", -5000, lastMoment);
    // The sale counts in the report's income but is not an entry, so the history never lists it.
    sale(main, "Cash", 90000);
    FinancialReportScreen* screen = open(main);
    // The card object names used below belong to the tablet layout at the fixture's window size.
    ASSERT_EQ(screen->layout(), FinancialReportScreen::Layout::Tablet);
    // Only this month's 40000 counts. The 5000 stamped at last month's last second is left out.
    EXPECT_EQ(text("historyExpenseCardAmount"), "Rp 40.000");

    click(find("historyExpenseCard"));
    auto* history = qobject_cast<FinancialHistoryScreen*>(window->top());
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(waitFor([history] { return !history->isLoading(); }));
    EXPECT_EQ(history->title(), "Riwayat Pengeluaran");
    EXPECT_FALSE(history->findChild<QWidget*>(QStringLiteral("incomeChip"))->isVisible());
    ASSERT_EQ(history->listed().size(), 1u) << "this month's expense only; the sale is no entry";
    EXPECT_EQ(history->listed()[0].customerName, "Gaji");

    // Widening the filter to all types renames the title and adds the Cashback income, giving 2
    // listed rows.
    hooks(history)._setTypeFilter(TypeFilter::All);
    EXPECT_EQ(history->title(), "Riwayat Keuangan");
    EXPECT_EQ(history->listed().size(), 2u);
    history->findChild<QLineEdit*>(QStringLiteral("historySearch"))->setText(QStringLiteral("budi"));
    EXPECT_EQ(history->listed().size(), 1u);
    history->findChild<QLineEdit*>(QStringLiteral("historySearch"))->setText(QStringLiteral("tidak ada"));
    EXPECT_TRUE(history->listed().empty());
    EXPECT_TRUE(history->findChild<QWidget*>(QStringLiteral("historyEmpty"))->isVisible());
    // The search is cleared before paging, so the month change is not hidden by the text filter.
    history->findChild<QLineEdit*>(QStringLiteral("historySearch"))->clear();
    // Last month's last second belongs to last month only.
    click(history->findChild<QWidget*>(QStringLiteral("periodPrevious")));
    ASSERT_EQ(history->listed().size(), 1u);
    EXPECT_EQ(history->listed()[0].customerName, "Operasional");
    // Returns to the current month so that Cashback is listed again for the edit below.
    click(history->findChild<QWidget*>(QStringLiteral("periodNext")));

    // A cashback the edit lists do not offer stays a cashback.
    const Transaction cashback = [history] {
        // Falls back to a default Transaction when Cashback is not listed. The combo check below
        // would then fail.
        for (const Transaction& t : history->listed())
            if (t.customerName == "Cashback") return t;
        return Transaction{};
    }();
    hooks(history)._showEditTransactionSheet(cashback);
    ASSERT_TRUE(waitFor([this] { return inSheet("entrySheet") != nullptr; }));
    EXPECT_EQ(inSheet<QComboBox>("entryCategory")->currentText(), "Cashback");
    // Raises the cashback from 20000 to 30000.
    inSheet<AmountField>("entryAmount")->setText(QStringLiteral("30000"));
    ASSERT_TRUE(reloaded(history, [this] { click(inSheet("entrySave")); }));

    // Closing the history must trigger one reload of the report underneath it.
    ASSERT_TRUE(reloaded(screen, [history] { history->close(); }));
    // 90000 from the sale plus the edited cashback of 30000 gives 120000. Last month's expense is
    // outside the period.
    EXPECT_EQ(screen->figures().totalIncome, 120000);
    EXPECT_EQ(screen->figures().grossProfit, 120000);
}

} // namespace
} // namespace finance_test
