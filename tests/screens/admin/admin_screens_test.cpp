// Payment methods, sales types, promotions, tax and branches, offscreen against the local back end
// (or a recording server where a reply must fail or arrive out of order).
#include "screens/catalog/catalog_fixture.h"

#include "providers/branch_provider.h"
#include "screens/admin/branch_screen.h"
#include "screens/admin/payment_method_screen.h"
#include "screens/admin/promo_screen.h"
#include "screens/admin/sales_type_screen.h"
#include "screens/admin/tax_settings_screen.h"
#include "widgets/choice_chip_row.h"
#include "widgets/form_field.h"
#include "widgets/spinner.h"
#include "widgets/switch_row.h"
#include "widgets/toggle_switch.h"
#include "support/screen_hooks.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

namespace {

using namespace catalog_test;

// Adds helpers for the setup list screens on top of CatalogFixture. TearDown clears BranchProvider
// first because its active branch is static state that would otherwise carry over into the next
// test.
class AdminScreensTest : public CatalogFixture {
protected:
    void TearDown() override
    {
        BranchProvider::clear();
        CatalogFixture::TearDown();
    }

    template <typename Screen>
    Screen* openList(Screen* screen)
    {
        open(screen);
        // Waiting for isLoading to turn false lets the first assertions see the records of the
        // first load.
        EXPECT_TRUE(waitFor([&] { return !screen->isLoading(); }));
        return screen;
    }

    // Opens the form (the add button, or the card's edit), fills the fields and presses "Simpan".
    AppDialog* openForm(SetupListScreen* screen, int editRow = -1)
    {
        // editRow picks the nth edit button in the order findChildren returns them, which the
        // tests treat as card order.
        if (editRow < 0) click(screen->findChild<QToolButton*>(QStringLiteral("setupAddButton")));
        else click(screen->findChildren<QToolButton*>(QStringLiteral("setupEdit")).at(editRow));
        return dialog(QStringLiteral("setupFormDialog"));
    }
    static void save(AppDialog* form) { click(form->findChild<QPushButton*>(QStringLiteral("setupFormSave"))); }
    static QString field(AppDialog* form, const QString& name) { return form->findChild<FormField*>(name)->text(); }

    // Only lines visible relative to the screen count, because cards keep their hidden line labels
    // in the widget tree; isVisibleTo works whether or not the window itself is shown.
    static QStringList cardLines(SetupListScreen* screen)
    {
        QStringList lines;
        for (QLabel* label : screen->findChildren<QLabel*>(QStringLiteral("setupCardLine")))
            if (label->isVisibleTo(screen)) lines.append(label->text());
        return lines;
    }

    static QString emptyText(SetupListScreen* screen)
    {
        auto* empty = screen->findChild<QLabel*>(QStringLiteral("setupEmpty"));
        // A hidden empty label gives an empty string, so a test can tell "no message shown" apart
        // from any message text.
        return empty->isVisible() ? empty->text() : QString();
    }

