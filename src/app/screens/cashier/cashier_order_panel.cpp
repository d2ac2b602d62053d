/*
 * Builds and repaints the cashier's order panel, which reads the sale only through
 * OrderPanelSource and reports each press as a signal. The cart is a list view whose model holds
 * nothing but a row count. A delegate paints each line straight from the source's cart, and
 * rowGeometry lays out both painting and hit-testing so a drawn button and its clickable area
 * never drift apart. The constructor builds the rows top to bottom and then calls render(). Each
 * later render() refills the labels, combos, cart and totals from the source. While the sale is
 * being recorded, every widget in _saleChoices is disabled.
 */
#include "screens/cashier/cashier_order_panel.h"

#include "utils/format.h"
#include "utils/json_value.h"
#include "widgets/icons.h"
#include "widgets/scroll_column.h"
#include "widgets/spinner.h"
#include "widgets/state_stack.h"
#include "widgets/tap_frame.h"
#include "widgets/theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Vertical padding above the name line and below the quantity buttons; rowHeight counts it twice.
constexpr int kRowPadding = 10;
constexpr int kButtonSide = 28;
const QColor kDivider(0xEE, 0xEE, 0xEE);

// A flat toolbar-style button with a 22-pixel primary-coloured icon, used for the small actions on
// the customer row.
QToolButton* iconButton(const QString& icon, const QString& objectName, const QString& toolTip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setIcon(Icons::icon(icon, Theme::primary, 22));
    button->setIconSize(QSize(22, 22));
    button->setToolTip(toolTip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The geometry of one cart row.
struct RowGeometry {
    // All rects are in the same coordinates as the row rect passed in, so viewport rects from
    // visualRect give viewport hit areas.
    QRect name, modifiers, minus, quantity, plus, amount;
};

// Stacks the name line, the optional modifier line, a 4-pixel gap and the quantity controls down
// the left, and puts the amount on the right at the height of the name line. For example, a row
// 400 wide at left 0 gives text 400 - 110 - 12 = 278 wide and the amount at x = 399 - 114 = 285.
// Minus spans x 4–31, the 36-wide quantity spans 32–67 and plus starts at 68.
RowGeometry rowGeometry(const QRect& rect, bool hasModifiers)
{
    const QFontMetrics nameMetrics(Theme::font(Theme::TextRole::Body));
    const QFontMetrics smallMetrics(Theme::font(Theme::TextRole::Caption));
    RowGeometry g;
    const int amountWidth = 110;
    const int left = rect.left() + 4;
    const int textWidth = rect.width() - amountWidth - 12;
    int y = rect.top() + kRowPadding;
    g.name = QRect(left, y, textWidth, nameMetrics.lineSpacing());
    y += nameMetrics.lineSpacing();
    if (hasModifiers) {
        g.modifiers = QRect(left, y, textWidth, smallMetrics.lineSpacing());
        y += smallMetrics.lineSpacing();
    }
    y += 4;
    g.minus = QRect(left, y, kButtonSide, kButtonSide);
    g.quantity = QRect(g.minus.right() + 1, y, 36, kButtonSide);
    g.plus = QRect(g.quantity.right() + 1, y, kButtonSide, kButtonSide);
    g.amount = QRect(rect.right() - amountWidth - 4, rect.top() + kRowPadding, amountWidth, nameMetrics.lineSpacing());
    return g;
}

// Must add up the same steps rowGeometry takes, padding counted above and below. With a body line
// spacing of 20 and a caption spacing of 16, a row is 20 + 20 + 4 + 28 = 72 high, or 88 with
// modifiers.
int rowHeight(bool hasModifiers)
{
    const QFontMetrics nameMetrics(Theme::font(Theme::TextRole::Body));
    const QFontMetrics smallMetrics(Theme::font(Theme::TextRole::Caption));
    return 2 * kRowPadding + nameMetrics.lineSpacing() + (hasModifiers ? smallMetrics.lineSpacing() : 0) + 4
           + kButtonSide;
}

// Only called for lines with modifiers; an empty list would still give the bare "+ " prefix.
QString modifierLine(const CartItem& line)
{
    QStringList names;
    for (const CartModifier& modifier : line.modifiers) names << modifier.name;
    return QStringLiteral("+ ") + names.join(QStringLiteral(", "));
}

void paintRoundButton(QPainter& painter, const QRect& rect, const QString& icon, const QColor& color)
{
    painter.setPen(QPen(Theme::outlineVariant, 1));
    painter.setBrush(Theme::surface);
    painter.drawEllipse(QRectF(rect).adjusted(1, 1, -1, -1));
    Icons::paint(painter, QRectF(rect).adjusted(5, 5, -5, -5), icon, color);
}

// Paints each cart line from the source rather than from the model's data, so its text, quantity
// and amount are always the source's current values.
class CartRowDelegate : public QStyledItemDelegate {
public:
    CartRowDelegate(const OrderPanelSource& sale, QObject* parent) : QStyledItemDelegate(parent), _sale(sale) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The model's row count changes only on refresh, so a paint can arrive for a row the cart
        // no longer has; such rows are skipped.
        const auto& cart = _sale.cart();
        const auto row = static_cast<std::size_t>(index.row());
        if (row >= cart.size()) return;
        const CartItem& line = cart[row];
        const RowGeometry g = rowGeometry(option.rect, !line.modifiers.empty());
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);

        QFont nameFont = Theme::font(Theme::TextRole::Body);
        nameFont.setBold(true);
        painter->setFont(nameFont);
        painter->setPen(Theme::onSurface);
        painter->drawText(g.name, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(nameFont).elidedText(line.menuItem.name, Qt::ElideRight, g.name.width()));
        if (!line.modifiers.empty()) {
            const QFont small = Theme::font(Theme::TextRole::Caption);
            painter->setFont(small);
            painter->setPen(cashierMuted);
            painter->drawText(g.modifiers, Qt::AlignLeft | Qt::AlignVCenter,
                              QFontMetrics(small).elidedText(modifierLine(line), Qt::ElideRight, g.modifiers.width()));
        }
        // At quantity 1 the minus press removes the line, so the button shows a delete icon in the
        // error colour instead of a minus.
        const bool last = line.quantity == 1;
        paintRoundButton(*painter, g.minus, last ? QStringLiteral("delete_outline") : QStringLiteral("remove"),
                         last ? Theme::error : Theme::onSurfaceVariant);
        painter->setFont(nameFont);
        painter->setPen(Theme::onSurface);
        painter->drawText(g.quantity, Qt::AlignCenter, QString::number(line.quantity));
        paintRoundButton(*painter, g.plus, QStringLiteral("add"), Theme::primary);

        painter->setFont(nameFont);
        painter->setPen(Theme::onSurface);
        // The line amount is priced with the current sales type's factor, so a change of sales
        // type needs a repaint of every row, which refresh gives.
        painter->drawText(g.amount, Qt::AlignRight | Qt::AlignVCenter,
                          formatRupiah(line.lineAmount(_sale.salesTypeFactor())));
        painter->setPen(kDivider);
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
    }

    // The height depends on whether the line has modifiers. minusRect and plusRect rely on this to
    // tell the two row kinds apart by their height.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto& cart = _sale.cart();
        const auto row = static_cast<std::size_t>(index.row());
        const bool modifiers = row < cart.size() && !cart[row].modifiers.empty();
        return QSize(option.rect.width(), rowHeight(modifiers));
    }

