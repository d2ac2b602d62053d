// The cashier's customer, walk-in and promotion pickers and the member-card scan, on the demo
// restaurant: what each choice changes, the wait after the picker closes, and the two scanners.
#include "screens/home/home_fixture.h"

#include "screens/cashier/barcode_scanner_page.h"
#include "screens/cashier/cashier_screen.h"
#include "services/devices/barcode_decoder.h"
#include "services/devices/camera_source.h"
#include "support/fake_camera_source.h"
#include "support/module_guard.h"
#include "support/qr_image.h"
#include "widgets/bottom_sheet.h"
#include "widgets/dialogs.h"
#include "support/screen_hooks.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

#include <stdexcept>

using home_test::waitFor;

namespace {

// Signs in as the owner, opens a CashierScreen and waits until its data has loaded and it has
// customers, so every picker opens with rows. The tests reach the screen's private actions through
// hooks(cashier).
class CashierPickerTest : public home_test::HomeFixture {
protected:
    void SetUp() override
    {
        HomeFixture::SetUp();
        SignedInState::writeOwnerSignIn(userId);
        window->resize(1280, 800);
        auto* screen = new CashierScreen(userId, std::nullopt, true);
        window->clearAndPush(screen);
        cashier = screen;
        ASSERT_TRUE(waitFor([screen] { return !screen->isLoading() && !screen->customers().empty(); }));
    }

    void TearDown() override
    {
        // Clears any camera factory a test installed. The camera test's lambda captures one of its
        // own locals, so it must not outlive that test.
        BarcodeScannerPage::setSourceFactory({});
        HomeFixture::TearDown();
    }

    // Returns the first visible widget with the name. A closed sheet can still exist while it
    // slides away, and skipping hidden widgets keeps the tests from finding it.
    QWidget* visible(const char* name) const
    {
        for (QWidget* w : window->findChildren<QWidget*>(QString::fromLatin1(name)))
            if (w->isVisible()) return w;
        return nullptr;
    }

    // Opens the customer picker as the order panel does and waits for its list.
    QListView* openCustomerPicker()
    {
        // A picker closed before slides away for a moment.
        EXPECT_TRUE(waitFor([&] { return visible("customerPicker") == nullptr; }));
        hooks(cashier)._showCustomerPicker();
        EXPECT_TRUE(waitFor([&] { return visible("customerList") != nullptr; }));
        return static_cast<QListView*>(visible("customerList"));
    }

    // Matches the row's display text and returns -1 when no row shows the name.
    int rowOf(QListView* list, const QString& name) const
    {
        for (int row = 0; row < list->model()->rowCount(); ++row)
            if (list->model()->index(row, 0).data().toString() == name) return row;
        return -1;
    }

    void clickRow(QListView* list, int row)
    {
        // Clicks the centre of the row's rectangle in the viewport, so the click goes through the
        // view's own mouse handling.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(row, 0)).center());
    }

    const Customer& customerNamed(const QString& name) const
    {
        for (const Customer& c : cashier->customers())
            if (c.name == name) return c;
        // Throws instead of returning a reference to nothing, so a customer missing from the demo
        // data fails the test.
        throw std::runtime_error("no customer " + name.toStdString());
    }

    QLineEdit* openScanDialog()
    {
        hooks(cashier)._showScanDialog();
        EXPECT_TRUE(waitFor([&] { return visible("scanField") != nullptr; }));
        return static_cast<QLineEdit*>(visible("scanField"));
    }

