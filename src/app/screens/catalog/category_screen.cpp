/*
 * Adapts the shared setup list to the account's menu categories. The four record hooks forward to
 * the matching ApiService category calls. buildCard and buildForm read a record's "name" and
 * "description". readForm turns the two fields back into the map that createRecord and
 * updateRecord send.
 */
#include "screens/catalog/category_screen.h"

#include "services/api_service.h"
#include "widgets/dialogs.h"
#include "widgets/form_field.h"
#include "widgets/theme.h"

#include <QVBoxLayout>

CategoryScreen::CategoryScreen(int userId, QWidget* parent)
    : SetupListScreen(userId,
                      {QStringLiteral("Kategori Menu"), QStringLiteral("Kelola pengelompokan menu"),
                       QStringLiteral("Cari kategori..."), QStringLiteral("Kategori tidak ditemukan"),
                       QStringLiteral("Tambah Kategori")},
                      parent)
{
    setObjectName(QStringLiteral("categoryScreen"));
    startLoading();
}

QCoro::Task<std::vector<Json>> CategoryScreen::fetchRecords()
{
    // The task is returned without awaiting it, so the list works on the category objects exactly
    // as the API gives them.
    return ApiService::getCategories(userId());
}

QCoro::Task<> CategoryScreen::createRecord(Json map)
{
    co_await ApiService::createCategory(std::move(map));
}

QCoro::Task<> CategoryScreen::updateRecord(int id, Json map)
{
    co_await ApiService::updateCategory(id, std::move(map));
}

QCoro::Task<> CategoryScreen::removeRecord(int id)
{
    co_await ApiService::deleteCategory(id);
}

QWidget* CategoryScreen::buildCard(const Json& record)
{
    // The description is read once so the card can show "Tidak ada keterangan" in its place when
    // it is empty.
    const QString description = fieldText(record, "description");
    return makeRecordCard(record,
                          {.icon = QStringLiteral("label"),
                           .iconColor = Theme::primary,
                           .title = fieldText(record, "name"),
                           .lines = {{description.isEmpty() ? QStringLiteral("Tidak ada keterangan") : description}}});
}

QString CategoryScreen::formTitle(const Json* record) const
{
    return record ? QStringLiteral("Edit Kategori") : QStringLiteral("Tambah Kategori");
}

void CategoryScreen::buildForm(AppDialog* dialog, const Json* record)
{
    // The layout and both fields belong to the dialog's content widget, which is what lets
    // readForm find the fields again by object name with findChild.
    auto* layout = new QVBoxLayout(dialog->content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* name = new FormField(QStringLiteral("Nama Kategori"), dialog->content());
    name->setObjectName(QStringLiteral("categoryName"));
    auto* description = new FormField(QStringLiteral("Keterangan (Opsional)"), dialog->content());
    description->setObjectName(QStringLiteral("categoryDescription"));
    // Without a record the dialog adds a category and both fields start empty; with one, they are
    // filled from its "name" and "description".
    if (record) {
        name->setText(fieldText(*record, "name"));
        description->setText(fieldText(*record, "description"));
    }
    layout->addWidget(name);
    layout->addWidget(description);
}

std::optional<Json> CategoryScreen::readForm(AppDialog* dialog)
{
    // This depends on buildForm having made the "categoryName" field on this same dialog, because
    // the findChild result is used without a null check.
    const QString name = dialog->findChild<FormField*>(QStringLiteral("categoryName"))->text();
    // An empty name keeps the dialog open without a word; blanks alone pass, as typed.
    if (name.isEmpty()) return std::nullopt;
    Json map = Json::object();
    // The account id goes into every map, for an edit as well as an add, and the description is
    // sent even when it is empty.
    map["user_id"] = userId();
    map["name"] = wireText(name);
    map["description"] = wireText(dialog->findChild<FormField*>(QStringLiteral("categoryDescription"))->text());
    return map;
}
