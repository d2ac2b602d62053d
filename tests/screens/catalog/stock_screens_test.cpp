// The stock overview with its card's switch and dialogs, and the stock history.
#include "catalog_fixture.h"

#include "screens/catalog/stock_history_screen.h"
#include "screens/catalog/stock_management_screen.h"
#include "widgets/card_list.h"
#include "widgets/form_field.h"
#include "support/screen_hooks.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>

namespace {

using namespace catalog_test;
using test::RawHttpServer;

// Builds one menu item as JSON for the raw server. track is 0 or 1 and threshold defaults to 5.
// For example, row(1, "Es Teh", 1, 5) is tracked, with 5 in stock at a threshold of 5.
QByteArray row(int id, const char* name, int track, int stock, int threshold = 5)
{
    return QStringLiteral(R"({"id":%1,"user_id":7,"name":"%2","category":"Makanan","track_stock":%3,"stock":%4,)"
                          R"("low_stock_alert":%5,"is_available":1})")
        .arg(id)
        .arg(QString::fromUtf8(name))
        .arg(track)
        .arg(stock)
        .arg(threshold)
        .toUtf8();
}

// Five items: low (5 of 5), available (6), out of stock (-3), untracked, never low (threshold 0).
const QByteArray kFive = "[" + row(1, "Es Teh", 1, 5) + "," + row(2, "Kopi Susu", 1, 6) + ","
                         + row(3, "Roti Bakar", 1, -3) + "," + row(4, "Air Mineral", 0, 0) + ","
                         + row(5, "Jus Alpukat", 1, 1, 0) + "]";

// Runs the stock overview against a raw server owned by the fixture. A route set with setRoute
// answers each matching request, so repeated loads get the same reply.
class StockOverviewTest : public CatalogFixture {
protected:
    StockManagementScreen* openOverview()
    {
        screen = open(new StockManagementScreen(userId));
        EXPECT_TRUE(waitFor([this] { return !screen->isLoading(); }));
        return screen;
    }

    std::vector<QString> shownNames() const
    {
        std::vector<QString> names;
        for (const MenuItem& item : screen->shownItems()) names.push_back(item.name);
        return names;
    }

    // Returns null text when the label is missing or hidden. isVisibleTo(screen) judges visibility
    // relative to the screen only.
    QString labelText(const char* name) const
    {
        auto* label = screen->findChild<QLabel*>(QString::fromLatin1(name));
        return label && label->isVisibleTo(screen) ? label->text() : QString();
    }

    void chooseFilter(const char* key)
    {
        // Filter buttons are named stockFilter_ plus the key, for example stockFilter_habis.
        click(screen->findChild<QPushButton*>(QStringLiteral("stockFilter_") + QString::fromLatin1(key)));
    }

    // Returns the row of the first shown item with this name, or -1. Rows follow shownItems, so a
    // filter or search changes them.
    int rowOf(const QString& name) const
    {
        const auto shown = screen->shownItems();
        for (std::size_t i = 0; i < shown.size(); ++i)
            if (shown[i].name == name) return static_cast<int>(i);
        return -1;
    }

    // Waits until the card's action has a hit area, meaning the row has been laid out, before
    // clicking it. A failing ASSERT here returns from this helper only.
    void clickCard(const QString& name, const char* action)
    {
        const int r = rowOf(name);
        ASSERT_GE(r, 0) << name.toStdString();
        ASSERT_TRUE(waitFor([&] { return !screen->listView()->actionRect(r, QString::fromLatin1(action)).isEmpty(); }));
        ASSERT_TRUE(screen->listView()->clickAction(r, QString::fromLatin1(action)));
    }

    std::vector<test::RawRequest> posts(const QByteArray& resource) const
    {
        return requestsTo(server, "POST", resource);
    }

