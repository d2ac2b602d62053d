#pragma once

// The manual cash-book entries of one branch over all cash boxes, for one day, month or year,
// narrowed by type and search text, with their income and expense; entries are changed and deleted
// here. The period, type and search filter on the device: only a reload fetches.

#include "models/branch.h"
#include "models/transaction.h"
#include "models/cash_book.h"
#include "utils/report_period.h"
#include "widgets/async_guard.h"
#include "widgets/page_stack.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

class EntryActions;
class EntryListModel;
class FitLabel;
class QComboBox;
class QLineEdit;
class QListView;
class StateStack;
class ReportPeriodBar;

class FinancialHistoryScreen : public Page {
    Q_OBJECT
public:
    // `typeWord` "pemasukan" lists income, "pengeluaran" expense.
    FinancialHistoryScreen(Branch branch, QString typeWord, QWidget* parent = nullptr);

    const Branch& branch() const { return _branch; }
    bool isLoading() const { return _isLoading; }
    const std::vector<Transaction>& entries() const { return _entries; }
    const std::vector<Transaction>& listed() const;
    const CashSums& totals() const { return _totals; }
    const ReportPeriod& period() const { return _period; }
    TypeFilter typeFilter() const { return _typeFilter; }

signals:
    void loadFinished();

private:
    // The tests drive these steps (tests/support/test_access.h).
    template <typename>
    friend struct TestAccess;

    QCoro::Task<> _loadHistory();
    void _applyFilter();
    void _setPeriod(const ReportPeriod& period);
    void _setTypeFilter(TypeFilter filter);
    QCoro::Task<> _showEditTransactionSheet(Transaction entry);
    QCoro::Task<> _deleteTransaction(Transaction entry);

    QWidget* _buildTotalsBand();
    QWidget* _buildFilterRow();
    void _render();
    void _showRowMenu(int row, const QPoint& position);

    Branch _branch;
    std::vector<Transaction> _entries;
    CashSums _totals;
    ReportPeriod _period;
    TypeFilter _typeFilter = TypeFilter::All;
    QString _search;
    bool _isLoading = true;
    bool _hasEntries = false;
    // What stopped the entries from loading while none are in sight.
    std::optional<QString> _failure;

    LoadGeneration _loads;
    EntryActions* _entryActions = nullptr;

    ReportPeriodBar* _periodBar = nullptr;
    QWidget* _incomeChip = nullptr;
    QWidget* _expenseChip = nullptr;
    FitLabel* _incomeTotal = nullptr;
    FitLabel* _expenseTotal = nullptr;
    QComboBox* _typeBox = nullptr;
    QLineEdit* _searchField = nullptr;
    StateStack* _views = nullptr;
    EntryListModel* _model = nullptr;
    QListView* _list = nullptr;
};
