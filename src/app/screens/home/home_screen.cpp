/*
 * The home screen: four tabs (dashboard summary, cashier, customers, settings) in a stack above a
 * bottom navigation bar, with the user's branch in an app bar chip. Construction shows only a
 * loading page. Zero-delay timers then drive _buildNextPiece, which makes the tab stack first,
 * then the dashboard's cards and list, then the other tab screens, one piece per event-loop turn.
 * Meanwhile _loadBranches and _loadTransactions fetch the user's active branches and the chosen
 * branch's sales. The two meet through _partsMade and _showWhenMade: a load that ends before the
 * parts are made waits for them, and _showLoaded puts the data in sight. Each load takes a ticket,
 * so only the newest answer is applied. The render methods redraw from the state fields, and those
 * that touch lazily made widgets return early while those widgets do not exist yet.
 */
#include "screens/home/home_screen.h"

#include "providers/branch_provider.h"
#include "screens/cashier/cashier_screen.h"
#include "screens/finance/financial_screen.h"
#include "screens/home/report_menu_screen.h"
#include "screens/home/transaction_card_list.h"
#include "screens/home/transaction_list_format.h"
#include "screens/orders/order_management_screen.h"
#include "screens/orders/table_management_screen.h"
#include "screens/orders/transaction_detail_screen.h"
#include "screens/people/customer_screen.h"
#include "screens/settings/settings_screen.h"
#include "services/api_service.h"
#include "utils/errors.h"
#include "utils/signed_in_state.h"
#include "widgets/bottom_sheet.h"
#include "widgets/dialogs.h"
#include "widgets/icons.h"
#include "widgets/plain_text.h"
#include "widgets/sales_change_watch.h"
#include "widgets/scroll_column.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/state_stack.h"
#include "widgets/tap_frame.h"
#include "widgets/theme.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The colour of the nav items that are not selected.
const QColor kGreyGreen(0x6B, 0x7F, 0x6B);
// At most this many cards of the filtered list go to the card list; the count pill still shows the
// full filtered count.
constexpr int kShownCards = 50;

QWidget* card(QWidget* parent, const QString& objectName)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(objectName);
    Theme::makeCard(frame);
    return frame;
}

// Empties the layout from the front until takeAt returns null. Nested layouts are emptied first,
// then their item is deleted. Widgets are detached at once but destroyed by deleteLater, so the
// list can be cleared from inside one of its own click handlers.
void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Out of the tree at once: a search keystroke must not leave the old cards findable.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        } else if (QLayout* inner = item->layout()) clearLayout(inner);
        // This deletes only the QLayoutItem wrapper; the widget it held goes through deleteLater
        // above.
        delete item;
    }
}

} // namespace

DashboardScreen::DashboardScreen(int userId, QWidget* parent)
    : Page(QStringLiteral("Tavelo"), parent), _userId(userId),
      // Only the rows a load looks at become records (and get their lines fetched when they came
      // without); the rest of a year of sales is parsed and dropped off the UI thread.
      _fetchTransactions(
          [](int branchId) { return ApiService::getTransactionsByBranchId(branchId, kRecentTransactionRows); })
{
    setObjectName(QStringLiteral("dashboardScreen"));
    // The permissions are read once per home screen; the tabs are built from them.
    _access = dashboardAccess(SignedInState::userPermissions().value_or(QString()));
    // Must come after _access is set: _buildFrame reads it to decide which tabs are still to be
    // made. Loading then starts while the frame is being built turn by turn.
    _buildFrame();
    // The returned task is not kept. The coroutine carries on by itself after its first await.
    _loadPermissionsAndData();
}

void DashboardScreen::_buildFrame()
{
    // The light page colour of the home screen behind every tab (stacked pages paint white otherwise).
    Theme::setLook(body(), "pageGreen");

    // A chip in the app bar, hidden until _renderBranchChip finds a selected branch to show.
    _branchChip = new QToolButton(this);
    _branchChip->setObjectName(QStringLiteral("branchChip"));
    _branchChip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    _branchChip->setIcon(Icons::icon(QStringLiteral("store"), Theme::onPrimary, 18));
    _branchChip->setFixedHeight(32);
    Theme::setTextColor(_branchChip, Theme::onPrimary);
    _branchChip->hide();
    connect(_branchChip, &QToolButton::clicked, this, [this] {
        // With one branch the chip is only a label; the picker opens only when there is a choice.
        if (_branches.size() > 1) _showBranchPicker();
    });
    addAppBarAction(_branchChip);

    auto* layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _outer = new StateStack(body());
    layout->addWidget(_outer);
    _outer->page(StateStack::State::Loading)->setObjectName(QStringLiteral("homeFirstLoad"));

    // Slot i stands for tab i + 1: it holds that index while the tab is still to be made, and -1
    // when there is nothing to make (the tab is locked or already made). Settings is always made.
    // With the cashier locked and customers allowed, the list is {-1, 2, 3}.
    _tabsToBuild = {_access.cashierTab ? 1 : -1, _access.customersTab ? 2 : -1, 3};

    // Nothing but the progress indicator until the first load ends. What it hides is made one
    // piece per event-loop turn after the first frame (made at once, it held the UI thread far too
    // long); a piece needed before its turn is made then. Posted twice: a call posted now would
    // run in the turn that paints the first frame.
    setAppBarVisible(false);
    _outer->showState(StateStack::State::Loading);
    QTimer::singleShot(0, this, [this] { QTimer::singleShot(0, this, [this] { _buildNextPiece(); }); });
}

