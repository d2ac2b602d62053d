// The icon set: names resolve to glyphs of the bundled font, and a wrong name fails loudly.
#include "widgets/icons.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

int paintedPixels(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage();
    int painted = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) ++painted;
    return painted;
}

TEST(IconsTest, KnownNamesDrawTheirGlyphInTheAskedColour)
{
    for (const char* name : {"point_of_sale", "receipt_long", "table_restaurant", "qr_code_scanner", "star_border"}) {
        SCOPED_TRACE(name);
        const QPixmap pixmap = Icons::pixmap(QString::fromLatin1(name), Theme::error, 24);
        EXPECT_EQ(pixmap.size(), QSize(24, 24));
        EXPECT_GT(paintedPixels(pixmap), 20);
        const QImage image = pixmap.toImage();
        bool sawOpaqueRed = false;
        for (int y = 0; y < 24 && !sawOpaqueRed; ++y)
            for (int x = 0; x < 24 && !sawOpaqueRed; ++x) sawOpaqueRed = image.pixelColor(x, y) == Theme::error;
        EXPECT_TRUE(sawOpaqueRed);
    }
    EXPECT_EQ(Icons::codepoint(QStringLiteral("point_of_sale")), 0xf17eu);
}

// Glyphs are drawn from the font's outlines, without text layout; they must land on the very
// pixels the same glyph drawn as centred text in the icon font covers, at any place, size, shape
// of box and density.
TEST(IconsTest, GlyphsLandWhereCentredTextInTheIconFontDoes)
{
    struct Box {
        QRectF rect;
        qreal ratio;
    };
    const Box boxes[] = {{{0, 0, 24, 24}, 1.0}, {{3, 5, 16, 16}, 1.0}, {{2.5, 1.5, 18, 18}, 1.0},
                         {{0, 0, 40, 28}, 1.0}, {{4, 4, 20, 20}, 2.0}, {{1, 2, 28, 28}, 1.5}};
    for (const Box& box : boxes) {
        for (const char* name : {"email", "lock", "more_vert", "point_of_sale"}) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(box.rect.x()) + "," + std::to_string(box.rect.y())
                         + " x" + std::to_string(box.ratio));
            const char32_t point = Icons::codepoint(QString::fromLatin1(name));
            const QString glyph = QString::fromUcs4(&point, 1);
            const QSize pixels((box.rect.right() + 2) * box.ratio, (box.rect.bottom() + 2) * box.ratio);
            QPixmap drawn(pixels), asText(pixels);
            for (QPixmap* pixmap : {&drawn, &asText}) {
                pixmap->setDevicePixelRatio(box.ratio);
                pixmap->fill(Qt::transparent);
            }
            {
                QPainter painter(&drawn);
                Icons::paint(painter, box.rect, QString::fromLatin1(name), Theme::onSurfaceVariant);
            }
            {
                QPainter painter(&asText);
                painter.setFont(Icons::font(qRound(qMin(box.rect.width(), box.rect.height()))));
                painter.setPen(Theme::onSurfaceVariant);
                painter.drawText(box.rect, Qt::AlignCenter, glyph);
            }
            EXPECT_GT(paintedPixels(drawn), 20);
            EXPECT_TRUE(drawn.toImage() == asText.toImage());
        }
    }
}

TEST(IconsTest, AnUnknownNameThrowsWithTheName)
{
    EXPECT_FALSE(Icons::contains(QStringLiteral("point-of-sale")));
    try {
        Icons::icon(QStringLiteral("point-of-sale"));
        FAIL() << "no error for an unknown icon";
    } catch (const UnknownIconError& error) {
        EXPECT_NE(std::string(error.what()).find("point-of-sale"), std::string::npos);
    }
}

TEST(IconsTest, HighDensityPixmapsKeepTheirLogicalSize)
{
    const QPixmap pixmap = Icons::pixmap(QStringLiteral("add"), Theme::primary, 20, 2.0);
    EXPECT_EQ(pixmap.size(), QSize(40, 40));
    EXPECT_EQ(pixmap.deviceIndependentSize(), QSizeF(20, 20));
}

