// PhotoView's rule and cache, the choice chips and the floating add button.
#include "support/await.h"
#include "support/raw_http_server.h"
#include "widgets/choice_chip_row.h"
#include "widgets/floating_action_button.h"
#include "widgets/image_picker.h"
#include "widgets/photo_view.h"

#include <QBuffer>
#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Encodes an 8 by 8 image of one solid colour as PNG bytes in memory, so the server can serve a
// real picture whose every pixel is known.
QByteArray png(Qt::GlobalColor color)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Wraps a body in a reply marked as PNG with status 200 by default. A body that is not a picture
// still goes out under that type, which the failure test relies on.
test::RawHttpServer::Reply image(QByteArray body, int status = 200)
{
    test::RawHttpServer::Reply r;
    r.status = status;
    r.contentType = "image/png";
    r.body = std::move(body);
    return r;
}

class PhotoViewTest : public ::testing::Test {
protected:
    // The remote image cache is one shared instance, so it is emptied before and after each test.
    // Otherwise a picture fetched in one test would satisfy the next one and throw off its request
    // count.
    void SetUp() override { RemoteImageCache::instance()->clear(); }
    void TearDown() override { RemoteImageCache::instance()->clear(); }

    QString address(const char* path) const
    {
        // A loopback URL at the port the test server listens on, with the given path appended.
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server.port()).arg(QLatin1String(path));
    }

    test::RawHttpServer server;
};

TEST_F(PhotoViewTest, AnAddressIsFetchedOncePerRunForEveryViewOfIt)
{
    server.setReply(image(png(Qt::red)));
    // Both views are set before either has the picture, so the second asks while the first
    // download may still be under way.
    PhotoView first, second;
    for (PhotoView* view : {&first, &second}) {
        view->resize(55, 55);
        view->setPhoto(address("/uploads/nasi.png"));
        view->show();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.isShowingPicture() && second.isShowingPicture(); }));
    // This view is made after the picture arrived and is checked with no wait, so the picture must
    // come straight from the cache.
    PhotoView later;
    later.resize(200, 120);
    later.setPhoto(address("/uploads/nasi.png"));
    EXPECT_TRUE(later.isShowingPicture());
    // The 8 by 8 red source, scaled to cover 200 by 120, makes the centre pixel red.
    EXPECT_EQ(later.grab().toImage().pixelColor(100, 60), QColor(Qt::red)); // scaled to cover
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(PhotoViewTest, AFailedDownloadShowsThePlaceholderAndIsNotRetriedAtOnce)
{
    // A body that cannot be decoded as an image, served with status 200.
    server.setReply(image("not an image"));
    PhotoView view;
    view.resize(55, 55);
    view.setPhoto(address("/uploads/broken.png"));
    view.show();
    // Waits until the one request has been made and the cache no longer reports the address as in
    // flight, so the failure is recorded before the view is checked.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return server.requests().size() == 1
               && !RemoteImageCache::instance()->isFetching(address("/uploads/broken.png"));
    }));
    // Repainting and letting 50 ms pass gives the view a chance to ask for the address again, yet
    // the request count must stay at one.
    view.repaint();
    QTest::qWait(50);
    EXPECT_FALSE(view.isShowingPicture());
    EXPECT_EQ(server.requests().size(), 1u);
}

// One case of the local-file rule: the file's base name, whether it is registered through
// rememberPickedImageFile first, and whether the view should draw it.
struct LocalCase {
    const char* name;
    bool picked;
    bool shown;
};

class PhotoLocalPath : public ::testing::TestWithParam<LocalCase> {};

// Writes a 4 by 4 blue file into a temporary directory and registers it only in the picked case.
// The view's own report and the centre pixel of a 40 by 40 grab must both match the expectation.
TEST_P(PhotoLocalPath, OnlyAFilePickedInThisRunIsRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(GetParam().name) + QStringLiteral(".png"));
    QImage pixel(4, 4, QImage::Format_RGB32);
    pixel.fill(Qt::blue);
    ASSERT_TRUE(pixel.save(path));
    if (GetParam().picked) rememberPickedImageFile(path);
    PhotoView view;
    view.resize(40, 40);
    view.setPhoto(path);
    EXPECT_EQ(view.isShowingPicture(), GetParam().shown);
    EXPECT_EQ(view.grab().toImage().pixelColor(20, 20) == QColor(Qt::blue), GetParam().shown);
}

