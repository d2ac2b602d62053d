// The style sheet's colour names, the width breakpoint of the two-layout screens, and PNG rendering.
#include "widgets/responsive.h"
#include "widgets/scroll_column.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// No @name token may remain after Theme::styleSheet() resolves colour names, and the literal
// #2e7d32 must appear. A failure prints the first leftover token.
TEST(ThemeTest, StyleSheetHasNoUnresolvedColourNames)
{
    const QString css = Theme::styleSheet();
    const auto leftover = QRegularExpression(QStringLiteral("@[A-Za-z]+")).match(css);
    EXPECT_FALSE(leftover.hasMatch()) << leftover.captured().toStdString();
    EXPECT_TRUE(css.contains(QStringLiteral("#2e7d32")));
}

// Applying the theme sets the palette's highlight to Theme::primary. The earlier style sheet is
// put back so later tests in the same process start from it.
TEST(ThemeTest, AppliesFusionAndThePrimaryHighlight)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    const QString before = app->styleSheet();
    Theme::applyTheme(*app);
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), Theme::primary);
    app->setStyleSheet(before);
}

// Variants and errors are dynamic properties that style sheet selectors can match. Outlined sets
// "outlined", Filled leaves the property reading as an empty string, and a field error sets error
// to true.
TEST(ThemeTest, VariantsAndErrorsAreProperties)
{
    QPushButton button;
    Theme::setButtonVariant(&button, Theme::ButtonVariant::Outlined);
    EXPECT_EQ(button.property("variant").toString(), QStringLiteral("outlined"));
    Theme::setButtonVariant(&button, Theme::ButtonVariant::Filled);
    EXPECT_EQ(button.property("variant").toString(), QString());
    QLabel field;
    Theme::setFieldError(&field, true);
    EXPECT_TRUE(field.property("error").toBool());
}

// The scroll bar is the only cue that a page goes on below the window's edge (at 150 % on a small
// screen the sign-in's Login button sits there): its handle must stand out from its track, in a page's
// scroll area, on a tinted page and in a list.
struct ScrollingView {
    const char* name;
    const char* pageLook; // nullptr: the plain page
    bool list;            // an item view instead of a page's scroll column
};

class ThemeScrollBar : public ::testing::TestWithParam<ScrollingView> {};

// Relative luminance: each 0 to 255 channel is scaled to 0..1 and linearised. Values at or below
// 0.03928 are divided by 12.92, and larger ones go through the 2.4 power curve. The channels are
// then weighted 0.2126, 0.7152 and 0.0722, so white gives 1.0 and black gives 0.
double luminance(QRgb pixel)
{
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(pixel)) + 0.7152 * channel(qGreen(pixel)) + 0.0722 * channel(qBlue(pixel));
}

// The lighter luminance over the darker one, each offset by 0.05, so the ratio runs from 1 for
// equal colours to 21 for black on white (1.05 / 0.05).
double contrast(QRgb a, QRgb b)
{
    const double first = luminance(a) + 0.05;
    const double second = luminance(b) + 0.05;
    return std::max(first, second) / std::min(first, second);
}

