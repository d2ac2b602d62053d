// The sums the local back end adds up in one pass equal what the application works out from the
// full read, on sales chosen where such a pass goes wrong: sales of one second, a name twice in one
// sale, equal quantities, a sale that stops counting at its last line, returns and transfers.
#include "models/cash_book.h"
#include "models/finance_reports.h"
#include "services/api_config.h"
#include "services/api_service.h"
#include "support/await.h"
#include "support/gtest_print.h"
#include "support/local_backend.h"
#include "utils/report_period.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

struct Line {
    int menuItemId;
    const char* name;
    int quantity;
    double hpp;
};

class SumsReads : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        backend = std::make_unique<test::LocalBackend>();
        setApiBaseAddress(backend->baseAddress());
        User owner;
        owner.accountName = QStringLiteral("Pemilik");
        owner.email = QStringLiteral("sums@example.test");
        owner.password = QStringLiteral("rahasia123");
        owner.restaurantName = QStringLiteral("Warung");
        userId = *test::await(ApiService::createUser(owner)).id;
        for (const char* name : {"Pusat", "Timur"}) {
            Branch b;
            b.userId = userId;
            b.name = QString::fromUtf8(name);
            branches.push_back(*test::await(ApiService::createBranch(b)).id);
        }
        // Yesterday at noon, so that the day, its month and its year hold every sale below.
        const QDateTime noon(QDate::currentDate().addDays(-1), QTime(12, 0));
        const int main = branches[0];
        // Kopi and Teh end with 3 each, Es with 3 too but met last: in a list newest first the
        // newer of the two 12:00 sales comes first, and in it Kopi's first line before Teh's.
        sale(main, "Cash", noon, 30000, {{1, "Teh", 2, 4000}, {2, "Kopi", 1, 6000}});
        sale(main, "QRIS", noon, 42000, {{2, "Kopi", 1, 6000}, {1, "Teh", 1, 4000}, {2, "Kopi", 1, 6000}});
        sale(main, "Cash", noon.addSecs(-3600), 27000, {{3, "Es", 3, 2000}});
        // Newer still, but with a line for no menu item: no sale, so its Teh is not met first.
        sale(main, "Cash", noon.addSecs(1), 8000, {{1, "Teh", 5, 4000}, {0, "Biaya kirim", 1, 0}});
        // A return line neither counts nor costs; the sale keeps its stored total.
        sale(main, "Transfer Bank", noon.addSecs(-7200), 15500,
             {{4, "Roti (Keju)", 2, 3000}, {4, "[RETUR] Roti (Keju)", 1, 3000}});
        sale(main, "Cash", noon.addSecs(-60), 0, {{5, "Air", 1, 500}});
        // A transfer half that sells something is income; the plain transfer halves are not. Its
        // Kue ties with Air but is met after it, so sixth: out of the five.
        sale(main, "QRIS", noon.addSecs(-120), 12500, {{6, "Kue", 1, 6000}}, "Mutasi Masuk");
        const TransferPair moved = buildCashboxTransfer(userId, main, QStringLiteral("Cash"), QStringLiteral("QRIS"),
                                                        25000, {}, noon.addSecs(-30));
        test::await(ApiService::createCashTransfer(moved.outgoing, moved.incoming));
        for (const auto& [category, amount] : {std::pair{"Gaji", -40000.0}, std::pair{"Pemasukan Lain-lain", 7500.0}})
            test::await(ApiService::createTransaction(
                buildEntry({userId, main, QStringLiteral("Cash"), QString::fromUtf8(category), amount,
                            QString::fromUtf8(category), noon.addSecs(-600)})));
        sale(branches[1], "Cash", noon, 99000, {{1, "Teh", 9, 4000}});
    }
    static void TearDownTestSuite()
    {
        setApiBaseAddress(QString());
        backend.reset();
    }

    static void sale(int branch, const char* method, const QDateTime& at, double total, std::vector<Line> lines,
                     const char* customer = "Tamu")
    {
        Transaction t;
        t.userId = userId;
        t.branchId = branch;
        t.customerName = QString::fromUtf8(customer);
        t.paymentMethod = QString::fromUtf8(method);
        t.status = QStringLiteral("Selesai");
        t.createdAt = at;
        for (const Line& line : lines) {
            t.items.push_back(TransactionItem{.menuItemId = line.menuItemId,
                                              .menuName = QString::fromUtf8(line.name),
                                              .quantity = line.quantity,
                                              .price = line.hpp * 2,
                                              .hpp = line.hpp});
            t.subtotal += line.hpp * 2 * line.quantity;
        }
        t.total = total;
        test::await(ApiService::createTransaction(t));
    }

    static inline std::unique_ptr<test::LocalBackend> backend;
    static inline int userId = 0;
    static inline std::vector<int> branches;
};

TEST_F(SumsReads, TheSalesReportOfEachPeriodKind)
{
    const QDate day = QDate::currentDate().addDays(-1);
    for (const PeriodKind kind : {PeriodKind::Daily, PeriodKind::Monthly, PeriodKind::Yearly}) {
        const ReportPeriod period{kind, day};
        std::optional<SalesReportSums> sums = test::await(ApiService::getSalesReportSums(branches[0], period));
        ASSERT_TRUE(sums.has_value());
        const SalesReport fromSums = salesReportFromSums(std::move(*sums), period);
        const SalesReport fromRows = computeSalesReport(
            test::await(ApiService::getTransactionsByDateRange(userId, period.wireStart(), period.wireEnd())),
            branches[0], period);
        EXPECT_EQ(fromSums.saleCount, 6);
        EXPECT_EQ(fromSums.saleCount, fromRows.saleCount);
        EXPECT_EQ(fromSums.totalSales, fromRows.totalSales);
        EXPECT_EQ(fromSums.totalProfit, fromRows.totalProfit);
        EXPECT_EQ(fromSums.salesByBucket, fromRows.salesByBucket);
        EXPECT_EQ(fromSums.profitByBucket, fromRows.profitByBucket);
        const std::vector<MenuTally> best{{QStringLiteral("Kopi"), 3},
                                          {QStringLiteral("Teh"), 3},
                                          {QStringLiteral("Es"), 3},
                                          {QStringLiteral("Roti"), 2},
                                          {QStringLiteral("Air"), 1}};
        EXPECT_EQ(fromRows.bestSellers, best);
        EXPECT_EQ(fromSums.bestSellers, fromRows.bestSellers);
    }
}

