/*
 * Builds the customers page as one scrolling frame: a header with reload and point-settings
 * buttons, a search field whose query applies only after a delay, exclusive membership chips, and
 * a StateStack that shows loading, failure, empty text or a painted list of customer cards. Data
 * comes from the injected fetch into _customers, then _applyFilter turns it, the chosen chip and
 * the applied query into model rows, and _renderState picks the page from _isLoading, _failure and
 * the row count. Each load takes a generation ticket, so a superseded load, or one that finishes
 * after the widget is gone, changes nothing. Loyalty settings are read synchronously and drive the
 * delegate's point display and the star's look. The member card's share and chat actions go
 * through a single-flight guard that captures the card, closes the dialog, then shares or sends
 * the image.
 */
#include "screens/people/customer_screen.h"

#include "screens/people/customer_labels.h"
#include "screens/people/member_card.h"
#include "services/api_service.h"
#include "utils/dashboard_access.h"
#include "utils/errors.h"
#include "utils/signed_in_state.h"
#include "widgets/floating_action_button.h"
#include "widgets/icons.h"
#include "widgets/scroll_column.h"
#include "widgets/snack_bar.h"
#include "widgets/state_stack.h"
#include "widgets/theme.h"

#include <QButtonGroup>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using namespace std::chrono_literals;

// Height in pixels of one card row; it is also the list's bottom room for the floating button and,
// times three, the state stack's minimum height.
constexpr int kCustomerRowHeight = 72;

// Debounce for the search; each edit restarts the timer, so the query applies 400 ms after the
// last keystroke.
constexpr auto kSearchDelay = 400ms;

// Default fetch: awaits the account, then the customers, one after the other; an exception from
// either leaves the coroutine, so a failed load returns no partial data to _loadData.
QCoro::Task<CustomerScreen::AccountAndCustomers> fetchAccountAndCustomers(int userId)
{
    CustomerScreen::AccountAndCustomers data;
    data.account = co_await ApiService::getUserById(userId);
    data.customers = co_await ApiService::getCustomersByUserId(userId);
    co_return data;
}

// A round badge of the header: the glyph on a tinted circle, with a green dot at its upper right
// when `dot` (the star while points are on).
QPixmap circleBadge(const char* glyph, const QColor& color, const QColor& tint, bool dot = false)
{
    // Drawn at twice its logical size so the 44-pixel badge stays sharp on dense screens: the
    // pixmap is 88 by 88 device pixels.
    constexpr int size = 44;
    const qreal ratio = 2;
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    // Inset by 2 on each side, giving a 40-pixel circle.
    painter.drawEllipse(QRectF(2, 2, size - 4, size - 4));
    // The glyph fills the inner square from 10 to 34, a 24-pixel icon centred in the circle.
    Icons::paint(painter, QRectF(10, 10, size - 20, size - 20), QString::fromLatin1(glyph), color);
    if (dot) {
        painter.setBrush(Theme::primary);
        painter.setPen(QPen(Qt::white, 1.5));
        // A 10-pixel dot spanning x 30 to 40 and y 3 to 13, which overlaps the circle's
        // upper-right edge.
        painter.drawEllipse(QRectF(size - 14, 3, 10, 10));
    }
    return pixmap;
}

// The list leaves room below its last card for the floating "Tambah".
class CustomerListView : public QListView {
public:
    // The bottom viewport margin is the room left under the last card; the screen passes one row
    // height.
    CustomerListView(QWidget* parent, int bottomRoom) : QListView(parent) { setViewportMargins(0, 0, 0, bottomRoom); }
};

// The Off pixmap uses the chip's colour and the On pixmap is white, so a checked chip shows a
// white glyph.
QIcon chipIcon(const char* name, const QColor& normal)
{
    QIcon icon;
    icon.addPixmap(Icons::pixmap(QString::fromLatin1(name), normal, 16, 2), QIcon::Normal, QIcon::Off);
    icon.addPixmap(Icons::pixmap(QString::fromLatin1(name), Qt::white, 16, 2), QIcon::Normal, QIcon::On);
    return icon;
}

} // namespace

// ---- Screen ---------------------------------------------------------------------------------

CustomerScreen::CustomerScreen(int userId, bool isTabVisible, QWidget* parent)
    : CustomerScreen(userId, isTabVisible, fetchAccountAndCustomers, parent)
{
}

