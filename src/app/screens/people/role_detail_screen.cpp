/*
 * Edits one role: name, description and active flag in one tab, permission keys in the other,
 * saved through ApiService::updateRole. _selected holds the chosen keys; each checkbox tick
 * replaces it through selectionAfterTick, and _showSelection redraws every box, the count and the
 * select-all icon from it, so the boxes never hold state of their own. A role named Owner gets a
 * read-only name, a fixed status, disabled boxes and an info banner instead of select-all. _own,
 * the signed-in user's permissions, limits which boxes can change and what _save lets through.
 */
#include "screens/people/role_detail_screen.h"

#include "screens/people/staff_rules.h"
#include "services/api_service.h"
#include "utils/errors.h"
#include "utils/json_value.h"
#include "utils/permission_utils.h"
#include "utils/signed_in_state.h"
#include "widgets/form_field.h"
#include "widgets/icons.h"
#include "widgets/scroll_column.h"
#include "widgets/snack_bar.h"
#include "widgets/switch_row.h"
#include "widgets/theme.h"
#include "widgets/tinted_frame.h"
#include "widgets/toggle_switch.h"

#include <QCheckBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Shown when a save would grant permissions the signed-in user lacks.
const QString grantRefusal = QStringLiteral("Kamu tidak dapat memberi izin yang tidak kamu miliki");

// Returns a themed card and hands its inner layout back through content, so the caller adds rows
// to it.
QFrame* roleCard(QWidget* parent, QVBoxLayout** content)
{
    auto* card = new QFrame(parent);
    Theme::makeCard(card);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 12, 16, 16);
    layout->setSpacing(10);
    *content = layout;
    return card;
}

} // namespace

// The initializers read _role after it is moved in, which needs _role declared before _isOwner and
// _selected. With no stored permissions _own is empty.
RoleDetailScreen::RoleDetailScreen(Role role, QWidget* parent)
    : Page(role.name, parent), _role(std::move(role)), _isOwner(isOwnerRoleName(_role.name)),
      _own(SignedInState::userPermissions().value_or(QString())),
      _selected(initialSelection(_role.name, _role.permissions))
{
    setObjectName(QStringLiteral("roleDetailScreen"));
    QToolButton* save = addAppBarAction(QString(), QStringLiteral("Simpan"));
    save->setObjectName(QStringLiteral("roleSave"));
    save->setIcon(Icons::icon(QStringLiteral("save"), Theme::onPrimary, 24));
    save->setIconSize(QSize(24, 24));
    // The save icon is disabled while a save runs.
    _saving.onBusyChanged(save, [save](bool busy) { save->setEnabled(!busy); });
    // The save task is started and not awaited; it runs on by itself.
    connect(save, &QToolButton::clicked, this, [this] { _save(); });

    auto* layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    _tabController = new QTabWidget(body());
    _tabController->setObjectName(QStringLiteral("roleTabs"));
    _tabController->addTab(_infoTab(), QStringLiteral("Info Dasar"));
    _tabController->addTab(_permissionTab(), QStringLiteral("Izin Akses"));
    layout->addWidget(_tabController);
    // Run once both tabs exist, so the boxes start ticked from _selected.
    _showSelection();
}

