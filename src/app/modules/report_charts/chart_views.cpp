/*
 * Builds the sales report's bar and ring charts on Qt Charts. BarChartView::setData rebuilds its
 * chart on each call: stacked value and filler bars, a bottom category axis with few labels, and a
 * left category axis on barAxis's ticks. _layoutPlot runs after setData and on each resize; it
 * pins the plot area and sets the bar width. drawForeground then rounds the positive bars' tops
 * over that layout. RingChartView::setData replaces its pie with one slice per best seller.
 */
#include "modules/report_charts/chart_views.h"

#include "screens/finance/finance_widgets.h"
#include "utils/format.h"

#include <QStackedBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QCursor>
#include <QPainter>
#include <QPainterPath>
#include <QPieSeries>
#include <QPieSlice>
#include <QToolTip>

#include <cmath>

namespace {

// Pixels kept free for the value labels on the left and the bucket labels below; _layoutPlot takes
// these and the margins off the widget's size.
constexpr int kLeftStrip = 48;
constexpr int kBottomStrip = 28;
constexpr int kTopMargin = 10;
constexpr int kRightMargin = 8;
constexpr qreal kRadius = 4;

const QColor kBackgroundBar = FinanceColors::wash(FinanceColors::green, 18);

// What a background bar looks like on the white card: the colour the rounded corners reveal.
QColor behindBar()
{
    // Blends each channel over white as (1 - a) + channel × a: with a = 0.5 and a channel of 0.2
    // that gives 0.5 + 0.1 = 0.6.
    const qreal a = kBackgroundBar.alphaF();
    return QColor::fromRgbF(1 - a + kBackgroundBar.redF() * a, 1 - a + kBackgroundBar.greenF() * a,
                            1 - a + kBackgroundBar.blueF() * a);
}

QChart* plainChart()
{
    auto* chart = new QChart;
    chart->setBackgroundVisible(false);
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->setBackgroundRoundness(0);
    chart->legend()->hide();
    chart->setAnimationOptions(QChart::NoAnimation);
    return chart;
}

} // namespace

BarChartView::BarChartView(QWidget* parent) : QChartView(plainChart(), parent)
{
    setRenderHint(QPainter::Antialiasing);
    setFrameShape(QFrame::NoFrame);
    setBackgroundBrush(Qt::transparent);
    setFixedHeight(180);
    setMouseTracking(true);
}

void BarChartView::setData(const QStringList& keys, const std::vector<double>& values, PeriodKind kind)
{
    _keys = keys;
    _values = values;
    _kind = kind;
    _axis = barAxis(values);

    QChart* chart = this->chart();
    // removeAllSeries deletes the old series and its bar sets, but the chart does not delete
    // removed axes, hence deleteLater.
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes()) {
        chart->removeAxis(axis);
        axis->deleteLater();
    }

    // The faint bars stand above the values up to the top of the axis: stacked on the values, they
    // read as bars behind them (two bar series would be laid side by side).
    _series = new QStackedBarSeries;
    _set = new QBarSet(QStringLiteral("values"));
    QLinearGradient gradient(0, 0, 0, 1);
    // Bounding-box mode stretches the gradient over each bar's own height, so every bar fades from
    // full green at its top, whatever its size.
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    gradient.setColorAt(0, FinanceColors::green);
    gradient.setColorAt(1, FinanceColors::wash(FinanceColors::green, 128));
    _set->setBrush(gradient);
    _set->setPen(Qt::NoPen);
    auto* backgroundSet = new QBarSet(QStringLiteral("background"));
    backgroundSet->setBrush(kBackgroundBar);
    backgroundSet->setPen(Qt::NoPen);
    for (const double value : values) {
        _set->append(value);
        // With upper 500 and a value of 120 the filler is 380, so the pair reaches 500; max keeps
        // a negative value from making the filler taller than upper.
        backgroundSet->append(_axis.upper - std::max(0.0, value));
    }
    _series->append(_set);
    _series->append(backgroundSet);
    chart->addSeries(_series);

    // A category axis with labels on the bars' places: the sparse labels keep their room (a bar
    // category axis would cut each label to its bar's narrow category).
    _bottom = new QCategoryAxis;
    _bottom->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // Bar i is centred on value i, so a range of -0.5 to n - 0.5 leaves half a category at each
    // end; the start value opens the first category at the left edge.
    _bottom->setRange(-0.5, keys.size() - 0.5);
    _bottom->setStartValue(-0.5);
    for (int i = 0; i < keys.size(); ++i)
        if (bucketLabelShown(kind, i, keys.size())) _bottom->append(keys.at(i), i);
    _bottom->setGridLineVisible(false);
    _bottom->setLinePen(QPen(Theme::outlineVariant, 1));
    _bottom->setLabelsFont(Theme::font(Theme::TextRole::Small));
    _bottom->setLabelsColor(FinanceColors::muted);
    chart->addAxis(_bottom, Qt::AlignBottom);

    _left = new QCategoryAxis;
    _left->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    _left->setRange(_axis.lower, _axis.upper);
    const double span = _axis.upper - _axis.lower;
    // Starts just below the floor so that a tick exactly at lower still lies above the start
    // value, which the category axis requires of each category it accepts.
    _left->setStartValue(_axis.lower - span * 1e-6);
    QStringList used;
    for (const double tick : _axis.ticks) {
        QString label = formatNumberShort(tick);
        while (used.contains(label)) label.append(QChar(0x200B));
        used.append(label);
        _left->append(label, tick);
    }
    _left->setGridLinePen(QPen(FinanceColors::greenRule, 1));
    _left->setLinePen(QPen(Theme::outlineVariant, 1));
    _left->setLabelsFont(Theme::font(Theme::TextRole::Small));
    _left->setLabelsColor(FinanceColors::muted);
    chart->addAxis(_left, Qt::AlignLeft);

    _series->attachAxis(_bottom);
    _series->attachAxis(_left);
    connect(_set, &QBarSet::hovered, this, &BarChartView::_showToolTip);
    connect(backgroundSet, &QBarSet::hovered, this, &BarChartView::_showToolTip);
    _layoutPlot();
}

