#pragma once

// Stands in until its screen is built: holds what its opener passes and says it is coming.

#include "widgets/placeholder_page.h"

class PaymentMethodScreen : public AccountPlaceholder {
    Q_OBJECT
public:
    explicit PaymentMethodScreen(int userId, QWidget* parent = nullptr)
        : AccountPlaceholder(QStringLiteral("Metode Pembayaran"), QStringLiteral("paymentMethodScreen"), userId, parent)
    {
    }
};
