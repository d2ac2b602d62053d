#pragma once

// The account's branches (outlets): add one by name, rename, delete one that is neither the last
// nor the active one, and choose the active branch of the running program (held in
// BranchProvider, in memory only).

#include "models/branch.h"
#include "widgets/async_guard.h"
#include "widgets/page_stack.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

class BusyButton;
class FormField;
class QLabel;
class StateStack;
class QVBoxLayout;

class BranchScreen : public Page {
    Q_OBJECT
public:
    explicit BranchScreen(int userId, QWidget* parent = nullptr);

    int userId() const { return _userId; }
    bool isLoading() const { return _loading; }
    const std::vector<Branch>& branches() const { return _branches; }

private:
    // The tests drive these steps (tests/support/test_access.h).
    template <typename>
    friend struct TestAccess;

    QCoro::Task<> _loadAll();
    QCoro::Task<> _addBranch();
    QCoro::Task<> _showEditDialog(Branch branch);
    QCoro::Task<> _editBranch(Branch branch, QString typed);
    QCoro::Task<> _deleteBranch(Branch branch);
    void _switchBranch(const Branch& branch);

    void _render();
    QWidget* _branchCard(const Branch& branch, bool active);
    bool _isActive(const Branch& branch) const;

    int _userId;
    std::vector<Branch> _branches;
    bool _loading = true;
    bool _hasLoaded = false;
    // What stopped the branches from loading while none are in sight.
    std::optional<QString> _failure;
    LoadGeneration _loads;
    // The add holds its guard through the reload that follows, so a second press sees the new
    // branch in the duplicate check.
    SingleFlight _adding;
    SingleFlight _changing;

    StateStack* _views = nullptr;
    FormField* _nameField = nullptr;
    BusyButton* _addButton = nullptr;
    QLabel* _activeLine = nullptr;
    QLabel* _emptyLabel = nullptr;
    QVBoxLayout* _cardsLayout = nullptr;
    std::vector<QWidget*> _cards;
};
