#pragma once

// Stands in until its screen is built: holds what its opener passes and says it is coming.

#include "widgets/placeholder_page.h"

class IngredientScreen : public AccountPlaceholder {
    Q_OBJECT
public:
    explicit IngredientScreen(int userId, QWidget* parent = nullptr)
        : AccountPlaceholder(QStringLiteral("Bahan Baku"), QStringLiteral("ingredientScreen"), userId, parent)
    {
    }
};
