/*
 * Draws an on/off switch as a checkable button. The widget's own paint event and list delegates
 * both draw through one static painter, which works in any rectangle without a widget.
 */
#include "widgets/toggle_switch.h"

#include "widgets/theme.h"

#include <QPainter>

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const
{
    return {52, 32};
}

void ToggleSwitch::paint(QPainter& painter, const QRectF& rect, bool checked, bool enabled)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The 52x32 track is centred in the given rectangle whatever its size. For example, a
    // rectangle centred at (100, 50) puts the track's corner at (74, 34).
    const QRectF track = QRectF(0, 0, 52, 32).translated(rect.center() - QPointF(26, 16));
    QColor fill = checked ? Theme::primary : Theme::surfaceContainerHigh;
    QColor border = checked ? Theme::primary : Theme::outline;
    QColor knob = checked ? Theme::onPrimary : Theme::outline;
    if (!enabled) {
        fill.setAlpha(checked ? 97 : 30);
        border.setAlpha(97);
        knob.setAlpha(checked ? 255 : 97);
    }
    painter.setPen(QPen(border, 2));
    painter.setBrush(fill);
    painter.drawRoundedRect(track.adjusted(1, 1, -1, -1), 15, 15);
    const qreal diameter = checked ? 24 : 16;
    // The knob's centre sits 16 px in from the right edge when on and from the left edge when off.
    // Its diameter grows from 16 to 24 px when on.
    const QPointF centre(checked ? track.right() - 16 : track.left() + 16, track.center().y());
    painter.setPen(Qt::NoPen);
    painter.setBrush(knob);
    painter.drawEllipse(centre, diameter / 2, diameter / 2);
    painter.restore();
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, rect(), isChecked(), isEnabled());
}
