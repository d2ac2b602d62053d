#pragma once

// The kitchen order board: today's unfinished orders of one branch in three tabs by status
// ("Menunggu", "Disiapkan", "Siap"), each card's button moving its order on. Reloads every 15
// seconds, on the refresh action and on F5; only the first load shows the spinner.

#include "models/transaction.h"
#include "widgets/async_guard.h"
#include "widgets/page_stack.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QRect>

#include <array>
#include <functional>
#include <optional>
#include <set>
#include <vector>

class KitchenOrderModel;
class QLabel;
class QListView;
class QStackedWidget;
class StateStack;
class QTabBar;
class QTimer;

class OrderManagementScreen : public Page {
    Q_OBJECT
public:
    OrderManagementScreen(int branchId, int initialTab, QWidget* parent = nullptr);
    ~OrderManagementScreen() override;

    int branchId() const { return _branchId; }
    int initialTab() const { return _initialTab; }

    // Where the orders of a time range come from (the back end unless a test says otherwise).
    using OrderFetch =
        std::function<QCoro::Task<std::vector<Transaction>>(int branchId, QDateTime start, QDateTime end)>;
    void setOrderFetch(OrderFetch fetch) { _fetch = std::move(fetch); }
    // The refresh period (15 seconds); tests shorten it.
    void setRefreshInterval(int milliseconds);

    // Read by tests and the benchmark.
    bool isLoading() const { return _isLoading; }
    bool hasLoaded() const { return _hasLoaded; }
    const std::vector<Transaction>& orders() const { return _orders; }
    std::vector<Transaction> ordersInTab(int tab) const;
    int currentTab() const;
    void setCurrentTab(int tab);
    QListView* listView(int tab) const;
    // The button of the card in `row` of `tab`, in the coordinates of that list's viewport.
    QRect actionButtonRect(int tab, int row) const;
    bool isChanging(int orderId) const { return _changing.contains(orderId); }

private:
    // The tests drive these steps (tests/support/test_access.h).
    template <typename>
    friend struct TestAccess;

    // A failed load says so in a red message; a tick of the timer does not repeat one that has
    // not been followed by a load that went through.
    QCoro::Task<> _loadOrders(bool fromTimer = false);
    QCoro::Task<> _updateStatus(Transaction order, int tab);

    void _render();
    QWidget* _buildOrderList(int tab);
    QCoro::Task<std::vector<Transaction>> _fetchToday();
    void _applyOrders(std::vector<Transaction> received);
    void _onTimer();
    // Counts a read of today's orders while it runs, also when the read throws.
    struct LoadRunning {
        explicit LoadRunning(OrderManagementScreen* screen) : _screen(screen) { ++screen->_runningLoads; }
        ~LoadRunning()
        {
            if (_screen) --_screen->_runningLoads;
        }
        QPointer<OrderManagementScreen> _screen;
    };

    const int _branchId;
    const int _initialTab;
    OrderFetch _fetch;
    LoadGeneration _loads;
    int _runningLoads = 0;
    bool _isLoading = true;
    bool _hasLoaded = false;
    bool _lastLoadFailed = false;
    // What stopped the orders from loading while none are in sight.
    std::optional<QString> _failure;
    std::vector<Transaction> _orders;
    std::set<int> _changing;

    QTabBar* _tabBar = nullptr;
    QStackedWidget* _tabs = nullptr;
    QTimer* _refreshTimer = nullptr;
    QTimer* _spinTimer = nullptr;
    struct TabView {
        StateStack* states = nullptr; // spinner, empty text, list
        QListView* list = nullptr;
        KitchenOrderModel* model = nullptr;
    };
    std::array<TabView, 3> _views;
};
