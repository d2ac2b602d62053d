/*
 * Paints each HomeIcon as pen strokes on a 24 by 24 grid and returns it as a pixmap or an icon.
 * homeIconPixmap makes a transparent pixmap at twice the requested size, scales the painter so
 * that the grid fills it, and passes it to paintIcon. paintIcon sets one round-capped pen with no
 * fill and draws the shapes of the chosen icon. person() draws the head-and-shoulders figure that
 * several icons share, and homeIcon only wraps the pixmap in a QIcon.
 */
#include "screens/home/dashboard_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// A head circle of radius 3.5 * scale, and a shoulder curve running from 7 * scale left to 7 *
// scale right of the head, 12 * scale below it. Its control points sit only 5 * scale below, so
// the curve arches upward. At scale 1 and head (9, 8), the curve runs from (2, 20) to (16, 20).
void person(QPainter& p, QPointF head, double scale)
{
    p.drawEllipse(head, 3.5 * scale, 3.5 * scale);
    QPainterPath body;
    body.moveTo(head.x() - 7 * scale, head.y() + 12 * scale);
    body.cubicTo(head.x() - 7 * scale, head.y() + 5 * scale, head.x() + 7 * scale, head.y() + 5 * scale,
                 head.x() + 7 * scale, head.y() + 12 * scale);
    p.drawPath(body);
}

