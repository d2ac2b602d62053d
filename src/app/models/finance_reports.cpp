/*
 * Computes the profit-and-loss and sales-report figures, either from transactions or from sums
 * added up elsewhere. computeProfitAndLoss walks the transactions once: every row that is not a
 * manual entry goes to turnover and sale profit, and manual entries go by sign into category
 * lists. The overload taking SalesSums folds those sums into one synthetic sale and reuses that
 * walk. A sales report starts from emptySalesReport's zeroed buckets, adds each sale into its
 * bucket and tallies menu quantities through MenuTallies, whose best() is the last call on a
 * tally. The remaining functions turn the figures into chart ticks, labels and percent texts.
 */
#include "models/finance_reports.h"

#include "models/cash_book.h"
#include "utils/format.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace {

// Adds to the category's running sum, or appends a new row at the end, so rows stay in the order
// each category was first met.
void addTo(std::vector<CategoryAmount>& amounts, const QString& category, double amount)
{
    // A handful of categories: a linear look-up beats hashing every row.
    for (CategoryAmount& entry : amounts) {
        if (entry.category == category) {
            entry.amount += amount;
            return;
        }
    }
    amounts.push_back({category, amount});
}

// These categories are skipped before the sign test, so they land in neither category list.
bool isBalanceOrTransfer(const QString& category)
{
    return category == QLatin1String("Penambahan Saldo") || category == QLatin1String("Pengurangan Saldo")
           || category == CashBook::transferIn || category == CashBook::transferOut;
}

// Manual income in these categories also counts toward gross profit; other manual income counts
// only toward total income.
bool isOtherIncome(const QString& category)
{
    return category == QLatin1String("Pemasukan Lain-lain") || category == QLatin1String("Cashback")
           || category == QLatin1String("Transaksi Lain-lain") || category == QLatin1String("Lain-lain")
           || category == QLatin1String("Penyewaan");
}

// Gives hour 0..23, day minus one or month minus one (the 5th of a month is bucket 4), matching
// the order of bucketKeys.
int bucketIndex(PeriodKind kind, const QDateTime& time)
{
    switch (kind) {
    case PeriodKind::Daily: return time.time().hour();
    case PeriodKind::Monthly: return time.date().day() - 1;
    case PeriodKind::Yearly: return time.date().month() - 1;
    }
    return 0;
}

// Quantities sold per menu key, in the order first met; the best five of them.
class MenuTallies {
public:
    void add(const QString& menuName, qint64 quantity)
    {
        // Names that differ only in their bracketed modifiers share one key, so "Kopi (Es)" and
        // "Kopi (Panas)" add to one "Kopi" tally.
        const QString key = menuKey(menuName);
        auto it = _index.constFind(key);
        if (it == _index.cend()) {
            // A new key's index is the current size, which is the slot the push_back below fills.
            it = _index.insert(key, _tally.size());
            _tally.push_back({key, 0});
        }
        _tally[*it].quantity += quantity;
    }
    std::vector<MenuTally> best()
    {
        // Net quantities of 0 or less, for example where returns outweigh sales, never rank.
        std::erase_if(_tally, [](const MenuTally& entry) { return entry.quantity <= 0; });
        // The stable sort keeps first-met order among equal quantities.
        std::stable_sort(_tally.begin(), _tally.end(),
                         [](const MenuTally& a, const MenuTally& b) { return a.quantity > b.quantity; });
        if (_tally.size() > 5) _tally.resize(5);
        // The list is moved out while _index keeps its positions, so best() is the last call on a
        // tally.
        return std::move(_tally);
    }

private:
    std::vector<MenuTally> _tally;
    QHash<QString, std::size_t> _index;
};

QString percentText(double percent, int decimals)
{
    // percentText(42.46, 1) gives "42.5%".
    return QString::number(percent, 'f', decimals) + QLatin1Char('%');
}

} // namespace

// ---- Profit and loss ------------------------------------------------------------------------

ProfitAndLoss computeProfitAndLoss(const std::vector<Transaction>& transactions)
{
    static const QString turnoverCategory = QStringLiteral("Omzet Kasir");
    ProfitAndLoss result;
    double manualIncome = 0, manualExpense = 0, salesProfit = 0, otherIncome = 0;
    for (const Transaction& transaction : transactions) {
        // Every transaction that is not a manual entry counts as a sale: its total goes to
        // turnover under "Omzet Kasir" and its profit goes to gross profit.
        if (!isManualKas(transaction)) {
            result.turnover += transaction.total;
            addTo(result.incomeByCategory, turnoverCategory, transaction.total);
            salesProfit += saleProfit(transaction);
            continue;
        }
        const QString& category = transaction.customerName;
        if (isBalanceOrTransfer(category)) continue;
        // A total of exactly 0 falls to the else branch and adds an expense row of 0 for its
        // category.
        if (transaction.total > 0) {
            manualIncome += transaction.total;
            addTo(result.incomeByCategory, category, transaction.total);
            if (isOtherIncome(category)) otherIncome += transaction.total;
        } else {
            // A stored -50000 adds 50000, so expense figures are positive.
            const double amount = std::fabs(transaction.total);
            manualExpense += amount;
            addTo(result.expenseByCategory, category, amount);
        }
    }
    // Example: turnover 100000, sale profit 30000, manual income 20000 of which Cashback 5000,
    // expenses 10000 give total income 120000, gross profit 35000 and net profit 25000.
    result.totalIncome = manualIncome + result.turnover;
    result.totalExpense = manualExpense;
    result.grossProfit = salesProfit + otherIncome;
    result.netProfit = result.grossProfit - manualExpense;
    return result;
}

