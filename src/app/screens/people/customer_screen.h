#pragma once

// The customers tab of the home screen: the account's customers with their point balances, a
// delayed search and membership chips over a painted list, the add/edit dialog, the delete
// confirmation, the loyalty point settings and point info, and a member's card.

#include "models/customer.h"
#include "models/user.h"
#include "screens/people/customer_list.h"
#include "screens/people/customer_rules.h"
#include "models/loyalty.h"
#include "widgets/async_guard.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

class AppDialog;
class MemberCardDialog;
class MemberCardView;
class QLabel;
class QLineEdit;
class QListView;
class StateStack;
class QTimer;
class QToolButton;

class CustomerScreen : public QWidget {
    Q_OBJECT
public:
    // Where the account and its customers come from (the back end unless a test says otherwise).
    struct AccountAndCustomers {
        std::optional<User> account;
        std::vector<Customer> customers;
    };
    using CustomerFetch = std::function<QCoro::Task<AccountAndCustomers>(int userId)>;

    CustomerScreen(int userId, bool isTabVisible, QWidget* parent = nullptr);
    // Loads through `fetch` from the first load on (tests, the benchmark).
    CustomerScreen(int userId, bool isTabVisible, CustomerFetch fetch, QWidget* parent = nullptr);

    int userId() const { return _userId; }
    bool isTabVisible() const { return _isTabVisible; }
    // The home screen's tab switch: turning visible loads the settings, then the customers.
    void setTabVisible(bool value);
    // How many loads of the customers have started.
    int loadCount() const { return _loadCount; }

    // Read by tests and the benchmark.
    bool isLoading() const { return _isLoading; }
    const std::optional<User>& account() const { return _account; }
    const std::vector<Customer>& customers() const { return _customers; }
    const std::vector<Customer>& filteredCustomers() const { return _model->customers(); }
    MemberFilter filter() const { return _filter; }
    QString searchQuery() const { return _searchQuery; }
    const LoyaltySettings& loyaltySettings() const { return _loyalty; }
    bool canEditPointSettings() const { return _canEditPointSettings; }
    QListView* listView() const { return _list; }
    CustomerCardDelegate* cardDelegate() const { return _delegate; }
    // The search's delay: started by every change of the field, it applies the query when it fires.
    QTimer* searchTimer() const { return _searchTimer; }

private:
    // The tests drive these steps (tests/support/test_access.h).
    template <typename>
    friend struct TestAccess;

    // "Muat ulang" and F5: the customers again, not the settings.
    QCoro::Task<> _loadData();
    QCoro::Task<> _showAddDialog(std::optional<Customer> customer = std::nullopt);
    QCoro::Task<> _deleteCustomer(int id);
    QCoro::Task<> _showPointSettingsDialog();
    QCoro::Task<> _showPointInfoDialog(Customer customer);
    void _showMemberCard(const Customer& customer);
    // The card's picture in the temporary folder, or none when the card is gone or cannot be written.
    QCoro::Task<std::optional<QString>> _captureMemberCard(QPointer<MemberCardView> card, QString customerName);
    QCoro::Task<> _shareCardImage(std::optional<QString> file, Customer customer);
    QCoro::Task<> _sendWhatsAppWithImage(std::optional<QString> file, Customer customer);

    void _loadSettings();
    QCoro::Task<> _refreshAllData();
    QCoro::Task<> _saveCustomer(QPointer<AppDialog> dialog, std::optional<Customer> edited);
    void _savePointSettings(QPointer<AppDialog> dialog);
    QCoro::Task<> _runCardAction(QPointer<MemberCardDialog> dialog, Customer customer, bool viaChat);
    void _showRowMenu(const Customer& customer, QPoint globalPosition);

    void _buildFrame();
    QWidget* _buildHeader();
    QWidget* _buildSearch();
    QWidget* _buildChips();
    QWidget* _buildEmptyState();
    void _applyFilter();
    void _renderState();
    void _renderStar();

    const int _userId;
    bool _isTabVisible;
    int _loadCount = 0;
    CustomerFetch _fetch;
    LoadGeneration _loads;
    SingleFlight _saving;
    SingleFlight _deleting;
    SingleFlight _cardAction;

    bool _isLoading = true;
    bool _hasLoaded = false;
    // What stopped the customers from loading while none are in sight.
    std::optional<QString> _failure;
    std::optional<User> _account;
    std::vector<Customer> _customers;
    MemberFilter _filter = MemberFilter::All;
    QString _searchQuery;
    LoyaltySettings _loyalty;
    bool _canEditPointSettings = false;

    QToolButton* _star = nullptr;
    QLineEdit* _search = nullptr;
    QAction* _clearSearch = nullptr;
    QTimer* _searchTimer = nullptr;
    StateStack* _state = nullptr;
    QLabel* _emptyTitle = nullptr;
    QLabel* _emptySubtitle = nullptr;
    QListView* _list = nullptr;
    CustomerListModel* _model = nullptr;
    CustomerCardDelegate* _delegate = nullptr;
    QToolButton* _addButton = nullptr;
};
