#pragma once

// The stock log of one menu item: the current stock with the units that went in and out, a filter
// by reason, and per entry a correction of its amount and note or its deletion. After a change it
// reloads and tells its opener through `onChanged`.

#include "utils/json.h"
#include "widgets/async_guard.h"
#include "widgets/page_stack.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

class CardListView;
class ChoiceChipRow;
class QLabel;
class CardListStates;
class RowCountModel;
class StockHistoryDelegate;

class StockHistoryScreen : public Page {
    Q_OBJECT
public:
    StockHistoryScreen(int menuItemId, QString menuName, std::function<void()> onChanged, QWidget* parent = nullptr);

    bool isLoading() const { return _loading; }
    const std::vector<Json>& entries() const { return _entries; }
    const std::vector<Json>& shownEntries() const { return _shown; }
    QString filterKey() const { return _filterKey; }
    CardListView* listView() const { return _list; }

private:
    // The tests drive these steps (tests/support/test_access.h).
    template <typename>
    friend struct TestAccess;

    QCoro::Task<> _load();
    QCoro::Task<> _confirmDelete(Json entry);
    QCoro::Task<> _showEditDialog(Json entry);

    void _applyFilter();
    void _render();
    void _sayWriteRunning();

    int _menuItemId;
    std::function<void()> _onChanged;
    std::vector<Json> _entries;
    std::vector<Json> _shown;
    QString _filterKey;
    bool _loading = true;
    bool _hasLoaded = false;
    // What stopped the list from loading while none is in sight.
    std::optional<QString> _failure;
    LoadGeneration _loads;
    SingleFlight _writing;

    QLabel* _current = nullptr;
    QLabel* _in = nullptr;
    QLabel* _out = nullptr;
    ChoiceChipRow* _chips = nullptr;
    CardListStates* _views = nullptr;
    CardListView* _list = nullptr;
    RowCountModel* _model = nullptr;
    StockHistoryDelegate* _delegate = nullptr;
};
