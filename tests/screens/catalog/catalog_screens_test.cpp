// The menu hub and its stock switch, the menu item list, the modifiers and the ingredients.
#include "catalog_fixture.h"

#include "screens/catalog/ingredient_screen.h"
#include "screens/catalog/menu_item_list_screen.h"
#include "screens/catalog/menu_page.h"
#include "screens/catalog/modifier_screen.h"
#include "utils/preferences.h"
#include "widgets/card_list.h"
#include "widgets/choice_chip_row.h"
#include "widgets/form_field.h"
#include "widgets/toggle_switch.h"
#include "support/screen_hooks.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace {

using namespace catalog_test;
using test::RawHttpServer;

// ---- Hub ----

class MenuHubTest : public CatalogFixture {
protected:
    // Pushes a fresh hub for the account, which reads the stored switch again each time.
    MenuPage* openHub(int account) { return open(new MenuPage(account)); }

    static QString line(MenuPage* page) { return page->findChild<QLabel*>(QStringLiteral("stockSwitchLine"))->text(); }
    static bool linkShown(MenuPage* page)
    {
        // isVisibleTo is relative to the page, so the check does not depend on where the page sits
        // on the stack.
        return page->findChild<QWidget*>(QStringLiteral("stockOverviewLink"))->isVisibleTo(page);
    }
    static bool switchOn(MenuPage* page)
    {
        return page->findChild<ToggleSwitch*>(QStringLiteral("stockSwitch"))->isChecked();
    }
};

TEST_F(MenuHubTest, TheSwitchIsPerAccountAndSurvivesARestart)
{
    // The temporary preferences folder starts empty, so account 12 has no stored flag and the
    // switch starts off.
    MenuPage* hub = openHub(12);
    EXPECT_FALSE(switchOn(hub));
    EXPECT_EQ(line(hub), QStringLiteral("Nonaktif — fitur stok dimatikan"));
    EXPECT_FALSE(linkShown(hub));

    click(hub->findChild<ToggleSwitch*>(QStringLiteral("stockSwitch")));
    EXPECT_TRUE(switchOn(hub));
    EXPECT_EQ(line(hub), QStringLiteral("Aktif — stok terpantau per menu"));
    EXPECT_TRUE(linkShown(hub));
    // The flag is stored under a key carrying the account id.
    EXPECT_EQ(Preferences::getBool(QStringLiteral("stock_enabled_12")), true);

    // The list opens with the flag as it is now.
    RawHttpServer server;
    // The list opened next loads from the recording server, so the hub's switch can be tested
    // without the back end.
    useServer(server);
    // Clicking the menu card opens the item list with the flag as it is at that moment.
    click(hub->findChild<QWidget*>(QStringLiteral("menuItemsCard")));
    auto* list = qobject_cast<MenuItemListScreen*>(window->top());
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->stockEnabled());
    window->pop();

    // A fresh read, as after a restart; another account on the same machine keeps its own value.
    EXPECT_TRUE(switchOn(openHub(12)));
    MenuPage* other = openHub(13);
    EXPECT_FALSE(switchOn(other));
    EXPECT_FALSE(linkShown(other));
}

TEST_F(MenuHubTest, AnUnwritableStoreKeepsSwitchLineAndLink)
{
    MenuPage* hub = openHub(21);
    // A folder where the store's file should be: every write fails.
    ASSERT_TRUE(QDir().mkpath(Preferences::filePath()));
    click(hub->findChild<ToggleSwitch*>(QStringLiteral("stockSwitch")));
    // After the failed write the switch, the line and the link all stay off, and only the snack
    // bar reports it.
    EXPECT_FALSE(switchOn(hub));
    EXPECT_EQ(line(hub), QStringLiteral("Nonaktif — fitur stok dimatikan"));
    EXPECT_FALSE(linkShown(hub));
    EXPECT_TRUE(waitForSnack(QStringLiteral("Pengaturan stok tidak dapat disimpan")));
}

// ---- Menu item list ----

