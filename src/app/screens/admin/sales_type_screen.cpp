/*
 * Manages the account's sales types through the SetupListScreen hooks, each fetch, create, update
 * and remove forwarding to one ApiService call. Filter chips set a private chip label that
 * passesFilter reads to keep all records, only active ones or only inactive ones. A card has no
 * edit button; tapping it opens the same dialog used to add a type. buildForm and readForm find
 * that dialog's fields again by object name.
 */
#include "screens/admin/sales_type_screen.h"

#include "screens/admin/admin_rules.h"
#include "services/api_service.h"
#include "utils/json_value.h"
#include "widgets/dialogs.h"
#include "widgets/form_field.h"
#include "widgets/snack_bar.h"
#include "widgets/switch_row.h"
#include "widgets/theme.h"

#include <QVBoxLayout>

namespace {

// Only the number 1 counts as active here; the text "1" and a missing flag do not.
bool salesTypeActive(const Json& record)
{
    const Json* flag = fieldValue(record, "is_active");
    return flag && isNumberOne(*flag);
}

} // namespace

SalesTypeScreen::SalesTypeScreen(int userId, QWidget* parent)
    : SetupListScreen(userId,
                      {.title = QStringLiteral("Jenis Penjualan"),
                       .subtitle = {},
                       .searchHint = QStringLiteral("Cari jenis penjualan..."),
                       .emptyText = QStringLiteral("Tidak ada data"),
                       .addText = QStringLiteral("Tambah Jenis Baru"),
                       .addExtended = false},
                      parent)
{
    setObjectName(QStringLiteral("salesTypeScreen"));
    // The chip texts here must match the ones compared in passesFilter; the callback only stores
    // the chosen label.
    addFilterChips({QStringLiteral("Semua"), QStringLiteral("Aktif"), QStringLiteral("Non-Aktif")},
                   QStringLiteral("salesTypeChips"), [this](const QString& chip) { _chip = chip; });
    startLoading();
}

QCoro::Task<std::vector<Json>> SalesTypeScreen::fetchRecords()
{
    return ApiService::getSalesTypes(userId());
}

QCoro::Task<> SalesTypeScreen::createRecord(Json map)
{
    co_await ApiService::createSalesType(std::move(map));
}

QCoro::Task<> SalesTypeScreen::updateRecord(int id, Json map)
{
    co_await ApiService::updateSalesType(id, std::move(map));
}

QCoro::Task<> SalesTypeScreen::removeRecord(int id)
{
    co_await ApiService::deleteSalesType(id);
}

bool SalesTypeScreen::passesFilter(const Json& record) const
{
    if (_chip == QLatin1String("Aktif")) return salesTypeActive(record);
    if (_chip == QLatin1String("Non-Aktif")) return !salesTypeActive(record);
    // "Semua" and any label not matched above keep every record.
    return true;
}

QWidget* SalesTypeScreen::buildCard(const Json& record)
{
    const bool active = salesTypeActive(record);
    // The factor as stored: 1 reads "1", 1.0 reads "1.0".
    const QString status = QStringLiteral("<span style=\"color:%1\">%2</span>")
                               .arg(Theme::cssColor(active ? Theme::primary : Theme::error),
                                    active ? QStringLiteral("Aktif") : QStringLiteral("Non-Aktif"));
    // With editButton off and tapOpensForm on, a tap on the card is the way to edit. The factor
    // text is HTML-escaped because the same line carries the status markup.
    return makeRecordCard(
        record,
        {.icon = QStringLiteral("local_offer"),
         .iconColor = active ? Theme::primary : Theme::outline,
         .badge = true,
         .title = fieldText(record, "name"),
         .lines = {{QStringLiteral("Faktor: %1x • ").arg(fieldText(record, "price_factor").toHtmlEscaped()) + status}},
         .editButton = false,
         .tapOpensForm = true});
}

QString SalesTypeScreen::formTitle(const Json* record) const
{
    return record ? QStringLiteral("Edit Jenis Penjualan") : QStringLiteral("Tambah Jenis Baru");
}

void SalesTypeScreen::buildForm(AppDialog* dialog, const Json* record)
{
    auto* layout = new QVBoxLayout(dialog->content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* name = new FormField(QStringLiteral("Nama (Contoh: GoFood, Dine In)"), dialog->content());
    name->setObjectName(QStringLiteral("salesTypeName"));
    auto* factor = new FormField(QStringLiteral("Faktor Harga (Contoh: 1.1)"), dialog->content());
    factor->setObjectName(QStringLiteral("salesTypeFactor"));
    factor->setHelperText(QStringLiteral("1.0 = Harga Normal, 1.2 = Naik 20%"));
    factor->setNumeric();
    // A new type starts with factor 1.0 and switched on; an existing record overwrites all three
    // fields below.
    factor->setText(QStringLiteral("1.0"));
    auto* active = new SwitchRow(QStringLiteral("Status Aktif"), dialog->content());
    active->setObjectName(QStringLiteral("salesTypeActive"));
    active->setChecked(true);
    if (record) {
        name->setText(fieldText(*record, "name"));
        factor->setText(fieldText(*record, "price_factor"));
        active->setChecked(salesTypeActive(*record));
    }
    layout->addWidget(name);
    layout->addWidget(factor);
    layout->addWidget(active);
}

std::optional<Json> SalesTypeScreen::readForm(AppDialog* dialog)
{
    const QString name = dialog->findChild<FormField*>(QStringLiteral("salesTypeName"))->text();
    auto* factorField = dialog->findChild<FormField*>(QStringLiteral("salesTypeFactor"));
    // Either field empty stops the save with one shared message.
    if (name.isEmpty() || factorField->text().isEmpty()) {
        SnackBar::error(this, QStringLiteral("Data tidak boleh kosong"));
        return std::nullopt;
    }
    const double factor = readSalesFactor(factorField->text());
    // salesFactorProblem checks the parsed factor; any error text it leaves on the field stops the
    // save and stays shown under it.
    factorField->setError(salesFactorProblem(factor));
    if (!factorField->errorText().isEmpty()) return std::nullopt;
    Json map = Json::object();
    map["user_id"] = userId();
    map["name"] = wireText(name);
    // The factor is sent as the parsed number, not as the typed text.
    map["price_factor"] = factor;
    map["is_active"] = wireFlag(dialog->findChild<SwitchRow*>(QStringLiteral("salesTypeActive"))->isChecked());
    return map;
}

void SalesTypeScreen::saveSucceeded(bool created)
{
    // Unlike the delete message, this one tells an add from an edit.
    SnackBar::show(this, created ? QStringLiteral("Berhasil ditambahkan") : QStringLiteral("Berhasil diperbarui"));
}

std::optional<SetupListScreen::DeleteConfirmation> SalesTypeScreen::deleteConfirmation(const Json& record) const
{
    // The record's name is placed between double quotes in the question.
    return DeleteConfirmation{QStringLiteral("Hapus Item"),
                              QStringLiteral("Yakin ingin menghapus \"%1\"?").arg(fieldText(record, "name"))};
}

void SalesTypeScreen::deleteSucceeded()
{
    SnackBar::show(this, QStringLiteral("Item berhasil dihapus"));
}