// Each call does one thing, in this priority: wait out a turn, show a finished load, make one
// dashboard part, or make one pending tab. It then posts itself again while anything is left. For
// example, a load that ends before the parts are made waits while the parts are made one per turn.
// The next turn shows it, and _finishFirstLoad sets two turns to wait. The remaining tabs then
// follow one per turn.
void DashboardScreen::_buildNextPiece()
{
    // The first slot that still holds a tab index, or end() once every tab is made or locked.
    const auto pendingTab = [this] {
        return std::find_if(_tabsToBuild.begin(), _tabsToBuild.end(), [](int index) { return index > 0; });
    };
    if (_turnsToWait > 0) {
        --_turnsToWait;
    } else if (_partsMade == kParts && _showWhenMade) {
        _showLoaded(); // a turn of its own: the whole dashboard is laid out and painted with it
    } else if (!_buildPart()) {
        // Nothing is left to make, so the chain stops without posting again.
        if (pendingTab() == _tabsToBuild.end()) return;
        _buildTab(*pendingTab());
    }
    // The chain goes on while turns remain to wait, a finished load waits to be shown, parts are
    // missing, or a tab is pending. Once all of these are false it posts nothing more.
    if (_turnsToWait > 0 || _showWhenMade || _partsMade < kParts || pendingTab() != _tabsToBuild.end())
        QTimer::singleShot(0, this, [this] { _buildNextPiece(); });
}

// Part 0 makes the tab stack; part 1 makes the quick actions and the status card; the next part
// makes the transaction section. It returns false once _partsMade has reached kParts.
bool DashboardScreen::_buildPart()
{
    if (_partsMade == kParts) return false;
    // The part counts as made even when no cards follow, as on a locked dashboard. This is what
    // lets _partsMade still reach kParts.
    const int part = _partsMade++;
    if (part == 0) {
        _buildTabs();
        return true;
    }
    if (!_dashboardColumn) return true; // a locked dashboard has no cards
    // The scroll column's own widget, the parent of every card placed in it.
    QWidget* content = _dashboardColumn->parentWidget();
    std::vector<QWidget*> made;
    if (part == 1) {
        if (_access.anyQuickAction()) made.push_back(_buildQuickActions(content));
        made.push_back(_buildStatusCard(content));
        // A load that finished before this card existed had nowhere to show its counts; they are
        // written in now.
        _renderCounts();
    } else {
        made.push_back(_buildTransactionSection(content));
    }
    for (QWidget* widget : made) {
        _dashboardColumn->insertWidget(_dashboardColumn->count() - 1, widget); // above the closing stretch
        // Styled in this turn rather than in the one that first shows the dashboard.
        widget->ensurePolished();
    }
    return true;
}

// Makes every part still missing, in this turn. Used when the content must be shown at once: the
// first load has ended, or a tab was tapped.
void DashboardScreen::_buildAllParts()
{
    while (_buildPart()) {}
}

// Stack indexes: 0 is the dashboard, 1 the cashier, 2 the customers, 3 the settings. These match
// the nav button order and the slots of _tabsToBuild. A tab the user may open gets an empty
// placeholder, which _buildTab later swaps for the real screen; a tab they may not open gets its
// locked page at once.
void DashboardScreen::_buildTabs()
{
    auto* main = new QWidget(_outer);
    auto* mainLayout = new QVBoxLayout(main);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    _tabs = new QStackedWidget(main);
    _tabs->setObjectName(QStringLiteral("homeTabs"));
    _tabs->addWidget(_buildDashboard());
    _tabs->addWidget(_access.cashierTab
                         ? new QWidget(_tabs)
                         : _buildLockedTab(QStringLiteral("Kamu tidak memiliki izin untuk membuka Kasir"),
                                           QStringLiteral("cashierLocked")));
    _tabs->addWidget(_access.customersTab
                         ? new QWidget(_tabs)
                         : _buildLockedTab(QStringLiteral("Kamu tidak memiliki izin untuk membuka Pelanggan"),
                                           QStringLiteral("customerLocked")));
    _tabs->addWidget(new QWidget(_tabs));
    mainLayout->addWidget(_tabs, 1);
    mainLayout->addWidget(_buildBottomNav(main));
    // Becomes the outer stack's content page, but stays hidden behind the loading page until
    // _finishFirstLoad shows it.
    _outer->setPage(StateStack::State::Content, main);
    _renderNav();
    main->ensurePolished();
}

// Turns tab index 1 to 3 into slot index - 1. Setting the slot to -1 first makes any later call
// for the same tab, and any call for a locked tab, return without doing anything.
void DashboardScreen::_buildTab(int index)
{
    int& pending = _tabsToBuild[index - 1];
    if (pending < 0) return;
    pending = -1;
    QWidget* tab = nullptr;
    if (index == 1) tab = _cashier = new CashierScreen(_userId, std::nullopt, false, _tabs);
    else if (index == 2) tab = _customers = new CustomerScreen(_userId, false, _tabs);
    else tab = _settings = new SettingsScreen(_userId, _tabs);
    QWidget* placeholder = _tabs->widget(index);
    // The real screen is inserted at the placeholder's index, which pushes the placeholder one
    // place back. The placeholder is then removed and deleted, so every tab keeps the index the
    // nav buttons use.
    _tabs->insertWidget(index, tab);
    _tabs->removeWidget(placeholder);
    delete placeholder;
}

// A page with a lock icon, a heading and the given message, centred between two stretches.
QWidget* DashboardScreen::_buildLockedTab(const QString& text, const QString& objectName)
{
    auto* locked = new QWidget(_tabs);
    locked->setObjectName(objectName);
    auto* layout = new QVBoxLayout(locked);
    layout->addStretch(1);
    auto* icon = new QLabel(locked);
    icon->setPixmap(Icons::pixmap(QStringLiteral("lock"), Theme::outline, 64));
    layout->addWidget(icon, 0, Qt::AlignCenter);
    layout->addWidget(Theme::label(QStringLiteral("Akses Ditolak"), Theme::TextRole::SectionHeading, locked), 0,
                      Qt::AlignCenter);
    auto* message = Theme::label(text, Theme::TextRole::Body, locked, Theme::outline);
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignCenter);
    layout->addWidget(message);
    layout->addStretch(1);
    return locked;
}

