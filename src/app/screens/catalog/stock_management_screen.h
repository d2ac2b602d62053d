#pragma once

// The stock overview of an account: every menu item with its stock status, counts of items out of
// stock and running low, a search and four filter chips; per item the tracking switch, add and
// reduce, the stock settings and the item's history.

#include "models/menu_item.h"
#include "widgets/async_guard.h"
#include "widgets/page_stack.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

class CardListView;
class ChoiceChipRow;
class QLabel;
class QLineEdit;
class CardListStates;
class RowCountModel;
class StockItemCardDelegate;

// What a card of the overview does for its item. It keeps no state: each change goes to the back
// end, then `onChanged` runs (the overview reloads); a failed request runs `onError` with the
// error's text and nothing after it is sent. The switch and the settings dialog read the item's
// stock again right before they write, so a sale made meanwhile is not undone.
struct StockItemCard {
    MenuItem item;
    int userId = 0;
    std::function<void()> onChanged;
    std::function<void(const QString&)> onError;

    QString _statusLabel() const;
    QColor _statusColor() const;

    // The dialogs open over `context`'s window and close before they send.
    static QCoro::Task<> toggleTracking(StockItemCard card, bool on);
    static QCoro::Task<> _showAdjustDialog(StockItemCard card, QPointer<QWidget> context, bool add);
    static QCoro::Task<> _showSettingsDialog(StockItemCard card, QPointer<QWidget> context);
};

class StockManagementScreen : public Page {
    Q_OBJECT
public:
    explicit StockManagementScreen(int userId, QWidget* parent = nullptr);

    bool isLoading() const { return _loading; }
    const std::vector<MenuItem>& items() const { return _items; }
    // The items shown now, in order.
    std::vector<MenuItem> shownItems() const;
    QString filterKey() const { return _filterKey; }
    CardListView* listView() const { return _list; }

private:
    // The tests drive these steps (tests/support/test_access.h).
    template <typename>
    friend struct TestAccess;

    QCoro::Task<> _load();
    void _applyFilter();

    StockItemCard _cardFor(const MenuItem& item);
    void _onAction(int row, const QString& action);
    QCoro::Task<> _openHistory(MenuItem item);
    void _render();

    int _userId;
    std::vector<MenuItem> _items;
    std::vector<int> _shown; // indexes into _items
    QString _search;
    QString _filterKey;
    bool _loading = true;
    bool _hasLoaded = false;
    // What stopped the list from loading while none is in sight.
    std::optional<QString> _failure;
    LoadGeneration _loads;

    QLabel* _outChip = nullptr;
    QLabel* _lowChip = nullptr;
    QLineEdit* _searchField = nullptr;
    ChoiceChipRow* _chips = nullptr;
    CardListStates* _views = nullptr;
    CardListView* _list = nullptr;
    RowCountModel* _model = nullptr;
    StockItemCardDelegate* _delegate = nullptr;
};
