#pragma once

#include <QString>
#include <QStringList>

#include <vector>

struct Permission {
    QString key{};
    QString label{};
};

struct PermissionGroup {
    QString title{};
    std::vector<Permission> permissions{};
};

// The catalogue of permission keys that roles grant, in the order the role editor shows them.
// A role stores "ALL" or the granted keys joined with "," without blanks.
class PermissionUtils {
public:
    PermissionUtils() = delete;

    static const std::vector<PermissionGroup> permissionGroups;

    // Every key of every group, in catalogue order (sixteen keys, never "ALL").
    static QStringList getAllKeys();

    // True when stored is exactly "ALL" or its list split at "," holds key exactly (no trimming,
    // case counts).
    static bool hasPermission(const QString& stored, const QString& key);
};
