/*
 * Shows one branch's profit and loss for a chosen period, building three arrangements but filling
 * only the one on screen. The constructor builds phone, tablet and desktop panels inside two
 * nested ResponsiveStacks, and gives each panel its own ReportPeriodBar and content layouts. Any
 * bar's periodChanged goes to _setPeriod, which stores the period and calls _loadData. _loadData
 * fetches the figures, looking the branch up first if none was given, and checks the mount state
 * and a load generation after every await so that only the newest load writes state. _render then
 * clears every content layout and fills the active arrangement from _figures, _isLoading and
 * _failure; wideChanged signals and resizeEvent call it again when the width changes.
 */
#include "screens/finance/financial_report_screen.h"

#include "screens/finance/finance_widgets.h"
#include "screens/finance/financial_history_screen.h"
#include "screens/finance/report_period_bar.h"
#include "services/api_service.h"
#include "utils/format.h"
#include "widgets/responsive.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/state_stack.h"

#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Type words handed to _navigateToHistory by the income and expense cards and passed unchanged to
// FinancialHistoryScreen.
const QString kIncome = QStringLiteral("pemasukan");
const QString kExpense = QStringLiteral("pengeluaran");

// Row colours for the category cards; _buildCategoryCard indexes them with i % 6, so each array
// must keep exactly six entries, and a seventh category takes the first colour again.
const QColor kIncomePalette[] = {FinanceColors::green, FinanceColors::teal,       FinanceColors::blue,
                                 FinanceColors::cyan,  FinanceColors::lightGreen, FinanceColors::indigo};
const QColor kExpensePalette[] = {FinanceColors::red,  FinanceColors::orange, FinanceColors::purple,
                                  FinanceColors::blue, FinanceColors::teal,   FinanceColors::pink};

// Empties a layout recursively. Widgets go through deleteLater instead of being deleted at once,
// so a card whose click started a re-render is not destroyed inside its own signal handler. A
// nested layout is emptied first and is then freed as its own item.
void clear(QLayout* layout)
{
    // takeAt(0) returns null once the layout is empty, which ends the loop.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) widget->deleteLater();
        else if (QLayout* inner = item->layout()) clear(inner);
        delete item;
    }
}

} // namespace

