/*
 * Keeps one process-wide object that counts each announced sales change and emits changed with the
 * branch, so screens know to reload.
 */
#include "services/sales_changes.h"

SalesChanges& SalesChanges::instance()
{
    static SalesChanges changes;
    return changes;
}

void SalesChanges::announce(int branchId)
{
    auto& changes = instance();
    ++changes._generation;
    emit changes.changed(branchId);
}

quint64 SalesChanges::generation()
{
    return instance()._generation;
}