private:
    const OrderPanelSource& _sale;
};

} // namespace

// ---- Cart list ----------------------------------------------------------------------------------

class CartListView::Model : public QAbstractListModel {
public:
    // Keeps no copy of the cart, only how many rows it last reported.
    Model(const OrderPanelSource& sale, QObject* parent) : QAbstractListModel(parent), _sale(sale) {}

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : _rows; }

    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto row = static_cast<std::size_t>(index.row());
        // Display text is given for views and tests only; painting goes through the delegate.
        if (role != Qt::DisplayRole || row >= _sale.cart().size()) return {};
        return saleLineName(_sale.cart()[row]);
    }

    // A change in line count resets the model. Equal counts only mark every row changed so the
    // delegate repaints the new quantities or amounts. With zero rows before and after, nothing is
    // signalled.
    void refresh()
    {
        const int rows = static_cast<int>(_sale.cart().size());
        if (rows != _rows) {
            beginResetModel();
            _rows = rows;
            endResetModel();
        } else if (rows > 0) {
            emit dataChanged(index(0), index(rows - 1));
        }
    }

private:
    const OrderPanelSource& _sale;
    int _rows = 0;
};

// The model and delegate both hold a reference to the same source, so the source must outlive this
// view.
CartListView::CartListView(const OrderPanelSource& sale, QWidget* parent)
    : QListView(parent), _model(new Model(sale, this))
{
    setObjectName(QStringLiteral("cartList"));
    setModel(_model);
    setItemDelegate(new CartRowDelegate(sale, this));
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    // Takes the starting row count, so a cart that already has lines shows them before the first
    // outside refresh.
    _model->refresh();
}

