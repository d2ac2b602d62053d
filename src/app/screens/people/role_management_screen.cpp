/*
 * Supplies the role list's hooks to the shared set-up list screen: records come from the
 * ApiService role calls, cards show each role's name, status badge and description, and the add
 * dialog's fields are read back into a create map. The signed-in person's permission text is
 * captured once in _own and used both to disable the card menu's delete action and to re-check a
 * delete before it is handed to deleteRecord. Tapping a card awaits the role editor on the page
 * stack and then reloads the list. The chip text stored in _status is what passesFilter compares
 * against.
 */
#include "screens/people/role_management_screen.h"

#include "models/role.h"
#include "screens/people/role_detail_screen.h"
#include "screens/people/staff_rules.h"
#include "services/api_service.h"
#include "utils/json_value.h"
#include "utils/signed_in_state.h"
#include "utils/time_text.h"
#include "widgets/card_list.h"
#include "widgets/dialogs.h"
#include "widgets/form_field.h"
#include "widgets/icons.h"
#include "widgets/snack_bar.h"
#include "widgets/switch_row.h"
#include "widgets/tap_frame.h"
#include "widgets/theme.h"
#include "widgets/tinted_frame.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// An active role gets the primary colour for both tint and text, an inactive one the outline tint
// with onSurfaceVariant text, so the two states differ in colour as well as wording.
QWidget* roleStatusBadge(bool active, QWidget* parent)
{
    const QColor color = active ? Theme::primary : Theme::outline;
    auto* badge = new TintedFrame(color, 8, parent, active ? 40 : 50);
    auto* layout = new QHBoxLayout(badge);
    layout->setContentsMargins(8, 2, 8, 2);
    auto* text = new QLabel(active ? QStringLiteral("Aktif") : QStringLiteral("Nonaktif"), badge);
    text->setObjectName(QStringLiteral("roleStatusBadge"));
    Theme::setTextRole(text, Theme::TextRole::Badge);
    Theme::setTextColor(text, active ? Theme::primary : Theme::onSurfaceVariant);
    layout->addWidget(text);
    return badge;
}

} // namespace

// _own is read only here and is const, so a change to the signed-in permissions is not seen until
// the screen is built again; with no stored permissions it is the empty text, which is not "ALL"
// and so never takes the full-access paths.
RoleManagementScreen::RoleManagementScreen(int userId, QWidget* parent)
    : SetupListScreen(userId,
                      {.title = QStringLiteral("Kelola Peran"),
                       .subtitle = {},
                       .searchHint = QStringLiteral("Cari peran..."),
                       .emptyText = QStringLiteral("Belum ada peran."),
                       .addText = QStringLiteral("Tambah Peran"),
                       .addExtended = true},
                      parent),
      _own(SignedInState::userPermissions().value_or(QString()))
{
    setObjectName(QStringLiteral("roleManagementScreen"));
    // The chip callback only stores the chip text; statusPasses treats "Semua" and any text it
    // does not know as letting every role through.
    addFilterChips({QStringLiteral("Semua"), QStringLiteral("Aktif"), QStringLiteral("Tidak Aktif")},
                   QStringLiteral("roleChips"), [this](const QString& chip) { _status = chip; });
    // Loading starts only after the chips are installed, so the first filter pass already reads a
    // valid _status.
    startLoading();
}

QCoro::Task<std::vector<Json>> RoleManagementScreen::fetchRecords()
{
    std::vector<Json> rows = co_await ApiService::getRoles(userId());
    // A row that is not a role fails the whole load, which keeps the list from before.
    for (const Json& row : rows) Role::fromMap(row);
    co_return rows;
}

QCoro::Task<> RoleManagementScreen::createRecord(Json map)
{
    co_await ApiService::createRole(std::move(map));
}

QCoro::Task<> RoleManagementScreen::updateRecord(int id, Json map)
{
    co_await ApiService::updateRole(id, std::move(map));
}

QCoro::Task<> RoleManagementScreen::removeRecord(int id)
{
    co_await ApiService::deleteRole(id);
}

bool RoleManagementScreen::passesFilter(const Json& record) const
{
    // A record without is_active, or whose flag is not the number one, counts as inactive: with
    // is_active 0 or missing it is hidden under "Aktif" and shown under "Tidak Aktif".
    const Json* flag = fieldValue(record, "is_active");
    return statusPasses(_status, flag && isNumberOne(*flag));
}

