#pragma once

// The catalog's entry page: the menu items, categories and modifiers, and the account's stock
// switch ("stock_enabled_<account id>" on this machine), which shows or hides the stock screens
// and fields of the catalog; while it is on, the page also leads to the stock overview.

#include "widgets/page_stack.h"

#include <QCoro/QCoroTask>

class QLabel;
class ToggleSwitch;

class MenuPage : public Page {
    Q_OBJECT
public:
    explicit MenuPage(int userId, QWidget* parent = nullptr);

    int userId() const { return _userId; }
    bool stockEnabled() const { return _stockEnabled; }
    // "stock_enabled_12" for account 12.
    static QString stockPreferenceKey(int userId);

private:
    void _loadStockSetting();
    void _toggleStock(bool value);

    QWidget* _buildMenuCard(const QString& icon, const QString& objectName, const QString& subtitle,
                            const QString& title);
    QWidget* _buildSectionHeader(const QString& text);
    QCoro::Task<> _open(Page* page, bool reloadSwitchAfter);
    void _render();

    int _userId;
    bool _stockEnabled = false;

    ToggleSwitch* _switch = nullptr;
    QLabel* _stockLine = nullptr;
    QWidget* _stockLink = nullptr;
};