void CartListView::refresh()
{
    _model->refresh();
    // Rows can change height without a reset, for example when a line gains modifiers, so the
    // layout is redone to ask the delegate for sizes again.
    doItemsLayout();
}

QSize CartListView::sizeHint() const
{
    // Asks for exactly two plain rows, matching the cart's minimum height in the panel.
    return {QListView::sizeHint().width(), 2 * rowHeight(false)};
}

QRect CartListView::minusRect(int row) const
{
    const QModelIndex index = _model->index(row);
    // Recovers whether the row has modifiers from its height alone: any row taller than a plain
    // one is taken to have a modifier line.
    return rowGeometry(visualRect(index), visualRect(index).height() > rowHeight(false)).minus;
}

QRect CartListView::plusRect(int row) const
{
    const QModelIndex index = _model->index(row);
    return rowGeometry(visualRect(index), visualRect(index).height() > rowHeight(false)).plus;
}

void CartListView::mouseReleaseEvent(QMouseEvent* event)
{
    // The base handling runs first. Only afterwards is a left-button release on a quantity button
    // turned into a row signal; presses elsewhere in a row emit nothing.
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    if (!index.isValid()) return;
    if (minusRect(index.row()).contains(at)) emit minusPressed(index.row());
    else if (plusRect(index.row()).contains(at)) emit plusPressed(index.row());
}

// ---- Panel --------------------------------------------------------------------------------------

OrderPanel::OrderPanel(const OrderPanelSource& sale, bool isSheet, QWidget* parent)
    : QFrame(parent), _sale(sale), _isSheet(isSheet)
{
    // The object name tells the side panel from the sheet panel for styling and tests.
    setObjectName(isSheet ? QStringLiteral("sheetOrderPanel") : QStringLiteral("sideOrderPanel"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Theme::surface);
    setPalette(palette);

    // Beside the menu the panel scrolls by itself where the window is lower than its rows; in the
    // cart sheet the sheet's body scrolls.
    QWidget* rows = this;
    // Beside the menu the rows live in a child widget inside a ScrollBody. In the sheet they are
    // laid straight onto the panel, whose surrounding body scrolls instead.
    if (!isSheet) {
        rows = new QWidget;
        rows->setObjectName(QStringLiteral("sidePanelRows"));
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(new ScrollBody(rows, this));
    }
    auto* layout = new QVBoxLayout(rows);
    // The sheet supplies its own margins, so the sheet panel adds none; the side panel keeps 16 on
    // every edge.
    layout->setContentsMargins(isSheet ? 0 : 16, isSheet ? 0 : 16, isSheet ? 0 : 16, isSheet ? 0 : 16);
    layout->setSpacing(10);
    layout->addWidget(_buildTitleRow());
    layout->addWidget(_buildCustomerRow());
    layout->addWidget(_buildTypeRow());
    // Only the cart gets stretch, so spare height goes to the cart and the foot keeps its natural
    // size.
    layout->addWidget(_buildCart(), 1);
    layout->addWidget(_buildFoot());

    // Fills every label and combo from the source once all the widgets exist; render()
    // dereferences them all.
    render();
}

QWidget* OrderPanel::_buildTitleRow()
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Theme::label(QStringLiteral("Order Details"), Theme::TextRole::SectionHeading, row), 1);
    // Only the sheet panel has a close button; the side panel stays on screen.
    if (_isSheet) {
        auto* close = new QToolButton(row);
        close->setToolTip(QStringLiteral("Tutup"));
        close->setObjectName(QStringLiteral("orderSheetClose"));
        close->setIcon(Icons::icon(QStringLiteral("close"), Theme::onSurfaceVariant, 22));
        close->setAutoRaise(true);
        connect(close, &QToolButton::clicked, this, &OrderPanel::closeRequested);
        layout->addWidget(close);
    }
    return row;
}

