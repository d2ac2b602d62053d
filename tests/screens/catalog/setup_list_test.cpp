// The set-up list pattern, through the category screen: loading, search, the form dialog, delete.
#include "catalog_fixture.h"

#include "screens/catalog/category_screen.h"
#include "widgets/form_field.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

namespace {

using namespace catalog_test;

// Drives a CategoryScreen opened through the fixture. Every helper finds widgets by object name,
// so renaming one in the screen breaks these lookups.
class SetupListTest : public CatalogFixture {
protected:
    CategoryScreen* openCategories()
    {
        screen = open(new CategoryScreen(userId));
        // This is an EXPECT, so a load that never ends is reported, but the helper still returns
        // the screen.
        EXPECT_TRUE(waitFor([this] { return !screen->isLoading(); }));
        return screen;
    }

    // Names of the records the screen currently shows, that is, after the search filter. records()
    // holds the whole loaded list.
    std::vector<QString> shownNames() const
    {
        std::vector<QString> names;
        for (const Json& record : screen->shownRecords()) names.push_back(fieldText(record, "name"));
        return names;
    }

    // Returns a null QString when the empty-state label is missing or hidden. The message text is
    // returned only while it is visible.
    QString bodyText() const
    {
        auto* empty = screen->findChild<QLabel*>(QStringLiteral("setupEmpty"));
        return empty && empty->isVisible() ? empty->text() : QString();
    }

    // Sets the field's text directly. The checks right after this expect the list to be filtered
    // already, with no further event processing.
    void search(const QString& text) const
    {
        screen->findChild<QLineEdit*>(QStringLiteral("setupSearchField"))->setText(text);
    }

    AppDialog* openAddDialog()
    {
        click(screen->findChild<QToolButton*>(QStringLiteral("setupAddButton")));
        return dialog(QStringLiteral("setupFormDialog"));
    }

    void reloadAndWait()
    {
        screen->reload();
        EXPECT_TRUE(waitFor([this] { return !screen->isLoading(); }));
    }

    // QPointer turns null if the screen is deleted, instead of dangling.
    QPointer<CategoryScreen> screen;
};

TEST_F(SetupListTest, AddsSearchesAndEditsAgainstTheBackEnd)
{
    startBackend();
    openCategories();
    // With no categories for this user, the empty-state message is shown.
    EXPECT_EQ(bodyText(), QStringLiteral("Kategori tidak ditemukan"));

    AppDialog* add = openAddDialog();
    EXPECT_EQ(add->titleLabel()->text(), QStringLiteral("Tambah Kategori"));
    click(add->findChild<QPushButton*>(QStringLiteral("setupFormSave"))); // an empty name does nothing
    // The short wait gives the click time to act before the test checks that the dialog stayed
    // open.
    QTest::qWait(50);
    EXPECT_TRUE(add->isVisible());
    type(add, QStringLiteral("categoryName"), QStringLiteral("Kopi"));
    click(add->findChild<QPushButton*>(QStringLiteral("setupFormSave")));
    // The new record appears with no manual reload. The wait polls until exactly one name is
    // shown.
    ASSERT_TRUE(waitFor([&] { return shownNames() == std::vector<QString>{QStringLiteral("Kopi")}; }));

    // Stored as typed, blanks included; an empty description travels as "".
    add = openAddDialog();
    type(add, QStringLiteral("categoryName"), QStringLiteral("  Kopi Susu "));
    click(add->findChild<QPushButton*>(QStringLiteral("setupFormSave")));
    ASSERT_TRUE(waitFor([&] { return screen->records().size() == 2; }));
    const auto stored = test::await(ApiService::getCategories(userId));
    // Index 1 relies on the back end listing categories in the order they were created.
    EXPECT_EQ(stored[1]["name"], "  Kopi Susu ");
    EXPECT_EQ(stored[1]["description"], "");
    // A card whose description is empty shows the placeholder line.
    EXPECT_EQ(screen->findChildren<QLabel*>(QStringLiteral("setupCardLine")).first()->text(),
              QStringLiteral("Tidak ada keterangan"));

    // Capitals match; the search is not trimmed, and it survives a reload.
    search(QStringLiteral("KOPI S"));
    // "KOPI S" matches "  Kopi Susu " ignoring case, but not "Kopi", which has no " S" after it.
    EXPECT_EQ(shownNames(), std::vector<QString>{QStringLiteral("  Kopi Susu ")});
    search(QStringLiteral("kopi "));
    // "kopi " keeps its trailing blank. "  Kopi Susu " contains "Kopi " while "Kopi" does not,
    // which shows the text is compared untrimmed.
    EXPECT_EQ(shownNames(), std::vector<QString>{QStringLiteral("  Kopi Susu ")});
    reloadAndWait();
    // The filter is applied to the reloaded records too.
    EXPECT_EQ(shownNames(), std::vector<QString>{QStringLiteral("  Kopi Susu ")});
    search(QStringLiteral("teh"));
    EXPECT_EQ(bodyText(), QStringLiteral("Kategori tidak ditemukan"));
    // Clearing the search makes the first edit button belong to "Kopi" again.
    search(QString());

    // Edit: filled from the record, all three keys sent again, the id only in the path.
    auto* edit = screen->findChildren<QToolButton*>(QStringLiteral("setupEdit")).first();
    click(edit);
    AppDialog* form = dialog(QStringLiteral("setupFormDialog"));
    EXPECT_EQ(form->titleLabel()->text(), QStringLiteral("Edit Kategori"));
    // The form is filled from the record the button belongs to.
    EXPECT_EQ(form->findChild<FormField*>(QStringLiteral("categoryName"))->text(), QStringLiteral("Kopi"));
    type(form, QStringLiteral("categoryDescription"), QStringLiteral("Panas & dingin"));
    click(form->findChild<QPushButton*>(QStringLiteral("setupFormSave")));
    // records()[0] is Kopi. Seeing its new description once loading ends shows the PUT was stored
    // and the list picked it up.
    ASSERT_TRUE(waitFor(
        [&] { return !screen->isLoading() && fieldText(screen->records()[0], "description") == "Panas & dingin"; }));

    // Delete at once, without a question.
    click(screen->findChildren<QToolButton*>(QStringLiteral("setupDelete")).first());
    // Kopi was first, so the remaining record is "  Kopi Susu ".
    ASSERT_TRUE(waitFor([&] { return screen->records().size() == 1 && !screen->isLoading(); }));
    EXPECT_EQ(shownNames(), std::vector<QString>{QStringLiteral("  Kopi Susu ")});
}

TEST_F(SetupListTest, AFailedLoadKeepsTheListAndAFailedSaveKeepsTheDialog)
{
    // Each queued reply answers the next request, which lets the test control every load and save
    // in turn.
    test::RawHttpServer server;
    useServer(server);
    server.queueReply(ok(R"([{"id":1,"user_id":7,"name":"Makanan","description":""}])"));
    openCategories();
    ASSERT_EQ(shownNames(), std::vector<QString>{QStringLiteral("Makanan")});

    // A failed reload leaves the previous records in place instead of emptying the list.
    server.queueReply(failed());
    reloadAndWait();
    EXPECT_EQ(shownNames(), std::vector<QString>{QStringLiteral("Makanan")});

    click(screen->findChild<QToolButton*>(QStringLiteral("setupEdit")));
    AppDialog* form = dialog(QStringLiteral("setupFormDialog"));
    type(form, QStringLiteral("categoryName"), QStringLiteral("Makanan Berat"));
    server.queueReply(failed("Gagal"));
    click(form->findChild<QPushButton*>(QStringLiteral("setupFormSave")));
    // Waiting for the PUT and then 100 ms gives the failure reply time to be handled before the
    // dialog is checked.
    ASSERT_TRUE(waitFor([&] { return requestsTo(server, "PUT", "categories/1").size() == 1; }));
    QTest::qWait(100);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->findChild<FormField*>(QStringLiteral("categoryName"))->text(), QStringLiteral("Makanan Berat"));
    // The body carries user_id, name and description. The id appears only in the path
    // categories/1.
    EXPECT_EQ(requestsTo(server, "PUT", "categories/1")[0].body,
              QByteArray(R"({"user_id":7,"name":"Makanan Berat","description":""})"));
    EXPECT_EQ(SnackBar::current(window.get()), nullptr); // reported to the console only
}

