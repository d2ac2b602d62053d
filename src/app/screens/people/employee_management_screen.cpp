/*
 * Supplies a SetupListScreen with employees: fetching employees with the roles, filtering by an
 * active-status chip, a card per employee with an edit and delete menu, and the add or edit form.
 * Permission checks combine the signed-in permission string _own with the loaded _roles, and run
 * in the card menu, on delete and again when the form is read. buildForm records the edited record
 * in _editing, and readForm finds that dialog's fields by object name, so it depends on buildForm
 * having built the same dialog. The create, update and remove hooks send the JSON body to
 * ApiService.
 */
#include "screens/people/employee_management_screen.h"

#include "models/employee.h"
#include "screens/people/staff_rules.h"
#include "services/api_service.h"
#include "utils/json_value.h"
#include "utils/signed_in_state.h"
#include "widgets/card_list.h"
#include "widgets/dialogs.h"
#include "widgets/form_field.h"
#include "widgets/icons.h"
#include "widgets/snack_bar.h"
#include "widgets/switch_row.h"
#include "widgets/theme.h"
#include "widgets/toggle_switch.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A 44-pixel primary-coloured circle drawn at double resolution, with the letter centred in title
// font.
QPixmap employeeAvatar(const QString& letter)
{
    const int size = 44;
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::primary);
    painter.drawEllipse(QRectF(0, 0, size, size));
    painter.setPen(Theme::onPrimary);
    painter.setFont(Theme::font(Theme::TextRole::Title));
    painter.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, letter);
    return pixmap;
}

void showPinCount(FormField* pin)
{
    // Shows how many digits are typed, for example "2/4".
    pin->setSuffix(QStringLiteral("%1/4").arg(pin->text().size()));
}

const QString employeeGrantRefusal = QStringLiteral("Kamu tidak dapat memberi izin yang tidak kamu miliki");

} // namespace

EmployeeManagementScreen::EmployeeManagementScreen(int userId, QWidget* parent)
    : SetupListScreen(userId,
                      {.title = QStringLiteral("Manajemen Karyawan"),
                       .subtitle = {},
                       .searchHint = QStringLiteral("Cari karyawan..."),
                       .emptyText = QStringLiteral("Tidak ada karyawan ditemukan"),
                       .addText = QStringLiteral("Tambah Karyawan"),
                       .addExtended = false},
                      parent),
      _own(SignedInState::userPermissions().value_or(QString()))
{
    setObjectName(QStringLiteral("employeeManagementScreen"));
    // The chip label itself is stored in _status and later compared by statusPasses.
    addFilterChips({QStringLiteral("Semua"), QStringLiteral("Aktif"), QStringLiteral("Tidak Aktif")},
                   QStringLiteral("employeeChips"), [this](const QString& chip) { _status = chip; });
    startLoading();
}

QCoro::Task<std::vector<Json>> EmployeeManagementScreen::fetchRecords()
{
    // Numbers each fetch, so only the newest one replaces _roles.
    const int fetch = ++_fetches;
    QPointer self(this);
    // Employees, then roles, fetched one after the other; either failing fails the load.
    std::vector<Json> employees = co_await ApiService::getEmployees(userId());
    const std::vector<Json> roleRows = co_await ApiService::getRoles(userId());
    // A row that does not read fails the whole load, which keeps both lists from before.
    for (const Json& row : employees) Employee::fromMap(row);
    std::vector<Role> roles;
    for (const Json& row : roleRows) roles.push_back(Role::fromMap(row));
    // Roles are stored only if the screen still exists and no newer fetch started; the employee
    // rows return either way.
    if (self && fetch == _fetches) _roles = std::move(roles);
    co_return employees;
}

QCoro::Task<> EmployeeManagementScreen::createRecord(Json map)
{
    co_await ApiService::createEmployee(std::move(map));
}

QCoro::Task<> EmployeeManagementScreen::updateRecord(int id, Json map)
{
    co_await ApiService::updateEmployee(id, std::move(map));
}

QCoro::Task<> EmployeeManagementScreen::removeRecord(int id)
{
    co_await ApiService::deleteEmployee(id);
}

bool EmployeeManagementScreen::passesFilter(const Json& record) const
{
    const Json* flag = fieldValue(record, "is_active");
    // A missing is_active field counts as inactive; the record is active only when isNumberOne
    // holds for the flag.
    return statusPasses(_status, flag && isNumberOne(*flag));
}

