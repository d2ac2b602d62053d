#pragma once

// The sales report's charts: bars by hour, day or month, and the best sellers' ring. Qt Charts draws
// them in the report_charts module (modules/report_charts), loaded when a report first opens; without
// the module each chart's place shows a plain message.

#include "models/finance_reports.h"
#include "utils/on_demand_module.h"

#include <QColor>
#include <QStringList>

#include <vector>

class QWidget;

class BarChart {
public:
    virtual ~BarChart() = default;
    virtual QWidget* widget() = 0;
    virtual void setData(const QStringList& keys, const std::vector<double>& values, PeriodKind kind) = 0;
};

class RingChart {
public:
    virtual ~RingChart() = default;
    virtual QWidget* widget() = 0;
    virtual void setData(const std::vector<MenuTally>& bestSellers) = 0;
};

// Makes the charts, each owned by its parent widget.
class ReportCharts {
public:
    virtual BarChart* createBarChart(QWidget* parent) = 0;
    virtual RingChart* createRingChart(QWidget* parent) = 0;

    // The module's charts, or the plain messages when it cannot be loaded.
    static ReportCharts& instance();

protected:
    ~ReportCharts() = default;
};

// The report_charts module's factory: its process-wide ReportCharts.
using ReportChartsFactory = ReportCharts* (*)();
inline constexpr const char* reportChartsModule = "report_charts";
inline constexpr const char* reportChartsFactorySymbol = "tavelo_report_charts";

// The ring's section colours by position, which the legend's dots share: green, blue, orange,
// purple, teal.
QColor ringSectionColor(int index);