// The period starts on the initial kind that periodOptions gives for this screen, anchored on
// today. _shownPeriod starts equal to it, before any figures exist.
FinancialReportScreen::FinancialReportScreen(int userId, std::optional<Branch> branch, QWidget* parent)
    : Page(QStringLiteral("Laporan Keuangan"), parent), _userId(userId),
      _branch(std::move(branch)), _period{periodOptions(PeriodScreen::FinancialReport).initialKind,
                                          QDate::currentDate()},
      _shownPeriod(_period)
{
    setObjectName(QStringLiteral("financialReportScreen"));
    // With a known branch the chip is added at once; otherwise _loadData adds it after the branch
    // lookup succeeds.
    if (_branch) addAppBarAction(branchChip(_branch->name, 200, this));
    // A refresh reloads the current _period without changing it.
    addRefreshAction(this, [this] { _loadData(); });

    auto* outerLayout = new QVBoxLayout(body());
    outerLayout->setContentsMargins(0, 0, 0, 0);
    // The outer stack, given 1024, chooses between the desktop panel and the inner stack; the
    // inner stack, given 600, chooses between tablet and phone.
    _outer = new ResponsiveStack(1024, body());
    _inner = new ResponsiveStack(600, _outer);
    outerLayout->addWidget(_outer);

    // Phone: one column.
    auto* phone = new Panel(nullptr, FinanceColors::page, 0);
    phone->setObjectName(QStringLiteral("phoneLayout"));
    auto* phoneLayout = new QVBoxLayout(phone);
    phoneLayout->setContentsMargins(0, 0, 0, 0);
    ScrollColumn* phoneScroll = verticalColumn(phone, {.margins = {16, 16, 16, 24}, .spacing = 14});
    QVBoxLayout* phoneColumn = phoneScroll->column();
    // Each arrangement has its own period bar. _render pushes _period into all three, so a bar
    // that is hidden when the period changes agrees with the others once it is shown.
    _phonePeriod = new ReportPeriodBar(PeriodScreen::FinancialReport, ReportPeriodBar::Arrangement::Stacked, phone);
    phoneColumn->addWidget(_phonePeriod);
    // Only this layout is rebuilt for phones; the period bar above it stays across renders.
    _phoneContent = new QVBoxLayout;
    _phoneContent->setSpacing(14);
    phoneColumn->addLayout(_phoneContent);
    // The stretch keeps the content at the top when it is shorter than the scroll area.
    phoneColumn->addStretch(1);
    phoneLayout->addWidget(phoneScroll);

    // Tablet: the period controls in one row, the category cards side by side.
    auto* tablet = new Panel(nullptr, FinanceColors::page, 0);
    tablet->setObjectName(QStringLiteral("tabletLayout"));
    auto* tabletLayout = new QVBoxLayout(tablet);
    tabletLayout->setContentsMargins(0, 0, 0, 0);
    ScrollColumn* tabletScroll = verticalColumn(tablet, {.margins = {24, 20, 24, 24}, .spacing = 16});
    QVBoxLayout* tabletColumn = tabletScroll->column();
    _tabletPeriod = new ReportPeriodBar(PeriodScreen::FinancialReport, ReportPeriodBar::Arrangement::Row, tablet);
    tabletColumn->addWidget(_tabletPeriod);
    _tabletContent = new QVBoxLayout;
    _tabletContent->setSpacing(16);
    tabletColumn->addLayout(_tabletContent);
    tabletColumn->addStretch(1);
    tabletLayout->addWidget(tabletScroll);

    // Desktop: a fixed sidebar with the period and the summary, the figures beside it.
    auto* desktop = new Panel(nullptr, FinanceColors::page, 0);
    desktop->setObjectName(QStringLiteral("desktopLayout"));
    auto* desktopRow = new QHBoxLayout(desktop);
    desktopRow->setContentsMargins(0, 0, 0, 0);
    desktopRow->setSpacing(0);
    auto* sidebar = new Panel(desktop, FinanceColors::white, 0);
    sidebar->setObjectName(QStringLiteral("reportSidebar"));
    // The fixed 280 px sidebar is why the main column's width, not the window's, limits what fits
    // beside it.
    sidebar->setFixedWidth(280);
    auto* sidebarLayout = new QVBoxLayout(sidebar);
    sidebarLayout->setContentsMargins(0, 0, 0, 0);
    ScrollColumn* sidebarScroll = verticalColumn(sidebar, {.margins = {20, 20, 20, 20}, .spacing = 12});
    QVBoxLayout* sidebarColumn = sidebarScroll->column();
    _desktopPeriod = new ReportPeriodBar(PeriodScreen::FinancialReport, ReportPeriodBar::Arrangement::Sidebar, sidebar);
    sidebarColumn->addWidget(_desktopPeriod);
    // Rebuilt on each desktop render with the summary rows; stays empty while loading or when a
    // failure is shown.
    _sidebarSummary = new QVBoxLayout;
    _sidebarSummary->setSpacing(10);
    sidebarColumn->addLayout(_sidebarSummary);
    sidebarColumn->addStretch(1);
    sidebarLayout->addWidget(sidebarScroll);
    desktopRow->addWidget(sidebar);
    // A one-pixel coloured panel separates the sidebar from the figures.
    auto* rule = new Panel(desktop, FinanceColors::greenRule, 0);
    rule->setFixedWidth(1);
    desktopRow->addWidget(rule);
    ScrollColumn* mainScroll = verticalColumn(desktop, {.margins = {20, 24, 20, 28}, .spacing = 18});
    QVBoxLayout* mainColumn = mainScroll->column();
    _desktopMain = new QVBoxLayout;
    _desktopMain->setSpacing(18);
    mainColumn->addLayout(_desktopMain);
    mainColumn->addStretch(1);
    // Stretch 1 gives the main column all the width left after the sidebar and the rule.
    desktopRow->addWidget(mainScroll, 1);

    // layout() derives the current arrangement from which child each stack shows, so these four
    // assignments define what Phone, Tablet and Desktop mean.
    _inner->setNarrow(phone);
    _inner->setWide(tablet);
    _outer->setNarrow(_inner);
    _outer->setWide(desktop);
    // Switching arrangement has to re-render, because _render fills only the layout on screen and
    // the newly shown one would otherwise be empty or out of date.
    connect(_outer, &ResponsiveStack::wideChanged, this, [this] { _render(); });
    connect(_inner, &ResponsiveStack::wideChanged, this, [this] { _render(); });
    // A period chosen in any bar goes to _setPeriod; the next _render writes it back into all
    // three bars.
    for (ReportPeriodBar* bar : {_phonePeriod, _tabletPeriod, _desktopPeriod})
        connect(bar, &ReportPeriodBar::periodChanged, this, &FinancialReportScreen::_setPeriod);

    // _loadData renders again at its start and end; this first pass makes sure the bars carry the
    // initial period before anything loads.
    _render();
    _loadData();
}

