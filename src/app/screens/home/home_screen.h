#pragma once

// The home screen of a signed-in account: an app bar with the branch chip, four tabs kept alive
// (dashboard, cashier, customers, settings) and the navigation bar between them. The dashboard tab
// holds the quick actions, the order-status tiles and the transaction list of the selected branch.

#include "models/branch.h"
#include "models/transaction.h"
#include "utils/dashboard_access.h"
#include "screens/home/transaction_list_filter.h"
#include "widgets/async_guard.h"
#include "widgets/page_stack.h"

#include <QCoro/QCoroTask>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class CashierScreen;
class CustomerScreen;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class SalesChangeWatch;
class SettingsScreen;
class StateStack;
class TransactionCardList;

class DashboardScreen : public Page {
    Q_OBJECT
public:
    explicit DashboardScreen(int userId, QWidget* parent = nullptr);

    int userId() const { return _userId; }

    // Where the transactions of a branch come from (the back end unless a test says otherwise).
    using TransactionFetch = std::function<QCoro::Task<std::vector<Transaction>>(int branchId)>;
    void setTransactionFetch(TransactionFetch fetch) { _fetchTransactions = std::move(fetch); }

    // Read by tests.
    int currentIndex() const { return _currentIndex; }
    bool isLoading() const { return _isLoading; }
    const std::vector<Branch>& branches() const { return _branches; }
    const std::optional<Branch>& selectedBranch() const { return _selectedBranch; }
    const std::vector<Transaction>& transactions() const { return _transactions; }
    OrderStatusCounts statusCounts() const { return _counts; }
    const TransactionFilter& filter() const { return _filter; }
    std::vector<Transaction> filteredTransactions() const;

    // Applies a status and date filter as the filter sheet's "Terapkan Filter" does.
    void setFilter(const TransactionFilter& filter);
    // Reloads the selected branch's transactions (the dashboard's refresh).
    QCoro::Task<> reloadTransactions() { return _loadTransactions(); }
    // Selects a tab as the navigation bar does.
    void navigateToTab(int index) { _navigateToTab(index); }
    // Makes `branch` the selected and active branch and reloads, as the branch picker does.
    void selectBranch(int index);

private:
    QCoro::Task<> _loadPermissionsAndData();
    QCoro::Task<> _loadBranches();
    QCoro::Task<> _loadTransactions();
    // The transactions, or the branches first while none have loaded.
    void _reload();
    void _navigateToTab(int index);
    QCoro::Task<> _showBranchPicker();
    QCoro::Task<> _showFilterSheet();
    void _openOrderBoard(int tab);
    void _openTransaction(const Transaction& transaction);
    void _finishFirstLoad();
    // Shows what the newest load left: the list and counts, the end of the first load.
    void _showLoaded();

    void _buildFrame();
    // Makes the next piece that the first frame hides (a part, else a tab's screen) and the one
    // after it a turn later.
    void _buildNextPiece();
    // Makes the next part (see kParts); answers false when none was left.
    bool _buildPart();
    void _buildAllParts();
    // The tabs with the dashboard's frame and the stand-ins of the others, and the navigation bar.
    void _buildTabs();
    // Makes tab `index`'s screen in place of its stand-in, once.
    void _buildTab(int index);
    // The builders make their widgets in `parent`, where they are shown (see _buildDashboard).
    QWidget* _buildBottomNav(QWidget* parent);
    QWidget* _buildDashboard();
    QWidget* _buildQuickActions(QWidget* parent);
    QToolButton* _buildQuickActionBtn(QWidget* parent, const QString& icon, const QString& label,
                                      const QString& objectName, std::function<void()> action);
    QWidget* _buildStatusCard(QWidget* parent);
    QWidget* _buildStatusItem(QWidget* parent, const QColor& accent, QLabel** count, const QString& label, int tabIndex,
                              const QString& objectName);
    QWidget* _buildTransactionSection(QWidget* parent);
    QWidget* _buildFilterChip(const QString& label, const QString& objectName, std::function<void()> onClear);
    QWidget* _buildEmptyState(bool searching);
    QWidget* _buildLockedTab(const QString& text, const QString& objectName);

    void _renderBranchChip();
    void _renderLoading();
    void _renderCounts();
    void _renderList();
    void _renderNav();

    const int _userId;
    TransactionFetch _fetchTransactions;
    LoadGeneration _branchLoads;
    LoadGeneration _loads;

    int _currentIndex = 0;
    bool _isLoading = true;
    bool _firstLoadDone = false;
    // The branch whose transactions the dashboard shows; a reload of it keeps them in sight.
    std::optional<int> _shownBranchId;
    bool _branchesLoaded = false;
    // What the dashboard shows in place of its cards: the failed load of the branches, or of the
    // sales of a branch that has none in sight.
    std::optional<QString> _loadFailure;
    std::vector<Transaction> _transactions;
    std::vector<Branch> _branches;
    std::optional<Branch> _selectedBranch;
    OrderStatusCounts _counts;
    DashboardAccess _access;
    QString _searchQuery;
    TransactionFilter _filter;

    // The parts shown once the first load ends: the tabs and their bar, the dashboard's cards,
    // its transaction list.
    static constexpr int kParts = 3;
    int _partsMade = 0;
    int _turnsToWait = 0;
    // The newest load has ended while parts were still to be made (see _loadTransactions).
    bool _showWhenMade = false;
    // Per tab 1..3 its index while its screen is still to be made, else -1.
    std::array<int, 3> _tabsToBuild{-1, -1, -1};
    StateStack* _outer = nullptr;
    QToolButton* _branchChip = nullptr;
    QStackedWidget* _tabs = nullptr;
    StateStack* _dashboardState = nullptr;
    QVBoxLayout* _dashboardColumn = nullptr;
    SalesChangeWatch* _salesWatch = nullptr;
    CashierScreen* _cashier = nullptr;
    CustomerScreen* _customers = nullptr;
    SettingsScreen* _settings = nullptr;
    std::vector<QToolButton*> _navButtons;
    QLabel* _waitingCount = nullptr;
    QLabel* _preparingCount = nullptr;
    QLabel* _readyCount = nullptr;
    QLabel* _countPill = nullptr;
    QToolButton* _filterButton = nullptr;
    QToolButton* _refreshButton = nullptr;
    QWidget* _refreshSpinner = nullptr;
    QLineEdit* _searchController = nullptr;
    QWidget* _chipRow = nullptr;
    QVBoxLayout* _listLayout = nullptr;
    QWidget* _listArea = nullptr;
    TransactionCardList* _cardList = nullptr;
    QWidget* _emptyState = nullptr;
};
