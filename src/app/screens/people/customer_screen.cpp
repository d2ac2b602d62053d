#include "screens/people/customer_screen.h"

#include "utils/dashboard_access.h"
#include "screens/people/member_card.h"
#include "services/api_config.h"
#include "services/api_service.h"
#include "services/platform_services.h"
#include "services/printing/share_sheet.h"
#include "utils/errors.h"
#include "utils/signed_in_state.h"
#include "widgets/dialogs.h"
#include "widgets/icons.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"

#include <QBuffer>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>
#include <QValidator>
#include <QVBoxLayout>

#include <QCoro/QCoroTimer>

#include <array>

namespace {

using namespace std::chrono_literals;

constexpr int kRowHeight = 84;
constexpr int kCardGap = 4;  // above and below each card
constexpr int kAvatar = 48;
constexpr int kButton = 36;
constexpr auto kSearchDelay = 400ms;
constexpr auto kCaptureDelay = 300ms;
constexpr int kGallerySnackMs = 2000;

QCoro::Task<CustomerScreen::AccountAndCustomers> fetchAccountAndCustomers(int userId)
{
    CustomerScreen::AccountAndCustomers data;
    data.account = co_await ApiService::getUserById(userId);
    data.customers = co_await ApiService::getCustomersByUserId(userId);
    co_return data;
}

QLabel* iconLabel(const char* name, const QColor& color, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(Icons::pixmap(QString::fromLatin1(name), color, size, parent->devicePixelRatioF()));
    return label;
}

// A dialog's first row: an icon and the title.
QWidget* titleRow(const char* icon, const QColor& color, const QString& title, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(iconLabel(icon, color, 26, row));
    auto* label = Theme::label(title, Theme::TextRole::Title, row);
    label->setObjectName(QStringLiteral("dialogHeading"));
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    return row;
}

// A plain rounded box in a colour of its own, painted (style sheets keep colours in the theme).
class TintedBox : public QWidget {
public:
    TintedBox(const QColor& fill, const QColor& border, QWidget* parent) : QWidget(parent), _fill(fill), _border(border) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(_border.isValid() ? QPen(_border, 1) : Qt::NoPen);
        painter.setBrush(_fill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    QColor _fill;
    QColor _border;
};

// A row that toggles its check box wherever it is pressed.
class ToggleRow : public QWidget {
public:
    ToggleRow(QCheckBox* box, QWidget* parent) : QWidget(parent), _box(box) { setCursor(Qt::PointingHandCursor); }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) _box->toggle();
    }

private:
    QCheckBox* _box;
};

// Rate fields keep ASCII digits only, at most nine, whether typed or pasted.
class RateValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& position) const override
    {
        const int digitsBefore = rateFieldText(input.left(position)).size();
        input = rateFieldText(input);
        position = std::min(digitsBefore, static_cast<int>(input.size()));
        return Acceptable;
    }
};

QLineEdit* rateField(const QString& text, const char* name, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setValidator(new RateValidator(field));
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    field->setText(text);
    // "Rp " before the digits, inside the field.
    auto* prefix = new QLabel(QStringLiteral("Rp "), field);
    prefix->setAttribute(Qt::WA_TransparentForMouseEvents);
    prefix->adjustSize();
    prefix->move(12, 0);
    prefix->setFixedHeight(field->sizeHint().height());
    prefix->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    field->setTextMargins(prefix->width(), 0, 0, 0);
    return field;
}

// A round badge of the header: the glyph on a tinted circle, with a green dot at its upper right
// when `dot` (the star while points are on).
QPixmap circleBadge(const char* glyph, const QColor& color, const QColor& tint, bool dot = false)
{
    constexpr int size = 44;
    const qreal ratio = 2;
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawEllipse(QRectF(2, 2, size - 4, size - 4));
    Icons::paint(painter, QRectF(10, 10, size - 20, size - 20), QString::fromLatin1(glyph), color);
    if (dot) {
        painter.setBrush(Theme::primary);
        painter.setPen(QPen(Qt::white, 1.5));
        painter.drawEllipse(QRectF(size - 14, 3, 10, 10));
    }
    return pixmap;
}

// The list leaves room below its last card for the floating "Tambah".
class CustomerListView : public QListView {
public:
    CustomerListView(QWidget* parent, int bottomRoom) : QListView(parent) { setViewportMargins(0, 0, 0, bottomRoom); }
};

QIcon chipIcon(const char* name, const QColor& normal)
{
    QIcon icon;
    icon.addPixmap(Icons::pixmap(QString::fromLatin1(name), normal, 16, 2), QIcon::Normal, QIcon::Off);
    icon.addPixmap(Icons::pixmap(QString::fromLatin1(name), Qt::white, 16, 2), QIcon::Normal, QIcon::On);
    return icon;
}

} // namespace

// ---- Model ----------------------------------------------------------------------------------

void CustomerListModel::setCustomers(std::vector<Customer> customers)
{
    beginResetModel();
    _customers = std::move(customers);
    endResetModel();
}

int CustomerListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(_customers.size());
}

QVariant CustomerListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Customer& customer = customerAt(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return customer.name;
    if (role == Qt::ToolTipRole) return customer.phone;
    return {};
}

// ---- Delegate -------------------------------------------------------------------------------

CustomerCardDelegate::CustomerCardDelegate(const CustomerListModel* model, QObject* parent)
    : QStyledItemDelegate(parent), _model(model)
{
}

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

    const QRectF card = QRectF(option.rect.adjusted(0, kCardGap, 0, -kCardGap)).adjusted(0.5, 0.5, -0.5, -0.5);
    painter->setPen(QPen(Theme::outlineVariant, 1));
    painter->setBrush((option.state & QStyle::State_MouseOver) ? Theme::surfaceContainer : Theme::surface);
    painter->drawRoundedRect(card, 12, 12);

    const QRectF avatar(card.left() + 12, card.center().y() - kAvatar / 2.0, kAvatar, kAvatar);
    painter->setPen(Qt::NoPen);
    painter->setBrush(customer.isMember ? Theme::orangeContainer : Theme::blueContainer);
    painter->drawRoundedRect(avatar, 12, 12);
    Icons::paint(*painter, avatar.adjusted(11, 11, -11, -11), customer.isMember ? QStringLiteral("star")
                                                                                : QStringLiteral("person"),
                 customer.isMember ? Theme::accentOrange : Theme::accentBlue);

    // Buttons from the right: menu, member card, point info.
    const auto paintButton = [&](Button button, const char* icon, const QColor& color, const QColor& wash) {
        const QRect rect = buttonRect(option.rect, customer, button);
        if (rect.isEmpty()) return rect;
        if (wash.isValid()) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(wash);
            painter->drawEllipse(QRectF(rect).adjusted(2, 2, -2, -2));
        }
        Icons::paint(*painter, QRectF(rect).adjusted(8, 8, -8, -8), QString::fromLatin1(icon), color);
        return rect;
    };
    QRect leftmost = paintButton(Button::Menu, "more_vert", Theme::onSurfaceVariant, QColor());
    if (QRect r = paintButton(Button::Card, "qr_code", Theme::primary, Theme::greenContainer); !r.isEmpty()) leftmost = r;
    if (QRect r = paintButton(Button::Info, "info", Theme::accentBlue, Theme::blueContainer); !r.isEmpty()) leftmost = r;

    const qreal textLeft = avatar.right() + 14;
    const qreal textWidth = std::max<qreal>(0, leftmost.left() - 8 - textLeft);
    const QFont nameFont = Theme::font(Theme::TextRole::Subtitle);
    const QFont phoneFont = Theme::font(Theme::TextRole::Label);
    const QFont pointsFont = Theme::font(Theme::TextRole::Caption);
    const QFontMetricsF nameMetrics(nameFont), phoneMetrics(phoneFont), pointsMetrics(pointsFont);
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
    return {option.rect.width(), kRowHeight};
}

bool CustomerCardDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                       const QModelIndex& index)
{
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
        return false;
    if (!index.isValid() || index.row() >= _model->rowCount()) return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) return false;
    const Customer& customer = _model->customerAt(index.row());
    const auto button = _buttonAt(option.rect, customer, mouse->position().toPoint());
    if (!button) return false;
    if (type == QEvent::MouseButtonRelease) emit buttonClicked(index.row(), *button, mouse->globalPosition().toPoint());
    return true;
}

