// Saved printers against the local back end, with a fake printer link in place of Bluetooth.
#include "screens/home/home_fixture.h"

#include "screens/printing/printer_settings_screen.h"
#include "support/fake_printer_link.h"
#include "widgets/bottom_sheet.h"
#include "widgets/dialogs.h"
#include "widgets/theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

using home_test::waitFor;

namespace {

// A printer row with a name and, unless `isDefault` is null, an is_default flag; a null leaves the
// key out entirely.
Json printerRow(const char* name, Json isDefault)
{
    Json row = Json::object();
    row["name"] = name;
    if (!isDefault.is_null()) row["is_default"] = isDefault;
    return row;
}

struct FilterCase {
    const char* filter;
    const char* search;
    std::vector<const char*> shown;
};

// Parameterised over the chip text, the search text, and the names expected in their stored order.
class PrinterFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(PrinterFilter, KeepsTheOrderAndReadsTheFlagAsTheNumberOne)
{
    // The flag in five forms: 1, 0, text "1", missing, and 1.0. Per the cases below, 1 and 1.0
    // count as default and 0 as non-default.
    const std::vector<Json> records{printerRow("Kasir Depan", 1), printerRow("Dapur", 0), printerRow("Bar", Json("1")),
                                    printerRow("Gudang", Json()), printerRow("kasir belakang", 1.0)};
    std::vector<QString> names;
    for (const Json& row :
         filterPrinters(records, QString::fromUtf8(GetParam().filter), QString::fromUtf8(GetParam().search)))
        names.push_back(QString::fromStdString(row["name"].get<std::string>()));
    std::vector<QString> expected;
    for (const char* name : GetParam().shown) expected.push_back(QString::fromUtf8(name));
    EXPECT_EQ(names, expected);
}

// Chip and search apply together. "KASIR" matches both kasir rows without regard to case, and
// "kasir" under Non-Default matches nothing because both are default.
INSTANTIATE_TEST_SUITE_P(
    Printers, PrinterFilter,
    ::testing::Values(FilterCase{"Semua", "", {"Kasir Depan", "Dapur", "Bar", "Gudang", "kasir belakang"}},
                      // A text "1" and a missing flag are neither default nor non-default.
                      FilterCase{"Default", "", {"Kasir Depan", "kasir belakang"}},
                      FilterCase{"Non-Default", "", {"Dapur"}},
                      FilterCase{"Semua", "KASIR", {"Kasir Depan", "kasir belakang"}},
                      FilterCase{"Non-Default", "kasir", {}}));

TEST(PrinterRecord, CopiesFallBackToOneAndTheRecordKeepsItsKeyOrder)
{
    // Non-numeric or empty copy text falls back to 1.
    EXPECT_EQ(printerCopiesFromText(QStringLiteral("abc")), 1);
    EXPECT_EQ(printerCopiesFromText(QString()), 1);
    EXPECT_EQ(printerCopiesFromText(QStringLiteral("3")), 3);
    // Comparing dump() checks key order as well as values. The two booleans go out as 1 and 0.
    EXPECT_EQ(
        buildSavedPrinterRecord(QStringLiteral("A"), QStringLiteral("00:11:22:33:44:55"), 80, 2, true, false).dump(),
        R"({"name":"A","address":"00:11:22:33:44:55","paper_size":80,"copies":2,"is_default":1,"auto_print":0})");
}

class PrinterSettingsTest : public home_test::HomeFixture {
protected:
    // After the home fixture is set up, a fresh fake link is installed as the PrinterLink
    // instance, so each test's screen talks to it instead of Bluetooth.
    void SetUp() override
    {
        HomeFixture::SetUp();
        link = std::make_shared<test::FakePrinterLink>();
        PrinterLink::setInstance(link);
    }

    void TearDown() override
    {
        // Clearing the instance keeps this test's fake from reaching later tests.
        HomeFixture::TearDown();
        PrinterLink::setInstance(nullptr);
    }

    PrinterSettingsScreen* open()
    {
        auto* page = new PrinterSettingsScreen();
        // clearAndPush replaces the whole stack. `screen` is a QPointer, so it turns null if the
        // page is deleted.
        window->clearAndPush(page);
        screen = page;
        EXPECT_TRUE(waitFor([page] { return !page->isLoading(); }));
        return page;
    }

