#pragma once

// The stock overview without its widgets: the filter and counts, the status labels, and the
// requests of the card's tracking switch and of its two dialogs.

#include "models/menu_item.h"
#include "models/stock_status.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

inline const QString stockFilterAll = QStringLiteral("semua");

// "semua", "aktif", "habis", "menipis" with their chip labels.
QList<std::pair<QString, QString>> stockFilterChips();

// The name contains the search text (lower-cased, untrimmed) and the filter's test holds:
// "aktif" tracked, "habis" out of stock, "menipis" low, "semua" always.
bool stockItemMatches(const MenuItem& item, const QString& search, const QString& filterKey);
std::vector<int> filterStockItems(const std::vector<MenuItem>& items, const QString& search, const QString& filterKey);

struct StockCounts {
    int outOfStock = 0;
    int low = 0;
};
StockCounts stockCounts(const std::vector<MenuItem>& items);

struct StatusStyle {
    QString label;
    QColor color;
};
// "Tanpa Stok" grey, "Stok Habis" red, "Tersedia" green, "Menipis" orange.
StatusStyle statusStyle(StockStatus status);

// "stock/settings" as sent.
struct StockSettingsRequest {
    int menuItemId = 0;
    bool trackStock = false;
    int stock = 0;
    int lowStockAlert = 5;
    bool isAvailable = true;
    bool operator==(const StockSettingsRequest&) const = default;
};

// A "stock/update" as the dialogs send it.
struct StockChange {
    int amount = 0;
    QString reason;
    std::optional<QString> note;
    bool operator==(const StockChange&) const = default;
};

// The card's switch flipped to `on`, from the item as read just now: its stock and threshold
// unchanged, unavailable only when switched on with no stock.
StockSettingsRequest trackingSwitchRequest(const MenuItem& current, bool on);

// The add or reduce dialog: none (the dialog stays open) unless the amount is a whole number above
// 0; the note trimmed and left out when empty.
std::optional<StockChange> adjustRequest(bool add, const QString& amountText, const QString& noteText);

// The settings dialog against the item as read just now. A stock field left at the level it was
// filled with (or emptied, or unreadable) keeps the current stock and sends no change; another
// level is reached by an "adjustment" of the difference first, computed in 64 bits. The threshold falls back to the
// current one; availability follows the new level; tracking is never changed here.
struct StockSettingsPlan {
    std::optional<StockChange> change;
    StockSettingsRequest settings;
    // Set when the typed level, or its difference from the current stock, leaves the 32-bit range
    // the back end stores: nothing may be sent then.
    std::optional<QString> refusal;
};
inline const QString stockOutOfRangeMessage = QStringLiteral("Stok harus di antara -2.147.483.648 dan 2.147.483.647");
StockSettingsPlan settingsDialogRequests(const MenuItem& current, int filledStock, const QString& stockText,
                                         const QString& thresholdText);
