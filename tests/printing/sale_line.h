#pragma once

#include "models/transaction_item.h"

// A receipt line as the cashier hands it over: name (modifiers in brackets), quantity, unit price.
inline TransactionItem saleLine(const QString& name, int quantity, double price)
{
    TransactionItem item;
    item.menuName = name;
    item.quantity = quantity;
    item.price = price;
    return item;
}
