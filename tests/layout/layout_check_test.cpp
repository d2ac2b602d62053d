// The layout check on small fixtures (it must see the faults it is there for), and the sheets and
// dialogs of a window lower than their content: they scroll and keep every control whole.

#include "layout_check.h"

#include "widgets/bottom_sheet.h"
#include "widgets/dialogs.h"
#include "widgets/scroll_column.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Two rows of amount buttons, a field and an action, as a payment's cash part has them.
QWidget* cashRows(QWidget* parent)
{
    // The rows are returned without a size of their own: each fixture sets their geometry, so the
    // same content can be given room, squeezed, or put in a scroll area.
    auto* rows = new QWidget(parent);
    auto* layout = new QVBoxLayout(rows);
    layout->addWidget(new QLabel(QStringLiteral("Jumlah Uang Diterima"), rows));
    auto* field = new QLineEdit(rows);
    field->setObjectName(QStringLiteral("receivedField"));
    layout->addWidget(field);
    auto* grid = new QGridLayout;
    const char* amounts[] = {"Uang Pas", "20.000", "50.000", "100.000", "150.000", "200.000", "250.000"};
    int at = 0;
    // The seven amounts fill a grid at row at/4 and column at%4: indexes 0 to 3 fill row 0, and 4
    // to 6 fill row 1 from column 0, so "150.000" (index 4) sits at row 1, column 0.
    for (const char* amount : amounts) {
        auto* button = new QPushButton(QString::fromLatin1(amount), rows);
        // As tall as the theme draws a button: a layout squeezed under it places them over each other.
        button->setMinimumHeight(36);
        grid->addWidget(button, at / 4, at % 4);
        ++at;
    }
    layout->addLayout(grid);
    auto* pay = new QPushButton(QStringLiteral("Bayar Rp 39.600"), rows);
    pay->setObjectName(QStringLiteral("pay"));
    // These minimums fix how tall the column must be: the fixtures that set it to 120 or 90 px
    // high expect it to push the pay button out or squeeze the field.
    pay->setMinimumHeight(44);
    layout->addWidget(pay);
    return rows;
}

// One row of the parameterized suite; the naming lambda of the instantiation turns `name` into the
// test's suffix, as in squeezedRows.
struct CheckCase {
    const char* name;
    // Builds the fixture in the 400x300 window.
    std::function<void(QWidget*)> build;
    // A part of the fault the check must report; nullptr: none.
    const char* fault;
};