    // A QPointer, so it becomes null once the window destroys the screen; the test that closes the
    // cashier relies on this.
    QPointer<CashierScreen> cashier;
};

TEST_F(CashierPickerTest, ChoosingACustomerOrGuestWaitsForThePickerAndTurnsPointsOff)
{
    QListView* list = openCustomerPicker();
    ASSERT_EQ(list->model()->rowCount(), int(cashier->customers().size()));

    // The search lower-cases the query, but not the phones; digits find phones.
    visible("customerSearch")->setFocus();
    // "SITI" finds the one Siti in any case, "zzz" shows the empty state, and the shared phone
    // prefix "0813000000" finds three customers.
    static_cast<QLineEdit*>(visible("customerSearch"))->setText(QStringLiteral("SITI"));
    ASSERT_EQ(list->model()->rowCount(), 1);
    static_cast<QLineEdit*>(visible("customerSearch"))->setText(QStringLiteral("zzz"));
    EXPECT_NE(visible("customerPickerEmpty"), nullptr);
    static_cast<QLineEdit*>(visible("customerSearch"))->setText(QStringLiteral("0813000000"));
    ASSERT_EQ(list->model()->rowCount(), 3);

    // Points are switched on first, so the check below shows that the choice itself switched them
    // off.
    cashier->setUsePoints(true);
    clickRow(list, rowOf(list, QStringLiteral("Budi Santoso")));
    // The click alone sets nothing; the choice is applied only after the sheet has gone.
    EXPECT_FALSE(cashier->selectedCustomer()) << "the choice waits for the sheet to go";
    ASSERT_TRUE(waitFor([&] { return cashier->selectedCustomer().has_value(); }));
    EXPECT_EQ(cashier->selectedCustomer()->name, QStringLiteral("Budi Santoso"));
    EXPECT_EQ(cashier->customerName(), QStringLiteral("Budi Santoso"));
    EXPECT_FALSE(cashier->usePoints());

    // The picker opens with its search cleared; the guest clears the customer.
    list = openCustomerPicker();
    EXPECT_EQ(static_cast<QLineEdit*>(visible("customerSearch"))->text(), QString());
    EXPECT_EQ(list->model()->rowCount(), int(cashier->customers().size()));
    cashier->setUsePoints(true);
    click(visible("customerPickerGuest"));
    ASSERT_TRUE(waitFor([&] { return !cashier->selectedCustomer().has_value(); }));
    EXPECT_EQ(cashier->customerName(), QString());
    EXPECT_FALSE(cashier->usePoints());
}

// A reload resets the cashier's own customer lists; the picker's filtered rows must still name
// whom the cashier sees, or the points go to another member.
TEST_F(CashierPickerTest, AReloadWhileTheListIsFilteredKeepsTheTappedCustomer)
{
    QListView* list = openCustomerPicker();
    static_cast<QLineEdit*>(visible("customerSearch"))->setText(QStringLiteral("SITI"));
    ASSERT_EQ(list->model()->rowCount(), 1);
    // Row 0 of the filtered list is Siti, but the cashier's own first customer is someone else.
    // Choosing by that raw row would give the points to the wrong member.
    ASSERT_NE(cashier->customers().front().name, QStringLiteral("Siti Aminah")) << "the fixture shows the fault";

    const int loads = cashier->loadCount();
    // Reloads while the picker is open and filtered, then waits for a new load to finish.
    cashier->loadData();
    ASSERT_TRUE(waitFor([&] { return cashier->loadCount() > loads && !cashier->isLoading(); }));
    ASSERT_NE(visible("customerList"), nullptr) << "the picker stays open through the reload";

    clickRow(list, 0);
    ASSERT_TRUE(waitFor([&] { return cashier->selectedCustomer().has_value(); }));
    EXPECT_EQ(cashier->selectedCustomer()->name, QStringLiteral("Siti Aminah"));
}

TEST_F(CashierPickerTest, AChoiceIsDroppedWhenTheCashierClosesWithinTheWait)
{
    QListView* list = openCustomerPicker();
    clickRow(list, rowOf(list, QStringLiteral("Siti Aminah")));
    // Replaces the cashier while the choice is still waiting. The 400 ms wait outlasts that delay,
    // so either the screen is destroyed (the QPointer is null) or no customer was set.
    window->clearAndPush(new Page(QStringLiteral("Beranda")));
    QTest::qWait(400);
    EXPECT_TRUE(!cashier || !cashier->selectedCustomer().has_value());
}

TEST_F(CashierPickerTest, AWalkInNameIsTrimmedAndClosesBothDialogs)
{
    openCustomerPicker();
    cashier->setUsePoints(true);
    click(visible("customerPickerAdd"));
    ASSERT_TRUE(waitFor([&] { return visible("walkInName") != nullptr; }));
    auto* name = static_cast<QLineEdit*>(visible("walkInName"));
    // A name of blanks only is refused, and the short wait shows that the dialog stays open.
    name->setText(QStringLiteral("   "));
    click(visible("walkInUse"));
    QTest::qWait(50);
    ASSERT_NE(visible("walkInName"), nullptr) << "blanks keep the dialog open";

    // The name is trimmed to "Budi". A walk-in sets only the name, so no customer is selected and
    // points are turned off.
    name->setText(QStringLiteral("  Budi "));
    click(visible("walkInUse"));
    ASSERT_TRUE(waitFor([&] { return !visible("walkInDialog") && !visible("customerPicker"); }));
    EXPECT_EQ(cashier->customerName(), QStringLiteral("Budi"));
    EXPECT_FALSE(cashier->selectedCustomer().has_value());
    EXPECT_FALSE(cashier->usePoints());
}

TEST_F(CashierPickerTest, APromotionIsChosenFromItsList)
{
    hooks(cashier)._showPromoPicker();
    ASSERT_TRUE(waitFor([&] { return visible("promoPicker") != nullptr; }));
    QWidget* picker = visible("promoPicker");
    // The demo data has two promotions. The second one's labels must include its amount line
    // exactly once, and a click inside its frame chooses it and closes the picker.
    const auto entries = picker->findChildren<QFrame*>(QStringLiteral("promoEntry"));
    ASSERT_EQ(entries.size(), 2);
    QStringList lines;
    for (QLabel* label : entries[1]->findChildren<QLabel*>()) lines << label->text();
    EXPECT_EQ(lines.filter(QStringLiteral("Potongan Rp 5.000")).size(), 1)
        << lines.join(QLatin1Char('|')).toStdString();
    QTest::mouseClick(entries[1], Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(waitFor([&] { return cashier->selectedPromo().has_value(); }));
    EXPECT_EQ(QString::fromStdString((*cashier->selectedPromo())["name"].get<std::string>()),
              QStringLiteral("Hemat 5rb"));
    EXPECT_EQ(visible("promoPicker"), nullptr);
}

TEST_F(CashierPickerTest, AKeyboardScannerTypesTheMembersPhoneAndEnter)
{
    const Customer& budi = customerNamed(QStringLiteral("Budi Santoso"));
    QLineEdit* field = openScanDialog();
    EXPECT_EQ(field->window()->focusWidget(), field) << "a keyboard-style scanner types into it";
    // A leading blank is typed before the phone; the look-up trims it.
    QTest::keyClicks(field, QStringLiteral(" ") + budi.phone);
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return cashier->selectedCustomer().has_value(); }));
    EXPECT_EQ(cashier->selectedCustomer()->name, budi.name);
    ASSERT_TRUE(waitForSnack(QStringLiteral("Member Budi Santoso ditambahkan! 🌟")));
    EXPECT_EQ(snackBar()->kind(), SnackBar::Success);

    // A non-member's phone, and a bare Enter, find nobody.
    cashier->chooseGuest();
    // Both a non-member's phone and an empty code end in the error snack "Member tidak ditemukan!"
    // and leave the customer unset.
    for (const QString& code : {customerNamed(QStringLiteral("Andi Wijaya")).phone, QString()}) {
        // Dismisses the earlier snack, so waitForSnack has to see a new one.
        snackBar()->dismiss();
        field = openScanDialog();
        QTest::keyClicks(field, code);
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_TRUE(waitForSnack(QStringLiteral("Member tidak ditemukan!"))) << code.toStdString();
        EXPECT_EQ(snackBar()->kind(), SnackBar::Error);
        EXPECT_FALSE(cashier->selectedCustomer().has_value());
    }
}

