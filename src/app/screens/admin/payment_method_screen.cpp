/*
 * Lists, adds, edits and deletes the account's payment methods by filling in the hooks of
 * SetupListScreen. The fetch, create, update and remove hooks each forward to one ApiService call.
 * buildCard draws one record, while buildForm and readForm share a dialog whose widgets they find
 * again by object name. An active flag counts only when it is the number 1, and both the card and
 * the form's switch follow that rule.
 */
#include "screens/admin/payment_method_screen.h"

#include "services/api_service.h"
#include "utils/json_value.h"
#include "widgets/dialogs.h"
#include "widgets/form_field.h"
#include "widgets/snack_bar.h"
#include "widgets/switch_row.h"
#include "widgets/theme.h"
#include "widgets/toggle_switch.h"

#include <QVBoxLayout>

namespace {

// Only the number 1 counts as active here; the text "1" does not.
bool methodActive(const Json& record)
{
    // A record without an is_active field gives a null pointer here and reads as inactive.
    const Json* flag = fieldValue(record, "is_active");
    return flag && isNumberOne(*flag);
}

void showMethodSwitchLine(SwitchRow* row, bool on)
{
    // The line under the switch tells whether the cashier will see the method.
    row->setLine(on ? QStringLiteral("Akan muncul di Kasir") : QStringLiteral("Disembunyikan di Kasir"));
}

} // namespace

PaymentMethodScreen::PaymentMethodScreen(int userId, QWidget* parent)
    : SetupListScreen(userId,
                      {.title = QStringLiteral("Metode Pembayaran"),
                       .subtitle = {},
                       .searchHint = QStringLiteral("Cari metode..."),
                       .emptyText = QStringLiteral("Belum ada metode pembayaran."),
                       .addText = QStringLiteral("Tambah Metode"),
                       .addExtended = false},
                      parent)
{
    setObjectName(QStringLiteral("paymentMethodScreen"));
    startLoading();
}

QCoro::Task<std::vector<Json>> PaymentMethodScreen::fetchRecords()
{
    return ApiService::getPaymentMethods(userId());
}

QCoro::Task<> PaymentMethodScreen::createRecord(Json map)
{
    co_await ApiService::createPaymentMethod(std::move(map));
}

QCoro::Task<> PaymentMethodScreen::updateRecord(int id, Json map)
{
    co_await ApiService::updatePaymentMethod(id, std::move(map));
}

QCoro::Task<> PaymentMethodScreen::removeRecord(int id)
{
    co_await ApiService::deletePaymentMethod(id);
}

QWidget* PaymentMethodScreen::buildCard(const Json& record)
{
    // An active method gets the payment icon in the primary colour and the active status line; any
    // other flag value gets the money_off icon, the outline colour and the hidden status line.
    const bool active = methodActive(record);
    return makeRecordCard(record,
                          {.icon = active ? QStringLiteral("payment") : QStringLiteral("money_off"),
                           .iconColor = active ? Theme::primary : Theme::outline,
                           .badge = true,
                           .title = fieldText(record, "name"),
                           .lines = {active ? CardLine{QStringLiteral("Aktif (Tampil di Kasir)"), Theme::primary}
                                            : CardLine{QStringLiteral("Non-Aktif (Sembunyi)"), Theme::outline}}});
}

QString PaymentMethodScreen::formTitle(const Json* record) const
{
    return record ? QStringLiteral("Edit Metode") : QStringLiteral("Tambah Metode");
}

void PaymentMethodScreen::buildForm(AppDialog* dialog, const Json* record)
{
    auto* layout = new QVBoxLayout(dialog->content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* name = new FormField(QStringLiteral("Nama Metode"), dialog->content());
    name->setObjectName(QStringLiteral("methodName"));
    name->setHint(QStringLiteral("Contoh: OVO, GoPay, QRIS"));
    auto* active = new SwitchRow(QStringLiteral("Status Aktif"), dialog->content());
    active->setObjectName(QStringLiteral("methodActive"));
    // A new method starts switched on; an existing one shows its stored flag.
    active->setChecked(!record || methodActive(*record));
    showMethodSwitchLine(active, active->isChecked());
    // The row is the connection's context, so the line keeps following the switch as it is
    // flipped, and the link ends when the row is destroyed.
    connect(active->toggle(), &ToggleSwitch::toggled, active, [active](bool on) { showMethodSwitchLine(active, on); });
    if (record) name->setText(fieldText(*record, "name"));
    layout->addWidget(name);
    layout->addWidget(active);
}

std::optional<Json> PaymentMethodScreen::readForm(AppDialog* dialog)
{
    // The object names set in buildForm must match these lookups, since findChild returns null
    // when no child has the name. The name is trimmed, so one made only of spaces counts as empty.
    const QString name = dialog->findChild<FormField*>(QStringLiteral("methodName"))->text().trimmed();
    if (name.isEmpty()) {
        SnackBar::error(this, QStringLiteral("Nama tidak boleh kosong"));
        return std::nullopt;
    }
    Json map = Json::object();
    map["user_id"] = userId();
    map["name"] = wireText(name);
    map["is_active"] = wireFlag(dialog->findChild<SwitchRow*>(QStringLiteral("methodActive"))->isChecked());
    return map;
}

void PaymentMethodScreen::saveSucceeded(bool)
{
    // The created flag is ignored, so adding and editing show the same message.
    SnackBar::show(this, QStringLiteral("Berhasil disimpan"));
}

std::optional<SetupListScreen::DeleteConfirmation> PaymentMethodScreen::deleteConfirmation(const Json& record) const
{
    // The record's name is placed between single quotes in the question.
    return DeleteConfirmation{QStringLiteral("Hapus Metode"),
                              QStringLiteral("Yakin ingin menghapus '%1'?").arg(fieldText(record, "name"))};
}