    bool reloaded(SetupListScreen* screen, std::size_t count)
    {
        // Waiting on the record count as well as isLoading keeps this from passing before a reload
        // has even started, while isLoading is still false from the previous load.
        return waitFor([&] { return !screen->isLoading() && screen->records().size() == count; });
    }
};

TEST_F(AdminScreensTest, PaymentMethodsTrimActivateAndConfirmTheDelete)
{
    // startBackend runs the local back end; tests that need failing or held replies use a
    // RawHttpServer instead.
    startBackend();
    auto* screen = openList(new PaymentMethodScreen(userId));
    // With no records, the empty label carries this screen's own message.
    EXPECT_EQ(emptyText(screen), QStringLiteral("Belum ada metode pembayaran."));

    AppDialog* form = openForm(screen);
    EXPECT_EQ(form->titleLabel()->text(), QStringLiteral("Tambah Metode"));
    // The switch's line describes what the flag does at the till, and it changes as the switch is
    // toggled.
    EXPECT_EQ(form->findChild<SwitchRow*>(QStringLiteral("methodActive"))->line(),
              QStringLiteral("Akan muncul di Kasir"));
    // A blank name is refused with a snack bar, and the form stays open for correction.
    type(form, QStringLiteral("methodName"), QStringLiteral("   "));
    save(form);
    EXPECT_TRUE(waitForSnack(QStringLiteral("Nama tidak boleh kosong")));
    EXPECT_TRUE(form->isVisible());
    type(form, QStringLiteral("methodName"), QStringLiteral("  QRIS "));
    save(form);
    ASSERT_TRUE(reloaded(screen, 1));
    EXPECT_TRUE(waitForSnack(QStringLiteral("Berhasil disimpan")));
    // Read straight from the back end rather than from the screen: the name is stored trimmed, and
    // a new method is active by default, stored as the integer 1.
    const Json stored = test::await(ApiService::getPaymentMethods(userId)).at(0);
    EXPECT_EQ(stored["name"], "QRIS");
    EXPECT_EQ(stored["is_active"], 1);
    EXPECT_EQ(cardLines(screen), QStringList{QStringLiteral("Aktif (Tampil di Kasir)")});

    // Edit: switched off, all three keys again.
    form = openForm(screen, 0);
    EXPECT_EQ(form->titleLabel()->text(), QStringLiteral("Edit Metode"));
    EXPECT_EQ(field(form, QStringLiteral("methodName")), QStringLiteral("QRIS"));
    auto* active = form->findChild<SwitchRow*>(QStringLiteral("methodActive"));
    active->toggle()->click();
    EXPECT_EQ(active->line(), QStringLiteral("Disembunyikan di Kasir"));
    save(form);
    // The card line changes only after the reload that follows the edit, so it is awaited rather
    // than read at once.
    ASSERT_TRUE(waitFor([&] { return cardLines(screen) == QStringList{QStringLiteral("Non-Aktif (Sembunyi)")}; }));

    // A search that matches nothing shows the same message as an empty list.
    screen->findChild<QLineEdit*>(QStringLiteral("setupSearchField"))->setText(QStringLiteral("ovo"));
    EXPECT_EQ(emptyText(screen), QStringLiteral("Belum ada metode pembayaran."));
    screen->findChild<QLineEdit*>(QStringLiteral("setupSearchField"))->clear();

    click(screen->findChild<QToolButton*>(QStringLiteral("setupDelete")));
    AppDialog* confirm = dialog(QStringLiteral("setupDeleteDialog"));
    EXPECT_EQ(confirm->titleLabel()->text(), QStringLiteral("Hapus Metode"));
    QStringList texts;
    for (QLabel* label : confirm->findChildren<QLabel*>()) texts.append(label->text());
    // The question quotes the method's name in single quotes.
    EXPECT_TRUE(texts.contains(QStringLiteral("Yakin ingin menghapus 'QRIS'?")));
    click(confirm->findChild<QPushButton*>(QStringLiteral("setupDeleteConfirm")));
    // Deleting the only method empties the list again.
    ASSERT_TRUE(reloaded(screen, 0));
}

// Only the integer 1 marks a method as active: the text "1" sent by the server shows as inactive.
TEST_F(AdminScreensTest, AMethodFlagOfTextOneIsInactiveHere)
{
    test::RawHttpServer server;
    useServer(server);
    // The queued reply answers the screen's first load.
    server.queueReply(
        ok(R"([{"id":1,"user_id":7,"name":"Cash","is_active":"1"},{"id":2,"user_id":7,"name":"QRIS","is_active":1}])"));
    auto* screen = openList(new PaymentMethodScreen(userId));
    EXPECT_EQ(cardLines(screen),
              QStringList({QStringLiteral("Non-Aktif (Sembunyi)"), QStringLiteral("Aktif (Tampil di Kasir)")}));
}

TEST_F(AdminScreensTest, SalesTypeFactorsChipsAndSnackBars)
{
    startBackend();
    auto* screen = openList(new SalesTypeScreen(userId));
    // Sales types use a different empty message from payment methods.
    EXPECT_EQ(emptyText(screen), QStringLiteral("Tidak ada data"));

    struct FactorCase {
        const char* typed;
        double stored;
    };
    // "1,2", "inf" and blanks are stored as the 1.0 fallback, while "1.25" is stored as itself.
    const FactorCase factors[] = {{"1,2", 1.0}, {"inf", 1.0}, {"1.25", 1.25}, {"   ", 1.0}};
    std::size_t count = 0;
    for (const FactorCase& c : factors) {
        AppDialog* form = openForm(screen);
        // Each new form opens with "1.0" in the factor field.
        EXPECT_EQ(field(form, QStringLiteral("salesTypeFactor")), QStringLiteral("1.0"));
        type(form, QStringLiteral("salesTypeName"), QStringLiteral("Jenis %1").arg(count));
        type(form, QStringLiteral("salesTypeFactor"), QString::fromUtf8(c.typed));
        save(form);
        // count grows with each added type, so each round waits for one more record.
        ASSERT_TRUE(reloaded(screen, ++count)) << c.typed;
        EXPECT_TRUE(waitForSnack(QStringLiteral("Berhasil ditambahkan")));
        // back() is taken to be the type that was just added.
        EXPECT_EQ(test::await(ApiService::getSalesTypes(userId)).back()["price_factor"].get<double>(), c.stored)
            << c.typed;
    }
    // The third card line belongs to the third type, the one typed as 1.25.
    EXPECT_TRUE(cardLines(screen).at(2).contains(QStringLiteral("Faktor: 1.25x")));

    // An empty field is refused with the snack bar, a factor of 0 or below at the field.
    AppDialog* form = openForm(screen);
    type(form, QStringLiteral("salesTypeName"), QStringLiteral("GoFood"));
    type(form, QStringLiteral("salesTypeFactor"), QString());
    save(form);
    EXPECT_TRUE(waitForSnack(QStringLiteral("Data tidak boleh kosong")));
    type(form, QStringLiteral("salesTypeFactor"), QStringLiteral("0"));
    save(form);
    // The short wait gives a wrongly accepted form time to close before its visibility is checked.
    QTest::qWait(50);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->findChild<FormField*>(QStringLiteral("salesTypeFactor"))->errorText(),
              QStringLiteral("Faktor harus lebih dari 0"));
    // reject closes the form without saving, leaving the four types added above.
    form->reject();

