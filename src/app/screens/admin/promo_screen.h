#pragma once

// Stands in until its screen is built: holds what its opener passes and says it is coming.

#include "widgets/placeholder_page.h"

class PromoScreen : public AccountPlaceholder {
    Q_OBJECT
public:
    explicit PromoScreen(int userId, QWidget* parent = nullptr)
        : AccountPlaceholder(QStringLiteral("Promo & Diskon"), QStringLiteral("promoScreen"), userId, parent)
    {
    }
};
