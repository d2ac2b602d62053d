/*
 * Shows long lists as cards drawn by a CardDelegate on a CardListView, plus small helpers that
 * build the controls around such lists. The delegate's zones() is the single source of a row's
 * clickable parts: editorEvent uses it to turn a left-button release into actionTriggered,
 * mouseMoveEvent uses it to pick the cursor, and actionRect and clickAction use it to find and
 * press a zone from code. CardListStates puts one CardListView on the content page of a
 * StateStack, beside its empty page. The free functions build a search field, icon buttons, menu
 * buttons and a refresh action that answers both a click and F5.
 */
#include "widgets/card_list.h"

#include "widgets/floating_action_button.h"
#include "widgets/icons.h"
#include "widgets/page_stack.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

CardListView::CardListView(QWidget* parent) : QListView(parent)
{
    // Clicks go to zones, not to selection or focus, so the view keeps no selection, no focus and
    // no editors.
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Mouse tracking delivers moves with no button held, which the hover cursor in mouseMoveEvent
    // needs.
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setUniformItemSizes(false);
    setResizeMode(QListView::Adjust);
    // Rows are laid out 100 at a time while the event loop keeps running, so a list of a thousand
    // rows does not block while it is laid out.
    setLayoutMode(QListView::Batched);
    setBatchSize(100);
    verticalScrollBar()->setSingleStep(24);
    // Together with the transparent style sheet, this lets the page behind show between the cards.
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
}

QRect CardListView::actionRect(int row, const QString& action) const
{
    // visualRect is in viewport coordinates, so the zones and the returned rectangle are too. The
    // result is empty with no CardDelegate, no model or an invalid row, and when two zones share a
    // name the first one wins.
    auto* delegate = qobject_cast<CardDelegate*>(itemDelegate());
    if (!delegate || !model()) return {};
    const QModelIndex index = model()->index(row, 0);
    if (!index.isValid()) return {};
    for (const auto& zone : delegate->zones(index, visualRect(index)))
        if (zone.action == action) return zone.rect;
    return {};
}

bool CardListView::clickAction(int row, const QString& action)
{
    // Scrolls first so that the row's visualRect is its place on screen; a zone that is still off
    // screen returns false and nothing is sent.
    if (model()) scrollTo(model()->index(row, 0));
    const QRect rect = actionRect(row, action);
    if (rect.isEmpty() || !viewport()->rect().contains(rect.center())) return false;
    const QPointF local = rect.center();
    const QPointF global = viewport()->mapToGlobal(local);
    // The press carries the held left button and the release carries none, as real events do. Both
    // are delivered synchronously to the viewport, and the view hands the release to the
    // delegate's editorEvent, where the zone's action fires before this returns.
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport(), &release);
    return true;
}

void CardListView::mouseMoveEvent(QMouseEvent* event)
{
    QListView::mouseMoveEvent(event);
    // A hand over what reacts to a click.
    bool overZone = false;
    // The cursor becomes a hand if any of the row's zones contains the pointer, and an arrow
    // everywhere else, including between rows.
    const QModelIndex index = indexAt(event->position().toPoint());
    if (auto* delegate = qobject_cast<CardDelegate*>(itemDelegate()); delegate && index.isValid())
        for (const auto& zone : delegate->zones(index, visualRect(index)))
            if (zone.rect.contains(event->position().toPoint())) overZone = true;
    viewport()->setCursor(overZone ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void CardDelegate::paintCard(QPainter& painter, const QRectF& rect, const QColor& border, qreal borderWidth)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // An invalid colour (the default) falls back to Theme::outlineVariant.
    painter.setPen(QPen(border.isValid() ? border : Theme::outlineVariant, borderWidth));
    painter.setBrush(Theme::surface);
    // A pen is stroked centred on the outline, so shrinking the rectangle by half the width keeps
    // the whole stroke inside it: with width 2 the outline moves in by 1 px, and the stroke
    // reaches exactly to the rectangle's edges.
    const qreal inset = borderWidth / 2;
    painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), 12, 12);
    painter.restore();
}

void CardDelegate::paintText(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
                             const QColor& color, Qt::Alignment alignment)
{
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    // The width is truncated to whole pixels (80.7 becomes 80) before eliding, so the text never
    // runs past the rectangle.
    const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, static_cast<int>(rect.width()));
    painter.drawText(rect, static_cast<int>(alignment), shown);
    painter.restore();
}

bool CardDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                               const QModelIndex& index)
{
    // Only a left-button release is handled. The first zone under the pointer emits and consumes
    // the event; outside every zone, the base class handles it.
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            for (const auto& zone : zones(index, option.rect)) {
                if (!zone.rect.contains(mouse->position().toPoint())) continue;
                emit actionTriggered(index, zone.action, mouse->globalPosition().toPoint());
                return true;
            }
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

CardListStates::CardListStates(const QString& emptyIcon, const QString& emptyText, const QString& emptyName,
                               QWidget* parent)
    : StateStack(parent)
{
    // The empty page is set before the list is added as the content page.
    setEmptyPage(emptyIcon, emptyText, emptyName);
    _list = new CardListView(this);
    setPage(State::Content, _list);
}

void CardListStates::showState(bool loading, bool empty)
{
    showLoad(loading, empty);
}

QLineEdit* makeSearchField(const QString& hint, const QString& objectName, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setPlaceholderText(hint);
    // A 20 px search icon placed in front of the text.
    field->addAction(Icons::icon(QStringLiteral("search"), Theme::onSurfaceVariant, 20), QLineEdit::LeadingPosition);
    return field;
}

QToolButton* makeIconButton(const QString& icon, const QColor& color, const QString& toolTip, const QString& objectName,
                            QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    // The icon is rendered at the same 22 px as the icon size, so it is not scaled.
    button->setIcon(Icons::icon(icon, color, 22));
    button->setIconSize(QSize(22, 22));
    button->setToolTip(toolTip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

void setButtonMenu(QToolButton* button, QMenu* menu)
{
    button->setMenu(menu);
    // InstantPopup opens the menu on the press itself. The extra rule hides the menu arrow and is
    // appended so the button's existing style sheet is kept.
    button->setPopupMode(QToolButton::InstantPopup);
    button->setStyleSheet(button->styleSheet()
                          + QStringLiteral(" QToolButton::menu-indicator { image: none; width: 0; }"));
}

void addRefreshAction(Page* page, const QString& objectName, std::function<void()> refresh)
{
    auto* button = page->addAppBarAction(QString(), QStringLiteral("Muat ulang (F5)"));
    button->setObjectName(objectName);
    button->setIcon(Icons::icon(QStringLiteral("refresh"), Theme::onPrimary));
    // The button receives a copy of refresh; only afterwards is refresh moved into the shortcut,
    // so swapping these two connects would leave the button with an empty function.
    QObject::connect(button, &QToolButton::clicked, page, refresh);
    // Only the page on top reacts: a hidden page's shortcut does not fire.
    auto* shortcut = new QShortcut(QKeySequence::Refresh, page);
    QObject::connect(shortcut, &QShortcut::activated, page, std::move(refresh));
}

void CardListView::keepRoomForFloatingButton()
{
    // The bottom margin lies outside the scrolled area, so when the list is scrolled to its end,
    // the last row stops above the floating button's clearance.
    setViewportMargins(0, 0, 0, FloatingActionButton::bottomClearance());
}
