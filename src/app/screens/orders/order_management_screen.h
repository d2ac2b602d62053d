#pragma once

// Stands in until its screen is built: holds what its opener passes and says it is coming.

#include "widgets/placeholder_page.h"

class OrderManagementScreen : public PlaceholderPage {
    Q_OBJECT
public:
    OrderManagementScreen(int branchId, int initialTab, QWidget* parent = nullptr)
        : PlaceholderPage(QStringLiteral("Manajemen Pesanan"), QStringLiteral("orderManagementScreen"), parent),
          _branchId(branchId), _initialTab(initialTab)
    {
    }
    int branchId() const { return _branchId; }
    int initialTab() const { return _initialTab; }

private:
    int _branchId;
    int _initialTab;
};