QStringList BarChartView::bottomLabels() const
{
    return _bottom ? _bottom->categoriesLabels() : QStringList();
}

QStringList BarChartView::valueLabels() const
{
    QStringList labels;
    if (!_left) return labels;
    for (QString label : _left->categoriesLabels()) labels.append(label.remove(QChar(0x200B)));
    return labels;
}

void BarChartView::resizeEvent(QResizeEvent* event)
{
    QChartView::resizeEvent(event);
    _layoutPlot();
}

void BarChartView::_layoutPlot()
{
    // At least 10 px each way: a 400 by 180 view gives a plot 344 wide from x 48 and 142 high from
    // y 10.
    const QRectF plot(kLeftStrip, kTopMargin, std::max(10, width() - kLeftStrip - kRightMargin),
                      std::max(10, height() - kBottomStrip - kTopMargin));
    chart()->setPlotArea(plot);
    // Qt Charts sizes bars as a share of their category: the share that gives the wanted pixels.
    if (!_keys.isEmpty()) {
        // 24 keys in a 344 px plot give about 14.3 px per category, so 7 px bars need a share of
        // about 0.49; the cap of 1 applies when a category is narrower than the bar.
        const qreal share = std::min<qreal>(1.0, barPixels() / (plot.width() / _keys.size()));
        if (_series) _series->setBarWidth(share);
    }
    viewport()->update();
}

void BarChartView::drawForeground(QPainter* painter, const QRectF&)
{
    if (!_series || _values.empty()) return;
    // Rounded tops: the square corners are covered with what lies behind the bar, then the top is
    // drawn again with round corners.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    const qreal half = barPixels() / 2.0;
    for (std::size_t i = 0; i < _values.size(); ++i) {
        const double value = _values[i];
        // Zero, negative and NaN values have no top to round.
        if (!(value > 0)) continue;
        // Value coordinates go to chart coordinates, then to the scene the foreground is painted
        // in; the bar's centre is at x = i.
        const QPointF top = chart()->mapToScene(chart()->mapToPosition(QPointF(qreal(i), value), _series));
        const QPointF base = chart()->mapToScene(chart()->mapToPosition(QPointF(qreal(i), 0), _series));
        const qreal height = base.y() - top.y();
        if (height < kRadius) continue;
        const QRectF cap(top.x() - half, top.y(), 2 * half, kRadius);
        // behindBar gives the faint filler's colour as it shows on the white card, so the strip
        // blends into the filler above.
        painter->fillRect(cap, behindBar());
        QPainterPath rounded;
        // Twice the radius tall and clipped to the strip, the shape rounds only the top corners
        // and meets the bar square below; solid green matches the gradient's top stop.
        rounded.addRoundedRect(QRectF(cap.left(), cap.top(), cap.width(), 2 * kRadius), kRadius, kRadius);
        painter->save();
        painter->setClipRect(cap);
        painter->fillPath(rounded, FinanceColors::green);
        painter->restore();
    }
    painter->restore();
}

void BarChartView::_showToolTip(bool status, int index)
{
    // Leaving a bar, or an index outside the keys, hides the tooltip.
    if (!status || index < 0 || index >= _keys.size()) {
        QToolTip::hideText();
        return;
    }
    QToolTip::showText(QCursor::pos(),
                       QStringLiteral("<div align=\"center\">%1<br>%2</div>")
                           .arg(_keys.at(index).toHtmlEscaped(), formatSalesMoney(_values[std::size_t(index)])),
                       this);
}

// ---- Ring -----------------------------------------------------------------------------------

RingChartView::RingChartView(QWidget* parent) : QChartView(plainChart(), parent)
{
    setRenderHint(QPainter::Antialiasing);
    setFrameShape(QFrame::NoFrame);
    setBackgroundBrush(Qt::transparent);
    setFixedSize(140, 140);
}

void RingChartView::setData(const std::vector<MenuTally>& bestSellers)
{
    QChart* chart = this->chart();
    chart->removeAllSeries();
    chart->setPlotArea(QRectF(0, 0, 140, 140));
    auto* series = new QPieSeries;
    // A ring 30 px wide around a hole of radius 35 in a 140 px square.
    series->setHoleSize(70.0 / 140);
    series->setPieSize(130.0 / 140);
    const QStringList shares = ringShareTexts(bestSellers);
    QFont labelFont = Theme::font(Theme::TextRole::Badge);
    labelFont.setBold(true);
    for (std::size_t i = 0; i < bestSellers.size(); ++i) {
        // A slice's size is its quantity sold; the white 2 px border parts neighbouring slices.
        QPieSlice* slice = series->append(shares.at(int(i)), bestSellers[i].quantity);
        slice->setBrush(ringSectionColor(int(i)));
        slice->setBorderColor(FinanceColors::white);
        slice->setBorderWidth(2);
        slice->setLabelVisible(true);
        slice->setLabelPosition(QPieSlice::LabelInsideHorizontal);
        slice->setLabelColor(FinanceColors::white);
        slice->setLabelFont(labelFont);
    }
    chart->addSeries(series);
}
