/*
 * Manages the account's promotions through the SetupListScreen hooks, each fetch, create, update
 * and remove forwarding to one ApiService call. buildCard shows the value as a percentage or a
 * rupiah amount, and buildForm and readForm share a dialog whose widgets are found again by object
 * name. The type is picked with two radio buttons, and the value field's prefix or suffix follows
 * that choice while the dialog is open.
 */
#include "screens/admin/promo_screen.h"

#include "screens/admin/admin_rules.h"
#include "services/api_service.h"
#include "utils/format.h"
#include "utils/json_value.h"
#include "widgets/dialogs.h"
#include "widgets/form_field.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

bool isPercentPromo(const Json& record)
{
    // Any type text other than promoPercent, including a missing one, counts as a fixed amount on
    // the card.
    return fieldText(record, "type") == promoPercent;
}

void showPromoUnit(FormField* value, bool percent)
{
    // A percentage shows "%" after the number and a fixed amount shows "Rp " before it; each call
    // clears the other unit, so switching back and forth leaves only one.
    value->setPrefix(percent ? QString() : QStringLiteral("Rp "));
    value->setSuffix(percent ? QStringLiteral("%") : QString());
}

} // namespace

PromoScreen::PromoScreen(int userId, QWidget* parent)
    : SetupListScreen(userId,
                      {.title = QStringLiteral("Promo & Diskon"),
                       .subtitle = {},
                       .searchHint = QStringLiteral("Cari promo..."),
                       .emptyText = QString(), // an empty body, no message
                       .addText = QStringLiteral("Tambah Promo"),
                       .addExtended = false},
                      parent)
{
    setObjectName(QStringLiteral("promoScreen"));
    startLoading();
}

QCoro::Task<std::vector<Json>> PromoScreen::fetchRecords()
{
    return ApiService::getPromos(userId());
}

QCoro::Task<> PromoScreen::createRecord(Json map)
{
    co_await ApiService::createPromo(std::move(map));
}

QCoro::Task<> PromoScreen::updateRecord(int id, Json map)
{
    co_await ApiService::updatePromo(id, std::move(map));
}

QCoro::Task<> PromoScreen::removeRecord(int id)
{
    co_await ApiService::deletePromo(id);
}

QWidget* PromoScreen::buildCard(const Json& record)
{
    const bool percent = isPercentPromo(record);
    // A value that fieldNumber cannot give is shown as 0.
    const double value = fieldNumber(record, "value").value_or(0);
    return makeRecordCard(record,
                          {.icon = QStringLiteral("discount"),
                           .iconColor = percent ? Theme::warning : Theme::info,
                           .title = fieldText(record, "name"),
                           .lines = {{percent ? formatQuantity(value) + QStringLiteral("%") : formatRupiah(value)},
                                     {fieldText(record, "description")}},
                           .editColor = Theme::outline});
}

QString PromoScreen::formTitle(const Json* record) const
{
    return record ? QStringLiteral("Edit Promo") : QStringLiteral("Tambah Promo");
}

void PromoScreen::buildForm(AppDialog* dialog, const Json* record)
{
    auto* layout = new QVBoxLayout(dialog->content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* name = new FormField(QStringLiteral("Nama Promo"), dialog->content());
    name->setObjectName(QStringLiteral("promoName"));
    layout->addWidget(name);

    auto* types = new QHBoxLayout;
    // Both radio buttons have the dialog's content widget as parent, so Qt's auto-exclusive radio
    // buttons let only one be checked at a time.
    auto* percent = new QRadioButton(QStringLiteral("Persen (%)"), dialog->content());
    percent->setObjectName(QStringLiteral("promoPercent"));
    auto* amount = new QRadioButton(QStringLiteral("Nominal (Rp)"), dialog->content());
    amount->setObjectName(QStringLiteral("promoAmount"));
    types->addWidget(percent);
    types->addWidget(amount);
    types->addStretch(1);
    layout->addLayout(types);

    auto* value = new FormField(QStringLiteral("Nilai Potongan"), dialog->content());
    value->setObjectName(QStringLiteral("promoValue"));
    value->setNumeric();
    layout->addWidget(value);
    auto* description = new FormField(QStringLiteral("Keterangan"), dialog->content());
    description->setObjectName(QStringLiteral("promoDescription"));
    layout->addWidget(description);

    // A record without a type, like a new one, starts at "percent".
    const bool startsPercent = !record || fieldText(*record, "type").isEmpty() || isPercentPromo(*record);
    (startsPercent ? percent : amount)->setChecked(true);
    // The unit is set by hand once, because the first check happens before the signal below is
    // connected.
    showPromoUnit(value, startsPercent);
    // Only the percent button is connected: the pair is exclusive, so it emits toggled on every
    // change, true when percent is chosen and false when amount is.
    connect(percent, &QRadioButton::toggled, value, [value](bool on) { showPromoUnit(value, on); });
    if (record) {
        name->setText(fieldText(*record, "name"));
        value->setText(quantityFieldText(*record, "value"));
        description->setText(fieldText(*record, "description"));
    }
}

std::optional<Json> PromoScreen::readForm(AppDialog* dialog)
{
    const QString name = dialog->findChild<FormField*>(QStringLiteral("promoName"))->text();
    auto* valueField = dialog->findChild<FormField*>(QStringLiteral("promoValue"));
    // An empty name or value keeps the dialog open without a word.
    if (name.isEmpty() || valueField->text().isEmpty()) return std::nullopt;
    // The radio choice maps to promoPercent or promoAmount, the two type values written to the
    // record.
    const QString type = dialog->findChild<QRadioButton*>(QStringLiteral("promoPercent"))->isChecked() ? promoPercent
                                                                                                       : promoAmount;
    const double value = readPromoValue(valueField->text());
    // promoValueProblem judges the value for the chosen type; any error text it leaves on the
    // field blocks the save and stays visible in the dialog.
    valueField->setError(promoValueProblem(type, value));
    if (!valueField->errorText().isEmpty()) return std::nullopt;
    Json map = Json::object();
    map["user_id"] = userId();
    map["name"] = wireText(name);
    map["type"] = wireText(type);
    // The value goes out as a number, unlike the text fields that pass through wireText.
    map["value"] = value;
    map["description"] = wireText(dialog->findChild<FormField*>(QStringLiteral("promoDescription"))->text());
    return map;
}
