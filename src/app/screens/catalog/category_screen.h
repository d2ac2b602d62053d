#pragma once

// The account's menu categories: searchable list, one dialog to add or edit, immediate delete.
// Menu items name their category by its text, so renaming or deleting one changes no item.

#include "widgets/setup_list_screen.h"

class FormField;

class CategoryScreen : public SetupListScreen {
    Q_OBJECT
public:
    explicit CategoryScreen(int userId, QWidget* parent = nullptr);

protected:
    QCoro::Task<std::vector<Json>> fetchRecords() override;
    QCoro::Task<> createRecord(Json map) override;
    QCoro::Task<> updateRecord(int id, Json map) override;
    QCoro::Task<> removeRecord(int id) override;
    QWidget* buildCard(const Json& record) override;
    QString formTitle(const Json* record) const override;
    void buildForm(AppDialog* dialog, const Json* record) override;
    std::optional<Json> readForm(AppDialog* dialog) override;
};