bool CustomerCardDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                     const QModelIndex& index)
{
    if (event->type() == QEvent::ToolTip && index.isValid() && index.row() < _model->rowCount()) {
        const auto button = _buttonAt(option.rect, _model->customerAt(index.row()), event->pos());
        if (button && *button != Button::Menu) {
            QToolTip::showText(event->globalPos(),
                               *button == Button::Info ? QStringLiteral("Info Poin") : QStringLiteral("Kartu Member"),
                               view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// ---- Screen ---------------------------------------------------------------------------------

CustomerScreen::CustomerScreen(int userId, bool isTabVisible, QWidget* parent)
    : CustomerScreen(userId, isTabVisible, fetchAccountAndCustomers, parent)
{
}

CustomerScreen::CustomerScreen(int userId, bool isTabVisible, CustomerFetch fetch, QWidget* parent)
    : QWidget(parent), _userId(userId), _isTabVisible(isTabVisible), _fetch(std::move(fetch))
{
    setObjectName(QStringLiteral("customerScreen"));
    _canEditPointSettings = dashboardAccess(SignedInState::userPermissions().value_or(QString())).pointSettings;
    _buildFrame();
    _loadSettings();
    _loadData();
    // One created on its own tab loads once more right away (settings, then customers).
    if (_isTabVisible) _refreshAllData();
}

void CustomerScreen::setTabVisible(bool value)
{
    const bool turnedOn = value && !_isTabVisible;
    _isTabVisible = value;
    if (turnedOn) _refreshAllData();
}

void CustomerScreen::_buildFrame()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 0);
    layout->setSpacing(12);
    layout->addWidget(_buildHeader());
    layout->addWidget(_buildSearch());
    layout->addWidget(_buildChips());

    _state = new QStackedWidget(this);
    auto* loading = makeSpinnerPage(_state);
    loading->setObjectName(QStringLiteral("customerLoading"));
    _state->addWidget(loading);
    _state->addWidget(_buildEmptyState());

    _model = new CustomerListModel(this);
    _delegate = new CustomerCardDelegate(_model, this);
    _list = new CustomerListView(_state, 72);
    _list->setObjectName(QStringLiteral("customerList"));
    _list->setModel(_model);
    _list->setItemDelegate(_delegate);
    _list->setUniformItemSizes(true);
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setFocusPolicy(Qt::NoFocus);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _list->setMouseTracking(true);
    _list->viewport()->setAutoFillBackground(false);
    connect(_delegate, &CustomerCardDelegate::buttonClicked, this,
            [this](int row, CustomerCardDelegate::Button button, QPoint globalPosition) {
                if (row < 0 || row >= _model->rowCount()) return;
                const Customer customer = _model->customerAt(row);
                switch (button) {
                case CustomerCardDelegate::Button::Info: _showPointInfoDialog(customer); break;
                case CustomerCardDelegate::Button::Card: _showMemberCard(customer); break;
                case CustomerCardDelegate::Button::Menu: _showRowMenu(customer, globalPosition); break;
                }
            });
    _state->addWidget(_list);
    layout->addWidget(_state, 1);

    _addButton = new QPushButton(Icons::icon(QStringLiteral("person_add"), Theme::onPrimary, 20),
                                 QStringLiteral("Tambah"), this);
    _addButton->setObjectName(QStringLiteral("addCustomerButton"));
    _addButton->setCursor(Qt::PointingHandCursor);
    connect(_addButton, &QPushButton::clicked, this, [this] { _showAddDialog(); });

    auto* reload = new QShortcut(QKeySequence(Qt::Key_F5), this);
    reload->setContext(Qt::WidgetWithChildrenShortcut);
    connect(reload, &QShortcut::activated, this, [this] { _loadData(); });
    _renderState();
}

QWidget* CustomerScreen::_buildHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(Theme::label(QStringLiteral("Pelanggan & Poin"), Theme::TextRole::PageTitle, header));
    texts->addWidget(Theme::label(QStringLiteral("Kelola database customer & saldo poin"), Theme::TextRole::Label, header, Theme::onSurfaceVariant));
    row->addLayout(texts, 1);

    auto* reload = new QToolButton(header);
    reload->setObjectName(QStringLiteral("customerReload"));
    reload->setIcon(Icons::icon(QStringLiteral("refresh"), Theme::primary, 24));
    reload->setIconSize(QSize(24, 24));
    reload->setToolTip(QStringLiteral("Muat ulang (F5)"));
    connect(reload, &QToolButton::clicked, this, [this] { _loadData(); });
    row->addWidget(reload);

    _star = new QToolButton(header);
    _star->setObjectName(QStringLiteral("pointSettingsButton"));
    _star->setIconSize(QSize(44, 44));
    _star->setAutoRaise(true);
    connect(_star, &QToolButton::clicked, this, [this] { _showPointSettingsDialog(); });
    row->addWidget(_star);

    auto* people = new QLabel(header);
    people->setPixmap(circleBadge("people", Theme::primary, Theme::greenContainer));
    row->addWidget(people);
    _renderStar();
    return header;
}

QWidget* CustomerScreen::_buildSearch()
{
    _search = new QLineEdit(this);
    _search->setObjectName(QStringLiteral("customerSearch"));
    _search->setPlaceholderText(QStringLiteral("Cari nama atau WhatsApp..."));
    _search->addAction(Icons::icon(QStringLiteral("search"), Theme::outline, 20), QLineEdit::LeadingPosition);
    _clearSearch = _search->addAction(Icons::icon(QStringLiteral("cancel"), Theme::outline, 20),
                                      QLineEdit::TrailingPosition);
    _clearSearch->setObjectName(QStringLiteral("customerSearchClear"));
    _clearSearch->setToolTip(QStringLiteral("Hapus pencarian"));
    _clearSearch->setVisible(false);

    _searchTimer = new QTimer(this);
    _searchTimer->setSingleShot(true);
    _searchTimer->setInterval(kSearchDelay);
    connect(_searchTimer, &QTimer::timeout, this, [this] {
        _searchQuery = _search->text();
        _applyFilter();
    });
    connect(_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        _clearSearch->setVisible(!text.isEmpty());
        _searchTimer->start();
    });
    // Clearing applies at once, without the delay.
    connect(_clearSearch, &QAction::triggered, this, [this] {
        _searchTimer->stop();
        const QSignalBlocker quiet(_search);
        _search->clear();
        _clearSearch->setVisible(false);
        _searchQuery.clear();
        _applyFilter();
    });
    return _search;
}