// Desktop whenever the outer stack shows anything other than the inner stack. Otherwise it is
// Tablet when the inner stack shows its wide child and Phone in every other case.
FinancialReportScreen::Layout FinancialReportScreen::layout() const
{
    if (_outer->currentWidget() != _inner) return Layout::Desktop;
    return _inner->currentWidget() == _inner->wide() ? Layout::Tablet : Layout::Phone;
}

// Only the requested period changes here. _shownPeriod moves when the load for it ends, with
// figures or with a failure page.
void FinancialReportScreen::_setPeriod(const ReportPeriod& period)
{
    _period = period;
    _loadData();
}

QCoro::Task<> FinancialReportScreen::_loadData()
{
    // Each call takes a fresh generation. After every await, a load that is no longer current, or
    // whose page is gone, returns without touching state. Overlapping loads from quick period
    // changes or refreshes therefore let only the newest one write figures or emit loadFinished.
    const auto generation = _loads.next();
    QPointer self(this);
    // Copied before the first await: a later _setPeriod changes _period, but this load keeps
    // fetching and labelling the period it started for.
    const ReportPeriod period = _period;
    // While loading, the content areas show a spinner instead of figures or a failure page.
    _isLoading = true;
    _render();
    try {
        if (!_branch) {
            // Opened before the branches were known (their load failed): the branch is looked up
            // here, and only an account without an active one shows an empty report.
            std::optional<Branch> branch = co_await lookUpReportBranch(_userId);
            if (!::isMounted(self) || !_loads.isCurrent(generation)) co_return;
            // The chip is added once, when a looked-up branch is first stored.
            if (!_branch && branch) addAppBarAction(branchChip(branch->name, 200, this));
            if (!_branch) _branch = std::move(branch);
            // No branch at all gives an empty report, not a failure. _failure is cleared, _figures
            // and _hasFigures keep their previous values (zeros before any load), and loadFinished
            // is still emitted so anything waiting on the load ends.
            if (!_branch) {
                _failure.reset();
                _isLoading = false;
                _render();
                emit loadFinished();
                co_return;
            }
        }
        // A branch without an id cannot be queried. Throwing sends it through the catch below,
        // which shows it like any other load failure.
        if (!_branch->id) throw FormatError("the branch has no id");
        // The back end adds up the period's sales; only the entries travel. Without that read,
        // the whole period does.
        const std::optional<SalesSums> sales = co_await ApiService::getSalesSums(*_branch->id, period.wireStart(),
                                                                                 period.wireEnd(), manualCategories());
        if (!::isMounted(self) || !_loads.isCurrent(generation)) co_return;
        ProfitAndLoss figures;
        // With back-end sums, only transactions named after a manual category are requested for
        // the period. The erase_if keeps only those rows again, so nothing else reaches
        // computeProfitAndLoss whatever the response contains.
        if (sales) {
            ApiService::BranchNarrowing named;
            named.customerNames = manualCategories();
            named.start = period.wireStart();
            named.end = period.wireEnd();
            std::vector<Transaction> rows = co_await ApiService::getBranchTransactions(*_branch->id, std::move(named));
            std::erase_if(rows, [](const Transaction& row) { return !manualCategories().contains(row.customerName); });
            // The two-argument form merges those entries with the back-end sums. The else branch
            // gives the one-argument form every transaction of the period to add up on its own.
            figures = computeProfitAndLoss(std::move(rows), *sales);
        } else {
            figures = computeProfitAndLoss(co_await ApiService::getTransactionsByBranchAndDateRange(*_branch->id,
                                                                                                    period.wireStart(),
                                                                                                    period.wireEnd()));
        }
        if (!::isMounted(self) || !_loads.isCurrent(generation)) co_return;
        // Figures, their period and the cleared failure are committed together, only after the
        // last generation check.
        _figures = std::move(figures);
        _shownPeriod = period;
        _failure.reset();
    } catch (const std::exception& e) {
        // The warning is logged before the generation check, so a failure in a superseded load
        // still reaches the log.
        qWarning().noquote() << QStringLiteral("FinancialReport error: ") + errorText(e);
        if (!::isMounted(self) || !_loads.isCurrent(generation)) co_return;
        // Neither zeros nor figures of another period stand under this one's label: the page says
        // what failed. A refresh of the figures in sight keeps them, and the message says so.
        if (_hasFigures && _shownPeriod == period) {
            SnackBar::error(this, errorText(e));
        } else {
            _figures = {};
            _shownPeriod = period;
            _failure = QStringLiteral("Gagal memuat laporan keuangan: ") + errorText(e);
        }
    }
    // True only after a load that left no failure. A failed refresh that kept its figures leaves
    // _failure empty, so this stays true and the next failure for the same period is again only a
    // snack bar.
    _hasFigures = !_failure;
    _isLoading = false;
    _render();
    // Emitted at the end of every load that was not superseded, and by the no-branch path above.
    emit loadFinished();
}