QWidget* RoleDetailScreen::_infoTab()
{
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);

    QVBoxLayout* main = nullptr;
    layout->addWidget(roleCard(content, &main));
    auto* heading = new QLabel(QStringLiteral("Informasi Utama"), content);
    Theme::setTextRole(heading, Theme::TextRole::Subtitle);
    main->addWidget(heading);
    _nameCtrl = new FormField(QStringLiteral("Nama Peran"), content);
    _nameCtrl->setObjectName(QStringLiteral("roleName"));
    _nameCtrl->setText(_role.name);
    // The Owner's name cannot be typed over; _save still refuses the reserved name for other
    // roles.
    _nameCtrl->edit()->setReadOnly(_isOwner);
    main->addWidget(_nameCtrl);
    auto* descriptionLabel = new QLabel(QStringLiteral("Deskripsi"), content);
    Theme::setTextRole(descriptionLabel, Theme::TextRole::Label);
    main->addWidget(descriptionLabel);
    _descCtrl = new QPlainTextEdit(_role.description, content);
    _descCtrl->setObjectName(QStringLiteral("roleDescription"));
    // Three lines high plus 16 for the frame.
    _descCtrl->setFixedHeight(_descCtrl->fontMetrics().lineSpacing() * 3 + 16);
    main->addWidget(_descCtrl);

    QVBoxLayout* status = nullptr;
    layout->addWidget(roleCard(content, &status));
    _isActive = new SwitchRow(QStringLiteral("Status Aktif"), content);
    _isActive->setObjectName(QStringLiteral("roleActive"));
    _isActive->setLine(QStringLiteral("Nonaktifkan jika peran ini tidak digunakan lagi"));
    _isActive->setChecked(_role.isActive);
    // The Owner's status cannot be switched off.
    _isActive->toggle()->setEnabled(!_isOwner);
    status->addWidget(_isActive);
    layout->addStretch(1);
    return scrollAround(content, nullptr);
}

QWidget* RoleDetailScreen::_permissionTab()
{
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(16, 12, 16, 0);
    layout->setSpacing(8);
    // For the Owner _countLabel and _selectAll stay null, which _showSelection checks before using
    // them.
    if (_isOwner) {
        auto* info = new TintedFrame(Theme::info, 8, tab);
        info->setObjectName(QStringLiteral("roleOwnerInfo"));
        auto* infoLayout = new QHBoxLayout(info);
        infoLayout->setContentsMargins(12, 10, 12, 10);
        auto* icon = new QLabel(info);
        icon->setPixmap(Icons::pixmap(QStringLiteral("info"), Theme::info, 20));
        infoLayout->addWidget(icon);
        auto* text = new QLabel(QStringLiteral("Peran Owner memiliki akses penuh (Super Admin)."), info);
        text->setWordWrap(true);
        Theme::setTextColor(text, Theme::info);
        infoLayout->addWidget(text, 1);
        layout->addWidget(info);
    } else {
        auto* bar = new QHBoxLayout;
        _countLabel = new QLabel(tab);
        _countLabel->setObjectName(QStringLiteral("roleSelectedCount"));
        Theme::setTextRole(_countLabel, Theme::TextRole::Subtitle);
        Theme::setTextColor(_countLabel, Theme::primary);
        bar->addWidget(_countLabel, 1);
        _selectAll = new QPushButton(QStringLiteral("Pilih Semua"), tab);
        _selectAll->setObjectName(QStringLiteral("roleSelectAll"));
        Theme::setButtonVariant(_selectAll, Theme::ButtonVariant::Text);
        // Selecting every key would grant what a person without full access does not hold.
        _selectAll->setEnabled(hasFullAccess(_own));
        connect(_selectAll, &QPushButton::clicked, this, [this] { _toggleSelectAll(); });
        bar->addWidget(_selectAll);
        layout->addLayout(bar);
    }

    auto* groups = new QWidget;
    auto* groupsLayout = new QVBoxLayout(groups);
    groupsLayout->setContentsMargins(0, 0, 0, 16);
    groupsLayout->setSpacing(12);
    for (const PermissionGroup& group : PermissionUtils::permissionGroups) {
        QVBoxLayout* card = nullptr;
        groupsLayout->addWidget(roleCard(groups, &card));
        auto* header = new QToolButton(groups);
        header->setObjectName(QStringLiteral("roleGroupHeader"));
        // Doubling & shows it literally instead of making the next letter a mnemonic; the labels
        // at 755 do the same.
        header->setText(QString(group.title).replace(QLatin1Char('&'), QStringLiteral("&&"))); // no mnemonic
        header->setIcon(Icons::icon(QStringLiteral("folder"), Theme::primary, 20));
        header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // Headers start checked, with their keys shown; toggling one hides or shows its keys (see
        // 767).
        header->setCheckable(true);
        header->setChecked(true);
        header->setAutoRaise(true);
        Theme::setTextRole(header, Theme::TextRole::Subtitle);
        card->addWidget(header);
        auto* keys = new QWidget(groups);
        auto* keysLayout = new QVBoxLayout(keys);
        keysLayout->setContentsMargins(8, 0, 0, 0);
        for (const Permission& permission : group.permissions) {
            auto* box = new QCheckBox(QString(permission.label).replace(QLatin1Char('&'), QStringLiteral("&&")), keys);
            box->setObjectName(QStringLiteral("permission_") + permission.key);
            // A box can be changed only on a non-Owner role and only for keys permissionEditable
            // allows with _own.
            box->setEnabled(!_isOwner && permissionEditable(_own, permission.key));
            const QString key = permission.key;
            // Each tick recomputes the whole selection and redraws every box, so rules in
            // selectionAfterTick can tick or untick other keys too.
            connect(box, &QCheckBox::toggled, this, [this, key](bool ticked) {
                _selected = selectionAfterTick(_selected, key, ticked);
                _showSelection();
            });
            keysLayout->addWidget(box);
            // _boxes pairs each key with its box for _showSelection.
            _boxes.emplace_back(permission.key, box);
        }
        card->addWidget(keys);
        connect(header, &QToolButton::toggled, keys, &QWidget::setVisible);
    }
    groupsLayout->addStretch(1);
    layout->addWidget(scrollAround(groups, tab), 1);
    return tab;
}

