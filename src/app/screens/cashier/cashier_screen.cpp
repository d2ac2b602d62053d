/*
 * The cashier screen: a menu column (header, category chips, menu grid) beside a fixed-width order
 * panel, which below the wide breakpoint gives way to a floating cart button that opens the same
 * panel in a bottom sheet. The sale's state (cart, customer, promotion, sales type, table, points)
 * lives on the screen; each change method returns early while a sale is recording, passes the
 * draft's request to the till in _draftChanged and emits saleChanged, which re-renders every
 * connected order panel and the cart button. loadData fetches every list in turn, drops the
 * results of a superseded load by its generation, and applies them all in one step. Adding an item
 * first asks the back end for its linked modifiers and shows a checkbox dialog only when there are
 * some.
 */
#include "screens/cashier/cashier_screen.h"

#include "models/loyalty.h"
#include "providers/branch_provider.h"
#include "screens/cashier/cashier_menu_grid.h"
#include "screens/cashier/cashier_order_panel.h"
#include "services/api_service.h"
#include "services/printing/printer_service.h"
#include "utils/errors.h"
#include "utils/json_value.h"
#include "utils/signed_in_state.h"
#include "widgets/bottom_sheet.h"
#include "widgets/dialogs.h"
#include "widgets/icons.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/state_stack.h"
#include "widgets/theme.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The body's Window colour, set in _buildFrame; the menu grid's see-through stack lets it show
// behind the cards.
const QColor kPageBackground(0xF5, 0xF7, 0xF5);
// Where eventFilter places the floating cart button: for a 600×800 menu column it sits at (16,
// 732) with size 568×52.
constexpr int kCartButtonMargin = 16;
constexpr int kCartButtonHeight = 52;

// Fire and forget from a press: the awaited action guards itself.
void run(QCoro::Task<> task)
{
    // The task is moved into a coroutine that awaits it and whose own task is dropped, so a slot
    // can start an async action without keeping anything.
    [](QCoro::Task<> task) -> QCoro::Task<> { co_await std::move(task); }(std::move(task));
}

} // namespace

// _till is bound to the shared UnclearSales instance; the printer service is owned here through a
// shared pointer.
CashierScreen::CashierScreen(int userId, std::optional<QString> tableName, bool isActive, QWidget* parent)
    : Page(QStringLiteral("Kasir"), parent), _userId(userId), _tableName(std::move(tableName)), _isActive(isActive),
      _till(UnclearSales::instance()), _printerService(std::make_shared<PrinterService>())
{
    setObjectName(QStringLiteral("cashierScreen"));
    setAppBarVisible(false);
    _buildFrame();
    // The table starts as the opener's table; the first load may replace it in _applyOpenerChoice.
    _selectedTableName = _tableName;
    // Fires when recording starts or ends: on the end the status text is cleared, and saleChanged
    // re-renders so the cart button shows the cart summary again.
    _recording.onBusyChanged(this, [this](bool busy) {
        if (!busy) _recordingStatus.clear();
        emit saleChanged();
    });
    _initPrinter();
    // The constructor starts the first load itself; setActive only loads again on a change from
    // inactive to active.
    loadData();
}

CashierScreen::~CashierScreen() = default;

void CashierScreen::setActive(bool value)
{
    // Only a false-to-true change reloads, so repeated setActive(true) calls do not start new
    // loads.
    const bool turnedOn = value && !_isActive;
    _isActive = value;
    if (turnedOn) loadData();
}

// ---- Building -------------------------------------------------------------------------------------

