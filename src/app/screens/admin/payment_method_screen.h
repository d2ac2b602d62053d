#pragma once

// The account's payment methods, which are also the cash boxes of the cash book: a searchable
// list, one dialog that adds or edits a method with its active switch, a confirmed delete.

#include "widgets/setup_list_screen.h"

class PaymentMethodScreen : public SetupListScreen {
    Q_OBJECT
public:
    explicit PaymentMethodScreen(int userId, QWidget* parent = nullptr);

protected:
    QCoro::Task<std::vector<Json>> fetchRecords() override;
    QCoro::Task<> createRecord(Json map) override;
    QCoro::Task<> updateRecord(int id, Json map) override;
    QCoro::Task<> removeRecord(int id) override;
    QWidget* buildCard(const Json& record) override;
    QString formTitle(const Json* record) const override;
    void buildForm(AppDialog* dialog, const Json* record) override;
    std::optional<Json> readForm(AppDialog* dialog) override;
    void saveSucceeded(bool created) override;
    std::optional<DeleteConfirmation> deleteConfirmation(const Json& record) const override;
};