QByteArray itemRow(int id, const char* name, const char* category, int track, int stock, const char* method = "direct")
{
    // Qt fills the lowest-numbered placeholder first. So id fills %1, name and category fill %2
    // and %3, track fills %4, stock fills %5, and the method fills %6, even though %6 appears in
    // the text before %4.
    return QStringLiteral(
               R"({"id":%1,"user_id":7,"name":"%2","category":"%3","price_method":"%6","sell_price":5000,)"
               R"("sell_price_per_serving":3000,"track_stock":%4,"stock":%5,"low_stock_alert":5,"is_available":1})")
        .arg(id)
        .arg(QString::fromUtf8(name), QString::fromUtf8(category))
        .arg(track)
        .arg(stock)
        .arg(QString::fromUtf8(method))
        .toUtf8();
}

class MenuListTest : public CatalogFixture {
protected:
    MenuItemListScreen* openList(bool stockEnabled)
    {
        // The screen is held in a QPointer, which becomes null if the page is deleted.
        list = open(new MenuItemListScreen(userId, stockEnabled));
        EXPECT_TRUE(waitFor([this] { return !list->isLoading(); }));
        return list;
    }

    std::vector<QString> shownNames() const
    {
        std::vector<QString> names;
        for (const MenuItem& item : list->shownItems()) names.push_back(item.name);
        return names;
    }

    QMenu* itemMenu(int row)
    {
        // The row's "menu" action has no rectangle until the list has laid out the row, so the
        // click waits for it.
        EXPECT_TRUE(waitFor([&] { return !list->listView()->actionRect(row, QStringLiteral("menu")).isEmpty(); }));
        EXPECT_TRUE(list->listView()->clickAction(row, QStringLiteral("menu")));
        QMenu* menu = nullptr;
        // Returns null if no QMenu named "menuItemActions" appears before the wait ends.
        waitFor([&] { return (menu = list->findChild<QMenu*>(QStringLiteral("menuItemActions"))) != nullptr; });
        return menu;
    }

    RawHttpServer server;
    QPointer<MenuItemListScreen> list;
};

TEST_F(MenuListTest, ChipsSearchAndTheItemMenu)
{
    useServer(server);
    server.setRoute("GET", kBase + "menu_items",
                    ok("[" + itemRow(1, "Nasi Goreng", "food", 1, 0) + "," + itemRow(2, "Es Teh", "drink", 0, 0) + ","
                       + itemRow(3, "Kopi Susu", "minuman", 1, 9, "recipe") + "]"));
    // The chip names come from the categories route, not from the items' own categories.
    server.setRoute("GET", kBase + "categories", ok(R"([{"id":1,"name":"Makanan"},{"id":2,"name":"Minuman"}])"));
    openList(false);
    EXPECT_EQ(list->categoryChips(), (QStringList{"Semua", "Makanan", "Minuman"}));
    click(list->findChild<ChoiceChipRow*>(QStringLiteral("menuCategoryChips"))->chip(QStringLiteral("Minuman")));
    // Under "Minuman", "drink" and "minuman" both show, while "food" does not.
    EXPECT_EQ(shownNames(), (std::vector<QString>{"Es Teh", "Kopi Susu"}));
    list->findChild<QLineEdit*>(QStringLiteral("menuSearchField"))->setText(QStringLiteral("KOPI"));
    EXPECT_EQ(shownNames(), std::vector<QString>{"Kopi Susu"});
    list->findChild<QLineEdit*>(QStringLiteral("menuSearchField"))->setText(QStringLiteral("nasi"));
    EXPECT_TRUE(list->findChild<QLabel*>(QStringLiteral("menuListEmpty"))->isVisibleTo(list));

    // Search and chip survive a reload; without the stock feature there is no "Kelola Stok".
    list->findChild<QLineEdit*>(QStringLiteral("menuSearchField"))->setText(QString());
    // Calls the screen's load directly through the test hooks, as a reload from elsewhere would.
    hooks(list)._loadData();
    ASSERT_TRUE(waitFor([this] { return !list->isLoading(); }));
    EXPECT_EQ(list->chosenChip(), QStringLiteral("Minuman"));
    EXPECT_EQ(shownNames(), (std::vector<QString>{"Es Teh", "Kopi Susu"}));
    // Under the "Minuman" chip, row 0 is Es Teh with id 2, which is why the deletions below go to
    // menu_items/2.
    QMenu* menu = itemMenu(0);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->findChild<QAction*>(QStringLiteral("menuItemStock")), nullptr);

    // A failed deletion says so and leaves the list; "Hapus" deletes at once and the list loads again.
    server.queueRoute("DELETE", kBase + "menu_items/2", failed("Masih dipakai"));
    menu->findChild<QAction*>(QStringLiteral("menuItemDelete"))->trigger();
    EXPECT_TRUE(waitForSnack(QStringLiteral("Masih dipakai")));
    // After the failure all 3 items stay in the list.
    EXPECT_EQ(list->items().size(), 3u);
    // Later loads return only item 3, so the reload after the deletion shows one item.
    server.setRoute("GET", kBase + "menu_items", ok("[" + itemRow(3, "Kopi Susu", "minuman", 1, 9) + "]"));
    menu->findChild<QAction*>(QStringLiteral("menuItemDelete"))->trigger();
    ASSERT_TRUE(waitFor([this] { return list->items().size() == 1 && !list->isLoading(); }));
    // Both deletions reached the server and no confirmation step came between them.
    EXPECT_EQ(requestsTo(server, "DELETE", "menu_items/2").size(), 2u);
}