TEST_F(SetupListTest, ADoublePressStoresOneRecord)
{
    test::RawHttpServer server;
    useServer(server);
    server.queueReply(ok("[]"));
    openCategories();
    AppDialog* add = openAddDialog();
    type(add, QStringLiteral("categoryName"), QStringLiteral("Minuman"));
    // From here the server holds requests unanswered, so the first POST stays in flight.
    server.setAnswering(false);
    auto* save = add->findChild<QPushButton*>(QStringLiteral("setupFormSave"));
    save->click();
    ASSERT_TRUE(waitFor([&] { return requestsTo(server, "POST", "categories").size() == 1; }));
    // The save button is disabled while its request runs.
    EXPECT_FALSE(save->isEnabled());
    save->click(); // ignored while the first request runs, even if it got through
    // Invoking clicked directly emits the signal despite the disabled state. This checks that the
    // screen itself drops a second save, not only the button.
    QMetaObject::invokeMethod(save, "clicked");
    QTest::qWait(100);
    EXPECT_EQ(requestsTo(server, "POST", "categories").size(), 1u);
}

TEST_F(SetupListTest, OnlyTheNewestOfOverlappingLoadsApplies)
{
    test::RawHttpServer server;
    useServer(server);
    server.queueReply(ok("[]"));
    openCategories();
    // Both reloads are held so the test chooses the order in which their replies arrive. Held
    // index 0 is the older request.
    server.setAnswering(false);
    screen->reload();
    screen->reload();
    ASSERT_TRUE(waitFor([&] { return server.heldCount() == 2; }));
    // The newer reply arrives first; the older one, arriving later, is dropped.
    server.answerHeld(1, ok(R"([{"id":2,"user_id":7,"name":"Baru"}])"));
    // The newer reply ends the loading. The older one arrives afterwards and must not replace it.
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading(); }));
    server.answerHeld(0, ok(R"([{"id":1,"user_id":7,"name":"Lama"}])"));
    QTest::qWait(100);
    EXPECT_EQ(shownNames(), std::vector<QString>{QStringLiteral("Baru")});
}

} // namespace