void CashierScreen::_buildFrame()
{
    body()->setAutoFillBackground(true);
    QPalette palette = body()->palette();
    palette.setColor(QPalette::Window, kPageBackground);
    body()->setPalette(palette);

    auto* row = new QHBoxLayout(body());
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    _menuColumn = new QWidget(body());
    _menuColumn->setObjectName(QStringLiteral("menuColumn"));
    auto* column = new QVBoxLayout(_menuColumn);
    column->setContentsMargins(16, 12, 16, 0);
    column->setSpacing(10);
    column->addWidget(_buildTopHeader());
    column->addWidget(_buildCategorySelector());
    column->addWidget(_buildMenuGrid(), 1);
    row->addWidget(_menuColumn, 1);

    // The always-present side panel; _applyWidth shows it only in the wide layout.
    _sidePanel = new OrderPanel(*this, false, body());
    _connectOrderPanel(_sidePanel);
    _sidePanel->setFixedWidth(kOrderPanelWidth);
    row->addWidget(_sidePanel);

    // A child of the menu column but not in its layout, so it floats over the grid; eventFilter on
    // the column's resize sets its geometry.
    _cartButton = new QPushButton(Icons::icon(QStringLiteral("receipt_long"), Theme::onPrimary, 20), QString(),
                                  _menuColumn);
    _cartButton->setObjectName(QStringLiteral("cartButton"));
    _menuColumn->installEventFilter(this);
    Theme::setTextRole(_cartButton, Theme::TextRole::Subtitle);
    connect(_cartButton, &QPushButton::clicked, this, [this] { _showCartBottomSheet(); });
    // Any change of the sale re-renders the cart button's text.
    connect(this, &CashierScreen::saleChanged, this, &CashierScreen::_renderCartButton);

    // F5 (the platform's Refresh key) reloads, as the empty-menu text tells the cashier.
    auto* refresh = new QShortcut(QKeySequence::Refresh, this);
    connect(refresh, &QShortcut::activated, this, [this] { loadData(); });
    _renderCartButton();
    // Sets the panel and button visibility for the width the screen has before any resize event.
    _applyWidth(width());
}

QWidget* CashierScreen::_buildTopHeader()
{
    auto* header = new QWidget(_menuColumn);
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    _backButton = new QToolButton(header);
    _backButton->setToolTip(QStringLiteral("Kembali"));
    _backButton->setObjectName(QStringLiteral("cashierBack"));
    _backButton->setIcon(Icons::icon(QStringLiteral("arrow_back"), Theme::onSurface, 22));
    _backButton->setFixedSize(40, 40);
    Theme::setButtonVariant(_backButton, Theme::ButtonVariant::Tonal);
    // Closing the page is the only thing the back button does.
    connect(_backButton, &QToolButton::clicked, this, [this] { close(); });
    layout->addWidget(_backButton);

    _searchController = new QLineEdit(header);
    _searchController->setObjectName(QStringLiteral("menuSearch"));
    _searchController->setClearButtonEnabled(true);
    _searchController->addAction(Icons::icon(QStringLiteral("search"), cashierMuted, 20), QLineEdit::LeadingPosition);
    _searchController->setMinimumHeight(40);
    // Every keystroke filters again; the query is used untrimmed.
    connect(_searchController, &QLineEdit::textChanged, this, [this] { _filterMenuItems(); });
    layout->addWidget(_searchController, 1);

    auto* refresh = new QToolButton(header);
    refresh->setObjectName(QStringLiteral("cashierRefresh"));
    refresh->setIcon(Icons::icon(QStringLiteral("refresh"), Theme::primary, 22));
    refresh->setToolTip(QStringLiteral("Muat ulang"));
    refresh->setAutoRaise(true);
    connect(refresh, &QToolButton::clicked, this, [this] { loadData(); });
    layout->addWidget(refresh);

    _cashierBadge = new QWidget(header);
    auto* badge = new QHBoxLayout(_cashierBadge);
    badge->setContentsMargins(8, 0, 0, 0);
    badge->setSpacing(6);
    _cashierLabel = new QLabel(_cashierBadge);
    _cashierLabel->setObjectName(QStringLiteral("cashierName"));
    Theme::setTextRole(_cashierLabel, Theme::TextRole::Label);
    QFont bold = _cashierLabel->font();
    bold.setBold(true);
    _cashierLabel->setFont(bold);
    badge->addWidget(_cashierLabel);
    auto* avatar = new QLabel(_cashierBadge);
    avatar->setPixmap(Icons::pixmap(QStringLiteral("account_circle"), Theme::primary, 30));
    badge->addWidget(avatar);
    layout->addWidget(_cashierBadge);
    _renderHeader();
    return header;
}

