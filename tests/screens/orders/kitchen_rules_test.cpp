// The kitchen board's filter, tabs and stale-tap check.
#include "screens/home/transaction_list_filter.h"
#include "screens/orders/order_management_rules.h"

#include <gtest/gtest.h>

namespace {

// A fixed day, so every stamp below is placed relative to it.
const QDate kToday(2026, 3, 5);

// An order with no lines. Id, status, time and table are all that the board's rules read.
Transaction order(int id, const QString& status, const QDateTime& createdAt, std::optional<QString> table = {})
{
    Transaction t;
    t.id = id;
    t.userId = 1;
    t.status = status;
    t.createdAt = createdAt;
    t.tableNumber = std::move(table);
    return t;
}

QDateTime at(const QDate& day, int h, int m, int s = 0)
{
    return QDateTime(day, QTime(h, m, s));
}

// Missing ids become -1 so they would show in a comparison rather than vanish.
std::vector<int> ids(const std::vector<Transaction>& list)
{
    std::vector<int> result;
    for (const auto& t : list) result.push_back(t.id.value_or(-1));
    return result;
}

// Only today's orders are kept, from 00:00:00 on and before tomorrow's 00:00. Any spelling of
// "Selesai" (case and blanks ignored) drops out. The rest are sorted oldest first.
TEST(KitchenOrders, KeepsTodaysUnfinishedOrdersOldestFirstAndSortsThemIntoTabs)
{
    const std::vector<Transaction> received{
        order(1, "Menunggu", at(kToday.addDays(-1), 23, 59, 59)), // yesterday
        order(2, "Menunggu", at(kToday, 12, 0)),
        order(3, "Menunggu", at(kToday, 0, 0)), // today's first second
        order(4, "Selesai", at(kToday, 9, 0)),
        order(5, " SELESAI ", at(kToday, 9, 0)),
        order(6, "selesai", at(kToday, 9, 0)),
        order(7, "Dikembalikan Sebagian", at(kToday, 9, 0)),
        order(8, "Full Retur", at(kToday, 9, 0)),
        order(9, " menunggu ", at(kToday, 8, 0)),
        order(10, "Sedang Disiapkan", at(kToday, 10, 0)),
        order(11, "Siap", at(kToday, 11, 0)),
        order(12, "Menunggu", at(kToday.addDays(1), 0, 0)), // tomorrow
    };
    const auto kept = kitchenOrders(received, kToday);
    // 7 and 8 share 09:00 and stay in the order received. The returned statuses are kept in the
    // list.
    EXPECT_EQ(ids(kept), (std::vector<int>{3, 9, 7, 8, 10, 11, 2}));
    // " menunggu " lands in the waiting tab like "Menunggu", since the status is matched without
    // case or surrounding blanks.
    EXPECT_EQ(ids(ordersOfTab(kept, 0)), (std::vector<int>{3, 9, 2}));
    EXPECT_EQ(ids(ordersOfTab(kept, 1)), (std::vector<int>{10}));
    EXPECT_EQ(ids(ordersOfTab(kept, 2)), (std::vector<int>{11}));
    // Return statuses are loaded but listed in no tab.

    // The home tile counts what the board lists.
    const OrderStatusCounts counts = countTodaysOrders(received, kToday);
    // The counts are taken from the unfiltered list and match the tab sizes, so yesterday's and
    // tomorrow's orders are left out here too.
    EXPECT_EQ(counts.waiting, 3);
    EXPECT_EQ(counts.preparing, 1);
    EXPECT_EQ(counts.ready, 1);
}

// Each tab's button writes the status the next tab lists, and the last one's write ends the
// order's time on the board: one order walked through with the rules the board applies.
TEST(KitchenOrders, TheButtonsMoveAnOrderThroughTheTabsAndOffTheBoard)
{
    struct Step {
        const char* label;
        const char* button;
    };
    // The label and button text expected on each tab, in tab order.
    const Step steps[] = {{"Menunggu", "Mulai Proses Dapur"},
                          {"Disiapkan", "Pesanan Siap Disajikan"},
                          {"Siap", "Selesaikan Order (Arsip)"}};
    Transaction walked = order(5, "Menunggu", at(kToday, 9, 0));
    for (int tab = 0; tab < kitchenTabCount; ++tab) {
        SCOPED_TRACE(tab);
        // Each pass rebuilds the board from the walked order alone. Exactly one tab must list it.
        const auto board = kitchenOrders({walked}, kToday);
        for (int other = 0; other < kitchenTabCount; ++other)
            EXPECT_EQ(ids(ordersOfTab(board, other)), other == tab ? std::vector<int>{5} : std::vector<int>{});
        EXPECT_EQ(kitchenTabs()[tab].label, QString::fromUtf8(steps[tab].label));
        EXPECT_EQ(kitchenTabs()[tab].buttonText, QString::fromUtf8(steps[tab].button));
        ASSERT_TRUE(mayAdvance(board, 5, tab));
        // Each tab's nextStatus is the status the following tab lists. The last one writes
        // "Selesai", which takes the order off the board.
        walked.status = kitchenTabs()[tab].nextStatus; // what the button writes
    }
    EXPECT_EQ(walked.status, QStringLiteral("Selesai"));
    EXPECT_TRUE(kitchenOrders({walked}, kToday).empty());
}

// One stale-tap row: the fresh read, the tab the tap came from, and whether a write may follow.
struct StaleCase {
    const char* name;
    std::vector<Transaction> fresh;
    int tab;
    bool mayWrite;
};

class StaleTap : public ::testing::TestWithParam<StaleCase> {};

// Order 5 may move only if the fresh read still holds it with the status its tab lists. "Deleted"
// has no order 5 at all.
TEST_P(StaleTap, WritesOnlyWhileTheOrderStillHasItsTabsStatus)
{
    EXPECT_EQ(mayAdvance(GetParam().fresh, 5, GetParam().tab), GetParam().mayWrite);
}

INSTANTIATE_TEST_SUITE_P(
    Fresh, StaleTap,
    ::testing::Values(StaleCase{"Unchanged", {order(5, "Menunggu", at(kToday, 9, 0))}, 0, true},
                      StaleCase{"SpelledOtherwise", {order(5, " menunggu", at(kToday, 9, 0))}, 0, true},
                      StaleCase{"MovedOn", {order(5, "Sedang Disiapkan", at(kToday, 9, 0))}, 0, false},
                      StaleCase{"Returned", {order(5, "Dikembalikan Sebagian", at(kToday, 9, 0))}, 2, false},
                      StaleCase{"FullyReturned", {order(5, "Full Retur", at(kToday, 9, 0))}, 2, false},
                      StaleCase{"Deleted", {order(6, "Siap", at(kToday, 9, 0))}, 2, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The badge pads the id to six digits with no '#'. The time shows as HH:mm. An empty table and a
// missing table both give no table line.
TEST(KitchenOrders, CardTexts)
{
    EXPECT_EQ(kitchenOrderBadge(order(42, "Menunggu", at(kToday, 9, 5))), QStringLiteral("POS-000042"));
    EXPECT_EQ(kitchenOrderTime(order(42, "Menunggu", at(kToday, 21, 5))), QStringLiteral("21:05"));
    EXPECT_EQ(kitchenTableLine(order(1, "Menunggu", at(kToday, 9, 0), QStringLiteral("A3"))),
              QStringLiteral("Meja: A3"));
    EXPECT_FALSE(kitchenTableLine(order(1, "Menunggu", at(kToday, 9, 0), QString())));
    EXPECT_FALSE(kitchenTableLine(order(1, "Menunggu", at(kToday, 9, 0))));
}

} // namespace
