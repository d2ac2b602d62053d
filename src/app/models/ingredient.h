#pragma once

#include "utils/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

// A raw material of the recipes; price is the price of one unit.
struct Ingredient {
    std::optional<int> id{};
    int userId = 0;
    QString name{};
    double price = 0;
    QString unit{};
    QDateTime createdAt = QDateTime::currentDateTime();

    // Strict types; a missing creation time reads as now, an unreadable one fails the row.
    static Ingredient fromMap(const Json& map);
    Json toMap() const;
};