    RawHttpServer server;
    QPointer<StockManagementScreen> screen;
};

TEST_F(StockOverviewTest, CountsChipsAndStatusesFollowTheRule)
{
    useServer(server);
    server.setRoute("GET", kBase + "menu_items", ok(kFive));
    openOverview();
    // Five items are listed: one is out of stock (Roti Bakar at -3) and one is low (Es Teh, 5 at
    // threshold 5). Kopi Susu at 6 is above its threshold, and Jus Alpukat has threshold 0.
    EXPECT_EQ(screen->subtitle(), QStringLiteral("5 menu terdaftar"));
    EXPECT_EQ(labelText("stockOutCount"), QStringLiteral("1 Stok Habis"));
    EXPECT_EQ(labelText("stockLowCount"), QStringLiteral("1 Menipis"));
    chooseFilter("aktif");
    // "aktif" leaves out only the untracked Air Mineral.
    EXPECT_EQ(shownNames(), (std::vector<QString>{"Es Teh", "Kopi Susu", "Roti Bakar", "Jus Alpukat"}));
    chooseFilter("habis");
    EXPECT_EQ(shownNames(), std::vector<QString>{"Roti Bakar"});
    chooseFilter("menipis");
    EXPECT_EQ(shownNames(), std::vector<QString>{"Es Teh"});
    // The counts ignore the search and the filter; a search without a match says so.
    screen->findChild<QLineEdit*>(QStringLiteral("stockSearchField"))->setText(QStringLiteral("kopi"));
    // Under "menipis" only Es Teh is shown, so "kopi" matches nothing.
    EXPECT_TRUE(shownNames().empty());
    EXPECT_EQ(labelText("stockEmpty"), QStringLiteral("Tidak ada menu"));
    EXPECT_EQ(labelText("stockOutCount"), QStringLiteral("1 Stok Habis"));
    chooseFilter("semua");
    // The search stays in place when the filter goes back to all.
    EXPECT_EQ(shownNames(), std::vector<QString>{"Kopi Susu"});

    // No item out of stock or low: no count chips.
    server.setRoute("GET", kBase + "menu_items", ok("[" + row(2, "Kopi Susu", 1, 6) + "]"));
    hooks(screen)._load();
    ASSERT_TRUE(waitFor([this] { return !screen->isLoading(); }));
    // Hidden chips read as null text through labelText.
    EXPECT_EQ(labelText("stockOutCount"), QString());
    EXPECT_EQ(labelText("stockLowCount"), QString());
}

TEST_F(StockOverviewTest, TheNewestOfOverlappingReloadsIsShown)
{
    useServer(server);
    server.setRoute("GET", kBase + "menu_items", ok(kFive));
    openOverview();
    // Both loads are held. Answering index 1 first makes the newer reply arrive before the older
    // one.
    server.setAnswering(false);
    hooks(screen)._load();
    hooks(screen)._load();
    ASSERT_TRUE(waitFor([this] { return server.heldCount() == 2; }));
    server.answerHeld(1, ok("[" + row(1, "Es Teh", 1, 9) + "]"));
    ASSERT_TRUE(waitFor([this] { return !screen->isLoading(); }));
    server.answerHeld(0, ok(kFive));
    QTest::qWait(100);
    // The older five-item reply is dropped, so the list keeps the single item with stock 9.
    ASSERT_EQ(screen->items().size(), 1u);
    EXPECT_EQ(screen->items()[0].stock, 9);
}

TEST_F(StockOverviewTest, AFailedStockChangeIsShownAndStopsTheSave)
{
    useServer(server);
    server.setRoute("GET", kBase + "menu_items", ok(kFive));
    // Every stock adjustment fails with this message, while loads still succeed.
    server.setRoute("POST", kBase + "stock/update", failed("Stok terkunci"));
    openOverview();
    clickCard(QStringLiteral("Kopi Susu"), "settings");
    AppDialog* settings = dialog(QStringLiteral("stockSettingsDialog"));
    ASSERT_NE(settings, nullptr);
    // Typing 2 for Kopi Susu, which was filled with 6, calls for a stock change, and that is the
    // request made to fail.
    type(settings, QStringLiteral("stockSettingsStock"), QStringLiteral("2"));
    // GETs are counted before the save so that its fresh read can be told apart from the opening
    // load.
    const auto loads = requestsTo(server, "GET", "menu_items").size();
    click(settings->findChild<QPushButton*>(QStringLiteral("stockSettingsSave")));
    ASSERT_TRUE(waitForSnack(QStringLiteral("Stok terkunci")));
    EXPECT_EQ(snackBar()->kind(), SnackBar::Error);
    EXPECT_EQ(posts("stock/update").size(), 1u);
    // The settings write is not sent once the adjustment has failed.
    EXPECT_TRUE(posts("stock/settings").empty());
    // The fresh read before the write, and no reload after the failure.
    EXPECT_EQ(requestsTo(server, "GET", "menu_items").size(), loads + 1);

    // The add dialog: amounts that are not whole numbers above 0 keep it open and send nothing.
    clickCard(QStringLiteral("Kopi Susu"), "add");
    AppDialog* add = dialog(QStringLiteral("stockAdjustDialog"));
    ASSERT_NE(add, nullptr);
    // The dialog states the card's current stock, 6 for Kopi Susu.
    EXPECT_EQ(add->findChild<QLabel*>(QStringLiteral("stockAdjustCurrent"))->text(),
              QStringLiteral("Stok saat ini: 6 unit"));
    // Zero, a negative, a fraction and a word are each refused in the dialog. The POST count
    // staying at 1 shows none of them reached the server.
    for (const char* amount : {"0", "-1", "1.5", "dua"}) {
        type(add, QStringLiteral("stockAdjustAmount"), QString::fromLatin1(amount));
        click(add->findChild<QPushButton*>(QStringLiteral("stockAdjustSave")));
        EXPECT_TRUE(add->isVisible()) << amount;
    }
    EXPECT_EQ(posts("stock/update").size(), 1u);
}

TEST_F(StockOverviewTest, TheSwitchAndTheSettingsDialogNeverUndoASale)
{
    startBackend();
    MenuItem item;
    item.userId = userId;
    item.name = QStringLiteral("Es Teh");
    item.trackStock = true;
    item.stock = 10;
    item.lowStockAlert = 3;
    const int id = *test::await(ApiService::createMenuItem(item)).id;
    // Reads the stored stock and tracking flag for the item, or -999 and false if the listing
    // lacks it.
    const auto storedStock = [&] {
        for (const MenuItem& m : test::await(ApiService::getMenuItemsByUserId(userId)))
            if (m.id == id) return std::pair(m.stock, m.trackStock);
        return std::pair(-999, false);
    };
    openOverview();

    // A sale from the cashier while the overview shows 10.
    test::await(ApiService::updateStock(-2, id, QStringLiteral("sale"), userId, std::nullopt, 1));
    clickCard(QStringLiteral("Es Teh"), "settings");
    AppDialog* settings = dialog(QStringLiteral("stockSettingsDialog"));
    ASSERT_NE(settings, nullptr);
    // The dialog is filled with the 10 the overview loaded, not the 8 that is stored.
    EXPECT_EQ(settings->findChild<FormField*>(QStringLiteral("stockSettingsStock"))->text(), QStringLiteral("10"));
    // Only the threshold changes; the stock field keeps the value it was filled with.
    type(settings, QStringLiteral("stockSettingsThreshold"), QStringLiteral("4"));
    click(settings->findChild<QPushButton*>(QStringLiteral("stockSettingsSave")));
    ASSERT_TRUE(waitFor([&] { return !screen->items().empty() && screen->items()[0].lowStockAlert == 4; }));
    // The stock stays at 8. The untouched stock field does not write 10 back over the sale.
    EXPECT_EQ(storedStock(), std::pair(8, true));
    // The one history entry is the sale.
    EXPECT_EQ(test::await(ApiService::getStockHistory(id)).size(), 1u); // no adjustment written

    // Another sale, then the switch: tracking goes off with the stock the sale left.
    test::await(ApiService::updateStock(-1, id, QStringLiteral("sale"), userId, std::nullopt, 2));
    clickCard(QStringLiteral("Es Teh"), "switch");
    ASSERT_TRUE(waitFor([&] { return !screen->items().empty() && !screen->items()[0].trackStock; }));
    // 10 − 2 − 1 = 7 is stored, and switching tracking off keeps that stock.
    EXPECT_EQ(storedStock(), std::pair(7, false));

    // A typed level is reached by one adjustment from the current stock.
    clickCard(QStringLiteral("Es Teh"), "switch");
    ASSERT_TRUE(waitFor([&] { return !screen->items().empty() && screen->items()[0].trackStock; }));
    clickCard(QStringLiteral("Es Teh"), "settings");
    settings = dialog(QStringLiteral("stockSettingsDialog"));
    // 20 is typed over a stored stock of 7.
    type(settings, QStringLiteral("stockSettingsStock"), QStringLiteral("20"));
    click(settings->findChild<QPushButton*>(QStringLiteral("stockSettingsSave")));
    ASSERT_TRUE(waitFor([&] { return !screen->items().empty() && screen->items()[0].stock == 20; }));
    const auto history = test::await(ApiService::getStockHistory(id));
    EXPECT_EQ(history[0]["reason"], "adjustment");
    // The change is 20 − 7 = 13, taken from the stored stock and not from the 10 the screen first
    // showed. history[0] is expected to be the newest entry.
    EXPECT_EQ(history[0]["change_amount"], 13);
    EXPECT_EQ(history[0]["note"], "Set manual via pengaturan");
}

// ---- History ----

class StockHistoryTest : public CatalogFixture {
protected:
    StockHistoryScreen* openHistory(int itemId)
    {
        // The callback given to the screen counts how often it reports a change. The tests compare
        // changes with the number of successful edits and deletes.
        history = open(new StockHistoryScreen(itemId, QStringLiteral("Es Teh Manis"), [this] { ++changes; }));
        EXPECT_TRUE(waitFor([this] { return !history->isLoading(); }));
        return history;
    }