TEST_F(MenuListTest, TheStockFeatureAddsTheStockEntryToTheItemMenu)
{
    useServer(server);
    server.setRoute("GET", kBase + "menu_items", ok("[" + itemRow(1, "Nasi Goreng", "food", 1, 0) + "]"));
    openList(true);
    QMenu* menu = itemMenu(0);
    ASSERT_NE(menu, nullptr);
    QAction* stock = menu->findChild<QAction*>(QStringLiteral("menuItemStock"));
    ASSERT_NE(stock, nullptr);
    stock->trigger();
    // The stock overview is recognised by the object name of the top page.
    ASSERT_TRUE(waitFor(
        [this] { return window->top() && window->top()->objectName() == QLatin1String("stockManagementScreen"); }));
    // The number of list loads so far, so that the reload after closing can be told apart.
    const auto loads = requestsTo(server, "GET", "menu_items").size();
    window->pop();
    // Closing the overview loads the list again.
    ASSERT_TRUE(waitFor([&] { return requestsTo(server, "GET", "menu_items").size() > loads; }));
}

// ---- Modifiers ----

TEST(ModifierAmount, EmptyIsZeroAndUnreadableIsRefused)
{
    // Empty or blank text is zero, a dot is a decimal point ("5.000" is 5), and a comma makes the
    // text unreadable.
    EXPECT_EQ(modifierAmount(QString()), 0.0);
    EXPECT_EQ(modifierAmount(QStringLiteral("  ")), 0.0);
    EXPECT_EQ(modifierAmount(QStringLiteral("5.000")), 5.0);
    EXPECT_EQ(modifierAmount(QStringLiteral(" 2500.6 ")), 2500.6);
    EXPECT_EQ(modifierAmount(QStringLiteral("5,000")), std::nullopt);
    EXPECT_EQ(modifierAmount(QStringLiteral("abc")), std::nullopt);
}

TEST(IngredientPrice, FillsTheFieldWithTheStoredNumber)
{
    // The stored price is written as a plain number: whole values have no decimals and no
    // thousands separators.
    EXPECT_EQ(ingredientPriceText(15000), QStringLiteral("15000"));
    EXPECT_EQ(ingredientPriceText(1500.75), QStringLiteral("1500.75"));
    EXPECT_EQ(ingredientPriceText(0.1), QStringLiteral("0.1"));
}