// As on Windows, where the camera module is left out: the code typed and Enter pressed through the
// window system, the key's release arriving after the dialog has closed and gone.
TEST_F(CashierPickerTest, ATypedCodeAndEnterWithoutTheCameraModuleChooseTheMember)
{
    // For the test's scope, both the camera-source and the barcode-reader symbols are missing from
    // the camera module.
    const test::WithoutModule noCamera(cameraModule, cameraSourceFactorySymbol);
    const test::WithoutModule noReader(cameraModule, barcodeReaderFactorySymbol);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QLineEdit* field = openScanDialog();
    QPointer<QWidget> dialog = field->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog->windowHandle()));
    // Each digit goes to the dialog's window handle, so it travels through the window system to
    // the focused field instead of being sent to the field directly.
    for (const char digit : std::string("081300000001")) QTest::keyClick(dialog->windowHandle(), digit);
    EXPECT_EQ(field->text(), QStringLiteral("081300000001"));

    // Only the press goes to the dialog. Its release is sent to the main window after the dialog
    // is gone, as a real key would arrive.
    QTest::keyPress(dialog->windowHandle(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !dialog; })) << "the dialog is disposed of";
    QTest::keyRelease(window->windowHandle(), Qt::Key_Return);
    ASSERT_TRUE(waitForSnack(QStringLiteral("Member Budi Santoso ditambahkan! 🌟")));
    ASSERT_TRUE(cashier->selectedCustomer().has_value());
    EXPECT_EQ(cashier->selectedCustomer()->phone, QStringLiteral("081300000001"));
    // Gives the stray release time to be handled, then checks that it neither closed nor hid the
    // cashier.
    QTest::qWait(200);
    EXPECT_TRUE(cashier && cashier->isVisible());
}

TEST_F(CashierPickerTest, TheCameraAnswersWithTheCardAndChoosesTheMember)
{
    // Set by the factory when the scanner page creates its source. It stays null until the camera
    // button is pressed.
    test::FakeCameraSource* camera = nullptr;
    BarcodeScannerPage::setSourceFactory([&camera] {
        auto source = std::make_unique<test::FakeCameraSource>();
        camera = source.get();
        return source;
    });
    openScanDialog();
    click(visible("scanWithCamera"));
    // Waits until the page has started the fake camera, because a frame fed earlier would not
    // reach the decoder.
    ASSERT_TRUE(waitFor([&] { return camera && camera->running; }));
    // A QR image of Siti's phone is fed as a frame, and its decoded text goes through the same
    // member look-up as a typed code.
    camera->feed(test::qrImage(customerNamed(QStringLiteral("Siti Aminah")).phone));
    ASSERT_TRUE(waitFor([&] { return cashier->selectedCustomer().has_value(); }));
    EXPECT_EQ(cashier->selectedCustomer()->name, QStringLiteral("Siti Aminah"));
    // After the match, the scanner page is gone and the cashier is on top of the window again.
    EXPECT_EQ(window->top(), cashier.data());
}

} // namespace
