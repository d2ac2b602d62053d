// Snack bars and bottom sheets over the main window.
#include "widgets/bottom_sheet.h"
#include "widgets/dialogs.h"
#include "widgets/page_stack.h"
#include "widgets/snack_bar.h"

#include "support/await.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// A fresh 800x600 top-level window per test, with `field` standing in for a control inside it.
// Most tests hand `field` to SnackBar or BottomSheet and expect the overlay to sit on `window`,
// not on `field`. TearDown deletes the window and every overlay under it. Tests that delete the
// window themselves set it to nullptr, so TearDown's delete then does nothing.
class OverlaysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = new QWidget;
        window->resize(800, 600);
        field = new QWidget(window);
        // Shown before any test runs, so visibility and geometry checks see a laid-out window.
        window->show();
    }
    void TearDown() override { delete window; }

    QWidget* window = nullptr;
    QWidget* field = nullptr;
};

// Pairs a shorthand, called through a pointer taking widget, text and duration, with the kind it
// must produce.
struct KindCase {
    SnackBar* (*show)(QWidget*, const QString&, int);
    SnackBar::Kind kind;
};
// Lets gtest print the parameter as its kind number in failure messages.
void PrintTo(const KindCase& c, std::ostream* os)
{
    *os << "kind " << int(c.kind);
}

class SnackBarKinds : public OverlaysTest, public ::testing::WithParamInterface<KindCase> {};

// The geometry check below reads QRect's inclusive bottom, so bottom() + 1 is the lower edge. The
// bar must therefore end 16 pixels above the window's foot: in a 600-high window, bottom() is 583.
TEST_P(SnackBarKinds, ShorthandsPickTheirKindAndTheDefaultDuration)
{
    // Passing defaultDuration explicitly and expecting 4000 pins that constant's value.
    SnackBar* bar = GetParam().show(field, QStringLiteral("Pesan"), SnackBar::defaultDuration);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->kind(), GetParam().kind);
    EXPECT_EQ(bar->text(), QStringLiteral("Pesan"));
    EXPECT_EQ(bar->duration(), 4000);
    // The bar is parented on the window even though it was asked for from `field`.
    EXPECT_EQ(bar->parentWidget(), window);
    EXPECT_TRUE(bar->isVisible());
    // At the bottom of the window, inside it.
    EXPECT_EQ(bar->geometry().bottom() + 1 + 16, window->height());
}

INSTANTIATE_TEST_SUITE_P(Kinds, SnackBarKinds,
                         ::testing::Values(KindCase{&SnackBar::error, SnackBar::Error},
                                           KindCase{&SnackBar::warning, SnackBar::Warning},
                                           KindCase{&SnackBar::success, SnackBar::Success}));

// The older bar is hidden at once but deleted only later, so the count of one bar is checked only
// after `first` is gone.
TEST_F(OverlaysTest, NewerSnackBarReplacesTheShowingOne)
{
    QPointer<SnackBar> first = SnackBar::show(field, QStringLiteral("Satu"));
    QPointer<SnackBar> second = SnackBar::error(field, QStringLiteral("Dua"));
    EXPECT_EQ(SnackBar::current(field), second.data());
    EXPECT_FALSE(first->isVisible());
    // The QPointer turns null once the old bar's deletion has run; the test allows up to 2000 ms
    // for that.
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 2000));
    EXPECT_EQ(window->findChildren<SnackBar*>().size(), 1);
    EXPECT_EQ(second->kind(), SnackBar::Error);
}

TEST_F(OverlaysTest, SnackBarGoesAwayAfterItsDuration)
{
    // A 50 ms duration lets the test see the bar expire, delete itself and stop being current
    // within the wait.
    QPointer<SnackBar> bar = SnackBar::success(field, QStringLiteral("Tersimpan"), 50);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.isNull(); }, 2000));
    EXPECT_EQ(SnackBar::current(field), nullptr);
}