    // The named label must exist; its text is read without a null check.
    QString tile(const char* name) const { return history->findChild<QLabel*>(QString::fromLatin1(name))->text(); }

    // Same wait-then-click as the overview's clickCard, with the row given directly.
    void clickEntry(int row, const char* action)
    {
        ASSERT_TRUE(
            waitFor([&] { return !history->listView()->actionRect(row, QString::fromLatin1(action)).isEmpty(); }));
        ASSERT_TRUE(history->listView()->clickAction(row, QString::fromLatin1(action)));
    }

    // Opens the history of `entries` (entry 2 first) from a stand-in server and confirms the delete
    // of entry 2, whose answer waits until the test gives it.
    void deleteFirstEntryHeld(RawHttpServer& server, const char* entries)
    {
        // The DELETE route is marked hold, so the server keeps that request open until answerHeld.
        // The GET route answers at once.
        useServer(server);
        server.setRoute("GET", kBase + "stock/history", ok(entries));
        auto held = ok();
        held.hold = true;
        server.setRoute("DELETE", kBase + "stock/log/2", held);
        openHistory(8);
        clickEntry(0, "delete");
        click(dialog(QStringLiteral("historyDeleteDialog"))
                  ->findChild<QPushButton*>(QStringLiteral("historyDeleteConfirm")));
        // Returns once the delete is waiting on the server, leaving the screen in the middle of a
        // write.
        ASSERT_TRUE(waitFor([&] { return server.heldCount() == 1; }));
    }