// Waits until the history page closes and then reloads, since entries can change there. Nothing
// happens without a branch or outside a page stack.
QCoro::Task<> FinancialReportScreen::_navigateToHistory(QString typeWord)
{
    if (!_branch) co_return;
    auto* stack = pageStack();
    if (!stack) co_return;
    QPointer self(this);
    co_await stack->open<FinancialHistoryScreen>(*_branch, typeWord);
    if (::isMounted(self)) _loadData();
}

// All four areas are cleared on every call, not just the visible one, so a hidden arrangement
// never keeps widgets from an older state; the wideChanged connections fill it again when it is
// shown.
void FinancialReportScreen::_render()
{
    // Keeps all three bars on _period, so a change made in one bar is reflected in the others.
    for (ReportPeriodBar* bar : {_phonePeriod, _tabletPeriod, _desktopPeriod}) bar->setPeriod(_period);
    for (QLayout* area : {static_cast<QLayout*>(_phoneContent), static_cast<QLayout*>(_tabletContent),
                          static_cast<QLayout*>(_desktopMain), static_cast<QLayout*>(_sidebarSummary)})
        clear(area);
    // Only the layout on screen is filled: the others would answer a test's look-ups twice.
    if (_failure && !_isLoading) {
        // The failure page takes the active arrangement's main area. The period bars stay usable,
        // so another period can be chosen, and retry reloads the current _period.
        QVBoxLayout* area = layout() == Layout::Desktop ? _desktopMain
                            : layout() == Layout::Tablet ? _tabletContent
                                                         : _phoneContent;
        area->addWidget(makeFailurePage(nullptr, *_failure, [this] { _loadData(); }));
        return;
    }
    switch (layout()) {
    case Layout::Phone: _fillPhoneOrTablet(_phoneContent, false); break;
    case Layout::Tablet: _fillPhoneOrTablet(_tabletContent, true); break;
    case Layout::Desktop:
        _fillSidebarSummary(_sidebarSummary);
        _fillDesktopMain(_desktopMain);
        break;
    }
}

