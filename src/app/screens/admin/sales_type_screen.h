#pragma once

// Stands in until its screen is built: holds what its opener passes and says it is coming.

#include "widgets/placeholder_page.h"

class SalesTypeScreen : public AccountPlaceholder {
    Q_OBJECT
public:
    explicit SalesTypeScreen(int userId, QWidget* parent = nullptr)
        : AccountPlaceholder(QStringLiteral("Jenis Penjualan"), QStringLiteral("salesTypeScreen"), userId, parent)
    {
    }
};