QWidget* OrderPanel::_buildCustomerRow()
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    // Tapping the name block and pressing the note button both open the customer picker.
    auto* block = new TapFrame([this] { emit customerPickerRequested(); }, row);
    block->setObjectName(QStringLiteral("customerBlock"));
    auto* blockLayout = new QHBoxLayout(block);
    blockLayout->setContentsMargins(0, 0, 0, 0);
    blockLayout->setSpacing(10);
    auto* avatar = new QLabel(block);
    avatar->setPixmap(Icons::pixmap(QStringLiteral("account_circle"), Theme::primary, 36));
    blockLayout->addWidget(avatar);
    auto* text = new QVBoxLayout;
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(2);
    blockLayout->addLayout(text, 1);
    _customerName = Theme::label(QString(), Theme::TextRole::Subtitle, block);
    _customerName->setObjectName(QStringLiteral("customerName"));
    _customerDate = Theme::label(QString(), Theme::TextRole::Caption, block, cashierMuted);
    _customerDate->setObjectName(QStringLiteral("customerDate"));
    // Beside the customer's buttons a long day and month leave no room for the time on one line:
    // the time goes to a second line rather than out of sight.
    _customerDate->setWordWrap(true);
    text->addWidget(_customerName);
    text->addWidget(_customerDate);
    layout->addWidget(block, 1);

    auto* scan = iconButton(QStringLiteral("qr_code_scanner"), QStringLiteral("scanMemberButton"),
                            QStringLiteral("Scan Barcode Member"), row);
    connect(scan, &QToolButton::clicked, this, &OrderPanel::scanRequested);
    layout->addWidget(scan);
    auto* note = iconButton(QStringLiteral("edit_note"), QStringLiteral("customerNoteButton"),
                            QStringLiteral("Pilih Customer"), row);
    connect(note, &QToolButton::clicked, this, &OrderPanel::customerPickerRequested);
    layout->addWidget(note);
    // Registered so render() can lock the customer choices while the sale is recorded.
    _saleChoices.insert(_saleChoices.end(), {block, scan, note});
    return row;
}

QWidget* OrderPanel::_buildTypeRow()
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    _salesTypeCombo = new QComboBox(row);
    _salesTypeCombo->setObjectName(QStringLiteral("salesTypeCombo"));
    // Activated is emitted only for user choices, so the refills in _renderCombos emit nothing.
    // Items without an id carry no data and are ignored.
    connect(_salesTypeCombo, &QComboBox::activated, this, [this](int index) {
        const QVariant id = _salesTypeCombo->itemData(index);
        if (id.isValid()) emit salesTypeChosen(id.toInt());
    });
    layout->addWidget(_salesTypeCombo, 1);
    _tableCombo = new QComboBox(row);
    _tableCombo->setObjectName(QStringLiteral("tableCombo"));
    // The placeholder shown when there are no tables carries no data, so choosing it emits
    // nothing.
    connect(_tableCombo, &QComboBox::activated, this, [this](int index) {
        const QVariant name = _tableCombo->itemData(index);
        if (name.isValid()) emit tableChosen(name.toString());
    });
    layout->addWidget(_tableCombo, 1);
    _saleChoices.insert(_saleChoices.end(), {_salesTypeCombo, _tableCombo});
    return row;
}

