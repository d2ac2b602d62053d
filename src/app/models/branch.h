#pragma once

#include "utils/json.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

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

// The branch a screen opened without one works in: the active branch `preferredId` when it is
// among the active ones, else the first active branch; none when no branch is active.
std::optional<Branch> activeBranchAmong(const std::vector<Branch>& branches, std::optional<int> preferredId);