QWidget* CustomerScreen::_buildChips()
{
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("customerChips"));
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* strip = new QWidget(scroll);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    const struct {
        const char* label;
        const char* name;
        MemberFilter filter;
    } chips[] = {{"Semua", "chipAll", MemberFilter::All},
                 {"Member VIP", "chipMember", MemberFilter::Member},
                 {"Non-Member", "chipNonMember", MemberFilter::NonMember}};
    for (const auto& chip : chips) {
        auto* button = new QPushButton(QString::fromLatin1(chip.label), strip);
        button->setObjectName(QString::fromLatin1(chip.name));
        button->setCheckable(true);
        button->setChecked(chip.filter == _filter);
        button->setCursor(Qt::PointingHandCursor);
        Theme::setButtonVariant(button, Theme::ButtonVariant::Chip);
        if (chip.filter == MemberFilter::Member) button->setIcon(chipIcon("star", Theme::accentOrange));
        // Wide enough for the bold label it gets when selected.
        QFont bold = button->font();
        bold.setBold(true);
        const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 6;
        button->setMinimumWidth(QFontMetrics(bold).horizontalAdvance(button->text()) + icon + 32);
        group->addButton(button);
        const MemberFilter filter = chip.filter;
        connect(button, &QPushButton::clicked, this, [this, filter] {
            if (filter == _filter) return;
            _filter = filter;
            _applyFilter();
        });
        row->addWidget(button);
    }
    row->addStretch(1);
    scroll->setWidget(strip);
    scroll->setFixedHeight(strip->sizeHint().height() + 4);
    return scroll;
}

QWidget* CustomerScreen::_buildEmptyState()
{
    auto* empty = new QWidget(_state);
    empty->setObjectName(QStringLiteral("customerEmptyState"));
    auto* layout = new QVBoxLayout(empty);
    layout->addStretch(1);
    layout->addWidget(iconLabel("people", Theme::outlineVariant, 80, empty), 0, Qt::AlignHCenter);
    _emptyTitle = Theme::label(QString(), Theme::TextRole::SectionHeading, empty, Theme::onSurfaceVariant);
    _emptyTitle->setObjectName(QStringLiteral("customerEmptyTitle"));
    _emptyTitle->setAlignment(Qt::AlignCenter);
    layout->addWidget(_emptyTitle);
    _emptySubtitle = Theme::label(QString(), Theme::TextRole::Body, empty, Theme::outline);
    _emptySubtitle->setObjectName(QStringLiteral("customerEmptySubtitle"));
    _emptySubtitle->setAlignment(Qt::AlignCenter);
    layout->addWidget(_emptySubtitle);
    layout->addStretch(2);
    return empty;
}

void CustomerScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QSize size = _addButton->sizeHint().expandedTo(QSize(120, 48));
    _addButton->setGeometry(width() - size.width() - 20, height() - size.height() - 20, size.width(), size.height());
    _addButton->raise();
}

// ---- Loading --------------------------------------------------------------------------------

void CustomerScreen::_loadSettings()
{
    try {
        _loyalty = loadLoyaltySettings(_userId);
    } catch (const std::exception& e) {
        // What is stored stays as it is (a save is refused the same way); the screen keeps what it had.
        qWarning().noquote() << "Error loading settings:" << e.what();
        SnackBar::error(this, QStringLiteral("Error: ") + errorText(e));
    }
    _delegate->setPointsEnabled(_loyalty.enabled);
    _list->viewport()->update();
    _renderStar();
}

QCoro::Task<> CustomerScreen::_refreshAllData()
{
    _loadSettings();
    co_await _loadData();
}

QCoro::Task<> CustomerScreen::_loadData()
{
    QPointer self(this);
    ++_loadCount;
    const auto ticket = _loads.next();
    _isLoading = true;
    _renderState();
    try {
        AccountAndCustomers data = co_await _fetch(_userId);
        if (!::isMounted(self) || !_loads.isCurrent(ticket)) co_return;
        _account = std::move(data.account);
        _customers = std::move(data.customers);
        _isLoading = false;
        _applyFilter();
    } catch (const std::exception& e) {
        // The previous account and list stay on screen.
        if (!::isMounted(self) || !_loads.isCurrent(ticket)) co_return;
        _isLoading = false;
        _renderState();
        SnackBar::error(this, QStringLiteral("Error: ") + errorText(e));
    }
}

void CustomerScreen::_applyFilter()
{
    _model->setCustomers(filterCustomers(_customers, _filter, _searchQuery));
    _renderState();
}

void CustomerScreen::_renderState()
{
    if (_isLoading) {
        _state->setCurrentIndex(0);
        return;
    }
    if (_model->rowCount() == 0) {
        const EmptyStateText text = customerEmptyState(_searchQuery);
        _emptyTitle->setText(text.title);
        _emptySubtitle->setText(text.subtitle);
        _state->setCurrentIndex(1);
        return;
    }
    _state->setCurrentIndex(2);
}

