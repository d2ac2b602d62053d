#pragma once

// The report_charts module: the sales report's charts on Qt Charts, bars by hour, day or month over
// faint background bars, with sparse bottom labels, short value labels and rounded tops; and the
// best sellers' ring.

#include "screens/finance/report_charts.h"
#include "models/finance_reports.h"

#include <QChartView>
#include <QStringList>

#include <vector>

class QBarSet;
class QStackedBarSeries;
class QCategoryAxis;

class BarChartView : public QChartView, public BarChart {
    Q_OBJECT
public:
    explicit BarChartView(QWidget* parent = nullptr);

    QWidget* widget() override { return this; }
    void setData(const QStringList& keys, const std::vector<double>& values, PeriodKind kind) override;

    const BarAxis& axis() const { return _axis; }
    QBarSet* bars() const { return _set; }
    // The bottom labels as shown: the keys of the places that carry one.
    QStringList bottomLabels() const;
    // The value-axis labels from bottom to top.
    QStringList valueLabels() const;
    // A bar's width in pixels: 18 for a year's months, 7 otherwise.
    int barPixels() const { return _kind == PeriodKind::Yearly ? 18 : 7; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;

private:
    void _layoutPlot();
    void _showToolTip(bool status, int index);

    QStringList _keys;
    std::vector<double> _values;
    PeriodKind _kind = PeriodKind::Daily;
    BarAxis _axis;
    QStackedBarSeries* _series = nullptr;
    QBarSet* _set = nullptr;
    QCategoryAxis* _bottom = nullptr;
    QCategoryAxis* _left = nullptr;
};

class RingChartView : public QChartView, public RingChart {
    Q_OBJECT
public:
    explicit RingChartView(QWidget* parent = nullptr);

    QWidget* widget() override { return this; }
    void setData(const std::vector<MenuTally>& bestSellers) override;
};