    QPointer<StockHistoryScreen> history;
    int changes = 0;
};

TEST_F(StockHistoryTest, CorrectionsAndDeletionsMoveTheStockAndTheSummaryFollows)
{
    startBackend();
    MenuItem item;
    item.userId = userId;
    item.name = QStringLiteral("Es Teh Manis");
    item.trackStock = true;
    const int id = *test::await(ApiService::createMenuItem(item)).id;
    // Adding 10 and then selling 4 gives a stored stock of 6. The summary tiles show this as the
    // current stock, with +10 in and -4 out.
    test::await(ApiService::updateStock(10, id, QStringLiteral("manual_add"), userId, QStringLiteral("awal")));
    test::await(ApiService::updateStock(-4, id, QStringLiteral("sale"), userId, std::nullopt, 31));
    openHistory(id);
    EXPECT_EQ(history->subtitle(), QStringLiteral("Es Teh Manis"));
    EXPECT_EQ(tile("historyCurrent"), QStringLiteral("6 unit"));
    EXPECT_EQ(tile("historyIn"), QStringLiteral("+10 unit"));
    EXPECT_EQ(tile("historyOut"), QStringLiteral("-4 unit"));

    // The older entry (+10) corrected to +7: the item and "Stok Sekarang" both end at 3.
    clickEntry(1, "edit");
    AppDialog* edit = dialog(QStringLiteral("historyEditDialog"));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->findChild<FormField*>(QStringLiteral("historyEditAmount"))->label(),
              QStringLiteral("Jumlah masuk (unit)"));
    // Correcting +10 to +7 lowers the stock by 3: 6 − 3 = 3.
    type(edit, QStringLiteral("historyEditAmount"), QStringLiteral("7"));
    click(edit->findChild<QPushButton*>(QStringLiteral("historyEditSave")));
    ASSERT_TRUE(waitForSnack(QStringLiteral("Riwayat berhasil diperbarui ✓")));
    ASSERT_TRUE(
        waitFor([this] { return !history->isLoading() && tile("historyCurrent") == QStringLiteral("3 unit"); }));
    // One successful correction produces one change callback.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(test::await(ApiService::getMenuItemsByUserId(userId))[0].stock, 3);