    // A tap on the card edits; switching it off moves it under "Non-Aktif".
    auto* chips = screen->findChild<ChoiceChipRow*>(QStringLiteral("salesTypeChips"));
    // Every type is still active, so the Non-Aktif chip shows the empty message.
    click(chips->chip(QStringLiteral("Non-Aktif")));
    EXPECT_EQ(emptyText(screen), QStringLiteral("Tidak ada data"));
    click(chips->chip(QStringLiteral("Semua")));
    // A tap on the card body opens the same edit form as the edit button does.
    click(screen->findChildren<QWidget*>(QStringLiteral("setupCard")).at(0));
    form = dialog(QStringLiteral("setupFormDialog"));
    EXPECT_EQ(form->titleLabel()->text(), QStringLiteral("Edit Jenis Penjualan"));
    form->findChild<SwitchRow*>(QStringLiteral("salesTypeActive"))->toggle()->click();
    save(form);
    EXPECT_TRUE(waitForSnack(QStringLiteral("Berhasil diperbarui")));
    // The flag is read back from the reloaded records as the integer 0.
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading() && screen->records()[0]["is_active"] == 0; }));
    click(chips->chip(QStringLiteral("Non-Aktif")));
    // The switched-off type is the only one listed under Non-Aktif.
    ASSERT_EQ(screen->shownRecords().size(), 1u);

    click(screen->findChild<QToolButton*>(QStringLiteral("setupDelete")));
    AppDialog* confirm = dialog(QStringLiteral("setupDeleteDialog"));
    // The delete question for sales types is titled "Hapus Item".
    EXPECT_EQ(confirm->titleLabel()->text(), QStringLiteral("Hapus Item"));
    click(confirm->findChild<QPushButton*>(QStringLiteral("setupDeleteConfirm")));
    EXPECT_TRUE(waitForSnack(QStringLiteral("Item berhasil dihapus")));
    // Four types less the deleted one leaves three.
    ASSERT_TRUE(reloaded(screen, 3));
}