// Each name is both the test name suffix and the file's base name, so it must stay letters, digits
// and underscores, as test names require.
INSTANTIATE_TEST_SUITE_P(Files, PhotoLocalPath,
                         ::testing::Values(LocalCase{"picked", true, true},
                                           LocalCase{"stored_by_back_end", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Neither form of network share path, an empty string nor no value at all may show a picture. One
// view is reused across all four calls.
TEST(PhotoLocalPath, AUncPathOrNothingShowsThePlaceholder)
{
    PhotoView view;
    view.resize(40, 40);
    for (const QString& photo :
         {QStringLiteral("//fileserver/share/menu.png"), QStringLiteral("\\\\fileserver\\menu.png"), QString()}) {
        view.setPhoto(photo);
        EXPECT_FALSE(view.isShowingPicture()) << photo.toStdString();
    }
    view.setPhoto(std::nullopt);
    EXPECT_FALSE(view.isShowingPicture());
}

// Clicking the chip already chosen keeps it checked and emits nothing. Clicking another chip emits
// its key once, and setting the key from code moves the check without emitting. setLabels makes
// the labels the keys, and a current value that is not among them leaves the first chip unchecked.
TEST(ChoiceChipRow, EmitsOnlyWhenTheChoiceChanges)
{
    ChoiceChipRow row;
    row.setChoices({{QStringLiteral("semua"), QStringLiteral("Semua")},
                    {QStringLiteral("habis"), QStringLiteral("Stok Habis"), QStringLiteral("chipHabis")}},
                   QStringLiteral("semua"));
    row.show();
    QSignalSpy chosen(&row, &ChoiceChipRow::chosen);
    row.chip(QStringLiteral("semua"))->click(); // the chosen chip: nothing changes
    EXPECT_EQ(chosen.count(), 0);
    EXPECT_TRUE(row.chip(QStringLiteral("semua"))->isChecked());
    // The chip is found by the third field of its choice, so that field becomes the button's
    // object name.
    row.findChild<QPushButton*>(QStringLiteral("chipHabis"))->click();
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toString(), QStringLiteral("habis"));
    EXPECT_FALSE(row.chip(QStringLiteral("semua"))->isChecked());
    row.setCurrentKey(QStringLiteral("semua"));
    EXPECT_EQ(chosen.count(), 1);
    EXPECT_TRUE(row.chip(QStringLiteral("semua"))->isChecked());
    row.setLabels({QStringLiteral("Semua"), QStringLiteral("Kopi")}, QStringLiteral("Teh"));
    EXPECT_EQ(row.keys(), (QStringList{QStringLiteral("Semua"), QStringLiteral("Kopi")}));
    EXPECT_FALSE(row.chip(QStringLiteral("Semua"))->isChecked());
}

// The button keeps a 16 pixel margin from the right and bottom edges. QRect::bottomRight() is one
// less than the far edge, hence the minus one. After the host grows and events run, the button
// must have moved with it.
TEST(FloatingActionButton, StaysInTheBottomRightCornerOfItsHost)
{
    QWidget host;
    host.resize(400, 300);
    auto* add = new FloatingActionButton(&host, QStringLiteral("Tambah Menu"));
    host.show();
    EXPECT_EQ(add->geometry().bottomRight(), QPoint(400 - 16 - 1, 300 - 16 - 1));
    host.resize(600, 500);
    QTest::qWait(10);
    EXPECT_EQ(add->geometry().bottomRight(), QPoint(600 - 16 - 1, 500 - 16 - 1));
    EXPECT_GT(add->width(), add->height()); // the extended button carries its label
}

} // namespace
