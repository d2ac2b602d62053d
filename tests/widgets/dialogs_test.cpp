// Awaitable dialogs: results through the finished signal, the undismissable progress dialog and
// the date pickers.
#include "widgets/dialogs.h"

#include "support/await.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// The window is a plain pointer deleted in TearDown; dialogs parented to it are deleted with it.
class DialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = new QWidget;
        window->resize(800, 600);
        window->show();
    }
    void TearDown() override { delete window; }

    // Polls for up to 2000 ms until a visible child of type T with that object name shows,
    // returning the last visible match or nullptr on timeout; the qWaitFor result is dropped
    // because callers check the pointer instead.
    template <typename T>
    T* openDialog(const char* name)
    {
        T* open = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                for (T* dialog : window->findChildren<T*>(QString::fromLatin1(name)))
                    if (dialog->isVisible()) open = dialog;
                return open != nullptr;
            },
            2000);
        return open;
    }

    QWidget* window = nullptr;
};

TEST_F(DialogsTest, ShowDialogCompletesWithTheResultCode)
{
    auto* dialog = new QDialog(window);
    auto shown = showDialog(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isModal());
    // 3 is a code outside Accepted and Rejected, so the await proves the value passed to done() is
    // handed through unchanged.
    dialog->done(3);
    EXPECT_EQ(test::await(std::move(shown)), 3);
    // Still there for the caller to read.
    EXPECT_FALSE(dialog->isVisible());
}

// A dialog that deletes itself when it closes must still deliver its result.
// A notice that opened by itself takes the keyboard, also back from the window below it: Enter
// answers it without a click on it first.
TEST_F(DialogsTest, ADialogThatOpensByItselfTakesTheKeyboard)
{
    auto* field = new QPushButton(QStringLiteral("Di bawah"), window);
    field->show();
    // The window must be active with the button focused first, so the notice has something to take
    // the keyboard back from.
    window->activateWindow();
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    QPointer<AppDialog> notice = new AppDialog(window, QStringLiteral("Kabar"));
    notice->addAction(QStringLiteral("Lihat"), -1);
    notice->addAction(QStringLiteral("Tutup"), QDialog::Accepted, true);
    takeKeyboardWhenShown(notice);
    auto shown = showDialog(notice);
    // Activation and focus are waited for separately: first the notice becomes the active window,
    // then the focus lands on one of its children.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == notice; }, 2000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return notice->isAncestorOf(QApplication::focusWidget()); }, 2000));

    // The user comes back through the window below (a click on it, a switch from another program).
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == notice; }, 2000));
    ASSERT_TRUE(notice->isAncestorOf(QApplication::focusWidget()));
    // Enter, sent to whatever holds the focus, must finish the notice with Accepted, the code
    // given to Tutup.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(test::await(std::move(shown)), int(QDialog::Accepted));
    // The notice does not delete itself, so the test does.
    delete notice;
}

TEST_F(DialogsTest, SelfDeletingDialogDeliversItsResult)
{
    QPointer<QDialog> dialog = new QDialog(window);
    // WA_DeleteOnClose makes the closing defer a deletion, so the result must come through before
    // the object goes; the QPointer is then polled until it turns null.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto shown = showDialog(dialog);
    dialog->accept();
    EXPECT_EQ(test::await(std::move(shown)), int(QDialog::Accepted));
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 2000));
}

TEST_F(DialogsTest, DialogDestroyedWhileOpenCountsAsRejected)
{
    auto* dialog = new QDialog(window);
    auto shown = showDialog(dialog);
    // The task must complete with Rejected even though no button or key answered the dialog before
    // it vanished.
    delete dialog;
    EXPECT_EQ(test::await(std::move(shown)), int(QDialog::Rejected));
}

struct ConfirmCase {
    const char* press; // button object name, or "escape"
    bool confirmed;
};
void PrintTo(const ConfirmCase& c, std::ostream* os)
{
    *os << c.press;
}

// Combines the window fixture with gtest's parameter interface, so each ConfirmCase runs with a
// fresh window.
class ConfirmDialogTest : public DialogsTest, public ::testing::WithParamInterface<ConfirmCase> {};

TEST_P(ConfirmDialogTest, AnswersTrueOnlyForTheConfirmAction)
{
    auto asked = confirmDialog(window, QStringLiteral("Hapus?"), QStringLiteral("Yakin?"), QStringLiteral("Batal"),
                               QStringLiteral("Hapus"), ConfirmStyle::Destructive);
    // confirmDialog opens its own dialog, so the test finds it by object name, waiting up to 2000
    // ms.
    auto* dialog = openDialog<AppDialog>("confirmDialog");
    ASSERT_NE(dialog, nullptr);
    auto* confirm = dialog->findChild<QPushButton*>(QStringLiteral("confirmButton"));
    EXPECT_EQ(confirm->text(), QStringLiteral("Hapus"));
    // The destructive style must mark the confirm button with the "dangerText" variant property.
    EXPECT_EQ(confirm->property("variant").toString(), QStringLiteral("dangerText"));
    // Escape goes to the dialog itself; any other press is a left click on the button with that
    // object name.
    if (QByteArray(GetParam().press) == "escape") QTest::keyClick(dialog, Qt::Key_Escape);
    else QTest::mouseClick(dialog->findChild<QPushButton*>(QString::fromLatin1(GetParam().press)), Qt::LeftButton);
    EXPECT_EQ(test::await(std::move(asked)), GetParam().confirmed);
}