QWidget* RoleManagementScreen::buildCard(const Json& record)
{
    const Role role = Role::fromMap(record);
    // The card keeps the raw record by value, so both the tap and the delete action work from the
    // JSON as loaded rather than from the parsed Role.
    auto* card = new TapFrame([this, record] { _openRole(record); }, nullptr);
    card->setObjectName(QStringLiteral("roleCard"));
    Theme::makeCard(card);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 8, 12);
    row->setSpacing(16);
    auto* icon = new QLabel(card);
    icon->setPixmap(Icons::pixmap(QStringLiteral("shield"), Theme::primary, 28));
    row->addWidget(icon, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto* name = new QLabel(role.name, card);
    name->setObjectName(QStringLiteral("setupCardTitle"));
    Theme::setTextRole(name, Theme::TextRole::Subtitle);
    titleRow->addWidget(name);
    titleRow->addWidget(roleStatusBadge(role.isActive, card));
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    auto* description = new QLabel(role.description, card);
    description->setObjectName(QStringLiteral("setupCardLine"));
    description->setWordWrap(true);
    Theme::setTextRole(description, Theme::TextRole::Label);
    Theme::setTextColor(description, Theme::onSurfaceVariant);
    // With a line spacing of 17 px the cap is 17 * 2 + 2 = 36 px; longer descriptions are cut off
    // instead of making the card taller.
    description->setMaximumHeight(description->fontMetrics().lineSpacing() * 2 + 2); // two lines at most
    texts->addWidget(description);
    row->addLayout(texts, 1);

    // The Owner role gets no menu at all, so its card offers no delete; _deleteRole still repeats
    // the Owner check for callers that do not come from a card.
    if (!isOwnerRoleName(role.name)) {
        auto* more = makeIconButton(QStringLiteral("more_vert"), Theme::onSurfaceVariant, QStringLiteral("Lainnya"),
                                    QStringLiteral("roleMenu"), card);
        auto* menu = new QMenu(more);
        QAction* remove = menu->addAction(Icons::icon(QStringLiteral("delete"), Theme::error, 20),
                                          QStringLiteral("Hapus"));
        remove->setObjectName(QStringLiteral("roleDelete"));
        // The action stays visible but disabled when roleDeletable refuses, that is when the role
        // holds "ALL" or a key missing from _own and the person lacks full access.
        remove->setEnabled(roleDeletable(role, _own));
        connect(remove, &QAction::triggered, this, [this, record] { _deleteRole(record); });
        setButtonMenu(more, menu);
        row->addWidget(more, 0, Qt::AlignVCenter);
    }
    return card;
}

QCoro::Task<> RoleManagementScreen::_openRole(Json record)
{
    PageStack* stack = PageStack::of(this);
    // Without a page stack among its ancestors a tap does nothing.
    if (!stack) co_return;
    QPointer self(this);
    // Whatever the editor returns, the list loads again when it closes.
    co_await stack->open<RoleDetailScreen>(Role::fromMap(record));
    // The QPointer covers the screen being destroyed while the editor was open; reload runs only
    // if it is still mounted.
    if (::isMounted(self)) reload();
}

QCoro::Task<> RoleManagementScreen::_deleteRole(Json record)
{
    // The Owner check comes first and reads the raw name field, so the Owner role gets its own
    // error rather than the permission warning.
    if (isOwnerRoleName(fieldText(record, "name"))) {
        SnackBar::error(this, QStringLiteral("Peran Owner tidak dapat dihapus."));
        co_return;
    }
    if (!roleDeletable(Role::fromMap(record), _own)) {
        SnackBar::warning(this, QStringLiteral("Kamu tidak memiliki izin untuk menghapus peran ini"));
        co_return;
    }
    co_await deleteRecord(std::move(record));
}

// The title never depends on the record: this dialog only adds roles, and existing ones are edited
// in the role editor.
QString RoleManagementScreen::formTitle(const Json*) const
{
    return QStringLiteral("Tambah Peran Baru");
}

void RoleManagementScreen::buildForm(AppDialog* dialog, const Json*)
{
    auto* layout = new QVBoxLayout(dialog->content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* name = new FormField(QStringLiteral("Nama Peran"), dialog->content());
    name->setObjectName(QStringLiteral("roleNewName"));
    name->setHint(QStringLiteral("Contoh: Kasir"));
    auto* description = new FormField(QStringLiteral("Deskripsi"), dialog->content());
    description->setObjectName(QStringLiteral("roleNewDescription"));
    description->setHint(QStringLiteral("Deskripsi singkat"));
    auto* active = new SwitchRow(QStringLiteral("Status Aktif"), dialog->content());
    active->setObjectName(QStringLiteral("roleNewActive"));
    active->setChecked(true);
    layout->addWidget(name);
    layout->addWidget(description);
    layout->addWidget(active);
}

std::optional<Json> RoleManagementScreen::readForm(AppDialog* dialog)
{
    // These lookups rely on the object names set in buildForm; both sides must change together.
    const QString name = dialog->findChild<FormField*>(QStringLiteral("roleNewName"))->text();
    // An empty name keeps the dialog open without a word; blanks alone pass, as typed.
    if (name.isEmpty()) return std::nullopt;
    // Passing no stored name treats this as a new role, so any case or padding of the owner's name
    // is refused, for example " OWNER ".
    if (roleNameReserved(name, std::nullopt)) {
        SnackBar::error(this, QStringLiteral("Nama \"Owner\" khusus untuk peran pemilik"));
        return std::nullopt;
    }
    Json map = Json::object();
    map["user_id"] = userId();
    map["name"] = wireText(name);
    map["description"] = wireText(dialog->findChild<FormField*>(QStringLiteral("roleNewDescription"))->text());
    // A new role starts with the empty permission text, which initialSelection turns into no
    // ticked keys.
    map["permissions"] = "";
    map["is_active"] = wireFlag(dialog->findChild<SwitchRow*>(QStringLiteral("roleNewActive"))->isChecked());
    // created_at is the local current time in toTimeText's format.
    map["created_at"] = wireText(toTimeText(QDateTime::currentDateTime()));
    return map;
}