// Drawn on a 24 x 24 grid, like Material's line icons.
void paintIcon(QPainter& p, HomeIcon icon, const QColor& color)
{
    // The pen width is in grid units, so it scales with the icon: 2 at size 24, 4 at size 48.
    // Round caps and joins also make the drawPoint calls below show as round dots.
    p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // No brush: every closed path and rect is drawn as an outline only.
    p.setBrush(Qt::NoBrush);
    // Some values share one drawing through fall-through (Store and Branch, Receipt and Terms,
    // Wallet and Payment). Others share a drawing and then add a stroke after checking icon.
    switch (icon) {
    case HomeIcon::Dashboard:
        p.drawRoundedRect(QRectF(3, 3, 8, 10), 1.5, 1.5);
        p.drawRoundedRect(QRectF(13, 3, 8, 6), 1.5, 1.5);
        p.drawRoundedRect(QRectF(3, 15, 8, 6), 1.5, 1.5);
        p.drawRoundedRect(QRectF(13, 11, 8, 10), 1.5, 1.5);
        break;
    case HomeIcon::Cashier:
        p.drawRoundedRect(QRectF(3, 11, 18, 10), 2, 2);
        p.drawRect(QRectF(6, 4, 12, 7));
        p.drawLine(QPointF(8, 15), QPointF(10, 15));
        p.drawLine(QPointF(14, 15), QPointF(16, 15));
        p.drawLine(QPointF(8, 18), QPointF(16, 18));
        break;
    case HomeIcon::Customers:
        person(p, QPointF(9, 8), 1.0);
        // Qt arc angles are in sixteenths of a degree, with 0 at three o'clock and turning
        // counter-clockwise. Starting at -90 and spanning 180 gives the right half of the ellipse,
        // a second head half hidden behind the first.
        p.drawArc(QRectF(14, 4.5, 6, 7), -90 * 16, 180 * 16);
        p.drawLine(QPointF(18, 14), QPointF(21.5, 19));
        break;
    case HomeIcon::Settings: {
        p.drawEllipse(QPointF(12, 12), 3, 3);
        // Eight ticks 45 degrees apart, each from radius 6.5 to 9.5 around the centre. save and
        // restore keep one tick's translate and rotate from adding up in the next.
        for (int i = 0; i < 8; ++i) {
            p.save();
            p.translate(12, 12);
            p.rotate(i * 45);
            p.drawLine(QPointF(0, -6.5), QPointF(0, -9.5));
            p.restore();
        }
        p.drawEllipse(QPointF(12, 12), 6.5, 6.5);
        break;
    }
    case HomeIcon::Store:
    case HomeIcon::Branch: {
        QPainterPath roof;
        roof.moveTo(3, 9);
        roof.lineTo(5, 4);
        roof.lineTo(19, 4);
        roof.lineTo(21, 9);
        roof.closeSubpath();
        p.drawPath(roof);
        p.drawRect(QRectF(5, 9, 14, 11));
        p.drawRect(QRectF(8, 13, 4, 7));
        break;
    }
    case HomeIcon::Lock:
        p.drawRoundedRect(QRectF(5, 10, 14, 11), 2, 2);
        // The upper half of an ellipse centred at (12, 8), so its ends fall on (8, 8) and (16, 8).
        // The two lines below join those ends to the top of the body at y 10.
        p.drawArc(QRectF(8, 3, 8, 10), 0, 180 * 16);
        p.drawLine(QPointF(8, 8), QPointF(8, 10));
        p.drawLine(QPointF(16, 8), QPointF(16, 10));
        break;
    case HomeIcon::Receipt:
    case HomeIcon::Terms: {
        QPainterPath paper;
        paper.moveTo(5, 3);
        paper.lineTo(19, 3);
        paper.lineTo(19, 21);
        paper.lineTo(16.5, 19.5);
        paper.lineTo(14, 21);
        paper.lineTo(12, 19.5);
        paper.lineTo(10, 21);
        paper.lineTo(7.5, 19.5);
        paper.lineTo(5, 21);
        paper.closeSubpath();
        p.drawPath(paper);
        p.drawLine(QPointF(8, 8), QPointF(16, 8));
        p.drawLine(QPointF(8, 12), QPointF(16, 12));
        p.drawLine(QPointF(8, 16), QPointF(13, 16));
        break;
    }
    case HomeIcon::Filter: {
        QPainterPath funnel;
        funnel.moveTo(3, 5);
        funnel.lineTo(21, 5);
        funnel.lineTo(14, 13);
        funnel.lineTo(14, 20);
        funnel.lineTo(10, 18);
        funnel.lineTo(10, 13);
        funnel.closeSubpath();
        p.drawPath(funnel);
        break;
    }
    case HomeIcon::Search:
        p.drawEllipse(QPointF(10, 10), 6, 6);
        p.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
        break;
    case HomeIcon::Close:
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    case HomeIcon::Chevron:
        p.drawLine(QPointF(9, 5), QPointF(16, 12));
        p.drawLine(QPointF(16, 12), QPointF(9, 19));
        break;
    case HomeIcon::ExpandMore:
        p.drawLine(QPointF(6, 9), QPointF(12, 15));
        p.drawLine(QPointF(12, 15), QPointF(18, 9));
        break;
    case HomeIcon::Check:
        p.drawLine(QPointF(5, 12.5), QPointF(10, 17.5));
        p.drawLine(QPointF(10, 17.5), QPointF(19.5, 7));
        break;
    case HomeIcon::Person:
    case HomeIcon::Edit:
        person(p, QPointF(12, 8), 1.1);
        // Edit is the Person figure plus a diagonal pencil stroke at the lower right.
        if (icon == HomeIcon::Edit) p.drawLine(QPointF(16, 20), QPointF(21, 15));
        break;
    case HomeIcon::Camera:
        p.drawRoundedRect(QRectF(3, 7, 18, 13), 2, 2);
        p.drawLine(QPointF(8, 7), QPointF(9.5, 4));
        p.drawLine(QPointF(9.5, 4), QPointF(14.5, 4));
        p.drawLine(QPointF(14.5, 4), QPointF(16, 7));
        p.drawEllipse(QPointF(12, 13.5), 3.5, 3.5);
        break;
    case HomeIcon::Warning: {
        QPainterPath triangle;
        triangle.moveTo(12, 3);
        triangle.lineTo(22, 20);
        triangle.lineTo(2, 20);
        triangle.closeSubpath();
        p.drawPath(triangle);
        p.drawLine(QPointF(12, 9), QPointF(12, 14));
        p.drawPoint(QPointF(12, 17));
        break;
    }
    case HomeIcon::BarChart:
        p.drawLine(QPointF(3, 21), QPointF(21, 21));
        p.drawRect(QRectF(5, 12, 3, 9));
        p.drawRect(QRectF(10.5, 6, 3, 15));
        p.drawRect(QRectF(16, 9, 3, 12));
        break;
    case HomeIcon::Wallet:
    case HomeIcon::Payment:
        p.drawRoundedRect(QRectF(3, 6, 18, 14), 2, 2);
        p.drawRoundedRect(QRectF(14, 10.5, 7, 5), 1, 1);
        p.drawLine(QPointF(5, 6), QPointF(16, 3));
        break;
    case HomeIcon::Table:
        p.drawLine(QPointF(3, 9), QPointF(21, 9));
        p.drawLine(QPointF(6, 9), QPointF(6, 20));
        p.drawLine(QPointF(18, 9), QPointF(18, 20));
        p.drawLine(QPointF(6, 14), QPointF(18, 14));
        break;
    case HomeIcon::Menu:
        p.drawEllipse(QPointF(12, 13), 8, 7);
        p.drawLine(QPointF(4, 13), QPointF(20, 13));
        p.drawLine(QPointF(12, 3), QPointF(12, 6));
        break;
    case HomeIcon::Ingredient:
        p.drawEllipse(QPointF(12, 14), 7, 7);
        p.drawLine(QPointF(12, 7), QPointF(14, 3));
        break;
    case HomeIcon::SalesType:
        p.drawRoundedRect(QRectF(4, 8, 16, 13), 2, 2);
        p.drawArc(QRectF(8, 3, 8, 10), 0, 180 * 16);
        break;
    case HomeIcon::Tax:
        p.drawEllipse(QPointF(7, 7), 2.5, 2.5);
        p.drawEllipse(QPointF(17, 17), 2.5, 2.5);
        p.drawLine(QPointF(18, 5), QPointF(6, 19));
        break;
    case HomeIcon::Promo: {
        QPainterPath tag;
        tag.moveTo(3, 3);
        tag.lineTo(12, 3);
        tag.lineTo(21, 12);
        tag.lineTo(12, 21);
        tag.lineTo(3, 12);
        tag.closeSubpath();
        p.drawPath(tag);
        p.drawEllipse(QPointF(7.5, 7.5), 1.5, 1.5);
        break;
    }
    case HomeIcon::Roles:
        p.drawRoundedRect(QRectF(4, 3, 16, 18), 2, 2);
        p.drawLine(QPointF(8, 9), QPointF(10, 11));
        p.drawLine(QPointF(10, 11), QPointF(14, 7));
        p.drawLine(QPointF(8, 16), QPointF(16, 16));
        break;
    case HomeIcon::Employees:
        person(p, QPointF(8, 8), 0.9);
        person(p, QPointF(16, 8), 0.9);
        break;
    case HomeIcon::Printer:
        p.drawRect(QRectF(7, 3, 10, 5));
        p.drawRoundedRect(QRectF(3, 8, 18, 9), 2, 2);
        p.drawRect(QRectF(7, 14, 10, 7));
        break;
    case HomeIcon::Info:
    case HomeIcon::Privacy:
        // Info and Privacy differ only in their outline, a circle or a shield; both get the same
        // stem and dot below.
        if (icon == HomeIcon::Info) {
            p.drawEllipse(QPointF(12, 12), 9, 9);
        } else {
            QPainterPath shield;
            shield.moveTo(12, 2.5);
            shield.lineTo(20, 6);
            shield.cubicTo(20, 14, 16, 19, 12, 21.5);
            shield.cubicTo(8, 19, 4, 14, 4, 6);
            shield.closeSubpath();
            p.drawPath(shield);
        }
        p.drawLine(QPointF(12, 11), QPointF(12, 17));
        p.drawPoint(QPointF(12, 7.5));
        break;
    case HomeIcon::Logout:
        p.drawLine(QPointF(14, 4), QPointF(5, 4));
        p.drawLine(QPointF(5, 4), QPointF(5, 20));
        p.drawLine(QPointF(5, 20), QPointF(14, 20));
        p.drawLine(QPointF(10, 12), QPointF(21, 12));
        p.drawLine(QPointF(17, 8), QPointF(21, 12));
        p.drawLine(QPointF(17, 16), QPointF(21, 12));
        break;
    case HomeIcon::Refresh:
        // The arc starts at 30 degrees and spans 300, which leaves a 60 degree gap on the right
        // side. The two lines after it draw the arrow hook at the upper end of the gap.
        p.drawArc(QRectF(4, 4, 16, 16), 30 * 16, 300 * 16);
        p.drawLine(QPointF(19, 4), QPointF(19, 9));
        p.drawLine(QPointF(19, 9), QPointF(14, 9));
        break;
    case HomeIcon::Eye:
    case HomeIcon::EyeOff: {
        QPainterPath eye;
        eye.moveTo(2, 12);
        eye.quadTo(12, 2, 22, 12);
        eye.quadTo(12, 22, 2, 12);
        p.drawPath(eye);
        p.drawEllipse(QPointF(12, 12), 3, 3);
        // EyeOff is the Eye drawing with a slash from corner to corner.
        if (icon == HomeIcon::EyeOff) p.drawLine(QPointF(4, 4), QPointF(20, 20));
        break;
    }
    }
}

} // namespace

QPixmap homeIconPixmap(HomeIcon icon, const QColor& color, int size)
{
    // With twice the pixels and a device pixel ratio of 2, a size of 24 gives a 48 x 48 pixmap
    // that lays out as 24 x 24 and stays sharp on a double-density screen.
    const qreal ratio = 2.0;
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new QPixmap's contents are undefined, so it is cleared to transparent before anything is
    // painted.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The painter already works in logical pixels because of the device pixel ratio. This scale
    // maps the 24-unit grid onto size logical pixels: 1.0 at 24, 2.0 at 48.
    painter.scale(size / 24.0, size / 24.0);
    paintIcon(painter, icon, color);
    return pixmap;
}

QIcon homeIcon(HomeIcon icon, const QColor& color, int size)
{
    // The QIcon holds only this one pixmap, painted at the given size and colour.
    return QIcon(homeIconPixmap(icon, color, size));
}