TEST_F(CatalogFixture, ModifierAmountsAreReadAsPlainNumbers)
{
    RawHttpServer server;
    useServer(server);
    // The second modifier has no cost or price, and the card shows both as 0.
    server.setRoute(
        "GET", kBase + "modifiers",
        ok(R"([{"id":1,"user_id":7,"name":"Keju","cost":2500,"price":2500.6},{"id":2,"user_id":7,"name":"Telur"}])"));
    auto* screen = open(new ModifierScreen(userId));
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading(); }));
    const auto lines = screen->findChildren<QLabel*>(QStringLiteral("setupCardLine"));
    ASSERT_EQ(lines.size(), 2);
    // The card rounds 2500.6 to Rp 2.501 and uses a dot between thousands.
    EXPECT_EQ(lines[0]->text(), QStringLiteral("Modal: Rp 2.500 | Jual: Rp 2.501"));
    EXPECT_EQ(lines[1]->text(), QStringLiteral("Modal: Rp 0 | Jual: Rp 0"));

    // The dialog shows the stored numbers unformatted and sends them back as decimals.
    click(screen->findChildren<QToolButton*>(QStringLiteral("setupEdit"))[0]);
    AppDialog* form = dialog(QStringLiteral("setupFormDialog"));
    EXPECT_EQ(form->findChild<FormField*>(QStringLiteral("modifierCost"))->text(), QStringLiteral("2500"));
    EXPECT_EQ(form->findChild<FormField*>(QStringLiteral("modifierPrice"))->text(), QStringLiteral("2500.6"));
    // "5,000" is refused, and the error must stay on the field without any PUT being sent.
    type(form, QStringLiteral("modifierPrice"), QStringLiteral("5,000"));
    click(form->findChild<QPushButton*>(QStringLiteral("setupFormSave")));
    // Gives the dialog time to run its validation before the error text is read.
    QTest::qWait(50);
    EXPECT_EQ(form->findChild<FormField*>(QStringLiteral("modifierPrice"))->errorText(),
              QStringLiteral("Harus berupa angka"));
    EXPECT_TRUE(requestsTo(server, "PUT", "modifiers/1").empty());
    type(form, QStringLiteral("modifierPrice"), QStringLiteral("5.000"));
    // A blank cost is sent as 0.0, and "5.000" is sent as 5.0.
    type(form, QStringLiteral("modifierCost"), QStringLiteral("  "));
    click(form->findChild<QPushButton*>(QStringLiteral("setupFormSave")));
    ASSERT_TRUE(waitFor([&] { return !requestsTo(server, "PUT", "modifiers/1").empty(); }));
    EXPECT_EQ(requestsTo(server, "PUT", "modifiers/1")[0].body,
              QByteArray(R"({"user_id":7,"name":"Keju","cost":0.0,"price":5.0})"));
}

// ---- Ingredients ----

class IngredientTest : public CatalogFixture {
protected:
    IngredientScreen* openIngredients()
    {
        screen = open(new IngredientScreen(userId));
        EXPECT_TRUE(waitFor([this] { return !screen->isLoading(); }));
        return screen;
    }

    QString emptyText() const
    {
        auto* label = screen->findChild<QLabel*>(QStringLiteral("setupEmpty"));
        // Gives the empty text only while the label is shown, and an empty string otherwise.
        return label->isVisibleTo(screen) ? label->text() : QString();
    }

    AppDialog* addDialog()
    {
        click(screen->findChild<QToolButton*>(QStringLiteral("setupAddButton")));
        return dialog(QStringLiteral("setupFormDialog"));
    }

    // Types name, price and unit into the open dialog and presses save. The dialog stays open when
    // the save is refused, so the same one can be filled again.
    void fill(AppDialog* form, const char* name, const char* price, const char* unit)
    {
        type(form, QStringLiteral("ingredientName"), QString::fromUtf8(name));
        type(form, QStringLiteral("ingredientPrice"), QString::fromUtf8(price));
        type(form, QStringLiteral("ingredientUnit"), QString::fromUtf8(unit));
        click(form->findChild<QPushButton*>(QStringLiteral("setupFormSave")));
    }

    // Reads the ingredients back from the back end, independent of what the screen shows.
    std::vector<Ingredient> stored() const { return test::await(ApiService::getIngredientsByUserId(userId)); }

    QPointer<IngredientScreen> screen;
};