void RoleDetailScreen::_showSelection()
{
    for (auto& [key, box] : _boxes) {
        // Blocking signals keeps setChecked from firing the toggled handler, which would recompute
        // the selection and redraw again.
        const QSignalBlocker quiet(box);
        box->setChecked(_selected.contains(key));
    }
    if (_countLabel) _countLabel->setText(QString::number(_selected.size()) + QStringLiteral(" Izin Dipilih"));
    if (_selectAll) {
        const bool all = allSelected(_selected);
        _selectAll->setIcon(Icons::icon(all ? QStringLiteral("check_box") : QStringLiteral("check_box_outline_blank"),
                                        Theme::primary, 20));
        _selectAll->setProperty("allSelected", all);
    }
}

void RoleDetailScreen::_toggleSelectAll()
{
    // Checked again here though the button is disabled for these cases.
    if (_isOwner || !hasFullAccess(_own)) return;
    _selected = selectionAfterSelectAll(_selected);
    _showSelection();
}

QCoro::Task<> RoleDetailScreen::_save()
{
    const QString name = _nameCtrl->text();
    // Checks run in order: reserved name, then grants, then a role id, then a save already
    // running; the first two show an error, the last two end silently.
    if (roleNameReserved(name, _role.name)) {
        SnackBar::error(this, QStringLiteral("Nama \"Owner\" khusus untuk peran pemilik"));
        co_return;
    }
    const QString permissions = permissionTextToSave(_isOwner, _selected);
    // The grant check compares against the role's permissions as loaded, so keys it already had
    // are judged apart from new ones.
    if (!grantAllowed(_own, _role.permissions, permissions)) {
        SnackBar::error(this, grantRefusal);
        co_return;
    }
    if (!_role.id) co_return;
    // The busy guard lasts until the coroutine ends, keeping the save icon disabled through the
    // request.
    auto busy = _saving.tryStart();
    if (!busy) co_return;
    Json map = Json::object();
    map["name"] = wireText(name);
    map["description"] = wireText(_descCtrl->toPlainText());
    map["is_active"] = wireFlag(_isActive->isChecked());
    map["permissions"] = wireText(permissions);
    // The page may be closed while the request runs; self turns null then, and nothing below
    // touches it.
    QPointer self(this);
    try {
        co_await ApiService::updateRole(*_role.id, std::move(map));
    } catch (const std::exception& e) {
        // The page stays with its edits; the save icon can be pressed again.
        qWarning().noquote() << "Gagal menyimpan peran:" << errorText(e);
        co_return;
    }
    if (!::isMounted(self)) co_return;
    SnackBar::show(this, QStringLiteral("Perubahan disimpan"));
    // The page closes only after a successful save; a failure leaves it open with the edits.
    close(true);
}
