#include "layout_check.h"

#include "widgets/bottom_sheet.h"
#include "widgets/elided_label.h"
#include "widgets/tap_frame.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QTextEdit>

#include <map>
#include <vector>

namespace {

QString describe(const QWidget* widget)
{
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(widget)) text = label->text();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) text = button->text();
    else if (const auto* field = qobject_cast<const QLineEdit*>(widget)) text = field->text();
    else if (const auto* combo = qobject_cast<const QComboBox*>(widget)) text = combo->currentText();
    text = text.simplified();
    if (text.size() > 40) text = text.left(39) + QChar(0x2026);
    const QString name = widget->objectName().isEmpty() ? QString() : QLatin1Char('#') + widget->objectName();
    return QStringLiteral("%1%2 \"%3\"").arg(QString::fromLatin1(widget->metaObject()->className()), name, text);
}

// Inside a composite control (a combo box's field, a calendar's buttons, a list's editors, a field's
// clear button): the composite counts.
bool insideComposite(const QWidget* widget, const QWidget* top)
{
    for (const QWidget* p = widget->parentWidget(); p && p != top; p = p->parentWidget())
        if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p)
            || qobject_cast<const QCalendarWidget*>(p) || qobject_cast<const QTabBar*>(p)
            || qobject_cast<const QAbstractItemView*>(p) || qobject_cast<const QLineEdit*>(p)
            || qobject_cast<const QTextEdit*>(p) || qobject_cast<const QPlainTextEdit*>(p))
            return true;
    return false;
}

bool takesInput(const QWidget* widget)
{
    if (qobject_cast<const QScrollBar*>(widget)) return false;
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget)
           || qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget)
           || qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget)
           || qobject_cast<const QAbstractItemView*>(widget) || dynamic_cast<const TapFrame*>(widget);
}

// Placed by hand over what its parent lays out (a floating button, a message, a sheet): a layer of
// its own, which may lie over the controls beneath by design.
bool floats(const QWidget* widget)
{
    const QWidget* parent = widget->parentWidget();
    if (!parent || widget->isWindow()) return false;
    if (qobject_cast<const BottomSheet*>(widget)) return true;
    // The parts of a scroll area (its viewport, the content in it) are placed by the scroll area.
    if (qobject_cast<const QAbstractScrollArea*>(parent)) return false;
    if (const QWidget* area = parent->parentWidget())
        if (const auto* scroll = qobject_cast<const QAbstractScrollArea*>(area); scroll && scroll->viewport() == parent)
            return false;
    return !parent->layout() || parent->layout()->indexOf(widget) < 0;
}

const QWidget* layerOf(const QWidget* widget, const QWidget* top)
{
    const QWidget* layer = top;
    for (const QWidget* w = widget; w && w != top; w = w->parentWidget())
        if (floats(w)) {
            layer = w;
            break;
        }
    return layer;
}

