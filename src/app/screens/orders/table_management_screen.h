#pragma once

// Stands in until its screen is built: holds what its opener passes and says it is coming.

#include "widgets/placeholder_page.h"

class TableManagementScreen : public PlaceholderPage {
    Q_OBJECT
public:
    TableManagementScreen(int userId, int branchId, QWidget* parent = nullptr)
        : PlaceholderPage(QStringLiteral("Manajemen Meja"), QStringLiteral("tableManagementScreen"), parent),
          _userId(userId), _branchId(branchId)
    {
    }
    int userId() const { return _userId; }
    int branchId() const { return _branchId; }

private:
    int _userId;
    int _branchId;
};