int maxAlpha(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage();
    int most = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) most = std::max(most, qAlpha(image.pixel(x, y)));
    return most;
}

// An icon draws each look on demand, at the size and density asked for, never past twice its size.
TEST(IconsTest, IconsDrawEachLookAtTheSizeAsked)
{
    const QIcon icon = Icons::icon(QStringLiteral("delete"), Theme::error, 24);
    ASSERT_FALSE(icon.isNull());
    struct Case {
        QSize asked;
        qreal ratio;
        QSize devicePixels;
    } cases[] = {
        {{24, 24}, 1.0, {24, 24}}, {{24, 24}, 2.0, {48, 48}}, {{16, 16}, 1.0, {16, 16}},
        {{32, 20}, 1.0, {20, 20}}, {{96, 96}, 1.0, {48, 48}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.asked.width() << "x" << c.asked.height() << " at " << c.ratio);
        const QPixmap pixmap = icon.pixmap(c.asked, c.ratio);
        EXPECT_EQ(pixmap.size(), c.devicePixels);
        EXPECT_EQ(pixmap.devicePixelRatio(), c.ratio);
        EXPECT_GT(paintedPixels(pixmap), c.devicePixels.width());
        EXPECT_EQ(maxAlpha(pixmap), 255);
    }
    EXPECT_EQ(icon.actualSize(QSize(96, 96)), QSize(48, 48));
    const QPixmap disabled = icon.pixmap(QSize(24, 24), 1.0, QIcon::Disabled);
    EXPECT_GT(paintedPixels(disabled), 24);
    EXPECT_NEAR(maxAlpha(disabled), 97, 2);
    // A copy of the icon draws the same glyph.
    const QIcon copy = icon;
    EXPECT_EQ(copy.pixmap(QSize(24, 24)).toImage(), icon.pixmap(QSize(24, 24)).toImage());
}

// A role is the widget's look as soon as it is set, before the widget is first shown (code that
// measures text right after reads the role's font), and a later change restyles it on screen.
TEST(ThemeTextRoles, ARoleSetsSizeAndWeightThroughTheStyleSheet)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    const QString before = app->styleSheet();
    app->setStyleSheet(Theme::styleSheet());
    QWidget window;
    auto* label = new QLabel(QStringLiteral("Rp 34.350"), &window);
    Theme::setTextRole(label, Theme::TextRole::Headline);
    EXPECT_EQ(label->font().pixelSize(), 24);
    EXPECT_EQ(label->font().weight(), QFont::Bold);
    window.show();
    EXPECT_EQ(label->font().pixelSize(), 24);
    Theme::setTextRole(label, Theme::TextRole::Caption);
    EXPECT_EQ(label->font().pixelSize(), 12);
    EXPECT_EQ(label->font().weight(), QFont::Normal);
    EXPECT_EQ(Theme::font(Theme::TextRole::Caption).pixelSize(), 12);
    app->setStyleSheet(before);
}

// A badge sets its own background, then its text colour; changing the colour keeps the background.
TEST(ThemeTextRoles, ATextColourKeepsTheWidgetsOwnBackground)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    const QString before = app->styleSheet();
    app->setStyleSheet(Theme::styleSheet());
    const QColor badge(0x12, 0x34, 0x56);
    QLabel label(QStringLiteral("3"));
    label.resize(40, 20);
    label.setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;").arg(Theme::cssColor(badge)));
    Theme::setTextColor(&label, Theme::error);
    Theme::setTextColor(&label, Theme::onPrimary);
    label.ensurePolished();
    EXPECT_EQ(label.palette().color(QPalette::WindowText), Theme::onPrimary);
    EXPECT_EQ(label.grab().toImage().pixelColor(20, 1), badge);

    Theme::setTextColor(&label, QColor());
    label.ensurePolished();
    EXPECT_EQ(label.palette().color(QPalette::WindowText), Theme::onSurface);
    EXPECT_EQ(label.grab().toImage().pixelColor(20, 1), badge);
    app->setStyleSheet(before);
}

} // namespace