TEST_F(AdminScreensTest, PromotionValuesTypesAndDescriptions)
{
    startBackend();
    // A percent promo with value 150, outside the form's range, is created directly through the
    // API, and the list shows it as stored, "150%".
    Json stored{{"user_id", userId}, {"name", "Lama 150"}, {"type", "percent"}, {"value", 150}, {"description", "x"}};
    test::await(ApiService::createPromo(stored));
    auto* screen = openList(new PromoScreen(userId));
    EXPECT_EQ(cardLines(screen), QStringList({QStringLiteral("150%"), QStringLiteral("x")}));

    AppDialog* form = openForm(screen);
    EXPECT_EQ(form->titleLabel()->text(), QStringLiteral("Tambah Promo"));
    // A new promo starts out as a percentage.
    EXPECT_TRUE(form->findChild<QRadioButton*>(QStringLiteral("promoPercent"))->isChecked());
    type(form, QStringLiteral("promoName"), QStringLiteral("Hemat"));
    save(form); // an empty value: nothing happens
    QTest::qWait(50);
    EXPECT_TRUE(form->isVisible());
    type(form, QStringLiteral("promoValue"), QStringLiteral("150"));
    save(form);
    QTest::qWait(50);
    // 150 fails the percent range at the field, and the form stays open.
    EXPECT_EQ(form->findChild<FormField*>(QStringLiteral("promoValue"))->errorText(),
              QStringLiteral("Persen harus antara 0-100"));
    // Switching the type keeps the typed value.
    click(form->findChild<QRadioButton*>(QStringLiteral("promoAmount")));
    EXPECT_EQ(field(form, QStringLiteral("promoValue")), QStringLiteral("150"));
    // As an amount, the unreadable "abc" is read as 0 and the save goes through.
    type(form, QStringLiteral("promoValue"), QStringLiteral("abc"));
    save(form);
    ASSERT_TRUE(reloaded(screen, 2));
    const Json created = test::await(ApiService::getPromos(userId)).back();
    EXPECT_EQ(created["type"], "amount");
    EXPECT_EQ(created["value"].get<double>(), 0.0);
    // An untouched description is stored as an empty string.
    EXPECT_EQ(created["description"], "");
    // Unlike the other screens, saving a promo shows no snack bar.
    EXPECT_EQ(SnackBar::current(window.get()), nullptr);
    // The new card's two lines, following the old promo's two: "Rp 0" and the empty description.
    EXPECT_EQ(cardLines(screen).mid(2), QStringList({QStringLiteral("Rp 0"), QString()}));

    // Nothing shown: an empty body without a message. Delete goes at once.
    screen->findChild<QLineEdit*>(QStringLiteral("setupSearchField"))->setText(QStringLiteral("zzz"));
    // For promotions, an empty result shows no message at all.
    EXPECT_EQ(emptyText(screen), QString());
    screen->findChild<QLineEdit*>(QStringLiteral("setupSearchField"))->clear();
    // Promos are deleted without a confirmation dialog, so the list reloads to one right away.
    click(screen->findChildren<QToolButton*>(QStringLiteral("setupDelete")).at(0));
    ASSERT_TRUE(reloaded(screen, 1));
}

class TaxSettingsTest : public AdminScreensTest {
protected:
    // Waits for the settings load to finish before returning, as openList does for the list
    // screens.
    TaxSettingsScreen* openTax()
    {
        auto* screen = open(new TaxSettingsScreen(userId));
        EXPECT_TRUE(waitFor([&] { return !screen->isLoading(); }));
        return screen;
    }
    static FormField* rate(TaxSettingsScreen* screen)
    {
        return screen->findChild<FormField*>(QStringLiteral("taxRate"));
    }
    static FormField* label(TaxSettingsScreen* screen)
    {
        return screen->findChild<FormField*>(QStringLiteral("taxLabel"));
    }
    static SwitchRow* enabled(TaxSettingsScreen* screen)
    {
        return screen->findChild<SwitchRow*>(QStringLiteral("taxEnabled"));
    }
    static QPushButton* saveButton(TaxSettingsScreen* screen)
    {
        return screen->findChild<QPushButton*>(QStringLiteral("taxSave"));
    }
};