// The order matters: _buildFrame creates the delegate, list and star that _loadSettings touches,
// and _loadData then starts the first load. A visible tab starts a second load at once, which
// takes a newer ticket, so the first one's result is dropped and loadCount reads 2.
CustomerScreen::CustomerScreen(int userId, bool isTabVisible, CustomerFetch fetch, QWidget* parent)
    : QWidget(parent), _userId(userId), _isTabVisible(isTabVisible), _fetch(std::move(fetch))
{
    setObjectName(QStringLiteral("customerScreen"));
    // Permissions are read once here; the star's cursor and tooltip follow this flag.
    _canEditPointSettings = dashboardAccess(SignedInState::userPermissions().value_or(QString())).pointSettings;
    _buildFrame();
    _loadSettings();
    _loadData();
    // One created on its own tab loads once more right away (settings, then customers).
    if (_isTabVisible) _refreshAllData();
}

// Only a hidden-to-visible change refreshes; hiding or setting visible again only records the
// flag.
void CustomerScreen::setTabVisible(bool value)
{
    const bool turnedOn = value && !_isTabVisible;
    _isTabVisible = value;
    if (turnedOn) _refreshAllData();
}

void CustomerScreen::_buildFrame()
{
    // The list keeps room for a few customers; a window lower than that scrolls the whole page,
    // the header with it, rather than leaving one cut row.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QWidget;
    frame->setObjectName(QStringLiteral("customerFrame"));
    // The frame sits inside ScrollBody, so the header, search and chips scroll together with the
    // list area.
    auto* scroll = new ScrollBody(frame, this);
    scroll->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(scroll);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(16, 16, 16, 0);
    layout->setSpacing(12);
    layout->addWidget(_buildHeader());
    layout->addWidget(_buildSearch());
    layout->addWidget(_buildChips());

    _state = new StateStack(this);
    _state->page(StateStack::State::Loading)->setObjectName(QStringLiteral("customerLoading"));
    _state->setPage(StateStack::State::Empty, _buildEmptyState());
    // Retry reloads the customers only, not the settings.
    connect(_state, &StateStack::retryRequested, this, [this] { _loadData(); });

    _model = new CustomerListModel(this);
    _delegate = new CustomerCardDelegate(_model, this);
    // The list is parented to the stack and keeps one row of room at its bottom for the floating
    // button.
    _list = new CustomerListView(_state, kCustomerRowHeight);
    _list->setObjectName(QStringLiteral("customerList"));
    _list->setModel(_model);
    _list->setItemDelegate(_delegate);
    // Every row has the same height, so the view need not measure each card.
    _list->setUniformItemSizes(true);
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setFocusPolicy(Qt::NoFocus);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _list->setMouseTracking(true);
    _list->viewport()->setAutoFillBackground(false);
    connect(_delegate, &CustomerCardDelegate::buttonClicked, this,
            [this](int row, CustomerCardDelegate::Button button, QPoint globalPosition) {
                // The click's row is checked against the model's current count, so a row that is
                // no longer there does nothing.
                if (row < 0 || row >= _model->rowCount()) return;
                // Held by value, so the dialogs keep this customer even if the model's rows change
                // afterwards.
                const Customer customer = _model->customerAt(row);
                switch (button) {
                case CustomerCardDelegate::Button::Info: _showPointInfoDialog(customer); break;
                case CustomerCardDelegate::Button::Card: _showMemberCard(customer); break;
                case CustomerCardDelegate::Button::Menu: _showRowMenu(customer, globalPosition); break;
                }
            });
    _state->setPage(StateStack::State::Content, _list);
    // Three rows high at least, 216 pixels; a shorter window scrolls the whole page instead.
    _state->setMinimumHeight(3 * kCustomerRowHeight);
    // Stretch 1 gives the state stack all height the header, search and chips leave.
    layout->addWidget(_state, 1);

    _addButton = new FloatingActionButton(this, QStringLiteral("Tambah"), QStringLiteral("person_add"));
    _addButton->setObjectName(QStringLiteral("addCustomerButton"));
    connect(_addButton, &QToolButton::clicked, this, [this] { _showAddDialog(); });

    auto* reload = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // Works with focus anywhere inside this screen, and reloads customers only.
    reload->setContext(Qt::WidgetWithChildrenShortcut);
    connect(reload, &QShortcut::activated, this, [this] { _loadData(); });
    // _isLoading starts true, so the loading page shows until the first load ends.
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
    texts->addWidget(Theme::label(QStringLiteral("Kelola database customer & saldo poin"), Theme::TextRole::Label,
                                  header, Theme::onSurfaceVariant));
    row->addLayout(texts, 1);

    auto* reload = new QToolButton(header);
    reload->setObjectName(QStringLiteral("customerReload"));
    reload->setIcon(Icons::icon(QStringLiteral("refresh"), Theme::primary, 24));
    reload->setIconSize(QSize(24, 24));
    reload->setToolTip(QStringLiteral("Muat ulang (F5)"));
    // Same as F5: the customers again, not the settings.
    connect(reload, &QToolButton::clicked, this, [this] { _loadData(); });
    row->addWidget(reload);

    _star = new QToolButton(header);
    _star->setObjectName(QStringLiteral("pointSettingsButton"));
    _star->setIconSize(QSize(44, 44));
    _star->setAutoRaise(true);
    // The cursor and tooltip set in _renderStar tell whether editing is allowed.
    connect(_star, &QToolButton::clicked, this, [this] { _showPointSettingsDialog(); });
    row->addWidget(_star);

    auto* people = new QLabel(header);
    people->setPixmap(circleBadge("people", Theme::primary, Theme::greenContainer));
    row->addWidget(people);
    // Drawn from the default _loyalty; the constructor's _loadSettings redraws it.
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
    // The query is taken from the field when the timer fires, not from each keystroke.
    connect(_searchTimer, &QTimer::timeout, this, [this] {
        _searchQuery = _search->text();
        _applyFilter();
    });
    connect(_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        // The clear button follows the text at once, not after the delay.
        _clearSearch->setVisible(!text.isEmpty());
        _searchTimer->start();
    });
    // Clearing applies at once, without the delay.
    connect(_clearSearch, &QAction::triggered, this, [this] {
        _searchTimer->stop();
        // Blocks textChanged so clearing does not restart the timer just stopped.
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
        // Only the chip matching the current filter, All at build time, starts checked.
        button->setChecked(chip.filter == _filter);
        button->setCursor(Qt::PointingHandCursor);
        Theme::setButtonVariant(button, Theme::ButtonVariant::Chip);
        if (chip.filter == MemberFilter::Member) button->setIcon(chipIcon("star", Theme::accentOrange));
        // Wide enough for the bold label it gets when selected.
        QFont bold = button->font();
        bold.setBold(true);
        const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 6;
        // Bold text width plus the icon and a 6-pixel gap plus 32 for padding, so a chip does not
        // widen when it turns bold.
        button->setMinimumWidth(QFontMetrics(bold).horizontalAdvance(button->text()) + icon + 32);
        group->addButton(button);
        const MemberFilter filter = chip.filter;
        connect(button, &QPushButton::clicked, this, [this, filter] {
            // Clicking the chip already chosen refilters nothing.
            if (filter == _filter) return;
            _filter = filter;
            _applyFilter();
        });
        row->addWidget(button);
    }
    row->addStretch(1);
    scroll->setWidget(strip);
    // Fixed to the strip's height plus 4, so the row never grows vertically.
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
    // Title and subtitle stay blank until _renderState fills them from the applied query.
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

// ---- Loading --------------------------------------------------------------------------------

void CustomerScreen::_loadSettings()
{
    // On failure _loyalty keeps its previous value.
    try {
        _loyalty = loadLoyaltySettings(_userId);
    } catch (const std::exception& e) {
        // What is stored stays as it is (a save is refused the same way); the screen keeps what it had.
        qWarning().noquote() << "Error loading settings:" << e.what();
        SnackBar::error(this, errorText(e));
    }
    // Runs whether or not loading failed, so the cards, repaint and star always match _loyalty.
    _delegate->setPointsEnabled(_loyalty.enabled);
    _list->viewport()->update();
    _renderStar();
}

QCoro::Task<> CustomerScreen::_refreshAllData()
{
    // The settings are read first, so the list loaded next paints with the current points flag.
    _loadSettings();
    co_await _loadData();
}

QCoro::Task<> CustomerScreen::_loadData()
{
    // The widget may be destroyed while the fetch is awaited; this pointer tells when.
    QPointer self(this);
    // Counts every load started, including superseded ones.
    ++_loadCount;
    // Only the newest ticket may apply its result; an earlier load that finishes later returns
    // without touching state.
    const auto ticket = _loads.next();
    _isLoading = true;
    // Each load shows the loading page, even over a list already on screen.
    _renderState();
    try {
        AccountAndCustomers data = co_await _fetch(_userId);
        if (!::isMounted(self) || !_loads.isCurrent(ticket)) co_return;
        _account = std::move(data.account);
        _customers = std::move(data.customers);
        _hasLoaded = true;
        // A success clears any earlier failure text.
        _failure.reset();
        _isLoading = false;
        // Also renders the state, which leaves loading.
        _applyFilter();
    } catch (const std::exception& e) {
        // The previous account and list stay on screen; without them, the page says what failed.
        if (!::isMounted(self) || !_loads.isCurrent(ticket)) co_return;
        // The failure page only appears before any load succeeded; later failures show a snack bar
        // and keep the old list.
        if (!_hasLoaded) _failure = QStringLiteral("Gagal memuat pelanggan: ") + errorText(e);
        _isLoading = false;
        _renderState();
        if (_hasLoaded) SnackBar::error(this, errorText(e));
    }
}

void CustomerScreen::_applyFilter()
{
    // Filters by the chosen chip and the applied query, not the field's live text.
    _model->setCustomers(filterCustomers(_customers, _filter, _searchQuery));
    _renderState();
}

// Priority: loading, then failure, then empty, then the list.
void CustomerScreen::_renderState()
{
    if (_isLoading) {
        _state->showState(StateStack::State::Loading);
        return;
    }
    if (_failure) {
        _state->showFailure(*_failure);
        return;
    }
    if (_model->rowCount() == 0) {
        // The empty text depends on whether a query is applied.
        const EmptyStateText text = customerEmptyState(_searchQuery);
        _emptyTitle->setText(text.title);
        _emptySubtitle->setText(text.subtitle);
        _state->showState(StateStack::State::Empty);
        return;
    }
    _state->showState(StateStack::State::Content);
}

void CustomerScreen::_renderStar()
{
    _star->setIcon(QIcon(_loyalty.enabled ? circleBadge("star", Theme::accentOrange, Theme::orangeContainer, true)
                                          : circleBadge("star", Theme::neutralIcon, Theme::neutralContainer)));
    _star->setProperty("pointsOn", _loyalty.enabled);
    // Without edit rights the star shows an arrow cursor and its tooltip only tells whether points
    // are on.
    _star->setCursor(_canEditPointSettings ? Qt::PointingHandCursor : Qt::ArrowCursor);
    _star->setToolTip(_canEditPointSettings ? QStringLiteral("Pengaturan Poin")
                      : _loyalty.enabled    ? QStringLiteral("Sistem Poin aktif")
                                            : QStringLiteral("Sistem Poin tidak aktif"));
}

// ---- Member card ----------------------------------------------------------------------------

void CustomerScreen::_showMemberCard(const Customer& customer)
{
    // Non-members get a snack bar and no dialog.
    if (!customer.isMember) {
        SnackBar::error(this, QStringLiteral("Customer ini bukan member"));
        return;
    }
    auto* dialog = new MemberCardDialog(this, memberCardContent(customer, cardBusinessName(_account)));
    const QPointer<MemberCardDialog> ref(dialog);
    // While a card action runs, both buttons are disabled; the pointer check skips a dialog
    // already closed.
    _cardAction.onBusyChanged(dialog, [ref](bool busy) {
        if (!ref) return;
        ref->shareButton()->setEnabled(!busy);
        ref->whatsAppButton()->setEnabled(!busy);
    });
    connect(dialog, &MemberCardDialog::shareRequested, this,
            [this, ref, customer] { _runCardAction(ref, customer, false); });
    connect(dialog, &MemberCardDialog::whatsAppRequested, this,
            [this, ref, customer] { _runCardAction(ref, customer, true); });
    dialog->open();
}

QCoro::Task<> CustomerScreen::_runCardAction(QPointer<MemberCardDialog> dialog, Customer customer, bool viaChat)
{
    // A second press while the capture runs would find the dialog closed and report a false failure.
    auto busy = _cardAction.tryStart();
    // A press while another card action holds the guard returns at once.
    if (!busy) co_return;
    QPointer self(this);
    // A closed dialog gives a null card, which the capture receives as is.
    QPointer<MemberCardView> card = dialog ? dialog->card() : nullptr;
    const std::optional<QString> file = co_await _captureMemberCard(card, customer.name);
    // After the capture the widget may be gone; then nothing else runs.
    if (!::isMounted(self)) co_return;
    if (dialog) dialog->close();
    // Released before the share or send, so only the capture and close are single-flight.
    busy.release();
    // The file may be empty when the card could not be captured; it is passed on unchanged.
    if (viaChat) co_await _sendWhatsAppWithImage(file, customer);
    else co_await _shareCardImage(file, customer);
}

QCoro::Task<std::optional<QString>> CustomerScreen::_captureMemberCard(QPointer<MemberCardView> card,
                                                                       QString customerName)
{
    return captureMemberCard(std::move(card), std::move(customerName));
}

QCoro::Task<> CustomerScreen::_shareCardImage(std::optional<QString> file, Customer customer)
{
    // The greeting uses the account's business name and the current redeem rate.
    return shareMemberCard(this, std::move(file),
                           memberGreeting(Greeting::Share, customer, greetingBusinessName(_account),
                                          _loyalty.redeemRate));
}

QCoro::Task<> CustomerScreen::_sendWhatsAppWithImage(std::optional<QString> file, Customer customer)
{
    // The customer's phone number goes with the image and greeting.
    return sendMemberCardByChat(this, std::move(file), customer.phone,
                                memberGreeting(Greeting::Chat, customer, greetingBusinessName(_account),
                                               _loyalty.redeemRate));
}
