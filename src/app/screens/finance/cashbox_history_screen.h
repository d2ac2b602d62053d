#pragma once

// What went into and out of one cash box within one branch, optionally narrowed to a range of days,
// with its income, expense and balance; manual entries can be added, changed and deleted here.

#include "models/transaction.h"
#include "models/cash_book.h"
#include "services/api_service.h"
#include "widgets/async_guard.h"
#include "widgets/page_stack.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

class EntryActions;
class EntryListModel;
struct EntrySubmission;
class FitLabel;
class QLabel;
class QListView;
class StateStack;
class QToolButton;

class CashboxHistoryScreen : public Page {
    Q_OBJECT
public:
    CashboxHistoryScreen(int userId, int branchId, QString cashboxName, QWidget* parent = nullptr);

    bool isLoading() const { return _isLoading; }
    const std::vector<Transaction>& rows() const;
    const CashSums& sums() const { return _sums; }
    const std::optional<DayRange>& range() const { return _range; }

signals:
    // A load ended, applied or not (tests wait for it).
    void loadFinished();
    // A further page of rows arrived.
    void pageLoaded();

private:
    // The tests drive these steps (tests/support/test_access.h).
    template <typename>
    friend struct TestAccess;

    QCoro::Task<> _loadHistory();
    QCoro::Task<> _pickDateRange();
    // Sets or clears the range and loads again (the range picker and the clear button).
    void _setRange(std::optional<DayRange> range);
    QCoro::Task<> _showAddTransactionSheet();
    QCoro::Task<> _showEditTransactionSheet(Transaction entry);
    QCoro::Task<> _deleteTransaction(Transaction entry);

    ApiService::BranchNarrowing _narrowing() const;
    std::function<void()> _nextPage(LoadGeneration::Ticket generation, int offset);
    QCoro::Task<> _loadPage(LoadGeneration::Ticket generation, int offset);
    QWidget* _buildSummaryCard();
    void _render();
    void _showRowMenu(int row, const QPoint& position);
    QCoro::Task<bool> _saveNew(EntrySubmission submission);

    int _userId;
    int _branchId;
    QString _cashboxName;
    std::vector<Transaction> _rows;
    CashSums _sums;
    std::optional<DayRange> _range;
    // The range the shown rows belong to.
    std::optional<DayRange> _shownRange;
    bool _isLoading = true;
    bool _hasRows = false;
    // What stopped the rows of the range from loading, shown in their place.
    std::optional<QString> _failure;

    LoadGeneration _loads;
    EntryActions* _entryActions = nullptr;

    QToolButton* _clearButton = nullptr;
    StateStack* _views = nullptr;
    StateStack* _listOrEmpty = nullptr;
    EntryListModel* _model = nullptr;
    QListView* _list = nullptr;
    FitLabel* _income = nullptr;
    FitLabel* _expense = nullptr;
    FitLabel* _balance = nullptr;
};