    // Defaults to 58 mm paper and one copy with auto_print off. Only 1 marks a printer as default.
    static Json record(const char* name, const char* address, int isDefault, int paperSize = 58, int copies = 1)
    {
        return buildSavedPrinterRecord(QString::fromUtf8(name), QString::fromUtf8(address), paperSize, copies,
                                       isDefault == 1, false);
    }

    int insert(const Json& row) const { return test::await(ApiService::insertSavedPrinter(row)); }
    std::vector<Json> stored() const { return test::await(ApiService::getSavedPrinters()); }

    std::vector<QString> shownNames() const
    {
        std::vector<QString> names;
        // Only labels visible within the screen count, so rows hidden by a chip or the search drop
        // out while their widgets remain.
        for (QLabel* label : screen->findChildren<QLabel*>(QStringLiteral("printerName")))
            if (label->isVisibleTo(screen)) names.push_back(label->text());
        return names;
    }

    QWidget* rowOf(const QString& name) const
    {
        // The row is the name label's parent, and a hidden row with the same name is skipped.
        for (QLabel* label : screen->findChildren<QLabel*>(QStringLiteral("printerName")))
            if (label->text() == name && label->isVisibleTo(screen)) return label->parentWidget();
        return nullptr;
    }

    void trigger(const QString& printer, const char* action) const
    {
        QWidget* row = rowOf(printer);
        // An ASSERT in this void helper ends only the helper; the calling test continues.
        ASSERT_NE(row, nullptr) << printer.toStdString();
        auto* item = row->findChild<QAction*>(QString::fromLatin1(action));
        ASSERT_NE(item, nullptr) << action;
        item->trigger();
    }

    AddPrinterSheet* openSheet()
    {
        click(screen->findChild<QToolButton*>(QStringLiteral("addPrinterButton")));
        AddPrinterSheet* sheet = nullptr;
        // The sheet is searched for from the top-level window rather than the screen. waitFor's
        // result is not checked, so a null return means no sheet appeared.
        waitFor([&] { return (sheet = window->window()->findChild<AddPrinterSheet*>()) != nullptr; });
        return sheet;
    }

    // The add sheet's "Pengaturan Manual": the empty dialog of a printer typed in by hand.
    QDialog* manualDialog()
    {
        AddPrinterSheet* sheet = openSheet();
        if (!sheet) return nullptr;
        click(sheet->findChild<QWidget*>(QStringLiteral("manualOptionCard")));
        return configDialog();
    }

    QDialog* configDialog() const
    {
        QDialog* dialog = nullptr;
        waitFor([&] {
            // The config dialog is a child of the screen and counts only once it is visible.
            dialog = screen->findChild<QDialog*>(QStringLiteral("printerConfigDialog"));
            return dialog && dialog->isVisible();
        });
        return dialog;
    }

    static void type(QDialog* dialog, const char* field, const QString& text)
    {
        // A missing field fails the test and leaves the text unset.
        auto* edit = dialog->findChild<QLineEdit*>(QString::fromLatin1(field));
        ASSERT_NE(edit, nullptr) << field;
        edit->setText(text);
    }

