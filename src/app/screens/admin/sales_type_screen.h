#pragma once

// The account's sales types (dine in, take-away, delivery services), each with the factor the
// cashier applies to its prices: a searchable list with status chips, one dialog that adds or
// edits a type (a tap on its card), and a confirmed delete.

#include "widgets/setup_list_screen.h"

class SalesTypeScreen : public SetupListScreen {
    Q_OBJECT
public:
    explicit SalesTypeScreen(int userId, QWidget* parent = nullptr);

protected:
    QCoro::Task<std::vector<Json>> fetchRecords() override;
    QCoro::Task<> createRecord(Json map) override;
    QCoro::Task<> updateRecord(int id, Json map) override;
    QCoro::Task<> removeRecord(int id) override;
    QWidget* buildCard(const Json& record) override;
    bool passesFilter(const Json& record) const override;
    QString formTitle(const Json* record) const override;
    void buildForm(AppDialog* dialog, const Json* record) override;
    std::optional<Json> readForm(AppDialog* dialog) override;
    void saveSucceeded(bool created) override;
    std::optional<DeleteConfirmation> deleteConfirmation(const Json& record) const override;
    void deleteSucceeded() override;

private:
    QString _chip = QStringLiteral("Semua");
};
