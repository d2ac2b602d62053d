#pragma once

#include "utils/json.h"

#include <QString>

#include <optional>

// A read-only view of an employee row; employees are written as plain maps.
struct Employee {
    std::optional<int> id{};
    std::optional<int> roleId{};
    QString name{};
    std::optional<QString> email{};
    std::optional<QString> pin{};
    bool isActive = false;
    // The role's name as the back end joins it into the row.
    std::optional<QString> roleName{};

    // Strict types; the row must also hold "user_id" as an integer, which is not kept.
    static Employee fromMap(const Json& map);
};