TEST_F(IngredientTest, AddEditSearchAndDeleteAgainstTheBackEnd)
{
    // The local back end with a fresh account, so the list starts empty.
    startBackend();
    openIngredients();
    EXPECT_TRUE(emptyText().startsWith(QStringLiteral("Belum Ada Bahan Baku")));
    screen->findChild<QLineEdit*>(QStringLiteral("setupSearchField"))->setText(QStringLiteral("gula"));
    // With a search typed, an empty list says that nothing was found instead of that nothing
    // exists.
    EXPECT_TRUE(emptyText().startsWith(QStringLiteral("Bahan tidak ditemukan")));

    AppDialog* form = addDialog();
    // A name of spaces alone counts as empty.
    fill(form, "  ", "1000", "kg"); // blanks alone: refused
    EXPECT_TRUE(waitForSnack(QStringLiteral("Semua kolom harus diisi!")));
    // A comma in the price is refused and the dialog stays open.
    fill(form, " Gula Pasir ", "15,5", " kg ");
    EXPECT_TRUE(waitForSnack(QStringLiteral("Harga per satuan harus berupa angka")));
    EXPECT_TRUE(form->isVisible());
    fill(form, " Gula Pasir ", "1500.75", " kg ");
    ASSERT_TRUE(waitForSnack(QStringLiteral("Bahan berhasil ditambahkan 🎉")));
    ASSERT_TRUE(waitFor([this] { return screen->records().size() == 1 && !screen->isLoading(); }));
    EXPECT_EQ(screen->searchText(), QString()); // emptied after a save
    // The name and unit are stored trimmed.
    EXPECT_EQ(stored()[0].name, QStringLiteral("Gula Pasir"));
    EXPECT_EQ(stored()[0].unit, QStringLiteral("kg"));

    // Editing fills the stored price exactly; an untouched save keeps it.
    click(screen->findChild<QToolButton*>(QStringLiteral("setupEdit")));
    form = dialog(QStringLiteral("setupFormDialog"));
    EXPECT_EQ(form->findChild<FormField*>(QStringLiteral("ingredientPrice"))->text(), QStringLiteral("1500.75"));
    click(form->findChild<QPushButton*>(QStringLiteral("setupFormSave")));
    ASSERT_TRUE(waitForSnack(QStringLiteral("Bahan berhasil diperbarui 👍")));
    EXPECT_EQ(stored()[0].price, 1500.75);

    // Delete asks first; "Batal" keeps it, "Hapus" removes it and the search stays applied.
    screen->findChild<QLineEdit*>(QStringLiteral("setupSearchField"))->setText(QStringLiteral("gula"));
    click(screen->findChild<QToolButton*>(QStringLiteral("setupDelete")));
    AppDialog* ask = dialog(QStringLiteral("setupDeleteDialog"));
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->titleLabel()->text(), QStringLiteral("Hapus Bahan?"));
    // Cancelling sends nothing, so the back end still holds the ingredient.
    click(ask->findChild<QPushButton*>(QStringLiteral("setupDeleteCancel")));
    EXPECT_EQ(stored().size(), 1u);
    click(screen->findChild<QToolButton*>(QStringLiteral("setupDelete")));
    click(dialog(QStringLiteral("setupDeleteDialog"))->findChild<QPushButton*>(QStringLiteral("setupDeleteConfirm")));
    ASSERT_TRUE(waitForSnack(QStringLiteral("Bahan berhasil dihapus 🗑️")));
    ASSERT_TRUE(waitFor([this] { return screen->records().empty() && !screen->isLoading(); }));
    EXPECT_EQ(screen->searchText(), QStringLiteral("gula"));
    EXPECT_TRUE(emptyText().startsWith(QStringLiteral("Bahan tidak ditemukan")));
}

// With no list in sight the list's place says what failed; a failed reload of a list in sight
// keeps it and says so in the red message.
TEST_F(IngredientTest, AFailedLoadSaysSo)
{
    RawHttpServer server;
    useServer(server);
    // setReply answers every request with this failure until it is replaced.
    server.setReply(failed("Database penuh"));
    openIngredients();
    // The label is looked up again on each call because it may not exist before the failure is
    // shown.
    auto failureText = [this] { return screen->findChild<QLabel*>(QStringLiteral("loadFailureText")); };
    ASSERT_TRUE(waitFor([&] { return failureText() && failureText()->isVisible(); }));
    EXPECT_EQ(failureText()->text(), QStringLiteral("Gagal memuat bahan baku: Database penuh"));

    server.setReply(ok(R"([{"id":1,"user_id":7,"name":"Gula","unit":"gram","price":15}])"));
    // The retry button loads the list again, and with the list shown the failure text is hidden.
    click(screen->findChild<QPushButton*>(QStringLiteral("loadRetry")));
    ASSERT_TRUE(waitFor([this] { return !screen->isLoading() && screen->shownRecords().size() == 1; }));
    EXPECT_FALSE(failureText()->isVisible());

    server.setReply(failed("Database penuh"));
    // A failed reload while the list is shown keeps the one record and reports the server's
    // message in the snack bar.
    screen->reload();
    EXPECT_TRUE(waitForSnack(QStringLiteral("Database penuh")));
    EXPECT_EQ(screen->shownRecords().size(), 1u);
}

} // namespace
