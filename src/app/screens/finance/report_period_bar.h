#pragma once

// The period controls of the reports and the financial history: the chips "Harian", "Bulanan",
// "Tahunan" and the date bar with its arrows, whose label opens the day picker, the month sheet or
// the year sheet. The bar shows the period its screen gives it and reports every change the user
// makes; the screen keeps the period and loads or filters again.

#include "utils/report_period.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <array>

class ChipButton;
class QLabel;
class QToolButton;

class ReportPeriodBar : public QWidget {
    Q_OBJECT
public:
    enum class Arrangement {
        Stacked, // chips above the date bar (phones, the financial history, the sales report)
        Row,     // chips and date bar side by side, 3 : 4 (tablets)
        Sidebar, // "Filter Periode", the chips stacked with icons, "Tanggal", the date bar (desktops)
    };

    ReportPeriodBar(PeriodScreen screen, Arrangement arrangement, QWidget* parent = nullptr);

    const ReportPeriod& period() const { return _period; }
    // Shows `period` without reporting a change.
    void setPeriod(const ReportPeriod& period);

    // What a tap on the date bar's label opens for the current kind; completes when it closed.
    QCoro::Task<> openPicker();

signals:
    // The user chose a kind (also the one already chosen), stepped, or picked a day, month or year.
    void periodChanged(const ReportPeriod& period);

private:
    QWidget* _buildChips(bool vertical);
    QWidget* _buildDateBar();
    void _choose(const ReportPeriod& period);
    void _render();
    QCoro::Task<> _pickDay();
    QCoro::Task<> _showMonthPicker();
    QCoro::Task<> _showYearPicker();

    PeriodScreen _screen;
    ReportPeriod _period;
    std::array<ChipButton*, 3> _chips{};
    QLabel* _label = nullptr;
};
