/*
 * Paints a borderless rounded panel in a translucent wash of its colour, and a one-pixel line that
 * stretches across its layout.
 */
#include "widgets/tinted_frame.h"

#include "widgets/theme.h"

#include <QPainter>

TintedFrame::TintedFrame(const QColor& color, int radius, QWidget* parent, int alpha)
    : QFrame(parent), _color(color), _radius(radius), _alpha(alpha)
{
    setFrameShape(QFrame::NoFrame);
}

void TintedFrame::setColor(const QColor& color)
{
    _color = color;
    update();
}

void TintedFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor wash = _color;
    // The stored alpha replaces any alpha the colour carries; at the default 30 the wash is about
    // 12% opaque.
    wash.setAlpha(_alpha);
    painter.setPen(Qt::NoPen);
    painter.setBrush(wash);
    painter.drawRoundedRect(QRectF(rect()), _radius, _radius);
}

Divider::Divider(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::outlineVariant);
}