QWidget* EmployeeManagementScreen::buildCard(const Json& record)
{
    const Employee employee = Employee::fromMap(record);
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("employeeCard"));
    Theme::makeCard(card);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 8, 12);
    row->setSpacing(16);
    auto* avatar = new QLabel(card);
    avatar->setPixmap(employeeAvatar(avatarLetter(employee.name)));
    row->addWidget(avatar, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new QLabel(employee.name, card);
    name->setObjectName(QStringLiteral("setupCardTitle"));
    Theme::setTextRole(name, Theme::TextRole::Subtitle);
    texts->addWidget(name);
    auto* role = new QLabel(employee.roleName.value_or(QStringLiteral("Tidak ada Peran")), card);
    role->setObjectName(QStringLiteral("employeeRole"));
    Theme::setTextRole(role, Theme::TextRole::Label);
    Theme::setTextColor(role, Theme::onSurfaceVariant);
    texts->addWidget(role);
    // A set PIN shows as four dots, never its digits.
    const bool hasPin = employee.pin && !employee.pin->isEmpty();
    auto* pin = new QLabel(hasPin ? QStringLiteral("PIN: ••••") : QStringLiteral("PIN: Belum diset"), card);
    pin->setObjectName(QStringLiteral("employeePin"));
    Theme::setTextRole(pin, Theme::TextRole::Label);
    Theme::setTextColor(pin, hasPin ? Theme::primary : Theme::warning);
    texts->addWidget(pin);
    row->addLayout(texts, 1);

    auto* more = makeIconButton(QStringLiteral("more_vert"), Theme::onSurfaceVariant, QStringLiteral("Lainnya"),
                                QStringLiteral("employeeMenu"), card);
    auto* menu = new QMenu(more);
    QAction* edit = menu->addAction(Icons::icon(QStringLiteral("edit"), Theme::info, 20), QStringLiteral("Edit & PIN"));
    edit->setObjectName(QStringLiteral("employeeEdit"));
    // Someone without full access cannot open the Owner or anyone who holds more than they do.
    edit->setEnabled(employeeEditable(employee, _roles, _own));
    // The record is captured by value, so the form opens on this card's data.
    connect(edit, &QAction::triggered, this, [this, record] { _showEmployeeDialog(record); });
    // The Owner's card has no delete action at all; other cards get one enabled by
    // employeeDeletable.
    if (!isOwnerEmployee(employee)) {
        QAction* remove = menu->addAction(Icons::icon(QStringLiteral("delete"), Theme::error, 20),
                                          QStringLiteral("Hapus"));
        remove->setObjectName(QStringLiteral("employeeDelete"));
        remove->setEnabled(employeeDeletable(employee, _roles, _own));
        connect(remove, &QAction::triggered, this, [this, record] { _deleteEmployee(record); });
    }
    setButtonMenu(more, menu);
    row->addWidget(more, 0, Qt::AlignVCenter);
    return card;
}

QCoro::Task<> EmployeeManagementScreen::_showEmployeeDialog(std::optional<Json> emp)
{
    co_await showFormDialog(std::move(emp));
}

QCoro::Task<> EmployeeManagementScreen::_deleteEmployee(Json emp)
{
    // The card menu's checks are repeated here, so this path refuses on its own before the base
    // class deletes.
    if (isOwnerEmployee(Employee::fromMap(emp))) {
        SnackBar::error(this, QStringLiteral("Akun Owner tidak dapat dihapus."));
        co_return;
    }
    if (!employeeDeletable(Employee::fromMap(emp), _roles, _own)) {
        SnackBar::warning(this, QStringLiteral("Kamu tidak memiliki izin untuk menghapus karyawan ini"));
        co_return;
    }
    co_await deleteRecord(std::move(emp));
}

QString EmployeeManagementScreen::formTitle(const Json* record) const
{
    return record ? QStringLiteral("Edit Karyawan") : QStringLiteral("Tambah Karyawan");
}

