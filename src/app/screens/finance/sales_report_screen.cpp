/*
 * Shows one branch's sales and profit totals over a period, two bar charts and a best-sellers ring
 * with its legend. The period bar's changes reach _setPeriod, which starts _loadTransactions; each
 * load takes a new generation from _loads and drops its result if a newer load started or the page
 * was closed. _render draws everything from the state fields (_isLoading, _failure, _hasFigures,
 * _report, _shownPeriod) and runs after every change. The charts are made after the first frame; a
 * report that arrives before them waits in _reportWaits until _makeCharts shows it, and
 * loadFinished is emitted only once a report is drawn into charts.
 */
#include "screens/finance/sales_report_screen.h"

#include "screens/finance/finance_widgets.h"
#include "screens/finance/report_charts.h"
#include "screens/finance/report_period_bar.h"
#include "services/api_service.h"
#include "utils/errors.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/state_stack.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

// _report starts as an empty report of the first period, so _render has figures to set before any
// load ends. The branch chip is added here only when the branch is already known; otherwise the
// load adds it.
SalesReportScreen::SalesReportScreen(int userId, std::optional<Branch> branch, QWidget* parent)
    : Page(QStringLiteral("Laporan Penjualan"), parent), _userId(userId),
      _branch(std::move(branch)), _period{periodOptions(PeriodScreen::SalesReport).initialKind, QDate::currentDate()},
      _shownPeriod(_period), _report(emptySalesReport(_period))
{
    setObjectName(QStringLiteral("salesReportScreen"));
    if (_branch) addAppBarAction(branchChip(_branch->name, 160, this));
    addRefreshAction(this, [this] { _loadTransactions(); });

    QWidget* background = financeBody(this);
    auto* outer = new QVBoxLayout(background);
    outer->setContentsMargins(0, 0, 0, 0);
    ScrollColumn* scroll = verticalColumn(background, {.margins = {16, 16, 16, 24}, .spacing = 14});
    QWidget* holder = scroll->content();
    QVBoxLayout* column = scroll->column();
    _periodBar = new ReportPeriodBar(PeriodScreen::SalesReport, ReportPeriodBar::Arrangement::Stacked, holder);
    connect(_periodBar, &ReportPeriodBar::periodChanged, this, &SalesReportScreen::_setPeriod);
    column->addWidget(_periodBar);
    _summary = _buildSummaryCards();
    column->addWidget(_summary);

    _views = new StateStack(holder, QStringLiteral("reportLoading"));
    _views->setSeeThrough();
    QWidget* views = _views;
    _charts = new QWidget(views);
    _views->setPage(StateStack::State::Content, _charts);
    connect(_views, &StateStack::retryRequested, this, [this] { _loadTransactions(); });
    column->addWidget(_views);
    column->addStretch(1);

    outer->addWidget(scroll);

    _render();
    _loadTransactions();
    // The charts (and the charts module, on the first report) are made in a turn of their own after
    // the first frame: made with the page, they held the UI thread too long. Posted twice: a call
    // posted now would run in the turn that paints the first frame.
    QTimer::singleShot(0, this, [this] { QTimer::singleShot(0, this, [this] { _makeCharts(); }); });
}

void SalesReportScreen::_makeCharts()
{
    // A second call does nothing; a set _salesChart is also what the rest of the class reads as
    // "the charts are made".
    if (_salesChart) return;
    auto* chartColumn = new QVBoxLayout(_charts);
    chartColumn->setContentsMargins(0, 0, 0, 0);
    chartColumn->setSpacing(14);
    chartColumn->addWidget(_buildChartCard(QStringLiteral("salesChartCard"), QStringLiteral("Grafik Penjualan"),
                                           QStringLiteral("bar_chart"), &_salesChart));
    chartColumn->addWidget(_buildChartCard(QStringLiteral("profitChartCard"), QStringLiteral("Grafik Laba"),
                                           QStringLiteral("trending_up"), &_profitChart));
    chartColumn->addWidget(_buildTopItemsPieChart());
    chartColumn->addStretch(1);
    _salesChart->widget()->setObjectName(QStringLiteral("salesChart"));
    _profitChart->widget()->setObjectName(QStringLiteral("profitChart"));
    // A report that arrived first is shown in the turn after, not in this one.
    QTimer::singleShot(0, this, [this] {
        // Only a report still waiting and not overtaken by a running load is shown; a load started
        // meanwhile clears _reportWaits and shows its own result when it ends.
        if (_reportWaits && !_isLoading) _showReport();
    });
}