TEST_F(TaxSettingsTest, FiltersChecksAndStores)
{
    startBackend();
    auto* screen = openTax();
    // Before any save the screen shows tax off, rate "10" and label "PPN", and the rate field is
    // disabled while tax is off.
    EXPECT_FALSE(enabled(screen)->isChecked());
    EXPECT_EQ(rate(screen)->text(), QStringLiteral("10"));
    EXPECT_EQ(label(screen)->text(), QStringLiteral("PPN"));
    EXPECT_FALSE(rate(screen)->isEnabled());

    // Tax off: the empty fields store their fall-backs.
    rate(screen)->setText(QString());
    label(screen)->setText(QStringLiteral("  "));
    // Saving is allowed while tax is off, even with the fields emptied.
    click(saveButton(screen));
    EXPECT_TRUE(waitForSnack(QStringLiteral("Pengaturan pajak berhasil disimpan")));
    auto stored = test::await(ApiService::getTaxSettings(userId));
    // getTaxSettings yields an optional, which must hold the stored settings after a save.
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->taxRate, 10.0);
    EXPECT_EQ(stored->taxLabel, QStringLiteral("PPN"));
    EXPECT_FALSE(stored->taxEnabled);

    // Switching tax on enables the rate field.
    enabled(screen)->toggle()->click();
    ASSERT_TRUE(rate(screen)->isEnabled());
    // Pasted text keeps its leading number; typed keys are filtered one by one.
    const std::pair<const char*, const char*> pasted[] = {{"12a", "12"}, {"1.5.2", "1.5"}, {"-3", ""}};
    for (const auto& [text, kept] : pasted) {
        // insert puts the whole text in at once, as a paste would, and the field keeps only its
        // leading number.
        rate(screen)->edit()->clear();
        rate(screen)->edit()->insert(QString::fromUtf8(text));
        EXPECT_EQ(rate(screen)->text(), QString::fromUtf8(kept)) << text;
    }
    rate(screen)->edit()->clear();
    // Typed one key at a time, "1a2.5.0" becomes "12.50": the letter and the second dot are
    // dropped, and the final 0 is kept.
    QTest::keyClicks(rate(screen)->edit(), QStringLiteral("1a2.5.0"));
    EXPECT_EQ(rate(screen)->text(), QStringLiteral("12.50"));
    label(screen)->setText(QStringLiteral("PPN"));
    const std::pair<const char*, const char*> checks[] = {{"", "Tarif pajak harus diisi"},
                                                          {".", "Tarif pajak harus antara 1-100"},
                                                          {"0", "Tarif pajak harus antara 1-100"},
                                                          {"100.5", "Tarif pajak harus antara 1-100"}};
    for (const auto& [value, message] : checks) {
        rate(screen)->setText(QString::fromUtf8(value));
        // Several cases share the same message, so the previous snack bar is dismissed to make
        // each wait see a fresh one.
        if (SnackBar* shown = snackBar()) shown->dismiss();
        click(saveButton(screen));
        EXPECT_TRUE(waitForSnack(QString::fromUtf8(message))) << value;
    }
    rate(screen)->setText(QStringLiteral("11"));
    // A valid rate with a blank label gets past the rate checks and reaches the label check.
    label(screen)->setText(QStringLiteral("   "));
    click(saveButton(screen));
    EXPECT_TRUE(waitForSnack(QStringLiteral("Label pajak harus diisi")));
    // The label is stored trimmed, as the read-back below shows.
    label(screen)->setText(QStringLiteral(" Pajak Resto "));
    click(saveButton(screen));
    EXPECT_TRUE(waitForSnack(QStringLiteral("Pengaturan pajak berhasil disimpan")));

    // Read back: 11 shows as "11" and an unchanged save stores 11 again.
    window->pop();
    screen = openTax();
    EXPECT_EQ(rate(screen)->text(), QStringLiteral("11"));
    EXPECT_EQ(label(screen)->text(), QStringLiteral("Pajak Resto"));
    EXPECT_TRUE(enabled(screen)->isChecked());
    // Dismisses the success snack from the earlier save so that it can't satisfy the next wait.
    SnackBar::current(window.get())->dismiss();
    click(saveButton(screen));
    EXPECT_TRUE(waitForSnack(QStringLiteral("Pengaturan pajak berhasil disimpan")));
    // The unchanged, reopened form saves 11 again.
    EXPECT_EQ(test::await(ApiService::getTaxSettings(userId))->taxRate, 11.0);
}