// The button lives inside the dialog, yet the bar goes to the window under it. Rejecting and
// awaiting lets the dialog's task finish before TearDown deletes the window.
TEST_F(OverlaysTest, SnackBarFromADialogShowsInTheWindowBelow)
{
    auto* dialog = new AppDialog(window, QStringLiteral("Edit"));
    auto* button = dialog->addAction(QStringLiteral("Simpan"), -1);
    auto shown = showDialog(dialog);
    SnackBar* bar = SnackBar::error(button, QStringLiteral("Gagal"));
    EXPECT_EQ(bar->parentWidget(), window);
    dialog->reject();
    test::await(std::move(shown));
}

// The bar at the window's foot (the home screen's navigation) stays clickable while a message shows.
TEST_F(OverlaysTest, SnackBarStandsAboveTheNavigationWhichTakesItsClicks)
{
    // The navigation covers the bottom 60 pixels, y 540 to 599, and keepClear registers it as an
    // area the bar must stay above.
    auto* nav = new QPushButton(QStringLiteral("Kasir"), window);
    nav->setGeometry(0, 540, 800, 60);
    nav->show();
    SnackBar::keepClear(nav);
    int clicks = 0;
    QObject::connect(nav, &QPushButton::clicked, nav, [&clicks] { ++clicks; });

    SnackBar* bar = SnackBar::error(field, QStringLiteral("Gagal memuat transaksi"));
    // The bar must end above y 540.
    EXPECT_LT(bar->geometry().bottom(), nav->y());
    // Clicked where the window shows it, in the middle of the width where the bar is centred.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(400, 580));
    // The click at (400, 580) falls on the navigation, so one click proves the bar did not cover
    // it.
    EXPECT_EQ(clicks, 1);

    // With the navigation hidden (a page opened over it) the bar goes down to the window's foot,
    // and back up when it shows again.
    nav->hide();
    // Hiding the navigation frees its area, and the bar drops below y 540.
    EXPECT_GT(bar->geometry().bottom(), nav->y());
    nav->show();
    EXPECT_LT(bar->geometry().bottom(), nav->y());
    // After the navigation is deleted, a new bar still goes past y 540, so the stale area is not
    // kept.
    delete nav;
    EXPECT_GT(SnackBar::error(field, QStringLiteral("Lagi"))->geometry().bottom(), 540)
        << "a deleted area is forgotten";
}

// A message to act on stays until dismissed: it has its own close button, newer messages stand above
// it instead of replacing it, and only the same message said again takes its place.
TEST_F(OverlaysTest, AMessageToActOnStaysUntilDismissed)
{
    // Asked for with untilDismissed, the bar has no timeout and carries its own close button.
    QPointer<SnackBar> kept = SnackBar::error(field, QStringLiteral("Transaksi tidak tersimpan"),
                                              SnackBar::untilDismissed);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->staysUntilDismissed());
    auto* close = kept->findChild<QToolButton*>(QStringLiteral("snackBarDismiss"));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), QStringLiteral("Tutup"));
    // A 50 ms message of kind Default, used to check stacking and expiry next to the kept one.
    QPointer<SnackBar> passing = SnackBar::show(field, QStringLiteral("Mencoba lagi"), SnackBar::Default, 50);
    EXPECT_TRUE(kept->isVisible()) << "a passing message does not replace it";
    // The passing bar ends at or above the kept bar's top edge.
    EXPECT_LE(passing->geometry().bottom(), kept->geometry().top()) << "it stands above";
    EXPECT_EQ(SnackBar::current(field), passing.data()) << "the newest is the current one";
    // Once the passing bar expires, the kept bar is still shown and is current again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return passing.isNull(); }, 2000));
    EXPECT_TRUE(kept && kept->isVisible());
    EXPECT_EQ(SnackBar::current(field), kept.data());

    // Same text and same kind as `kept`: this one takes the old bar's place, and the old one is
    // deleted.
    QPointer<SnackBar> again = SnackBar::error(field, QStringLiteral("Transaksi tidak tersimpan"),
                                               SnackBar::untilDismissed);
    EXPECT_TRUE(QTest::qWaitFor([&] { return kept.isNull(); }, 2000)) << "said again, it is not shown twice";
    // A 60000 ms message outlasts the test. Its bottom is recorded while it stands above `again`.
    QPointer<SnackBar> later = SnackBar::show(field, QStringLiteral("Lain"), SnackBar::Default, 60000);
    const int raised = later->geometry().bottom();
    // Dismissing `again` deletes it, and `later` must then move down, giving a larger bottom.
    QTest::mouseClick(again->findChild<QToolButton*>(QStringLiteral("snackBarDismiss")), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return again.isNull(); }, 2000));
    EXPECT_GT(later->geometry().bottom(), raised) << "what stood above moves down";
}