ProfitAndLoss computeProfitAndLoss(std::vector<Transaction> named, const SalesSums& others)
{
    // Without other sales, the named list is used as it stands.
    if (others.count > 0) {
        // One sale standing for all of them: its total and its profit are theirs.
        Transaction sales;
        sales.id = others.newestId;
        sales.createdAt = others.newestAt.value_or(QDateTime());
        sales.total = others.total;
        sales.subtotal = others.subtotal;
        // A single line for menu item 1 keeps it from being a manual entry, and its hpp carries
        // the summed cost at quantity 1, so its profit comes out of others.subtotal and
        // others.cost.
        sales.items.push_back(TransactionItem{.menuItemId = 1, .quantity = 1, .hpp = others.cost});
        // True for rows that stand before the synthetic sale in a newest-first list: a later time,
        // or the same time and a higher id (a missing id counts as 0).
        const auto newer = [&sales](const Transaction& row) {
            if (row.createdAt != sales.createdAt) return row.createdAt > sales.createdAt;
            return row.id.value_or(0) > sales.id.value_or(0);
        };
        // In a newest-first list the rows for which newer holds form a prefix. Inserting after
        // that prefix puts "Omzet Kasir" at the place in incomeByCategory where the full list
        // would have put it.
        const auto at = std::find_if_not(named.begin(), named.end(), newer);
        named.insert(at, std::move(sales));
    }
    return computeProfitAndLoss(named);
}

std::vector<CategoryRow> categoryRows(const std::vector<CategoryAmount>& amounts)
{
    double total = 0;
    for (const CategoryAmount& entry : amounts) total += entry.amount;
    std::vector<CategoryRow> rows;
    rows.reserve(amounts.size());
    for (const CategoryAmount& entry : amounts) {
        // A 30000 row in a 120000 list gets 0.25 and "25.0%"; when the total is 0 or below, every
        // share is 0.
        const double share = total > 0 ? entry.amount / total : 0;
        rows.push_back({entry.category, entry.amount, share, percentText(share * 100, 1)});
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const CategoryRow& a, const CategoryRow& b) { return a.amount > b.amount; });
    return rows;
}

// ---- Sales report ---------------------------------------------------------------------------

QString formatSalesMoney(double amount)
{
    return QStringLiteral("Rp ") + formatThousands(amount, Rounding::Truncate);
}

QString formatNumberShort(double amount)
{
    // 1500000 gives "1.5jt" and 250400 gives "250rb" after rounding 250.4; negative amounts fail
    // both tests and print in full.
    if (amount >= 1000000) return QString::number(amount / 1000000, 'f', 1) + QStringLiteral("jt");
    if (amount >= 1000) return formatThousands(std::round(amount / 1000)) + QStringLiteral("rb");
    return formatThousands(amount, Rounding::Truncate);
}

QString menuKey(const QString& menuName)
{
    // "Es Teh (Besar) (Dingin)" gives "Es Teh": only the first bracket counts.
    const qsizetype bracket = menuName.indexOf(QLatin1Char('('));
    return bracket < 0 ? menuName : menuName.left(bracket).trimmed();
}

QString SalesReport::marginText() const
{
    // The negated test also catches a total of 0, a negative total and NaN. For example, 35000
    // profit on 100000 sales gives "35.0% margin".
    if (!(totalSales > 0)) return QStringLiteral("0% margin");
    return percentText(totalProfit / totalSales * 100, 1) + QStringLiteral(" margin");
}

QStringList bucketKeys(const ReportPeriod& period)
{
    QStringList keys;
    switch (period.kind) {
    case PeriodKind::Daily:
        // Zero-padded, so hour 5 reads "05".
        for (int hour = 0; hour < 24; ++hour) keys.append(QStringLiteral("%1").arg(hour, 2, 10, QLatin1Char('0')));
        break;
    case PeriodKind::Monthly:
        // One key per day of the period's month, 28 to 31 of them.
        for (int day = 1; day <= period.lastDay().day(); ++day) keys.append(QString::number(day));
        break;
    case PeriodKind::Yearly: keys = shortMonthNames(); break;
    }
    return keys;
}

SalesReport emptySalesReport(const ReportPeriod& period)
{
    SalesReport report;
    report.bucketKeys = bucketKeys(period);
    // Both vectors are sized to the key count, so the index bucketIndex gives addresses them
    // directly.
    report.salesByBucket.assign(report.bucketKeys.size(), 0);
    report.profitByBucket.assign(report.bucketKeys.size(), 0);
    return report;
}