void EmployeeManagementScreen::buildForm(AppDialog* dialog, const Json* record)
{
    // Kept for readForm, which checks edit rights and the previous role against it.
    _editing = record ? std::optional(*record) : std::nullopt;
    const std::optional<Employee> employee = record ? std::optional(Employee::fromMap(*record)) : std::nullopt;
    const bool owner = employee && isOwnerEmployee(*employee);

    auto* layout = new QVBoxLayout(dialog->content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* name = new FormField(QStringLiteral("Nama Lengkap"), dialog->content());
    name->setObjectName(QStringLiteral("employeeName"));
    auto* email = new FormField(QStringLiteral("Email (Opsional)"), dialog->content());
    email->setObjectName(QStringLiteral("employeeEmail"));
    layout->addWidget(name);
    layout->addWidget(email);

    auto* roleLabel = new QLabel(QStringLiteral("Peran / Jabatan"), dialog->content());
    Theme::setTextRole(roleLabel, Theme::TextRole::Label);
    layout->addWidget(roleLabel);
    auto* role = new QComboBox(dialog->content());
    role->setObjectName(QStringLiteral("employeeRoleBox"));
    // Only roles offered under the signed-in permissions are listed; a role without an id gets -1
    // as its data.
    for (const Role& offered : rolesOffered(_roles, _own)) role->addItem(offered.name, offered.id.value_or(-1));
    // Nothing is preselected, so a new employee starts with no role.
    role->setCurrentIndex(-1);
    layout->addWidget(role);

    auto* pin = new FormField(QStringLiteral("PIN Masuk (4 Angka)"), dialog->content());
    pin->setObjectName(QStringLiteral("employeePinField"));
    pin->setHelperText(QStringLiteral("Kosongkan jika belum ingin set PIN"));
    pin->setNumeric();
    // Masked as on the card; the keypad signs in with four ASCII digits and nothing else.
    pin->edit()->setEchoMode(QLineEdit::Password);
    pin->edit()->setMaxLength(4);
    // Accepts zero to four ASCII digits, so the field may stay empty.
    pin->edit()->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), pin));
    connect(pin->edit(), &QLineEdit::textChanged, pin, [pin] { showPinCount(pin); });
    layout->addWidget(pin);

    auto* active = new SwitchRow(QStringLiteral("Status Aktif"), dialog->content());
    active->setObjectName(QStringLiteral("employeeActive"));
    // A new employee starts active.
    active->setChecked(true);
    layout->addWidget(active);

    if (employee) {
        name->setText(employee->name);
        email->setText(employee->email.value_or(QString()));
        pin->setText(employee->pin.value_or(QString()));
        active->setChecked(employee->isActive);
        // The Owner's role id is resolved from the loaded roles rather than taken from the record.
        const std::optional<int> roleId = owner ? ownerEmployeeRoleId(*employee, _roles) : employee->roleId;
        // findData gives -1 for a role not offered, leaving the box empty.
        if (roleId) role->setCurrentIndex(role->findData(*roleId));
    }
    // The Owner's role and active status are locked.
    role->setEnabled(!owner);
    active->toggle()->setEnabled(!owner);
    // Shows the count for the loaded PIN, for example "0/4" when none is set.
    showPinCount(pin);
}

std::optional<Json> EmployeeManagementScreen::readForm(AppDialog* dialog)
{
    const std::optional<Employee> employee = _editing ? std::optional(Employee::fromMap(*_editing)) : std::nullopt;
    // Edit rights are checked again on save, in case the roles or record changed.
    if (employee && !employeeEditable(*employee, _roles, _own)) {
        SnackBar::error(this, employeeGrantRefusal);
        return std::nullopt;
    }
    auto* pinField = dialog->findChild<FormField*>(QStringLiteral("employeePinField"));
    const QString pin = pinField->text();
    // A refused PIN shows its reason on the field and keeps the dialog's input.
    if (!pinAcceptable(pin)) {
        pinField->setError(pinRefusal);
        return std::nullopt;
    }
    // Clears an error left from an earlier attempt.
    pinField->setError(std::nullopt);

    auto* role = dialog->findChild<QComboBox*>(QStringLiteral("employeeRoleBox"));
    std::optional<int> roleId;
    // The Owner keeps the resolved owner role; otherwise the chosen role, else the previous one.
    if (employee && isOwnerEmployee(*employee)) roleId = ownerEmployeeRoleId(*employee, _roles);
    else if (role->currentIndex() >= 0) roleId = role->currentData().toInt();
    else if (employee) roleId = employee->roleId; // a role no longer loaded stays as it was
    // The new role is checked against the previous one, so a grant beyond the user's own
    // permissions is refused.
    if (!roleAssignable(_roles, _own, roleId, employee ? employee->roleId : std::nullopt)) {
        SnackBar::error(this, employeeGrantRefusal);
        return std::nullopt;
    }

    EmployeeForm form{
        .name = dialog->findChild<FormField*>(QStringLiteral("employeeName"))->text(),
        .email = dialog->findChild<FormField*>(QStringLiteral("employeeEmail"))->text(),
        .roleId = roleId,
        .pin = pin,
        .active = dialog->findChild<SwitchRow*>(QStringLiteral("employeeActive"))->isChecked(),
    };
    // Builds the request body for the signed-in user from the form's values.
    return employeeBody(userId(), form);
}