INSTANTIATE_TEST_SUITE_P(Presses, ConfirmDialogTest,
                         ::testing::Values(ConfirmCase{"confirmButton", true}, ConfirmCase{"cancelButton", false},
                                           ConfirmCase{"escape", false}));

TEST_F(DialogsTest, ProgressDialogCannotBeDismissed)
{
    QPointer<BlockingProgressDialog> progress = BlockingProgressDialog::start(window,
                                                                              QStringLiteral("Mereset data..."));
    ASSERT_TRUE(progress->isVisible());
    // Escape, reject() and close() are each tried in turn, then qWait(0) lets deferred deletions
    // run; the dialog must still exist and still show.
    QTest::keyClick(progress, Qt::Key_Escape);
    progress->reject();
    progress->close();
    QTest::qWait(0);
    ASSERT_FALSE(progress.isNull());
    EXPECT_TRUE(progress->isVisible());

    // finish() is the way out, and it deletes the dialog, which the QPointer shows by turning
    // null.
    progress->finish();
    EXPECT_TRUE(QTest::qWaitFor([&] { return progress.isNull(); }, 2000));
}

TEST_F(DialogsTest, DatePickerAnswersThePickedDayWithinBounds)
{
    const QDate first(2020, 1, 1);
    const QDate last(2026, 6, 30);
    // An initial day past the last one opens at the last one.
    auto picked = pickDate(window, QDate(2030, 1, 1), first, last);
    auto* dialog = openDialog<DatePickerDialog>("datePickerDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->selectedDate(), last);
    // Sets the calendar directly instead of clicking a day; 2024-02-29 is a leap day inside the
    // bounds, and OK must return it.
    dialog->calendar()->setSelectedDate(QDate(2024, 2, 29));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
    EXPECT_EQ(test::await(std::move(picked)), std::optional<QDate>(QDate(2024, 2, 29)));
}

TEST_F(DialogsTest, CancelledDatePickerAnswersNothing)
{
    auto picked = pickDate(window, QDate(2024, 1, 1), QDate(2020, 1, 1), QDate(2026, 1, 1));
    auto* dialog = openDialog<DatePickerDialog>("datePickerDialog");
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
    // Cancel answers nullopt rather than the day that was shown.
    EXPECT_EQ(test::await(std::move(picked)), std::nullopt);
}

TEST_F(DialogsTest, DateRangeFollowsTheClicks)
{
    // Built on the stack with no initial range; pick() is called directly, so the dialog is never
    // shown, and it is destroyed at the end of the test, before TearDown deletes the window.
    DateRangePickerDialog dialog(window, std::nullopt, QDate(2020, 1, 1), QDate(2026, 12, 31));
    EXPECT_EQ(dialog.range(), std::nullopt);
    dialog.pick(QDate(2024, 3, 10));
    // One click saves a range of that single day.
    EXPECT_EQ(dialog.range(), (DateRange{QDate(2024, 3, 10), QDate(2024, 3, 10)}));
    // A second click after the start closes the range: 10 and then 15 March give 10 to 15 March.
    dialog.pick(QDate(2024, 3, 15));
    EXPECT_EQ(dialog.range(), (DateRange{QDate(2024, 3, 10), QDate(2024, 3, 15)}));
    // A third click starts a new range.
    dialog.pick(QDate(2024, 4, 1));
    EXPECT_EQ(dialog.range(), (DateRange{QDate(2024, 4, 1), QDate(2024, 4, 1)}));
    // A second click before the start starts again from there.
    dialog.pick(QDate(2024, 3, 1));
    EXPECT_EQ(dialog.range(), (DateRange{QDate(2024, 3, 1), QDate(2024, 3, 1)}));
}

TEST_F(DialogsTest, DateRangePickerAnswersOnSaveOnly)
{
    const DateRange initial{QDate(2024, 1, 5), QDate(2024, 1, 9)};
    auto saved = pickDateRange(window, initial, QDate(2020, 1, 1), QDate(2026, 12, 31));
    auto* dialog = openDialog<DateRangePickerDialog>("dateRangePickerDialog");
    ASSERT_NE(dialog, nullptr);
    // The initial range shows first, then two picks replace it with 1 to 3 February; the task
    // answers only on the save click.
    EXPECT_EQ(dialog->range(), std::optional<DateRange>(initial));
    dialog->pick(QDate(2024, 2, 1));
    dialog->pick(QDate(2024, 2, 3));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("saveButton")), Qt::LeftButton);
    EXPECT_EQ(test::await(std::move(saved)),
              (std::optional<DateRange>(DateRange{QDate(2024, 2, 1), QDate(2024, 2, 3)})));

    // Second round on a new dialog: a pick followed by Escape must answer nullopt, dropping the
    // new start day.
    auto cancelled = pickDateRange(window, initial, QDate(2020, 1, 1), QDate(2026, 12, 31));
    dialog = openDialog<DateRangePickerDialog>("dateRangePickerDialog");
    ASSERT_NE(dialog, nullptr);
    dialog->pick(QDate(2024, 2, 1));
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_EQ(test::await(std::move(cancelled)), std::nullopt);
}

} // namespace
