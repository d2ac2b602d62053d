#pragma once

#include "utils/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

struct BranchChanges {
    std::optional<QString> address{};
    std::optional<QString> phone{};
    std::optional<QString> footer{};
    std::optional<QString> logoPath{};
    std::optional<bool> showLogo{};
};

// An outlet of the account. Its receipt texts, logo and show-logo flag take precedence over the
// account's; a receipt prints a phone only from the branch.
struct Branch {
    std::optional<int> id{};
    int userId = 0;
    QString name{};
    std::optional<QString> address{};
    std::optional<QString> phone{};
    std::optional<QString> footer{};
    std::optional<QString> logoPath{};
    bool showLogo = true;
    bool isActive = true;
    QDateTime createdAt = QDateTime::currentDateTime();

    // Strict types; the flags are true when absent and otherwise only for the number 1.
    static Branch fromMap(const Json& map);
    Json toMap() const;
    // The name is always replaced; id, userId, isActive and createdAt are always kept.
    Branch copyWith(QString newName, const BranchChanges& changes = {}) const;
};