void SalesReportScreen::_showReport()
{
    // While the charts are missing, the report is marked as waiting and loadFinished is held back;
    // _makeCharts calls this again later.
    _reportWaits = !_salesChart;
    _render();
    if (!_reportWaits) emit loadFinished();
}

QWidget* SalesReportScreen::_buildSummaryCards()
{
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* sales = amountCard(QStringLiteral("totalSales"), QStringLiteral("payments"), FinanceColors::blue,
                             QStringLiteral("Total Penjualan"), QString(), QString(), holder);
    // Found by object name; _render uses these four pointers without a check, so the names must
    // match the children amountCard makes.
    _salesAmount = sales->findChild<FitLabel*>(QStringLiteral("totalSalesAmount"));
    _salesCaption = sales->findChild<QLabel*>(QStringLiteral("totalSalesCaption"));
    row->addWidget(sales, 1);
    auto* profit = amountCard(QStringLiteral("totalProfit"), QStringLiteral("trending_up"), FinanceColors::green,
                              QStringLiteral("Total Laba"), QString(), QString(), holder);
    _profitAmount = profit->findChild<FitLabel*>(QStringLiteral("totalProfitAmount"));
    _profitCaption = profit->findChild<QLabel*>(QStringLiteral("totalProfitCaption"));
    row->addWidget(profit, 1);
    return holder;
}

QWidget* SalesReportScreen::_buildChartCard(const QString& objectName, const QString& title, const QString& icon,
                                            BarChart** chart)
{
    // Made without a parent; it gets one when _makeCharts adds it to the layout of _charts.
    auto* card = financeCard(nullptr);
    card->setObjectName(objectName);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 12);
    column->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(iconLabel(icon, FinanceColors::green, 20, card));
    head->addWidget(Theme::label(title, Theme::TextRole::Subtitle, card, Theme::onSurface), 1);
    column->addLayout(head);
    *chart = ReportCharts::instance().createBarChart(card);
    column->addWidget((*chart)->widget());
    return card;
}

QWidget* SalesReportScreen::_buildTopItemsPieChart()
{
    _topItemsCard = financeCard(nullptr);
    _topItemsCard->setObjectName(QStringLiteral("topItemsCard"));
    auto* column = new QVBoxLayout(_topItemsCard);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(12);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(iconLabel(QStringLiteral("pie_chart"), FinanceColors::green, 20, _topItemsCard));
    head->addWidget(Theme::label(QStringLiteral("Menu Paling Laku"), Theme::TextRole::Subtitle, _topItemsCard,
                                 Theme::onSurface),
                    1);
    column->addLayout(head);
    auto* body = new QHBoxLayout;
    body->setSpacing(20);
    _ring = ReportCharts::instance().createRingChart(_topItemsCard);
    _ring->widget()->setObjectName(QStringLiteral("topItemsRing"));
    body->addWidget(_ring->widget(), 0, Qt::AlignVCenter);
    // Kept so that _render can empty and refill the legend for each report.
    _legend = new QVBoxLayout;
    _legend->setSpacing(8);
    body->addLayout(_legend, 1);
    column->addLayout(body);
    return _topItemsCard;
}

void SalesReportScreen::_setPeriod(const ReportPeriod& period)
{
    _period = period;
    _loadTransactions();
}

