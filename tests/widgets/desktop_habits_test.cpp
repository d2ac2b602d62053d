// The habits the theme gives every control: the wheel over a drop-down or spin box inside a page
// that scrolls, and a focus ring that only the keyboard brings.
#include "widgets/scroll_column.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

class DesktopHabitsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
        savedStyleSheet = application->styleSheet();
        Theme::applyTheme(*application);
    }
    static void TearDownTestSuite() { qApp->setStyleSheet(savedStyleSheet); }

    void show()
    {
        window.resize(400, 300);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    static inline QString savedStyleSheet;
    QWidget window;
};

// ---- The wheel ------------------------------------------------------------------------------------

enum class Field { DropDown, SpinBox };

class WheelOverAField : public DesktopHabitsTest, public ::testing::WithParamInterface<Field> {
protected:
    QString valueOf(QWidget* field) const
    {
        if (auto* combo = qobject_cast<QComboBox*>(field)) return combo->currentText();
        return qobject_cast<QSpinBox*>(field)->text();
    }
};

void turnWheelOver(QWidget* widget)
{
    const QPoint centre = widget->rect().center();
    QWheelEvent wheel(centre, widget->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(widget, &wheel);
}

// A form as "Tambah Menu" has it: a field half-way down a page taller than the window.
TEST_P(WheelOverAField, ScrollsThePageAndNeverChangesTheValue)
{
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new ScrollColumn(&window);
    layout->addWidget(scroll);
    auto* typed = new QLineEdit(scroll->content());
    scroll->column()->addWidget(typed);
    QWidget* field = nullptr;
    if (GetParam() == Field::DropDown) {
        auto* combo = new QComboBox(scroll->content());
        combo->addItems({QStringLiteral("Input Manual"), QStringLiteral("Otomatis dari Resep Bahan")});
        field = combo;
    } else {
        auto* spin = new QSpinBox(scroll->content());
        spin->setRange(0, 100);
        spin->setValue(10);
        field = spin;
    }
    scroll->column()->addWidget(field);
    scroll->column()->addSpacing(1500);
    show();
    typed->setFocus();
    ASSERT_TRUE(typed->hasFocus());
    // A wheel turned over the field does not take the focus to it on its way past.
    EXPECT_NE(field->focusPolicy() & Qt::WheelFocus, Qt::WheelFocus);

    const QString before = valueOf(field);
    turnWheelOver(field);
    EXPECT_EQ(valueOf(field), before);
    const int scrolled = scroll->verticalScrollBar()->value();
    EXPECT_GT(scrolled, 0) << "the page scrolls";

    // Picked a moment ago, the field has the keyboard focus: the wheel still scrolls the page.
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    turnWheelOver(field);
    EXPECT_EQ(valueOf(field), before);
    EXPECT_GT(scroll->verticalScrollBar()->value(), scrolled) << "the page scrolls on";

    // The keys still change it.
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_NE(valueOf(field), before);
}

INSTANTIATE_TEST_SUITE_P(Fields, WheelOverAField, ::testing::Values(Field::DropDown, Field::SpinBox),
                         [](const auto& info) { return info.param == Field::DropDown ? "DropDown" : "SpinBox"; });

// ---- The focus ring -------------------------------------------------------------------------------

// Pixels of the ring's colour where the widget is drawn: none without the ring.
int ringPixels(QWidget* widget)
{
    const QImage image = widget->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (QColor(image.pixel(x, y)).rgb() == Theme::focusRing.rgb()) ++count;
    return count;
}

TEST_F(DesktopHabitsTest, TheFocusRingShowsOnlyWhileTheKeyboardMovedTheFocus)
{
    auto* layout = new QVBoxLayout(&window);
    auto* typed = new QLineEdit(&window);
    auto* save = new QPushButton(QStringLiteral("Simpan"), &window);
    auto* nav = new QToolButton(&window);
    nav->setText(QStringLiteral("Kasir"));
    nav->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    for (QWidget* widget : {static_cast<QWidget*>(typed), static_cast<QWidget*>(save), static_cast<QWidget*>(nav)})
        layout->addWidget(widget);
    show();
    typed->setFocus();

    QTest::keyClick(typed, Qt::Key_Tab);
    ASSERT_TRUE(save->hasFocus());
    EXPECT_GT(ringPixels(save), 0);

    // A click hides it; the focus stays where it was (a button takes none from the mouse).
    QTest::mouseClick(nav, Qt::LeftButton);
    EXPECT_TRUE(save->hasFocus());
    EXPECT_FALSE(nav->hasFocus());
    EXPECT_EQ(ringPixels(save), 0);

    // The focus handed on by the program after a click (the page under it hidden) brings none.
    nav->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(ringPixels(nav), 0);

    // The keyboard brings it back.
    QTest::keyClick(nav, Qt::Key_Backtab);
    ASSERT_TRUE(save->hasFocus());
    EXPECT_GT(ringPixels(save), 0);
}

} // namespace