// Empty fixture, there only to give the suite CheckCase as its parameter.
class LayoutCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(LayoutCheck, ReportsWhatIsDrawnWrong)
{
    // The window has no layout unless a fixture's build adds one, so the geometries the fixtures
    // set stand as given.
    QWidget window;
    window.resize(400, 300);
    GetParam().build(&window);
    // The check skips widgets that are not visible, and layouts place their widgets on pending
    // events, so the window is shown and the events run before it is checked.
    window.show();
    QCoreApplication::processEvents();
    // The room is the window's own size, so "larger than the room" cannot fire here; only the
    // faults inside the window and any other visible top-level count.
    const QStringList faults = layoutFaults(&window, window.size());
    // With no expected fault, the list must be empty; all of it is printed when it is not.
    if (!GetParam().fault) {
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
        return;
    }
    // The faults are joined and matched as a substring, so a case passes when any one fault
    // carries the expected text, whatever else is reported.
    EXPECT_TRUE(faults.join(QLatin1Char('\n')).contains(QLatin1String(GetParam().fault)))
        << faults.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, LayoutCheck,
    ::testing::Values(
        CheckCase{"whole", [](QWidget* w) { cashRows(w)->setGeometry(0, 0, 400, 300); }, nullptr},
        // Squeezed under its minimum, a layout pushes its last rows out of sight.
        CheckCase{"squeezedRows", [](QWidget* w) { cashRows(w)->setGeometry(0, 0, 400, 120); },
                  "QPushButton#pay \"Bayar Rp 39.600\" in QWidget \"\": outside"},
        CheckCase{"drawnOverEachOther",
                  [](QWidget* w) {
                      // Both buttons go in cell (0,0): the grid gives them the same rectangle, and
                      // since both are in their parent's layout they share the window's layer, so
                      // the overlap is far above the 1x1 slack.
                      auto* grid = new QGridLayout(w);
                      grid->addWidget(new QPushButton(QStringLiteral("Uang Pas"), w), 0, 0);
                      grid->addWidget(new QPushButton(QStringLiteral("200.000"), w), 0, 0);
                  },
                  "QPushButton \"Uang Pas\" and QPushButton \"200.000\" in QWidget \"\" overlap"},
        CheckCase{"squeezedField", [](QWidget* w) { cashRows(w)->setGeometry(0, 0, 400, 90); },
                  "QLineEdit#receivedField \"\" in QWidget \"\": squeezed"},
        // Allowed lower than its label (a style's small minimum), a chip is drawn as an empty bar.
        CheckCase{"buttonLowerThanItsLabel",
                  [](QWidget* w) {
                      auto* chip = new QPushButton(QStringLiteral("Cash"), w);
                      chip->setObjectName(QStringLiteral("methodChip"));
                      // The minimum of 14 lets the least size be 14 px high, but for a button with
                      // text the check widens that to the button's minimumSizeHint, which this
                      // case expects to be taller than 14.
                      chip->setMinimumHeight(14);
                      chip->setGeometry(0, 0, 180, 14);
                  },
                  "QPushButton#methodChip \"Cash\" in QWidget \"\": squeezed"},
        CheckCase{"cutLabel",
                  [](QWidget* w) {
                      // A label without word wrap is measured by its minimumSizeHint, which needs
                      // the whole line's width, against the 60 px it has.
                      auto* label = new QLabel(QStringLiteral("Belum ada printer yang tersimpan"), w);
                      label->setGeometry(0, 0, 60, 30);
                  },
                  "text needs"},
        CheckCase{"cutWrappedLabel",
                  [](QWidget* w) {
                      auto* label = new QLabel(QStringLiteral("Belum ada printer yang tersimpan di perangkat ini"), w);
                      // With word wrap the check asks heightForWidth(80) instead, and the wrapped
                      // lines need more than the 20 px (plus 1 px slack) given.
                      label->setWordWrap(true);
                      label->setGeometry(0, 0, 80, 20);
                  },
                  "text needs"},
        CheckCase{"outsideTheWindow",
                  [](QWidget* w) {
                      auto* pay = new QPushButton(QStringLiteral("Bayar"), w);
                      pay->setObjectName(QStringLiteral("pay"));
                      // The button spans 300 to 419 across and 280 to 319 down, past the 400x300
                      // window, so its rectangle is not inside the window's and is reported
                      // "outside" the plain window, described as QWidget "".
                      pay->setGeometry(300, 280, 120, 40);
                  },
                  "QPushButton#pay \"Bayar\" in QWidget \"\": outside"},
        // Below the fold of a scroll area that scrolls, the action is reached by scrolling.
        CheckCase{"belowTheFoldOfAScrollBody",
                  [](QWidget* w) {
                      // Built without a parent and handed to ScrollBody; at the 120 px that gives
                      // squeezedRows its fault, this case expects no fault, since what lies below
                      // the fold is reached by scrolling.
                      auto* body = new ScrollBody(cashRows(nullptr), w);
                      body->setGeometry(0, 0, 400, 120);
                  },
                  nullptr},
        CheckCase{"cutByAScrollAreaThatDoesNotScrollDown",
                  [](QWidget* w) {
                      auto* body = new ScrollBody(cashRows(nullptr), w);
                      // With the vertical bar always off, content beyond the view's bottom is
                      // reported as cut.
                      body->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                      body->setGeometry(0, 0, 400, 120);
                  },
                  "does not scroll down"}),
    [](const auto& info) { return std::string(info.param.name); });

// A window as low as 1280x720 at 150 % leaves, in logical units.
constexpr QSize kLowWindow(853, 480);

TEST(LowWindow, SheetScrollsItsContentAndKeepsEveryControlWhole)
{
    QWidget window;
    // 853x480 is 1280x720 at 150 %: 1280 / 1.5 = 853.3 and 720 / 1.5 = 480.
    window.resize(kLowWindow);
    window.show();
    auto* sheet = new BottomSheet(&window, QStringLiteral("Pembayaran"));
    auto* layout = new QVBoxLayout(sheet->content());
    for (int copy = 0; copy < 3; ++copy) layout->addWidget(cashRows(sheet->content()));
    auto* actions = new QHBoxLayout;
    auto* pay = new QPushButton(QStringLiteral("Bayar Rp 39.600"));
    actions->addWidget(pay);
    sheet->setActions(actions);
    auto opened = sheet->open();
    // The checks read the sheet's settled geometry, so the test waits for the slide to end and
    // stops if it never does.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->isSliding(); }));
    QCoreApplication::processEvents();

    // Together these say the extra height went to scrolling: the panel fits the 480 px, the body
    // has room to scroll, and the content is not squeezed under its minimum hint.
    EXPECT_LE(sheet->panel()->height(), kLowWindow.height());
    EXPECT_GT(sheet->body()->verticalScrollBar()->maximum(), 0);
    EXPECT_GE(sheet->content()->height(), sheet->content()->minimumSizeHint().height());
    // The action stays in view under the scrolling content.
    EXPECT_FALSE(sheet->body()->isAncestorOf(pay));
    // Pay's rectangle, mapped into the window's coordinates, must lie wholly inside the window.
    EXPECT_TRUE(window.rect().contains(QRect(pay->mapTo(&window, QPoint(0, 0)), pay->size())));
    const QStringList faults = layoutFaults(&window, kLowWindow);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    sheet->close();
}

