// The menu item editor: the requests of a save against a recording server (and what a failure at
// each step leaves), and the stock and photo rules against the local back end.
#include "catalog_fixture.h"

#include "screens/catalog/add_menu_screen.h"
#include "services/image_fetcher.h"
#include "widgets/form_field.h"
#include "widgets/image_picker.h"
#include "widgets/photo_view.h"
#include "widgets/spinner.h"
#include "support/screen_hooks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

using namespace catalog_test;
using test::RawHttpServer;

// Builds the JSON of one stored menu item as the fake server returns it. Id 41 is the row a create
// answers with, and id 12 is the existing item; `serveAccount` lists it as tracked with stock 8.
QByteArray storedRow(int id, int stock = 0, bool track = false)
{
    // Each `arg` call fills the lowest-numbered placeholder left, so the three calls go to `%1`
    // id, `%2` stock and `%3` track, whatever order the placeholders have in the text. Tracking
    // becomes 1 or 0.
    return QStringLiteral(
               R"({"id":%1,"user_id":7,"name":"Nasi Bakar","category":"Makanan","price_method":"recipe",)"
               R"("servings":4,"sell_price_per_serving":12000,"image_path":null,"track_stock":%3,"stock":%2,)"
               R"("low_stock_alert":5,"is_available":1,"created_at":"2025-03-01T10:00:00"})")
        .arg(id)
        .arg(stock)
        .arg(track ? 1 : 0)
        .toUtf8();
}

// Fixture for the editor against a recording HTTP server. Each test sets up routes, opens the
// editor, moves `mark` past the loading requests, saves, and then compares the requests sent after
// `mark` with the expected sequence.
class EditorTest : public CatalogFixture {
protected:
    // Sets the standing answer for a method and resource under the fake server's base path.
    void route(const char* method, const QByteArray& resource, RawHttpServer::Reply reply)
    {
        server.setRoute(method, kBase + resource, std::move(reply));
    }
    // Queues an answer for the same key. The failure and hold tests rely on queued answers being
    // used in order before the route's standing answer takes over again.
    void queue(const char* method, const QByteArray& resource, RawHttpServer::Reply reply)
    {
        server.queueRoute(method, kBase + resource, std::move(reply));
    }