    // The sale entry: no amount field; delete it and the stock goes back up by 4.
    clickEntry(0, "edit");
    edit = dialog(QStringLiteral("historyEditDialog"));
    // A sale entry's edit dialog offers no amount field, only a note label.
    EXPECT_EQ(edit->findChild<FormField*>(QStringLiteral("historyEditAmount")), nullptr);
    EXPECT_NE(edit->findChild<QLabel*>(QStringLiteral("historyEditSaleNote")), nullptr);
    click(edit->findChild<QPushButton*>(QStringLiteral("historyEditCancel")));
    clickEntry(0, "delete");
    AppDialog* remove = dialog(QStringLiteral("historyDeleteDialog"));
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->findChild<QLabel*>(QStringLiteral("historyDeleteAnnouncement"))->text(),
              QStringLiteral("Stok akan dikoreksi otomatis sebesar +4 unit setelah dihapus."));
    // Deleting the −4 sale gives the 4 back: 3 + 4 = 7, both on screen and in the store.
    click(remove->findChild<QPushButton*>(QStringLiteral("historyDeleteConfirm")));
    ASSERT_TRUE(waitForSnack(QStringLiteral("Riwayat berhasil dihapus ✓")));
    ASSERT_TRUE(waitFor([this] { return !history->isLoading() && history->entries().size() == 1; }));
    EXPECT_EQ(tile("historyCurrent"), QStringLiteral("7 unit"));
    EXPECT_EQ(test::await(ApiService::getMenuItemsByUserId(userId))[0].stock, 7);
    EXPECT_EQ(changes, 2);
}

