#pragma once

// The table board: the dining tables of one branch as a grid of cards with their status and, for an
// occupied table, the lines of its open order; filter chips, search and counts; per table a new
// order at the cashier, booking, freeing, editing and deleting. Desktop (side panel), tablet and
// phone layouts by the body's width; a floating "Tambah Meja" in each.

#include "screens/orders/table_management_rules.h"
#include "widgets/async_guard.h"
#include "widgets/page_stack.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

class AppDialog;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class StateStack;
class QVBoxLayout;
class TableGridModel;

class TableManagementScreen : public Page {
    Q_OBJECT
public:
    TableManagementScreen(int userId, int branchId, QWidget* parent = nullptr);
    ~TableManagementScreen() override;

    int userId() const { return _userId; }
    int branchId() const { return _branchId; }

    // Read by tests, the screenshots and the benchmark.
    bool isLoading() const { return _isLoading; }
    int loadCount() const { return _loadCount; }
    const std::vector<Json>& tables() const { return _tables; }
    const ActiveOrders& activeOrders() const { return _activeOrders; }
    TableCounts counts() const { return countTables(_tables); }
    const TableBoardLayout& layoutNow() const { return _layout; }
    QListView* grid() const { return _grid; }
    // The card of a shown table, in the grid viewport's coordinates.
    QRect cardRect(int row) const;
    void setFilter(const QString& filter);
    void setSearch(const QString& text);

signals:
    // A load has ended (applied, stale or failed).
    void loadFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The tests drive these steps (tests/support/test_access.h).
    template <typename>
    friend struct TestAccess;

    std::vector<Json> _filteredTables() const;
    QCoro::Task<> _loadTables();
    // Sends the table as loaded with `status`; true when stored (a reload follows).
    QCoro::Task<bool> _updateStatus(int id, QString status);
    QCoro::Task<> _showAddEditDialog(std::optional<Json> table = std::nullopt);
    QCoro::Task<> _confirmDelete(int id, QString tableName);
    QCoro::Task<> _showTableActionSheet(Json table);

    QWidget* _buildTopBar();
    QWidget* _buildStatsRow();
    QWidget* _buildFilterChips();
    QWidget* _buildSidePanel();
    QWidget* _buildGrid();
    void _applyLayout();
    void _render();
    QCoro::Task<> _runAction(Json table, TableAction action);
    QCoro::Task<> _submitTableForm(QPointer<AppDialog> dialog, std::optional<Json> edited);
    QCoro::Task<> _deleteTable(QPointer<AppDialog> dialog, int id);

    const int _userId;
    const int _branchId;
    std::vector<Json> _tables;
    ActiveOrders _activeOrders;
    QString _selectedFilter = tableFilterAll;
    QString _searchQuery;
    bool _isLoading = true;
    bool _hasTables = false;
    // What stopped the tables from loading while none are in sight.
    std::optional<QString> _failure;
    int _loadCount = 0;
    LoadGeneration _loads;
    SingleFlight _saving;
    TableBoardLayout _layout;

    QVBoxLayout* _column = nullptr;
    QWidget* _sidePanel = nullptr;
    QWidget* _statsRow = nullptr;
    QWidget* _filterRow = nullptr;
    QLineEdit* _search = nullptr;
    StateStack* _gridStates = nullptr;
    QListView* _grid = nullptr;
    TableGridModel* _model = nullptr;
    std::vector<QLabel*> _statCounts;    // the status row's four counts
    std::vector<QLabel*> _sidebarCounts; // the side panel's four counts
    std::vector<QButtonGroup*> _filterGroups;
};
