#pragma once

// Stands in until its screen is built: holds what its opener passes and says it is coming.

#include "widgets/placeholder_page.h"

class MenuPage : public AccountPlaceholder {
    Q_OBJECT
public:
    explicit MenuPage(int userId, QWidget* parent = nullptr)
        : AccountPlaceholder(QStringLiteral("Manajemen Menu"), QStringLiteral("menuPage"), userId, parent)
    {
    }
};