QWidget* OrderPanel::_buildCart()
{
    _cartStates = new StateStack(this);
    // The cart takes what the foot leaves, and scrolls its lines; two lines at the least, where the
    // window is lower the panel scrolls instead. It asks for what it needs at the least (not for
    // nothing): the panel's scroll area sizes it by what it asks for, and a panel that asked for
    // less than its least would be squeezed.
    _cartStates->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // Two plain rows at the least; below that height the side panel's scroll area scrolls rather
    // than squeezing the cart.
    _cartStates->setMinimumHeight(2 * rowHeight(false));
    auto* empty = new QWidget(_cartStates);
    empty->setObjectName(QStringLiteral("cartEmpty"));
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->addStretch(1);
    auto* bag = new QLabel(empty);
    bag->setPixmap(Icons::pixmap(QStringLiteral("shopping_bag"), Theme::outlineVariant, 56));
    emptyLayout->addWidget(bag, 0, Qt::AlignCenter);
    emptyLayout->addWidget(Theme::label(QStringLiteral("Keranjang kosong"), Theme::TextRole::Body, empty, cashierMuted),
                           0, Qt::AlignCenter);
    emptyLayout->addStretch(1);
    _cartStates->setPage(StateStack::State::Empty, empty);

    _cartList = new CartListView(_sale, _cartStates);
    connect(_cartList, &CartListView::plusPressed, this, &OrderPanel::increaseRequested);
    // The decrease signal is handled first and the cart is read afterwards. A direct-connected
    // handler that removed the last line therefore leaves the cart empty, and the sheet then asks
    // to close.
    connect(_cartList, &CartListView::minusPressed, this, [this](int row) {
        emit decreaseRequested(row);
        if (_isSheet && _sale.cart().empty()) emit closeRequested();
    });
    _cartStates->setPage(StateStack::State::Content, _cartList);
    return _cartStates;
}

