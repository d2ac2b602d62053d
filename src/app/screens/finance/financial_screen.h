#pragma once

// Stands in until its screen is built: holds what its opener passes and says it is coming.

#include "widgets/placeholder_page.h"

class FinancialScreen : public AccountPlaceholder {
    Q_OBJECT
public:
    explicit FinancialScreen(int userId, QWidget* parent = nullptr)
        : AccountPlaceholder(QStringLiteral("Keuangan"), QStringLiteral("financialScreen"), userId, parent)
    {
    }
};