QCoro::Task<> SalesReportScreen::_loadTransactions()
{
    const auto generation = _loads.next();
    // A copy, so a later _setPeriod changes neither what this load asks for nor the period it
    // labels its result with.
    const ReportPeriod period = _period;
    QPointer self(this);
    _isLoading = true;
    _reportWaits = false; // a report still waiting for the charts is overtaken by this load
    _render();
    try {
        if (!_branch) {
            // Opened before the branches were known (their load failed): the branch is looked up
            // here, and only an account without an active one shows an empty report.
            std::optional<Branch> branch = co_await lookUpReportBranch(_userId);
            // This check follows every await: a newer load or a closed page makes this one end
            // without touching the state.
            if (!::isMounted(self) || !_loads.isCurrent(generation)) co_return;
            // The chip is added only while _branch is still empty; a branch found here is kept, so
            // later loads skip the lookup.
            if (!_branch && branch) addAppBarAction(branchChip(branch->name, 160, this));
            if (!_branch) _branch = std::move(branch);
            if (!_branch) {
                _report = emptySalesReport(period);
                _shownPeriod = period;
                _failure.reset();
                _isLoading = false;
                _showReport();
                co_return;
            }
        }
        // Thrown so that the catch below shows it like any failed load.
        if (!_branch->id) throw FormatError("the branch has no id");
        // The back end adds the period up; without that read, the whole period travels.
        std::optional<SalesReportSums> sums = co_await ApiService::getSalesReportSums(*_branch->id, period);
        if (!::isMounted(self) || !_loads.isCurrent(generation)) co_return;
        SalesReport report;
        // With sums from the back end the report is built from them; without them, the
        // transactions of the whole range are fetched for the user and passed with the branch id
        // to computeSalesReport.
        if (sums) {
            report = salesReportFromSums(std::move(*sums), period);
        } else {
            const std::vector<Transaction> rows = co_await ApiService::getTransactionsByDateRange(_userId,
                                                                                                  period.wireStart(),
                                                                                                  period.wireEnd());
            report = computeSalesReport(rows, *_branch->id, period);
        }
        // Needed again after the second await, which only the fallback path takes.
        if (!::isMounted(self) || !_loads.isCurrent(generation)) co_return;
        _report = std::move(report);
        _shownPeriod = period;
        _failure.reset();
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("_loadTransactions error: ") + errorText(e);
        if (!::isMounted(self) || !_loads.isCurrent(generation)) co_return;
        // Neither zeros nor figures of another period stand under this one's label: the page says
        // what failed. A refresh of the figures in sight keeps them, and the message says so.
        if (_hasFigures && _shownPeriod == period) {
            SnackBar::error(this, errorText(e));
        } else {
            _report = emptySalesReport(period);
            _shownPeriod = period;
            _failure = QStringLiteral("Gagal memuat laporan penjualan: ") + errorText(e);
        }
    }
    // Stays true after a failed refresh that kept its figures, because that path leaves _failure
    // unset.
    _hasFigures = !_failure;
    _isLoading = false;
    _showReport();
}

void SalesReportScreen::_render()
{
    _periodBar->setPeriod(_period);
    // No zeros before the first figures: the summary shows once there are figures to show.
    _summary->setVisible(_hasFigures || (!_isLoading && !_failure));
    // The failure page replaces the charts, and the summary and chart data are not touched.
    if (_failure && !_isLoading) {
        _views->showFailure(*_failure);
        return;
    }
    _salesAmount->setText(formatSalesMoney(_report.totalSales));
    _salesCaption->setText(QString::number(_report.saleCount) + QStringLiteral(" transaksi"));
    _salesCaption->show();
    _profitAmount->setText(formatSalesMoney(_report.totalProfit));
    _profitCaption->setText(_report.marginText());
    _profitCaption->show();
    // Until the charts are made, a loaded report waits behind the progress indicator.
    _views->showLoad(_isLoading || !_salesChart);
    if (_isLoading || !_salesChart) return;

    _salesChart->setData(_report.bucketKeys, _report.salesByBucket, _shownPeriod.kind);
    _profitChart->setData(_report.bucketKeys, _report.profitByBucket, _shownPeriod.kind);
    // The card is hidden when there are no best sellers, but the ring still gets the empty list.
    _topItemsCard->setVisible(!_report.bestSellers.empty());
    _ring->setData(_report.bestSellers);
    // Everything is removed, stretches included: widgets are deleted later, and each layout item
    // is deleted at once.
    while (QLayoutItem* item = _legend->takeAt(0)) {
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    // A stretch above and below centres the rows vertically beside the ring.
    _legend->addStretch(1);
    for (std::size_t i = 0; i < _report.bestSellers.size(); ++i) {
        const MenuTally& entry = _report.bestSellers[i];
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("legendRow"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        // Coloured by the same index as the ring's section, so each dot matches its slice.
        auto* dot = new Panel(row, ringSectionColor(int(i)), 5);
        dot->setFixedSize(10, 10);
        layout->addWidget(dot, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* key = Theme::label(QString(), Theme::TextRole::Body, row, Theme::onSurface);
        key->setObjectName(QStringLiteral("legendKey"));
        // Long names are cut to 240 px with an ellipsis; the tooltip holds the whole name.
        key->setText(key->fontMetrics().elidedText(entry.key, Qt::ElideRight, 240));
        key->setToolTip(plainToolTip(entry.key));
        texts->addWidget(key);
        texts->addWidget(Theme::label(QStringLiteral("Terjual: ") + QString::number(entry.quantity),
                                      Theme::TextRole::Caption, row, FinanceColors::muted));
        layout->addLayout(texts, 1);
        _legend->addWidget(row);
    }
    _legend->addStretch(1);
}
