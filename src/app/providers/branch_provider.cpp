/*
 * Writes and resets BranchProvider's static active branch id and name; a switch is logged and a
 * clear is silent.
 */
#include "providers/branch_provider.h"

#include <QDebug>

void BranchProvider::setActiveBranch(int branchId, QString branchName)
{
    activeBranchId = branchId;
    activeBranchName = branchName;
    qInfo().noquote() << QStringLiteral("🏢 Branch switched to: %1 (ID: %2)").arg(branchName).arg(branchId);
}

void BranchProvider::clear()
{
    activeBranchId.reset();
    activeBranchName.reset();
}
