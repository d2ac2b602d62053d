#pragma once

// The sales of one branch for a day, a month or a year: totals with margin, bar charts of sales
// and profit by hour, day or month, and a ring of the five best-selling menu items.

#include "models/branch.h"
#include "models/finance_reports.h"
#include "utils/report_period.h"
#include "widgets/async_guard.h"
#include "widgets/page_stack.h"

#include <QCoro/QCoroTask>

#include <optional>

class BarChart;
class FitLabel;
class QLabel;
class StateStack;
class QVBoxLayout;
class ReportPeriodBar;
class RingChart;

class SalesReportScreen : public Page {
    Q_OBJECT
public:
    SalesReportScreen(int userId, std::optional<Branch> branch, QWidget* parent = nullptr);

    int userId() const { return _userId; }
    const std::optional<Branch>& branch() const { return _branch; }
    // Until the loaded report is shown: it also waits for the charts, made after the first frame.
    bool isLoading() const { return _isLoading || _reportWaits; }
    const SalesReport& report() const { return _report; }
    const ReportPeriod& period() const { return _period; }

signals:
    void loadFinished();

private:
    // The tests drive these steps (tests/support/test_access.h).
    template <typename>
    friend struct TestAccess;

    QCoro::Task<> _loadTransactions();
    void _setPeriod(const ReportPeriod& period);

    QWidget* _buildSummaryCards();
    QWidget* _buildChartCard(const QString& objectName, const QString& title, const QString& icon, BarChart** chart);
    QWidget* _buildTopItemsPieChart();
    void _makeCharts();
    // Shows the loaded report now, or as soon as the charts are made.
    void _showReport();
    void _render();

    int _userId;
    std::optional<Branch> _branch;
    ReportPeriod _period;
    // The period the figures belong to.
    ReportPeriod _shownPeriod;
    bool _isLoading = true;
    SalesReport _report;
    // The figures shown came from the back end (not the zeros before the first load).
    bool _hasFigures = false;
    // What stopped the figures of the period from loading, shown in their place.
    std::optional<QString> _failure;
    LoadGeneration _loads;

    ReportPeriodBar* _periodBar = nullptr;
    FitLabel* _salesAmount = nullptr;
    QLabel* _salesCaption = nullptr;
    FitLabel* _profitAmount = nullptr;
    QLabel* _profitCaption = nullptr;
    QWidget* _summary = nullptr;
    StateStack* _views = nullptr;
    QWidget* _charts = nullptr; // the content page, empty until the charts are made
    bool _reportWaits = false;
    BarChart* _salesChart = nullptr;
    BarChart* _profitChart = nullptr;
    QWidget* _topItemsCard = nullptr;
    RingChart* _ring = nullptr;
    QVBoxLayout* _legend = nullptr;
};
