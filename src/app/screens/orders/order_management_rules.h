#pragma once

// What the kitchen order board shows and writes: today's unfinished orders of a branch in three
// tabs by status, each tab's button moving an order to the next status.

#include "models/transaction.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <array>
#include <optional>
#include <utility>
#include <vector>

struct KitchenTab {
    QString label;      // "Menunggu"
    QString status;     // the status the tab lists: "Menunggu"
    QString buttonText; // "Mulai Proses Dapur"
    QString nextStatus; // what the button writes: "Sedang Disiapkan"
};
inline constexpr int kitchenTabCount = 3;
const std::array<KitchenTab, kitchenTabCount>& kitchenTabs();

// Today from 00:00:00 to 23:59:59: the range the board reads (the back end includes the end second).
std::pair<QDateTime, QDateTime> kitchenDayRange(const QDate& today);

// Orders created on `today` that are not finished ("selesai" in any case, blanks around it),
// oldest first; equal times keep the order received.
std::vector<Transaction> kitchenOrders(std::vector<Transaction> received, const QDate& today);

// The orders a tab lists, in the order given: status compared trimmed and in any case.
std::vector<Transaction> ordersOfTab(const std::vector<Transaction>& orders, int tab);

// Whether a tab's button may still write: the order, read again just now, is there and still has
// the tab's status. A return status never matches, so a returned sale is never overwritten.
bool mayAdvance(const std::vector<Transaction>& freshOrders, int orderId, int tab);

// Card texts: "POS-000042" (the sale number as the receipt prints it), "21:05", and "Meja: A3" only for a table name
// that is not empty.
QString kitchenOrderBadge(const Transaction& order);
QString kitchenOrderTime(const Transaction& order);
std::optional<QString> kitchenTableLine(const Transaction& order);
// "2x " and the full line name as stored.
QString kitchenLineText(const TransactionItem& line);
