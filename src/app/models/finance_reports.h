#pragma once

// The two reports' figures, computed from the transactions of a period: profit and loss of a
// branch (sales and the cash book by category) and its sales (totals, buckets, best sellers).
//
// Every profit figure counts what the business gave away and leaves tax out: a sale contributes
// its subtotal (paid less tax, after promotion and points) minus the cost of goods of its lines.

#include "models/transaction.h"
#include "utils/report_period.h"

#include <QDateTime>
#include <QString>

#include <optional>

#include <vector>

// ---- Profit and loss ------------------------------------------------------------------------

struct CategoryAmount {
    QString category;
    double amount = 0;
    bool operator==(const CategoryAmount&) const = default;
};

struct ProfitAndLoss {
    double totalIncome = 0;  // turnover plus manual income
    double totalExpense = 0; // manual expense, positive
    double turnover = 0;     // "Omzet Kasir": what customers paid, tax included
    double grossProfit = 0;  // sale profit plus other income
    double netProfit = 0;    // gross profit less manual expense
    // In the order each category was first met; sales count under "Omzet Kasir".
    std::vector<CategoryAmount> incomeByCategory;
    std::vector<CategoryAmount> expenseByCategory;
};
// Deposits, withdrawals and transfers change no figure; an entry's sign, not its category, makes it
// income or expense (an entry of 0 is an expense of 0).
ProfitAndLoss computeProfitAndLoss(const std::vector<Transaction>& transactions);

// The sales of a period added up where they are stored: every transaction of the branch and
// period whose customer name is not one of the manual categories.
struct SalesSums {
    qint64 count = 0;
    double total = 0;
    double subtotal = 0;
    double cost = 0; // hpp × quantity of the lines that are not return lines
    // The first of them in a list newest first; none without any.
    std::optional<QDateTime> newestAt;
    std::optional<int> newestId;
};
// The same figures as from the whole period: `named` holds the period's transactions named by a
// manual category, newest first (entries, and the odd sale to a customer so named), `others` the
// sums of the rest, which stand in the list as one sale where their newest one stood.
ProfitAndLoss computeProfitAndLoss(std::vector<Transaction> named, const SalesSums& others);

struct CategoryRow {
    QString category;
    double amount = 0;
    double share = 0;  // of the card's total, 0 when that total is not above 0
    QString shareText; // "42.5%"
};
// Largest first; equal amounts keep the order first met.
std::vector<CategoryRow> categoryRows(const std::vector<CategoryAmount>& amounts);

// ---- Sales report ---------------------------------------------------------------------------

// The sales report's money: truncated, the minus after the symbol ("Rp -1.500").
QString formatSalesMoney(double amount);
// Value-axis labels: "1.5jt", "250rb", "999"; amounts below 1,000 (negative ones too) in full.
QString formatNumberShort(double amount);
// A sold line's name without its modifiers: the text before the first "(", trimmed; a name
// without "(" stays as it is.
QString menuKey(const QString& menuName);

struct MenuTally {
    QString key;
    qint64 quantity = 0; // a sum of 32-bit quantities: beyond what one line holds
    bool operator==(const MenuTally&) const = default;
};

struct SalesReport {
    qint64 saleCount = 0;
    double totalSales = 0;
    double totalProfit = 0;
    // Hours "00".."23", days "1"..N or months "Jan".."Des" of the period, with the sums per bucket.
    QStringList bucketKeys;
    std::vector<double> salesByBucket;
    std::vector<double> profitByBucket;
    // At most five, best first; equal quantities in the order first met.
    std::vector<MenuTally> bestSellers;

    // "35.0% margin"; "0% margin" without sales.
    QString marginText() const;
};
QStringList bucketKeys(const ReportPeriod& period);
// A report with the period's buckets at 0 and nothing else.
SalesReport emptySalesReport(const ReportPeriod& period);
// The branch's sales of the period (a transaction with a line that is not a sold menu item is no
// sale); return lines are not tallied, while the sale keeps its stored total.
SalesReport computeSalesReport(const std::vector<Transaction>& transactions, int branchId, const ReportPeriod& period);

// The same report added up where the sales are stored: per bucket the sales' count and sums, per
// line name (return lines left out) its quantity and the first place it stands in a list newest
// first (the sale's time and id, then the line's id).
struct SalesReportSums {
    struct Bucket {
        int index = 0;
        qint64 count = 0;
        double total = 0;
        double subtotal = 0;
        double cost = 0;
    };
    struct Line {
        QString menuName;
        qint64 quantity = 0;
        QDateTime firstAt;
        int firstSale = 0;
        int firstLine = 0;
    };
    std::vector<Bucket> buckets;
    std::vector<Line> lines;
};
SalesReport salesReportFromSums(SalesReportSums sums, const ReportPeriod& period);

// Which bottom labels a bar chart shows: every 6th hour, every 5th day and the last, every month.
bool bucketLabelShown(PeriodKind kind, int index, int count);

struct BarAxis {
    double lower = 0;
    double upper = 100;
    double interval = 25;
    // From the lowest multiple of the interval at or above `lower` up to `upper`, through 0.
    std::vector<double> ticks;
};
// Up to 1.25 × the largest value (100 when none is above 0); down to 1.25 × the lowest value when
// one is below 0, with an interval that keeps about four steps on the longer side.
BarAxis barAxis(const std::vector<double>& values);

// Each best seller's share of the shown quantities, whole percent: "75%".
QStringList ringShareTexts(const std::vector<MenuTally>& bestSellers);