    // Tests set devices, scanFails, reachable and writeSucceeds on it, and read writes and
    // connectedAddress back.
    std::shared_ptr<test::FakePrinterLink> link;
    QPointer<PrinterSettingsScreen> screen;
};

TEST_F(PrinterSettingsTest, WithoutPrintersOnlyTheEmptyCardShows)
{
    open();
    auto* empty = screen->findChild<QWidget*>(QStringLiteral("printerEmptyState"));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    // With no printers, the search field and the filter chips are hidden as well as the list.
    EXPECT_FALSE(screen->findChild<QLineEdit*>(QStringLiteral("printerSearchField"))->isVisible());
    EXPECT_FALSE(screen->findChild<QPushButton*>(QStringLiteral("printerFilterDefault"))->isVisible());
    QStringList texts;
    for (QLabel* label : empty->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Printer Tidak Ditemukan")));
    EXPECT_TRUE(
        texts.contains(QStringLiteral("Belum ada printer yang disimpan.\nTekan tombol + untuk menambahkan printer.")));
}

TEST_F(PrinterSettingsTest, ChipsAndSearchFilterTheList)
{
    insert(record("Kasir Depan", "00:11:22:33:44:55", 1));
    insert(record("Dapur", "00:11:22:33:44:66", 0, 80, 2));
    open();
    EXPECT_EQ(shownNames(), (std::vector<QString>{QStringLiteral("Kasir Depan"), QStringLiteral("Dapur")}));
    // The detail line joins address, paper size and copies with bullets, and the default printer's
    // icon carries the highlighted property.
    EXPECT_EQ(rowOf(QStringLiteral("Dapur"))->findChild<QLabel*>(QStringLiteral("printerDetail"))->text(),
              QStringLiteral("00:11:22:33:44:66 • 80mm • 2 rangkap"));
    EXPECT_TRUE(rowOf(QStringLiteral("Kasir Depan"))
                    ->findChild<QLabel*>(QStringLiteral("printerIcon"))
                    ->property("highlighted")
                    .toBool());

    click(screen->findChild<QPushButton*>(QStringLiteral("printerFilterDefault")));
    EXPECT_EQ(shownNames(), (std::vector<QString>{QStringLiteral("Kasir Depan")}));
    click(screen->findChild<QPushButton*>(QStringLiteral("printerFilterNonDefault")));
    EXPECT_EQ(shownNames(), (std::vector<QString>{QStringLiteral("Dapur")}));

    // No match: the search field and the chips stay, the list is empty.
    screen->findChild<QLineEdit*>(QStringLiteral("printerSearchField"))->setText(QStringLiteral("kasir"));
    // With the Non-Default chip still on, "kasir" matches nothing; the controls stay so the user
    // can widen the filter.
    EXPECT_TRUE(shownNames().empty());
    EXPECT_TRUE(screen->findChild<QLineEdit*>(QStringLiteral("printerSearchField"))->isVisible());
    EXPECT_TRUE(screen->findChild<QPushButton*>(QStringLiteral("printerFilterAll"))->isVisible());
    // "Semua" keeps the search text, so only Kasir Depan still matches "kasir".
    click(screen->findChild<QPushButton*>(QStringLiteral("printerFilterAll")));
    EXPECT_EQ(shownNames(), (std::vector<QString>{QStringLiteral("Kasir Depan")}));
}

TEST_F(PrinterSettingsTest, PrinterTypedByHandNeedsNameAndMacAddress)
{
    open();
    QDialog* dialog = manualDialog();
    ASSERT_NE(dialog, nullptr);
    // The manual dialog opens with 58 mm paper and one copy.
    EXPECT_EQ(dialog->findChild<QComboBox*>(QStringLiteral("printerPaperSizeField"))->currentData().toInt(), 58);
    EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("printerCopiesField"))->text(), QStringLiteral("1"));
    auto* save = dialog->findChild<QPushButton*>(QStringLiteral("printerSaveButton"));

    type(dialog, "printerNameField", QStringLiteral("Kasir Depan"));
    click(save);
    // A name alone is refused; the address is required too.
    EXPECT_TRUE(waitForSnack(QStringLiteral("Nama dan Alamat Printer wajib diisi!")));

    // Anything but six hex pairs is refused with the form kept.
    for (const char* bad : {"printer-1", "00:11:22:33:44", "00:11:22:33:44:5G", "../../etc"}) {
        // Five pairs, a bad hex digit and path-like text are all refused. Dismissing each snack
        // bar makes the next wait look for a fresh one.
        type(dialog, "printerAddressField", QString::fromLatin1(bad));
        click(save);
        EXPECT_TRUE(waitForSnack(QStringLiteral("MAC Address tidak valid (contoh: 00:11:22:33:44:55)"))) << bad;
        SnackBar::current(window.get())->dismiss();
    }
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("printerNameField"))->text(), QStringLiteral("Kasir Depan"));
    // Nothing reached the back end while the saves were refused.
    EXPECT_TRUE(stored().empty());

    type(dialog, "printerAddressField", QStringLiteral("aa:bb:cc:dd:ee:ff"));
    // Copies "abc" saves as 1, index 1 of the paper box stores 80 mm, and the switch stores
    // is_default 1.
    type(dialog, "printerCopiesField", QStringLiteral("abc"));
    dialog->findChild<QComboBox*>(QStringLiteral("printerPaperSizeField"))->setCurrentIndex(1);
    dialog->findChild<QCheckBox*>(QStringLiteral("printerDefaultSwitch"))->setChecked(true);
    click(save);
    ASSERT_TRUE(waitFor([&] { return shownNames() == std::vector<QString>{QStringLiteral("Kasir Depan")}; }));
    const auto rows = stored();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["address"], "aa:bb:cc:dd:ee:ff");
    EXPECT_EQ(rows[0]["paper_size"], 80);
    EXPECT_EQ(rows[0]["copies"], 1);
    EXPECT_EQ(rows[0]["is_default"], 1);
    EXPECT_EQ(rows[0]["auto_print"], 0);
    // After the save, no printerConfigDialog child remains on the screen.
    EXPECT_TRUE(waitFor([&] { return !screen->findChild<QDialog*>(QStringLiteral("printerConfigDialog")); }));
}