TEST_F(TaxSettingsTest, AFailedFirstLoadOffersARetryAndNoSave)
{
    test::RawHttpServer server;
    useServer(server);
    // The first load gets an error reply whose message appears both in the snack and in the
    // failure panel.
    server.queueReply(failed("Server sibuk"));
    auto* screen = openTax();
    EXPECT_TRUE(waitForSnack(QStringLiteral("Gagal memuat: Server sibuk")));
    // No save is offered until the settings have loaded.
    EXPECT_FALSE(saveButton(screen)->isEnabled());
    EXPECT_TRUE(screen->findChild<QWidget*>(QStringLiteral("loadFailure"))->isVisible());
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("loadFailureText"))->text(),
              QStringLiteral("Gagal memuat pengaturan pajak: Server sibuk"));

    // Queued to answer the retry's request.
    server.queueReply(ok(R"({"user_id":7,"tax_enabled":1,"tax_rate":12.5,"tax_label":"PB1","price_includes_tax":1})"));
    click(screen->findChild<QPushButton*>(QStringLiteral("loadRetry")));
    // Waiting for the save button to be visible, as well as for the load to end, makes sure the
    // form has replaced the failure panel.
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading() && saveButton(screen)->isVisible(); }));
    EXPECT_EQ(rate(screen)->text(), QStringLiteral("12.5"));
    EXPECT_TRUE(saveButton(screen)->isEnabled());

    // One save at a time.
    server.setAnswering(false);
    saveButton(screen)->click();
    ASSERT_TRUE(waitFor([&] { return requestsTo(server, "POST", "tax_settings").size() == 1; }));
    // Emitting clicked directly ignores whether the button is enabled, so this checks that the
    // handler itself drops a second save while one is pending.
    QMetaObject::invokeMethod(saveButton(screen), "clicked");
    QTest::qWait(100);
    EXPECT_EQ(requestsTo(server, "POST", "tax_settings").size(), 1u);
    // The body repeats the loaded settings, with both flags sent as the integer 1.
    EXPECT_EQ(requestsTo(server, "POST", "tax_settings")[0].body,
              QByteArray(R"({"user_id":7,"tax_enabled":1,"tax_rate":12.5,"tax_label":"PB1","price_includes_tax":1})"));
}

class BranchScreenTest : public AdminScreensTest {
protected:
    BranchScreen* openBranches()
    {
        auto* screen = open(new BranchScreen(userId));
        EXPECT_TRUE(waitFor([&] { return !screen->isLoading(); }));
        return screen;
    }
    static QString activeLine(BranchScreen* screen)
    {
        return screen->findChild<QLabel*>(QStringLiteral("branchActiveLine"))->text();
    }
    // With byEnter, Return is pressed in the name field instead of clicking the add button.
    void addBranch(BranchScreen* screen, const QString& name, bool byEnter = false)
    {
        auto* field = screen->findChild<FormField*>(QStringLiteral("branchName"));
        field->setText(name);
        if (byEnter) QTest::keyClick(field->edit(), Qt::Key_Return);
        else click(screen->findChild<QPushButton*>(QStringLiteral("branchAdd")));
    }
    // The card of the branch with that name ("branchCard" or "branchCardActive").
    static QWidget* card(BranchScreen* screen, const QString& name)
    {
        for (QLabel* label : screen->findChildren<QLabel*>(QStringLiteral("branchCardName")))
            if (label->text() == name) return label->parentWidget();
        return nullptr;
    }
    void rename(BranchScreen* screen, const QString& from, const QString& to)
    {
        QWidget* found = card(screen, from);
        ASSERT_NE(found, nullptr) << from.toStdString();
        click(found->findChild<QToolButton*>(QStringLiteral("branchEdit")));
        AppDialog* edit = dialog(QStringLiteral("branchEditDialog"));
        // The rename dialog opens with the current name filled in.
        EXPECT_EQ(edit->findChild<FormField*>(QStringLiteral("branchNewName"))->text(), from);
        type(edit, QStringLiteral("branchNewName"), to);
        click(edit->findChild<QPushButton*>(QStringLiteral("branchEditSave")));
    }
};

