/*
 * Fills in the `SetupListScreen` hooks for modifiers. Fetch, create, update and delete pass
 * straight to the matching `ApiService` modifier calls, and each record shows as a card with its
 * cost and selling price. One dialog serves both add and edit: `buildForm` creates a name field
 * and two amount fields under fixed object names, and `readForm` finds them again by those names,
 * so the names must match in both places. `readForm` yields the JSON body that the create and
 * update hooks receive.
 */
#include "screens/catalog/modifier_screen.h"

#include "services/api_service.h"
#include "utils/format.h"
#include "widgets/dialogs.h"
#include "widgets/form_field.h"
#include "widgets/theme.h"

#include <QVBoxLayout>

std::optional<double> modifierAmount(const QString& text)
{
    // Blank or whitespace-only text counts as 0. Anything else is left to `parseNumber`, whose
    // lack of a result marks the field as not a number.
    if (text.trimmed().isEmpty()) return 0.0;
    return parseNumber(text);
}

ModifierScreen::ModifierScreen(int userId, QWidget* parent)
    : SetupListScreen(userId,
                      {QStringLiteral("Varian & Tambahan"), QStringLiteral("Kelola ekstra topping"),
                       QStringLiteral("Cari varian..."), QStringLiteral("Varian tidak ditemukan"),
                       QStringLiteral("Tambah Varian")},
                      parent)
{
    setObjectName(QStringLiteral("modifierScreen"));
    // Loading starts from the derived constructor's body, after the base is built, so calls into
    // the virtual hooks reach these overrides.
    startLoading();
}

QCoro::Task<std::vector<Json>> ModifierScreen::fetchRecords()
{
    return ApiService::getModifiers(userId());
}

QCoro::Task<> ModifierScreen::createRecord(Json map)
{
    co_await ApiService::createModifier(std::move(map));
}

QCoro::Task<> ModifierScreen::updateRecord(int id, Json map)
{
    co_await ApiService::updateModifier(id, std::move(map));
}

QCoro::Task<> ModifierScreen::removeRecord(int id)
{
    co_await ApiService::deleteModifier(id);
}

QWidget* ModifierScreen::buildCard(const Json& record)
{
    // The card's single text line shows the stored cost ("Modal") and selling price ("Jual"), each
    // formatted by `formatNumber` after an "Rp " prefix.
    const QString amounts = QStringLiteral("Modal: Rp ") + formatNumber(fieldNumber(record, "cost"))
                            + QStringLiteral(" | Jual: Rp ") + formatNumber(fieldNumber(record, "price"));
    return makeRecordCard(record, {.icon = QStringLiteral("extension"),
                                   .iconColor = Theme::warning,
                                   .title = fieldText(record, "name"),
                                   .lines = {{amounts}}});
}

QString ModifierScreen::formTitle(const Json* record) const
{
    return record ? QStringLiteral("Edit Varian") : QStringLiteral("Tambah Varian");
}

void ModifierScreen::buildForm(AppDialog* dialog, const Json* record)
{
    auto* layout = new QVBoxLayout(dialog->content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* name = new FormField(QStringLiteral("Nama (Ex: Extra Keju)"), dialog->content());
    name->setObjectName(QStringLiteral("modifierName"));
    layout->addWidget(name);
    // Object name and label for each amount field; both fields get the same "Rp " prefix and
    // numeric mode.
    const std::pair<const char*, const char*> amounts[] = {{"modifierCost", "Harga Modal"},
                                                           {"modifierPrice", "Harga Jual"}};
    for (const auto& [objectName, label] : amounts) {
        auto* field = new FormField(QString::fromUtf8(label), dialog->content());
        field->setObjectName(QString::fromLatin1(objectName));
        field->setPrefix(QStringLiteral("Rp "));
        field->setNumeric();
        layout->addWidget(field);
    }
    // When adding, the fields stay empty, which `readForm` reads as 0.
    if (!record) return;
    name->setText(fieldText(*record, "name"));
    // The stored numbers in their plain text form: 2500 stays 2500, 2500.0 stays 2500.0.
    dialog->findChild<FormField*>(QStringLiteral("modifierCost"))->setText(quantityFieldText(*record, "cost"));
    dialog->findChild<FormField*>(QStringLiteral("modifierPrice"))->setText(quantityFieldText(*record, "price"));
}

std::optional<Json> ModifierScreen::readForm(AppDialog* dialog)
{
    const QString name = dialog->findChild<FormField*>(QStringLiteral("modifierName"))->text();
    auto* costField = dialog->findChild<FormField*>(QStringLiteral("modifierCost"));
    auto* priceField = dialog->findChild<FormField*>(QStringLiteral("modifierPrice"));
    const auto cost = modifierAmount(costField->text());
    const auto price = modifierAmount(priceField->text());
    // Gives the text shown under a field: one message for text that is not a number, another for a
    // number past the amount limit, and none for an acceptable amount.
    const auto amountError = [](const std::optional<double>& amount) -> std::optional<QString> {
        if (!amount) return QStringLiteral("Harus berupa angka");
        if (!withinAmountLimit(*amount)) return amountLimitMessage();
        return std::nullopt;
    };
    // Both fields get their result before anything is rejected, so cost and price are marked in
    // the same pass.
    costField->setError(amountError(cost));
    priceField->setError(amountError(price));
    // Only a name of zero length is rejected, and it gets no field message. A bad amount rejects
    // the form even when the name is filled.
    if (name.isEmpty() || amountError(cost) || amountError(price)) return std::nullopt;
    Json map = Json::object();
    // The body holds `user_id`, the name passed through `wireText`, and the two amounts as
    // numbers.
    map["user_id"] = userId();
    map["name"] = wireText(name);
    map["cost"] = *cost;
    map["price"] = *price;
    return map;
}
