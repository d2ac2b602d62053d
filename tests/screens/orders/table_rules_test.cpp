// The table board's filter, counts, layout, actions and the add/edit form checks.
#include "screens/orders/table_management_rules.h"

#include "widgets/icons.h"

#include <gtest/gtest.h>

namespace {

// Builds a stored table record with user 1 and branch 2, the same user and branch the form check
// below is given.
Json table(int id, const char* name, const char* status, int capacity = 4)
{
    return Json{{"id", id},           {"user_id", 1},         {"branch_id", 2},
                {"table_name", name}, {"capacity", capacity}, {"status", status}};
}

// Covers each exact status, plus a capitalised "Terisi" (id 4) and an unknown "rusak" (id 5); the
// names differ in case and share prefixes, so both search and the duplicate checks have something
// to catch.
const std::vector<Json> kTables{table(1, "Meja 1", "tersedia"), table(2, "Meja 2", "terisi"),
                                table(3, "VIP A", "dipesan"),   table(4, "vip b", "Terisi"),
                                table(5, "Teras", "rusak"),     table(6, "Meja 10", "tersedia")};

std::vector<int> ids(const std::vector<Json>& tables)
{
    // Reduces tables to their ids, with -1 for a table without one, so results compare in order.
    std::vector<int> result;
    for (const auto& t : tables) result.push_back(tableId(t).value_or(-1));
    return result;
}

// One filter case: its test name, the status chip, the search text and the ids expected, in list
// order.
struct FilterCase {
    const char* name;
    const char* filter;
    const char* search;
    std::vector<int> shown;
};

class TableFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(TableFilter, FiltersByStatusInAnyCaseAndSearchesNames)
{
    const auto& c = GetParam();
    EXPECT_EQ(ids(filterTables(kTables, QString::fromUtf8(c.filter), QString::fromUtf8(c.search))), c.shown);
}

// SearchWithFilter traced: "meja 1" is a case-blind substring of both "Meja 1" and "Meja 10", and
// both are available, so the result is {1, 6}.
INSTANTIATE_TEST_SUITE_P(Cases, TableFilter,
                         ::testing::Values(FilterCase{"All", "Semua", "", {1, 2, 3, 4, 5, 6}},
                                           FilterCase{"Available", "Tersedia", "", {1, 6}},
                                           // "Terisi" in capitals is listed by the filter, though no count holds it.
                                           FilterCase{"OccupiedAnyCase", "Terisi", "", {2, 4}},
                                           FilterCase{"Reserved", "Dipesan", "", {3}},
                                           FilterCase{"SearchIgnoresCase", "Semua", "VIP", {3, 4}},
                                           FilterCase{"SearchWithFilter", "Tersedia", "meja 1", {1, 6}},
                                           // Typed blanks count: "b" finds "vip b", "b " nothing.
                                           FilterCase{"SearchWithoutBlank", "Semua", "b", {4}},
                                           FilterCase{"SearchKeepsBlanks", "Semua", "b ", {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TableCounts, CountStatusesExactly)
{
    // The fields run total, available, occupied, reserved: six tables, Meja 1 and Meja 10
    // available, Meja 2 occupied, VIP A reserved; "Terisi" and "rusak" count only in the total.
    EXPECT_EQ(countTables(kTables), (TableCounts{6, 2, 1, 1}));
    // An empty list gives all zeros.
    EXPECT_EQ(countTables({}), (TableCounts{}));
    // A status of another spelling or an unknown one looks available.
    EXPECT_EQ(tableStatusLook(QStringLiteral("Terisi")).badge, QStringLiteral("TERSEDIA"));
    EXPECT_EQ(tableStatusLook(QStringLiteral("rusak")).note, QStringLiteral("Kosong"));
    EXPECT_EQ(tableStatusLook(QStringLiteral("terisi")).note, QStringLiteral("Belum ada order"));
    EXPECT_EQ(tableStatusLook(QStringLiteral("dipesan")).note, QStringLiteral("Sudah dibooking"));
    // The icon of each known status must exist in the icon set.
    for (const char* status : {"tersedia", "terisi", "dipesan"})
        EXPECT_TRUE(Icons::contains(tableStatusLook(QString::fromUtf8(status)).icon)) << status;
}

// The expected layout for one width: its kind, the grid columns, the cell aspect, whether the
// status row is compact and whether the actions come as a dialog.
struct LayoutCase {
    int width;
    TableLayoutKind kind;
    int columns;
    double aspect;
    bool compact;
    bool dialog;
};

class BoardLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(BoardLayout, FollowsTheWidth)
{
    const auto& c = GetParam();
    const TableBoardLayout layout = tableBoardLayout(c.width);
    EXPECT_EQ(layout.kind, c.kind);
    EXPECT_EQ(layout.columns, c.columns);
    EXPECT_EQ(layout.cellAspect, c.aspect);
    EXPECT_EQ(layout.compactStatusRow, c.compact);
    EXPECT_EQ(layout.actionsAsDialog, c.dialog);
    // Only the phone layout leaves 80 of space below the grid.
    EXPECT_EQ(layout.spaceBelowGrid, c.kind == TableLayoutKind::Phone ? 80 : 0);
}

// The boundaries: 1024 is the lowest desktop width, 720 the lowest tablet width, and 400 the
// lowest phone width with three columns; 399 drops to two columns and a compact status row.
INSTANTIATE_TEST_SUITE_P(Widths, BoardLayout,
                         ::testing::Values(LayoutCase{1024, TableLayoutKind::Desktop, 5, 0.82, false, true},
                                           LayoutCase{1023, TableLayoutKind::Tablet, 4, 0.82, false, true},
                                           LayoutCase{720, TableLayoutKind::Tablet, 4, 0.82, false, true},
                                           LayoutCase{719, TableLayoutKind::Phone, 3, 0.88, false, false},
                                           LayoutCase{400, TableLayoutKind::Phone, 3, 0.88, false, false},
                                           LayoutCase{399, TableLayoutKind::Phone, 2, 0.88, true, false}),
                         [](const auto& info) { return "w" + std::to_string(info.param.width); });

struct ActionCase {
    const char* status;
    bool posAccess;
    std::vector<TableAction> actions;
};

class TableActions : public ::testing::TestWithParam<ActionCase> {};

TEST_P(TableActions, DependOnTheExactStatusAndTheCashierPermission)
{
    EXPECT_EQ(tableActions(QString::fromUtf8(GetParam().status), GetParam().posAccess), GetParam().actions);
}

using A = TableAction;
// Only the exact lowercase status adds its own action (tersedia Book, dipesan CancelBooking,
// terisi Free), so "Terisi" gets none; without cashier access NewOrder is dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, TableActions,
    ::testing::Values(ActionCase{"tersedia", true, {A::NewOrder, A::Book, A::Edit, A::Delete}},
                      ActionCase{"dipesan", true, {A::NewOrder, A::CancelBooking, A::Edit, A::Delete}},
                      ActionCase{"terisi", true, {A::NewOrder, A::Free, A::Edit, A::Delete}},
                      ActionCase{"Terisi", true, {A::NewOrder, A::Edit, A::Delete}},
                      ActionCase{"tersedia", false, {A::Book, A::Edit, A::Delete}},
                      ActionCase{"terisi", false, {A::Free, A::Edit, A::Delete}}));

// When sentName is null nothing may be sent, so the record must be absent; nameMissing is set by
// blank names alone.
struct FormCase {
    const char* name;
    const char* nameText;
    const char* capacityText;
    std::optional<int> editedId; // one of kTables
    // Either the name and capacity sent, or the messages.
    const char* sentName;
    int sentCapacity;
    const char* nameError;
    const char* capacityError;
    bool nameMissing = false;
};

class TableForm : public ::testing::TestWithParam<FormCase> {};

TEST_P(TableForm, ChecksNameAndCapacity)
{
    const auto& c = GetParam();
    std::optional<Json> edited;
    // Ids run from 1 to 6, so id n is kTables[n - 1].
    if (c.editedId) edited = kTables[std::size_t(*c.editedId - 1)];
    // 1 and 2 are the user and the branch that the record must carry.
    const TableFormResult result = checkTableForm(QString::fromUtf8(c.nameText), QString::fromUtf8(c.capacityText),
                                                  edited, kTables, 1, 2);
    EXPECT_EQ(result.nameMissing, c.nameMissing);
    EXPECT_EQ(result.nameError, QString::fromUtf8(c.nameError));
    EXPECT_EQ(result.capacityError, QString::fromUtf8(c.capacityError));
    if (!c.sentName) {
        EXPECT_FALSE(result.record);
        return;
    }
    ASSERT_TRUE(result.record);
    const Json& record = *result.record;
    EXPECT_EQ(record["table_name"], c.sentName);
    EXPECT_EQ(record["capacity"], c.sentCapacity);
    EXPECT_EQ(record["user_id"], 1);
    EXPECT_EQ(record["branch_id"], 2);
    // An edit keeps the edited table's stored status, so a reserved table stays reserved; a new
    // table is sent as "tersedia".
    const std::string status = c.editedId ? kTables[std::size_t(*c.editedId - 1)]["status"].get<std::string>()
                                          : std::string("tersedia");
    EXPECT_EQ(record["status"], status);
}

// Traced cases: Meja 1 editing itself is no duplicate, but renaming it to Meja 10 clashes. " VIP B
// " is trimmed and matches "vip b" in any case. Letters or an empty capacity fall back to 2, while
// 0 is refused with a message.
INSTANTIATE_TEST_SUITE_P(
    Cases, TableForm,
    ::testing::Values(
        FormCase{"NewTrimmed", "  Meja 7 ", "6", std::nullopt, "Meja 7", 6, "", ""},
        FormCase{"CapacityLetters", "Meja 7", "abc", std::nullopt, "Meja 7", 2, "", ""},
        FormCase{"CapacityEmpty", "Meja 7", "", std::nullopt, "Meja 7", 2, "", ""},
        FormCase{"CapacityZero", "Meja 7", "0", std::nullopt, nullptr, 0, "", "Kapasitas minimal 1"},
        FormCase{"BlanksOnly", "   ", "4", std::nullopt, nullptr, 0, "", "", true},
        FormCase{"DuplicateOtherCase", "meja 2", "4", std::nullopt, nullptr, 0, "Nama meja sudah dipakai", ""},
        FormCase{"DuplicateWithBlanks", " VIP B ", "4", std::nullopt, nullptr, 0, "Nama meja sudah dipakai", ""},
        FormCase{"EditKeepsItsName", "Meja 1", "8", 1, "Meja 1", 8, "", ""},
        FormCase{"EditToAnotherTablesName", "Meja 10", "4", 1, nullptr, 0, "Nama meja sudah dipakai", ""},
        FormCase{"RenameOccupied", "Meja 20", "4", 2, nullptr, 0, "Kosongkan meja sebelum mengganti nama", ""},
        FormCase{"OccupiedKeepsName", " Meja 2 ", "6", 2, "Meja 2", 6, "", ""},
        FormCase{"RenameReservedStaysReserved", "VIP C", "4", 3, "VIP C", 4, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TableRecords, StatusChangeSendsTheRecordAsLoaded)
{
    Json loaded = table(3, "VIP A", "dipesan");
    loaded["extra"] = "kept";
    // The status change copies the loaded record, unknown keys included, and replaces only its
    // status.
    const Json sent = tableWithStatus(loaded, QStringLiteral("tersedia"));
    Json expected = loaded;
    expected["status"] = "tersedia";
    EXPECT_EQ(sent, expected);

    Transaction order;
    TransactionItem a;
    a.menuName = QStringLiteral("Es Teh (Less sugar)");
    a.quantity = 2;
    TransactionItem b;
    b.menuName = QStringLiteral("Roti");
    b.quantity = 1;
    order.items = {a, b};
    // Each item becomes its quantity, "x" and its menu name, in item order.
    EXPECT_EQ(activeOrderLines(order),
              (QStringList{QStringLiteral("2x Es Teh (Less sugar)"), QStringLiteral("1x Roti")}));
}

} // namespace
