// The logo widget against the label it replaced on the sign-in screen.
#include "widgets/app_logo.h"

#include <QImage>
#include <QImageReader>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

// The logo is decoded by libpng directly, not through Qt's reader: both resources must come out as
// the very pixels Qt's own PNG reader gives, the 200 px one as appLogo() and the 100 px one as the
// widget draws it at single density.
QImage readByQt(const char* resource)
{
    QImageReader reader(QString::fromLatin1(resource), "png");
    QImage image = reader.read();
    EXPECT_FALSE(image.isNull()) << resource << ": " << reader.errorString().toStdString();
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

TEST(AppLogoTest, DecodesTheResourcesAsQtsReaderDoes)
{
    EXPECT_EQ(appLogo().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), readByQt(":/logo.png"));

    ASSERT_EQ(QLabel().devicePixelRatioF(), 1.0);
    QLabel label;
    label.setPixmap(QPixmap::fromImage(readByQt(":/logo_100.png")));
    label.setAlignment(Qt::AlignCenter);
    label.resize(120, 110);
    AppLogo logo(100);
    logo.resize(label.size());
    EXPECT_EQ(logo.grab().toImage(), label.grab().toImage());
}

// At single density the logo comes from its own 100 px resource. It must look exactly as the
// 200 px drawing did when a label scaled it down while painting: a redrawn logo.png or
// logo_200.png without a new logo_100.png fails here.
TEST(AppLogoTest, SingleDensityMatchesTheLargerDrawingScaledDown)
{
    ASSERT_EQ(QLabel().devicePixelRatioF(), 1.0);
    QLabel label;
    QPixmap larger = appLogo();
    ASSERT_EQ(larger.height(), 200);
    larger.setDevicePixelRatio(2.0);
    label.setPixmap(larger);
    label.setAlignment(Qt::AlignCenter);
    label.resize(140, 120);

    AppLogo logo(100);
    logo.resize(label.size());
    EXPECT_EQ(logo.sizeHint(), QSize(100, 100));

    const QImage expected = label.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage drawn = logo.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(drawn.size(), expected.size());
    EXPECT_TRUE(drawn == expected);
    // Not an empty widget twice: the logo's centre is drawn.
    EXPECT_GT(qAlpha(drawn.pixel(70, 60)), 0);
}

} // namespace
