#pragma once

#include "utils/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

// A customer of the business; a member holds a member card whose QR code is the stored phone.
struct Customer {
    std::optional<int> id{};
    int userId = 0;
    QString name{};
    QString phone{};
    bool isMember = false;
    int points = 0;
    QDateTime createdAt = QDateTime::currentDateTime();

    // Strict types; "is_member" is true only for the number 1, a missing or unreadable creation
    // time reads as now.
    static Customer fromMap(const Json& map);
    Json toMap() const;
    // A copy with a new point balance.
    Customer copyWith(int newPoints) const;
};
