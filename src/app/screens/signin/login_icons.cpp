/*
 * Paints each login icon with QPainter strokes into a transparent pixmap. loginIconPixmap makes a
 * pixmap at twice the requested size with device pixel ratio 2 and scales the painter so the
 * 24-unit grid fills it. It then lets paintIcon draw the chosen shape with a 2-unit round-capped
 * pen. loginIcon wraps that pixmap in a QIcon.
 */
#include "screens/signin/login_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Drawn on a 24 x 24 grid, as Material's line icons are.
void paintIcon(QPainter& p, LoginIcon icon, const QColor& color)
{
    // The stroke width of 2 is in grid units, so it scales with size: at size 48 it is 4 logical
    // pixels.
    QPen pen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (icon) {
    case LoginIcon::Store: {
        QPainterPath roof;
        roof.moveTo(3, 9);
        roof.lineTo(5, 4);
        roof.lineTo(19, 4);
        roof.lineTo(21, 9);
        roof.closeSubpath();
        p.drawPath(roof);
        p.drawRect(QRectF(5, 9, 14, 11));
        p.drawRect(QRectF(8, 13, 4, 7));
        p.drawLine(QPointF(14, 13), QPointF(17, 13));
        break;
    }
    case LoginIcon::Mail:
    case LoginIcon::MarkEmailUnread: {
        p.drawRoundedRect(QRectF(3, 6, 18, 13), 2, 2);
        QPainterPath flap;
        flap.moveTo(3.5, 7);
        flap.lineTo(12, 13);
        flap.lineTo(20.5, 7);
        p.drawPath(flap);
        // The unread variant adds a filled dot at the top right, drawn without the pen so it has
        // no outline.
        if (icon == LoginIcon::MarkEmailUnread) {
            p.setBrush(color);
            p.setPen(Qt::NoPen);
            p.drawEllipse(QPointF(19.5, 5.5), 3.5, 3.5);
        }
        break;
    }
    case LoginIcon::Lock:
        p.drawRoundedRect(QRectF(5, 10, 14, 11), 2, 2);
        // Qt angles are in sixteenths of a degree, so 180*16 is a half turn counter-clockwise from
        // 3 o'clock, which gives the upper half of the shackle.
        p.drawArc(QRectF(8, 3, 8, 10), 0, 180 * 16);
        p.drawLine(QPointF(8, 8), QPointF(8, 10));
        p.drawLine(QPointF(16, 8), QPointF(16, 10));
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 15.5), 1.2, 1.2);
        break;
    case LoginIcon::Eye:
    case LoginIcon::EyeOff: {
        QPainterPath eye;
        eye.moveTo(2, 12);
        eye.quadTo(12, 2, 22, 12);
        eye.quadTo(12, 22, 2, 12);
        p.drawPath(eye);
        p.drawEllipse(QPointF(12, 12), 3, 3);
        if (icon == LoginIcon::EyeOff) p.drawLine(QPointF(4, 4), QPointF(20, 20));
        break;
    }
    case LoginIcon::Dialpad:
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col) p.drawEllipse(QPointF(6 + col * 6, 4 + row * 6), 1.8, 1.8);
        p.drawEllipse(QPointF(12, 22), 1.8, 1.8);
        break;
    case LoginIcon::Person:
        p.drawEllipse(QPointF(12, 8), 4, 4);
        // The body is the upper half of an ellipse 16 units wide, centred at y 20 and closed by
        // the straight line at y 20.
        p.drawArc(QRectF(4, 14, 16, 12), 0, 180 * 16);
        p.drawLine(QPointF(4, 20), QPointF(20, 20));
        break;
    case LoginIcon::Key:
        p.drawEllipse(QPointF(7, 12), 4, 4);
        p.drawLine(QPointF(11, 12), QPointF(21, 12));
        p.drawLine(QPointF(18, 12), QPointF(18, 16));
        p.drawLine(QPointF(21, 12), QPointF(21, 15));
        break;
    case LoginIcon::Send: {
        QPainterPath plane;
        plane.moveTo(3, 4);
        plane.lineTo(21, 12);
        plane.lineTo(3, 20);
        plane.lineTo(5, 12);
        plane.closeSubpath();
        p.drawPath(plane);
        p.drawLine(QPointF(5, 12), QPointF(12, 12));
        break;
    }
    case LoginIcon::VerifiedUser: {
        QPainterPath shield;
        shield.moveTo(12, 2);
        shield.lineTo(20, 5);
        shield.lineTo(20, 11);
        shield.quadTo(20, 18, 12, 22);
        shield.quadTo(4, 18, 4, 11);
        shield.lineTo(4, 5);
        shield.closeSubpath();
        p.drawPath(shield);
        QPainterPath tick;
        tick.moveTo(8, 12);
        tick.lineTo(11, 15);
        tick.lineTo(16, 9);
        p.drawPath(tick);
        break;
    }
    case LoginIcon::Refresh: {
        // Starting at 60 degrees and sweeping 290 leaves a 70-degree gap on the upper right, where
        // the arrow head is drawn.
        p.drawArc(QRectF(4, 4, 16, 16), 60 * 16, 290 * 16);
        QPainterPath head;
        head.moveTo(16, 3);
        head.lineTo(16.5, 7.5);
        head.lineTo(12, 8);
        p.drawPath(head);
        break;
    }
    case LoginIcon::Check: {
        QPainterPath tick;
        tick.moveTo(5, 12.5);
        tick.lineTo(10, 17.5);
        tick.lineTo(19, 7);
        p.drawPath(tick);
        break;
    }
    case LoginIcon::Backspace: {
        QPainterPath key;
        key.moveTo(8, 5);
        key.lineTo(21, 5);
        key.lineTo(21, 19);
        key.lineTo(8, 19);
        key.lineTo(2, 12);
        key.closeSubpath();
        p.drawPath(key);
        p.drawLine(QPointF(11, 9), QPointF(17, 15));
        p.drawLine(QPointF(17, 9), QPointF(11, 15));
        break;
    }
    case LoginIcon::Close:
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    }
}

} // namespace

QPixmap loginIconPixmap(LoginIcon icon, const QColor& color, int size)
{
    const qreal ratio = 2.0;
    // A size of 24 gives a 48 x 48 pixmap that reports 24 x 24 logical pixels, so the icon keeps
    // its logical size and is drawn at double resolution.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Scaling by size/24 maps the grid onto the logical size. For example, size 20 gives a factor
    // of about 0.833, so grid point 12 lands at 10.
    painter.scale(size / 24.0, size / 24.0);
    paintIcon(painter, icon, color);
    return pixmap;
}

QIcon loginIcon(LoginIcon icon, const QColor& color, int size)
{
    return QIcon(loginIconPixmap(icon, color, size));
}
