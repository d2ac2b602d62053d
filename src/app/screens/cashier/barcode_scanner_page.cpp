/*
 * Shows the camera picture behind an aiming frame, hands each frame to a BarcodeDecoder, and
 * closes the page with the first code that is not empty. The CameraSource comes from the
 * constructor, else from the factory set by setSourceFactory, else from openCameraSource(). Its
 * frameReady feeds _onFrame, its errors replace the picture with a message, and stateChanged
 * refreshes the flash and switch buttons. The camera starts when the page is shown and stops on
 * hide, close, destruction or an answer. Once _answered is set, later frames and decode results do
 * nothing.
 */
#include "screens/cashier/barcode_scanner_page.h"

#include "services/devices/barcode_decoder.h"
#include "services/devices/camera_source.h"
#include "utils/build_features.h"
#include "widgets/icons.h"
#include "widgets/theme.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kFrameSide = 260;

// A function-local static, so one factory is shared by every page in the process; while it is
// empty the constructor falls back to openCameraSource().
BarcodeScannerPage::SourceFactory& sourceFactory()
{
    static BarcodeScannerPage::SourceFactory factory;
    return factory;
}

} // namespace

// The camera picture on black, cut at its edges rather than letterboxed, with the frame to aim at.
class Viewfinder : public QWidget {
public:
    using QWidget::QWidget;
    // The last camera image; while it is null only black is painted.
    QImage frame;
    bool showsFrame = true;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect area = rect();
        painter.fillRect(area, Qt::black);
        if (!frame.isNull()) {
            // Fills the widget and cuts the overflow. For example, a 640x480 frame in a 400x600
            // widget scales to 800x600 and is drawn from x = -200, losing 200 pixels on each side.
            const QSize scaled = frame.size().scaled(area.size(), Qt::KeepAspectRatioByExpanding);
            painter.drawImage(
                QRect(QPoint(area.center().x() - scaled.width() / 2, area.center().y() - scaled.height() / 2), scaled),
                frame);
        }
        // Cleared by _showMessage, so a message is never drawn under the aiming frame.
        if (!showsFrame) return;
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF aim(area.center().x() - kFrameSide / 2.0, area.center().y() - kFrameSide / 2.0, kFrameSide,
                         kFrameSide);
        QPainterPath shade;
        shade.addRect(area);
        QPainterPath window;
        window.addRoundedRect(aim, 12, 12);
        // The whole area minus the rounded window darkens everything outside the 260 x 260 square
        // and leaves the square itself clear.
        painter.fillPath(shade.subtracted(window), QColor(0, 0, 0, 110));
        painter.setPen(QPen(Theme::primaryContainer, 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(aim, 12, 12);
    }
};

void BarcodeScannerPage::setSourceFactory(SourceFactory factory)
{
    // Only pages constructed afterwards are affected; a page that already exists keeps its source.
    sourceFactory() = std::move(factory);
}

BarcodeScannerPage::BarcodeScannerPage(std::unique_ptr<CameraSource> source, QWidget* parent)
    : Page(QStringLiteral("Scan Kartu Member"), parent), _source(std::move(source))
{
    setObjectName(QStringLiteral("barcodeScannerPage"));
    // An explicit source wins, then the factory. _source must be set here, before the connects and
    // _renderActions below use it.
    if (!_source) _source = sourceFactory() ? sourceFactory()() : openCameraSource();
    _decoder = new BarcodeDecoder(this);

    _flash = addAppBarAction(QString(), QStringLiteral("Flash"));
    _flash->setObjectName(QStringLiteral("scannerFlash"));
    _switch = addAppBarAction(QString(), QStringLiteral("Ganti Kamera"));
    _switch->setObjectName(QStringLiteral("scannerSwitchCamera"));
    _switch->setIcon(Icons::icon(QStringLiteral("flip_camera_android"), Theme::onPrimary));
    // The button only asks the source; its icon changes when the source emits stateChanged and
    // _renderActions runs.
    connect(_flash, &QToolButton::clicked, this, [this] { _source->setLightOn(!_source->isLightOn()); });
    connect(_switch, &QToolButton::clicked, this, [this] { _source->switchCamera(); });

    auto* bodyLayout = new QVBoxLayout(body());
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    _viewfinder = new Viewfinder(body());
    _viewfinder->setObjectName(QStringLiteral("scannerViewfinder"));
    bodyLayout->addWidget(_viewfinder);
    // The labels sit in a layout on the viewfinder itself, so they overlay the picture: the
    // stretches centre the message, and the caption sits at the bottom above the 48-pixel margin.
    auto* layout = new QVBoxLayout(_viewfinder);
    layout->setContentsMargins(24, 24, 24, 48);
    layout->addStretch(1);
    _message = new QLabel(_viewfinder);
    _message->setObjectName(QStringLiteral("scannerMessage"));
    _message->setAlignment(Qt::AlignCenter);
    _message->setWordWrap(true);
    Theme::setTextRole(_message, Theme::TextRole::BodyLarge);
    Theme::setTextColor(_message, Theme::onMessage);
    _message->hide();
    layout->addWidget(_message);
    layout->addStretch(1);
    _caption = new QLabel(QStringLiteral("Arahkan kamera ke barcode kartu member"), _viewfinder);
    _caption->setObjectName(QStringLiteral("scannerCaption"));
    _caption->setAlignment(Qt::AlignCenter);
    Theme::setTextRole(_caption, Theme::TextRole::Body);
    Theme::setTextColor(_caption, Theme::onMessage);
    layout->addWidget(_caption);

    connect(_source.get(), &CameraSource::frameReady, this, &BarcodeScannerPage::_onFrame);
    connect(_source.get(), &CameraSource::errorOccurred, this,
            [this](const QString& error) { _showMessage(QStringLiteral("Kamera tidak dapat dibuka: ") + error); });
    connect(_source.get(), &CameraSource::stateChanged, this, &BarcodeScannerPage::_renderActions);
    connect(_decoder, &BarcodeDecoder::decoded, this, &BarcodeScannerPage::_onDecoded);
    connect(this, &Page::closed, this, [this] { _source->stop(); });

    // A build without camera scanning reports that first; only otherwise is a missing camera
    // reported.
    if (!BuildFeatures::cameraScan) _showMessage(BuildFeatures::cameraScanMissing());
    else if (!_source->isAvailable()) _showMessage(QStringLiteral("Kamera tidak ditemukan"));
    _renderActions();
}

BarcodeScannerPage::~BarcodeScannerPage()
{
    if (_source) _source->stop();
}

QString BarcodeScannerPage::message() const
{
    // Empty while no message is showing.
    return _message->isHidden() ? QString() : _message->text();
}

void BarcodeScannerPage::showEvent(QShowEvent* event)
{
    Page::showEvent(event);
    // A page that has already answered does not restart the camera when it is shown again.
    if (_source->isAvailable() && !_answered) _source->start();
}

void BarcodeScannerPage::hideEvent(QHideEvent* event)
{
    Page::hideEvent(event);
    _source->stop();
}

void BarcodeScannerPage::_renderActions()
{
    _flash->setIcon(
        Icons::icon(_source->isLightOn() ? QStringLiteral("flash_on") : QStringLiteral("flash_off"), Theme::onPrimary));
    _flash->setEnabled(_source->hasLight());
    _switch->setEnabled(_source->cameraCount() > 1);
}

void BarcodeScannerPage::_showMessage(const QString& text)
{
    _message->setText(text);
    _message->show();
    _caption->hide();
    // Drops the last picture so the message stands on plain black.
    _viewfinder->frame = QImage();
    _viewfinder->showsFrame = false;
    _viewfinder->update();
}

void BarcodeScannerPage::_onFrame(const QImage& frame)
{
    // Frames still queued after the answer are ignored.
    if (_answered) return;
    _viewfinder->frame = frame;
    _viewfinder->update();
    // While a frame is being decoded, submit refuses this one: it is still shown but never
    // decoded.
    _decoder->submit(frame);
}

void BarcodeScannerPage::_onDecoded(const QString& text)
{
    // The first code that is not empty answers; whatever the camera sees afterwards is ignored.
    if (_answered || text.isEmpty() || !isMounted()) return;
    // Set before stopping and closing, so a result that arrives later returns early at the check
    // above.
    _answered = true;
    _source->stop();
    close(text);
}
