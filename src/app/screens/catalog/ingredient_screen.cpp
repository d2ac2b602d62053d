/*
 * Puts the account's ingredients into the shared setup list. fetchRecords turns each Ingredient
 * from the API into a Json row with toMap, and the card and form read that row's "name", "price"
 * and "unit". readForm checks the fields and returns a map, and createRecord and updateRecord
 * rebuild an Ingredient from it with ingredientFrom before sending it. The price goes into the
 * field as text through ingredientPriceText and comes back as a number through parseNumber. The
 * remaining hooks report load, save and delete results with SnackBar and supply the delete
 * question.
 */
#include "screens/catalog/ingredient_screen.h"

#include "services/api_service.h"
#include "utils/format.h"
#include "widgets/dialogs.h"
#include "widgets/form_field.h"
#include "widgets/icons.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Turns a map from readForm into the Ingredient the API takes; id is empty for a new one. The map
// must hold "name" and "unit" as strings and "price" as a number, which readForm always does.
// createdAt is set to the current time here, for an update as much as for a create.
Ingredient ingredientFrom(std::optional<int> id, int userId, const Json& map)
{
    Ingredient ingredient;
    ingredient.id = id;
    ingredient.userId = userId;
    ingredient.name = QString::fromStdString(map.at("name").get<std::string>());
    ingredient.price = map.at("price").get<double>();
    ingredient.unit = QString::fromStdString(map.at("unit").get<std::string>());
    ingredient.createdAt = QDateTime::currentDateTime();
    return ingredient;
}

} // namespace

QString ingredientPriceText(double price)
{
    return formatQuantity(price);
}

// The fourth text is left empty; emptyMessage below gives this screen its own texts for an empty
// list.
IngredientScreen::IngredientScreen(int userId, QWidget* parent)
    : SetupListScreen(userId,
                      {QStringLiteral("Bahan Baku"), QStringLiteral("Kelola inventaris dan HPP menu"),
                       QStringLiteral("Cari bahan baku..."), QString(), QStringLiteral("Tambah Bahan")},
                      parent)
{
    setObjectName(QStringLiteral("ingredientScreen"));
    auto* icon = new QLabel;
    icon->setPixmap(Icons::pixmap(QStringLiteral("inventory"), Theme::onPrimary, 24));
    addAppBarAction(icon);
    searchField()->setClearButtonEnabled(true);
    startLoading();
}

QCoro::Task<std::vector<Json>> IngredientScreen::fetchRecords()
{
    // The API returns Ingredient objects, and toMap turns each into the Json row that the base
    // list, buildCard and buildForm all read.
    const std::vector<Ingredient> ingredients = co_await ApiService::getIngredientsByUserId(userId());
    std::vector<Json> rows;
    rows.reserve(ingredients.size());
    for (const Ingredient& ingredient : ingredients) rows.push_back(ingredient.toMap());
    co_return rows;
}

QCoro::Task<> IngredientScreen::createRecord(Json map)
{
    co_await ApiService::createIngredient(ingredientFrom(std::nullopt, userId(), map));
}

QCoro::Task<> IngredientScreen::updateRecord(int id, Json map)
{
    // An update sends the whole Ingredient rebuilt from the form, with the record's id and this
    // screen's account id.
    co_await ApiService::updateIngredient(ingredientFrom(id, userId(), map));
}

QCoro::Task<> IngredientScreen::removeRecord(int id)
{
    co_await ApiService::deleteIngredient(id);
}

QWidget* IngredientScreen::buildCard(const Json& record)
{
    // A missing or non-numeric price is drawn as 0 instead of failing the card; a record without
    // "price" whose unit is "kg" reads "Rp 0 / kg".
    const Json* price = fieldValue(record, "price");
    const double amount = price && price->is_number() ? price->get<double>() : 0;
    return makeRecordCard(record, {.icon = QStringLiteral("kitchen"),
                                   .iconColor = Theme::primary,
                                   .badge = true,
                                   .title = fieldText(record, "name"),
                                   .lines = {{QStringLiteral("Rp ") + formatThousands(amount) + QStringLiteral(" / ")
                                                  + fieldText(record, "unit"),
                                              Theme::primary}}});
}

QString IngredientScreen::emptyMessage() const
{
    // Search text means the empty list is a miss; no search text means the account has no
    // ingredients yet. Each "\n" starts a new line of the message.
    if (!searchText().isEmpty())
        return QStringLiteral("Bahan tidak ditemukan\nCoba gunakan kata kunci pencarian lain.");
    return QStringLiteral("Belum Ada Bahan Baku\nTambahkan bahan baku untuk\nmulai menghitung HPP (Modal) menu Anda.");
}

void IngredientScreen::loadFailed(const std::exception& error)
{
    SnackBar::error(this, errorText(error));
}

