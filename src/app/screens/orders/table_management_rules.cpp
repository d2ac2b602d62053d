/*
 * Turns table records from the back end into what the table board shows and sends. The readers
 * (tableId, tableStatus, tableCapacityText) pull single fields, and the other functions build on
 * them. tableStatusLook maps a status to its badge, colours and icon. filterTables and countTables
 * work over the loaded list, tableBoardLayout picks a grid from the width, and tableActions lists
 * what a table's sheet offers. checkTableForm checks the add/edit input against the loaded tables
 * and builds the record to send. Apart from the filter list, which is built once, nothing is
 * stored between calls.
 */
#include "screens/orders/table_management_rules.h"

#include "utils/format.h"
#include "utils/json_value.h"

#include <limits>

const QStringList& tableFilters()
{
    // Built once, on the first call, and returned by reference. The first entry is tableFilterAll,
    // which filterTables treats as "no filter". The other labels are capitalised forms of the
    // statuses, and filterTables lowers both sides, so "Tersedia" matches "tersedia".
    static const QStringList filters{tableFilterAll, QStringLiteral("Tersedia"), QStringLiteral("Terisi"),
                                     QStringLiteral("Dipesan")};
    return filters;
}

std::optional<int> tableId(const Json& table)
{
    // A record that is not an object gives none without reading any field, and any exception
    // thrown while parsing also gives none, so this reader never throws.
    const Json* value = table.is_object() ? fieldValue(table, "id") : nullptr;
    if (!value) return std::nullopt;
    try {
        return readParsedInt(*value, "id");
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QString tableStatus(const Json& table)
{
    return fieldText(table, "status");
}

QString tableCapacityText(const Json& table)
{
    // For a capacity of 4 this gives "4 kursi". The form dialog chops this exact suffix to get the
    // number back, so the two must stay in step.
    return fieldText(table, "capacity") + QStringLiteral(" kursi");
}

TableStatusLook tableStatusLook(const QString& status)
{
    // The comparison is exact and case-sensitive, so "Terisi" or an unknown status gets the
    // available look below.
    if (status == TableStatus::occupied)
        return {QStringLiteral("TERISI"), QStringLiteral("Belum ada order"), QColor(0xC6, 0x28, 0x28),
                QColor(0xFF, 0xEB, 0xEE), QStringLiteral("restaurant")};
    if (status == TableStatus::reserved)
        return {QStringLiteral("DIPESAN"), QStringLiteral("Sudah dibooking"), QColor(0xE6, 0x51, 0x00),
                QColor(0xFF, 0xF3, 0xE0), QStringLiteral("event_available")};
    return {QStringLiteral("TERSEDIA"), QStringLiteral("Kosong"), QColor(0x2E, 0x7D, 0x32), QColor(0xE8, 0xF5, 0xE9),
            QStringLiteral("check_circle")};
}

std::vector<Json> filterTables(const std::vector<Json>& tables, const QString& filter, const QString& search)
{
    const QString needle = search.toLower();
    const QString wanted = filter.toLower();
    std::vector<Json> shown;
    for (const Json& table : tables) {
        // The "all" check is an exact match on the label. Any other filter is compared lowercased,
        // so filter "Terisi" keeps tables whose status is "terisi" in any case.
        if (filter != tableFilterAll && tableStatus(table).toLower() != wanted) continue;
        // An empty search passes every name, because every string contains the empty string.
        if (!tableName(table).toLower().contains(needle)) continue;
        shown.push_back(table);
    }
    return shown;
}

TableCounts countTables(const std::vector<Json>& tables)
{
    TableCounts counts;
    for (const Json& table : tables) {
        // all counts every record, including those whose status matches none of the three, so all
        // can exceed the sum of the others.
        ++counts.all;
        const QString status = tableStatus(table);
        if (status == TableStatus::available) ++counts.available;
        else if (status == TableStatus::occupied) ++counts.occupied;
        else if (status == TableStatus::reserved) ++counts.reserved;
    }
    return counts;
}

QStringList activeOrderLines(const Transaction& order)
{
    QStringList lines;
    for (const TransactionItem& line : order.items)
        lines.append(QString::number(line.quantity) + QStringLiteral("x ") + line.menuName);
    return lines;
}

TableBoardLayout tableBoardLayout(int width)
{
    TableBoardLayout layout;
    // Widths from 1024 get Desktop with 5 columns, and 720 to 1023 get Tablet with 4. Anything
    // narrower is a Phone, with 3 columns from 400 and 2 below that. A width of 500 gives Phone, 3
    // columns, no compact row, 80 below the grid, a bottom sheet and aspect 0.88.
    if (width >= 1024) {
        layout.kind = TableLayoutKind::Desktop;
        layout.columns = 5;
    } else if (width >= 720) {
        layout.kind = TableLayoutKind::Tablet;
        layout.columns = 4;
    } else {
        layout.kind = TableLayoutKind::Phone;
        layout.columns = width >= 400 ? 3 : 2;
        layout.compactStatusRow = width < 400;
        layout.spaceBelowGrid = 80;
    }
    layout.actionsAsDialog = layout.kind != TableLayoutKind::Phone;
    // Only a phone has fewer than 4 columns, so phones get 0.88 and tablets and desktops get 0.82.
    layout.cellAspect = layout.columns < 4 ? 0.88 : 0.82;
    return layout;
}

std::vector<TableAction> tableActions(const QString& status, bool posAccess)
{
    std::vector<TableAction> actions;
    // NewOrder comes first, then at most one status action, then Edit and Delete last. The screen
    // draws its divider before Edit, so it relies on this order. An unknown status gets only Edit
    // and Delete, plus NewOrder when posAccess is set.
    if (posAccess) actions.push_back(TableAction::NewOrder);
    if (status == TableStatus::available) actions.push_back(TableAction::Book);
    if (status == TableStatus::reserved) actions.push_back(TableAction::CancelBooking);
    if (status == TableStatus::occupied) actions.push_back(TableAction::Free);
    actions.push_back(TableAction::Edit);
    actions.push_back(TableAction::Delete);
    return actions;
}

QString tableActionText(TableAction action)
{
    switch (action) {
    case TableAction::NewOrder: return QStringLiteral("Pesanan Baru (Ke Kasir)");
    case TableAction::Book: return QStringLiteral("Booking Meja");
    case TableAction::CancelBooking: return QStringLiteral("Batal Booking");
    case TableAction::Free: return QStringLiteral("Selesai (Kosongkan Meja)");
    case TableAction::Edit: return QStringLiteral("Edit Meja");
    case TableAction::Delete: return QStringLiteral("Hapus Meja");
    }
    // Reached only for a value outside the enumerators, and gives the empty text.
    return {};
}

Json tableWithStatus(const Json& table, const QString& status)
{
    // A record that is not an object is replaced by an empty one, so it carries only the status.
    Json record = table.is_object() ? table : Json::object();
    record["status"] = status.toStdString();
    return record;
}

TableFormResult checkTableForm(const QString& nameText, const QString& capacityText, const std::optional<Json>& edited,
                               const std::vector<Json>& tables, int userId, int branchId)
{
    TableFormResult result;
    QString name = nameText.trimmed();
    // A name made only of blanks returns with no error text and no record.
    if (name.isEmpty()) {
        result.nameMissing = true;
        return result;
    }
    // When adding, or when the edited record has no readable id, editedId is none and no table is
    // skipped in the duplicate check.
    const std::optional<int> editedId = edited ? tableId(*edited) : std::nullopt;
    const QString storedName = edited ? tableName(*edited) : QString();
    // Unchanged apart from blanks: the stored name stays exactly as it is, so its open order still
    // finds it.
    const bool keepsName = edited && storedName.trimmed() == name;
    if (keepsName) name = storedName;

    for (const Json& table : tables) {
        if (editedId && tableId(table) == editedId) continue;
        // Both sides are trimmed and compared in any case, so " meja 1" clashes with "Meja 1". The
        // first clash stops the search.
        if (tableName(table).trimmed().compare(name.trimmed(), Qt::CaseInsensitive) == 0) {
            result.nameError = QStringLiteral("Nama meja sudah dipakai");
            break;
        }
    }
    // The open order of an occupied table holds its name; nothing could move it to a new one.
    if (result.nameError.isEmpty() && edited && !keepsName && tableStatus(*edited) == TableStatus::occupied)
        result.nameError = QStringLiteral("Kosongkan meja sebelum mengganti nama");

    // Capacity text that does not parse, or that is above the int maximum, keeps this default of 2
    // and sets no error.
    int capacity = 2;
    const auto typed = parseWholeNumber(capacityText);
    if (typed && *typed <= std::numeric_limits<int>::max()) {
        if (*typed < 1) result.capacityError = QStringLiteral("Kapasitas minimal 1");
        else capacity = static_cast<int>(*typed);
    }
    // Both checks run before this return, so the name error and the capacity error can show at the
    // same time.
    if (!result.nameError.isEmpty() || !result.capacityError.isEmpty()) return result;

    Json record = Json::object();
    record["user_id"] = userId;
    record["branch_id"] = branchId;
    record["table_name"] = name.toStdString();
    record["capacity"] = capacity;
    // An edit keeps the stored status; a new table starts as available.
    record["status"] = (edited ? tableStatus(*edited) : TableStatus::available).toStdString();
    result.record = std::move(record);
    return result;
}