TEST_P(ThemeScrollBar, TheHandleStandsOutFromItsTrack)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    const QString before = app->styleSheet();
    // The guard puts the style sheet back even when an ASSERT below returns early.
    const auto restore = qScopeGuard([&] { app->setStyleSheet(before); });
    Theme::applyTheme(*app);
    QWidget page;
    page.resize(300, 240);
    auto* layout = new QVBoxLayout(&page);
    layout->setContentsMargins(0, 0, 0, 0);
    const ScrollingView& kind = GetParam();
    // Only a case with a look calls setLook; the plain case keeps the default page.
    if (kind.pageLook) Theme::setLook(&page, kind.pageLook);
    QAbstractScrollArea* view = nullptr;
    if (kind.list) {
        auto* list = new QListWidget(&page);
        // 100 rows, or a column 2000 pixels tall, overflow the 240 pixel page, so the vertical bar
        // has to appear.
        for (int i = 0; i < 100; ++i) list->addItem(QString::number(i));
        view = list;
    } else {
        auto* scroll = new ScrollColumn(&page);
        scroll->content()->setMinimumHeight(2000);
        view = scroll;
    }
    layout->addWidget(view);
    page.show();
    QScrollBar* bar = view->verticalScrollBar();
    // The bar is shown only once layout has run, so this waits up to five seconds for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible(); }, 5000));
    ASSERT_EQ(bar->value(), 0);
    const QImage image = bar->grab().toImage();
    const int middle = image.width() / 2;
    // At value 0 the handle starts at the top. A point 12 pixels below the top lies on the handle,
    // and a point 12 pixels above the bottom lies on the bare track.
    const QRgb handle = image.pixel(middle, 12); // the handle sits at the top
    const QRgb track = image.pixel(middle, image.height() - 12);
    // A ratio of at least 3.0 is required. A failure prints both colours in hex.
    EXPECT_GE(contrast(handle, track), 3.0)
        << "handle " << qPrintable(QColor(handle).name()) << " on " << qPrintable(QColor(track).name());
}

INSTANTIATE_TEST_SUITE_P(Views, ThemeScrollBar,
                         ::testing::Values(ScrollingView{"PageColumn", nullptr, false},
                                           ScrollingView{"GreenPage", "pageGreen", false},
                                           ScrollingView{"List", nullptr, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// With a breakpoint of 800, a width of 799 selects the narrow layout and exactly 800 selects the
// wide one. The wide label's minimum of 1000 must not keep the window from shrinking, which the
// width check at 799 confirms.
TEST(ResponsiveStackTest, PicksTheLayoutByWidth)
{
    // Inside a window, as on a screen: the window must be able to shrink into the narrow layout.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // Allocated on the heap and handed to the layout, which makes the window its parent and owner.
    auto& stack = *new ResponsiveStack(800);
    layout->addWidget(&stack);
    auto* wide = new QLabel(QStringLiteral("wide"));
    auto* narrow = new QLabel(QStringLiteral("narrow"));
    wide->setMinimumWidth(1000);
    stack.setWide(wide);
    stack.setNarrow(narrow);
    QSignalSpy changes(&stack, &ResponsiveStack::wideChanged);

    window.resize(1200, 600);
    window.show();
    EXPECT_TRUE(stack.isWide());
    EXPECT_EQ(stack.currentWidget(), wide);
    window.resize(799, 600);
    EXPECT_EQ(window.width(), 799);
    EXPECT_FALSE(stack.isWide());
    EXPECT_EQ(stack.currentWidget(), narrow);
    window.resize(800, 600);
    EXPECT_EQ(stack.currentWidget(), wide);
    // At least two changes: wide to narrow, then back to wide. More are allowed, since showing the
    // window may signal as well.
    EXPECT_GE(changes.size(), 2);
}

// With only a narrow widget set, that widget is current even far above the breakpoint.
TEST(ResponsiveStackTest, OneLayoutServesBothWidths)
{
    ResponsiveStack stack(600);
    auto* only = new QLabel(QStringLiteral("only"));
    stack.setNarrow(only);
    stack.resize(1000, 400);
    EXPECT_EQ(stack.currentWidget(), only);
}

// At scale 2.0, a 320 by 200 widget gives a 640 by 400 PNG, and a null widget gives empty bytes.
TEST(RenderToPngTest, GivesAnImageOfTheWidgetSize)
{
    QLabel card(QStringLiteral("Kartu Member"));
    card.resize(320, 200);
    const QByteArray png = renderWidgetToPng(&card, 2.0);
    const QImage image = QImage::fromData(png, "PNG");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(640, 400));
    EXPECT_TRUE(renderWidgetToPng(nullptr).isEmpty());
}

} // namespace
