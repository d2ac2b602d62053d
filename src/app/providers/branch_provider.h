#pragma once

#include <QString>

#include <optional>

// The process-wide active branch (the outlet the user works in). Memory only, UI thread only,
// and without change notification: screens read it when they load, stamp a sale or print.
class BranchProvider {
public:
    BranchProvider() = delete;

    static inline std::optional<int> activeBranchId;
    static inline std::optional<QString> activeBranchName;

    // Sets both and writes "🏢 Branch switched to: <name> (ID: <id>)" to the console.
    static void setActiveBranch(int branchId, QString branchName);
    // Forgets the active branch, so that the next account does not work in the last one's outlet.
    static void clear();
};
