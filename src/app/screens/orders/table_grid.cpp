/*
 * Paints one card of the table grid. TableCardDelegate reads the row straight from the
 * TableGridModel behind the index, takes colours, icon, badge and note from the table's status,
 * and lays the parts out top to bottom with a running y. The fonts are fetched from the theme
 * once, in the constructor.
 */
#include "screens/orders/table_grid.h"

#include "screens/orders/table_management_rules.h"
#include "widgets/icons.h"
#include "widgets/theme.h"

#include <QPainter>

namespace {

// Inset of the content from the card's edge on every side.
constexpr int kTableCardPadding = 12;

} // namespace

TableCardDelegate::TableCardDelegate(QObject* parent)
    : QStyledItemDelegate(parent), _badgeFont(Theme::font(Theme::TextRole::Badge)),
      _nameFont(Theme::font(Theme::TextRole::Subtitle)), _smallFont(Theme::font(Theme::TextRole::Label))
{
    // The note font is the label font in italics; the body runs after every member font is built.
    _noteFont = _smallFont;
    _noteFont.setItalic(true);
}

void TableCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The cast assumes the view's model is a TableGridModel; row() uses at(), so an index outside
    // the rows throws.
    const auto& row = static_cast<const TableGridModel*>(index.model())->row(index.row());
    const QString status = tableStatus(row.table);
    const TableStatusLook look = tableStatusLook(status);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Half the spacing on each side leaves the full spacing between neighbours: with 12, each card
    // gives up 6 per edge.
    const QRectF card = QRectF(option.rect)
                            .adjusted(kTableGridSpacing / 2.0, kTableGridSpacing / 2.0, -kTableGridSpacing / 2.0,
                                      -kTableGridSpacing / 2.0);
    painter->setPen(QPen(look.foreground.lighter(150), 1.5));
    // Hovering fills the card with the status colour instead of the plain surface.
    painter->setBrush(option.state & QStyle::State_MouseOver ? look.background : Theme::surface);
    painter->drawRoundedRect(card, 14, 14);
    // Clipping keeps text that runs past the card from painting over its neighbours.
    painter->setClipRect(card);

    const QRectF inner = card.adjusted(kTableCardPadding, kTableCardPadding, -kTableCardPadding, -kTableCardPadding);
    double y = inner.top();
    // Status icon and badge.
    const QRectF iconRect(inner.left(), y, 24, 24);
    painter->setPen(Qt::NoPen);
    painter->setBrush(look.background);
    painter->drawEllipse(iconRect.adjusted(-4, -4, 4, 4));
    Icons::paint(*painter, iconRect, look.icon, look.foreground);
    const QFontMetricsF badgeMetrics(_badgeFont);
    // The badge gets 7 pixels of padding on each side of its text.
    const double badgeWidth = badgeMetrics.horizontalAdvance(look.badge) + 14;
    const QRectF badgeRect(inner.right() - badgeWidth, y + 2, badgeWidth, 20);
    painter->setBrush(look.background);
    painter->drawRoundedRect(badgeRect, 10, 10);
    painter->setFont(_badgeFont);
    painter->setPen(look.foreground);
    painter->drawText(badgeRect, Qt::AlignCenter, look.badge);
    // Moves past the 24-pixel icon row and leaves 8 pixels before the name.
    y += 32;

    // Name and seats.
    const QFontMetricsF nameMetrics(_nameFont);
    painter->setFont(_nameFont);
    painter->setPen(Theme::onSurface);
    painter->drawText(QRectF(inner.left(), y, inner.width(), nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(tableName(row.table), Qt::ElideRight, inner.width()));
    y += nameMetrics.height() + 2;
    const QFontMetricsF smallMetrics(_smallFont);
    // Centres the 16-pixel icon on the text line: with a line height of 20 it sits 2 pixels down.
    Icons::paint(*painter, QRectF(inner.left(), y + (smallMetrics.height() - 16) / 2, 16, 16),
                 QStringLiteral("event_seat"), Theme::onSurfaceVariant);
    painter->setFont(_smallFont);
    painter->setPen(Theme::onSurfaceVariant);
    painter->drawText(QRectF(inner.left() + 20, y, inner.width() - 20, smallMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, tableCapacityText(row.table));
    y += smallMetrics.height() + 6;
    painter->setPen(QPen(Theme::outlineVariant, 1));
    painter->drawLine(QPointF(inner.left(), y), QPointF(inner.right(), y));
    y += 6;

    // A free or reserved table, or an occupied one without lines, shows the status note instead.
    if (status == TableStatus::occupied && !row.lines.isEmpty()) {
        painter->setFont(_smallFont);
        painter->setPen(Theme::onSurface);
        // Each line wraps under its bullet as far as the card has room; only the last one that
        // reaches the card's end is cut.
        const QString bullet = QStringLiteral("• ");
        const double indent = smallMetrics.horizontalAdvance(bullet);
        const double textWidth = inner.width() - indent;
        for (const QString& line : row.lines) {
            // Measured to the inner bottom, plus one pixel of tolerance for rounding.
            const double room = inner.bottom() + 1 - y;
            if (room < smallMetrics.height()) break;
            // The 10000 height is only an unbounded box so the measure returns the full wrapped
            // height.
            const QRectF wrapped = smallMetrics.boundingRect(QRectF(0, 0, textWidth, 10000), Qt::TextWordWrap, line);
            painter->drawText(QRectF(inner.left(), y, indent, smallMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                              bullet);
            // A line too tall for the remaining room is drawn elided on one line; later lines are
            // still drawn while a full line of room is left.
            if (wrapped.height() <= room) {
                painter->drawText(QRectF(inner.left() + indent, y, textWidth, wrapped.height()),
                                  Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, line);
                y += wrapped.height();
            } else {
                painter->drawText(QRectF(inner.left() + indent, y, textWidth, smallMetrics.height()),
                                  Qt::AlignLeft | Qt::AlignVCenter,
                                  smallMetrics.elidedText(line, Qt::ElideRight, textWidth));
                y += smallMetrics.height();
            }
        }
    } else {
        painter->setFont(_noteFont);
        painter->setPen(Theme::onSurfaceVariant);
        painter->drawText(QRectF(inner.left(), y, inner.width(), smallMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, look.note);
    }
    // Restoring drops pen, brush, font, clip and antialiasing so the next card starts from the
    // view's state.
    painter->restore();
}
