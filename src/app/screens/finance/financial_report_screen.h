#pragma once

// Profit and loss of one branch for a day, a month or a year: cashier turnover, income and
// expense, gross and net profit, income and expense by category. Laid out for phones, tablets and
// desktops by the window's width; its history cards open the financial history.

#include "models/branch.h"
#include "models/finance_reports.h"
#include "utils/report_period.h"
#include "widgets/async_guard.h"
#include "widgets/page_stack.h"

#include <QCoro/QCoroTask>

#include <optional>

class QVBoxLayout;
class ReportPeriodBar;
class ResponsiveStack;

class FinancialReportScreen : public Page {
    Q_OBJECT
public:
    enum class Layout { Phone, Tablet, Desktop };

    FinancialReportScreen(int userId, std::optional<Branch> branch, QWidget* parent = nullptr);

    int userId() const { return _userId; }
    const std::optional<Branch>& branch() const { return _branch; }
    bool isLoading() const { return _isLoading; }
    const ProfitAndLoss& figures() const { return _figures; }
    const ReportPeriod& period() const { return _period; }
    Layout layout() const;

signals:
    void loadFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Beside the sidebar, the two category cards stand side by side only where both fit.
    bool _categoriesSideBySide() const;

    // The tests drive these steps (tests/support/test_access.h).
    template <typename>
    friend struct TestAccess;

    QCoro::Task<> _loadData();
    void _setPeriod(const ReportPeriod& period);
    QCoro::Task<> _navigateToHistory(QString typeWord);

    void _render();
    void _fillPhoneOrTablet(QVBoxLayout* column, bool tablet);
    void _fillDesktopMain(QVBoxLayout* column);
    void _fillSidebarSummary(QVBoxLayout* column);
    QWidget* _buildHistoryCards(bool wideGap);
    QWidget* _buildLabaCards();
    QWidget* _buildOmzetKasirBanner();
    QWidget* _buildDesktopMetricRow();
    QWidget* _buildCategoryCard(bool income);

    int _userId;
    std::optional<Branch> _branch;
    ReportPeriod _period;
    // The period the figures belong to.
    ReportPeriod _shownPeriod;
    bool _isLoading = true;
    bool _renderedSideBySide = false;
    ProfitAndLoss _figures;
    // The figures shown came from the back end (not the zeros before the first load).
    bool _hasFigures = false;
    // What stopped the figures of the period from loading, shown in their place.
    std::optional<QString> _failure;
    LoadGeneration _loads;

    ResponsiveStack* _outer = nullptr;
    ResponsiveStack* _inner = nullptr;
    ReportPeriodBar* _phonePeriod = nullptr;
    ReportPeriodBar* _tabletPeriod = nullptr;
    ReportPeriodBar* _desktopPeriod = nullptr;
    QVBoxLayout* _phoneContent = nullptr;
    QVBoxLayout* _tabletContent = nullptr;
    QVBoxLayout* _desktopMain = nullptr;
    QVBoxLayout* _sidebarSummary = nullptr;
};