// Four buttons in the stack's tab order. Each stores its icon name in the "navIcon" property so
// that _renderNav can repaint the icon in the selection colour.
QWidget* DashboardScreen::_buildBottomNav(QWidget* parent)
{
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("bottomNav"));
    bar->setAttribute(Qt::WA_StyledBackground, true);
    SnackBar::keepClear(bar);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 6, 8, 6);
    const struct {
        const char* text;
        const char* name;
        const char* icon;
    } items[] = {{"Dashboard", "navDashboard", "dashboard"},
                 {"Kasir", "navCashier", "point_of_sale"},
                 {"Customer", "navCustomer", "people"},
                 {"Settings", "navSettings", "settings"}};
    for (int i = 0; i < 4; ++i) {
        auto* button = new QToolButton(bar);
        button->setObjectName(QString::fromLatin1(items[i].name));
        button->setText(QString::fromLatin1(items[i].text));
        button->setProperty("navIcon", QString::fromLatin1(items[i].icon));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(24, 24));
        button->setCursor(Qt::PointingHandCursor);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // i is captured by value, so each button opens its own tab index.
        connect(button, &QToolButton::clicked, this, [this, i] { _navigateToTab(i); });
        row->addWidget(button);
        _navButtons.push_back(button);
    }
    return bar;
}

void DashboardScreen::_renderNav()
{
    // Exactly one button is selected: the one whose index equals _currentIndex.
    for (int i = 0; i < static_cast<int>(_navButtons.size()); ++i) {
        QToolButton* button = _navButtons[i];
        const bool selected = i == _currentIndex;
        const QColor color = selected ? Theme::primary : kGreyGreen;
        button->setIcon(Icons::icon(button->property("navIcon").toString(), color, 24));
        Theme::setStyleProperty(button, "selected", selected);
        // The font has only filled glyphs: the selected item shows by colour, weight and its tint.
        Theme::setTextRole(button, selected ? Theme::TextRole::BodyStrong : Theme::TextRole::Body);
        Theme::setTextColor(button, color);
    }
}

QWidget* DashboardScreen::_buildDashboard()
{
    // Without access no StateStack or column is made. _buildPart then makes no cards, and the
    // render methods that need them return early.
    if (!_access.dashboard)
        return _buildLockedTab(QStringLiteral("Kamu tidak memiliki izin untuk melihat Ringkasan Dashboard"),
                               QStringLiteral("dashboardLocked"));

    // Made in the places they are shown, and filled there: moving a filled, styled tree to
    // another parent styles all of it again.
    _dashboardState = new StateStack(_tabs);
    _dashboardState->setObjectName(QStringLiteral("dashboardTab"));
    _dashboardState->page(StateStack::State::Loading)->setObjectName(QStringLiteral("dashboardLoading"));
    // A sale, return or status change made on another page or tab shows when the tab is seen again.
    _salesWatch = new SalesChangeWatch(
        _dashboardState, [this] { _reload(); },
        [this](int branchId) { return branchId < 0 || !_selectedBranch || _selectedBranch->id == branchId; });

    // Its cards and list are made in the turns after (see _buildPart).
    auto* scroll = new ScrollColumn(_dashboardState, {.spacing = 16});
    scroll->setObjectName(QStringLiteral("dashboardScroll"));
    // Its scroll bars were styled while the scroll area was still being made, when the rules for
    // the parts of a scroll area could not match them yet; styled again, they take the page's look.
    for (QScrollBar* bar : {scroll->verticalScrollBar(), scroll->horizontalScrollBar()}) {
        bar->style()->unpolish(bar);
        bar->style()->polish(bar);
    }
    _dashboardColumn = scroll->column();
    // The closing stretch: _buildPart inserts each card just above it, at count() - 1.
    _dashboardColumn->addStretch(1);
    _dashboardState->setPage(StateStack::State::Content, scroll);
    // The tab's own loading page is used only later, for the load of another branch (see
    // _renderLoading). Before the first load, the outer stack's loading page covers everything.
    _dashboardState->showState(StateStack::State::Content);
    // Retrying from the failure page loads the branches again, not only the sales.
    connect(_dashboardState, &StateStack::retryRequested, this, [this] { _loadBranches(); });
    return _dashboardState;
}

QToolButton* DashboardScreen::_buildQuickActionBtn(QWidget* parent, const QString& icon, const QString& text,
                                                   const QString& objectName, std::function<void()> action)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setText(text);
    button->setIcon(Icons::icon(icon, Theme::primary, 28));
    button->setIconSize(QSize(28, 28));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setCursor(Qt::PointingHandCursor);
    Theme::setLook(button, "quickAction");
    Theme::setTextRole(button, Theme::TextRole::BodyStrong);
    Theme::setTextColor(button, Theme::primary);
    connect(button, &QToolButton::clicked, this, std::move(action));
    return button;
}

