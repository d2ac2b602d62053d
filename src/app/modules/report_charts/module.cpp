/*
 * Returns one process-wide factory whose methods create the Qt Charts bar and ring views, each
 * parented to the widget passed in.
 */
#include "modules/report_charts/chart_views.h"

namespace {

class QtReportCharts final : public ReportCharts {
public:
    BarChart* createBarChart(QWidget* parent) override { return new BarChartView(parent); }
    RingChart* createRingChart(QWidget* parent) override { return new RingChartView(parent); }
};

} // namespace

TAVELO_MODULE_EXPORT ReportCharts* tavelo_report_charts()
{
    static QtReportCharts charts;
    return &charts;
}