TEST_F(BranchScreenTest, AddsRenamesSwitchesAndGuardsTheDelete)
{
    startBackend();
    // Cleared again after startBackend so that no branch starts out active.
    BranchProvider::clear();
    auto* screen = openBranches();
    EXPECT_TRUE(screen->findChild<QLabel*>(QStringLiteral("branchEmpty"))->isVisible());
    // With no active branch, the line shows "-".
    EXPECT_EQ(activeLine(screen), QStringLiteral("Cabang Aktif: -"));

    // Enter adds; the first branch becomes active because none was.
    addBranch(screen, QStringLiteral(" Cabang Pusat "), true);
    EXPECT_TRUE(waitForSnack(QStringLiteral("Cabang \"Cabang Pusat\" berhasil ditambahkan.")));
    EXPECT_EQ(activeLine(screen), QStringLiteral("Cabang Aktif: Cabang Pusat"));
    // A successful add empties the name field.
    EXPECT_TRUE(screen->findChild<FormField*>(QStringLiteral("branchName"))->text().isEmpty());
    addBranch(screen, QStringLiteral("  cabang PUSAT "));
    EXPECT_TRUE(waitForSnack(QStringLiteral("Nama cabang sudah ada")));
    // A refused add keeps the text as typed, blanks included.
    EXPECT_EQ(screen->findChild<FormField*>(QStringLiteral("branchName"))->text(), QStringLiteral("  cabang PUSAT "));
    addBranch(screen, QStringLiteral("Cabang Selatan"));
    EXPECT_TRUE(waitForSnack(QStringLiteral("Cabang \"Cabang Selatan\" berhasil ditambahkan.")));
    ASSERT_EQ(screen->branches().size(), 2u);
    EXPECT_EQ(activeLine(screen), QStringLiteral("Cabang Aktif: Cabang Pusat")); // a new branch is not made active

    // Renaming onto another branch's name, in another case, is refused with the rename message.
    rename(screen, QStringLiteral("Cabang Selatan"), QStringLiteral("CABANG pusat"));
    EXPECT_TRUE(waitForSnack(QStringLiteral("Nama cabang sudah digunakan!")));
    rename(screen, QStringLiteral("Cabang Selatan"), QStringLiteral("   "));
    // A blank rename sends nothing and shows nothing, so the test can only wait briefly here.
    QTest::qWait(100);
    // Its own name in other case is sent, and the active branch's held name follows.
    rename(screen, QStringLiteral("Cabang Pusat"), QStringLiteral("CABANG PUSAT"));
    EXPECT_TRUE(waitForSnack(QStringLiteral("Nama cabang berhasil diubah")));
    EXPECT_EQ(BranchProvider::activeBranchName, QStringLiteral("CABANG PUSAT"));
    EXPECT_EQ(activeLine(screen), QStringLiteral("Cabang Aktif: CABANG PUSAT"));
    // stored[1] is the second branch that was added.
    const auto stored = test::await(ApiService::getBranchesByUserId(userId));
    EXPECT_EQ(stored[1].name, QStringLiteral("Cabang Selatan")); // the blank rename sent nothing

    // The active card offers no delete; a tap on another card switches to it.
    EXPECT_EQ(card(screen, QStringLiteral("CABANG PUSAT"))->findChild<QToolButton*>(QStringLiteral("branchDelete")),
              nullptr);
    click(card(screen, QStringLiteral("Cabang Selatan")));
    EXPECT_TRUE(waitForSnack(QStringLiteral("Beralih ke cabang \"Cabang Selatan\"")));
    // Switching updates the static BranchProvider id as well as the active line.
    EXPECT_EQ(BranchProvider::activeBranchId, stored[1].id);
    EXPECT_EQ(activeLine(screen), QStringLiteral("Cabang Aktif: Cabang Selatan"));

    // The active branch and the last one are kept; any other is deleted after a question.
    QMetaObject::invokeMethod(screen, [screen] { hooks(screen)._deleteBranch(screen->branches()[1]); });
    EXPECT_TRUE(waitForSnack(QStringLiteral("Tidak bisa menghapus cabang yang sedang aktif")));
    // The former active branch, now inactive, offers delete behind a confirmation dialog.
    click(card(screen, QStringLiteral("CABANG PUSAT"))->findChild<QToolButton*>(QStringLiteral("branchDelete")));
    AppDialog* confirm = dialog(QStringLiteral("confirmDialog"));
    click(confirm->findChild<QPushButton*>(QStringLiteral("confirmButton")));
    EXPECT_TRUE(waitForSnack(QStringLiteral("Cabang berhasil dihapus")));
    ASSERT_EQ(screen->branches().size(), 1u);
    // With one branch left, the last-branch refusal answers, even though that branch is also the
    // active one.
    QMetaObject::invokeMethod(screen, [screen] { hooks(screen)._deleteBranch(screen->branches()[0]); });
    EXPECT_TRUE(waitForSnack(QStringLiteral("Tidak bisa menghapus cabang terakhir")));
}

