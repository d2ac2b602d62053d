#pragma once

// Stands in until its screen is built: holds what its opener passes and says it is coming.

#include "widgets/placeholder_page.h"

class RoleManagementScreen : public AccountPlaceholder {
    Q_OBJECT
public:
    explicit RoleManagementScreen(int userId, QWidget* parent = nullptr)
        : AccountPlaceholder(QStringLiteral("Manajemen Peran"), QStringLiteral("roleManagementScreen"), userId, parent)
    {
    }
};
