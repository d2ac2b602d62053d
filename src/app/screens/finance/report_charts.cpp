/*
 * Picks the sales report's chart factory at run time: the one exported by the on-demand charts
 * module when it loads, else a local fallback whose charts are labels of the module's sizes that
 * ignore their data. Callers reach either through the BarChart and RingChart interfaces, and every
 * chart widget is parented to the card it is made for.
 */
#include "screens/finance/report_charts.h"

#include "screens/finance/finance_widgets.h"
#include "utils/build_features.h"

#include <QDebug>
#include <QLabel>

namespace {

// A chart's place when the charts module cannot be loaded.
class ChartUnavailable : public QLabel, public BarChart, public RingChart {
public:
    // The label reads one message when the build has the charts feature but the module did not
    // load, and BuildFeatures::chartsMissing() otherwise. A width of 0 leaves the width free so
    // the bar chart fills its card; the height is always fixed.
    ChartUnavailable(QWidget* parent, QSize size)
        : QLabel(BuildFeatures::charts ? QStringLiteral("Grafik tidak dapat ditampilkan")
                                       : BuildFeatures::chartsMissing(),
                 parent)
    {
        setObjectName(QStringLiteral("chartUnavailable"));
        setAlignment(Qt::AlignCenter);
        setWordWrap(true);
        Theme::setTextRole(this, Theme::TextRole::Small);
        Theme::setTextColor(this, FinanceColors::muted);
        if (size.width() > 0) setFixedWidth(size.width());
        setFixedHeight(size.height());
    }

    QWidget* widget() override { return this; }
    // Both overloads drop their data, so the report makes the same calls on a label as on a real
    // chart.
    void setData(const QStringList&, const std::vector<double>&, PeriodKind) override {}
    void setData(const std::vector<MenuTally>&) override {}
};

// The sizes of the module's charts, so that the report keeps its layout.
class ChartsUnavailable final : public ReportCharts {
public:
    BarChart* createBarChart(QWidget* parent) override { return new ChartUnavailable(parent, QSize(0, 180)); }
    RingChart* createRingChart(QWidget* parent) override { return new ChartUnavailable(parent, QSize(140, 140)); }
};

} // namespace

// When the module loads, its factory is called to get the charts. When it does not, the error is
// logged on each such call and the same function-local object is returned, so the reference stays
// valid for the life of the program.
ReportCharts& ReportCharts::instance()
{
    QString error;
    if (const auto charts = OnDemandModule::factory<ReportChartsFactory>(reportChartsModule, reportChartsFactorySymbol,
                                                                         &error))
        return *charts();
    qWarning().noquote() << "report charts:" << error;
    static ChartsUnavailable unavailable;
    return unavailable;
}

QColor ringSectionColor(int index)
{
    static const QColor colors[] = {FinanceColors::green, FinanceColors::blue, FinanceColors::orange,
                                    FinanceColors::purple, FinanceColors::teal};
    // The colours repeat every five positions: index 7 gives orange, like index 2.
    return colors[index % 5];
}
