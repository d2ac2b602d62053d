// The style sheet's colour names, the width breakpoint of the two-layout screens, and PNG rendering.
#include "widgets/responsive.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

TEST(ThemeTest, StyleSheetHasNoUnresolvedColourNames)
{
    const QString css = Theme::styleSheet();
    const auto leftover = QRegularExpression(QStringLiteral("@[A-Za-z]+")).match(css);
    EXPECT_FALSE(leftover.hasMatch()) << leftover.captured().toStdString();
    EXPECT_TRUE(css.contains(QStringLiteral("#2e7d32")));
}

TEST(ThemeTest, AppliesFusionAndThePrimaryHighlight)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    const QString before = app->styleSheet();
    Theme::applyTheme(*app);
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), Theme::primary);
    app->setStyleSheet(before);
}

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

TEST(ResponsiveStackTest, PicksTheLayoutByWidth)
{
    // Inside a window, as on a screen: the window must be able to shrink into the narrow layout.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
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
    EXPECT_GE(changes.size(), 2);
}

TEST(ResponsiveStackTest, OneLayoutServesBothWidths)
{
    ResponsiveStack stack(600);
    auto* only = new QLabel(QStringLiteral("only"));
    stack.setNarrow(only);
    stack.resize(1000, 400);
    EXPECT_EQ(stack.currentWidget(), only);
}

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