void CustomerScreen::_renderStar()
{
    _star->setIcon(QIcon(_loyalty.enabled ? circleBadge("star", Theme::accentOrange, Theme::orangeContainer, true)
                                          : circleBadge("star", Theme::neutralIcon, Theme::neutralContainer)));
    _star->setProperty("pointsOn", _loyalty.enabled);
    _star->setCursor(_canEditPointSettings ? Qt::PointingHandCursor : Qt::ArrowCursor);
    _star->setToolTip(_canEditPointSettings ? QStringLiteral("Pengaturan Poin")
                      : _loyalty.enabled    ? QStringLiteral("Sistem Poin aktif")
                                            : QStringLiteral("Sistem Poin tidak aktif"));
}

// ---- Add, edit, delete ----------------------------------------------------------------------

QCoro::Task<> CustomerScreen::_showAddDialog(std::optional<Customer> customer)
{
    QPointer self(this);
    const bool editing = customer.has_value();
    QPointer<AppDialog> dialog = new AppDialog(this);
    dialog->setObjectName(QStringLiteral("customerDialog"));
    dialog->setMinimumWidth(400);
    auto* form = new QVBoxLayout(dialog->content());
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(8);
    form->addWidget(titleRow(editing ? "edit" : "person_add", Theme::primary,
                             editing ? QStringLiteral("Edit Pelanggan") : QStringLiteral("Tambah Pelanggan"),
                             dialog->content()));
    form->addSpacing(8);

    form->addWidget(Theme::label(QStringLiteral("Nama Pelanggan"), Theme::TextRole::Label, dialog->content(), Theme::onSurfaceVariant));
    auto* name = new QLineEdit(editing ? customer->name : QString(), dialog->content());
    name->setObjectName(QStringLiteral("customerNameField"));
    name->setPlaceholderText(QStringLiteral("Contoh: Budi Santoso"));
    name->addAction(Icons::icon(QStringLiteral("person"), Theme::outline, 20), QLineEdit::LeadingPosition);
    form->addWidget(name);

    form->addWidget(Theme::label(QStringLiteral("No. WhatsApp / HP"), Theme::TextRole::Label, dialog->content(), Theme::onSurfaceVariant));
    auto* phone = new QLineEdit(editing ? customer->phone : QString(), dialog->content());
    phone->setObjectName(QStringLiteral("customerPhoneField"));
    phone->setPlaceholderText(QStringLiteral("Contoh: 08123456789"));
    phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    phone->addAction(Icons::icon(QStringLiteral("phone"), Theme::outline, 20), QLineEdit::LeadingPosition);
    form->addWidget(phone);
    form->addSpacing(4);

    auto* member = new QCheckBox(dialog->content());
    member->setObjectName(QStringLiteral("customerMemberSwitch"));
    member->setChecked(editing && customer->isMember);
    auto* memberRow = new ToggleRow(member, dialog->content());
    memberRow->setObjectName(QStringLiteral("customerMemberRow"));
    auto* memberLayout = new QHBoxLayout(memberRow);
    memberLayout->setContentsMargins(4, 4, 4, 4);
    auto* star = new QLabel(memberRow);
    const auto paintStar = [star, memberRow](bool on) {
        star->setPixmap(Icons::pixmap(QStringLiteral("star"), on ? Theme::accentOrange : Theme::neutralIcon, 24, memberRow->devicePixelRatioF()));
    };
    paintStar(member->isChecked());
    connect(member, &QCheckBox::toggled, star, paintStar);
    memberLayout->addWidget(star);
    memberLayout->addWidget(Theme::label(QStringLiteral("Jadikan Member VIP"), Theme::TextRole::Body, memberRow), 1);
    memberLayout->addWidget(member);
    form->addWidget(memberRow);

    dialog->addAction(QStringLiteral("Batal"), QDialog::Rejected)->setObjectName(QStringLiteral("customerCancel"));
    QPushButton* save = dialog->addAction(QStringLiteral("Simpan"), -1, true);
    save->setObjectName(QStringLiteral("customerSave"));
    _saving.onBusyChanged(save, [save](bool busy) { save->setEnabled(!busy); });
    connect(save, &QPushButton::clicked, this, [this, dialog, customer] { _saveCustomer(dialog, customer); });

    co_await showDialog(dialog.data());
    if (dialog) dialog->deleteLater();
}