TEST_F(PrinterSettingsTest, EditKeepsTheIdAndDeleteRemovesAtOnce)
{
    const int first = insert(record("Kasir Depan", "00:11:22:33:44:55", 1, 80, 2));
    insert(record("Dapur", "00:11:22:33:44:66", 0));
    open();
    // Edit opens the same dialog filled with the stored paper size, copies and default flag.
    trigger(QStringLiteral("Kasir Depan"), "printerEdit");
    QDialog* dialog = configDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(static_cast<AppDialog*>(dialog)->titleLabel()->text(), QStringLiteral("Edit Printer"));
    EXPECT_EQ(dialog->findChild<QComboBox*>(QStringLiteral("printerPaperSizeField"))->currentData().toInt(), 80);
    EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("printerCopiesField"))->text(), QStringLiteral("2"));
    EXPECT_TRUE(dialog->findChild<QCheckBox*>(QStringLiteral("printerDefaultSwitch"))->isChecked());
    type(dialog, "printerNameField", QStringLiteral("Kasir Utama"));
    type(dialog, "printerCopiesField", QStringLiteral("3"));
    click(dialog->findChild<QPushButton*>(QStringLiteral("printerSaveButton")));
    ASSERT_TRUE(waitFor([&] { return rowOf(QStringLiteral("Kasir Utama")) != nullptr; }));
    auto rows = stored();
    ASSERT_EQ(rows.size(), 2u);
    // The edit updated the same row: still two rows, the first keeps its id, and its copies are
    // now 3.
    EXPECT_EQ(rows[0]["id"], first);
    EXPECT_EQ(rows[0]["copies"], 3);

    // Delete has no confirmation. Each trigger removes a row, and after the last one the empty
    // state returns.
    trigger(QStringLiteral("Kasir Utama"), "printerDelete");
    ASSERT_TRUE(waitFor([&] { return shownNames() == std::vector<QString>{QStringLiteral("Dapur")}; }));
    trigger(QStringLiteral("Dapur"), "printerDelete");
    ASSERT_TRUE(waitFor([&] { return screen->findChild<QWidget*>(QStringLiteral("printerEmptyState"))->isVisible(); }));
    EXPECT_TRUE(stored().empty());
}

TEST_F(PrinterSettingsTest, ScannedDeviceFillsTheDialog)
{
    // The fake link reports one device for the scan to find.
    link->devices = {{QStringLiteral("RPP02N"), QStringLiteral("66:22:11:AA:BB:CC")}};
    open();
    AddPrinterSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    click(sheet->findChild<QWidget*>(QStringLiteral("scanOptionCard")));
    QWidget* card = nullptr;
    ASSERT_TRUE(waitFor([&] {
        card = sheet->findChild<QWidget*>(QStringLiteral("scanDeviceCard"));
        return card && card->isVisible();
    }));
    // Choosing the scanned card fills name and address from the device and keeps 58 mm paper.
    click(card);
    QDialog* dialog = configDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(static_cast<AppDialog*>(dialog)->titleLabel()->text(), QStringLiteral("Simpan Printer"));
    EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("printerNameField"))->text(), QStringLiteral("RPP02N"));
    EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("printerAddressField"))->text(),
              QStringLiteral("66:22:11:AA:BB:CC"));
    EXPECT_EQ(dialog->findChild<QComboBox*>(QStringLiteral("printerPaperSizeField"))->currentData().toInt(), 58);
    dialog->reject();
}

