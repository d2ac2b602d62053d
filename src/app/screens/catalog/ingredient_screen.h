#pragma once

// The account's raw materials with their price per unit, which the menu item editor turns into the
// cost of goods of a recipe: searchable list, one dialog to add or edit, delete after a question.

#include "widgets/setup_list_screen.h"

// The price put back into the field: the shortest text that reads back as the same number, without
// a fraction for a whole price (15000 -> "15000", 1500.75 -> "1500.75").
QString ingredientPriceText(double price);

class IngredientScreen : public SetupListScreen {
    Q_OBJECT
public:
    explicit IngredientScreen(int userId, QWidget* parent = nullptr);

protected:
    QCoro::Task<std::vector<Json>> fetchRecords() override;
    QCoro::Task<> createRecord(Json map) override;
    QCoro::Task<> updateRecord(int id, Json map) override;
    QCoro::Task<> removeRecord(int id) override;
    QWidget* buildCard(const Json& record) override;
    QString emptyMessage() const override;
    void loadFailed(const std::exception& error) override;
    QString formTitle(const Json* record) const override;
    void buildForm(AppDialog* dialog, const Json* record) override;
    std::optional<Json> readForm(AppDialog* dialog) override;
    void saveSucceeded(bool created) override;
    void saveFailed(AppDialog* dialog, const std::exception& error) override;
    std::optional<DeleteConfirmation> deleteConfirmation(const Json& record) const override;
    void deleteSucceeded() override;
    void deleteFailed(const std::exception& error) override;
};
