/*
 * Draws an animated arc. Spinner and BusyButton each run a timer every frameInterval ms that bumps
 * a frame counter and repaints, and both paint through the static paintFrame, which turns the
 * frame number into the arc's start and length. Spinner's timer runs only while it is shown.
 * BusyButton's runs only while busy, when the button is also disabled, pinned to its size and
 * painted without its label or icon, with the arc over it. makeSpinnerPage wraps one spinner in a
 * centred page.
 */
#include "widgets/spinner.h"

#include "widgets/theme.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int frameInterval = 16;
// 90 frames of 16 ms each make 1440 ms per cycle.
constexpr int framesPerCycle = 90; // about 1.4 s for the arc to grow, shrink and turn

} // namespace

QWidget* makeSpinnerPage(QWidget* parent, const QString& spinnerName)
{
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    auto* spinner = new Spinner(page);
    if (!spinnerName.isEmpty()) spinner->setObjectName(spinnerName);
    layout->addWidget(spinner, 0, Qt::AlignCenter);
    return page;
}

// The diameter only feeds sizeHint; with a fixed size policy the layout gives the widget exactly
// that size.
Spinner::Spinner(QWidget* parent, int diameter) : QWidget(parent), _color(Theme::primary), _diameter(diameter)
{
    setObjectName(QStringLiteral("spinner"));
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _timer = new QTimer(this);
    _timer->setInterval(frameInterval);
    connect(_timer, &QTimer::timeout, this, [this] {
        // The counter is never reset; paintFrame reduces it with a modulo.
        ++_frame;
        update();
    });
}

void Spinner::setDiameter(int diameter)
{
    _diameter = diameter;
    // Makes the layout ask for sizeHint again, since the diameter changed it.
    updateGeometry();
    update();
}

void Spinner::setColor(const QColor& color)
{
    _color = color;
    update();
}

void Spinner::setStrokeWidth(qreal width)
{
    _strokeWidth = width;
    update();
}

QSize Spinner::sizeHint() const
{
    return {_diameter, _diameter};
}

void Spinner::paintFrame(QPainter& painter, const QRectF& rect, const QColor& color, qreal strokeWidth, int frame)
{
    // The arc's length breathes between 20 and 270 degrees while the whole turns.
    const double phase = (frame % framesPerCycle) / double(framesPerCycle);
    // A cosine ease: 0 at the start of the cycle, 1 halfway, back to 0 at the end.
    const double breathe = 0.5 - 0.5 * std::cos(phase * 2 * M_PI);
    // Qt measures arcs in sixteenths of a degree. Frame 0 gives 20°, i.e. 320; frame 45 gives
    // 270°, i.e. 4320.
    const int span = int((20 + 250 * breathe) * 16);
    // A negative angle turns clockwise: 6° per frame plus half a turn over each cycle, kept within
    // one turn. E.g. frame 45: -(270 + 90) * 16 = -5760, and -5760 % 5760 = 0.
    const int start = int(-(frame * 6.0 + 180 * phase) * 16) % (360 * 16);
    // Half the stroke plus half a pixel, so the round-capped line stays inside `rect`.
    const qreal inset = strokeWidth / 2 + 0.5;
    // save/restore leave the caller's painter as it was, which matters for BusyButton's
    // QStylePainter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, strokeWidth, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(rect.adjusted(inset, inset, -inset, -inset), start, span);
    painter.restore();
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int side = qMin(width(), height());
    // The largest centred square, so a stretched widget still draws a circle.
    const QRectF square((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    paintFrame(painter, square, _color, _strokeWidth, _frame);
}

void Spinner::showEvent(QShowEvent* event)
{
    // Animation runs only while shown; hideEvent stops it, so a hidden spinner costs no repaints.
    _timer->start();
    QWidget::showEvent(event);
}

void Spinner::hideEvent(QHideEvent* event)
{
    _timer->stop();
    QWidget::hideEvent(event);
}

BusyButton::BusyButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    _timer = new QTimer(this);
    _timer->setInterval(frameInterval);
    connect(_timer, &QTimer::timeout, this, [this] {
        ++_frame;
        update();
    });
}

void BusyButton::setBusy(bool busy)
{
    // Setting the same state again does nothing, so a second setBusy(true) cannot record false as
    // the state to restore.
    if (busy == _busy) return;
    if (busy) {
        // A button that was disabled before going busy stays disabled afterwards.
        _enabledBeforeBusy = isEnabled();
        // The size stays as it was with the label, so the layout does not jump.
        setMinimumSize(size());
        setEnabled(false);
        _timer->start();
    } else {
        _timer->stop();
        // Releases the size pin taken when busy began.
        setMinimumSize(0, 0);
        setEnabled(_enabledBeforeBusy);
    }
    _busy = busy;
    update();
}

void BusyButton::paintEvent(QPaintEvent* event)
{
    if (!_busy) {
        QPushButton::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The label is kept only in ReplaceIcon mode and only when there is text; otherwise both text
    // and icon are cleared.
    const bool keepLabel = _mode == ReplaceIcon && !option.text.isEmpty();
    // 18×18 stands in for the icon size when the button has none.
    const QSize iconSize = option.icon.isNull() ? QSize(18, 18) : option.iconSize;
    if (keepLabel) {
        // An empty icon of the same size keeps the label where it was.
        QPixmap blank(iconSize);
        blank.fill(Qt::transparent);
        option.icon = QIcon(blank);
        option.iconSize = iconSize;
    } else {
        option.text.clear();
        option.icon = QIcon();
    }
    painter.drawControl(QStyle::CE_PushButton, option);
    // The "variant" property is the one Theme::setButtonVariant writes: any variant gets the
    // outline colour, the plain filled button gets primary.
    const QColor color = property("variant").toString().isEmpty() ? Theme::primary : Theme::outline;
    if (keepLabel) {
        const int textWidth = option.fontMetrics.horizontalAdvance(option.text);
        // 4 px is the gap between icon and text; the arc sits where the centred content starts.
        // E.g. width 200, icon 18, text 60: content 82, x = 59.
        const int contentWidth = iconSize.width() + 4 + textWidth;
        const QRectF square((width() - contentWidth) / 2.0, (height() - iconSize.height()) / 2.0, iconSize.width(),
                            iconSize.height());
        Spinner::paintFrame(painter, square, color, 2.0, _frame);
        return;
    }
    // At most 20 px, with at least 4 px free above and below. E.g. a 36 px button gives 20, a 24
    // px one gives 16.
    const int side = qMin(20, height() - 8);
    const QRectF square((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    Spinner::paintFrame(painter, square, color, 2.5, _frame);
}
