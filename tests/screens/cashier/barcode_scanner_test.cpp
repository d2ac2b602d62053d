// Reading member cards from camera frames: the decoder on generated QR images, the camera page with
// a fake camera, and the machine's own cameras (none here).
#include "modules/camera/qt_camera_source.h"
#include "services/devices/barcode_decoder.h"
#include "screens/cashier/barcode_scanner_page.h"
#include "services/devices/camera_source.h"
#include "support/fake_camera_source.h"
#include "support/module_guard.h"
#include "support/qr_image.h"
#include "widgets/page_stack.h"

#include <QLabel>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using test::qrImage;

// The card held at an angle, smaller, on a grey table, with sensor noise.
QImage asTheCameraSeesIt(const QImage& card)
{
    // The card's centre lands at (1056, 486) in the 1920×1080 frame, and the later rotate and
    // scale turn and shrink the card about that point.
    QImage scene(1920, 1080, QImage::Format_RGB32);
    scene.fill(QColor(120, 120, 120));
    QPainter painter(&scene);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(scene.width() * 0.55, scene.height() * 0.45);
    painter.rotate(17);
    painter.scale(0.7, 0.7);
    // Drawing from minus half the card's size puts the card's centre on the translated origin, so
    // the 17° turn spins the card about its own middle rather than its corner.
    painter.drawImage(QPointF(-card.width() / 2.0, -card.height() / 2.0), card);
    painter.end();
    // The fixed seed gives the same noise on every run, so a frame that fails to decode fails the
    // same way each time.
    QRandomGenerator random(42);
    for (int y = 0; y < scene.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(scene.scanLine(y));
        for (int x = 0; x < scene.width(); ++x) {
            // bounded(41) yields 0 to 40, so the noise runs from −20 to +20; the clamp keeps a
            // pixel at 10 from going to −10 and one at 250 from passing 255, and the frame ends up
            // grey only.
            const int noise = int(random.bounded(41)) - 20;
            const int v = std::clamp(qGray(row[x]) + noise, 0, 255);
            row[x] = qRgb(v, v, v);
        }
    }
    return scene;
}

