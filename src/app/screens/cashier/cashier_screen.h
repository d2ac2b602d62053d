#pragma once

// Stands in until its screen is built: loads when created and again whenever its tab turns visible.

#include <QWidget>

class CashierScreen : public QWidget {
    Q_OBJECT
public:
    CashierScreen(int userId, bool isActive, QWidget* parent = nullptr);
    int userId() const { return _userId; }
    bool isActive() const { return _isActive; }
    void setActive(bool value);
    int loadCount() const { return _loadCount; }

private:
    void _loadData();
    int _userId;
    bool _isActive;
    int _loadCount = 0;
};