QCoro::Task<> CustomerScreen::_saveCustomer(QPointer<AppDialog> dialog, std::optional<Customer> edited)
{
    if (!dialog) co_return;
    auto busy = _saving.tryStart();
    if (!busy) co_return; // a press while the request runs
    QPointer self(this);
    CustomerForm form;
    form.name = dialog->findChild<QLineEdit*>(QStringLiteral("customerNameField"))->text();
    form.phone = dialog->findChild<QLineEdit*>(QStringLiteral("customerPhoneField"))->text();
    form.isMember = dialog->findChild<QCheckBox*>(QStringLiteral("customerMemberSwitch"))->isChecked();
    if (const auto refusal = checkCustomerForm(form, _customers, edited ? edited->id : std::nullopt)) {
        SnackBar::error(this, *refusal);
        co_return;
    }
    const Customer customer = buildCustomer(form, _userId, edited);
    try {
        if (edited)
            co_await ApiService::updateCustomerDetails(customer);
        else
            co_await ApiService::createCustomer(customer);
    } catch (const std::exception& e) {
        // The dialog stays open with what was typed.
        if (::isMounted(self)) SnackBar::error(this, QStringLiteral("Error: ") + errorText(e));
        co_return;
    }
    if (!::isMounted(self)) co_return;
    if (dialog) dialog->accept();
    busy.release();
    _loadData();
    SnackBar::success(this, edited ? QStringLiteral("Pelanggan berhasil diupdate 👍")
                                   : QStringLiteral("Pelanggan berhasil ditambahkan 🎉"));
}

void CustomerScreen::_showRowMenu(const Customer& customer, QPoint globalPosition)
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("customerMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* edit = menu->addAction(Icons::icon(QStringLiteral("edit"), Theme::onSurfaceVariant, 20),
                                    QStringLiteral("Edit Pelanggan"));
    edit->setObjectName(QStringLiteral("menuEdit"));
    QAction* remove = menu->addAction(Icons::icon(QStringLiteral("delete"), Theme::error, 20), QStringLiteral("Hapus"));
    remove->setObjectName(QStringLiteral("menuDelete"));
    connect(edit, &QAction::triggered, this, [this, customer] { _showAddDialog(customer); });
    const std::optional<int> id = customer.id;
    connect(remove, &QAction::triggered, this, [this, id] {
        if (id) _deleteCustomer(*id);
    });
    menu->popup(globalPosition);
}

QCoro::Task<> CustomerScreen::_deleteCustomer(int id)
{
    QPointer self(this);
    const bool confirmed = co_await confirmDialog(
        this, QStringLiteral("Hapus Pelanggan?"), QStringLiteral("Pelanggan yang dihapus tidak dapat dikembalikan. Yakin?"),
        QStringLiteral("Batal"), QStringLiteral("Hapus"), ConfirmStyle::Destructive);
    if (!confirmed || !::isMounted(self)) co_return;
    auto busy = _deleting.tryStart();
    if (!busy) co_return;
    try {
        co_await ApiService::deleteCustomer(id);
    } catch (const std::exception& e) {
        if (::isMounted(self)) SnackBar::error(this, QStringLiteral("Error: ") + errorText(e));
        co_return;
    }
    if (!::isMounted(self)) co_return;
    busy.release();
    _loadData();
    SnackBar::error(this, QStringLiteral("Pelanggan berhasil dihapus 🗑️"));
}

// ---- Loyalty points -------------------------------------------------------------------------

QCoro::Task<> CustomerScreen::_showPointSettingsDialog()
{
    if (!_canEditPointSettings) co_return;
    QPointer<AppDialog> dialog = new AppDialog(this);
    dialog->setObjectName(QStringLiteral("pointSettingsDialog"));
    dialog->setMinimumWidth(420);
    QWidget* content = dialog->content();
    auto* form = new QVBoxLayout(content);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(6);
    form->addWidget(titleRow("star", Theme::accentOrange, QStringLiteral("Sistem Poin Member"), content));
    form->addSpacing(10);

    auto* enabled = new QCheckBox(content);
    enabled->setObjectName(QStringLiteral("pointsEnabledSwitch"));
    enabled->setChecked(_loyalty.enabled);
    auto* switchBox = new TintedBox(Theme::surface, Theme::outlineVariant, content);
    auto* switchRow = new QHBoxLayout(switchBox);
    switchRow->setContentsMargins(14, 10, 14, 10);
    switchRow->addWidget(Theme::label(QStringLiteral("Aktifkan Sistem Poin"), Theme::TextRole::Subtitle, switchBox), 1);
    switchRow->addWidget(enabled);
    form->addWidget(switchBox);
    form->addSpacing(12);

    const auto addRate = [&](const QString& heading, const QString& line, int rate, const char* name) {
        form->addWidget(Theme::label(heading, Theme::TextRole::Subtitle, content));
        auto* hint = Theme::label(line, Theme::TextRole::Label, content, Theme::onSurfaceVariant);
        hint->setWordWrap(true);
        form->addWidget(hint);
        form->addWidget(rateField(QString::number(rate), name, content));
        form->addSpacing(10);
    };
    addRate(QStringLiteral("Rasio Dapatkan Poin"), QStringLiteral("Pelanggan mendapat 1 poin setiap belanja kelipatan:"),
            _loyalty.earnRate, "earnRateField");
    addRate(QStringLiteral("Rasio Tukar Poin (Redeem)"),
            QStringLiteral("Saat bayar, 1 poin akan memotong tagihan sebesar:"), _loyalty.redeemRate,
            "redeemRateField");

    dialog->addAction(QStringLiteral("Batal"), QDialog::Rejected)->setObjectName(QStringLiteral("pointSettingsCancel"));
    QPushButton* save = dialog->addAction(QStringLiteral("Simpan"), -1, true);
    save->setObjectName(QStringLiteral("pointSettingsSave"));
    connect(save, &QPushButton::clicked, this, [this, dialog] { _savePointSettings(dialog); });

    co_await showDialog(dialog.data());
    if (dialog) dialog->deleteLater();
}

