#pragma once

// A draft of the simulated back ends' tests: `quantity` of one tracked item for the member Budi
// (50 points), points on, paid in cash, at account 1 and branch 3.

#include "screens/cashier/cashier_rules.h"

inline SaleDraft memberDraft(int menuItemId, const QString& name, int quantity)
{
    MenuItem item;
    item.id = menuItemId;
    item.userId = 1;
    item.name = name;
    item.sellPrice = 18000;
    item.trackStock = true;
    Customer member;
    member.id = 7;
    member.userId = 1;
    member.name = QStringLiteral("Budi");
    member.isMember = true;
    member.points = 50;
    SaleDraft draft;
    draft.userId = 1;
    draft.branchId = 3;
    draft.cart = {CartItem{item, quantity, {}}};
    draft.customer = member;
    draft.typedCustomerName = member.name;
    draft.pointsEnabled = true;
    draft.paymentMethod = QStringLiteral("Cash");
    return draft;
}