    // The account's lists and a successful answer to every step of a save.
    void serveAccount()
    {
        // The default answers let every step of a save succeed. Single tests then override one
        // route or queue a failure or a held answer in front of it.
        useServer(server);
        route("GET", "categories", ok(R"([{"id":1,"name":"Makanan"},{"id":2,"name":"Minuman"}])"));
        route("GET", "ingredients",
              ok(R"([{"id":1,"user_id":7,"name":"Beras","price":15000,"unit":"kg"},)"
                 R"({"id":2,"user_id":7,"name":"Telur","price":2000,"unit":"butir"}])"));
        route("GET", "modifiers", ok(R"([{"id":3,"user_id":7,"name":"Keju","cost":1000,"price":2000}])"));
        route("POST", "upload_image", ok(R"({"url":"http://127.0.0.1:9/uploads/menu_1.png"})"));
        route("POST", "menu_items", ok(storedRow(41)));
        // The list read before an update returns item 12 with stock 8 and tracking on, unlike the
        // stock of 10 in `storedItem`. That gap is what the stock tests adjust from.
        route("GET", "menu_items", ok("[" + storedRow(41) + "," + storedRow(12, 8, true) + "]"));
        route("PUT", "menu_items/41", ok(R"({"rows_affected":1})"));
        route("PUT", "menu_items/12", ok(R"({"rows_affected":1})"));
        route("POST", "recipes", ok(R"({"id":5,"menu_item_id":41,"ingredient_id":1,"quantity":0.5})"));
        // One stored recipe line with ingredient 1, so an opened item 12 shows exactly one line.
        route("GET", "recipes", ok(R"([{"id":5,"menu_item_id":12,"ingredient_id":1,"quantity":0.5}])"));
        route("GET", "ingredients/1", ok(R"({"id":1,"user_id":7,"name":"Beras","price":15000,"unit":"kg"})"));
        route("GET", "menu_modifiers", ok("[3]"));
    }

    // Waits for both the lists and the recipe lines to finish loading. It then sets `mark` so that
    // `sent()` leaves out the loading requests and shows only what a save sends.
    AddMenuScreen* openEditor(std::optional<MenuItem> item = std::nullopt, bool stockEnabled = false)
    {
        editor = open(new AddMenuScreen(userId, std::move(item), stockEnabled));
        EXPECT_TRUE(waitFor([this] { return !editor->isLoading() && !editor->isRecipeLoading(); }));
        mark = server.requests().size();
        return editor;
    }

    MenuItem storedItem()
    {
        // Item 12 parsed from the same JSON the server returns, with stock 10. The image is set to
        // a remote address, which the update test expects to be sent back unchanged.
        MenuItem item = MenuItem::fromMap(Json::parse(storedRow(12, 10, true).toStdString()));
        item.imagePath = QStringLiteral("http://127.0.0.1:9/uploads/old.png");
        return item;
    }

    // Checks only the checkbox whose `modifierId` property matches and saves the dialog. The wait
    // expects the linked list to become exactly `{id}`, so this helper suits a single link.
    void linkModifier(int id)
    {
        click(editor->findChild<QPushButton*>(QStringLiteral("menuPickModifiers")));
        AppDialog* pick = dialog(QStringLiteral("modifierPickDialog"));
        ASSERT_NE(pick, nullptr);
        for (QCheckBox* box : pick->findChildren<QCheckBox*>(QStringLiteral("modifierPick")))
            if (box->property("modifierId").toInt() == id) box->setChecked(true);
        click(pick->findChild<QPushButton*>(QStringLiteral("modifierPickSave")));
        waitFor([&] { return editor->linkedModifierIds() == std::vector<int>{id}; });
    }

    // `setCurrentIndex` does not emit `activated`, which Qt emits only for user choices. The
    // explicit emit is what makes the screen react as if the user picked the method. An unknown
    // method gives index -1.
    void choosePricing(const char* method)
    {
        auto* box = editor->findChild<QComboBox*>(QStringLiteral("menuPricing"));
        const int index = box->findData(QString::fromLatin1(method));
        box->setCurrentIndex(index);
        emit box->activated(index);
    }

    // Adds one recipe line through the line dialog, choosing the ingredient by its position in the
    // combo box. In `serveAccount` order, 0 is the item priced 15000 and 1 the one priced 2000.
    // The helper waits for the dialog to hide.
    void addRecipeLine(int ingredientIndex, const char* quantity)
    {
        click(editor->findChild<QPushButton*>(QStringLiteral("menuAddIngredient")));
        AppDialog* line = dialog(QStringLiteral("recipeLineDialog"));
        ASSERT_NE(line, nullptr);
        line->findChild<QComboBox*>(QStringLiteral("recipeIngredient"))->setCurrentIndex(ingredientIndex);
        type(line, QStringLiteral("recipeQuantity"), QString::fromLatin1(quantity));
        click(line->findChild<QPushButton*>(QStringLiteral("recipeLineAdd")));
        waitFor([&] { return !line->isVisible(); });
    }

    QString pickedPng()
    {
        // The image is written into the fixture's temporary directory before being registered as a
        // picked file, so it exists when the save uploads it.
        const QString path = files.filePath(QStringLiteral("nasi.png"));
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        image.save(path);
        rememberPickedImageFile(path);
        return path;
    }

    // A new recipe item with two lines, a picked photo and one modifier, ready to save.
    void fillNewRecipeItem()
    {
        // With `serveAccount` prices, the two lines cost 15000 × 0.5 + 2000 × 2 = 11500 for 4
        // servings, or 2875 per serving.
        openEditor();
        type(editor, QStringLiteral("menuName"), QStringLiteral("Nasi Bakar"));
        choosePricing("recipe");
        addRecipeLine(0, "0.5");
        addRecipeLine(1, "2");
        type(editor, QStringLiteral("menuServings"), QStringLiteral("4"));
        type(editor, QStringLiteral("menuSellPerServing"), QStringLiteral("12000"));
        editor->setPickedPhoto(pickedPng());
        linkModifier(3);
        // Moves `mark` again so the dialog and line steps above are not counted among a save's
        // requests.
        mark = server.requests().size();
    }

    // Emitting `clicked` runs the save slot even when the button is disabled. Any guard against a
    // second save must therefore be in the screen itself, as the double-press test expects.
    void save() { emit editor->findChild<QPushButton*>(QStringLiteral("menuSaveButton"))->clicked(); }

    // "METHOD resource?query" of the requests since the editor finished loading.
    std::vector<std::string> sent() const
    {
        // Strips the base path from each target but keeps the query. A DELETE therefore appears as
        // `menu_modifiers?menu_item_id=41`.
        std::vector<std::string> lines;
        for (std::size_t i = mark; i < server.requests().size(); ++i) {
            const auto& r = server.requests()[i];
            lines.push_back((r.method + ' ' + r.target.mid(kBase.size())).toStdString());
        }
        return lines;
    }

    const test::RawRequest* lastTo(const QByteArray& method, const QByteArray& resource) const
    {
        // Scans every request, not only those after `mark`, and keeps overwriting `found`, so the
        // latest match wins. It compares `path`, which the tests use without a query. It returns
        // nullptr when nothing matched.
        const test::RawRequest* found = nullptr;
        for (const auto& r : server.requests())
            if (r.method == method && r.path == kBase + resource) found = &r;
        return found;
    }

    // The `QPointer` becomes null once the screen is deleted, so both a deleted and an unmounted
    // editor count as closed.
    bool closed() const { return !editor || !editor->isMounted(); }
    QString progressLine() const
    {
        auto* line = editor->findChild<QLabel*>(QStringLiteral("menuSaveProgress"));
        // An absent or hidden progress label reads as an empty string, so tests can compare the
        // progress text even when no label is shown.
        return line && line->isVisibleTo(editor) ? line->text() : QString();
    }

    // Records every request in arrival order. `mark` indexes into this list.
    RawHttpServer server;
    QTemporaryDir files;
    // Guarded pointer, so checks after the screen is deleted see null instead of a dangling
    // pointer.
    QPointer<AddMenuScreen> editor;
    // Index of the first request that `sent()` reports.
    std::size_t mark = 0;
};

// The full request order of a new recipe item save: upload the photo, create the item and get id
// 41, add both lines with that id, clear the item's links, then add the one link.
const std::vector<std::string> kNewRecipeSequence{
    "POST upload_image",  "POST menu_items", "POST recipes", "POST recipes", "DELETE menu_modifiers?menu_item_id=41",
    "POST menu_modifiers"};

TEST_F(EditorTest, ANewDirectItemIsCreatedThenLinked)
{
    // The sequence has no upload because no photo was picked, and no recipe requests because the
    // item uses the direct price method.
    serveAccount();
    openEditor();
    EXPECT_EQ(editor->categoryOptions(), (QStringList{"Makanan", "Minuman"}));
    type(editor, QStringLiteral("menuName"), QStringLiteral("Es Teh"));
    type(editor, QStringLiteral("menuBuyPrice"), QStringLiteral("15.000"));
    type(editor, QStringLiteral("menuSellPrice"), QStringLiteral("5000"));
    linkModifier(3);
    mark = server.requests().size();
    save();
    ASSERT_TRUE(waitFor([this] { return closed(); }));
    EXPECT_EQ(sent(), (std::vector<std::string>{"POST menu_items", "DELETE menu_modifiers?menu_item_id=41",
                                                "POST menu_modifiers"}));
    const Json body = Json::parse(lastTo("POST", "menu_items")->body.toStdString());
    EXPECT_EQ(body["buy_price"], 15.0); // "15.000" is fifteen: a point is the decimal point
    EXPECT_FALSE(body.contains("id"));
    EXPECT_FALSE(body.contains("branch_id"));
    EXPECT_EQ(body["track_stock"], 0); // the stock feature is off: untracked, 0, 5, available
    EXPECT_EQ(body["low_stock_alert"], 5);
    EXPECT_EQ(lastTo("POST", "menu_modifiers")->body, QByteArray(R"({"menu_item_id":41,"modifier_id":3})"));
}

TEST_F(EditorTest, ANewRecipeItemSendsItsLinesWithTheNewId)
{
    serveAccount();
    fillNewRecipeItem();
    // (15000 × 0.5 + 2000 × 2) / 4 = 2875. The same figure is expected below as `calculated_hpp`
    // in the create body.
    EXPECT_DOUBLE_EQ(editor->hppPerServing(), (15000 * 0.5 + 2000 * 2) / 4);
    save();
    ASSERT_TRUE(waitFor([this] { return closed(); }));
    EXPECT_EQ(sent(), kNewRecipeSequence);
    // Index `mark + 3` is the second `POST recipes` in `kNewRecipeSequence`. It carries the new id
    // 41 and a null line id.
    EXPECT_EQ(server.requests()[mark + 3].body,
              QByteArray(R"({"id":null,"menu_item_id":41,"ingredient_id":2,"quantity":2.0})"));
    const Json item = Json::parse(lastTo("POST", "menu_items")->body.toStdString());
    EXPECT_EQ(item["image_path"], "http://127.0.0.1:9/uploads/menu_1.png");
    EXPECT_EQ(item["calculated_hpp"], 2875.0);
    // A recipe-priced item sends a null buy price, since its cost comes from the lines.
    EXPECT_TRUE(item["buy_price"].is_null());
}

// A switch of the cost method and back (a stray wheel notch did it once) loses nothing typed for
// either; the save sends only the chosen method's fields.
TEST_F(EditorTest, EachCostMethodKeepsWhatWasTypedForItAcrossSwitches)
{
    // Both methods' fields are filled before switching back and forth. Each switch is then checked
    // to restore the text typed for that method.
    serveAccount();
    openEditor();
    auto text = [this](const char* name) { return editor->findChild<FormField*>(QString::fromLatin1(name))->text(); };
    type(editor, QStringLiteral("menuName"), QStringLiteral("Es Teh"));
    type(editor, QStringLiteral("menuBuyPrice"), QStringLiteral("8000"));
    type(editor, QStringLiteral("menuSellPrice"), QStringLiteral("12000"));
    choosePricing("recipe");
    addRecipeLine(0, "0.5");
    type(editor, QStringLiteral("menuServings"), QStringLiteral("4"));
    type(editor, QStringLiteral("menuSellPerServing"), QStringLiteral("5000"));
    // One line of 15000 × 0.5 over 4 servings gives 1875 per serving.
    const double perServing = 15000 * 0.5 / 4;
    ASSERT_TRUE(waitFor([&] { return editor->hppPerServing() == perServing; }));

    choosePricing("direct");
    EXPECT_EQ(text("menuBuyPrice"), QStringLiteral("8000"));
    EXPECT_EQ(text("menuSellPrice"), QStringLiteral("12000"));
    choosePricing("recipe");
    EXPECT_EQ(text("menuServings"), QStringLiteral("4"));
    EXPECT_EQ(text("menuSellPerServing"), QStringLiteral("5000"));
    EXPECT_DOUBLE_EQ(editor->hppPerServing(), perServing);

    choosePricing("direct");
    save();
    ASSERT_TRUE(waitFor([this] { return closed(); }));
    // The recipe line typed earlier is not sent, because direct is the chosen method. The modifier
    // DELETE still goes out and clears links, but no link POST follows since none was picked.
    EXPECT_EQ(sent(), (std::vector<std::string>{"POST menu_items", "DELETE menu_modifiers?menu_item_id=41"}));
    const Json body = Json::parse(lastTo("POST", "menu_items")->body.toStdString());
    EXPECT_EQ(body["price_method"], "direct");
    EXPECT_EQ(body["buy_price"], 8000.0);
    EXPECT_EQ(body["sell_price"], 12000.0);
    // The recipe-only fields go out as null even though they still hold text in the form.
    EXPECT_TRUE(body["servings"].is_null());
    EXPECT_TRUE(body["sell_price_per_serving"].is_null());
}

TEST_F(EditorTest, AnUpdateReadsTheStockAgainAndAdjustsToTheTypedAmount)
{
    serveAccount();
    // Opens item 12 with the stock feature on.
    openEditor(storedItem(), true);
    EXPECT_EQ(editor->recipeLines().size(), 1u);
    // The stored line names ingredient 1, which the editor resolves from the ingredient list
    // already loaded. No single-ingredient request is made.
    EXPECT_EQ(lastTo("GET", "ingredients/1"), nullptr) << "the lines take the ingredients from the list already read";
    EXPECT_EQ(editor->linkedModifierIds(), std::vector<int>{3});
    // The field shows 10 from the opened item, while the server now reports 8.
    type(editor, QStringLiteral("menuStockAmount"), QStringLiteral("15")); // filled with 10; a sale left 8
    mark = server.requests().size();
    save();
    ASSERT_TRUE(waitFor([this] { return closed(); }));
    // An update first reads the item list again to get the current stock. It then sends one
    // adjustment before the PUT, replaces the recipe lines by deleting and re-adding them, and
    // does the same for the modifier links.
    EXPECT_EQ(sent(), (std::vector<std::string>{"GET menu_items?user_id=7", "POST stock/update", "PUT menu_items/12",
                                                "DELETE recipes?menu_item_id=12", "POST recipes",
                                                "DELETE menu_modifiers?menu_item_id=12", "POST menu_modifiers"}));
    // The change is computed from the freshly read stock, not from the opened value: 15 − 8 = 7.
    EXPECT_EQ(
        lastTo("POST", "stock/update")->body,
        QByteArray(
            R"({"menu_item_id":12,"user_id":7,"change_amount":7,"reason":"adjustment","note":"Set manual via edit menu"})"));
    const Json put = Json::parse(lastTo("PUT", "menu_items/12")->body.toStdString());
    EXPECT_EQ(put["stock"], 15);
    EXPECT_EQ(put["id"], 12);
    EXPECT_EQ(put["image_path"], "http://127.0.0.1:9/uploads/old.png"); // an address is never uploaded again
}

// One step of a new item save made to fail, with the requests expected up to and including the
// failure, the progress text shown, and the sequence the next save sends.
struct FailureCase {
    const char* name;
    const char* method;
    const char* resource;
    // Used with the recipes route. With 1, the first line succeeds and the second fails.
    int okBefore; // answers of that route that succeed before the failing one
    // Number of requests sent, counting the failed one, which is also the length of the prefix of
    // `kNewRecipeSequence` expected.
    std::size_t sentUntilFailure;
    const char* line;
    // Requests of the second save, which always succeeds because the queued answers are used up.
    std::vector<std::string> retry;
};

class EditorFailure : public EditorTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(EditorFailure, StopsThereSaysWhatWasSavedAndTheRetryFinishes)
{
    const auto& c = GetParam();
    serveAccount();
    fillNewRecipeItem();
    // The success body is recipe JSON whatever route is queued. Only the recipe-line cases use
    // more than zero.
    for (int i = 0; i < c.okBefore; ++i)
        queue(c.method, c.resource, ok(R"({"id":5,"menu_item_id":41,"ingredient_id":1,"quantity":0.5})"));
    queue(c.method, c.resource, failed("Gagal simpan"));
    save();
    ASSERT_TRUE(waitFor([&] { return !editor->isSaving(); }));
    // The short wait leaves time for any further request after saving ends, so the size check
    // below catches one sent past the failure.
    QTest::qWait(50);
    const auto first = sent();
    ASSERT_EQ(first.size(), c.sentUntilFailure);
    EXPECT_EQ(first,
              std::vector<std::string>(kNewRecipeSequence.begin(), kNewRecipeSequence.begin() + c.sentUntilFailure));
    EXPECT_EQ(progressLine(), QString::fromUtf8(c.line));
    EXPECT_TRUE(waitForSnack(QStringLiteral("Gagal simpan")));
    // A failed save keeps the typed form and the recipe lines and leaves the editor open for a
    // retry.
    EXPECT_EQ(editor->findChild<FormField*>(QStringLiteral("menuName"))->text(), QStringLiteral("Nasi Bakar"));
    EXPECT_EQ(editor->recipeLines().size(), 2u);
    EXPECT_FALSE(closed());

    mark = server.requests().size();
    save();
    ASSERT_TRUE(waitFor([this] { return closed(); }));
    EXPECT_EQ(sent(), c.retry);
}

// Once the create has succeeded, a retry runs as an update of item 41. It reads the list again,
// PUTs the item, and replaces all lines and links, rather than posting only the unsaved ones.
const std::vector<std::string> kRetryAsUpdate{"GET menu_items?user_id=7",
                                              "PUT menu_items/41",
                                              "DELETE recipes?menu_item_id=41",
                                              "POST recipes",
                                              "POST recipes",
                                              "DELETE menu_modifiers?menu_item_id=41",
                                              "POST menu_modifiers"};

// Case names become the test suffixes. The create case retries from the create step, after the one
// upload, so the photo is not uploaded again.
INSTANTIATE_TEST_SUITE_P(
    Steps, EditorFailure,
    ::testing::Values(
        FailureCase{"upload", "POST", "upload_image", 0, 1,
                    "Menu belum tersimpan. Tekan Simpan lagi untuk menyelesaikan.", kNewRecipeSequence},
        FailureCase{"create", "POST", "menu_items", 0, 2,
                    "Menu belum tersimpan; foto sudah diunggah. Tekan Simpan lagi untuk menyelesaikan.",
                    std::vector<std::string>(kNewRecipeSequence.begin() + 1, kNewRecipeSequence.end())},
        FailureCase{"first_line", "POST", "recipes", 0, 3,
                    "Menu tersimpan; 0 dari 2 bahan resep tersimpan; varian belum tersimpan. Tekan Simpan lagi untuk "
                    "menyelesaikan.",
                    kRetryAsUpdate},
        FailureCase{"second_line", "POST", "recipes", 1, 4,
                    "Menu tersimpan; 1 dari 2 bahan resep tersimpan; varian belum tersimpan. Tekan Simpan lagi untuk "
                    "menyelesaikan.",
                    kRetryAsUpdate},
        FailureCase{
            "link", "POST", "menu_modifiers", 0, 6,
            "Menu tersimpan; 2 dari 2 bahan resep tersimpan; 0 dari 1 varian tersimpan. Tekan Simpan lagi untuk "
            "menyelesaikan.",
            kRetryAsUpdate}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditorTest, ADoublePressGivesOneSequenceAndClosingMidSaveSendsTheRest)
{
    serveAccount();
    fillNewRecipeItem();
    // A held answer is kept by the server until `answerHeld` releases it. Here it stops the save
    // at the create step.
    auto held = ok(storedRow(41));
    held.hold = true;
    queue("POST", "menu_items", held);
    save();
    ASSERT_TRUE(waitFor([this] { return server.heldCount() == 1; }));
    // Even with the create request still pending, the second click must send nothing more. The
    // single `kNewRecipeSequence` checked at the end proves it.
    save(); // ignored while the first save runs
    EXPECT_TRUE(editor->isSaving());
    // Back waits for the save; a page closed another way still lets it finish.
    click(editor->findChild<QToolButton*>(QStringLiteral("backButton")));
    EXPECT_FALSE(closed());
    // Unlike the back button, popping the page closes it while the save is still pending.
    window->pop();
    ASSERT_TRUE(closed());
    // Releasing the held create lets the closed screen send the remaining five requests in order.
    server.answerHeld(0, ok(storedRow(41)));
    ASSERT_TRUE(waitFor([this] { return sent().size() == kNewRecipeSequence.size(); }));
    QTest::qWait(50);
    EXPECT_EQ(sent(), kNewRecipeSequence);
}

TEST_F(EditorTest, AFailedLinkReadLeavesTheLinksAlone)
{
    serveAccount();
    // The link read fails while the editor loads, so the editor does not know item 12's links.
    route("GET", "menu_modifiers", failed("Tidak bisa"));
    MenuItem item = storedItem();
    item.priceMethod = QStringLiteral("direct");
    item.sellPrice = 5000;
    item.buyPrice = 2000;
    openEditor(item);
    EXPECT_FALSE(editor->findChild<QPushButton*>(QStringLiteral("menuPickModifiers"))->isEnabled());
    EXPECT_TRUE(editor->findChild<QLabel*>(QStringLiteral("menuModifierNote"))
                    ->text()
                    .contains(QStringLiteral("gagal dimuat")));
    save();
    ASSERT_TRUE(waitFor([this] { return closed(); }));
    // Without knowing the current links, the save neither deletes nor posts any link. The recipe
    // DELETE is still sent because the item is saved with the direct method.
    EXPECT_EQ(sent(), (std::vector<std::string>{"GET menu_items?user_id=7", "PUT menu_items/12",
                                                "DELETE recipes?menu_item_id=12"}));
}

TEST_F(EditorTest, LateRecipeLinesHoldTheSaveAndAFailedReadRefusesARecipeSave)
{
    serveAccount();
    // The held recipe read keeps the editor in its recipe-loading state, so the test can check
    // what is disabled meanwhile.
    auto held = ok(R"([{"id":5,"menu_item_id":12,"ingredient_id":1,"quantity":0.5}])");
    held.hold = true;
    queue("GET", "recipes", held);
    editor = open(new AddMenuScreen(userId, storedItem(), false));
    ASSERT_TRUE(waitFor([this] { return !editor->isLoading(); }));
    ASSERT_TRUE(waitFor([this] { return server.heldCount() == 1; }));
    EXPECT_TRUE(editor->isRecipeLoading());
    EXPECT_FALSE(editor->findChild<QPushButton*>(QStringLiteral("menuSaveButton"))->isEnabled());
    EXPECT_FALSE(editor->findChild<QComboBox*>(QStringLiteral("menuPricing"))->isEnabled());
    server.answerHeld(0, ok(R"([{"id":5,"menu_item_id":12,"ingredient_id":1,"quantity":0.5}])"));
    ASSERT_TRUE(waitFor([this] { return !editor->isRecipeLoading(); }));
    EXPECT_TRUE(editor->findChild<QPushButton*>(QStringLiteral("menuSaveButton"))->isEnabled());
    EXPECT_EQ(editor->recipeLines().size(), 1u);

    // A failed reload of the lines: shown with a retry, and a "recipe" save is refused.
    queue("GET", "recipes", failed("Putus"));
    // Reloads the lines through the test hooks, this time against the queued failure.
    hooks(editor)._loadRecipes();
    ASSERT_TRUE(waitFor([this] { return !editor->isRecipeLoading(); }));
    EXPECT_TRUE(editor->findChild<QPushButton*>(QStringLiteral("menuRetryRecipes"))->isVisibleTo(editor));
    mark = server.requests().size();
    save();
    // The refusal happens before any request is sent, as the empty `sent()` below confirms.
    ASSERT_TRUE(waitForSnack(QStringLiteral("Resep menu ini gagal dimuat. Muat ulang resep sebelum menyimpan.")));
    EXPECT_TRUE(sent().empty());
}

TEST_F(EditorTest, ExistingItemFillsItsFieldsEvenWhenTheListsFail)
{
    serveAccount();
    // Only the ingredient list fails. The item's own fields, its category and its links must still
    // come from the other reads.
    route("GET", "ingredients", failed("Server sibuk"));
    MenuItem item = storedItem();
    // A stored category value that differs from the list names. The editor is expected to show it
    // as the second category.
    item.category = QStringLiteral("drink");
    item.priceMethod = QStringLiteral("direct");
    item.buyPrice = 500;
    item.sellPrice = 1500.75;
    openEditor(item, true);
    EXPECT_TRUE(waitForSnack(QStringLiteral("Server sibuk")));
    EXPECT_EQ(editor->findChild<FormField*>(QStringLiteral("menuName"))->text(), QStringLiteral("Nasi Bakar"));
    EXPECT_EQ(editor->findChild<FormField*>(QStringLiteral("menuBuyPrice"))->text(), QStringLiteral("500"));
    // The buy price 500 shows without decimals, while 1500.75 keeps its fraction.
    EXPECT_EQ(editor->findChild<FormField*>(QStringLiteral("menuSellPrice"))->text(), QStringLiteral("1500.75"));
    EXPECT_EQ(editor->selectedCategory(), QStringLiteral("Minuman"));
    EXPECT_EQ(editor->findChild<FormField*>(QStringLiteral("menuStockAmount"))->text(), QStringLiteral("10"));
    EXPECT_EQ(editor->linkedModifierIds(), std::vector<int>{3});
}

// ---- Against the local back end ----

class EditorBackendTest : public CatalogFixture {
protected:
    // Creates an item through the real API, priced directly with alert level 3, and returns the
    // stored record with its id.
    MenuItem createItem(int stock, bool track, std::optional<QString> image = std::nullopt)
    {
        MenuItem item;
        item.userId = userId;
        item.name = QStringLiteral("Es Jeruk");
        item.category = QStringLiteral("Minuman");
        item.buyPrice = 3000;
        item.sellPrice = 8000;
        item.trackStock = track;
        item.stock = stock;
        item.lowStockAlert = 3;
        item.imagePath = std::move(image);
        return test::await(ApiService::createMenuItem(item));
    }

    // Reads the user's whole item list and picks the item by id. If the id is absent, it records a
    // test failure and returns a default item.
    MenuItem stored(int id) const
    {
        for (const MenuItem& item : test::await(ApiService::getMenuItemsByUserId(userId)))
            if (item.id == id) return item;
        ADD_FAILURE() << "item " << id << " is gone";
        return {};
    }

    // Opens the editor, lets `edit` change fields, then saves and waits for the screen to close.
    // If it stays open, the snack bar text is printed to show why the save was rejected.
    AddMenuScreen* openAndSave(const MenuItem& item, bool stockEnabled,
                               const std::function<void(AddMenuScreen*)>& edit = {})
    {
        QPointer<AddMenuScreen> editor = open(new AddMenuScreen(userId, item, stockEnabled));
        EXPECT_TRUE(waitFor([&] { return !editor->isLoading(); }));
        if (edit) edit(editor);
        emit editor->findChild<QPushButton*>(QStringLiteral("menuSaveButton"))->clicked();
        EXPECT_TRUE(waitFor([&] { return !editor || !editor->isMounted(); }))
            << (snackBar() ? snackBar()->text().toStdString() : "");
        return editor;
    }

    // Counts the files in the back end's upload directory, which shows how many uploads actually
    // stored a file.
    int uploadedFiles() const { return static_cast<int>(QDir(backend->uploadsDir()).entryList(QDir::Files).size()); }
};

TEST_F(EditorBackendTest, ASaleDuringTheEditStandsAndATypedAmountIsOneAdjustment)
{
    startBackend();
    const MenuItem item = createItem(10, true);
    QPointer<AddMenuScreen> editor = open(new AddMenuScreen(userId, item, true));
    ASSERT_TRUE(waitFor([&] { return !editor->isLoading(); }));
    // A sale of 2 recorded on the server after the editor loaded its stock of 10.
    test::await(ApiService::updateStock(-2, *item.id, QStringLiteral("sale"), userId, std::nullopt, 99));
    emit editor->findChild<QPushButton*>(QStringLiteral("menuSaveButton"))->clicked();
    ASSERT_TRUE(waitFor([&] { return !editor || !editor->isMounted(); }));
    // A save without a typed change leaves the sale's result of 8 and does not write back the 10
    // the editor opened with.
    EXPECT_EQ(stored(*item.id).stock, 8);

    openAndSave(stored(*item.id), true,
                [](AddMenuScreen* e) { type(e, QStringLiteral("menuStockAmount"), QStringLiteral("15")); });
    EXPECT_EQ(stored(*item.id).stock, 15);
    const auto history = test::await(ApiService::getStockHistory(*item.id));
    // The history holds the sale and one adjustment. The test expects the newest entry first: 15 −
    // 8 = 7, ending at 15.
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0]["reason"], "adjustment");
    EXPECT_EQ(history[0]["change_amount"], 7);
    EXPECT_EQ(history[0]["stock_after"], 15);
}

TEST_F(EditorBackendTest, WithTheSwitchOffATrackedItemKeepsItsStock)
{
    startBackend();
    const MenuItem item = createItem(6, true);
    // The editor opens with the stock feature off, so its stock fields go unused.
    openAndSave(item, false,
                [](AddMenuScreen* e) { type(e, QStringLiteral("menuName"), QStringLiteral("Es Jeruk Peras")); });
    const MenuItem after = stored(*item.id);
    EXPECT_EQ(after.name, QStringLiteral("Es Jeruk Peras"));
    // The tracking flag, amount and alert level stored before the rename stay as they were.
    EXPECT_TRUE(after.trackStock);
    EXPECT_EQ(after.stock, 6);
    EXPECT_EQ(after.lowStockAlert, 3);
}

TEST_F(EditorBackendTest, APickedPhotoIsUploadedOnceAndServedBack)
{
    startBackend();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("foto.png"));
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(path));
    // The file is registered as picked before the editor opens, so `setPickedPhoto` can use it
    // during the save.
    rememberPickedImageFile(path);
    const MenuItem item = createItem(0, false);
    openAndSave(item, false, [&](AddMenuScreen* e) { e->setPickedPhoto(path); });
    const MenuItem after = stored(*item.id);
    ASSERT_TRUE(after.imagePath && isRemoteImageAddress(*after.imagePath))
        << after.imagePath.value_or("none").toStdString();
    EXPECT_EQ(uploadedFiles(), 1);
    // Fetching the stored address returns the same 20 × 10 picture, so the upload kept the image
    // intact.
    const QImage served = QImage::fromData(test::await(fetchImageBytes(*after.imagePath)));
    EXPECT_EQ(served.size(), QSize(20, 10));

    // Saving again sends the address back; nothing is uploaded twice.
    openAndSave(after, false);
    EXPECT_EQ(uploadedFiles(), 1);
    EXPECT_EQ(stored(*item.id).imagePath, after.imagePath);
}

TEST_F(EditorBackendTest, AStoredLocalPathIsNeverReadAndGoesBackUnchanged)
{
    startBackend();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rahasia.png"));
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(path));
    // The stored image value is a plain file path on this machine, not a remote address.
    const MenuItem item = createItem(0, false, path);
    QPointer<AddMenuScreen> editor = open(new AddMenuScreen(userId, item, false));
    ASSERT_TRUE(waitFor([&] { return !editor->isLoading(); }));
    // The editor does not load a picture from the stored path.
    EXPECT_FALSE(editor->findChild<PhotoView*>(QStringLiteral("menuPhoto"))->isShowingPicture());
    emit editor->findChild<QPushButton*>(QStringLiteral("menuSaveButton"))->clicked();
    ASSERT_TRUE(waitFor([&] { return !editor || !editor->isMounted(); }));
    // Nothing is uploaded, and the path is saved back exactly as it was.
    EXPECT_EQ(uploadedFiles(), 0);
    EXPECT_EQ(stored(*item.id).imagePath, path);
}

} // namespace