TEST_F(BranchScreenTest, QuickAddsCreateOneBranchAndTheNewestLoadWins)
{
    test::RawHttpServer server;
    useServer(server);
    // Answers the first load with an empty list.
    server.queueReply(ok("[]"));
    auto* screen = openBranches();

    server.setAnswering(false);
    addBranch(screen, QStringLiteral("Cabang Baru"));
    // The server holds the add's POST open.
    ASSERT_TRUE(waitFor([&] { return requestsTo(server, "POST", "branches").size() == 1; }));
    auto* add = screen->findChild<QPushButton*>(QStringLiteral("branchAdd"));
    // The add button is disabled while the add is in flight.
    EXPECT_FALSE(add->isEnabled());
    // The same name sent again, by Return and by a direct clicked emission, must not start a
    // second POST.
    screen->findChild<FormField*>(QStringLiteral("branchName"))->setText(QStringLiteral("Cabang Baru"));
    QTest::keyClick(screen->findChild<FormField*>(QStringLiteral("branchName"))->edit(), Qt::Key_Return);
    QMetaObject::invokeMethod(add, "clicked");
    QTest::qWait(100);
    EXPECT_EQ(requestsTo(server, "POST", "branches").size(), 1u);
    // Answering the POST lets the add finish and start its reload, whose request is held next.
    server.answerHeld(0, ok(R"({"id":5,"user_id":7,"name":"Cabang Baru","created_at":"2026-01-05T10:00:00"})"));

    // Two reloads overlap (the add's and F5's): the older reply arrives last and is dropped.
    ASSERT_TRUE(waitFor([&] { return server.heldCount() == 1; }));
    // The reload button starts a second load while the first is still held.
    click(screen->findChild<QToolButton*>(QStringLiteral("branchReload")));
    ASSERT_TRUE(waitFor([&] { return server.heldCount() == 2; }));
    // The newer reply, for held request 1, arrives first and fills the list.
    server.answerHeld(1, ok(R"([{"id":5,"user_id":7,"name":"Cabang Baru","created_at":"2026-01-05T10:00:00"}])"));
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading(); }));
    server.answerHeld(0, ok("[]"));
    // The wait gives the late empty reply time to be processed before the list is checked.
    QTest::qWait(100);
    ASSERT_EQ(screen->branches().size(), 1u);
    EXPECT_EQ(screen->branches()[0].name, QStringLiteral("Cabang Baru"));
}

} // namespace