void CustomerScreen::_savePointSettings(QPointer<AppDialog> dialog)
{
    if (!dialog) return;
    const auto earn = readRateField(dialog->findChild<QLineEdit*>(QStringLiteral("earnRateField"))->text(),
                                    LoyaltySettings{}.earnRate);
    const auto redeem = readRateField(dialog->findChild<QLineEdit*>(QStringLiteral("redeemRateField"))->text(),
                                      LoyaltySettings{}.redeemRate);
    if (!earn || !redeem) {
        SnackBar::error(this, QString::fromUtf8(kRateTooLowMessage));
        return;
    }
    const LoyaltySettings chosen{dialog->findChild<QCheckBox*>(QStringLiteral("pointsEnabledSwitch"))->isChecked(),
                                 *earn, *redeem};
    try {
        saveLoyaltySettings(_userId, chosen);
    } catch (const std::exception& e) {
        // The dialog stays open with its values; the screen keeps the ones it had.
        qWarning().noquote() << "Error saving settings:" << e.what();
        SnackBar::error(this, QStringLiteral("Error: ") + errorText(e));
        return;
    }
    _loyalty = chosen;
    _delegate->setPointsEnabled(_loyalty.enabled);
    _list->viewport()->update();
    _renderStar();
    dialog->accept();
    if (_loyalty.enabled)
        SnackBar::success(this, QStringLiteral("Sistem Poin diaktifkan ✨"));
    else
        SnackBar::show(this, QStringLiteral("Sistem Poin dinonaktifkan"));
}

QCoro::Task<> CustomerScreen::_showPointInfoDialog(Customer customer)
{
    const PointInfoTexts texts = pointInfoTexts(customer, _loyalty);
    QPointer<AppDialog> dialog = new AppDialog(this);
    dialog->setObjectName(QStringLiteral("pointInfoDialog"));
    dialog->setMinimumWidth(400);
    QWidget* content = dialog->content();
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(titleRow("info", Theme::accentBlue, texts.title, content));
    layout->addSpacing(8);

    auto* box = new TintedBox(Theme::orangeContainer, QColor(), content);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(16, 16, 16, 16);
    boxLayout->setSpacing(4);
    auto* caption = Theme::label(QStringLiteral("Total Poin Terkumpul:"), Theme::TextRole::Label, box, Theme::onSurfaceVariant);
    caption->setAlignment(Qt::AlignCenter);
    boxLayout->addWidget(caption);
    auto* balance = Theme::label(texts.balance, Theme::TextRole::Display, box, Theme::accentOrange);
    balance->setObjectName(QStringLiteral("pointInfoBalance"));
    balance->setAlignment(Qt::AlignCenter);
    boxLayout->addWidget(balance);
    auto* equivalent = Theme::label(texts.equivalent, Theme::TextRole::Body, box, Theme::primary);
    equivalent->setObjectName(QStringLiteral("pointInfoEquivalent"));
    equivalent->setAlignment(Qt::AlignCenter);
    boxLayout->addWidget(equivalent);
    layout->addWidget(box);
    layout->addSpacing(8);

    layout->addWidget(Theme::label(QStringLiteral("Syarat & Ketentuan Poin:"), Theme::TextRole::Subtitle, content));
    for (const QString& line : {texts.earnLine, texts.redeemLine}) {
        auto* label = Theme::label(line, Theme::TextRole::Body, content, Theme::onSurfaceVariant);
        label->setObjectName(QStringLiteral("pointInfoRule"));
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    layout->addSpacing(8);
    auto* close = new QPushButton(QStringLiteral("Tutup"), content);
    close->setObjectName(QStringLiteral("pointInfoClose"));
    connect(close, &QPushButton::clicked, dialog.data(), &QDialog::accept);
    layout->addWidget(close);

    co_await showDialog(dialog.data());
    if (dialog) dialog->deleteLater();
}

// ---- Member card ----------------------------------------------------------------------------

void CustomerScreen::_showMemberCard(const Customer& customer)
{
    if (!customer.isMember) {
        SnackBar::error(this, QStringLiteral("Customer ini bukan member"));
        return;
    }
    auto* dialog = new MemberCardDialog(this, memberCardContent(customer, cardBusinessName(_account)));
    const QPointer<MemberCardDialog> ref(dialog);
    _cardAction.onBusyChanged(dialog, [ref](bool busy) {
        if (!ref) return;
        ref->shareButton()->setEnabled(!busy);
        ref->whatsAppButton()->setEnabled(!busy);
    });
    connect(dialog, &MemberCardDialog::shareRequested, this, [this, ref, customer] { _runCardAction(ref, customer, false); });
    connect(dialog, &MemberCardDialog::whatsAppRequested, this,
            [this, ref, customer] { _runCardAction(ref, customer, true); });
    dialog->open();
}

QCoro::Task<> CustomerScreen::_runCardAction(QPointer<MemberCardDialog> dialog, Customer customer, bool viaChat)
{
    // A second press while the capture runs would find the dialog closed and report a false failure.
    auto busy = _cardAction.tryStart();
    if (!busy) co_return;
    QPointer self(this);
    QPointer<MemberCardView> card = dialog ? dialog->card() : nullptr;
    const std::optional<QString> file = co_await _captureMemberCard(card, customer.name);
    if (!::isMounted(self)) co_return;
    if (dialog) dialog->close();
    busy.release();
    if (viaChat)
        co_await _sendWhatsAppWithImage(file, customer);
    else
        co_await _shareCardImage(file, customer);
}

QCoro::Task<std::optional<QString>> CustomerScreen::_captureMemberCard(QPointer<MemberCardView> card,
                                                                      QString customerName)
{
    // The card gets its time to be drawn completely.
    co_await QCoro::sleepFor(kCaptureDelay);
    if (!card || !card->isVisible()) co_return std::nullopt;
    try {
        const QImage image = renderMemberCard(card->content(), card->width(), 3.0);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (image.isNull() || !image.save(&buffer, "PNG") || png.isEmpty()) co_return std::nullopt;
        const QString path = QDir(QDir::tempPath()).filePath(memberCardFileName(customerName));
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit())
            throw std::runtime_error(("cannot write " + path + ": " + file.errorString()).toStdString());
        co_return path;
    } catch (const std::exception& e) {
        qWarning().noquote() << "Capture error:" << e.what();
        co_return std::nullopt;
    }
}