// While loading, only a spinner. Otherwise it adds the history cards, the profit cards and the
// turnover banner, then a category card for each side that has categories. A phone stacks the
// category cards; a tablet puts them in one row with equal stretch, aligned to the top so the
// shorter card keeps its height.
void FinancialReportScreen::_fillPhoneOrTablet(QVBoxLayout* column, bool tablet)
{
    if (_isLoading) {
        column->addWidget(makeSpinnerPage(nullptr, QStringLiteral("reportLoading")));
        return;
    }
    column->addWidget(_buildHistoryCards(tablet));
    column->addWidget(_buildLabaCards());
    column->addWidget(_buildOmzetKasirBanner());
    const bool income = !_figures.incomeByCategory.empty();
    const bool expense = !_figures.expenseByCategory.empty();
    if (!tablet) {
        if (income) column->addWidget(_buildCategoryCard(true));
        if (expense) column->addWidget(_buildCategoryCard(false));
        return;
    }
    // With both sides empty, no empty row layout is added.
    if (!income && !expense) return;
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    if (income) row->addWidget(_buildCategoryCard(true), 1, Qt::AlignTop);
    if (expense) row->addWidget(_buildCategoryCard(false), 1, Qt::AlignTop);
    column->addLayout(row);
}

// Same spinner rule as the phone and tablet path. It records _renderedSideBySide so that
// resizeEvent can tell when the width crosses the side-by-side threshold.
void FinancialReportScreen::_fillDesktopMain(QVBoxLayout* column)
{
    if (_isLoading) {
        column->addWidget(makeSpinnerPage(nullptr, QStringLiteral("reportLoading")));
        return;
    }
    column->addWidget(_buildDesktopMetricRow());
    column->addWidget(_buildOmzetKasirBanner());
    const bool income = !_figures.incomeByCategory.empty();
    const bool expense = !_figures.expenseByCategory.empty();
    if (!income && !expense) return;
    _renderedSideBySide = _categoriesSideBySide();
    // The box direction is fixed when the row is built. A later width change needs a full
    // re-render, which resizeEvent triggers.
    auto* row = new QBoxLayout(_renderedSideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    row->setSpacing(18);
    if (income) row->addWidget(_buildCategoryCard(true), 1, Qt::AlignTop);
    if (expense) row->addWidget(_buildCategoryCard(false), 1, Qt::AlignTop);
    column->addLayout(row);
}

// Measured on body(), which includes the 280 px sidebar and the 1 px rule. At exactly 1200 the
// main scroll area is about 919 px wide before its own margins.
bool FinancialReportScreen::_categoriesSideBySide() const
{
    return body()->width() >= 1200;
}

// Re-renders only while the desktop arrangement shows loaded content and the width has crossed
// 1200 since the category row was built. A window growing from 1150 to 1250 rebuilds once; growing
// from 1250 to 1300 does not rebuild. A load that ends later reads the current width anyway.
void FinancialReportScreen::resizeEvent(QResizeEvent* event)
{
    Page::resizeEvent(event);
    if (layout() == Layout::Desktop && !_isLoading && _categoriesSideBySide() != _renderedSideBySide) _render();
}

// Nothing while loading, since the main column already shows the spinner. Otherwise it adds a
// rule, a heading, turnover, income and expense rows, another rule, and a bold net row. The net
// row's label and colour follow the sign: a net of −250000 gets the red loss label and shows
// 250000 through fabs.
void FinancialReportScreen::_fillSidebarSummary(QVBoxLayout* column)
{
    if (_isLoading) return;
    auto rule = [] {
        auto* line = new Panel(nullptr, Theme::outlineVariant, 0);
        line->setFixedHeight(1);
        return line;
    };
    // Each row names its children objectName + "Label" and objectName + "Amount". Bold rows use
    // the Subtitle role and colour the name as well; other rows keep the name grey.
    auto row = [](const QString& objectName, const QString& label, const QString& amount, const QColor& color,
                  bool bold) {
        auto* holder = new QWidget;
        holder->setObjectName(objectName);
        auto* layout = new QHBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        const auto role = bold ? Theme::TextRole::Subtitle : Theme::TextRole::Label;
        auto* name = Theme::label(label, role, holder, bold ? color : Theme::onSurfaceVariant);
        name->setObjectName(objectName + QStringLiteral("Label"));
        layout->addWidget(name, 1);
        auto* value = Theme::label(amount, role, holder, color);
        value->setObjectName(objectName + QStringLiteral("Amount"));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        layout->addWidget(value);
        return holder;
    };
    column->addSpacing(6);
    column->addWidget(rule());
    column->addWidget(Theme::label(QStringLiteral("Ringkasan"), Theme::TextRole::Label, nullptr, FinanceColors::muted));
    column->addWidget(row(QStringLiteral("sidebarTurnover"), QStringLiteral("Omzet Kasir"),
                          formatRupiah(_figures.turnover), FinanceColors::blue, false));
    column->addWidget(row(QStringLiteral("sidebarIncome"), QStringLiteral("Total Pemasukan"),
                          formatRupiah(_figures.totalIncome), FinanceColors::darkGreen, false));
    column->addWidget(row(QStringLiteral("sidebarExpense"), QStringLiteral("Total Pengeluaran"),
                          formatRupiah(_figures.totalExpense), FinanceColors::red, false));
    column->addWidget(rule());
    // A net of exactly zero counts as profit.
    const bool profit = _figures.netProfit >= 0;
    column->addWidget(
        row(QStringLiteral("sidebarNet"), profit ? QStringLiteral("Laba Bersih") : QStringLiteral("Rugi Bersih"),
            formatRupiah(std::fabs(_figures.netProfit)), profit ? FinanceColors::green : FinanceColors::red, true));
}

// Two equal-stretch clickable cards with total income and total expense; a click opens the history
// of that type. wideGap, passed for tablets, widens the gap from 12 to 20.
QWidget* FinancialReportScreen::_buildHistoryCards(bool wideGap)
{
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(wideGap ? 20 : 12);
    auto card = [this](const QString& objectName, const QString& title, double amount, const QColor& color,
                       const QString& icon, const QString& word) {
        auto* panel = financeCard(nullptr);
        panel->setObjectName(objectName);
        panel->setClickable(true);
        // word is captured by value because the card lambda's argument lives only until that
        // lambda returns, while the click connection lasts as long as the panel.
        connect(panel, &Panel::clicked, this, [this, word] { _navigateToHistory(word); });
        auto* column = new QVBoxLayout(panel);
        column->setContentsMargins(14, 14, 14, 12);
        column->setSpacing(6);
        auto* head = new QHBoxLayout;
        head->addWidget(badgeLabel(icon, color, FinanceColors::wash(color), 34, 20, 10, panel));
        head->addStretch(1);
        head->addWidget(iconLabel(QStringLiteral("chevron_right"), Theme::outline, 20, panel));
        column->addLayout(head);
        column->addWidget(Theme::label(title, Theme::TextRole::Label, panel, Theme::onSurfaceVariant));
        auto* value = new FitLabel(formatRupiah(amount), Theme::TextRole::Amount, color, panel);
        value->setObjectName(objectName + QStringLiteral("Amount"));
        column->addWidget(value);
        column->addWidget(
            Theme::label(QStringLiteral("Lihat riwayat"), Theme::TextRole::Caption, panel, FinanceColors::muted));
        return panel;
    };
    row->addWidget(card(QStringLiteral("historyIncomeCard"), QStringLiteral("Riwayat\nPemasukan"), _figures.totalIncome,
                        FinanceColors::darkGreen, QStringLiteral("arrow_downward"), kIncome),
                   1);
    row->addWidget(card(QStringLiteral("historyExpenseCard"), QStringLiteral("Riwayat\nPengeluaran"),
                        _figures.totalExpense, FinanceColors::darkRed, QStringLiteral("arrow_upward"), kExpense),
                   1);
    return holder;
}

// Gross profit is shown with its sign and coloured teal or orange. Net profit is shown as an
// absolute value, with the icon, colour and caption switching to their loss forms below zero.
QWidget* FinancialReportScreen::_buildLabaCards()
{
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    const bool grossUp = _figures.grossProfit >= 0;
    row->addWidget(amountCard(QStringLiteral("labaKotor"), QStringLiteral("trending_up"),
                              grossUp ? FinanceColors::teal : FinanceColors::orange, QStringLiteral("Laba Kotor"),
                              formatRupiah(_figures.grossProfit), QStringLiteral("Penjualan + Pemasukan Lain-Lain"),
                              holder),
                   1);
    const bool profit = _figures.netProfit >= 0;
    row->addWidget(amountCard(QStringLiteral("labaBersih"),
                              profit ? QStringLiteral("account_balance_wallet") : QStringLiteral("warning"),
                              profit ? FinanceColors::green : FinanceColors::red, QStringLiteral("Laba Bersih"),
                              formatRupiah(std::fabs(_figures.netProfit)),
                              profit ? QStringLiteral("Setelah pengeluaran") : QStringLiteral("Laba Anda Minus"),
                              holder),
                   1);
    return holder;
}

// The cashier turnover banner, shared by all three arrangements.
QWidget* FinancialReportScreen::_buildOmzetKasirBanner()
{
    auto* banner = new Panel(nullptr, FinanceColors::wash(FinanceColors::blue, 22), 16);
    banner->setObjectName(QStringLiteral("omzetBanner"));
    banner->setBorder(FinanceColors::wash(FinanceColors::blue, 70));
    auto* row = new QHBoxLayout(banner);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);
    row->addWidget(
        badgeLabel(QStringLiteral("point_of_sale"), FinanceColors::white, FinanceColors::blue, 40, 22, 12, banner));
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(Theme::label(QStringLiteral("Omzet Kasir"), Theme::TextRole::Label, banner, FinanceColors::blue));
    auto* amount = new FitLabel(formatRupiah(_figures.turnover), Theme::TextRole::Amount, FinanceColors::blue, banner);
    amount->setObjectName(QStringLiteral("omzetAmount"));
    column->addWidget(amount);
    row->addLayout(column, 1);
    auto* tag = new Panel(banner, FinanceColors::wash(FinanceColors::blue, 36), 10);
    auto* tagLayout = new QHBoxLayout(tag);
    tagLayout->setContentsMargins(10, 4, 10, 4);
    tagLayout->addWidget(
        Theme::label(QStringLiteral("Total penjualan kasir"), Theme::TextRole::Badge, tag, FinanceColors::blue));
    row->addWidget(tag, 0, Qt::AlignVCenter);
    return banner;
}

