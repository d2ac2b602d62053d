#pragma once

// The finance home: the balance over all branches, and per branch its income, expense, balance and
// the balance of every cash box. From here the user records entries, moves money between cash
// boxes or branches, adds, renames and deletes cash boxes, and opens a cash box's history.

#include "models/branch.h"
#include "models/transaction.h"
#include "models/cash_book.h"
#include "utils/json.h"
#include "widgets/async_guard.h"
#include "widgets/page_stack.h"

#include <QCoro/QCoroTask>

#include <map>
#include <optional>
#include <vector>

class SalesChangeWatch;
class QDialog;
class StateStack;
class QVBoxLayout;
struct EntrySubmission;

class FinancialScreen : public Page {
    Q_OBJECT
public:
    explicit FinancialScreen(int userId, QWidget* parent = nullptr);

    int userId() const { return _userId; }
    bool isLoading() const { return _isLoading; }
    const std::vector<Branch>& branches() const { return _branches; }
    const std::vector<Cashbox>& cashboxes() const { return _cashboxes; }
    const BranchSums& sumsOf(int branchId) const;

    // What the transfer sheets read and ask for: each cash box's balance, and a reload once a
    // transfer is stored.
    std::vector<CashboxBalance> _getCashbox(int branchId) const;
    QCoro::Task<> _loadData();

signals:
    // A load ended, applied or not (tests wait for it).
    void loadFinished();

private:
    // The tests drive these steps (tests/support/test_access.h).
    template <typename>
    friend struct TestAccess;

    CashSums _branchSums(int branchId) const;
    double _grandTotal() const;
    QCoro::Task<> _showActionMenu();
    // Adds a cash box without an id, renames the one with it.
    QCoro::Task<> _showCashboxDialog(std::optional<int> cashboxId = std::nullopt, QString currentName = {});
    QCoro::Task<> _deleteCashbox(int cashboxId);
    QCoro::Task<> _showTransactionDialog();
    QCoro::Task<> _showTransferDialog();
    QCoro::Task<> _showTransferAntarCabangDialog();
    QCoro::Task<> _openCashboxHistory(int branchId, QString cashboxName);

    void _render();
    QWidget* _buildGrandTotalCard(QWidget* parent);
    QWidget* _buildBranchSection(const Branch& branch, QWidget* parent);
    QWidget* _buildCashboxRow(int branchId, const CashboxBalance& row, QWidget* parent);
    // The branch the entry sheet and the transfer between cash boxes start on: the active branch
    // when it is loaded, else the first.
    int _defaultBranchId() const;
    QCoro::Task<bool> _saveCashbox(QDialog* dialog, std::optional<int> cashboxId, QString name);
    QCoro::Task<bool> _saveEntry(EntrySubmission submission);

    int _userId;
    std::vector<Branch> _branches;
    // Per branch id: what the page shows of it, never its transactions.
    std::map<int, BranchSums> _sums;
    std::vector<Cashbox> _cashboxes;
    bool _isLoading = true;
    bool _hasLoaded = false;
    // What stopped the balances from loading while none are in sight.
    std::optional<QString> _failure;

    LoadGeneration _loads;
    SalesChangeWatch* _salesWatch = nullptr;
    SingleFlight _cashboxWrite;

    StateStack* _views = nullptr;
    QWidget* _content = nullptr;
    QVBoxLayout* _sections = nullptr;
};