// Holds only the buttons the user has access to, laid out two to a row.
QWidget* DashboardScreen::_buildQuickActions(QWidget* parent)
{
    auto* box = card(parent, QStringLiteral("quickActionsCard"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(Theme::label(QStringLiteral("Aksi Cepat"), Theme::TextRole::Subtitle, box));
    auto* grid = new QGridLayout;
    grid->setSpacing(12);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    std::vector<QToolButton*> buttons;
    if (_access.quickCashier)
        buttons.push_back(_buildQuickActionBtn(box, QStringLiteral("point_of_sale"), QStringLiteral("Kasir"),
                                               QStringLiteral("quickCashier"), [this] { _navigateToTab(1); }));
    if (_access.quickTable)
        buttons.push_back(_buildQuickActionBtn(box, QStringLiteral("table_restaurant"), QStringLiteral("Meja"),
                                               QStringLiteral("quickTable"), [this] {
                                                   // The process-wide active branch first: the branch screen may have
                                                   // changed it.
                                                   const int branchId = BranchProvider::activeBranchId.value_or(
                                                       _selectedBranch ? _selectedBranch->id.value_or(0) : 0);
                                                   if (auto* stack = pageStack())
                                                       stack->open<TableManagementScreen>(_userId, branchId);
                                               }));
    if (_access.quickFinance)
        buttons.push_back(_buildQuickActionBtn(box, QStringLiteral("account_balance_wallet"),
                                               QStringLiteral("Keuangan"), QStringLiteral("quickFinance"), [this] {
                                                   if (auto* stack = pageStack()) stack->open<FinancialScreen>(_userId);
                                               }));
    if (_access.quickReport)
        buttons.push_back(_buildQuickActionBtn(box, QStringLiteral("bar_chart"), QStringLiteral("Laporan"),
                                               QStringLiteral("quickReport"), [this] {
                                                   if (auto* stack = pageStack())
                                                       stack->open<ReportMenuScreen>(_userId, _selectedBranch);
                                               }));
    // Row i / 2, column i % 2: the third button starts row 1 in column 0.
    for (int i = 0; i < static_cast<int>(buttons.size()); ++i) grid->addWidget(buttons[i], i / 2, i % 2);
    layout->addLayout(grid);
    return box;
}

// Tapping the item opens the order board at tabIndex. The count label is handed back through count
// so that _renderCounts can fill it.
QWidget* DashboardScreen::_buildStatusItem(QWidget* parent, const QColor& accent, QLabel** count, const QString& text,
                                           int tabIndex, const QString& objectName)
{
    auto* item = new TapFrame([this, tabIndex] { _openOrderBoard(tabIndex); }, parent);
    item->setObjectName(objectName);
    auto* layout = new QVBoxLayout(item);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* circle = new QLabel(QStringLiteral("0"), item);
    circle->setObjectName(objectName + QStringLiteral("Count"));
    circle->setFixedSize(72, 72);
    circle->setAlignment(Qt::AlignCenter);
    Theme::setLook(circle, "statusCircle"); // its colours by its name
    Theme::setTextRole(circle, Theme::TextRole::Headline);
    Theme::setTextColor(circle, accent);
    layout->addWidget(circle, 0, Qt::AlignHCenter);
    layout->addWidget(Theme::label(text, Theme::TextRole::BodyStrong, item, accent), 0, Qt::AlignHCenter);
    *count = circle;
    return item;
}

// Waiting, preparing and ready open order board tabs 0, 1 and 2.
QWidget* DashboardScreen::_buildStatusCard(QWidget* parent)
{
    auto* box = card(parent, QStringLiteral("statusCard"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(Theme::label(QStringLiteral("Status Pesanan"), Theme::TextRole::Subtitle, box));
    auto* row = new QHBoxLayout;
    row->addWidget(_buildStatusItem(box, Theme::accentOrange, &_waitingCount, QStringLiteral("Menunggu"), 0,
                                    QStringLiteral("statusWaiting")));
    row->addWidget(_buildStatusItem(box, Theme::accentBlue, &_preparingCount, QStringLiteral("Disiapkan"), 1,
                                    QStringLiteral("statusPreparing")));
    row->addWidget(
        _buildStatusItem(box, Theme::primary, &_readyCount, QStringLiteral("Siap"), 2, QStringLiteral("statusReady")));
    layout->addLayout(row);
    return box;
}

QWidget* DashboardScreen::_buildTransactionSection(QWidget* parent)
{
    auto* section = new QWidget(parent);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->addWidget(Theme::label(QStringLiteral("Riwayat Transaksi Penjualan"), Theme::TextRole::Subtitle, section));
    _countPill = Theme::label(QStringLiteral("0 transaksi"), Theme::TextRole::Badge, section);
    _countPill->setObjectName(QStringLiteral("transactionCountPill"));
    Theme::setTextColor(_countPill, Theme::primary);
    header->addWidget(_countPill);
    header->addStretch(1);
    _refreshButton = new QToolButton(section);
    _refreshButton->setObjectName(QStringLiteral("dashboardRefresh"));
    _refreshButton->setIcon(Icons::icon(QStringLiteral("refresh"), Theme::primary, 20));
    _refreshButton->setToolTip(QStringLiteral("Muat ulang"));
    // The branches too: after a failed load there is none to show the sales of.
    connect(_refreshButton, &QToolButton::clicked, this, [this] { _loadBranches(); });
    header->addWidget(_refreshButton);
    auto* spinner = new Spinner(section, 20);
    spinner->setObjectName(QStringLiteral("dashboardRefreshing"));
    spinner->setStrokeWidth(2.5);
    spinner->hide();
    _refreshSpinner = spinner;
    header->addWidget(spinner);
    _filterButton = new QToolButton(section);
    _filterButton->setObjectName(QStringLiteral("filterButton"));
    _filterButton->setToolTip(QStringLiteral("Filter"));
    connect(_filterButton, &QToolButton::clicked, this, [this] { _showFilterSheet(); });
    header->addWidget(_filterButton);
    column->addLayout(header);

    _searchController = new QLineEdit(section);
    _searchController->setObjectName(QStringLiteral("transactionSearch"));
    _searchController->setPlaceholderText(QStringLiteral("Cari nama pelanggan atau ID transaksi..."));
    _searchController->addAction(Icons::icon(QStringLiteral("search"), Theme::outline, 20), QLineEdit::LeadingPosition);
    _searchController->setClearButtonEnabled(true);
    // Every keystroke filters and renders the list again, including its chips and empty state.
    connect(_searchController, &QLineEdit::textChanged, this, [this](const QString& text) {
        _searchQuery = text;
        _renderList();
    });
    column->addWidget(_searchController);

    _chipRow = new QWidget(section);
    _chipRow->setObjectName(QStringLiteral("filterChips"));
    // The layout is fetched again through _chipRow->layout() each time _renderList rebuilds the
    // chips.
    new QHBoxLayout(_chipRow);
    _chipRow->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_chipRow);

    _listArea = new QWidget(section);
    _listLayout = new QVBoxLayout(_listArea);
    _listLayout->setContentsMargins(0, 0, 0, 0);
    _listLayout->setSpacing(0);
    _cardList = new TransactionCardList(_listArea);
    // The row is an index into the list as last handed to the card list; the card list maps it
    // back to a transaction.
    connect(_cardList, &TransactionCardList::transactionClicked, this,
            [this](int row) { _openTransaction(_cardList->transactionAt(row)); });
    _listLayout->addWidget(_cardList);
    column->addWidget(_listArea);
    // Rendered once now, so a load that finished before this section existed shows its list.
    _renderList();
    return section;
}

// A pill with the filter's text and a close button that runs onClear.
QWidget* DashboardScreen::_buildFilterChip(const QString& text, const QString& objectName,
                                           std::function<void()> onClear)
{
    auto* chip = new QWidget(_chipRow);
    chip->setObjectName(objectName);
    chip->setAttribute(Qt::WA_StyledBackground, true);
    Theme::setLook(chip, "filterChip");
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(12, 2, 4, 2);
    row->addWidget(Theme::label(text, Theme::TextRole::BodyStrong, chip, Theme::primary));
    auto* close = new QToolButton(chip);
    close->setObjectName(objectName + QStringLiteral("Clear"));
    close->setIcon(Icons::icon(QStringLiteral("close"), Theme::primary, 14));
    close->setToolTip(QStringLiteral("Hapus filter"));
    connect(close, &QToolButton::clicked, this, std::move(onClear));
    row->addWidget(close);
    return chip;
}

// searching picks the "no results" wording for a search or an active filter. Otherwise the text
// says there are no sales yet.
QWidget* DashboardScreen::_buildEmptyState(bool searching)
{
    auto* empty = new QWidget(_listArea);
    empty->setObjectName(QStringLiteral("transactionEmptyState"));
    auto* layout = new QVBoxLayout(empty);
    layout->setContentsMargins(0, 32, 0, 32);
    auto* icon = new QLabel(empty);
    icon->setPixmap(
        Icons::pixmap(searching ? QStringLiteral("search") : QStringLiteral("receipt_long"), Theme::outline, 48));
    layout->addWidget(icon, 0, Qt::AlignCenter);
    auto* title = Theme::label(searching ? QStringLiteral("Tidak ada hasil") : QStringLiteral("Belum ada transaksi"),
                               Theme::TextRole::BodyStrong, empty, Theme::onSurfaceVariant);
    title->setObjectName(QStringLiteral("emptyStateTitle"));
    layout->addWidget(title, 0, Qt::AlignCenter);
    layout->addWidget(Theme::label(searching ? QStringLiteral("Coba ubah kata kunci atau filter")
                                             : QStringLiteral("Transaksi penjualan kasir akan muncul di sini"),
                                   Theme::TextRole::Body, empty, Theme::outline),
                      0, Qt::AlignCenter);
    return empty;
}

void DashboardScreen::_renderBranchChip()
{
    // Shown only when a branch is selected and the user may see the chip.
    const bool show = !_branches.empty() && _selectedBranch && (_access.fullAccess || _access.branchChip);
    _branchChip->setVisible(show);
    if (!show) return;
    // Elided to 180 pixels; the full name goes into the tooltip.
    const QString name = _branchChip->fontMetrics().elidedText(_selectedBranch->name, Qt::ElideRight, 180);
    const bool picks = _branches.size() > 1;
    // The arrow marks the chip as a picker when there is more than one branch to choose from.
    _branchChip->setText(picks ? name + QStringLiteral("  ▾") : name);
    _branchChip->setToolTip(plainToolTip(_selectedBranch->name));
    _branchChip->setCursor(picks ? Qt::PointingHandCursor : Qt::ArrowCursor);
    _branchChip->setProperty("picksBranch", picks);
}

void DashboardScreen::_renderLoading()
{
    // A reload of the branch shown keeps its figures in sight, with a small spinner in place of the
    // refresh button; another branch's load shows the loading page (the first load, the screen's).
    const bool reloading = _isLoading && _selectedBranch && _shownBranchId && _selectedBranch->id == _shownBranchId;
    if (_dashboardState) {
        // The tab's loading page is used only after the first load, since the outer loading page
        // covers the first one, and never for a reload.
        if (_isLoading && _firstLoadDone && !reloading) _dashboardState->showState(StateStack::State::Loading);
        else if (_loadFailure && !_isLoading) _dashboardState->showFailure(*_loadFailure);
        else _dashboardState->showState(StateStack::State::Content);
    }
    if (_refreshSpinner) {
        _refreshSpinner->setVisible(reloading);
        _refreshButton->setVisible(!reloading);
    }
}

void DashboardScreen::_renderCounts()
{
    // Before part 1 is made, none of the count labels exists.
    if (!_waitingCount) return;
    _waitingCount->setText(QString::number(_counts.waiting));
    _preparingCount->setText(QString::number(_counts.preparing));
    _readyCount->setText(QString::number(_counts.ready));
}

std::vector<Transaction> DashboardScreen::filteredTransactions() const
{
    return filterTransactions(_transactions, _searchQuery, _filter);
}

void DashboardScreen::_renderList()
{
    // Nothing to render before the transaction section is made.
    if (!_listLayout) return;
    const std::vector<Transaction> shown = filteredTransactions();
    _countPill->setText(QString::number(shown.size()) + QStringLiteral(" transaksi"));

    const bool active = _filter.isActive();
    _filterButton->setIcon(Icons::icon(QStringLiteral("filter_list"), active ? Theme::onPrimary : Theme::primary, 20));
    Theme::setStyleProperty(_filterButton, "filterActive", active);

    // The chips are rebuilt from _filter on every render.
    clearLayout(_chipRow->layout());
    auto* chips = static_cast<QHBoxLayout*>(_chipRow->layout());
    if (_filter.status != kAllStatusesFilter)
        chips->addWidget(_buildFilterChip(_filter.status, QStringLiteral("statusFilterChip"), [this] {
            _filter.status = kAllStatusesFilter;
            _renderList();
        }));
    if (_filter.startDate || _filter.endDate)
        chips->addWidget(_buildFilterChip(dateRangeLabel(_filter.startDate, _filter.endDate),
                                          QStringLiteral("dateFilterChip"), [this] {
                                              _filter.startDate.reset();
                                              _filter.endDate.reset();
                                              _renderList();
                                          }));
    chips->addStretch(1);
    // The chip row shows only for an active filter; a search alone adds no chips.
    _chipRow->setVisible(active);

    // Any old empty state goes, so at most one is ever in the list area.
    if (_emptyState) {
        _emptyState->hide();
        _emptyState->deleteLater();
        _emptyState = nullptr;
    }
    _cardList->setVisible(!shown.empty());
    if (shown.empty()) {
        // The card list is cleared too, so it holds no rows from the last render while it is
        // hidden.
        _cardList->setTransactions({}, false);
        _emptyState = _buildEmptyState(!_searchQuery.isEmpty() || active);
        _listLayout->addWidget(_emptyState);
        return;
    }
    // At most kShownCards: 120 matches give 50 cards, while the pill still says 120.
    const auto count = std::min<std::size_t>(kShownCards, shown.size());
    _cardList->setTransactions(std::vector<Transaction>(shown.begin(), shown.begin() + count), _access.profit);
}

// Runs only once. It makes every remaining part at once because the content is shown right after.
void DashboardScreen::_finishFirstLoad()
{
    if (_firstLoadDone) return;
    _firstLoadDone = true;
    _buildAllParts();
    // The next turns lay out and paint all of it: the tabs still to be made wait for them.
    _turnsToWait = 2;
    // The app bar was hidden in _buildFrame for the time of the first load.
    setAppBarVisible(true);
    _outer->showState(StateStack::State::Content);
}

QCoro::Task<> DashboardScreen::_loadPermissionsAndData()
{
    _isLoading = true;
    co_await _loadBranches();
}

// Fetches the user's branches, keeps the active ones, and keeps or picks a selected branch, then
// loads that branch's sales.
QCoro::Task<> DashboardScreen::_loadBranches()
{
    QPointer self(this);
    // Only the newest list applies. A branch picked meanwhile stays picked: the answer keeps the
    // branch selected when it comes, not the one selected when it was asked for.
    const auto ticket = _branchLoads.next();
    _isLoading = true;
    _renderLoading();
    try {
        const std::vector<Branch> all = co_await ApiService::getBranchesByUserId(_userId);
        // Dropped if the screen is gone or a newer branch load has started since.
        if (!::isMounted(self) || !_branchLoads.isCurrent(ticket)) co_return;
        const std::optional<int> selectedId = _selectedBranch ? _selectedBranch->id : std::nullopt;
        _branches.clear();
        _selectedBranch.reset();
        for (const Branch& branch : all) {
            // Inactive branches are never listed or selected.
            if (!branch.isActive) continue;
            _branches.push_back(branch);
            if (selectedId && branch.id == selectedId) _selectedBranch = branch;
        }
        // If the selected branch is gone or no longer active, the first active branch takes its
        // place.
        if (!_selectedBranch && !_branches.empty()) _selectedBranch = _branches.front();
        _branchesLoaded = true;
        _renderBranchChip();
    } catch (const std::exception& e) {
        // The branches and sales in sight, if any, stay; without them the dashboard says what
        // failed rather than showing no sales and zero orders.
        if (!::isMounted(self) || !_branchLoads.isCurrent(ticket)) co_return;
        _isLoading = false;
        _finishFirstLoad();
        // Branches from an earlier load are still in sight, so only a snack bar reports the
        // failure. Without any, the failure takes the place of the dashboard.
        if (_branchesLoaded) {
            _renderLoading();
            SnackBar::error(this, QStringLiteral("Gagal memuat cabang: ") + errorText(e), SnackBar::untilDismissed);
        } else {
            _loads.invalidate();
            _loadFailure = QStringLiteral("Gagal memuat cabang: ") + errorText(e);
            // _showLoaded ends the loading state, and _renderLoading then shows _loadFailure on
            // the tab's failure page.
            _showLoaded();
        }
        co_return;
    }
    if (!_selectedBranch) {
        // No active branch (any more): no other branch's sales stay in sight.
        _loadFailure.reset();
        _loads.invalidate();
        _transactions.clear();
        _counts = {};
        _shownBranchId.reset();
        _showLoaded();
        co_return;
    }
    // Published for the rest of the app; the table quick action reads it first.
    BranchProvider::activeBranchId = _selectedBranch->id;
    BranchProvider::activeBranchName = _selectedBranch->name;
    co_await _loadTransactions();
}

QCoro::Task<> DashboardScreen::_loadTransactions()
{
    QPointer self(this);
    // Without a branch there is nothing to fetch; loading just ends.
    if (!_selectedBranch) {
        _isLoading = false;
        _finishFirstLoad();
        _renderLoading();
        co_return;
    }
    // Only the newest load applies: a branch picked meanwhile must not get the old branch's sales.
    const auto ticket = _loads.next();
    // A finished load still waiting for the parts must not be shown now: the new load has not
    // answered yet.
    _showWhenMade = false;
    if (_salesWatch) _salesWatch->loadStarted();
    _isLoading = true;
    _renderLoading();
    // A branch without an id is fetched as 0.
    const int branchId = _selectedBranch->id.value_or(0);
    // A failure of the branch in sight is dropped as its reload starts. Another branch's failure
    // stays until this load answers.
    if (_shownBranchId == branchId) _loadFailure.reset();
    try {
        // The rows already carry their lines (the client fetches those of rows that came without).
        std::vector<Transaction> received = co_await _fetchTransactions(branchId);
        if (!::isMounted(self) || !_loads.isCurrent(ticket)) co_return;
        _transactions = keepRecentSales(received);
        // The status counts are taken from the kept sales for today's date.
        _counts = countTodaysOrders(_transactions, QDate::currentDate());
        // From here on these figures belong to this branch; _renderLoading and the failure
        // handling below compare against it.
        _shownBranchId = branchId;
        _loadFailure.reset();
    } catch (const std::exception& e) {
        if (!::isMounted(self) || !_loads.isCurrent(ticket)) co_return;
        const QString failure = QStringLiteral("Gagal memuat transaksi: ") + errorText(e);
        // A reload of the branch in sight keeps its list and counts, and the failure says so;
        // another branch's (or none) must not stand for this one's.
        if (_shownBranchId == branchId) SnackBar::error(this, failure);
        else _loadFailure = failure;
    }
    // A first load that ends before the screen's parts are made shows once the last is made:
    // making the rest at once here held the UI thread too long.
    if (_partsMade < kParts) {
        _showWhenMade = true;
        co_return;
    }
    _showLoaded();
}

// Ends a load in sight. _finishFirstLoad makes every part first, so the three renders below find
// their widgets.
void DashboardScreen::_showLoaded()
{
    _showWhenMade = false;
    _isLoading = false;
    _finishFirstLoad();
    _renderLoading();
    _renderCounts();
    _renderList();
}

void DashboardScreen::_navigateToTab(int index)
{
    // Indexes outside the four tabs are ignored.
    if (index < 0 || index > 3) return;
    // A tapped tab cannot wait for the turn-by-turn building: the parts, any load waiting to be
    // shown and the tab itself are made now.
    _buildAllParts();
    if (_showWhenMade) _showLoaded();
    if (index > 0) _buildTab(index);
    _currentIndex = index;
    _tabs->setCurrentIndex(index);
    // Only the cashier tab in sight is active, and only the customers tab in sight is marked
    // visible.
    if (_cashier) _cashier->setActive(index == 1);
    if (_customers) _customers->setTabVisible(index == 2);
    _renderNav();
    // Going back to the dashboard always reloads it.
    if (index == 0) _reload();
}

void DashboardScreen::_reload()
{
    // Before any branch list has arrived, loading the sales alone would have no branch to use.
    if (_branchesLoaded) _loadTransactions();
    else _loadBranches();
}

void DashboardScreen::selectBranch(int index)
{
    // Out-of-range indexes are ignored, for example from a picker opened before the branch list
    // changed.
    if (index < 0 || index >= static_cast<int>(_branches.size())) return;
    _selectedBranch = _branches[index];
    BranchProvider::activeBranchId = _selectedBranch->id;
    BranchProvider::activeBranchName = _selectedBranch->name;
    _renderBranchChip();
    _loadTransactions();
}

// One row per branch. The selected row gets a check mark and the primary colour, and a tap closes
// the sheet with that row's index.
QCoro::Task<> DashboardScreen::_showBranchPicker()
{
    QPointer self(this);
    auto* sheet = new BottomSheet(this, QStringLiteral("Pilih Cabang"));
    sheet->setObjectName(QStringLiteral("branchPickerSheet"));
    auto* list = new QVBoxLayout(sheet->content());
    list->setContentsMargins(8, 0, 8, 16);
    for (int i = 0; i < static_cast<int>(_branches.size()); ++i) {
        const Branch& branch = _branches[i];
        const bool selected = _selectedBranch && _selectedBranch->id == branch.id;
        auto* row = new QPushButton(sheet->content());
        row->setObjectName(QStringLiteral("branchOption"));
        row->setProperty("branchIndex", i);
        row->setText(branch.name + (selected ? QStringLiteral("   ✓") : QString()));
        row->setIcon(Icons::icon(QStringLiteral("store"), selected ? Theme::primary : Theme::onSurfaceVariant, 22));
        Theme::setButtonVariant(row, Theme::ButtonVariant::Text);
        Theme::setLook(row, "listRow");
        if (selected) Theme::setTextRole(row, Theme::TextRole::BodyStrong);
        Theme::setTextColor(row, selected ? Theme::primary : Theme::onSurface);
        connect(row, &QPushButton::clicked, sheet, [sheet, i] { sheet->close(i); });
        list->addWidget(row);
    }
    const QVariant picked = co_await sheet->open();
    // picked is invalid when the sheet was closed without a choice.
    if (!::isMounted(self) || !picked.isValid()) co_return;
    selectBranch(picked.toInt());
}

QCoro::Task<> DashboardScreen::_showFilterSheet()
{
    QPointer self(this);
    // The sheet edits a copy; only "Terapkan Filter" applies it.
    auto draft = std::make_shared<TransactionFilter>(_filter);
    auto* sheet = new BottomSheet(this);
    sheet->setObjectName(QStringLiteral("filterSheet"));
    QWidget* content = sheet->content();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 0, 20, 20);
    column->setSpacing(12);

    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(Theme::label(QStringLiteral("Filter Transaksi"), Theme::TextRole::SectionHeading, content));
    titleRow->addStretch(1);
    auto* reset = new QPushButton(QStringLiteral("Reset"), content);
    reset->setObjectName(QStringLiteral("filterReset"));
    Theme::setButtonVariant(reset, Theme::ButtonVariant::DangerText);
    titleRow->addWidget(reset);
    column->addLayout(titleRow);

    column->addWidget(Theme::label(QStringLiteral("Status"), Theme::TextRole::BodyStrong, content));
    auto* pills = new QGridLayout;
    pills->setSpacing(8);
    std::vector<QPushButton*> statusButtons;
    int at = 0;
    for (const QString& status : transactionStatusFilters()) {
        auto* pill = new QPushButton(status, content);
        pill->setObjectName(QStringLiteral("statusPill"));
        pill->setProperty("status", status);
        pill->setCheckable(true);
        Theme::setButtonVariant(pill, Theme::ButtonVariant::Chip);
        pill->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        // Three pills to a row, in the order transactionStatusFilters gives.
        pills->addWidget(pill, at / 3, at % 3);
        ++at;
        statusButtons.push_back(pill);
    }
    column->addLayout(pills);

    column->addWidget(Theme::label(QStringLiteral("Rentang Tanggal"), Theme::TextRole::BodyStrong, content));
    auto* dates = new QHBoxLayout;
    auto* startButton = new QPushButton(content);
    startButton->setObjectName(QStringLiteral("filterStartDate"));
    Theme::setButtonVariant(startButton, Theme::ButtonVariant::Outlined);
    auto* endButton = new QPushButton(content);
    endButton->setObjectName(QStringLiteral("filterEndDate"));
    Theme::setButtonVariant(endButton, Theme::ButtonVariant::Outlined);
    dates->addWidget(startButton, 1);
    dates->addWidget(Theme::label(QStringLiteral("—"), Theme::TextRole::Body, content));
    dates->addWidget(endButton, 1);
    column->addLayout(dates);

    auto* apply = new QPushButton(QStringLiteral("Terapkan Filter"), content);
    apply->setObjectName(QStringLiteral("filterApply"));
    sheet->setDefaultButton(apply);
    auto* actions = new QVBoxLayout;
    actions->addWidget(apply);
    sheet->setActions(actions);

    // Repaints the sheet from the draft: the pill matching draft->status is checked, and each date
    // button shows its date or a prompt.
    auto paint = [draft, statusButtons, startButton, endButton] {
        for (QPushButton* pill : statusButtons) pill->setChecked(pill->property("status").toString() == draft->status);
        startButton->setText(draft->startDate ? formatShortDate(*draft->startDate) : QStringLiteral("Dari tanggal"));
        endButton->setText(draft->endDate ? formatShortDate(*draft->endDate) : QStringLiteral("Sampai tanggal"));
    };
    paint();
    for (QPushButton* pill : statusButtons)
        connect(pill, &QPushButton::clicked, content, [draft, pill, paint] {
            draft->status = pill->property("status").toString();
            paint();
        });
    connect(reset, &QPushButton::clicked, content, [draft, paint] {
        *draft = TransactionFilter{};
        paint();
    });
    auto pickInto = [content, draft, paint](bool start) {
        // A small coroutine of its own: the picker is awaited, the sheet may be gone afterwards.
        [](QPointer<QWidget> owner, std::shared_ptr<TransactionFilter> target, bool isStart,
           std::function<void()> repaint) -> QCoro::Task<> {
            try {
                const QDate today = QDate::currentDate();
                const std::optional<QDate> current = isStart ? target->startDate : target->endDate;
                const std::optional<QDate> picked = co_await pickDate(owner.data(), current.value_or(today),
                                                                      QDate(2020, 1, 1), today);
                // The sheet may have closed while the picker was open, or the picker was closed
                // without a date.
                if (!owner || !picked) co_return;
                (isStart ? target->startDate : target->endDate) = *picked;
                repaint();
            } catch (const std::exception& e) {
                qWarning("Date picker failed: %s", e.what());
            }
        }(QPointer<QWidget>(content), draft, start, paint);
    };
    connect(startButton, &QPushButton::clicked, content, [pickInto] { pickInto(true); });
    connect(endButton, &QPushButton::clicked, content, [pickInto] { pickInto(false); });
    // Apply closes the sheet with true; any other way of closing it gives a value whose toBool is
    // false.
    connect(apply, &QPushButton::clicked, sheet, [sheet] { sheet->close(true); });

    const QVariant applied = co_await sheet->open();
    if (!::isMounted(self) || !applied.toBool()) co_return;
    setFilter(*draft);
}

void DashboardScreen::setFilter(const TransactionFilter& filter)
{
    _filter = filter;
    _renderList();
}

// Does nothing without a selected branch or a page stack; a branch without an id is opened as 0.
void DashboardScreen::_openOrderBoard(int tab)
{
    if (!_selectedBranch) return;
    PageStack* stack = pageStack();
    if (!stack) return;
    auto* board = new OrderManagementScreen(_selectedBranch->id.value_or(0), tab, stack);
    // The list reloads as the board closes, not from a resumption queued after it: from the moment
    // the dashboard is back on top it is loading, never idle with the counts from before the board.
    connect(board, &Page::closed, this, [this] {
        // The reload runs only if the dashboard is the top page again when the board closes.
        if (pageStack() && pageStack()->top() == this) _loadTransactions();
    });
    stack->push(board);
}

void DashboardScreen::_openTransaction(const Transaction& transaction)
{
    // Without permission, the list still shows the cards, but a tap only shows a warning.
    if (!_access.openTransaction) {
        SnackBar::warning(this, QStringLiteral("Kamu tidak memiliki izin untuk melihat detail transaksi"));
        return;
    }
    if (auto* stack = pageStack()) stack->open<TransactionDetailScreen>(transaction);
}
