#pragma once

// Stands in until its screen is built: holds what its opener passes and says it is coming.

#include "widgets/placeholder_page.h"

class EmployeeManagementScreen : public AccountPlaceholder {
    Q_OBJECT
public:
    explicit EmployeeManagementScreen(int userId, QWidget* parent = nullptr)
        : AccountPlaceholder(QStringLiteral("Manajemen Karyawan"), QStringLiteral("employeeManagementScreen"), userId, parent)
    {
    }
};
