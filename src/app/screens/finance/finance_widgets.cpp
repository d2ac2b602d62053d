/*
 * Provides small painted building blocks for the finance screens. Panel is a rounded rectangle
 * filled with a solid color or a diagonal gradient, with an optional border and a clicked signal.
 * financeCard, amountCard, branchChip and financeBody are assembled from it. ChipButton, TypeTile,
 * ShareBar and FitLabel paint themselves in paintEvent from their own state, so their setters only
 * store a value and ask for a repaint or relayout. The rest wires up scroll areas, a refresh
 * action with F5, a floating button, and a lookup of the report branch.
 */
#include "screens/finance/finance_widgets.h"

#include "providers/branch_provider.h"
#include "services/api_service.h"
#include "widgets/floating_action_button.h"
#include "widgets/icons.h"
#include "widgets/page_stack.h"
#include "widgets/scroll_column.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include <utility>

QColor FinanceColors::wash(const QColor& color, int alpha)
{
    // The copy gets the new alpha (0–255) and keeps its hue; wash(red, 24) gives red at about 9%
    // opacity.
    QColor tinted = color;
    tinted.setAlpha(alpha);
    return tinted;
}

// ---- Panel ----------------------------------------------------------------------------------

Panel::Panel(QWidget* parent, const QColor& fill, int radius) : QWidget(parent), _fill(fill), _radius(radius)
{
    // Panel paints its own background in paintEvent, so no styled background is drawn under it.
    setAttribute(Qt::WA_StyledBackground, false);
}

void Panel::setFill(const QColor& fill)
{
    _fill = fill;
    // An invalid gradient end is how paintEvent tells a solid fill.
    _gradientEnd = QColor();
    update();
}

void Panel::setGradient(const QColor& from, const QColor& to)
{
    // _fill doubles as the gradient's start color.
    _fill = from;
    _gradientEnd = to;
    update();
}

void Panel::setBorder(const QColor& color, qreal width)
{
    // An invalid color means no border. A valid one also insets the painted shape by half its
    // width.
    _border = color;
    _borderWidth = width;
    update();
}

void Panel::setRadius(int radius)
{
    _radius = radius;
    update();
}

void Panel::setClickable(bool clickable)
{
    // Changes only the cursor and whether a release emits clicked.
    _clickable = clickable;
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void Panel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Insetting by half the border width keeps the centered pen inside the widget. A 2 px border
    // on a 100×40 panel paints the area from (1,1) to (99,39).
    const qreal inset = _border.isValid() ? _borderWidth / 2 : 0;
    const QRectF area = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    if (_gradientEnd.isValid()) {
        // The gradient runs from the area's top-left to its bottom-right corner.
        QLinearGradient gradient(area.topLeft(), area.bottomRight());
        gradient.setColorAt(0, _fill);
        gradient.setColorAt(1, _gradientEnd);
        painter.setBrush(gradient);
    } else {
        painter.setBrush(_fill);
    }
    painter.setPen(_border.isValid() ? QPen(_border, _borderWidth) : Qt::NoPen);
    painter.drawRoundedRect(area, _radius, _radius);
}