QWidget* OrderPanel::_buildFoot()
{
    auto* foot = new QWidget(this);
    foot->setObjectName(QStringLiteral("orderFoot"));
    auto* layout = new QVBoxLayout(foot);
    layout->setContentsMargins(0, 6, 0, 0);
    layout->setSpacing(8);

    auto* promo = new TapFrame([this] { emit promoPickerRequested(); }, foot);
    promo->setObjectName(QStringLiteral("promoRow"));
    Theme::makeCard(promo);
    auto* promoLayout = new QHBoxLayout(promo);
    promoLayout->setContentsMargins(12, 8, 8, 8);
    auto* tag = new QLabel(promo);
    tag->setPixmap(Icons::pixmap(QStringLiteral("local_offer"), Theme::warning, 20));
    promoLayout->addWidget(tag);
    _promoName = Theme::label(QString(), Theme::TextRole::Body, promo);
    _promoName->setObjectName(QStringLiteral("promoName"));
    promoLayout->addWidget(_promoName, 1);
    auto* arrow = new QLabel(promo);
    arrow->setPixmap(Icons::pixmap(QStringLiteral("chevron_right"), cashierMuted, 20));
    promoLayout->addWidget(arrow);
    layout->addWidget(promo);
    // The promotion row, the points switch and the controls above are what render() disables
    // during recording.
    _saleChoices.push_back(promo);

    _pointsBox = new QFrame(foot);
    _pointsBox->setObjectName(QStringLiteral("pointsBox"));
    Theme::makeCard(_pointsBox);
    auto* pointsLayout = new QHBoxLayout(_pointsBox);
    pointsLayout->setContentsMargins(12, 8, 12, 8);
    auto* pointsText = new QVBoxLayout;
    auto* pointsTitle = Theme::label(QStringLiteral("Gunakan Poin Member"), Theme::TextRole::Label, _pointsBox);
    QFont bold = pointsTitle->font();
    bold.setBold(true);
    pointsTitle->setFont(bold);
    pointsText->addWidget(pointsTitle);
    _pointsBalance = Theme::label(QString(), Theme::TextRole::Caption, _pointsBox, cashierMuted);
    _pointsBalance->setObjectName(QStringLiteral("pointsBalance"));
    pointsText->addWidget(_pointsBalance);
    pointsLayout->addLayout(pointsText, 1);
    _pointsSwitch = new QCheckBox(_pointsBox);
    _pointsSwitch->setObjectName(QStringLiteral("usePointsSwitch"));
    connect(_pointsSwitch, &QCheckBox::toggled, this, &OrderPanel::usePointsChosen);
    pointsLayout->addWidget(_pointsSwitch);
    layout->addWidget(_pointsBox);
    _saleChoices.push_back(_pointsSwitch);

    auto* totals = new QWidget(foot);
    _totals = new QGridLayout(totals);
    _totals->setContentsMargins(0, 4, 0, 4);
    _totals->setVerticalSpacing(4);
    _totals->setColumnStretch(0, 1);
    // The totals grid is five fixed rows: subtotal, discount, points, tax and final. _renderTotals
    // and _setRow address them by these row numbers, so the order here must match. The names
    // become the amount labels' object names.
    const char* names[] = {"totalSubtotal", "totalDiscount", "totalPoints", "totalTax", "totalFinal"};
    for (int row = 0; row < 5; ++row) {
        // The last row, the amount to pay, uses larger text and the primary colour.
        const bool final = row == 4;
        auto* label = Theme::label(QString(), final ? Theme::TextRole::Subtitle : Theme::TextRole::Label, totals,
                                   final ? QColor() : cashierMuted);
        auto* amount = Theme::label(QString(), final ? Theme::TextRole::Amount : Theme::TextRole::Label, totals,
                                    final ? Theme::primary : QColor());
        amount->setObjectName(QString::fromLatin1(names[row]));
        amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        _totals->addWidget(label, row, 0);
        _totals->addWidget(amount, row, 1);
    }
    layout->addWidget(totals);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    _previewButton = new QPushButton(Icons::icon(QStringLiteral("print"), Theme::primary, 18),
                                     QStringLiteral("Print Preview"), foot);
    _previewButton->setObjectName(QStringLiteral("printPreviewButton"));
    Theme::setButtonVariant(_previewButton, Theme::ButtonVariant::Outlined);
    // The sheet is asked to close before the preview is requested, so the preview does not open
    // behind it.
    connect(_previewButton, &QPushButton::clicked, this, [this] {
        if (_isSheet) emit closeRequested();
        emit printPreviewRequested();
    });
    actions->addWidget(_previewButton, 1);
    _clearButton = new QPushButton(QStringLiteral("Clear"), foot);
    _clearButton->setObjectName(QStringLiteral("clearButton"));
    Theme::setButtonVariant(_clearButton, Theme::ButtonVariant::Danger);
    connect(_clearButton, &QPushButton::clicked, this, [this] {
        // Checked even though render() disables the button while recording, so a press that
        // arrives during recording still clears nothing.
        if (_sale.isRecording()) return;
        emit clearRequested();
        if (_isSheet) emit closeRequested();
    });
    actions->addWidget(_clearButton, 1);
    layout->addLayout(actions);

    _payButton = new BusyButton(QString(), foot);
    _payButton->setObjectName(QStringLiteral("payButton"));
    _payButton->setMinimumHeight(44);
    Theme::setTextRole(_payButton, Theme::TextRole::Subtitle);
    connect(_payButton, &QPushButton::clicked, this, [this] {
        // Like Clear, a press during recording is dropped. Outside recording, the sheet closes
        // before payment starts.
        if (_sale.isRecording()) return;
        if (_isSheet) emit closeRequested();
        emit payRequested();
    });
    layout->addWidget(_payButton);
    _recordingStatus = Theme::label(QString(), Theme::TextRole::Label, foot, cashierMuted);
    _recordingStatus->setObjectName(QStringLiteral("recordingStatus"));
    _recordingStatus->setWordWrap(true);
    _recordingStatus->setAlignment(Qt::AlignCenter);
    // Shown by render() only while recording with a non-empty status.
    _recordingStatus->hide();
    layout->addWidget(_recordingStatus);
    _stopWaiting = new QPushButton(QStringLiteral("Berhenti menunggu"), foot);
    _stopWaiting->setObjectName(QStringLiteral("stopWaitingButton"));
    _stopWaiting->setToolTip(QStringLiteral("Transaksi disimpan sebagai belum pasti dan diperiksa lagi nanti"));
    Theme::setButtonVariant(_stopWaiting, Theme::ButtonVariant::Text);
    _stopWaiting->hide();
    connect(_stopWaiting, &QPushButton::clicked, this, &OrderPanel::stopWaitingRequested);
    layout->addWidget(_stopWaiting, 0, Qt::AlignHCenter);

    return foot;
}