QWidget* FinancialReportScreen::_buildDesktopMetricRow()
{
    // Two by two: four cards in one row would not fit beside the sidebar in the smallest window.
    auto* holder = new QWidget;
    auto* grid = new QGridLayout(holder);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(16);
    int placed = 0;
    // Places cards in reading order: count 0 goes to (0,0), 1 to (0,1), 2 to (1,0) and 3 to (1,1).
    const auto add = [grid, &placed](QWidget* card, int) {
        grid->addWidget(card, placed / 2, placed % 2);
        ++placed;
    };
    // Makes an amountCard open the history and appends a chevron. It casts the card's first layout
    // item to QHBoxLayout, so it relies on amountCard putting a horizontal header row first.
    auto tappable = [this](Panel* card, const QString& word) {
        card->setClickable(true);
        connect(card, &Panel::clicked, this, [this, word] { _navigateToHistory(word); });
        auto* chevron = iconLabel(QStringLiteral("chevron_right"), Theme::outline, 20, card);
        chevron->setObjectName(card->objectName() + QStringLiteral("Chevron"));
        static_cast<QHBoxLayout*>(card->layout()->itemAt(0)->layout())->addWidget(chevron);
        return card;
    };
    add(tappable(amountCard(QStringLiteral("metricIncome"), QStringLiteral("arrow_downward"), FinanceColors::darkGreen,
                            QStringLiteral("Total Pemasukan"), formatRupiah(_figures.totalIncome), QString(), holder),
                 kIncome),
        1);
    add(tappable(amountCard(QStringLiteral("metricExpense"), QStringLiteral("arrow_upward"), FinanceColors::darkRed,
                            QStringLiteral("Total Pengeluaran"), formatRupiah(_figures.totalExpense), QString(),
                            holder),
                 kExpense),
        1);
    const bool grossUp = _figures.grossProfit >= 0;
    add(amountCard(QStringLiteral("metricGross"), QStringLiteral("trending_up"),
                   grossUp ? FinanceColors::teal : FinanceColors::orange, QStringLiteral("Laba Kotor"),
                   formatRupiah(_figures.grossProfit), QStringLiteral("Kasir + Pemasukan"), holder),
        1);
    const bool profit = _figures.netProfit >= 0;
    add(amountCard(QStringLiteral("metricNet"),
                   profit ? QStringLiteral("account_balance_wallet") : QStringLiteral("warning"),
                   profit ? FinanceColors::green : FinanceColors::red,
                   profit ? QStringLiteral("Laba Bersih") : QStringLiteral("Rugi Bersih"),
                   formatRupiah(std::fabs(_figures.netProfit)),
                   profit ? QStringLiteral("Setelah pengeluaran") : QStringLiteral("Merugi"), holder),
        1);
    return holder;
}

