/*
 * Keeps the customers tab's list as one vector that setCustomers replaces whole, and draws each
 * row as a card with an avatar, the name, the phone, a points line for members and up to three
 * round buttons on the right. The delegate reads customers from the model by row. paint,
 * editorEvent and helpEvent all place buttons through buttonRect from the same row rectangle, so
 * what is drawn and what is hit always agree. A left press, release or double-click on a button is
 * consumed, and only the release emits buttonClicked. setPointsEnabled decides whether member
 * cards get the point-info button.
 */
#include "screens/people/customer_list.h"

#include "screens/people/customer_rules.h"
#include "widgets/icons.h"
#include "widgets/theme.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace {

// Every row is 84 pixels high; minus kCardGap above and below, that leaves a 76-pixel card for the
// avatar, the text block and the buttons, all centered vertically.
constexpr int kRowHeight = 84;
constexpr int kCardGap = 4; // above and below each card
constexpr int kAvatar = 48;
constexpr int kButton = 36;

} // namespace

// ---- Model ----------------------------------------------------------------------------------

void CustomerListModel::setCustomers(std::vector<Customer> customers)
{
    // The vector is swapped inside a model reset, so views drop every old index and ask rowCount
    // again rather than being told about single rows.
    beginResetModel();
    _customers = std::move(customers);
    endResetModel();
}

int CustomerListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: only the invisible root has rows, so any valid parent reports none.
    return parent.isValid() ? 0 : static_cast<int>(_customers.size());
}

QVariant CustomerListModel::data(const QModelIndex& index, int role) const
{
    // Rows past the end give an empty variant instead of reaching customerAt, which indexes the
    // vector unchecked.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Customer& customer = customerAt(index.row());
    // The phone as ToolTipRole is what the base helpEvent shows when the pointer is on the card
    // but not on a button.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return customer.name;
    if (role == Qt::ToolTipRole) return customer.phone;
    return {};
}

// ---- Delegate -------------------------------------------------------------------------------

CustomerCardDelegate::CustomerCardDelegate(const CustomerListModel* model, QObject* parent)
    : QStyledItemDelegate(parent), _model(model)
{
}

// Buttons are laid right to left, each 36 wide and 2 apart. For a row from x 0 to 399 and y 0 to
// 83, the card spans y 4 to 79 with center 41, so top is 24. Menu covers x 356 to 391, Card 318 to
// 353 and Info 280 to 315.
QRect CustomerCardDelegate::buttonRect(const QRect& rowRect, const Customer& customer, Button button) const
{
    const QRect card = rowRect.adjusted(0, kCardGap, 0, -kCardGap);
    const int top = card.center().y() - kButton / 2 + 1;
    int right = card.right() - 8;
    const auto next = [&] {
        const QRect rect(right - kButton + 1, top, kButton, kButton);
        right -= kButton + 2;
        return rect;
    };
    // The menu is on every card. Card needs a member, and Info needs a member while points are on;
    // an absent button gives a default QRect, which contains no point.
    const QRect menu = next();
    if (button == Button::Menu) return menu;
    if (!customer.isMember) return {};
    const QRect card_ = next();
    if (button == Button::Card) return card_;
    if (!_pointsEnabled) return {};
    return next();
}

std::optional<CustomerCardDelegate::Button> CustomerCardDelegate::_buttonAt(const QRect& rowRect,
                                                                            const Customer& customer,
                                                                            QPoint position) const
{
    // The rectangles never overlap, so the order only sets which is tried first; empty ones match
    // nothing.
    for (Button button : {Button::Info, Button::Card, Button::Menu})
        if (buttonRect(rowRect, customer, button).contains(position)) return button;
    return std::nullopt;
}

void CustomerCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= _model->rowCount()) return;
    const Customer& customer = _model->customerAt(index.row());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    // The half-pixel inset puts the 1-pixel antialiased outline on pixel centers, so it is drawn
    // sharp instead of blurred over two pixels.
    const QRectF card = QRectF(option.rect.adjusted(0, kCardGap, 0, -kCardGap)).adjusted(0.5, 0.5, -0.5, -0.5);
    painter->setPen(QPen(Theme::outlineVariant, 1));
    painter->setBrush((option.state & QStyle::State_MouseOver) ? Theme::surfaceContainer : Theme::surface);
    painter->drawRoundedRect(card, 12, 12);

    // A 48-pixel square, 12 in from the card's left and centered vertically; its icon is inset 11
    // on each side, which leaves 26 pixels.
    const QRectF avatar(card.left() + 12, card.center().y() - kAvatar / 2.0, kAvatar, kAvatar);
    painter->setPen(Qt::NoPen);
    painter->setBrush(customer.isMember ? Theme::orangeContainer : Theme::blueContainer);
    painter->drawRoundedRect(avatar, 12, 12);
    Icons::paint(*painter, avatar.adjusted(11, 11, -11, -11),
                 customer.isMember ? QStringLiteral("star") : QStringLiteral("person"),
                 customer.isMember ? Theme::accentOrange : Theme::accentBlue);

    // Buttons from the right: menu, member card, point info.
    const auto paintButton = [&](Button button, const char* icon, const QColor& color, const QColor& wash) {
        // This is option.rect, the same row rectangle editorEvent and helpEvent hand to
        // buttonRect.
        const QRect rect = buttonRect(option.rect, customer, button);
        if (rect.isEmpty()) return rect;
        // The menu passes an invalid QColor, so it gets no round wash behind its icon.
        if (wash.isValid()) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(wash);
            painter->drawEllipse(QRectF(rect).adjusted(2, 2, -2, -2));
        }
        Icons::paint(*painter, QRectF(rect).adjusted(8, 8, -8, -8), QString::fromLatin1(icon), color);
        return rect;
    };
    // leftmost ends as the leftmost button drawn, so the text stops 8 pixels before it: at Info
    // for members with points on, at Card for other members, at the menu otherwise.
    QRect leftmost = paintButton(Button::Menu, "more_vert", Theme::onSurfaceVariant, QColor());
    if (QRect r = paintButton(Button::Card, "qr_code", Theme::primary, Theme::greenContainer); !r.isEmpty())
        leftmost = r;
    if (QRect r = paintButton(Button::Info, "info", Theme::accentBlue, Theme::blueContainer); !r.isEmpty())
        leftmost = r;

    const qreal textLeft = avatar.right() + 14;
    // With the avatar ending at x 60, text starts at 74; before an Info button at x 280, that
    // gives 198 pixels. The result is clamped at 0 so a narrow row never yields a negative width.
    const qreal textWidth = std::max<qreal>(0, leftmost.left() - 8 - textLeft);
    const QFont nameFont = Theme::font(Theme::TextRole::Subtitle);
    const QFont phoneFont = Theme::font(Theme::TextRole::Label);
    const QFont pointsFont = Theme::font(Theme::TextRole::Caption);
    const QFontMetricsF nameMetrics(nameFont), phoneMetrics(phoneFont), pointsMetrics(pointsFont);
    // Members get a third line; the block is name, 2, phone, then 2 and the points line, and it is
    // centered on the card.
    const qreal pointsHeight = customer.isMember ? pointsMetrics.height() + 2 : 0;
    const qreal blockHeight = nameMetrics.height() + 2 + phoneMetrics.height() + pointsHeight;
    qreal y = card.center().y() - blockHeight / 2;

    painter->setPen(Theme::onSurface);
    painter->setFont(nameFont);
    painter->drawText(QRectF(textLeft, y, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(customer.name, Qt::ElideRight, textWidth));
    y += nameMetrics.height() + 2;
    painter->setPen(Theme::onSurfaceVariant);
    painter->setFont(phoneFont);
    painter->drawText(QRectF(textLeft, y, textWidth, phoneMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      phoneMetrics.elidedText(customer.phone, Qt::ElideRight, textWidth));
    y += phoneMetrics.height() + 2;
    if (customer.isMember) {
        const qreal star = pointsMetrics.height();
        Icons::paint(*painter, QRectF(textLeft, y, star, star), QStringLiteral("star"), Theme::accentOrange);
        painter->setPen(Theme::accentOrange);
        QFont bold = pointsFont;
        bold.setBold(true);
        painter->setFont(bold);
        painter->drawText(QRectF(textLeft + star + 4, y, std::max<qreal>(0, textWidth - star - 4), star),
                          Qt::AlignLeft | Qt::AlignVCenter, pointsText(customer.points));
    }
    painter->restore();
}

QSize CustomerCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The height is fixed and the width follows the view, so every row looks the same whatever its
    // text.
    return {option.rect.width(), kRowHeight};
}

bool CustomerCardDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                       const QModelIndex& index)
{
    const auto type = event->type();
    // Only these three mouse events are handled; anything else goes back to the view.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
        return false;
    if (!index.isValid() || index.row() >= _model->rowCount()) return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    // Other mouse buttons pass through, so they act on the row as usual.
    if (mouse->button() != Qt::LeftButton) return false;
    const Customer& customer = _model->customerAt(index.row());
    const auto button = _buttonAt(option.rect, customer, mouse->position().toPoint());
    // Presses outside the buttons return false, so the view still selects or activates the row.
    if (!button) return false;
    // The press and the double-click over a button are consumed, so the row is not selected. Only
    // the release emits, with the row and the release point in global coordinates.
    if (type == QEvent::MouseButtonRelease) emit buttonClicked(index.row(), *button, mouse->globalPosition().toPoint());
    return true;
}

bool CustomerCardDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                     const QModelIndex& index)
{
    if (event->type() == QEvent::ToolTip && index.isValid() && index.row() < _model->rowCount()) {
        const auto button = _buttonAt(option.rect, _model->customerAt(index.row()), event->pos());
        // Info and Card get their own tooltips. The menu and the rest of the card fall through to
        // the base class, which shows the model's tooltip, the phone.
        if (button && *button != Button::Menu) {
            QToolTip::showText(event->globalPos(),
                               *button == Button::Info ? QStringLiteral("Info Poin") : QStringLiteral("Kartu Member"),
                               view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