TEST(LowWindow, SheetAsTallAsItsContentWhereThereIsRoom)
{
    QWidget window;
    // At 900 px high one copy of the rows fits, so the sheet takes its content's height and the
    // body has nothing to scroll.
    window.resize(1024, 900);
    window.show();
    auto* sheet = new BottomSheet(&window);
    auto* layout = new QVBoxLayout(sheet->content());
    layout->addWidget(cashRows(sheet->content()));
    auto opened = sheet->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->isSliding(); }));
    QCoreApplication::processEvents();

    EXPECT_EQ(sheet->body()->verticalScrollBar()->maximum(), 0);
    EXPECT_LT(sheet->panel()->height(), 600);
    EXPECT_TRUE(layoutFaults(&window, window.size()).isEmpty());
    sheet->close();
}

TEST(LowWindow, DialogStaysWithinTheWindowWithItsActionsInView)
{
    QWidget window;
    window.resize(kLowWindow);
    window.show();
    // Held by QPointer, so the delete at the end acts on null, doing nothing, if the dialog was
    // already deleted.
    QPointer<AppDialog> dialog = new AppDialog(&window, QStringLiteral("Transaksi Sebelumnya"));
    auto* layout = new QVBoxLayout(dialog->content());
    for (int copy = 0; copy < 3; ++copy) layout->addWidget(cashRows(dialog->content()));
    QPushButton* ok = dialog->addAction(QStringLiteral("Lanjutkan"), QDialog::Accepted, true);
    dialog->open();
    QCoreApplication::processEvents();

    EXPECT_LE(dialog->height(), kLowWindow.height());
    EXPECT_GT(dialog->body()->verticalScrollBar()->maximum(), 0);
    // The action is outside the scrolled body: in view without scrolling.
    EXPECT_FALSE(dialog->body()->isAncestorOf(ok));
    // The action's rectangle, mapped into the dialog's coordinates, must lie wholly inside the
    // dialog.
    EXPECT_TRUE(dialog->rect().contains(QRect(ok->mapTo(dialog.data(), QPoint(0, 0)), ok->size())));
    const QStringList faults = layoutFaults(&window, kLowWindow);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    delete dialog;
}

TEST(LowWindow, DialogGrowsToAMessageShownWhileOpenWithinTheRoom)
{
    QWidget window;
    window.resize(kLowWindow);
    window.show();
    // Declared after the window, the dialog is destroyed first when the test ends.
    auto dialog = std::make_unique<AppDialog>(&window, QStringLiteral("Edit Profil"));
    auto* layout = new QVBoxLayout(dialog->content());
    layout->addWidget(new QLineEdit(dialog->content()));
    auto* message = new QLabel(dialog->content());
    message->setWordWrap(true);
    layout->addWidget(message);
    dialog->addAction(QStringLiteral("Simpan"), QDialog::Accepted, true);
    dialog->open();
    QCoreApplication::processEvents();
    // The height with the message still empty, to see the dialog grow once text is set.
    const int before = dialog->height();

    // 12 copies of the 18-character sentence, 216 characters, make the dialog grow while it is
    // still expected to fit the 480 px.
    message->setText(QStringLiteral("Nama wajib diisi. ").repeated(12));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->height() > before; }));
    QCoreApplication::processEvents();
    EXPECT_LE(dialog->height(), kLowWindow.height());
    const QStringList faults = layoutFaults(&window, kLowWindow);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();

    // 200 copies, 3600 characters, are more than fits: the dialog is expected to stop at exactly
    // the room's height with no fault reported.
    message->setText(QStringLiteral("Nama wajib diisi. ").repeated(200));
    // EXPECT rather than ASSERT, so the fault check below still runs if the height never reaches
    // 480.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->height() == kLowWindow.height(); }));
    QCoreApplication::processEvents();
    const QStringList longFaults = layoutFaults(&window, kLowWindow);
    EXPECT_TRUE(longFaults.isEmpty()) << longFaults.join(QLatin1Char('\n')).toStdString();
}

} // namespace