// A header with a clickable view-all badge that opens the history, then one row per entry from
// categoryRows: a colour dot, the elided name, the amount, the share text and a ShareBar.
QWidget* FinancialReportScreen::_buildCategoryCard(bool income)
{
    const QColor accent = income ? FinanceColors::green : FinanceColors::red;
    const QString word = income ? kIncome : kExpense;
    auto* card = financeCard(nullptr);
    card->setObjectName(income ? QStringLiteral("incomeCategoryCard") : QStringLiteral("expenseCategoryCard"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(12);

    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(iconLabel(income ? QStringLiteral("south_west") : QStringLiteral("north_east"), accent, 20, card));
    head->addWidget(Theme::label(income ? QStringLiteral("Rincian Pemasukan") : QStringLiteral("Rincian Pengeluaran"),
                                 Theme::TextRole::Subtitle, card, accent),
                    1);
    auto* badge = new Panel(card, FinanceColors::wash(accent, 24), 10);
    badge->setObjectName(income ? QStringLiteral("incomeViewAll") : QStringLiteral("expenseViewAll"));
    badge->setClickable(true);
    connect(badge, &Panel::clicked, this, [this, word] { _navigateToHistory(word); });
    auto* badgeRow = new QHBoxLayout(badge);
    badgeRow->setContentsMargins(10, 4, 6, 4);
    badgeRow->setSpacing(2);
    badgeRow->addWidget(Theme::label(QStringLiteral("Lihat semua"), Theme::TextRole::Badge, badge, accent));
    badgeRow->addWidget(iconLabel(QStringLiteral("chevron_right"), accent, 16, badge));
    head->addWidget(badge);
    column->addLayout(head);

    // Rows keep the order categoryRows returns; that order also decides which palette colour each
    // row gets.
    const auto rows = categoryRows(income ? _figures.incomeByCategory : _figures.expenseByCategory);
    const QColor* palette = income ? kIncomePalette : kExpensePalette;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const CategoryRow& entry = rows[i];
        // Colours repeat every six rows, so the seventh row has the first row's colour.
        const QColor color = palette[i % 6];
        auto* rowWidget = new QWidget(card);
        rowWidget->setObjectName(QStringLiteral("categoryRow"));
        // The accessible name carries the full category, because the visible text may be elided.
        rowWidget->setAccessibleName(entry.category);
        auto* rowLayout = new QVBoxLayout(rowWidget);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(6);
        auto* line = new QHBoxLayout;
        line->setSpacing(10);
        auto* dot = new Panel(rowWidget, color, 5);
        dot->setFixedSize(10, 10);
        line->addWidget(dot, 0, Qt::AlignVCenter);
        auto* name = Theme::label(QString(), Theme::TextRole::Body, rowWidget, Theme::onSurface);
        // Elided to 220 px with the label's own font metrics; the tooltip keeps the full name.
        name->setText(name->fontMetrics().elidedText(entry.category, Qt::ElideRight, 220));
        name->setToolTip(plainToolTip(entry.category));
        name->setMinimumWidth(40);
        line->addWidget(name, 1);
        auto* amounts = new QVBoxLayout;
        amounts->setSpacing(0);
        auto* amount = Theme::label(formatRupiah(entry.amount), Theme::TextRole::Subtitle, rowWidget, color);
        amount->setAlignment(Qt::AlignRight);
        amounts->addWidget(amount);
        auto* share = Theme::label(entry.shareText, Theme::TextRole::Caption, rowWidget, FinanceColors::muted);
        share->setObjectName(QStringLiteral("categoryShare"));
        share->setAlignment(Qt::AlignRight);
        amounts->addWidget(share);
        line->addLayout(amounts);
        rowLayout->addLayout(line);
        rowLayout->addWidget(new ShareBar(entry.share, color, rowWidget));
        column->addWidget(rowWidget);
    }
    return card;
}
