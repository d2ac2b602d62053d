// The table board against the local back end: adding, renaming, booking, freeing and deleting
// tables, the open orders of occupied tables, a new order at the cashier, and failures shown.
#include "orders_fixture.h"
#include "screens/cashier/cashier_screen.h"
#include "screens/orders/table_management_screen.h"
#include "widgets/bottom_sheet.h"
#include "widgets/dialogs.h"
#include "support/screen_hooks.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

using orders_test::line;
using orders_test::waitFor;

namespace {

// Drives one TableManagementScreen pushed over the fixture's root page, and reads its state
// through its accessors and the screen hooks; board is a QPointer, so it reads null once the
// screen is deleted.
class TableBoardTest : public orders_test::OrdersFixture {
protected:
    TableManagementScreen* open(int width = 1000)
    {
        // The width is set before the push, so the screen lays out for it from its first show.
        window->resize(width, 760);
        auto* screen = new TableManagementScreen(kUserId, kBranchId);
        window->push(screen);
        board = screen;
        // A load that never ends is recorded as a failure, but the screen is still returned.
        EXPECT_TRUE(waitFor([screen] { return !screen->isLoading(); }));
        return screen;
    }

    // Creates a table straight through the API, not through the screen, so it exists before open
    // loads; returns what the create call yields.
    int addTable(const QString& name, const QString& status, int capacity = 4)
    {
        Json record{{"user_id", kUserId},
                    {"branch_id", kBranchId},
                    {"table_name", name.toStdString()},
                    {"capacity", capacity},
                    {"status", status.toStdString()}};
        return test::await(ApiService::createTable(record));
    }

    Json storedTable(const QString& name) const
    {
        // Reads the back end, not the screen, so tests check what was really stored; a name must
        // match exactly, and a miss gives a Json that is not an object.
        for (const Json& table : test::await(ApiService::getTables(kUserId, kBranchId)))
            if (tableName(table) == name) return table;
        return Json();
    }

    // Reloads and waits for the load to end.
    void reload()
    {
        // Recording the count first lets the wait tell this load from an earlier one; waiting on
        // isLoading alone could pass before the new load starts.
        const int before = board->loadCount();
        hooks(board)._loadTables();
        ASSERT_TRUE(waitFor([&] { return board->loadCount() > before && !board->isLoading(); }));
    }

    QWidget* visible(const QString& name) const
    {
        // Hidden widgets with the same name, such as a dialog closed earlier, are skipped.
        for (QWidget* w : window->findChildren<QWidget*>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }

    int rowOf(const QString& name) const
    {
        // The index is taken in the screen's filtered list, the same index cardRect takes; -1 when
        // the filter or the search hides the table.
        const auto shown = hooks(board)._filteredTables();
        for (std::size_t i = 0; i < shown.size(); ++i)
            if (tableName(shown[i]) == name) return static_cast<int>(i);
        return -1;
    }

    // Taps the table's card and waits for its actions (a dialog or a sheet).
    QWidget* openActions(const QString& name)
    {
        const int row = rowOf(name);
        EXPECT_GE(row, 0) << name.toStdString();
        // Clicks the centre of the card's rectangle inside the grid's viewport.
        QTest::mouseClick(board->grid()->viewport(), Qt::LeftButton, {}, board->cardRect(row).center());
        // Depending on the layout, the actions come as a dialog or as a bottom sheet; both carry
        // this object name.
        EXPECT_TRUE(waitFor([&] { return visible(QStringLiteral("tableActions")) != nullptr; }));
        return visible(QStringLiteral("tableActions"));
    }

    static QStringList actionTexts(QWidget* actions)
    {
        QStringList texts;
        // Each action row holds its label in its "action" property; the labels come in the order
        // findChildren returns the rows.
        for (QFrame* row : actions->findChildren<QFrame*>(QStringLiteral("tableAction")))
            texts << row->property("action").toString();
        return texts;
    }

    void pickAction(QWidget* actions, const QString& text)
    {
        for (QFrame* row : actions->findChildren<QFrame*>(QStringLiteral("tableAction")))
            if (row->property("action").toString() == text) {
                // The rows are frames, not buttons, so they are clicked with the mouse just inside
                // their corner.
                QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(5, 5));
                return;
            }
        // An unknown label records a non-fatal failure and clicks nothing.
        ADD_FAILURE() << "no action " << text.toStdString();
    }