TEST_F(PrinterSettingsTest, FailedScanSaysWhyAndOffersRetry)
{
    // With scanFails set, the scan must end with a snack bar, the nothing-found view and scanning
    // stopped.
    link->scanFails = true;
    open();
    AddPrinterSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    click(sheet->findChild<QWidget*>(QStringLiteral("scanOptionCard")));
    EXPECT_TRUE(waitForSnack(QStringLiteral("Bluetooth tidak tersedia")));
    EXPECT_TRUE(waitFor([&] { return sheet->findChild<QWidget*>(QStringLiteral("scanNothingFound"))->isVisible(); }));
    EXPECT_FALSE(sheet->isScanning());

    link->scanFails = false;
    link->devices = {{QStringLiteral("MTP-II"), QStringLiteral("01:02:03:04:05:06")}};
    // Retry scans again, now with the fake succeeding.
    click(sheet->findChild<QPushButton*>(QStringLiteral("scanRetryButton")));
    EXPECT_TRUE(waitFor([&] { return sheet->devices().size() == 1u; }));
    // Back to the menu and in again: the devices found stay.
    click(sheet->findChild<QToolButton*>(QStringLiteral("scanBackButton")));
    EXPECT_FALSE(sheet->isScanMode());
    // The found devices survive leaving scan mode.
    EXPECT_EQ(sheet->devices().size(), 1u);
}

TEST_F(PrinterSettingsTest, TestPrintConnectsThenPrints)
{
    insert(record("Kasir Depan", "00:11:22:33:44:55", 0));
    insert(record("Dapur", "00:11:22:33:44:66", 1));
    // Only Kasir Depan's address is reachable. Dapur, though default, fails to connect and nothing
    // is written.
    link->reachable = {QStringLiteral("00:11:22:33:44:55")};
    open();

    trigger(QStringLiteral("Dapur"), "printerTestPrint");
    EXPECT_TRUE(waitForSnack(QStringLiteral("Gagal terhubung. Pastikan printer menyala dan bluetooth aktif.")));
    EXPECT_TRUE(link->writes.empty());

    trigger(QStringLiteral("Kasir Depan"), "printerTestPrint");
    EXPECT_TRUE(waitForSnack(QStringLiteral("Mencetak test print...")));
    // A reachable printer gets one write, and the link records its address as connected.
    EXPECT_TRUE(waitFor([&] { return link->writes.size() == 1u; }));
    EXPECT_EQ(link->connectedAddress, QStringLiteral("00:11:22:33:44:55"));

    // Connected, but the page never reached the paper: said, not left at "Mencetak test print...".
    link->writeSucceeds = false;
    // Connecting works but the write fails. The snack bar adds the reason after the prefix and
    // shows as an error, replacing the printing message.
    trigger(QStringLiteral("Kasir Depan"), "printerTestPrint");
    EXPECT_TRUE(
        waitForSnack(QStringLiteral("Gagal mencetak test print: Struk tidak terkirim ke printer: koneksi printer "
                                    "terputus")));
    EXPECT_EQ(snackBar()->kind(), SnackBar::Error);
}

TEST_F(PrinterSettingsTest, AFailedSaveOrDeleteIsShownAndKeepsWhatTheUserHad)
{
    insert(record("Dapur", "00:11:22:33:44:66", 0));
    open();
    QDialog* dialog = manualDialog();
    ASSERT_NE(dialog, nullptr);
    type(dialog, "printerNameField", QStringLiteral("Kasir Depan"));
    type(dialog, "printerAddressField", QStringLiteral("00:11:22:33:44:55"));
    // Stopping the back end makes every later API call fail.
    backend->stop();

    // Matches the prefix only, as the detail after it depends on how the call failed.
    const auto failedWith = [&](const char* prefix) {
        return waitFor([&] { return snackBar() && snackBar()->text().startsWith(QString::fromLatin1(prefix)); });
    };
    click(dialog->findChild<QPushButton*>(QStringLiteral("printerSaveButton")));
    EXPECT_TRUE(failedWith("Gagal menyimpan printer: "));
    EXPECT_EQ(snackBar()->kind(), SnackBar::Error);
    // The failed save keeps the dialog open with what was typed.
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("printerNameField"))->text(), QStringLiteral("Kasir Depan"));
    dialog->reject();

    trigger(QStringLiteral("Dapur"), "printerDelete");
    EXPECT_TRUE(failedWith("Gagal menghapus printer: "));
    // The failed delete leaves Dapur in the list.
    EXPECT_EQ(shownNames(), std::vector<QString>{QStringLiteral("Dapur")});
}

} // namespace
