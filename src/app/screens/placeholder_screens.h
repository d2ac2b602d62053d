#pragma once

// Screens that the home screen and the settings hub open but that are built elsewhere: each holds
// what its opener passes and shows that it is not ready yet. Each moves to a file of its own when
// its real screen lands.

#include "models/branch.h"
#include "models/transaction.h"
#include "screens/printer_settings_screen.h"
#include "screens/receipt_settings_screen.h"
#include "widgets/page_stack.h"

#include <optional>

// A page that only says it is coming.
class PlaceholderPage : public Page {
    Q_OBJECT
public:
    PlaceholderPage(const QString& title, const QString& objectName, QWidget* parent = nullptr);
};

// The cashier tab: loads when created and again whenever its tab turns visible.
class CashierScreen : public QWidget {
    Q_OBJECT
public:
    CashierScreen(int userId, bool isActive, QWidget* parent = nullptr);
    int userId() const { return _userId; }
    bool isActive() const { return _isActive; }
    void setActive(bool active);
    int loadCount() const { return _loadCount; }

private:
    void _loadData();
    int _userId;
    bool _isActive;
    int _loadCount = 0;
};

// The customer tab: loads when created and again whenever its tab turns visible.
class CustomerScreen : public QWidget {
    Q_OBJECT
public:
    CustomerScreen(int userId, bool isTabVisible, QWidget* parent = nullptr);
    int userId() const { return _userId; }
    bool isTabVisible() const { return _isTabVisible; }
    void setTabVisible(bool visible);
    int loadCount() const { return _loadCount; }

private:
    void _loadData();
    int _userId;
    bool _isTabVisible;
    int _loadCount = 0;
};

class OrderManagementScreen : public PlaceholderPage {
    Q_OBJECT
public:
    OrderManagementScreen(int branchId, int initialTab, QWidget* parent = nullptr);
    int branchId() const { return _branchId; }
    int initialTab() const { return _initialTab; }

private:
    int _branchId;
    int _initialTab;
};

class TableManagementScreen : public PlaceholderPage {
    Q_OBJECT
public:
    TableManagementScreen(int userId, int branchId, QWidget* parent = nullptr);
    int userId() const { return _userId; }
    int branchId() const { return _branchId; }

private:
    int _userId;
    int _branchId;
};

class TransactionDetailScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit TransactionDetailScreen(Transaction transaction, QWidget* parent = nullptr);
    const Transaction& transaction() const { return _transaction; }

private:
    Transaction _transaction;
};

// A report of the account for one branch, or of none (then it shows no data).
class BranchReportPlaceholder : public PlaceholderPage {
    Q_OBJECT
public:
    BranchReportPlaceholder(const QString& title, const QString& objectName, int userId,
                            std::optional<Branch> branch, QWidget* parent = nullptr);
    int userId() const { return _userId; }
    const std::optional<Branch>& branch() const { return _branch; }

private:
    int _userId;
    std::optional<Branch> _branch;
};

class SalesReportScreen : public BranchReportPlaceholder {
    Q_OBJECT
public:
    SalesReportScreen(int userId, std::optional<Branch> branch, QWidget* parent = nullptr);
};

class FinancialReportScreen : public BranchReportPlaceholder {
    Q_OBJECT
public:
    FinancialReportScreen(int userId, std::optional<Branch> branch, QWidget* parent = nullptr);
};

// A screen of the account, constructed with the owner account id alone.
class AccountPlaceholder : public PlaceholderPage {
    Q_OBJECT
public:
    AccountPlaceholder(const QString& title, const QString& objectName, int userId, QWidget* parent = nullptr);
    int userId() const { return _userId; }

private:
    int _userId;
};

class FinancialScreen : public AccountPlaceholder {
    Q_OBJECT
public:
    explicit FinancialScreen(int userId, QWidget* parent = nullptr);
};

class MenuPage : public AccountPlaceholder {
    Q_OBJECT
public:
    explicit MenuPage(int userId, QWidget* parent = nullptr);
};

class IngredientScreen : public AccountPlaceholder {
    Q_OBJECT
public:
    explicit IngredientScreen(int userId, QWidget* parent = nullptr);
};

class BranchScreen : public AccountPlaceholder {
    Q_OBJECT
public:
    explicit BranchScreen(int userId, QWidget* parent = nullptr);
};

class SalesTypeScreen : public AccountPlaceholder {
    Q_OBJECT
public:
    explicit SalesTypeScreen(int userId, QWidget* parent = nullptr);
};

class PaymentMethodScreen : public AccountPlaceholder {
    Q_OBJECT
public:
    explicit PaymentMethodScreen(int userId, QWidget* parent = nullptr);
};

class TaxSettingsScreen : public AccountPlaceholder {
    Q_OBJECT
public:
    explicit TaxSettingsScreen(int userId, QWidget* parent = nullptr);
};

class PromoScreen : public AccountPlaceholder {
    Q_OBJECT
public:
    explicit PromoScreen(int userId, QWidget* parent = nullptr);
};

class RoleManagementScreen : public AccountPlaceholder {
    Q_OBJECT
public:
    explicit RoleManagementScreen(int userId, QWidget* parent = nullptr);
};

class EmployeeManagementScreen : public AccountPlaceholder {
    Q_OBJECT
public:
    explicit EmployeeManagementScreen(int userId, QWidget* parent = nullptr);
};
