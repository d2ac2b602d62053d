#pragma once

// The account's employees: filtered by status and name, added, edited (name, e-mail, role, PIN,
// status) and deleted. The Owner employee (role name exactly "Owner") keeps its role and status
// and cannot be deleted. A person without full access can neither open an employee who holds more
// than they do nor delete them, nor hand out a role that does.

#include "models/role.h"
#include "widgets/setup_list_screen.h"

struct Employee;

class EmployeeManagementScreen : public SetupListScreen {
    Q_OBJECT
public:
    explicit EmployeeManagementScreen(int userId, QWidget* parent = nullptr);

    const std::vector<Role>& roles() const { return _roles; }

protected:
    QCoro::Task<std::vector<Json>> fetchRecords() override;
    QString loadFailureText() const override { return QStringLiteral("Gagal memuat karyawan"); }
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

    QCoro::Task<> _showEmployeeDialog(std::optional<Json> emp = std::nullopt);
    QCoro::Task<> _deleteEmployee(Json emp);

    std::vector<Role> _roles;
    // Roles come with the employees of the same load; only the newest fetch keeps them, as only
    // the newest load applies its employees.
    int _fetches = 0;
    // The permissions of whoever is working: what they may hand out.
    QString _own;
    QString _status = QStringLiteral("Semua");
    // The employee the open dialog edits (none for a new one).
    std::optional<Json> _editing;
};