SalesReport computeSalesReport(const std::vector<Transaction>& transactions, int branchId, const ReportPeriod& period)
{
    SalesReport report = emptySalesReport(period);
    const QDate first = period.firstDay();
    const QDate last = period.lastDay();
    MenuTallies tally;
    for (const Transaction& transaction : transactions) {
        // Rows of other branches, and transactions that isSale rejects, never enter any figure.
        if (transaction.branchId != branchId || !isSale(transaction)) continue;
        // Times arrive as local time, so the calendar day alone places a sale in [start, next start).
        const QDate day = transaction.createdAt.date();
        // Both ends of the period are included.
        if (day < first || day > last) continue;
        const double profit = saleProfit(transaction);
        ++report.saleCount;
        report.totalSales += transaction.total;
        report.totalProfit += profit;
        const int bucket = bucketIndex(period.kind, transaction.createdAt);
        report.salesByBucket[bucket] += transaction.total;
        report.profitByBucket[bucket] += profit;
        for (const TransactionItem& line : transaction.items)
            if (!isReturnLine(line)) tally.add(line.menuName, line.quantity);
    }
    report.bestSellers = tally.best();
    return report;
}

SalesReport salesReportFromSums(SalesReportSums sums, const ReportPeriod& period)
{
    SalesReport report = emptySalesReport(period);
    for (const SalesReportSums::Bucket& bucket : sums.buckets) {
        // Indices outside the key list are dropped: in a 30-day month the keys run 0..29, so index
        // 30 is ignored.
        if (bucket.index < 0 || bucket.index >= static_cast<int>(report.bucketKeys.size())) continue;
        // Profit per bucket is subtotal minus cost, the same as summing saleProfit over that
        // bucket's sales.
        const double profit = bucket.subtotal - bucket.cost;
        report.saleCount += bucket.count;
        report.totalSales += bucket.total;
        report.totalProfit += profit;
        report.salesByBucket[bucket.index] += bucket.total;
        report.profitByBucket[bucket.index] += profit;
    }
    // In the order a list newest first meets them, as computeSalesReport tallies.
    std::sort(sums.lines.begin(), sums.lines.end(), [](const SalesReportSums::Line& a, const SalesReportSums::Line& b) {
        // Later first appearance comes first; at the same time the higher sale id comes first, and
        // within one sale the lower line id does.
        if (a.firstAt != b.firstAt) return a.firstAt > b.firstAt;
        if (a.firstSale != b.firstSale) return a.firstSale > b.firstSale;
        return a.firstLine < b.firstLine;
    });
    MenuTallies tally;
    for (const SalesReportSums::Line& line : sums.lines) tally.add(line.menuName, line.quantity);
    report.bestSellers = tally.best();
    return report;
}

bool bucketLabelShown(PeriodKind kind, int index, int count)
{
    switch (kind) {
    case PeriodKind::Daily: return index % 6 == 0;
    // For 31 days this shows indices 0, 5, …, 30; for 30 days it shows 0, 5, …, 25 and the last
    // index, 29.
    case PeriodKind::Monthly: return index % 5 == 0 || index == count - 1;
    case PeriodKind::Yearly: return true;
    }
    return true;
}

BarAxis barAxis(const std::vector<double>& values)
{
    double top = 0, bottom = 0;
    for (const double value : values) {
        // Starting both at 0 keeps 0 inside the axis even when every value has the same sign.
        top = std::max(top, value);
        bottom = std::min(bottom, value);
    }
    BarAxis axis;
    // Example: values {400, -100} give upper 500, lower -125 and interval 125; the step runs from
    // -1, giving ticks -125, 0, 125, 250, 375 and 500.
    axis.upper = top > 0 ? top * 1.25 : 100;
    axis.lower = bottom < 0 ? bottom * 1.25 : 0;
    axis.interval = std::max(axis.upper, -axis.lower) / 4;
    // Falls back to 25 whenever the interval is not a positive number.
    if (!(axis.interval > 0)) axis.interval = 25;
    // Whole multiples of the interval, so that 0 is always a tick and no rounding error creeps in.
    const auto firstStep = static_cast<long long>(std::ceil(axis.lower / axis.interval - 1e-9));
    // The relative tolerance lets the last tick land on upper despite rounding in step × interval.
    for (long long step = firstStep; step * axis.interval <= axis.upper * (1 + 1e-12); ++step)
        axis.ticks.push_back(step * axis.interval);
    return axis;
}

QStringList ringShareTexts(const std::vector<MenuTally>& bestSellers)
{
    double sum = 0;
    for (const MenuTally& entry : bestSellers) sum += entry.quantity;
    QStringList texts;
    // Quantities {3, 1} give "75%" and "25%". Each share is rounded on its own, so the texts need
    // not add up to 100.
    for (const MenuTally& entry : bestSellers) texts.append(percentText(sum > 0 ? entry.quantity / sum * 100 : 0, 0));
    return texts;
}
