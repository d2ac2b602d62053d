#pragma once

// The account's modifiers (variants and extras with a cost and a selling price): searchable list,
// one dialog to add or edit, immediate delete. The menu item editor links them to items.

#include "widgets/setup_list_screen.h"

#include <optional>

// An amount typed into the modifier dialog: empty or blank gives 0, a plain decimal number its
// value, anything else none (the field says so instead of storing 0).
std::optional<double> modifierAmount(const QString& text);

class ModifierScreen : public SetupListScreen {
    Q_OBJECT
public:
    explicit ModifierScreen(int userId, QWidget* parent = nullptr);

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