TEST_F(SumsReads, TheFinancialReportOfTheYear)
{
    const ReportPeriod year{PeriodKind::Yearly, QDate::currentDate().addDays(-1)};
    const auto sales = test::await(
        ApiService::getSalesSums(branches[0], year.wireStart(), year.wireEnd(), manualCategories()));
    ASSERT_TRUE(sales.has_value());
    ApiService::BranchNarrowing named;
    named.customerNames = manualCategories();
    named.start = year.wireStart();
    named.end = year.wireEnd();
    const ProfitAndLoss fromSums =
        computeProfitAndLoss(test::await(ApiService::getBranchTransactions(branches[0], std::move(named))), *sales);
    const ProfitAndLoss fromRows = computeProfitAndLoss(
        test::await(ApiService::getTransactionsByBranchAndDateRange(branches[0], year.wireStart(), year.wireEnd())));
    EXPECT_EQ(fromSums.turnover, fromRows.turnover);
    EXPECT_EQ(fromSums.grossProfit, fromRows.grossProfit);
    EXPECT_EQ(fromSums.netProfit, fromRows.netProfit);
    EXPECT_EQ(fromSums.incomeByCategory, fromRows.incomeByCategory);
    EXPECT_EQ(fromSums.expenseByCategory, fromRows.expenseByCategory);
}

// One line name sold 2,000,000,000 at a time, twice: its sum passes 32 bits, and both the sums and
// the rows carry it whole (it once broke the report).
TEST_F(SumsReads, QuantitiesThatAddUpBeyond32BitsReadWhole)
{
    Branch store;
    store.userId = userId;
    store.name = QStringLiteral("Gudang");
    const int branch = *test::await(ApiService::createBranch(store)).id;
    const QDateTime at(QDate::currentDate().addDays(-1), QTime(9, 0));
    for (int i = 0; i < 2; ++i) sale(branch, "Cash", at.addSecs(i), 4e9, {{9, "Es Teh (Manis)", 2'000'000'000, 1}});
    const ReportPeriod period{PeriodKind::Daily, at.date()};
    std::optional<SalesReportSums> sums = test::await(ApiService::getSalesReportSums(branch, period));
    ASSERT_TRUE(sums.has_value());
    const SalesReport fromSums = salesReportFromSums(std::move(*sums), period);
    const SalesReport fromRows = computeSalesReport(
        test::await(ApiService::getTransactionsByDateRange(userId, period.wireStart(), period.wireEnd())), branch,
        period);
    const std::vector<MenuTally> best{{QStringLiteral("Es Teh"), 4'000'000'000}};
    EXPECT_EQ(fromSums.bestSellers, best);
    EXPECT_EQ(fromRows.bestSellers, best);
    EXPECT_EQ(fromSums.totalSales, 8e9);
    EXPECT_EQ(fromSums.saleCount, 2);
}

// All time (each cash box's index ranges) and a period (the rows themselves) add up alike.
TEST_F(SumsReads, TheCashBoxSumsAllTimeAndOverAPeriod)
{
    const QDate day = QDate::currentDate().addDays(-1);
    for (const bool period : {false, true})
        for (const char* method : {"", "Cash", "QRIS", "Transfer Bank", "E-Wallet"}) {
            ApiService::BranchNarrowing narrowing;
            if (*method) narrowing.paymentMethod = QString::fromUtf8(method);
            if (period) {
                narrowing.start = QDateTime(day, QTime(11, 0));
                narrowing.end = QDateTime(day, QTime(12, 0));
            }
            const auto sums = test::await(ApiService::getBranchSums(branches[0], narrowing));
            ASSERT_TRUE(sums.has_value());
            std::vector<Transaction> rows = test::await(ApiService::getTransactionsByBranchId(branches[0]));
            std::erase_if(rows, [&](const Transaction& t) {
                return (*method && t.paymentMethod != QString::fromUtf8(method))
                       || (period && (t.createdAt < *narrowing.start || t.createdAt > *narrowing.end));
            });
            BranchSums expected = branchSums(rows);
            // The back end lists the cash boxes by name, the application as first met.
            std::sort(expected.byPaymentMethod.begin(), expected.byPaymentMethod.end(),
                      [](const auto& a, const auto& b) { return a.paymentMethod < b.paymentMethod; });
            SCOPED_TRACE(std::string(method) + (period ? " in the hour" : " all time"));
            EXPECT_EQ(sums->sums.balance, expected.sums.balance);
            EXPECT_EQ(sums->sums.income, expected.sums.income);
            EXPECT_EQ(sums->sums.expense, expected.sums.expense);
            ASSERT_EQ(sums->byPaymentMethod.size(), expected.byPaymentMethod.size());
            for (std::size_t i = 0; i < expected.byPaymentMethod.size(); ++i) {
                EXPECT_EQ(sums->byPaymentMethod[i].paymentMethod, expected.byPaymentMethod[i].paymentMethod);
                EXPECT_EQ(sums->byPaymentMethod[i].total, expected.byPaymentMethod[i].total);
            }
        }
}

} // namespace
