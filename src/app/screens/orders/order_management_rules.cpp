/*
 * Holds the kitchen board's rules. It defines the three tabs and the status step each tab's button
 * writes, the day range to fetch, the filtering and ordering of today's open orders, the split
 * into tabs, the check before a status write, and the card texts.
 */
#include "screens/orders/order_management_rules.h"

#include "services/printing/receipt_content.h"

#include <algorithm>

const std::array<KitchenTab, kitchenTabCount>& kitchenTabs()
{
    // Each tab's next status is the next tab's listed status, giving waiting → preparing → ready →
    // done. Done orders are never listed on the board.
    static const std::array<KitchenTab, kitchenTabCount> tabs{{
        {QStringLiteral("Menunggu"), TransactionStatus::waiting, QStringLiteral("Mulai Proses Dapur"),
         TransactionStatus::preparing},
        {QStringLiteral("Disiapkan"), TransactionStatus::preparing, QStringLiteral("Pesanan Siap Disajikan"),
         TransactionStatus::ready},
        {QStringLiteral("Siap"), TransactionStatus::ready, QStringLiteral("Selesaikan Order (Arsip)"),
         TransactionStatus::done},
    }};
    return tabs;
}

std::pair<QDateTime, QDateTime> kitchenDayRange(const QDate& today)
{
    return {QDateTime(today, QTime(0, 0, 0)), QDateTime(today, QTime(23, 59, 59))};
}

std::vector<Transaction> kitchenOrders(std::vector<Transaction> received, const QDate& today)
{
    // Drops orders from other days and finished orders first, then sorts what is left by creation
    // time.
    std::erase_if(received, [&today](const Transaction& order) {
        return order.createdAt.date() != today || sameStatus(order.status, TransactionStatus::done);
    });
    std::stable_sort(received.begin(), received.end(),
                     [](const Transaction& a, const Transaction& b) { return a.createdAt < b.createdAt; });
    return received;
}

std::vector<Transaction> ordersOfTab(const std::vector<Transaction>& orders, int tab)
{
    std::vector<Transaction> listed;
    // A tab outside 0..2 lists nothing.
    if (tab < 0 || tab >= kitchenTabCount) return listed;
    const QString& status = kitchenTabs()[tab].status;
    for (const Transaction& order : orders)
        if (sameStatus(order.status, status)) listed.push_back(order);
    return listed;
}

bool mayAdvance(const std::vector<Transaction>& freshOrders, int orderId, int tab)
{
    if (tab < 0 || tab >= kitchenTabCount) return false;
    const auto found = std::find_if(freshOrders.begin(), freshOrders.end(),
                                    [orderId](const Transaction& order) { return order.id == orderId; });
    return found != freshOrders.end() && sameStatus(found->status, kitchenTabs()[tab].status);
}

QString kitchenOrderBadge(const Transaction& order)
{
    return transactionNumber(order.id);
}

QString kitchenOrderTime(const Transaction& order)
{
    return order.createdAt.toString(QStringLiteral("HH:mm"));
}

std::optional<QString> kitchenTableLine(const Transaction& order)
{
    // Returns nullopt both when there is no table and when the table name is empty.
    if (!order.tableNumber || order.tableNumber->isEmpty()) return std::nullopt;
    return QStringLiteral("Meja: ") + *order.tableNumber;
}

QString kitchenLineText(const TransactionItem& line)
{
    return QString::number(line.quantity) + QStringLiteral("x ") + line.menuName;
}
