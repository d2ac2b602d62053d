#pragma once

// The account's menu items with photo, price and, while the stock feature is on, a stock badge:
// search by name, category chips, add; per item edit, the stock overview and delete.

#include "models/menu_item.h"
#include "widgets/async_guard.h"
#include "widgets/page_stack.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

class CardListView;
class ChoiceChipRow;
class MenuItemDelegate;
class QLineEdit;
class CardListStates;
class RowCountModel;

class MenuItemListScreen : public Page {
    Q_OBJECT
public:
    MenuItemListScreen(int userId, bool stockEnabled, QWidget* parent = nullptr);

    bool isLoading() const { return _loading; }
    bool stockEnabled() const { return _stockEnabled; }
    const std::vector<MenuItem>& items() const { return _items; }
    std::vector<MenuItem> shownItems() const;
    QStringList categoryChips() const { return _chipLabels; }
    QString chosenChip() const { return _chosenChip; }
    CardListView* listView() const { return _list; }

private:
    // The tests drive these steps (tests/support/test_access.h).
    template <typename>
    friend struct TestAccess;

    QCoro::Task<> _loadData();
    void _filterItems();

    QCoro::Task<> _openEditor(std::optional<MenuItem> item);
    QCoro::Task<> _openStock();
    QCoro::Task<> _delete(int id);
    void _showItemMenu(int row, const QPoint& globalPosition);
    void _render();

    int _userId;
    bool _stockEnabled;
    bool _loading = true;
    bool _hasLoaded = false;
    // What stopped the list from loading while none is in sight.
    std::optional<QString> _failure;
    QString _search;
    QString _chosenChip;
    std::vector<MenuItem> _items;
    std::vector<int> _shown;
    QStringList _chipLabels;
    LoadGeneration _loads;
    SingleFlight _deleting;

    QLineEdit* _searchField = nullptr;
    ChoiceChipRow* _chips = nullptr;
    CardListStates* _views = nullptr;
    CardListView* _list = nullptr;
    RowCountModel* _model = nullptr;
    MenuItemDelegate* _delegate = nullptr;
};