// The part of `widget` that is drawn, in global coordinates: clipped by every parent up to `top`.
QRect drawnRect(const QWidget* widget, const QWidget* top)
{
    QRect drawn(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    for (const QWidget* p = widget->parentWidget(); p; p = p->parentWidget()) {
        drawn &= QRect(p->mapToGlobal(QPoint(0, 0)), p->size());
        if (p == top) break;
    }
    return drawn;
}

// Why `widget` cannot be brought whole into view, or nothing when it can.
QString unreachable(const QWidget* widget, const QWidget* top)
{
    QRect rect = widget->rect();
    const QWidget* child = widget;
    for (const QWidget* parent = widget->parentWidget(); child != top && parent; parent = parent->parentWidget()) {
        rect.translate(child->pos());
        const auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
        if (area && area->viewport() == parent) {
            // Anywhere inside the scrolled content is reached by scrolling, where the area scrolls
            // that way and its view is large enough to show the whole.
            const QRect view = parent->rect();
            const bool across = area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
            const bool down = area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
            if (!across && (rect.left() < view.left() || rect.right() > view.right()))
                return QStringLiteral("cut at the side of a scroll area that does not scroll sideways");
            if (!down && (rect.top() < view.top() || rect.bottom() > view.bottom()))
                return QStringLiteral("cut in a scroll area that does not scroll down");
            // A control must fit the view to be used; a long text, or a list grown to all its rows,
            // is read by scrolling.
            if ((rect.width() > view.width() + 1 || rect.height() > view.height() + 1) && takesInput(widget)
                && !qobject_cast<const QAbstractItemView*>(widget))
                return QStringLiteral("larger than the scroll area that shows it");
            rect = view;
        } else if (!parent->rect().contains(rect)) {
            return QStringLiteral("outside %1").arg(describe(parent));
        }
        child = parent;
    }
    return {};
}

// The least size a layout gives `widget` (as Qt's layouts reckon it): an explicit minimum where
// one is set, else the minimum size hint (the size hint where the policy does not let it shrink).
QSize leastSize(const QWidget* widget)
{
    const QSize hint = widget->sizeHint();
    const QSize hintMin = widget->minimumSizeHint();
    const QSizePolicy policy = widget->sizePolicy();
    const auto least = [](QSizePolicy::Policy p, int preferred, int minimum) {
        if (p == QSizePolicy::Ignored) return 0;
        return (p & QSizePolicy::ShrinkFlag) ? minimum : qMax(preferred, minimum);
    };
    QSize size(least(policy.horizontalPolicy(), hint.width(), hintMin.width()),
               least(policy.verticalPolicy(), hint.height(), hintMin.height()));
    size = size.boundedTo(widget->maximumSize());
    if (widget->minimumWidth() > 0) size.setWidth(widget->minimumWidth());
    if (widget->minimumHeight() > 0) size.setHeight(widget->minimumHeight());
    return size;
}

// Why the text (or the control) of `widget` is drawn cut, or nothing.
QString cut(const QWidget* widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        if (qobject_cast<const ElidedLabel*>(label) || label->hasScaledContents()) return {};
        if (label->text().isEmpty()) return {};
        if (label->wordWrap()) {
            const int needed = label->heightForWidth(label->width());
            if (needed > label->height() + 1)
                return QStringLiteral("text needs %1 px height, has %2").arg(needed).arg(label->height());
            return {};
        }
        const QSize needed = label->minimumSizeHint();
        if (needed.width() > label->width() + 1 || needed.height() > label->height() + 1)
            return QStringLiteral("text needs %1x%2, has %3x%4")
                .arg(needed.width())
                .arg(needed.height())
                .arg(label->width())
                .arg(label->height());
        return {};
    }
    QSize least = leastSize(widget);
    // A label on a button needs the button's own measure, whatever least size it was allowed.
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget); button && !button->text().isEmpty())
        least = least.expandedTo(button->minimumSizeHint().boundedTo(button->maximumSize()));
    if (least.width() > widget->width() + 1 || least.height() > widget->height() + 1)
        return QStringLiteral("squeezed to %1x%2 under its least %3x%4")
            .arg(widget->width())
            .arg(widget->height())
            .arg(least.width())
            .arg(least.height());
    return {};
}

void checkWindow(QWidget* top, QStringList& faults)
{
    std::map<const QWidget*, std::vector<QWidget*>> controlsByLayer;
    const QString where = describe(top);
    for (QWidget* widget : top->findChildren<QWidget*>()) {
        if (!widget->isVisible() || widget->isWindow() || widget->window() != top) continue;
        if (insideComposite(widget, top)) continue;
        const bool control = takesInput(widget);
        if (!control && !qobject_cast<QLabel*>(widget)) continue;
        // Scrolled out of the way or under a layer above: only what can be shown whole is asked for.
        if (const QString why = unreachable(widget, top); !why.isEmpty())
            faults << QStringLiteral("%1 in %2: %3").arg(describe(widget), where, why);
        if (const QString why = cut(widget); !why.isEmpty())
            faults << QStringLiteral("%1 in %2: %3").arg(describe(widget), where, why);
        if (control) controlsByLayer[layerOf(widget, top)].push_back(widget);
    }
    for (const auto& [layer, controls] : controlsByLayer) {
        for (std::size_t i = 0; i < controls.size(); ++i) {
            for (std::size_t j = i + 1; j < controls.size(); ++j) {
                const QWidget* a = controls[i];
                const QWidget* b = controls[j];
                if (a->isAncestorOf(b) || b->isAncestorOf(a)) continue;
                const QRect both = drawnRect(a, top) & drawnRect(b, top);
                if (both.width() > 1 && both.height() > 1)
                    faults << QStringLiteral("%1 and %2 in %3 overlap by %4x%5")
                                  .arg(describe(a), describe(b), where)
                                  .arg(both.width())
                                  .arg(both.height());
            }
        }
    }
}

} // namespace

QStringList layoutFaults(QWidget* window, QSize room)
{
    QStringList faults;
    if (window->width() > room.width() || window->height() > room.height())
        faults << QStringLiteral("the window is larger than the room");
    checkWindow(window, faults);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top == window || !top->isVisible() || top->size().isEmpty()) continue;
        if (top->width() > room.width() || top->height() > room.height())
            faults << QStringLiteral("%1 is %2x%3, larger than the window")
                          .arg(describe(top))
                          .arg(top->width())
                          .arg(top->height());
        checkWindow(top, faults);
    }
    return faults;
}