TEST_F(StockHistoryTest, ChipsFilterWithoutFetchingAndBadAmountsAreRefused)
{
    RawHttpServer server;
    useServer(server);
    server.setRoute("GET", kBase + "stock/history",
                    ok(R"([{"id":2,"reason":"manual_reduce","change_amount":-3,"stock_before":5,"stock_after":2},)"
                       R"({"id":1.5,"reason":"opname","change_amount":5,"stock_before":0,"stock_after":5}])"));
    openHistory(8);
    // Records the request count, so the test can show that the chip changes below fetch nothing.
    const auto fetches = server.requests().size();
    // The sale chip filters the loaded entries locally. Neither entry is a sale, so the list is
    // empty.
    click(history->findChild<QPushButton*>(QStringLiteral("reason_sale")));
    EXPECT_TRUE(history->shownEntries().empty());
    EXPECT_TRUE(history->findChild<QLabel*>(QStringLiteral("historyEmpty"))->isVisibleTo(history));
    EXPECT_EQ(tile("historyOut"), QStringLiteral("-3 unit")); // the summary still counts all entries
    click(history->findChild<QPushButton*>(QStringLiteral("reason_semua")));
    EXPECT_EQ(server.requests().size(), fetches);
    // An id that is not a whole number offers no edit or delete.
    EXPECT_TRUE(history->listView()->actionRect(1, QStringLiteral("edit")).isEmpty());

    clickEntry(0, "edit");
    AppDialog* edit = dialog(QStringLiteral("historyEditDialog"));
    // The reduction's −3 is shown as 3; the amount is entered without a sign.
    EXPECT_EQ(edit->findChild<FormField*>(QStringLiteral("historyEditAmount"))->text(), QStringLiteral("3"));
    // A negative amount is refused with a message, and the dialog stays open.
    type(edit, QStringLiteral("historyEditAmount"), QStringLiteral("-1"));
    click(edit->findChild<QPushButton*>(QStringLiteral("historyEditSave")));
    EXPECT_TRUE(waitForSnack(QStringLiteral("Jumlah harus angka positif")));
    EXPECT_TRUE(edit->isVisible());
    type(edit, QStringLiteral("historyEditAmount"), QStringLiteral("2"));
    edit->findChild<QPlainTextEdit*>(QStringLiteral("historyEditNote"))->setPlainText(QStringLiteral("  rusak "));
    click(edit->findChild<QPushButton*>(QStringLiteral("historyEditSave")));
    ASSERT_TRUE(waitFor([&] { return !requestsTo(server, "PUT", "stock/log/2").empty(); }));
    // The note is sent trimmed. The typed 2 goes out as −2 because the entry is a manual_reduce.
    EXPECT_EQ(requestsTo(server, "PUT", "stock/log/2")[0].body, QByteArray(R"({"note":"rusak","change_amount":-2})"));
}

TEST_F(StockHistoryTest, NothingRunsAfterThePageClosed)
{
    RawHttpServer server;
    // ASSERT_NO_FATAL_FAILURE ends the test here if any ASSERT inside the helper failed.
    ASSERT_NO_FATAL_FAILURE(
        deleteFirstEntryHeld(server,
                             R"([{"id":2,"reason":"manual_add","change_amount":3,"stock_before":0,"stock_after":3}])"));
    // The page is closed while its delete is still held.
    window->pop();
    const auto before = server.requests().size();
    // Answering the delete now must start nothing: no change callback, no reload request and no
    // snack bar.
    server.answerHeld(0, ok());
    QTest::qWait(200);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(server.requests().size(), before); // no reload
    EXPECT_EQ(snackBar(), nullptr);
}

// A correction confirmed while another is stored was dropped without a word: the entries take no
// action until the running write has ended.
TEST_F(StockHistoryTest, NoSecondCorrectionStartsWhileOneIsStored)
{
    RawHttpServer server;
    ASSERT_NO_FATAL_FAILURE(
        deleteFirstEntryHeld(server,
                             R"([{"id":2,"reason":"manual_add","change_amount":3,"stock_before":0,"stock_after":3},)"
                             R"({"id":1,"reason":"manual_add","change_amount":5,"stock_before":0,"stock_after":5}])"));

    // The list is disabled while the delete is held.
    EXPECT_FALSE(history->listView()->isEnabled());
    // processEvents lets any dialog this click would open appear before the check.
    history->listView()->clickAction(1, QStringLiteral("edit"));
    QCoreApplication::processEvents();
    for (AppDialog* open : window->findChildren<AppDialog*>(QStringLiteral("historyEditDialog")))
        EXPECT_FALSE(open->isVisible()) << "no edit opens while the delete runs";

    // Once the delete ends, the list is enabled again. The GET route still answers with both
    // entries, so row 1 is there to edit.
    server.answerHeld(0, ok());
    ASSERT_TRUE(waitForSnack(QStringLiteral("Riwayat berhasil dihapus ✓")));
    ASSERT_TRUE(waitFor([&] { return history->listView()->isEnabled() && !history->isLoading(); }));
    clickEntry(1, "edit");
    EXPECT_NE(dialog(QStringLiteral("historyEditDialog")), nullptr);
}

} // namespace