QString IngredientScreen::formTitle(const Json* record) const
{
    return record ? QStringLiteral("Edit Bahan") : QStringLiteral("Tambah Bahan");
}

void IngredientScreen::buildForm(AppDialog* dialog, const Json* record)
{
    auto* layout = new QVBoxLayout(dialog->content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // One row per form field: the object name that readForm looks up, then the label, hint and
    // icon. Only the price field skips its icon; it gets the "Rp " prefix and numeric input
    // instead.
    const struct {
        const char* name;
        const char* label;
        const char* hint;
        const char* icon;
    } fields[] = {{"ingredientName", "Nama Bahan", "Contoh: Gula Pasir", "inventory_2"},
                  {"ingredientPrice", "Harga per Satuan", "Contoh: 15000", "payments"},
                  {"ingredientUnit", "Satuan Ukur", "Contoh: kg, liter, pcs", "straighten"}};
    for (const auto& spec : fields) {
        auto* field = new FormField(QString::fromUtf8(spec.label), dialog->content());
        field->setObjectName(QString::fromLatin1(spec.name));
        field->setHint(QString::fromUtf8(spec.hint));
        if (QLatin1String(spec.name) == QLatin1String("ingredientPrice")) {
            field->setPrefix(QStringLiteral("Rp "));
            field->setNumeric();
        } else {
            field->setLeadingIcon(QString::fromLatin1(spec.icon));
        }
        layout->addWidget(field);
    }
    // With no record the dialog adds an ingredient, and all three fields start empty.
    if (!record) return;
    dialog->findChild<FormField*>(QStringLiteral("ingredientName"))->setText(fieldText(*record, "name"));
    const Json* price = fieldValue(*record, "price");
    // The stored price as it is, so a save without a change keeps it exactly.
    if (price && price->is_number())
        dialog->findChild<FormField*>(QStringLiteral("ingredientPrice"))
            ->setText(ingredientPriceText(price->get<double>()));
    dialog->findChild<FormField*>(QStringLiteral("ingredientUnit"))->setText(fieldText(*record, "unit"));
}

std::optional<Json> IngredientScreen::readForm(AppDialog* dialog)
{
    // Name and unit are trimmed, so a field holding only blanks counts as empty. The price text is
    // passed to parseNumber as typed.
    const QString name = dialog->findChild<FormField*>(QStringLiteral("ingredientName"))->text().trimmed();
    const QString priceText = dialog->findChild<FormField*>(QStringLiteral("ingredientPrice"))->text();
    const QString unit = dialog->findChild<FormField*>(QStringLiteral("ingredientUnit"))->text().trimmed();
    // The checks run in order: all filled, then a readable number, then the amount limit. The
    // first one that fails shows its own message and keeps the dialog's values unsent.
    if (name.isEmpty() || priceText.isEmpty() || unit.isEmpty()) {
        SnackBar::error(this, QStringLiteral("Semua kolom harus diisi!"));
        return std::nullopt;
    }
    const auto price = parseNumber(priceText);
    if (!price) {
        SnackBar::error(this, QStringLiteral("Harga per satuan harus berupa angka"));
        return std::nullopt;
    }
    // A parsed price must also pass withinAmountLimit; the message names the field as "Harga per
    // satuan".
    if (!withinAmountLimit(*price)) {
        SnackBar::error(this, amountLimitMessage(QStringLiteral("Harga per satuan")));
        return std::nullopt;
    }
    Json map = Json::object();
    map["name"] = wireText(name);
    map["price"] = *price;
    map["unit"] = wireText(unit);
    return map;
}

void IngredientScreen::saveSucceeded(bool created)
{
    // The search is cleared after every save, so the list is no longer narrowed by whatever text
    // was typed before.
    searchField()->clear();
    SnackBar::success(this, created ? QStringLiteral("Bahan berhasil ditambahkan 🎉")
                                    : QStringLiteral("Bahan berhasil diperbarui 👍"));
}

void IngredientScreen::saveFailed(AppDialog*, const std::exception& error)
{
    SnackBar::error(this, errorText(error));
}

std::optional<SetupListScreen::DeleteConfirmation> IngredientScreen::deleteConfirmation(const Json&) const
{
    // The same question is asked for every ingredient, whatever the record holds.
    return DeleteConfirmation{QStringLiteral("Hapus Bahan?"),
                              QStringLiteral("Bahan yang dihapus tidak dapat dikembalikan. Yakin ingin menghapus?")};
}

void IngredientScreen::deleteSucceeded()
{
    SnackBar::error(this, QStringLiteral("Bahan berhasil dihapus 🗑️"), 4000);
}

void IngredientScreen::deleteFailed(const std::exception& error)
{
    SnackBar::error(this, errorText(error));
}