    // Fills the add/edit dialog and presses "Simpan".
    void fillForm(const QString& name, const QString& capacity)
    {
        // The form may not be shown yet right after the tap that opens it, so it is awaited before
        // its fields are filled.
        ASSERT_TRUE(waitFor([&] { return visible(QStringLiteral("tableForm")) != nullptr; }));
        QWidget* form = visible(QStringLiteral("tableForm"));
        form->findChild<QLineEdit*>(QStringLiteral("tableFormName"))->setText(name);
        form->findChild<QLineEdit*>(QStringLiteral("tableFormCapacity"))->setText(capacity);
        click(form->findChild<QPushButton*>(QStringLiteral("tableFormSave")));
    }

    QString formError() const
    {
        QWidget* form = visible(QStringLiteral("tableForm"));
        // A closed form reads as "(closed)", so a wait for a given error message cannot pass just
        // because the dialog is gone.
        if (!form) return QStringLiteral("(closed)");
        auto* error = form->findChild<QLabel*>(QStringLiteral("tableFormNameError"));
        // A hidden error label counts as no error, even while it still holds text.
        return error->isVisible() ? error->text() : QString();
    }

    QPointer<TableManagementScreen> board;
};

TEST_F(TableBoardTest, AddsRenamesBooksFreesAndDeletesATable)
{
    // Meja 1 starts occupied so that the refused rename below has a table to act on.
    addTable(QStringLiteral("Meja 1"), TableStatus::occupied);
    open();
    ASSERT_EQ(board->tables().size(), 1u);

    // Add: the name trimmed, capacity 2 when it is no number, status "tersedia".
    click(find<QAbstractButton>(QStringLiteral("tablesFab")));
    fillForm(QStringLiteral("  Meja 9 "), QStringLiteral("abc"));
    // The save ends in two ways, the list growing and the dialog closing, and both are awaited.
    ASSERT_TRUE(waitFor([&] { return board->tables().size() == 2u && !visible(QStringLiteral("tableForm")); }));
    Json added = storedTable(QStringLiteral("Meja 9"));
    ASSERT_TRUE(added.is_object());
    EXPECT_EQ(added["capacity"].get<int>(), 2);
    EXPECT_EQ(tableStatus(added), TableStatus::available);

    // Another table's name in another case is refused and the dialog stays filled.
    click(find<QAbstractButton>(QStringLiteral("tablesFab")));
    fillForm(QStringLiteral("meja 9"), QStringLiteral("4"));
    ASSERT_TRUE(waitFor([&] { return formError() == QStringLiteral("Nama meja sudah dipakai"); }));
    // Rejecting is the form's cancel path, so nothing more is sent to the back end.
    static_cast<QDialog*>(visible(QStringLiteral("tableForm")))->reject();
    ASSERT_TRUE(waitFor([&] { return !visible(QStringLiteral("tableForm")); }));
    // Renaming the occupied table is refused too: its open order keeps the old name.
    pickAction(openActions(QStringLiteral("Meja 1")), QStringLiteral("Edit Meja"));
    fillForm(QStringLiteral("Meja 5"), QStringLiteral("4"));
    ASSERT_TRUE(waitFor([&] { return formError() == QStringLiteral("Kosongkan meja sebelum mengganti nama"); }));
    static_cast<QDialog*>(visible(QStringLiteral("tableForm")))->reject();

    // Book, then rename the reserved table: it stays "dipesan".
    ASSERT_TRUE(waitFor([&] { return !visible(QStringLiteral("tableForm")); }));
    pickAction(openActions(QStringLiteral("Meja 9")), QStringLiteral("Booking Meja"));
    // The stored status changes first; the board only shows it after its reload, which the next
    // wait checks.
    ASSERT_TRUE(waitFor([&] { return tableStatus(storedTable(QStringLiteral("Meja 9"))) == TableStatus::reserved; }));
    ASSERT_TRUE(waitFor([&] {
        // rowOf is looked up again inside the condition because the rows can change while the
        // reload runs.
        return !board->isLoading() && rowOf(QStringLiteral("Meja 9")) >= 0
               && tableStatus(hooks(board)._filteredTables()[std::size_t(rowOf(QStringLiteral("Meja 9")))])
                      == TableStatus::reserved;
    }));
    pickAction(openActions(QStringLiteral("Meja 9")), QStringLiteral("Edit Meja"));
    fillForm(QStringLiteral("Meja 10"), QStringLiteral("6"));
    // Checked against the back end: the renamed record must still be reserved.
    ASSERT_TRUE(waitFor([&] { return storedTable(QStringLiteral("Meja 10")).is_object(); }));
    EXPECT_EQ(tableStatus(storedTable(QStringLiteral("Meja 10"))), TableStatus::reserved);
    ASSERT_TRUE(waitFor([&] { return rowOf(QStringLiteral("Meja 10")) >= 0 && !board->isLoading(); }));

    // Cancel the booking, free the occupied table.
    pickAction(openActions(QStringLiteral("Meja 10")), QStringLiteral("Batal Booking"));
    ASSERT_TRUE(waitFor([&] { return tableStatus(storedTable(QStringLiteral("Meja 10"))) == TableStatus::available; }));
    // Meja 10 is available again and Meja 1 is still occupied, so one table is available.
    ASSERT_TRUE(waitFor([&] { return !board->isLoading() && board->counts().available == 1; }));
    pickAction(openActions(QStringLiteral("Meja 1")), QStringLiteral("Selesai (Kosongkan Meja)"));
    ASSERT_TRUE(waitFor([&] { return tableStatus(storedTable(QStringLiteral("Meja 1"))) == TableStatus::available; }));
    // Now both tables are available, two in all.
    ASSERT_TRUE(waitFor([&] { return !board->isLoading() && board->counts().available == 2; }));

    // Delete after the confirmation.
    pickAction(openActions(QStringLiteral("Meja 10")), QStringLiteral("Hapus Meja"));
    ASSERT_TRUE(waitFor([&] { return visible(QStringLiteral("tableDelete")) != nullptr; }));
    click(visible(QStringLiteral("tableDelete"))->findChild<QPushButton*>(QStringLiteral("tableDeleteConfirm")));
    // Only Meja 1 is left, and the confirmation closes once the delete succeeds.
    ASSERT_TRUE(waitFor([&] { return board->tables().size() == 1u && !visible(QStringLiteral("tableDelete")); }));
    EXPECT_FALSE(storedTable(QStringLiteral("Meja 10")).is_object());
}

TEST_F(TableBoardTest, FailedSavesAndDeletesKeepTheDialogAndShowTheError)
{
    addTable(QStringLiteral("Meja 1"), TableStatus::available);
    open();
    // From here every create and every delete is refused, while the loads (GET) still pass.
    proxy->failWhere([](const test::RawRequest& r) { return r.method == "POST" || r.method == "DELETE"; },
                     test::FaultProxy::Fault::Refuse);
    click(find<QAbstractButton>(QStringLiteral("tablesFab")));
    fillForm(QStringLiteral("Meja 2"), QStringLiteral("4"));
    ASSERT_TRUE(waitFor([&] { return snackBar() && snackBar()->kind() == SnackBar::Error; }));
    // The form stays open and keeps the typed name, so the save can be tried again.
    ASSERT_NE(visible(QStringLiteral("tableForm")), nullptr);
    EXPECT_EQ(visible(QStringLiteral("tableForm"))->findChild<QLineEdit*>(QStringLiteral("tableFormName"))->text(),
              QStringLiteral("Meja 2"));
    static_cast<QDialog*>(visible(QStringLiteral("tableForm")))->reject();
    ASSERT_TRUE(waitFor([&] { return !visible(QStringLiteral("tableForm")); }));

    // Dismissed, so the next wait sees the delete's error and not the save's.
    snackBar()->dismiss();
    pickAction(openActions(QStringLiteral("Meja 1")), QStringLiteral("Hapus Meja"));
    ASSERT_TRUE(waitFor([&] { return visible(QStringLiteral("tableDelete")) != nullptr; }));
    click(visible(QStringLiteral("tableDelete"))->findChild<QPushButton*>(QStringLiteral("tableDeleteConfirm")));
    ASSERT_TRUE(waitFor([&] { return snackBar() && snackBar()->kind() == SnackBar::Error; }));
    // The confirmation stays open and the table is still stored.
    EXPECT_NE(visible(QStringLiteral("tableDelete")), nullptr);
    EXPECT_TRUE(storedTable(QStringLiteral("Meja 1")).is_object());
}

TEST_F(TableBoardTest, OccupiedCardsShowTheirOpenOrderAndAFailedLookUpBlanksOnlyItsCard)
{
    addTable(QStringLiteral("A1"), TableStatus::occupied);
    addTable(QStringLiteral("A2"), TableStatus::occupied);
    addTable(QStringLiteral("A3"), TableStatus::available);
    // A1 and A2 each get a waiting ("Menunggu") order under their name as table number; A3 gets
    // none.
    for (const QString& table : {QStringLiteral("A1"), QStringLiteral("A2")}) {
        Transaction sale;
        sale.userId = kUserId;
        sale.branchId = kBranchId;
        sale.tableNumber = table;
        sale.customerName = QStringLiteral("Tamu");
        sale.subtotal = sale.total = 35000;
        sale.paymentMethod = QStringLiteral("Tunai");
        sale.status = QStringLiteral("Menunggu");
        sale.createdAt = QDateTime::currentDateTime();
        sale.items = {line(1, "Es Teh (Less sugar)", 2, 5000), line(2, "Nasi Goreng", 1, 25000)};
        test::await(ApiService::createTransaction(sale));
    }
    // Only the look-up of A2's open order is refused, matched by its table_name query; the table
    // list itself still loads.
    proxy->failWhere([](const test::RawRequest& r) { return r.query.contains("table_name=A2"); },
                     test::FaultProxy::Fault::Refuse);
    open();
    // A2's failed look-up leaves no entry for it, while A1 keeps its lines.
    EXPECT_EQ(board->activeOrders().size(), 1u);
    ASSERT_TRUE(board->activeOrders().contains(QStringLiteral("A1")));
    EXPECT_EQ(board->activeOrders().at(QStringLiteral("A1")),
              (QStringList{QStringLiteral("2x Es Teh (Less sugar)"), QStringLiteral("1x Nasi Goreng")}));
    // The fields run total, available, occupied, reserved: three tables, A3 available, A1 and A2
    // occupied, none reserved.
    EXPECT_EQ(board->counts(), (TableCounts{3, 1, 2, 0}));

    QWidget* actions = openActions(QStringLiteral("A1"));
    EXPECT_NE(actions->findChild<QFrame*>(QStringLiteral("tableActiveOrder")), nullptr);
    static_cast<QDialog*>(actions)->reject();
    ASSERT_TRUE(waitFor([&] { return !visible(QStringLiteral("tableActions")); }));
    actions = openActions(QStringLiteral("A2"));
    // A2 shows no order panel, but as an occupied table it still offers to be freed.
    EXPECT_EQ(actions->findChild<QFrame*>(QStringLiteral("tableActiveOrder")), nullptr);
    EXPECT_EQ(actionTexts(actions),
              (QStringList{QStringLiteral("Pesanan Baru (Ke Kasir)"), QStringLiteral("Selesai (Kosongkan Meja)"),
                           QStringLiteral("Edit Meja"), QStringLiteral("Hapus Meja")}));
}

TEST_F(TableBoardTest, ANewOrderOpensTheCashierOnlyOnceTheTableIsTakenAndReloadsWhenItCloses)
{
    addTable(QStringLiteral("B1"), TableStatus::reserved);
    open();
    // Every PUT is refused, so marking the reserved table as taken for the new order fails.
    proxy->failWhere([](const test::RawRequest& r) { return r.method == "PUT"; }, test::FaultProxy::Fault::Refuse);
    pickAction(openActions(QStringLiteral("B1")), QStringLiteral("Pesanan Baru (Ke Kasir)"));
    ASSERT_TRUE(waitFor([&] { return snackBar() && snackBar()->kind() == SnackBar::Error; }));
    // A short pause gives any late push time to happen before checking that the board is still on
    // top.
    QTest::qWait(50);
    // The cashier must not open for a table that could not be marked occupied.
    EXPECT_EQ(window->top(), board.data());

    proxy->reset();
    pickAction(openActions(QStringLiteral("B1")), QStringLiteral("Pesanan Baru (Ke Kasir)"));
    ASSERT_TRUE(waitFor([&] { return qobject_cast<CashierScreen*>(window->top()) != nullptr; }));
    auto* cashier = qobject_cast<CashierScreen*>(window->top());
    EXPECT_EQ(cashier->tableName(), QStringLiteral("B1"));
    EXPECT_TRUE(cashier->isActive());
    // By the time the cashier is on top, the table is already stored as occupied.
    EXPECT_EQ(tableStatus(storedTable(QStringLiteral("B1"))), TableStatus::occupied);
    const int loads = board->loadCount();
    // Popping the cashier brings the board back, and the board reloads on its own.
    window->pop();
    ASSERT_TRUE(waitFor([&] { return board->loadCount() > loads && !board->isLoading(); }));
    EXPECT_EQ(board->counts().occupied, 1);

    // Without the cashier's permission the board offers no new order.
    signInAs(QStringLiteral("trx_view"));
    QWidget* actions = openActions(QStringLiteral("B1"));
    EXPECT_FALSE(actionTexts(actions).contains(QStringLiteral("Pesanan Baru (Ke Kasir)")));
}

TEST_F(TableBoardTest, FollowsTheWidthAndKeepsFilterAndSearchOverReloads)
{
    addTable(QStringLiteral("Teras 1"), TableStatus::available);
    addTable(QStringLiteral("Dalam 1"), TableStatus::occupied);
    // The capitalised "Terisi" is listed by the Terisi filter but falls in no count.
    addTable(QStringLiteral("Dalam 2"), QStringLiteral("Terisi"));
    // 1280 is above the 1024 desktop threshold that the rules tests check.
    open(1280);
    EXPECT_EQ(board->layoutNow().kind, TableLayoutKind::Desktop);
    EXPECT_TRUE(find(QStringLiteral("tableSidePanel"))->isVisible());
    EXPECT_FALSE(find(QStringLiteral("tableStatsRow"))->isVisible());

    board->setFilter(QStringLiteral("Terisi"));
    board->setSearch(QStringLiteral("dalam"));
    EXPECT_EQ(hooks(board)._filteredTables().size(), 2u) << "the filter ignores case, the counts do not";
    // Only Dalam 1, stored with the lowercase status, is counted as occupied.
    EXPECT_EQ(board->counts().occupied, 1);
    // The reload must keep both the filter and the search.
    reload();
    EXPECT_EQ(hooks(board)._filteredTables().size(), 2u);

    // Narrowed as a hand drags the window: through the tablet layout, whose minimum has no side panel.
    window->resize(800, 760);
    ASSERT_TRUE(waitFor([&] { return board->layoutNow().kind == TableLayoutKind::Tablet; }));
    EXPECT_TRUE(find(QStringLiteral("tableStatsRow"))->isVisible());
    window->resize(390, 760);
    ASSERT_TRUE(waitFor([&] { return board->layoutNow().kind == TableLayoutKind::Phone; }));
    EXPECT_EQ(board->layoutNow().columns, 2);
    EXPECT_TRUE(find(QStringLiteral("tableStatsRow"))->isVisible());
    openActions(QStringLiteral("Dalam 1"));
    // On a phone the actions open as a bottom sheet, not as a dialog.
    EXPECT_NE(qobject_cast<BottomSheet*>(visible(QStringLiteral("tableActions"))), nullptr);
}

TEST_F(TableBoardTest, AFailedLoadKeepsTheTablesAndSaysSo)
{
    addTable(QStringLiteral("C1"), TableStatus::available);
    open();
    ASSERT_EQ(board->tables().size(), 1u);
    // Only the table list request is refused.
    proxy->failWhere([](const test::RawRequest& r) { return r.path.endsWith("/tables"); },
                     test::FaultProxy::Fault::Refuse);
    reload();
    // The table loaded before stays, and the list is not emptied.
    EXPECT_EQ(board->tables().size(), 1u);
    ASSERT_TRUE(
        waitFor([&] { return snackBar() && snackBar()->text().startsWith(QStringLiteral("Gagal memuat meja: ")); }));
}

} // namespace