// What a dialog's own button did shows over that dialog, and moves to the window below once the
// dialog closes (a message about a print from a sale's success dialog).
TEST_F(OverlaysTest, AMessageOnTopShowsOverTheOpenDialogAndOutlivesIt)
{
    // With no dialog open, showOnTop behaves like show and parents the bar on the window.
    QPointer<SnackBar> plain = SnackBar::showOnTop(field, QStringLiteral("Tanpa dialog"));
    EXPECT_EQ(plain->parentWidget(), window) << "without a dialog it is an ordinary message";

    auto* dialog = new AppDialog(window, QStringLiteral("Pembayaran Berhasil"));
    auto* print = dialog->addAction(QStringLiteral("Print"), -1);
    auto shown = showDialog(dialog);
    // Waits until the dialog is actually visible before showOnTop is called, because the next
    // checks expect the bar on that dialog.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible(); }, 2000));
    QPointer<SnackBar> bar = SnackBar::showOnTop(field, QStringLiteral("Printer belum terhubung"), SnackBar::Error,
                                                 SnackBar::untilDismissed);
    EXPECT_EQ(bar->parentWidget(), dialog);
    EXPECT_TRUE(bar->isVisible());
    // Looking up `current` from a button inside the dialog finds the bar shown there.
    EXPECT_EQ(SnackBar::current(print), bar.data());
    // The earlier plain message is either deleted or hidden.
    EXPECT_TRUE(plain.isNull() || !plain->isVisible()) << "one message at a time";

    // Closing and awaiting the dialog must move the bar back onto the window, still visible.
    dialog->reject();
    test::await(std::move(shown));
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->parentWidget(), window);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(SnackBar::current(field), bar.data());
    // Deleting the dialog leaves the bar, which now belongs to the window.
    delete dialog;
    EXPECT_TRUE(bar) << "it went with the window, not with the dialog";
}

TEST_F(OverlaysTest, SnackBarWithoutWidgetIsIgnored)
{
    // A null widget yields nullptr and no bar.
    EXPECT_EQ(SnackBar::show(nullptr, QStringLiteral("x")), nullptr);
}

// Builds a sheet with one button that closes it with 2. The sheet is the connection's context, so
// the connection ends with the sheet.
BottomSheet* makeSheet(QWidget* in, QPushButton** choice)
{
    auto* sheet = new BottomSheet(in, QStringLiteral("Pilih Cabang"));
    auto* layout = new QVBoxLayout(sheet->content());
    *choice = new QPushButton(QStringLiteral("Cabang 2"), sheet->content());
    layout->addWidget(*choice);
    QObject::connect(*choice, &QPushButton::clicked, sheet, [sheet] { sheet->close(2); });
    return sheet;
}

