#pragma once

// Stands in until its screen is built: holds what its opener passes and says it is coming.

#include "widgets/placeholder_page.h"

class BranchScreen : public AccountPlaceholder {
    Q_OBJECT
public:
    explicit BranchScreen(int userId, QWidget* parent = nullptr)
        : AccountPlaceholder(QStringLiteral("Cabang"), QStringLiteral("branchScreen"), userId, parent)
    {
    }
};
