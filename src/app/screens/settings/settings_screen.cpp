/*
 * Runs the settings hub: a single-page stack that _render rebuilds from the load state and the
 * signed-in permission text. The possible pages are a spinner, a load error with retry and logout,
 * a reduced page with the profile card and logout, or the full page of permission-filtered
 * sections. _loadPermissionsAndUser reads the permissions, an on-duty employee's name and the
 * account, using a ticket so that only the newest load is applied. Entry taps go through _open,
 * which pushes pages onto the enclosing PageStack or starts the profile and reset dialogs. Logout
 * clears the person on duty and the active branch before announcing the sign-out.
 */
#include "screens/settings/settings_screen.h"

#include "providers/branch_provider.h"
#include "screens/admin/branch_screen.h"
#include "screens/admin/payment_method_screen.h"
#include "screens/admin/promo_screen.h"
#include "screens/admin/sales_type_screen.h"
#include "screens/admin/tax_settings_screen.h"
#include "screens/catalog/ingredient_screen.h"
#include "screens/catalog/menu_page.h"
#include "screens/orders/table_management_screen.h"
#include "screens/people/employee_management_screen.h"
#include "screens/people/role_management_screen.h"
#include "screens/printing/printer_settings_screen.h"
#include "screens/printing/receipt_settings_screen.h"
#include "screens/settings/info_screens.h"
#include "services/api_service.h"
#include "utils/errors.h"
#include "utils/json_value.h"
#include "utils/permission_utils.h"
#include "utils/signed_in_state.h"
#include "widgets/dialogs.h"
#include "widgets/icons.h"
#include "widgets/image_picker.h"
#include "widgets/page_stack.h"
#include "widgets/scroll_column.h"
#include "widgets/spinner.h"
#include "widgets/tap_frame.h"
#include "widgets/theme.h"

#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Maps each entry to the icon name drawn in its row.
QString entryIcon(SettingsEntryId id)
{
    switch (id) {
    case SettingsEntryId::MenuPage: return QStringLiteral("restaurant_menu");
    case SettingsEntryId::Ingredients: return QStringLiteral("inventory_2");
    case SettingsEntryId::ReceiptSettings: return QStringLiteral("receipt_long");
    case SettingsEntryId::Branches: return QStringLiteral("storefront");
    case SettingsEntryId::Tables: return QStringLiteral("table_restaurant");
    case SettingsEntryId::SalesTypes: return QStringLiteral("category");
    case SettingsEntryId::PaymentMethods: return QStringLiteral("payment");
    case SettingsEntryId::TaxSettings: return QStringLiteral("percent");
    case SettingsEntryId::Promos: return QStringLiteral("local_offer");
    case SettingsEntryId::EditProfile: return QStringLiteral("edit");
    case SettingsEntryId::Roles: return QStringLiteral("admin_panel_settings");
    case SettingsEntryId::Employees: return QStringLiteral("badge");
    case SettingsEntryId::PrinterSettings: return QStringLiteral("print");
    case SettingsEntryId::ResetData: return QStringLiteral("warning");
    case SettingsEntryId::About: return QStringLiteral("info");
    case SettingsEntryId::PrivacyPolicy: return QStringLiteral("privacy_tip");
    case SettingsEntryId::Terms: return QStringLiteral("description");
    }
    // Reached only by a value outside the listed enumerators.
    return QStringLiteral("info");
}

