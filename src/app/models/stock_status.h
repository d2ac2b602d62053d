#pragma once

// The one stock rule of the catalog, the stock overview and the cashier's menu grid. Each of them
// maps the status to its own label and colour; the availability flag takes no part in it.

#include <QtGlobal>

struct MenuItem;

enum class StockStatus {
    Untracked,  // stock is not tracked: stock and threshold are ignored
    OutOfStock, // tracked, stock 0 or below
    Low,        // tracked, stock from 1 up to and including the threshold
    Available,  // tracked, stock above the threshold (every positive stock when the threshold is 0 or below)
};

StockStatus stockStatus(bool trackStock, qint64 stock, qint64 lowStockAlert);
StockStatus stockStatus(const MenuItem& item);
