#pragma once

#include "utils/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

struct UserChanges {
    std::optional<QString> accountName{};
    std::optional<QString> email{};
    std::optional<QString> phone{};
    std::optional<QString> profileImage{};
    std::optional<QString> restaurantName{};
};

// The owner account. Its address, footer, show-logo flag, profile image and business name are
// the receipt's fallbacks when the branch has none.
struct User {
    std::optional<int> id{};
    QString accountName{};
    QString email{};
    QString password{};
    QString restaurantName{};
    QDateTime createdAt = QDateTime::currentDateTime();
    std::optional<QString> phone{};
    std::optional<QString> profileImage{};
    std::optional<QString> address{};
    std::optional<QString> footer{};
    bool showLogo = true;

    // Strict types: text must be a JSON string, "id" and "show_logo" JSON integers.
    static User fromMap(const Json& map);
    // Sent whole on creation and on every update.
    Json toMap() const;
    // id, password, createdAt, address, footer and showLogo are always kept.
    User copyWith(const UserChanges& changes) const;
};