void OrderPanel::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    if (_isSheet) return;
    // The shadow the panel casts on the menu beside it.
    QPainter painter(this);
    // An 8-pixel band along the left edge, fading from a light black to transparent.
    QLinearGradient shade(0, 0, 8, 0);
    shade.setColorAt(0, QColor(0, 0, 0, 28));
    shade.setColorAt(1, QColor(0, 0, 0, 0));
    painter.fillRect(QRect(0, 0, 8, height()), shade);
}

void OrderPanel::render()
{
    const auto& customer = _sale.selectedCustomer();
    // A selected customer wins over the typed name. If the result is empty, including a selected
    // customer with an empty name, the walk-in label is shown.
    QString name = customer ? customer->name : _sale.customerName();
    if (name.isEmpty()) name = QStringLiteral("Customer Walk-In");
    _customerName->setText(name);
    // The date and time are taken anew on each render, so the label shows the time of the last
    // redraw.
    _customerDate->setText(orderPanelDate(QDateTime::currentDateTime()));

    _renderCombos();

    const bool hasLines = !_sale.cart().empty();
    _cartList->refresh();
    // The cart's stack is told whether the cart is empty, letting it choose between the empty page
    // and the list.
    _cartStates->showLoad(false, !hasLines);

    const auto& promo = _sale.selectedPromo();
    _promoName->setText(promo ? recordName(*promo) : QStringLiteral("Pilih Promo"));
    Theme::setTextColor(_promoName, promo ? QColor() : cashierMuted);

    // The points box is shown only with points enabled and a selected member customer holding a
    // positive balance.
    const bool showPoints = _sale.pointsEnabled() && customer && customer->isMember && customer->points > 0;
    _pointsBox->setVisible(showPoints);
    if (showPoints) {
        // The greatest redeemable amount is the balance times the redeem rate; for example, 150
        // points at a rate of 100 show "Max Rp" with 15000 formatted.
        const double most = static_cast<double>(customer->points) * _sale.redeemRate();
        _pointsBalance->setText(
            QStringLiteral("Saldo: %1 Pts (Max Rp %2)").arg(QString::number(customer->points), formatThousands(most)));
        // Blocks the switch's toggled signal so that syncing it to the source does not emit
        // usePointsChosen back to the screen.
        const QSignalBlocker block(_pointsSwitch);
        _pointsSwitch->setChecked(_sale.usePoints());
    }

    _renderTotals();
    const bool recording = _sale.isRecording();
    _previewButton->setEnabled(hasLines);
    _clearButton->setEnabled(hasLines && !recording);
    _payButton->setBusy(recording);
    // During recording the busy state stands in for the enabled state, so enabling is set only
    // when not recording.
    if (!recording) _payButton->setEnabled(hasLines);
    _payButton->setText(QStringLiteral("Bayar ") + formatRupiah(_sale.amounts().totalToPay));
    // A long wait is never a spinner without words.
    const QString status = recording ? _sale.recordingStatus() : QString();
    _recordingStatus->setText(status);
    _recordingStatus->setVisible(!status.isEmpty());
    _stopWaiting->setVisible(recording && _sale.canStopWaiting());
    // Every registered sale choice follows the recording state, matching the clear and pay guards.
    for (QWidget* choice : _saleChoices) choice->setEnabled(!recording);
}

