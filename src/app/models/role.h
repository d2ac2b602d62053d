#pragma once

#include "utils/json.h"

#include <QString>

#include <optional>

// A read-only view of a role row; roles are written as plain maps. The role named "Owner" is
// reserved and always holds "ALL".
struct Role {
    std::optional<int> id{};
    QString name{};
    QString description{};
    // "ALL", or permission keys joined with "," (see PermissionUtils).
    QString permissions{};
    bool isActive = false;

    // Strict types; the row must also hold "user_id" as an integer, which is not kept.
    static Role fromMap(const Json& map);
};
