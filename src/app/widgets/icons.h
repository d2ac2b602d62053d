#pragma once

// The application's one icon set: the glyphs of the Material Icons font, named as Material names
// them ("point_of_sale", "receipt_long", "table_restaurant"). The font travels in the resources.
//
//     button->setIcon(Icons::icon("qr_code_scanner", Theme::primary));
//     label->setPixmap(Icons::pixmap("inventory_2", Theme::onSurfaceVariant, 20));
//
// An unknown name throws UnknownIconError: a misspelt icon fails the screen's test instead of
// showing an empty square.

#include "widgets/theme.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include <stdexcept>

class QPainter;
class QRectF;

class UnknownIconError : public std::invalid_argument {
public:
    explicit UnknownIconError(const QString& name);
};

namespace Icons {

// Whether the set has a glyph of that name.
bool contains(const QString& name);
// The glyph's code point; throws UnknownIconError.
char32_t codepoint(const QString& name);

// The icon font at a pixel size (for painting delegates that draw glyphs themselves).
QFont font(int pixelSize);

// A square pixmap of the glyph in `color`, `size` logical pixels wide, sharp at `devicePixelRatio`.
QPixmap pixmap(const QString& name, const QColor& color, int size = 24, qreal devicePixelRatio = 1.0);
// The same as an icon, with its normal and disabled looks. Each look is drawn when first shown, at
// the size and density shown, up to twice `size`.
QIcon icon(const QString& name, const QColor& color = Theme::onSurfaceVariant, int size = 24);

// Paints the glyph centred in `rect` (for delegates and custom painting).
void paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color);
} // namespace Icons