// The avatar of the full page: an address is fetched; any other stored path is shown only when
// it is a file picked in this session (a path from the back end is never opened as a file).
void showAvatar(QLabel* avatar, const std::optional<QString>& image, int size)
{
    // The placeholder is drawn at half size, so a 72-pixel avatar gets a 36-pixel person icon. It
    // stays when there is no image, the file cannot be decoded or the fetch fails.
    avatar->setPixmap(Icons::pixmap(QStringLiteral("person"), Theme::primary, size / 2));
    if (!image || image->isEmpty()) return;
    if (isPickedImageFile(*image)) {
        const QPixmap local(*image);
        if (!local.isNull())
            avatar->setPixmap(local.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
        return;
    }
    if (!isRemoteImageAddress(*image)) return;
    // The fetch is not awaited. The QPointer lets a label deleted by a re-render in the meantime
    // be skipped.
    [](QPointer<QLabel> target, QString address, int px) -> QCoro::Task<> {
        const QPixmap fetched = co_await fetchNetworkImage(address);
        if (target && !fetched.isNull())
            target->setPixmap(fetched.scaled(px, px, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    }(QPointer<QLabel>(avatar), *image, size);
}

} // namespace

// _render gives the stack a page before any data exists. The load that follows then renders its
// own loading, error or content states.
SettingsScreen::SettingsScreen(int userId_, QWidget* parent) : QWidget(parent), userId(userId_)
{
    setObjectName(QStringLiteral("settingsScreen"));
    Theme::setLook(this, "pageGreen");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _pages = new QStackedWidget(this);
    layout->addWidget(_pages);
    _render();
    _loadPermissionsAndUser();
}

void SettingsScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The card reads the active branch only when it is built. Each show refreshes that line so a
    // branch changed elsewhere appears without a reload.
    if (auto* branch = findChild<QLabel*>(QStringLiteral("profileBranch")))
        branch->setText(QStringLiteral("Cabang: ") + BranchProvider::activeBranchName.value_or(QStringLiteral("-")));
}

bool SettingsScreen::_hasPerm(const QString& key) const
{
    return PermissionUtils::hasPermission(_permissionText, key);
}

// Each call takes a new ticket. After every await, a load whose ticket is no longer current stops,
// so a slow earlier load never overwrites a later one.
QCoro::Task<> SettingsScreen::_loadPermissionsAndUser()
{
    QPointer self(this);
    const auto ticket = _loads.next();
    _isLoading = true;
    _render();
    try {
        _permissionText = SignedInState::userPermissions().value_or(QString());
        // Only the exact text "ALL" counts as full access. Full access skips the employee look-up.
        _hasFullAccess = _permissionText == QLatin1String("ALL");

        std::optional<QString> employeeName;
        std::optional<QString> roleName;
        const std::optional<int> employeeId = SignedInState::employeeId();
        // Limited access with an employee on duty: the card then shows the employee's name and
        // role instead of the account's.
        if (!_hasFullAccess && employeeId) {
            roleName = SignedInState::roleName();
            try {
                const std::optional<Json> row = co_await ApiService::getEmployeeById(*employeeId);
                if (row) {
                    if (const Json* name = fieldValue(*row, "name")) employeeName = valueText(*name);
                }
            } catch (const std::exception& e) {
                // A failed look-up is only logged. The card then falls back to the account name.
                qWarning("Employee look-up failed: %s", e.what());
            }
            if (!::isMounted(self) || !_loads.isCurrent(ticket)) co_return;
        }

        std::optional<User> user;
        std::optional<QString> failure;
        try {
            user = co_await ApiService::getUserById(userId);
            // An account that does not exist becomes an error text, the same as a failed request.
            if (!user) failure = QStringLiteral("Akun tidak ditemukan.");
        } catch (const std::exception& e) {
            failure = errorText(e);
        }
        if (!::isMounted(self) || !_loads.isCurrent(ticket)) co_return;
        // On failure a user already on screen is kept and no error page appears. The error page
        // shows only when there has never been a user.
        if (user) {
            _user = std::move(user);
            _employeeName = employeeName;
            _roleName = roleName;
            _loadError.reset();
        } else if (!_user) {
            // Never a page without a way out: the error with a retry, and the logout.
            _loadError = failure;
        }
    } catch (const std::exception& e) {
        // Covers failures outside the two inner tries, with the same ticket check as the other
        // paths.
        if (!::isMounted(self) || !_loads.isCurrent(ticket)) co_return;
        if (!_user) _loadError = errorText(e);
    }
    // The stale-ticket returns skip this step, leaving the loading flag and the page to the
    // current load.
    _isLoading = false;
    _render();
}

// Replaces the stack's page with one built from the current state, so every state change goes
// through here.
void SettingsScreen::_render()
{
    while (_pages->count() > 0) {
        QWidget* old = _pages->widget(0);
        _pages->removeWidget(old);
        // deleteLater rather than delete, because _render can run inside a click handler of a
        // widget on the old page, such as the retry or refresh button.
        old->deleteLater();
    }
    QWidget* page = nullptr;
    // A state with neither a user nor an error, as before the first load finishes, also counts as
    // loading.
    if (_isLoading || (!_user && !_loadError)) page = _buildLoading();
    else if (!_user) page = _buildLoadError();
    else if (showsReducedSettingsPage(_permissionText)) page = _buildReducedPage();
    else page = _buildFullPage();
    _pages->addWidget(page);
    _pages->setCurrentWidget(page);
}

QWidget* SettingsScreen::_buildLoading()
{
    auto* page = makeSpinnerPage(_pages);
    page->setObjectName(QStringLiteral("settingsLoading"));
    return page;
}

QWidget* SettingsScreen::_buildLoadError()
{
    auto* page = new QWidget(_pages);
    page->setObjectName(QStringLiteral("settingsLoadError"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->addStretch(1);
    auto* icon = new QLabel(page);
    icon->setPixmap(Icons::pixmap(QStringLiteral("warning"), Theme::error, 48));
    layout->addWidget(icon, 0, Qt::AlignCenter);
    auto* title = Theme::label(QStringLiteral("Gagal memuat akun"), Theme::TextRole::SectionHeading, page);
    layout->addWidget(title, 0, Qt::AlignCenter);
    auto* message = Theme::label(_loadError.value_or(QString()), Theme::TextRole::Body, page, Theme::outline);
    message->setObjectName(QStringLiteral("settingsLoadErrorText"));
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignCenter);
    layout->addWidget(message);
    auto* retry = new QPushButton(QStringLiteral("Coba Lagi"), page);
    retry->setObjectName(QStringLiteral("settingsRetry"));
    Theme::setButtonVariant(retry, Theme::ButtonVariant::Outlined);
    // The retry starts a new load whose ticket supersedes any load still pending.
    connect(retry, &QPushButton::clicked, this, [this] { _loadPermissionsAndUser(); });
    layout->addWidget(retry, 0, Qt::AlignCenter);
    layout->addSpacing(16);
    layout->addWidget(_buildLogoutButton(page));
    layout->addStretch(1);
    return page;
}

QWidget* SettingsScreen::_buildLogoutButton(QWidget* parent)
{
    auto* logout = new QPushButton(QStringLiteral("Logout"), parent);
    logout->setObjectName(QStringLiteral("logoutButton"));
    logout->setIcon(Icons::icon(QStringLiteral("logout"), Theme::onMessage, 20));
    Theme::setButtonVariant(logout, Theme::ButtonVariant::Danger);
    connect(logout, &QPushButton::clicked, this, [this] { _logout(); });
    return logout;
}

// Both pages use this card. Only the full page adds the stored avatar image, phone, branch line
// and refresh button.
QWidget* SettingsScreen::_buildProfileCard(bool fullPage, QWidget* parent)
{
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("profileCard"));
    Theme::makeCard(card);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);

    auto* avatar = new QLabel(card);
    avatar->setObjectName(QStringLiteral("profileAvatar"));
    avatar->setFixedSize(72, 72);
    avatar->setAlignment(Qt::AlignCenter);
    // The reduced page passes nullopt, so it always shows the placeholder.
    showAvatar(avatar, fullPage ? _user->profileImage : std::nullopt, 72);
    row->addWidget(avatar, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    // When an employee name was loaded, the card shows the employee's name and role; otherwise it
    // shows the account name and email.
    auto* first = Theme::label(_employeeName.value_or(_user->accountName), Theme::TextRole::SectionHeading, card);
    first->setObjectName(QStringLiteral("profileName"));
    texts->addWidget(first);
    // An employee without a loaded role shows "Karyawan".
    const QString second = _employeeName ? _roleName.value_or(QStringLiteral("Karyawan")) : _user->email;
    auto* secondLine = Theme::label(second, Theme::TextRole::Body, card, Theme::outline);
    secondLine->setObjectName(QStringLiteral("profileSecondLine"));
    Theme::makeSelectable(secondLine);
    texts->addWidget(secondLine);
    if (fullPage && _user->phone) {
        auto* phone = Theme::label(*_user->phone, Theme::TextRole::Body, card, Theme::outline);
        phone->setObjectName(QStringLiteral("profilePhone"));
        Theme::makeSelectable(phone);
        texts->addWidget(phone);
    }
    auto* chip = new QWidget(card);
    chip->setObjectName(QStringLiteral("restaurantChip"));
    chip->setAttribute(Qt::WA_StyledBackground, true);
    auto* chipRow = new QHBoxLayout(chip);
    chipRow->setContentsMargins(8, 3, 10, 3);
    auto* chipIcon = new QLabel(chip);
    chipIcon->setPixmap(Icons::pixmap(QStringLiteral("store"), Theme::primary, 16));
    chipRow->addWidget(chipIcon);
    auto* restaurant = Theme::label(_user->restaurantName, Theme::TextRole::BodyStrong, chip, Theme::primary);
    restaurant->setObjectName(QStringLiteral("profileRestaurant"));
    chipRow->addWidget(restaurant);
    texts->addWidget(chip, 0, Qt::AlignLeft);
    if (fullPage) {
        auto* branch = Theme::label(QStringLiteral("Cabang: ")
                                        + BranchProvider::activeBranchName.value_or(QStringLiteral("-")),
                                    Theme::TextRole::Body, card, Theme::onSurfaceVariant);
        // The object name is how showEvent finds this line to update it.
        branch->setObjectName(QStringLiteral("profileBranch"));
        texts->addWidget(branch);
    }
    row->addLayout(texts, 1);
    if (fullPage) {
        auto* refresh = new QToolButton(card);
        refresh->setObjectName(QStringLiteral("settingsRefresh"));
        refresh->setToolTip(QStringLiteral("Muat ulang"));
        refresh->setIcon(Icons::icon(QStringLiteral("refresh"), Theme::primary, 20));
        // Reloads in place; the page is rebuilt when the load finishes.
        connect(refresh, &QToolButton::clicked, this, [this] { _loadPermissionsAndUser(); });
        row->addWidget(refresh, 0, Qt::AlignTop);
    }
    return card;
}

QWidget* SettingsScreen::_buildReducedPage()
{
    auto* page = new QWidget(_pages);
    page->setObjectName(QStringLiteral("settingsReducedPage"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    layout->addWidget(_buildProfileCard(false, page));
    layout->addWidget(_buildLogoutButton(page));
    layout->addStretch(1);
    return page;
}

QLabel* SettingsScreen::_buildSectionHeader(const QString& title, QWidget* parent)
{
    auto* header = Theme::label(title, Theme::TextRole::BodyStrong, parent, Theme::primary);
    header->setContentsMargins(4, 8, 4, 0);
    header->setObjectName(QStringLiteral("sectionHeader"));
    return header;
}

// Builds one tappable row. TapFrame runs onTap, and the title is also stored as the "entryTitle"
// property. The warning flag colors the icon and title in the error color.
QWidget* SettingsScreen::_buildSettingItem(const QString& icon, const QString& title, const QString& objectName,
                                           std::function<void()> onTap, QWidget* parent, bool warning)
{
    auto* row = new TapFrame(std::move(onTap), parent);
    row->setObjectName(objectName);
    row->setProperty("entryTitle", title);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 12, 12, 12);
    layout->setSpacing(14);
    const QColor accent = warning ? Theme::error : Theme::primary;
    auto* iconLabel = new QLabel(row);
    iconLabel->setPixmap(Icons::pixmap(icon, accent, 22));
    layout->addWidget(iconLabel);
    layout->addWidget(Theme::label(title, Theme::TextRole::Body, row, warning ? Theme::error : QColor()), 1);
    auto* chevron = new QLabel(row);
    chevron->setPixmap(Icons::pixmap(QStringLiteral("chevron_right"), Theme::outline, 18));
    layout->addWidget(chevron);
    return row;
}

// Builds the profile card, one header and card per visible section, and the logout button, inside
// a scroll column.
QWidget* SettingsScreen::_buildFullPage()
{
    auto* scroll = new ScrollColumn(_pages, {.spacing = 8});
    scroll->setObjectName(QStringLiteral("settingsFullPage"));
    QWidget* content = scroll->content();
    QVBoxLayout* column = scroll->column();
    column->addWidget(_buildProfileCard(true, content));

    // visibleSettingsSections decides from the permission text which sections and entries appear.
    for (const SettingsSection& section : visibleSettingsSections(_permissionText)) {
        column->addWidget(_buildSectionHeader(section.heading, content));
        auto* card = new QFrame(content);
        card->setObjectName(section.objectName);
        Theme::makeCard(card);
        auto* entries = new QVBoxLayout(card);
        entries->setContentsMargins(0, 4, 0, 4);
        entries->setSpacing(0);
        bool first = true;
        for (const SettingsEntry& entry : section.entries) {
            // Dividers go only between entries: three entries get two dividers.
            if (!first) {
                auto* divider = new QFrame(card);
                divider->setFrameShape(QFrame::HLine);
                Theme::setLook(divider, "divider");
                divider->setContentsMargins(16, 0, 16, 0);
                entries->addWidget(divider);
            }
            first = false;
            // The id is copied so the tap lambda captures the value, not a reference into the
            // section list.
            const SettingsEntryId id = entry.id;
            entries->addWidget(_buildSettingItem(
                entryIcon(id), entry.title, entry.objectName, [this, id] { _open(id); }, card,
                id == SettingsEntryId::ResetData));
        }
        column->addWidget(card);
    }
    column->addSpacing(12);
    column->addWidget(_buildLogoutButton(content));
    column->addStretch(1);
    return scroll;
}

// Does nothing when the hub is not inside a PageStack.
void SettingsScreen::_open(SettingsEntryId entry)
{
    PageStack* stack = PageStack::of(this);
    if (!stack) return;
    QPointer self(this);
    switch (entry) {
    case SettingsEntryId::MenuPage: stack->open<MenuPage>(userId); break;
    case SettingsEntryId::Ingredients: stack->open<IngredientScreen>(userId); break;
    case SettingsEntryId::ReceiptSettings:
        // Awaits the opened page's task and then reloads the user and permissions, if the hub
        // still exists.
        [](QPointer<SettingsScreen> hub, PageStack* pages, int account) -> QCoro::Task<> {
            co_await pages->open<ReceiptSettingsScreen>(account);
            if (::isMounted(hub)) co_await hub->_loadPermissionsAndUser();
        }(self, stack, userId);
        break;
    case SettingsEntryId::Branches:
        [](QPointer<SettingsScreen> hub, PageStack* pages, int account) -> QCoro::Task<> {
            co_await pages->open<BranchScreen>(account);
            // The "Cabang: " line shows the branch chosen there, without a new load.
            if (::isMounted(hub)) hub->_render();
        }(self, stack, userId);
        break;
    case SettingsEntryId::Tables:
        // Passes 0 when no branch is active.
        stack->open<TableManagementScreen>(userId, BranchProvider::activeBranchId.value_or(0));
        break;
    case SettingsEntryId::SalesTypes: stack->open<SalesTypeScreen>(userId); break;
    case SettingsEntryId::PaymentMethods: stack->open<PaymentMethodScreen>(userId); break;
    case SettingsEntryId::TaxSettings: stack->open<TaxSettingsScreen>(userId); break;
    case SettingsEntryId::Promos: stack->open<PromoScreen>(userId); break;
    // Both dialogs run as tasks that are not awaited here.
    case SettingsEntryId::EditProfile: _showEditDialog(); break;
    case SettingsEntryId::Roles: stack->open<RoleManagementScreen>(userId); break;
    case SettingsEntryId::Employees: stack->open<EmployeeManagementScreen>(userId); break;
    case SettingsEntryId::PrinterSettings: stack->open<PrinterSettingsScreen>(); break;
    case SettingsEntryId::ResetData: _showResetDataDialog(); break;
    case SettingsEntryId::About: stack->open<AboutScreen>(); break;
    case SettingsEntryId::PrivacyPolicy: stack->open<PrivacyPolicyScreen>(); break;
    case SettingsEntryId::Terms: stack->open<TermsConditionsScreen>(); break;
    }
}

// Asks for confirmation, then clears the on-duty person and the active branch. If the hub still
// exists, it tells the page stack that the session was signed out.
QCoro::Task<> SettingsScreen::_logout()
{
    QPointer self(this);
    try {
        const bool yes = co_await confirmDialog(this, QStringLiteral("Logout"),
                                                QStringLiteral(
                                                    "Keluar dari aplikasi? Anda harus login dengan email lagi nanti."),
                                                QStringLiteral("Batal"), QStringLiteral("Logout"),
                                                ConfirmStyle::Destructive);
        // "Batal" or dismissing the dialog leaves everything as it was.
        if (!yes) co_return;
        // "user_id" stays: the next start shows the employee list of the same account.
        SignedInState::clearPersonOnDuty();
        // The next person must not start in the last one's outlet.
        BranchProvider::clear();
        if (!::isMounted(self)) co_return;
        // Sent only when the hub is inside a PageStack; the stack's handling of the sign-out
        // follows from that.
        if (PageStack* stack = PageStack::of(this)) stack->announce(SessionChange::SignedOut);
    } catch (const std::exception& e) {
        // A failure is only logged, and the user stays on the hub.
        qWarning("Logout failed: %s", e.what());
    }
}