TEST_F(OverlaysTest, BottomSheetAnswersWhatItClosesWith)
{
    QPushButton* choice = nullptr;
    QPointer<BottomSheet> sheet = makeSheet(field, &choice);
    // open returns a task that resolves with whatever value the sheet closes with.
    auto opened = sheet->open();
    EXPECT_EQ(sheet->parentWidget(), window);
    // The sheet covers the whole window, which is what makes a tap outside the panel possible.
    EXPECT_EQ(sheet->geometry(), window->rect());
    QTest::mouseClick(choice, Qt::LeftButton);
    // The button's close(2) arrives as QVariant(2).
    EXPECT_EQ(test::await(std::move(opened)), QVariant(2));
    // The sheet deletes itself after closing.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }, 2000));
}

TEST_F(OverlaysTest, ScrimTapDismissesWithoutResult)
{
    QPushButton* choice = nullptr;
    QPointer<BottomSheet> sheet = makeSheet(field, &choice);
    auto opened = sheet->open();
    // A press on the panel itself, outside its controls, keeps it open.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return sheet->panel()->y() + sheet->panel()->height() == window->height(); }, 2000));
    QTest::mouseClick(sheet->panel(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(sheet->isClosing());
    // (10, 10) is on the sheet outside the panel; that tap closes it with an invalid QVariant.
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(test::await(std::move(opened)).isValid());
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }, 2000));
}

TEST_F(OverlaysTest, SheetToldNotToBeDismissedIgnoresScrimAndEscape)
{
    QPushButton* choice = nullptr;
    QPointer<BottomSheet> sheet = makeSheet(field, &choice);
    // Set before open, so neither the scrim tap nor Escape closes the sheet; only an explicit
    // close does.
    sheet->setDismissible(false);
    auto opened = sheet->open();
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet->isClosing());
    sheet->close(QStringLiteral("manual"));
    EXPECT_EQ(test::await(std::move(opened)), QVariant(QStringLiteral("manual")));
}

TEST_F(OverlaysTest, EscapeDismissesASheet)
{
    QPushButton* choice = nullptr;
    BottomSheet* sheet = makeSheet(field, &choice);
    auto opened = sheet->open();
    QTest::keyClick(sheet, Qt::Key_Escape);
    // Escape resolves the task with an invalid QVariant.
    EXPECT_FALSE(test::await(std::move(opened)).isValid());
}

TEST_F(OverlaysTest, SheetGoneWithItsWindowReleasesTheAwaiter)
{
    QPushButton* choice = nullptr;
    BottomSheet* sheet = makeSheet(field, &choice);
    auto opened = sheet->open();
    // Deleting the window deletes the sheet with it, and the awaiting task resumes with an invalid
    // result instead of waiting forever. Clearing the pointer makes TearDown's delete do nothing.
    delete window;
    window = nullptr;
    EXPECT_FALSE(test::await(std::move(opened)).isValid());
}

TEST_F(OverlaysTest, SheetClosesWithThePageThatOpenedIt)
{
    auto* stack = new PageStack(window);
    stack->resize(window->size());
    auto* page = new Page;
    stack->clearAndPush(page);
    stack->show();
    QPushButton* choice = nullptr;
    // Opened from the page's body. Replacing the stack's pages closes the sheet even though it is
    // not dismissible.
    QPointer<BottomSheet> sheet = makeSheet(page->body(), &choice);
    sheet->setDismissible(false);
    auto opened = sheet->open();
    stack->clearAndPush(new Page);
    EXPECT_TRUE(sheet->isClosing());
    EXPECT_FALSE(test::await(std::move(opened)).isValid());
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }, 2000));
}

TEST_F(OverlaysTest, SheetHeightFollowsItsFactor)
{
    QPushButton* choice = nullptr;
    BottomSheet* sheet = makeSheet(field, &choice);
    sheet->setHeightFactor(0.75);
    auto opened = sheet->open();
    // The panel animates in. A factor of 0.75 gives 0.75 × 600 = 450 pixels high, starting at y
    // 150.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet->panel()->height() == 450 && sheet->panel()->y() == 150; }, 2000));
    sheet->close();
    test::await(std::move(opened));
}

} // namespace
