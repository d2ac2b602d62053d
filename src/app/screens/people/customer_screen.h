#pragma once

// Stands in until its screen is built: loads when created and again whenever its tab turns visible.

#include <QWidget>

class CustomerScreen : public QWidget {
    Q_OBJECT
public:
    CustomerScreen(int userId, bool isTabVisible, QWidget* parent = nullptr);
    int userId() const { return _userId; }
    bool isTabVisible() const { return _isTabVisible; }
    void setTabVisible(bool value);
    int loadCount() const { return _loadCount; }

private:
    void _loadData();
    int _userId;
    bool _isTabVisible;
    int _loadCount = 0;
};