void Panel::mouseReleaseEvent(QMouseEvent* event)
{
    // Emits only for a left release that ends inside the panel, so dragging off cancels the click.
    // The event is consumed then, and every other release goes to QWidget's handler.
    if (_clickable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

Panel* financeCard(QWidget* parent, int radius)
{
    auto* card = new Panel(parent, FinanceColors::white, radius);
    // The border color is the theme's outline variant, made 12% lighter.
    card->setBorder(Theme::outlineVariant.lighter(112));
    return card;
}

// ---- Labels ---------------------------------------------------------------------------------

QLabel* iconLabel(const QString& icon, const QColor& color, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // The pixmap is rendered at the label's device pixel ratio when it is created.
    label->setPixmap(Icons::pixmap(icon, color, size, label->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

namespace {

QPixmap badgePixmap(const QColor& fill, int size, int radius, qreal ratio,
                    const std::function<void(QPainter&, const QRectF&)>& drawContent)
{
    // The size is rounded up in device pixels, and the pixmap is tagged with the ratio so painting
    // uses logical coordinates. Size 32 at ratio 1.5 gives a 48×48 pixmap that draws as 32×32.
    QPixmap pixmap(qCeil(size * ratio), qCeil(size * ratio));
    pixmap.setDevicePixelRatio(ratio);
    // A transparent fill leaves the corners outside the rounded square clear.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(0, 0, size, size), radius, radius);
    // The content is painted over the fill, in the same logical square.
    drawContent(painter, QRectF(0, 0, size, size));
    return pixmap;
}

} // namespace

QLabel* badgeLabel(const QString& icon, const QColor& color, const QColor& fill, int size, int iconSize, int radius,
                   QWidget* parent)
{
    auto* label = new QLabel(parent);
    // The icon is centered with equal margins: size 32 and iconSize 20 leave 6 px on each side.
    const qreal margin = (size - iconSize) / 2.0;
    label->setPixmap(
        badgePixmap(fill, size, radius, label->devicePixelRatioF(), [&](QPainter& painter, const QRectF& area) {
            Icons::paint(painter, area.adjusted(margin, margin, -margin, -margin), icon, color);
        }));
    label->setFixedSize(size, size);
    return label;
}

QLabel* letterBadge(const QString& letter, const QColor& color, const QColor& fill, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // The corner radius scales with the size: a 40 px badge gets a radius of 10.
    label->setPixmap(
        badgePixmap(fill, size, size / 4, label->devicePixelRatioF(), [&](QPainter& painter, const QRectF& area) {
            painter.setFont(Theme::font(Theme::TextRole::SectionHeading));
            painter.setPen(color);
            painter.drawText(area, Qt::AlignCenter, letter);
        }));
    label->setFixedSize(size, size);
    // The label shows only a pixmap, so the letter is given as its accessible name.
    label->setAccessibleName(letter);
    return label;
}

// ---- Chips and tiles ------------------------------------------------------------------------

ChipButton::ChipButton(const QString& text, QWidget* parent, const QString& icon) : QAbstractButton(parent), _icon(icon)
{
    setText(text);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // With WA_Hover the chip repaints when the mouse enters or leaves, which keeps the
    // underMouse() highlight current.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ChipButton::setAccent(const QColor& accent)
{
    _accent = accent;
    update();
}

void ChipButton::setLeftAligned(bool left)
{
    _left = left;
    // A relayout is needed because the left-aligned height is 44 instead of 36.
    updateGeometry();
}

void ChipButton::setOutlined(bool outlined)
{
    _outlined = outlined;
    update();
}

QSize ChipButton::sizeHint() const
{
    const QFontMetrics metrics(Theme::font(Theme::TextRole::Label));
    const int iconRoom = _icon.isEmpty() ? 0 : 28;
    // The width is the text advance plus 28 padding, plus 28 more with an icon. Text 60 px wide
    // with an icon gives 116×36, or 116×44 when left-aligned.
    return {metrics.horizontalAdvance(text()) + 28 + iconRoom, _left ? 44 : 36};
}

void ChipButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);
    const bool on = isChecked();
    // A plain chip that is unchecked, not hovered and not outlined draws only its text. Otherwise
    // checked fills with the accent, hovered with the accent at alpha 18, and outlined with white;
    // checked wins over hover. The outline pen is used only while unchecked.
    if (on || underMouse() || _outlined) {
        painter.setPen(_outlined && !on ? QPen(Theme::outlineVariant, 1) : QPen(Qt::NoPen));
        painter.setBrush(on ? _accent : underMouse() ? FinanceColors::wash(_accent, 18) : FinanceColors::white);
        painter.drawRoundedRect(area, 10, 10);
    }
    const QColor ink = on ? FinanceColors::white : Theme::onSurfaceVariant;
    QFont font = Theme::font(Theme::TextRole::Label);
    font.setBold(on);
    painter.setFont(font);
    painter.setPen(ink);
    if (_left) {
        QRectF textArea = area.adjusted(14, 0, -8, 0);
        // The icon is painted only in the left layout: a 20 px square at the start of the text
        // area, with the text shifted 30 px right.
        if (!_icon.isEmpty()) {
            Icons::paint(painter, QRectF(textArea.left(), area.center().y() - 10, 20, 20), _icon, ink);
            textArea.setLeft(textArea.left() + 30);
        }
        painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter, text());
    } else {
        painter.drawText(area, Qt::AlignCenter, text());
    }
}

TypeTile::TypeTile(const QString& text, const QString& icon, const QColor& accent, QWidget* parent)
    : QAbstractButton(parent), _icon(icon), _accent(accent)
{
    setText(text);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize TypeTile::sizeHint() const
{
    return {140, 76};
}

void TypeTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    // The border is 2 px when checked and 1 px otherwise. The area is inset by half of it so the
    // stroke stays inside.
    const qreal border = on ? 2 : 1;
    const QRectF area = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    const QColor ink = on ? _accent : Theme::outline;
    painter.setPen(QPen(on ? _accent : Theme::outlineVariant, border));
    painter.setBrush(on ? FinanceColors::wash(_accent, 24) : FinanceColors::white);
    painter.drawRoundedRect(area, 12, 12);
    // A 24 px icon is centered 12 px below the top, and the text gets a 24 px band starting 40 px
    // below the top.
    Icons::paint(painter, QRectF(area.center().x() - 12, area.top() + 12, 24, 24), _icon, ink);
    QFont font = Theme::font(Theme::TextRole::Body);
    font.setBold(on);
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QRectF(area.left(), area.top() + 40, area.width(), 24), Qt::AlignCenter, text());
}

QScrollArea* verticalScroll(QWidget* content, QWidget* parent)
{
    // The content scrolls only vertically.
    QScrollArea* scroll = scrollAround(content, parent);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return scroll;
}

ScrollColumn* verticalColumn(QWidget* parent, const ScrollColumnLook& look)
{
    auto* scroll = new ScrollColumn(parent, look);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return scroll;
}

QWidget* financeBody(Page* page)
{
    // A layout is set on page->body(), so body must not have one yet. The returned panel is where
    // the screen puts its content.
    auto* layout = new QVBoxLayout(page->body());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* background = new Panel(page->body(), FinanceColors::page, 0);
    background->setObjectName(QStringLiteral("financeBody"));
    layout->addWidget(background);
    return background;
}

Panel* amountCard(const QString& objectName, const QString& icon, const QColor& color, const QString& label,
                  const QString& amount, const QString& caption, QWidget* parent)
{
    // Child names derive from objectName: "income" gives "incomeTitle", "incomeAmount" and
    // "incomeCaption".
    auto* card = financeCard(parent);
    card->setObjectName(objectName);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(6);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(badgeLabel(icon, color, FinanceColors::wash(color), 32, 20, 10, card));
    auto* title = Theme::label(label, Theme::TextRole::Label, card, Theme::onSurfaceVariant);
    title->setObjectName(objectName + QStringLiteral("Title"));
    title->setWordWrap(true);
    head->addWidget(title, 1);
    column->addLayout(head);
    // A FitLabel shrinks its font to fit the width, so a long amount is scaled down rather than
    // clipped.
    auto* value = new FitLabel(amount, Theme::TextRole::Amount, color, card);
    value->setObjectName(objectName + QStringLiteral("Amount"));
    column->addWidget(value);
    auto* line = Theme::label(caption, Theme::TextRole::Caption, card, FinanceColors::muted);
    line->setObjectName(objectName + QStringLiteral("Caption"));
    line->setWordWrap(true);
    // The caption line is hidden when the caption is empty.
    line->setVisible(!caption.isEmpty());
    column->addWidget(line);
    return card;
}

ShareBar::ShareBar(double share, const QColor& color, QWidget* parent)
    : QWidget(parent), _share(std::clamp(share, 0.0, 1.0)), _color(color)
{
    setFixedHeight(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ShareBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track(rect());
    painter.setBrush(FinanceColors::wash(_color, 30));
    painter.drawRoundedRect(track, 3, 3);
    // A nonzero share is at least 6 px wide so a tiny share stays visible: a 200 px track at 0.01
    // would give 2 px and draws 6 instead.
    if (_share > 0) {
        painter.setBrush(_color);
        painter.drawRoundedRect(QRectF(track.left(), track.top(), std::max(6.0, track.width() * _share),
                                       track.height()),
                                3, 3);
    }
}

// ---- App bar, refresh and the floating button -----------------------------------------------

QWidget* branchChip(const QString& name, int maxWidth, QWidget* parent)
{
    auto* chip = new Panel(parent, FinanceColors::wash(FinanceColors::white, 40), 14);
    chip->setObjectName(QStringLiteral("branchChip"));
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(10, 4, 12, 4);
    row->setSpacing(6);
    row->addWidget(iconLabel(QStringLiteral("store"), FinanceColors::white, 16, chip));
    auto* label = Theme::label(QString(), Theme::TextRole::Label, chip, FinanceColors::white);
    label->setObjectName(QStringLiteral("branchChipName"));
    // The name is elided to maxWidth with the label's own font metrics. The tooltip keeps the full
    // name.
    label->setText(label->fontMetrics().elidedText(name, Qt::ElideRight, maxWidth));
    label->setToolTip(plainToolTip(name));
    label->setMaximumWidth(maxWidth);
    row->addWidget(label);
    return chip;
}

QToolButton* addRefreshAction(Page* page, std::function<void()> refresh)
{
    auto* button = new QToolButton(page);
    button->setObjectName(QStringLiteral("refreshAction"));
    button->setIcon(Icons::icon(QStringLiteral("refresh"), FinanceColors::white));
    button->setIconSize(QSize(22, 22));
    button->setToolTip(QStringLiteral("Muat ulang (F5)"));
    button->setCursor(Qt::PointingHandCursor);
    // refresh is copied into this connection and moved into the shortcut's below, so this order
    // must stay.
    QObject::connect(button, &QToolButton::clicked, page, refresh);
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_F5), page);
    // F5 fires while focus is on the page or any of its children.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(shortcut, &QShortcut::activated, page, std::move(refresh));
    page->addAppBarAction(button);
    return button;
}

QAbstractButton* addFloatingButton(QWidget* area, const QString& objectName, const QString& toolTip,
                                   std::function<void()> onClick)
{
    auto* button = new FloatingActionButton(area);
    button->setObjectName(objectName);
    button->setToolTip(toolTip);
    // The connection's context is `area`, so the handler ends when `area` is destroyed.
    QObject::connect(button, &QAbstractButton::clicked, area, std::move(onClick));
    return button;
}

// ---- FitLabel -------------------------------------------------------------------------------

FitLabel::FitLabel(const QString& text, Theme::TextRole role, const QColor& color, QWidget* parent)
    : QWidget(parent), _text(text), _font(Theme::font(role)), _color(color)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void FitLabel::setText(const QString& text)
{
    _text = text;
    // sizeHint depends on the text, so the layout is asked to recompute as well as repaint.
    updateGeometry();
    update();
}

void FitLabel::setColor(const QColor& color)
{
    _color = color;
    update();
}

void FitLabel::setAlignment(Qt::Alignment alignment)
{
    _alignment = alignment;
    update();
}

QSize FitLabel::sizeHint() const
{
    const QFontMetrics metrics(_font);
    // The natural width is the text advance plus 2 px.
    return {metrics.horizontalAdvance(_text) + 2, metrics.height()};
}

QSize FitLabel::minimumSizeHint() const
{
    // The minimum is only 24 px wide, so layouts may squeeze the label; paintEvent then shrinks
    // the font.
    return {24, QFontMetrics(_font).height()};
}

void FitLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font = _font;
    const int width = QFontMetrics(font).horizontalAdvance(_text);
    // Text wider than the widget scales the pixel size by widget width over text width, with a
    // floor of 8. A 20 px font with 300 px of text in a 200 px widget draws at 13 px.
    if (width > this->width() && width > 0) font.setPixelSize(std::max(8, font.pixelSize() * this->width() / width));
    painter.setFont(font);
    // An invalid color falls back to the theme's onSurface.
    painter.setPen(_color.isValid() ? _color : Theme::onSurface);
    painter.drawText(rect(), int(_alignment), _text);
}

QCoro::Task<std::optional<Branch>> lookUpReportBranch(int userId)
{
    // An exception from the fetch propagates to the caller. Otherwise the answer is whatever
    // activeBranchAmong picks for the active branch id, which may be none.
    const std::vector<Branch> branches = co_await ApiService::getBranchesByUserId(userId);
    co_return activeBranchAmong(branches, BranchProvider::activeBranchId);
}