QWidget* CashierScreen::_buildCategorySelector()
{
    auto* scroll = new QScrollArea(_menuColumn);
    scroll->setObjectName(QStringLiteral("categoryChips"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setFixedHeight(44);
    _categoryRow = new QWidget(scroll);
    auto* layout = new QHBoxLayout(_categoryRow);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // A trailing stretch keeps the chips left-aligned; _renderCategories keeps this last item and
    // inserts chips before it.
    layout->addStretch(1);
    scroll->setWidget(_categoryRow);
    _renderCategories();
    return scroll;
}

QWidget* CashierScreen::_buildMenuGrid()
{
    // See-through: the theme paints stacks white, and the cards stand on the page's grey.
    auto* states = new StateStack(_menuColumn);
    states->setSeeThrough();
    _gridStates = states;
    _gridStates->page(StateStack::State::Loading)->setObjectName(QStringLiteral("menuLoading"));

    _menuGrid = new MenuGrid(states);
    connect(_menuGrid, &MenuGrid::addRequested, this, [this](int menuIndex) {
        // A position outside the current _menuItems is ignored rather than indexed.
        if (menuIndex >= 0 && menuIndex < static_cast<int>(_menuItems.size()))
            addToCartWithModifiers(_menuItems[static_cast<std::size_t>(menuIndex)]);
    });
    _gridStates->setPage(StateStack::State::Content, _menuGrid);

    auto* empty = new QLabel(QStringLiteral("Tidak ada menu.\n(Tekan F5 atau tombol muat ulang)"), states);
    empty->setObjectName(QStringLiteral("menuEmpty"));
    empty->setAlignment(Qt::AlignCenter);
    Theme::setTextColor(empty, cashierMuted);
    _gridStates->setPage(StateStack::State::Empty, empty);
    // The stack's retry starts a new load.
    connect(_gridStates, &StateStack::retryRequested, this, [this] { loadData(); });
    return states;
}

void CashierScreen::_renderHeader()
{
    // Shown only when this screen sits above another page in its page stack (index above 0).
    _backButton->setVisible(pageStack() != nullptr && pageStack()->pages().indexOf(this) > 0);
    _searchController->setPlaceholderText(_wide ? QStringLiteral("Cari menu makanan & minuman...")
                                                : QStringLiteral("Cari menu..."));
    _cashierBadge->setVisible(_wide);
    // The loaded cashier name in upper case, else "KASIR".
    _cashierLabel->setText(_cashierName ? _cashierName->toUpper() : QStringLiteral("KASIR"));
}

void CashierScreen::_renderCategories()
{
    auto* layout = static_cast<QHBoxLayout*>(_categoryRow->layout());
    // Removes every item but the last (the stretch). Chips go through deleteLater because the chip
    // being clicked reaches here through selectCategory while its own signal is running.
    while (layout->count() > 1) {
        QLayoutItem* item = layout->takeAt(0);
        if (QWidget* chip = item->widget()) chip->deleteLater();
        delete item;
    }
    for (const QString& category : _categories) {
        auto* chip = new QPushButton(category, _categoryRow);
        chip->setObjectName(QStringLiteral("categoryChip"));
        chip->setCheckable(true);
        chip->setChecked(category == _selectedCategory);
        chip->setCursor(Qt::PointingHandCursor);
        Theme::setButtonVariant(chip, Theme::ButtonVariant::Chip);
        connect(chip, &QPushButton::clicked, this, [this, category] { selectCategory(category); });
        // Inserting at count − 1 keeps the stretch last.
        layout->insertWidget(layout->count() - 1, chip);
    }
}

void CashierScreen::_renderLoading()
{
    // While loading, only the spinner page shows; otherwise the menu and its state page are
    // rendered.
    if (_isLoading) _gridStates->showState(StateStack::State::Loading);
    else _renderMenu();
}

void CashierScreen::_renderMenu()
{
    // The model is updated even during a load; the visible page changes only once loading has
    // ended.
    _menuGrid->menuModel()->setMenu(&_menuItems, _filteredMenuItems, salesTypeFactor());
    if (_isLoading) return;
    // _failure is only set when no load has ever succeeded, so after one success a failed reload
    // keeps the old menu showing.
    if (_failure) _gridStates->showFailure(*_failure);
    else _gridStates->showLoad(false, _filteredMenuItems.empty());
}

void CashierScreen::_renderCartButton()
{
    const QString status = recordingStatus();
    // The recording status replaces the summary while set; otherwise, for 2 lines totalling 34350,
    // the text is "2 Item - Rp 34.350".
    _cartButton->setText(status.isEmpty() ? cartButtonText(_cart.size(), amounts().totalToPay) : status);
    // The grid gets the current factor on every sale change, so the card prices follow the chosen
    // sales type.
    _menuGrid->menuModel()->setSalesTypeFactor(salesTypeFactor());
}

void CashierScreen::resizeEvent(QResizeEvent* event)
{
    Page::resizeEvent(event);
    _applyWidth(event->size().width());
}

void CashierScreen::_applyWidth(int width)
{
    // Wide from 900 up: at 899 the side panel hides and the floating cart button appears.
    _wide = width >= kCashierWideBreakpoint;
    _sidePanel->setVisible(_wide);
    _cartButton->setVisible(!_wide);
    _menuGrid->setGridWidth(menuGridWidth(width));
    _renderHeader();
}

bool CashierScreen::eventFilter(QObject* watched, QEvent* event)
{
    // The floating cart button lies over the menu column's bottom edge, 16 from its sides.
    if (watched == _menuColumn && event->type() == QEvent::Resize) {
        const QSize size = _menuColumn->size();
        _cartButton->setGeometry(kCartButtonMargin, size.height() - kCartButtonMargin - kCartButtonHeight,
                                 std::max(0, size.width() - 2 * kCartButtonMargin), kCartButtonHeight);
        // Keeps the button above the column's laid-out children after each placement.
        _cartButton->raise();
    }
    return Page::eventFilter(watched, event);
}

// ---- State ----------------------------------------------------------------------------------------

SaleAmounts CashierScreen::amounts() const
{
    // The pointers point into the screen's own optionals and are only used within this
    // computeSaleAmounts call.
    SaleInput input;
    input.cart = _cart;
    input.salesTypeFactor = salesTypeFactor();
    input.promo = _selectedPromo ? &*_selectedPromo : nullptr;
    input.taxSettings = _taxSettings ? &*_taxSettings : nullptr;
    input.customer = _selectedCustomer ? &*_selectedCustomer : nullptr;
    input.pointsEnabled = _pointsEnabled;
    input.redeemRate = _redeemRate;
    input.usePoints = _usePoints;
    return computeSaleAmounts(input);
}

double CashierScreen::salesTypeFactor() const
{
    // The global function of the same name; with no selected type, or no readable factor, the
    // factor is 1.
    return ::salesTypeFactor(currentSalesType(_salesTypes, _selectedSalesTypeId));
}

bool CashierScreen::isDineIn() const
{
    return isDineInType(currentSalesType(_salesTypes, _selectedSalesTypeId));
}

void CashierScreen::_announce()
{
    // Only re-renders; unlike _draftChanged it does not pass the draft to the till, so a load does
    // not count as a change of the sale.
    emit saleChanged();
}

void CashierScreen::_draftChanged()
{
    // Compared with the draft's request as it went: re-scanning the same card or re-picking the
    // same table keeps the draft, so paying it again is the same sale.
    _till.saleIs(saleRequestOf(_saleDraft()));
    _announce();
}

void CashierScreen::chooseCustomer(const Customer& customer)
{
    if (isRecording()) return;
    // Every customer change turns point use off, so points chosen for one member's balance are not
    // carried over to another.
    _selectedCustomer = customer;
    _customerNameController = customer.name;
    _usePoints = false;
    _draftChanged();
}

void CashierScreen::chooseGuest()
{
    if (isRecording()) return;
    _selectedCustomer.reset();
    _customerNameController.clear();
    _usePoints = false;
    _draftChanged();
}

void CashierScreen::chooseWalkIn(const QString& name)
{
    if (isRecording()) return;
    _selectedCustomer.reset();
    _customerNameController = name;
    _usePoints = false;
    _draftChanged();
}

void CashierScreen::choosePromo(const Json& promo)
{
    if (isRecording()) return;
    _selectedPromo = promo;
    _draftChanged();
}

void CashierScreen::chooseSalesType(int salesTypeId)
{
    if (isRecording()) return;
    _selectedSalesTypeId = salesTypeId;
    // The table follows the new type: dine-in takes the first table (or keeps the current one when
    // the branch has none), any other type clears it.
    _selectedTableName = tableAfterSalesTypeChoice(isDineIn(), _tables, _selectedTableName);
    _draftChanged();
}

void CashierScreen::chooseTable(const QString& tableName)
{
    if (isRecording()) return;
    _selectedTableName = tableName;
    _draftChanged();
}

void CashierScreen::setUsePoints(bool on)
{
    // Setting the same value is a no-op, so the till sees no change.
    if (isRecording() || _usePoints == on) return;
    _usePoints = on;
    _draftChanged();
}

void CashierScreen::increaseQuantity(std::size_t line)
{
    // The cart is locked while its sale is being stored (and sent again).
    if (isRecording()) return;
    ::increaseQuantity(_cart, line);
    _draftChanged();
}

void CashierScreen::decreaseQuantity(std::size_t line)
{
    if (isRecording()) return;
    ::decreaseQuantity(_cart, line);
    _draftChanged();
}

void CashierScreen::selectCategory(const QString& category)
{
    // Choosing a category does not touch the sale, so it is allowed while recording; it re-renders
    // the chips and filters again.
    _selectedCategory = category;
    _renderCategories();
    _filterMenuItems();
}

void CashierScreen::_filterMenuItems()
{
    _filteredMenuItems = ::filterMenuItems(_menuItems, _selectedCategory, _searchController->text());
    _renderMenu();
}

void CashierScreen::_addToCart(const MenuItem& item, std::vector<CartModifier> modifiers)
{
    if (isRecording()) return;
    ::addToCart(_cart, item, std::move(modifiers));
    _draftChanged();
}

QCoro::Task<> CashierScreen::addToCartWithModifiers(MenuItem item)
{
    // Each resumption below checks that the screen still exists before it touches members.
    QPointer self(this);
    std::vector<int> linked;
    // An item without an id gets no modifier lookup and is added bare, as is an item with no
    // linked modifiers.
    if (item.id) linked = co_await ApiService::getModifierIdsByMenuId(*item.id);
    if (!::isMounted(self)) co_return;
    if (linked.empty()) {
        _addToCart(item, {});
        co_return;
    }
    std::vector<Json> offered;
    try {
        const std::vector<Json> all = co_await ApiService::getModifiers(_userId);
        if (!::isMounted(self)) co_return;
        for (const Json& record : all) {
            // Only the account's modifiers linked to this item that CartModifier::fromMap can read
            // are offered, so the dereference when the dialog is built always has a value.
            const auto id = recordId(record);
            if (id && std::find(linked.begin(), linked.end(), *id) != linked.end() && CartModifier::fromMap(record))
                offered.push_back(record);
        }
    } catch (const std::exception& e) {
        // The tap adds nothing; the cashier taps again.
        qWarning("cashier: modifiers could not be read: %s", e.what());
        co_return;
    }

    auto* dialog = new AppDialog(this, QStringLiteral("Pilih Varian - ") + item.name);
    dialog->setObjectName(QStringLiteral("modifierDialog"));
    auto* rows = new QVBoxLayout(dialog->content());
    rows->setContentsMargins(0, 0, 0, 0);
    // Shared by the checkbox slots and the code after the dialog: ticking appends in order,
    // unticking removes by id.
    auto chosen = std::make_shared<std::vector<CartModifier>>();
    for (const Json& record : offered) {
        const CartModifier modifier = *CartModifier::fromMap(record);
        auto* check = new QCheckBox(modifier.name + QLatin1Char('\n') + modifierPriceText(record), dialog->content());
        check->setObjectName(QStringLiteral("modifierOption"));
        connect(check, &QCheckBox::toggled, dialog, [chosen, modifier](bool on) {
            auto& list = *chosen;
            if (on) list.push_back(modifier);
            else std::erase_if(list, [&](const CartModifier& m) { return m.id == modifier.id; });
        });
        rows->addWidget(check);
    }
    dialog->addAction(QStringLiteral("Batal"), QDialog::Rejected)->setObjectName(QStringLiteral("modifierCancel"));
    dialog->addAction(QStringLiteral("Tambah"), QDialog::Accepted, true)->setObjectName(QStringLiteral("modifierAdd"));
    QPointer<AppDialog> guard(dialog);
    // The dialog may already be gone when this resumes, so it is deleted only through the guard.
    const int result = co_await showDialog(dialog);
    if (guard) guard->deleteLater();
    if (!::isMounted(self) || result != QDialog::Accepted) co_return;
    // Accepting with nothing ticked adds the bare item.
    _addToCart(item, *chosen);
}

// ---- Loading --------------------------------------------------------------------------------------

QCoro::Task<> CashierScreen::loadData()
{
    // The open payment sheet shows amounts from the loaded lists: the load runs once it closes.
    if (_paymentSheetOpen) {
        _reloadAfterSheet = true;
        co_return;
    }
    // Each load takes a new generation; current() turns false once the screen is gone or a newer
    // load has started, and a stale load then stops after its await without touching any state.
    ++_loadCount;
    const auto generation = _loads.next();
    QPointer self(this);
    auto current = [&] { return ::isMounted(self) && _loads.isCurrent(generation); };
    // The spinner replaces the menu even when earlier lists exist.
    _isLoading = true;
    _renderLoading();

    try {
        LoyaltySettings loyalty;
        try {
            // A read that fails leaves the default-constructed settings in place.
            loyalty = loadLoyaltySettings(_userId);
        } catch (const std::exception& e) {
            // Sales go on without points; the stored settings are left for the machine's owner to fix.
            SnackBar::error(this, errorText(e));
        }
        _pointsEnabled = loyalty.enabled;
        _earnRate = loyalty.earnRate;
        _redeemRate = loyalty.redeemRate;

        std::optional<QString> employeeName;
        const QString permissions = SignedInState::userPermissions().value_or(QString());
        const auto employeeId = SignedInState::employeeId();
        // The employee's name is only looked up for a signed-in employee whose permissions are not
        // "ALL".
        if (permissions != QLatin1String("ALL") && employeeId) {
            const auto employee = co_await ApiService::getEmployeeById(*employeeId);
            if (!current()) co_return;
            if (employee)
                if (const Json* name = fieldValue(*employee, "name")) employeeName = valueText(*name);
        }

        // The branch is read once, so every request of this load uses the same one; without a
        // branch the tables are asked for with 0.
        const std::optional<int> branchId = BranchProvider::activeBranchId;
        // The requests run one after another; an exception from any of them skips to the catch,
        // leaving every list of the previous load.
        auto user = co_await ApiService::getUserById(_userId);
        if (!current()) co_return;
        auto menuItems = co_await ApiService::getMenuItemsByUserId(_userId);
        if (!current()) co_return;
        auto taxSettings = co_await ApiService::getTaxSettings(_userId);
        if (!current()) co_return;
        auto customers = co_await ApiService::getCustomersByUserId(_userId);
        if (!current()) co_return;
        auto salesTypes = co_await ApiService::getSalesTypes(_userId);
        if (!current()) co_return;
        auto tables = co_await ApiService::getTables(_userId, branchId.value_or(0));
        if (!current()) co_return;
        auto paymentMethods = co_await ApiService::getPaymentMethods(_userId);
        if (!current()) co_return;
        auto promos = co_await ApiService::getPromos(_userId);
        if (!current()) co_return;
        auto categories = co_await ApiService::getCategories(_userId);
        if (!current()) co_return;
        std::optional<Branch> branch;
        if (branchId) {
            branch = co_await ApiService::getBranchById(*branchId);
            if (!current()) co_return;
        }

        // One state change: everything of this load at once.
        _user = std::move(user);
        _branch = std::move(branch);
        // The employee's name first, else the account's name, else none (the header then shows
        // "KASIR").
        if (employeeName) _cashierName = employeeName;
        else if (_user) _cashierName = _user->accountName;
        else _cashierName.reset();
        _menuItems = std::move(menuItems);
        _taxSettings = std::move(taxSettings);
        _customers = std::move(customers);
        // The customer filter starts over from the full list.
        _filteredCustomers = _customers;
        _salesTypes = std::move(salesTypes);
        _tables = std::move(tables);
        _paymentMethods = cashierPaymentMethods(paymentMethods);
        _promos = std::move(promos);
        _categories = categoryChips(categories);
        _hasLoaded = true;
        _failure.reset();
        _isLoading = false;
        // With no type chosen yet the opener's choice applies; later loads keep the chosen type
        // and only re-check the table against the new tables.
        if (!_selectedSalesTypeId) _applyOpenerChoice();
        else _selectedTableName = tableAfterLoad(isDineIn(), _tables, _selectedTableName);
        // The first offered method is chosen only when none is chosen yet.
        if (!_paymentMethods.empty() && !_selectedPaymentMethodId)
            _selectedPaymentMethodId = recordId(_paymentMethods.front());
        _renderHeader();
        _renderCategories();
        _filterMenuItems();
        _announce();
        // The back end answers: earlier unclear sales (of any cashier, or from before a restart)
        // are looked up now rather than only at the next payment.
        UnclearSales::instance().checkSoon();
    } catch (const std::exception& e) {
        // The previous lists stay; the cashier can load again. Without any, the menu's place says
        // what failed.
        qWarning("cashier: load failed: %s", e.what());
        // A superseded load's failure leaves the state to the newer load.
        if (!current()) co_return;
        if (!_hasLoaded) _failure = QStringLiteral("Gagal memuat menu kasir: ") + errorText(e);
        _isLoading = false;
        _renderLoading();
    }
    // Emitted after a current load ends, whether it succeeded or failed; a superseded load, or one
    // deferred by the open payment sheet, never emits it.
    if (::isMounted(self)) emit loadFinished();
}

void CashierScreen::_applyOpenerChoice()
{
    // A cashier opened for a table takes the dine-in type, so the table stays with the sale.
    std::optional<int> typeId = _tableName ? dineInSalesTypeId(_salesTypes) : std::nullopt;
    if (!typeId) typeId = defaultSalesTypeId(_salesTypes);
    _selectedSalesTypeId = typeId;
    // The opener's table is passed as the current one, so it stays when it exists among the loaded
    // tables.
    _selectedTableName = tableAfterLoad(isDineIn(), _tables, _tableName ? _tableName : _selectedTableName);
}

void CashierScreen::_connectOrderPanel(OrderPanel* panel)
{
    // Every panel (the side one and each sheet's) re-renders on saleChanged; coroutine actions
    // start through run().
    connect(this, &CashierScreen::saleChanged, panel, &OrderPanel::render);
    connect(panel, &OrderPanel::customerPickerRequested, this, [this] { run(_showCustomerPicker()); });
    connect(panel, &OrderPanel::scanRequested, this, [this] { run(_showScanDialog()); });
    connect(panel, &OrderPanel::promoPickerRequested, this, [this] { run(_showPromoPicker()); });
    connect(panel, &OrderPanel::salesTypeChosen, this, &CashierScreen::chooseSalesType);
    connect(panel, &OrderPanel::tableChosen, this, &CashierScreen::chooseTable);
    connect(panel, &OrderPanel::increaseRequested, this,
            [this](int line) { increaseQuantity(static_cast<std::size_t>(line)); });
    connect(panel, &OrderPanel::decreaseRequested, this,
            [this](int line) { decreaseQuantity(static_cast<std::size_t>(line)); });
    connect(panel, &OrderPanel::usePointsChosen, this, &CashierScreen::setUsePoints);
    connect(panel, &OrderPanel::printPreviewRequested, this, [this] { run(showPrintPreview()); });
    connect(panel, &OrderPanel::clearRequested, this, &CashierScreen::resetTransaction);
    connect(panel, &OrderPanel::payRequested, this, [this] { run(showPaymentDialog()); });
    connect(panel, &OrderPanel::stopWaitingRequested, this, &CashierScreen::stopWaiting);
}

// ---- Cart sheet -----------------------------------------------------------------------------------

QCoro::Task<> CashierScreen::_showCartBottomSheet()
{
    // A fresh panel is built for each opening and wired like the side panel, so both show the same
    // sale.
    auto* sheet = new BottomSheet(this);
    sheet->setObjectName(QStringLiteral("cartSheet"));
    sheet->setHeightFactor(0.95);
    auto* layout = new QVBoxLayout(sheet->content());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* panel = new OrderPanel(*this, true, sheet->content());
    _connectOrderPanel(panel);
    layout->addWidget(panel);
    QPointer<BottomSheet> guard(sheet);
    // The panel's close request closes the sheet only if it still exists.
    connect(panel, &OrderPanel::closeRequested, sheet, [guard] {
        if (guard) guard->close();
    });
    co_await sheet->open();
}
