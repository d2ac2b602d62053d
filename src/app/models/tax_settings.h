#pragma once

#include "utils/json.h"

#include <QString>

// The one tax of an account. There is no writer: the save operation builds its own body.
struct TaxSettings {
    int userId = 0;
    bool taxEnabled = false;
    // A percentage.
    double taxRate = 0;
    QString taxLabel{};
    // Whether menu prices already contain the tax.
    bool priceIncludesTax = false;

    // Every key is required; the flags must be integers (true when 1), the rate a number. An
    // "id", when present and not null, must be an integer; it is not kept.
    static TaxSettings fromMap(const Json& map);
};