void OrderPanel::_renderCombos()
{
    // The combo is rebuilt on each render with its signals blocked. It stays on no item (index -1)
    // when the selected type is missing, inactive or unset.
    const QSignalBlocker blockTypes(_salesTypeCombo);
    _salesTypeCombo->clear();
    const auto selected = _sale.selectedSalesTypeId();
    int current = -1;
    for (const Json& type : _sale.salesTypes()) {
        if (!isActiveRecord(type)) continue;
        const auto id = recordId(type);
        if (id == selected) current = _salesTypeCombo->count();
        // A type without an id is still listed, but with invalid data, which the activated handler
        // skips.
        _salesTypeCombo->addItem(recordName(type), id ? QVariant(*id) : QVariant());
    }
    _salesTypeCombo->setCurrentIndex(current);

    const bool dineIn = _sale.isDineIn();
    _tableCombo->setVisible(dineIn);
    // Outside dine-in the table combo is only hidden; its old items stay until the next dine-in
    // render.
    if (!dineIn) return;
    const QSignalBlocker blockTables(_tableCombo);
    _tableCombo->clear();
    const auto& tables = _sale.tables();
    if (tables.empty()) {
        _tableCombo->addItem(QStringLiteral("Meja Kosong"));
        return;
    }
    // Falls back to the first table when the selected name is unset or not among the tables.
    int table = 0;
    for (const Json& record : tables) {
        const QString name = tableName(record);
        if (name == _sale.selectedTableName()) table = _tableCombo->count();
        // The shown text gets a leading space while the item data keeps the bare name emitted in
        // tableChosen.
        _tableCombo->addItem(QStringLiteral(" ") + name, name);
    }
    _tableCombo->setCurrentIndex(table);
}

void OrderPanel::_setRow(int row, const QString& label, const QString& amount, bool shown)
{
    // Expects a row from 0 to 4 whose cells _buildFoot filled; any other row finds no layout item.
    auto* labelWidget = qobject_cast<QLabel*>(_totals->itemAtPosition(row, 0)->widget());
    auto* amountWidget = qobject_cast<QLabel*>(_totals->itemAtPosition(row, 1)->widget());
    labelWidget->setText(label);
    amountWidget->setText(amount);
    labelWidget->setVisible(shown);
    amountWidget->setVisible(shown);
}

void OrderPanel::_renderTotals()
{
    const SaleAmounts a = _sale.amounts();
    _setRow(0, QStringLiteral("Sub Total"), formatRupiah(a.panelSubtotal), true);
    // Discount and point rows appear only for positive amounts. The point row also needs the
    // switch to be on.
    _setRow(1, QStringLiteral("Promo / Diskon"), formatDeduction(a.discountAmount), a.discountAmount > 0);
    _setRow(2, QStringLiteral("Tukar Poin (%1 Pts)").arg(a.pointsUsedFromBalance),
            formatDeduction(a.pointDiscountInRupiah), _sale.usePoints() && a.pointDiscountInRupiah > 0);
    const auto& tax = _sale.taxSettings();
    const bool taxRow = tax && tax->taxEnabled;
    // Without tax settings, or with tax turned off, the tax row is hidden and its label cleared.
    _setRow(3, taxRow ? taxRowLabel(*tax) : QString(), formatRupiah(a.taxAmount), taxRow);
    _setRow(4, QStringLiteral("Total Akhir"), formatRupiah(a.totalToPay), true);
}
