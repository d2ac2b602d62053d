/*
 * Derives a menu item's stock status from its tracking flag, stock count and low-stock threshold,
 * with no regard to availability.
 */
#include "models/stock_status.h"

#include "models/menu_item.h"

StockStatus stockStatus(bool trackStock, qint64 stock, qint64 lowStockAlert)
{
    if (!trackStock) return StockStatus::Untracked;
    // Zero stock is tested before the threshold, so 0 is OutOfStock even when the threshold is 0
    // or negative. With a threshold of 5, stock 5 is Low and stock 6 is Available.
    if (stock <= 0) return StockStatus::OutOfStock;
    if (stock > lowStockAlert) return StockStatus::Available;
    return StockStatus::Low;
}

StockStatus stockStatus(const MenuItem& item)
{
    return stockStatus(item.trackStock, item.stock, item.lowStockAlert);
}
