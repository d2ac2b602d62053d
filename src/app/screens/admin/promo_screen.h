#pragma once

// The account's promotions, a percentage or a fixed amount that the cashier can take off a sale:
// a searchable list, one dialog that adds or edits a promotion, an immediate delete.

#include "widgets/setup_list_screen.h"

class PromoScreen : public SetupListScreen {
    Q_OBJECT
public:
    explicit PromoScreen(int userId, QWidget* parent = nullptr);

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