// The decoder returns the text exactly as encoded, with no trimming, and nullopt both for a
// readable image without a code and for a null image.
TEST(BarcodeDecoder, ReadsTheCardsTextAsItIs)
{
    EXPECT_EQ(BarcodeDecoder::decode(qrImage(QStringLiteral("08123456789"))), QStringLiteral("08123456789"));
    // The leading and trailing spaces survive decoding, so any trimming of a member number has to
    // happen after the decoder.
    EXPECT_EQ(BarcodeDecoder::decode(qrImage(QStringLiteral(" 0812 "))), QStringLiteral(" 0812 "));
    EXPECT_EQ(BarcodeDecoder::decode(asTheCameraSeesIt(qrImage(QStringLiteral("08123456789")))),
              QStringLiteral("08123456789"));
    QImage blank(640, 480, QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_EQ(BarcodeDecoder::decode(blank), std::nullopt);
    EXPECT_EQ(BarcodeDecoder::decode(QImage()), std::nullopt);
}

class ScannerPageTest : public ::testing::Test {
protected:
    // A plain "Kasir" page goes in first, so the scanner page each test pushes is never the bottom
    // page of the stack.
    void SetUp() override
    {
        window = std::make_unique<PageStack>();
        window->resize(480, 800);
        window->show();
        window->clearAndPush(new Page(QStringLiteral("Kasir")));
    }

    // Pushes the page and records what it answers.
    BarcodeScannerPage* open(std::unique_ptr<test::FakeCameraSource> camera)
    {
        // The raw pointer is taken before the camera is moved into the page; it stays usable only
        // while the page that now holds the camera is alive.
        fake = camera.get();
        auto* page = new BarcodeScannerPage(std::move(camera));
        // The page is the connection's context, so the lambda is dropped with the page; each close
        // is counted, so a second answer shows up as closes above one.
        QObject::connect(page, &Page::closed, page, [this](const QVariant& result) {
            closed = true;
            ++closes;
            answer = result;
            // The camera state is read inside the handler, so it reflects whether the page stopped
            // the camera before it emitted closed.
            cameraRunningAtClose = fake->running;
        });
        window->push(page);
        return page;
    }

    std::unique_ptr<PageStack> window;
    test::FakeCameraSource* fake = nullptr;
    bool closed = false;
    int closes = 0;
    // Starts true, so a test that expects a stopped camera fails unless the close handler actually
    // ran and recorded false.
    bool cameraRunningAtClose = true;
    QVariant answer;
};

TEST_F(ScannerPageTest, TheFirstCodeAnswersAndLaterFramesAreIgnored)
{
    auto* page = open(std::make_unique<test::FakeCameraSource>());
    // A default fake has no light and one camera, so once it is running both the flash and the
    // switch buttons must be disabled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake->running; }));
    EXPECT_FALSE(page->findChild<QToolButton*>(QStringLiteral("scannerFlash"))->isEnabled()) << "no light";
    EXPECT_FALSE(page->findChild<QToolButton*>(QStringLiteral("scannerSwitchCamera"))->isEnabled()) << "one camera";

    QImage blank(640, 480, QImage::Format_RGB32);
    blank.fill(Qt::white);
    fake->feed(blank);
    // One frame is decoded at a time: the next is fed once the blank one has been read.
    auto* decoder = page->findChild<BarcodeDecoder*>();
    ASSERT_NE(decoder, nullptr);
    // The wait allows up to 20 s, because decoding a full frame can take a while on a slow
    // machine.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !decoder->isBusy(); }, 20000));
    // The short wait lets a closed signal queued just as the decoder finished be delivered before
    // the check.
    QTest::qWait(20);
    EXPECT_FALSE(closed) << "a frame without a code answers nothing";

    // A second card shown while the first is read is not what answers.
    fake->feed(qrImage(QStringLiteral("08123456789")));
    fake->feed(qrImage(QStringLiteral("0899")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 20000));
    // The extra 50 ms gives a late result for the second card time to fire a second close, so
    // closes == 1 really shows that it was ignored.
    QTest::qWait(50);
    EXPECT_EQ(answer.toString(), QStringLiteral("08123456789"));
    EXPECT_EQ(closes, 1);
    // The page must have stopped the camera by the time it answers, not after.
    EXPECT_FALSE(cameraRunningAtClose);
}

TEST_F(ScannerPageTest, LightAndCameraSwitchWhenTheCameraHasThem)
{
    auto camera = std::make_unique<test::FakeCameraSource>();
    camera->light = true;
    camera->cameras = 2;
    auto* page = open(std::move(camera));
    auto* flash = page->findChild<QToolButton*>(QStringLiteral("scannerFlash"));
    auto* flip = page->findChild<QToolButton*>(QStringLiteral("scannerSwitchCamera"));
    ASSERT_TRUE(flash->isEnabled());
    // Both clicks act at once, with no event-loop wait, so the fake's light flag and switch count
    // can be read right after.
    flash->click();
    EXPECT_TRUE(fake->lightOn);
    flip->click();
    EXPECT_EQ(fake->switches, 1);
}

TEST_F(ScannerPageTest, WithoutACameraItSaysSoAndBackAnswersNothing)
{
    auto camera = std::make_unique<test::FakeCameraSource>();
    camera->available = false;
    auto* page = open(std::move(camera));
    // With the camera reported unavailable, the message is already set when push returns.
    EXPECT_EQ(page->message(), QStringLiteral("Kamera tidak ditemukan"));
    page->findChild<QToolButton*>(QStringLiteral("backButton"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }));
    // Leaving by back answers an invalid QVariant, unlike a decoded code, which answers a string.
    EXPECT_FALSE(answer.isValid());
}

TEST_F(ScannerPageTest, ACameraThatCannotBeOpenedShowsWhy)
{
    auto* page = open(std::make_unique<test::FakeCameraSource>());
    // The camera's reason is appended after the fixed prefix and a colon.
    fake->fail(QStringLiteral("akses ditolak"));
    EXPECT_EQ(page->message(), QStringLiteral("Kamera tidak dapat dibuka: akses ditolak"));
}

TEST_F(ScannerPageTest, TheMachinesCamerasReportNoneCleanly)
{
    QtCameraSource cameras;
    // The test covers only the no-camera path of the real source, so it skips on a machine that
    // has one.
    if (cameras.isAvailable()) GTEST_SKIP() << "this machine has a camera";
    EXPECT_EQ(cameras.cameraCount(), 0);
    // Built without an argument, the page creates its own camera source.
    auto* page = new BarcodeScannerPage();
    window->push(page);
    EXPECT_EQ(page->message(), QStringLiteral("Kamera tidak ditemukan"));
    EXPECT_FALSE(page->findChild<QToolButton*>(QStringLiteral("scannerFlash"))->isEnabled());
}

TEST_F(ScannerPageTest, WithoutTheCameraModuleThePageSaysThereIsNoCamera)
{
    // For this scope, the guard removes the camera module and its factory symbol, so the page gets
    // no camera source and must fall back to the same no-camera message.
    test::WithoutModule noCamera(cameraModule, cameraSourceFactorySymbol);
    auto* page = new BarcodeScannerPage();
    window->push(page);
    EXPECT_EQ(page->message(), QStringLiteral("Kamera tidak ditemukan"));
    EXPECT_FALSE(page->findChild<QToolButton*>(QStringLiteral("scannerFlash"))->isEnabled());
}

} // namespace