QCoro::Task<> CustomerScreen::_shareCardImage(std::optional<QString> file, Customer customer)
{
    QPointer self(this);
    if (!file) {
        SnackBar::error(this, QStringLiteral("Gagal mengambil gambar member card"));
        co_return;
    }
    const QString text = memberGreeting(Greeting::Share, customer, greetingBusinessName(_account), _loyalty.redeemRate);
    const std::shared_ptr<ShareSheet> sheet = ShareSheet::instance();
    if (!sheet) co_return;
    try {
        co_await sheet->shareFile(*file, QFileInfo(*file).fileName(), QStringLiteral("Kartu Member VIP"), text);
    } catch (const std::exception& e) {
        // On the desktop sharing is saving a copy: a failed save is shown.
        if (::isMounted(self)) SnackBar::error(this, QStringLiteral("Error: ") + errorText(e));
    }
}

QCoro::Task<> CustomerScreen::_sendWhatsAppWithImage(std::optional<QString> file, Customer customer)
{
    QPointer self(this);
    if (customer.phone.isEmpty()) {
        SnackBar::error(this, QStringLiteral("Nomor WhatsApp pelanggan tidak tersedia"));
        co_return;
    }
    if (file) {
        try {
            const std::shared_ptr<GallerySaver> gallery = GallerySaver::instance();
            if (!gallery) throw std::runtime_error("no gallery");
            co_await gallery->saveToAlbum(*file, QStringLiteral("Kartu Member"));
            if (!::isMounted(self)) co_return;
            SnackBar::success(this, QStringLiteral("✓ Kartu tersimpan di Galeri!"), kGallerySnackMs);
        } catch (const std::exception& e) {
            qWarning().noquote() << "Gagal simpan ke galeri:" << e.what();
            // The chat still opens; the card simply is not in the gallery, and the user is told.
            if (!::isMounted(self)) co_return;
            SnackBar::warning(this, QStringLiteral("Gagal simpan ke galeri: ") + errorText(e));
        }
    }

    const QString text = memberGreeting(Greeting::Chat, customer, greetingBusinessName(_account), _loyalty.redeemRate);
    const QString number = formatWhatsAppNumber(customer.phone);
    const std::array<QUrl, 2> links{whatsAppAppLink(number, text), whatsAppWebLink(chatWebBaseAddress(), number, text)};
    const std::shared_ptr<UrlLauncher> launcher = UrlLauncher::instance();
    for (const QUrl& link : links) {
        bool opened = false;
        try {
            if (launcher) opened = co_await launcher->open(link);
        } catch (const std::exception& e) {
            qWarning().noquote() << "Link not opened:" << e.what();
        }
        if (!::isMounted(self)) co_return;
        if (opened) co_return;
    }
    SnackBar::error(this, QStringLiteral("Gagal membuka WhatsApp. Pastikan aplikasi terinstal."));
}
