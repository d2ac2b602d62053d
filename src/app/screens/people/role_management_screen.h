#pragma once

// The account's roles: filtered by status and name, a new role added (without permissions yet),
// deleted at once unless it is the Owner role or holds rights the person lacks, and opened in the role editor by a tap.

#include "widgets/setup_list_screen.h"

struct Role;

class RoleManagementScreen : public SetupListScreen {
    Q_OBJECT
public:
    explicit RoleManagementScreen(int userId, QWidget* parent = nullptr);

protected:
    QCoro::Task<std::vector<Json>> fetchRecords() override;
    QString loadFailureText() const override { return QStringLiteral("Gagal memuat peran"); }
    QCoro::Task<> createRecord(Json map) override;
    QCoro::Task<> updateRecord(int id, Json map) override;
    QCoro::Task<> removeRecord(int id) override;
    QWidget* buildCard(const Json& record) override;
    bool passesFilter(const Json& record) const override;
    QString formTitle(const Json* record) const override;
    void buildForm(AppDialog* dialog, const Json* record) override;
    std::optional<Json> readForm(AppDialog* dialog) override;

private:
    // The tests drive these steps (tests/support/test_access.h).
    template <typename>
    friend struct TestAccess;

    QCoro::Task<> _deleteRole(Json record);
    QCoro::Task<> _openRole(Json record);

    QString _status = QStringLiteral("Semua");
    // The signed-in person's permission text: which roles they may delete.
    const QString _own;
};
