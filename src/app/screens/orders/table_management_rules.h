#pragma once

// The table board's rules: table records as the back end sends them, their statuses and looks,
// filter, search and counts, the layout by width, the actions a table offers and the add/edit form.

#include "models/transaction.h"
#include "models/dining_table.h"
#include "utils/json.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace TableStatus {
inline const QString available = QStringLiteral("tersedia");
inline const QString occupied = QStringLiteral("terisi");
inline const QString reserved = QStringLiteral("dipesan");
} // namespace TableStatus

// The filter labels, in the order the chips show them.
inline const QString tableFilterAll = QStringLiteral("Semua");
const QStringList& tableFilters();

// Readers of a table record; a missing or unreadable value gives the empty text, 0 or none.
// tableName(table) is read as the cashier reads it (models/dining_table.h).
std::optional<int> tableId(const Json& table);
QString tableStatus(const Json& table);
QString tableCapacityText(const Json& table); // "4 kursi"

// Badge, note, colours and icon of a status compared exactly; any other text looks available.
struct TableStatusLook {
    QString badge; // "TERSEDIA"
    QString note;  // "Kosong", shown when the card has no order lines
    QColor foreground;
    QColor background;
    QString icon; // Material icon name
};
TableStatusLook tableStatusLook(const QString& status);

// A table passes when the filter is "Semua" or equals its status in any case, and its name holds
// the search text in any case (the text as typed, blanks included). Loaded order.
std::vector<Json> filterTables(const std::vector<Json>& tables, const QString& filter, const QString& search);

struct TableCounts {
    int all = 0;
    int available = 0; // statuses compared exactly
    int occupied = 0;
    int reserved = 0;
    bool operator==(const TableCounts&) const = default;
};
TableCounts countTables(const std::vector<Json>& tables);

// The open orders of occupied tables: per table name, one text per line ("2x Es Teh (Less sugar)").
using ActiveOrders = std::map<QString, QStringList>;
QStringList activeOrderLines(const Transaction& order);

enum class TableLayoutKind { Desktop, Tablet, Phone };
struct TableBoardLayout {
    TableLayoutKind kind = TableLayoutKind::Phone;
    int columns = 2;
    double cellAspect = 0.88;      // width to height
    bool compactStatusRow = false; // phone below 400
    bool actionsAsDialog = false;  // else a bottom sheet
    int spaceBelowGrid = 0;        // room for the floating button on a phone
    bool operator==(const TableBoardLayout&) const = default;
};
TableBoardLayout tableBoardLayout(int width);

enum class TableAction { NewOrder, Book, CancelBooking, Free, Edit, Delete };
// What a table's sheet offers: a new order only with the cashier's own permission, the booking
// and freeing actions by the exact status, edit and delete always.
std::vector<TableAction> tableActions(const QString& status, bool posAccess);
QString tableActionText(TableAction action);

// The record a status change sends: the table as loaded with the new status.
Json tableWithStatus(const Json& table, const QString& status);

// The add/edit form. `edited` is the table being edited (none when adding), `tables` the branch's
// tables as loaded. Either the record to send or what to tell the user.
struct TableFormResult {
    std::optional<Json> record;
    bool nameMissing = false; // blanks only: nothing is said, the dialog stays
    QString nameError;        // shown under the name field
    QString capacityError;    // shown under the capacity field
};
TableFormResult checkTableForm(const QString& nameText, const QString& capacityText, const std::optional<Json>& edited,
                               const std::vector<Json>& tables, int userId, int branchId);
