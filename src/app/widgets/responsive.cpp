/*
 * ResponsiveStack shows its wide or narrow page by width, choosing again on every resize and
 * whenever a page or the breakpoint changes. It emits `wideChanged` only when the side flips. A
 * helper renders any widget to PNG bytes.
 */
#include "widgets/responsive.h"

#include <QBuffer>
#include <QByteArray>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>

ResponsiveStack::ResponsiveStack(int breakpoint, QWidget* parent) : QStackedWidget(parent), _breakpoint(breakpoint)
{
    setObjectName(QStringLiteral("responsiveStack"));
}

// The old page is removed and deleted later, and the choice is redone at once, so the new page
// shows if it fits the width.
void ResponsiveStack::_replace(QWidget*& slot, QWidget* layout)
{
    if (slot == layout) return;
    if (slot) {
        removeWidget(slot);
        slot->deleteLater();
    }
    slot = layout;
    if (layout) addWidget(layout);
    _apply(width());
}

void ResponsiveStack::setWide(QWidget* layout)
{
    _replace(_wide, layout);
}

void ResponsiveStack::setNarrow(QWidget* layout)
{
    _replace(_narrow, layout);
}

void ResponsiveStack::setBreakpoint(int breakpoint)
{
    _breakpoint = breakpoint;
    _apply(width());
}

QSize ResponsiveStack::minimumSizeHint() const
{
    // A stacked widget asks for the largest minimum of its pages, which would stop the window
    // from ever getting narrow enough for the narrow layout.
    QWidget* current = currentWidget();
    if (!current) return {};
    QSize hint = current->minimumSizeHint();
    if (_narrow) hint.setWidth(qMin(hint.width(), _narrow->minimumSizeHint().width()));
    // Keeps the width under the breakpoint. With breakpoint 800, a wide minimum of 900 and a
    // narrow minimum of 360, the hint is 360; without a narrow page it is 799.
    hint.setWidth(qMax(0, qMin(hint.width(), _breakpoint - 1)));
    return hint;
}

void ResponsiveStack::resizeEvent(QResizeEvent* event)
{
    QStackedWidget::resizeEvent(event);
    _apply(event->size().width());
}

void ResponsiveStack::_apply(int width)
{
    const bool wide = width >= _breakpoint;
    QWidget* target = wide ? _wide : _narrow;
    // With only one page set, that page shows at any width.
    if (!target) target = wide ? _narrow : _wide;
    if (target && currentWidget() != target) setCurrentWidget(target);
    // `_isWide` starts true, so the first narrow choice emits false, while a first wide choice
    // emits nothing.
    if (wide != _isWide) {
        _isWide = wide;
        emit wideChanged(wide);
    }
}

QByteArray renderWidgetToPng(QWidget* widget, qreal scale)
{
    if (!widget) return {};
    // An empty size, as with a widget not yet laid out, falls back to its size hint.
    const QSize size = widget->size().isEmpty() ? widget->sizeHint() : widget->size();
    QPixmap pixmap(size * scale);
    // The pixmap has size × scale pixels but is drawn in logical units: a 300x500 widget at scale
    // 2 gives a 600x1000 image.
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::white);
    widget->render(&pixmap);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    pixmap.save(&buffer, "PNG");
    return bytes;
}
