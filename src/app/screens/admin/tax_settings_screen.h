#pragma once

// Stands in until its screen is built: holds what its opener passes and says it is coming.

#include "widgets/placeholder_page.h"

class TaxSettingsScreen : public AccountPlaceholder {
    Q_OBJECT
public:
    explicit TaxSettingsScreen(int userId, QWidget* parent = nullptr)
        : AccountPlaceholder(QStringLiteral("Pengaturan Pajak"), QStringLiteral("taxSettingsScreen"), userId, parent)
    {
    }
};
