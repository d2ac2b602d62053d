/*
 * Shows record photos from a text that is an http(s) address, a file picked in this run, or
 * anything else. A process-wide cache downloads each remote address in a coroutine and keeps only
 * bytes that decode as an image. It emits `settled` when each download ends, whether it stored
 * anything or not. Scaled and cropped copies live in QPixmapCache, keyed by address and pixel
 * size. The widget scales a picked file itself; everything else goes through the static `paint`,
 * which asks the cache and draws the placeholder while there is no picture.
 */
#include "widgets/photo_view.h"

#include "services/image_fetcher.h"
#include "widgets/icons.h"
#include "widgets/image_picker.h"
#include "widgets/theme.h"

#include <QDebug>
#include <QFontMetricsF>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QPointer>

namespace {

using namespace std::chrono_literals;

// Compressed bytes of this run's downloads; beyond this the oldest are no longer kept.
constexpr qint64 kMaxCachedBytes = 64 * 1024 * 1024;
// After a failed download, `cover` starts no new fetch for this long; a paint 30 s after the
// failure gets a null pixmap and starts nothing.
constexpr auto kRetryAfter = 60s;

// Scales until both sides are at least `size`, then crops the middle. For example, a 400x200 image
// for 100x100 is scaled to 200x100 and cropped from x 50, y 0. Returns a null pixmap for a null
// image or an empty size.
QPixmap scaledToCover(const QImage& image, QSize size)
{
    if (image.isNull() || size.isEmpty()) return {};
    const QImage scaled = image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QRect crop(QPoint((scaled.width() - size.width()) / 2, (scaled.height() - size.height()) / 2), size);
    return QPixmap::fromImage(scaled.copy(crop));
}

// The pixel size is part of the key, so one address painted at 55x55 with ratio 1 and with ratio 2
// gets two entries, 55x55 and 110x110.
QString pixmapKey(const QString& address, QSize size)
{
    return QStringLiteral("photo:%1x%2:").arg(size.width()).arg(size.height()) + address;
}

// The icon alone takes half the shorter side; with text it takes 0.3 of it. The icon, an 8 px gap
// and one text line are then centred as a block. For a 100x100 rect with a 16 px text line, the
// icon is 30 and its top is 50 - (30+8+16)/2 = 23, so the text starts at 61.
void paintPlaceholder(QPainter& painter, const QRectF& rect, const PhotoPlaceholder& placeholder)
{
    painter.fillRect(rect, placeholder.background.isValid() ? placeholder.background : Theme::surfaceContainer);
    const QColor ink = placeholder.iconColor.isValid() ? placeholder.iconColor : Theme::onSurfaceVariant;
    const qreal iconSize = std::min(rect.width(), rect.height()) * (placeholder.text.isEmpty() ? 0.5 : 0.3);
    if (placeholder.text.isEmpty()) {
        Icons::paint(painter, QRectF(rect.center() - QPointF(iconSize / 2, iconSize / 2), QSizeF(iconSize, iconSize)),
                     placeholder.iconName, ink);
        return;
    }
    const QFont font = Theme::font(Theme::TextRole::Label);
    const qreal textHeight = QFontMetricsF(font).height();
    const qreal top = rect.center().y() - (iconSize + 8 + textHeight) / 2;
    Icons::paint(painter, QRectF(rect.center().x() - iconSize / 2, top, iconSize, iconSize), placeholder.iconName, ink);
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QRectF(rect.left(), top + iconSize + 8, rect.width(), textHeight), Qt::AlignCenter,
                     placeholder.text);
}

} // namespace

// Private; only `instance` creates it.
RemoteImageCache::RemoteImageCache(QObject* parent) : QObject(parent) {}

RemoteImageCache* RemoteImageCache::instance()
{
    static QPointer<RemoteImageCache> cache;
    // Parented to the application so it is destroyed with it; the QPointer turns null then, and a
    // later call makes a new cache.
    if (!cache) cache = new RemoteImageCache(QCoreApplication::instance());
    return cache;
}

bool RemoteImageCache::contains(const QString& address) const
{
    return _bytes.contains(address);
}

// On a miss, the download is started unless the address is resting after a failure, is already
// being fetched, or is not remote; the call still returns a null pixmap. On a hit, the bytes are
// decoded only when QPixmapCache has no entry for this pixel size.
QPixmap RemoteImageCache::cover(const QString& address, QSize size, qreal devicePixelRatio)
{
    const auto bytes = _bytes.constFind(address);
    if (bytes == _bytes.cend()) {
        const auto failed = _failedAt.constFind(address);
        const bool resting = failed != _failedAt.cend() && std::chrono::steady_clock::now() - *failed < kRetryAfter;
        // The task is not awaited; `_fetch` marks the address as fetching in its first statement,
        // so repaints while it runs start no second download.
        if (!resting && !_fetching.contains(address) && isRemoteImageAddress(address)) _fetch(address);
        return {};
    }
    // The logical size is multiplied by the device pixel ratio, e.g. 55x55 at ratio 2 gives a
    // 110x110 pixmap.
    const QSize pixels = size * devicePixelRatio;
    const QString key = pixmapKey(address, pixels);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = scaledToCover(QImage::fromData(*bytes), pixels);
        QPixmapCache::insert(key, pixmap);
    }
    // The ratio is set on the returned copy, so a painter draws it at the logical size.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

// Downloads in flight are not cancelled: `_fetching` is left alone, and they still store and
// settle when they end.
void RemoteImageCache::clear()
{
    _bytes.clear();
    _byteTotal = 0;
    _failedAt.clear();
    QPixmapCache::clear();
}

QCoro::Task<> RemoteImageCache::_fetch(QString address)
{
    _fetching.insert(address);
    // The await can outlive the cache; `self` turns null if the cache is destroyed meanwhile, and
    // then nothing is touched.
    QPointer self(this);
    bool stored = false;
    try {
        QByteArray bytes = co_await fetchImageBytes(address);
        if (!self) co_return;
        // Only what decodes is kept: a page of HTML from a misconfigured server stays a failure.
        if (!QImage::fromData(bytes).isNull()) {
            // When the new bytes would pass the budget, the whole store is emptied first. For
            // example, with 60 MiB held and 5 MiB arriving, 65 > 64, so the total restarts at 5
            // MiB.
            if (_byteTotal + bytes.size() > kMaxCachedBytes) {
                _bytes.clear();
                _byteTotal = 0;
            }
            _byteTotal += bytes.size();
            _bytes.insert(address, std::move(bytes));
            stored = true;
        }
    } catch (const std::exception& e) {
        qDebug().noquote() << "Foto tidak dimuat:" << e.what();
    }
    // This is reached after a caught exception as well, so the cache is checked again before its
    // state is touched.
    if (!self) co_return;
    _fetching.remove(address);
    // Success drops any earlier failure time; any other outcome records now, which starts the rest
    // period read by `cover`.
    if (stored) _failedAt.remove(address);
    else _failedAt.insert(address, std::chrono::steady_clock::now());
    // Emitted on failure too, so views repaint and settle on the placeholder.
    emit settled(address);
}

// ---------------------------------------------------------------------------------------------

PhotoView::PhotoView(QWidget* parent) : QWidget(parent)
{
    // With `this` as the context, the connection ends with the widget; only a download of the
    // current photo repaints it.
    connect(RemoteImageCache::instance(), &RemoteImageCache::settled, this, [this](const QString& address) {
        if (_photo && *_photo == address) update();
    });
}

// A picked file is read from disk once here. Remote addresses are not fetched here but by the
// first paint. The old cover is dropped so `paintEvent` rescales it.
void PhotoView::setPhoto(const std::optional<QString>& photo)
{
    _photo = photo;
    _pickedFile = QPixmap();
    _pickedCover = QPixmap();
    if (photo && isPickedImageFile(*photo)) _pickedFile.load(*photo);
    update();
}

void PhotoView::setPlaceholder(PhotoPlaceholder placeholder)
{
    _placeholder = std::move(placeholder);
    update();
}

void PhotoView::setCornerRadius(int radius)
{
    _cornerRadius = radius;
    update();
}

// `contains` is checked first, so this query never starts a download. The cover is asked at
// logical size with ratio 1; with bytes stored, it is null only when the widget's size is empty.
bool PhotoView::isShowingPicture() const
{
    if (!_photo) return false;
    if (!_pickedFile.isNull()) return true;
    return isRemoteImageAddress(*_photo) && RemoteImageCache::instance()->contains(*_photo)
           && !RemoteImageCache::instance()->cover(*_photo, size()).isNull();
}

// Looks up only remote addresses: a picked file's path or any other text paints the placeholder
// here. The widget draws picked files in its own `paintEvent`. The painter state is saved and
// restored, so the clip and render hint do not leak into a delegate's painting.
void PhotoView::paint(QPainter& painter, const QRect& rect, const std::optional<QString>& photo,
                      const PhotoPlaceholder& placeholder, int cornerRadius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect), cornerRadius, cornerRadius);
    painter.setClipPath(clip);
    QPixmap picture;
    if (photo && isRemoteImageAddress(*photo)) {
        // Matches the pixmap to the device's physical pixels; a painter without a device uses 1.
        const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        picture = RemoteImageCache::instance()->cover(*photo, rect.size(), ratio);
    }
    if (picture.isNull()) paintPlaceholder(painter, rect, placeholder);
    else painter.drawPixmap(rect.topLeft(), picture);
    painter.restore();
}

// Picked files are drawn here from `_pickedCover`. It is rebuilt whenever size × ratio changes,
// for example on a resize or on moving to a screen with another ratio.
void PhotoView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (_pickedFile.isNull()) {
        paint(painter, rect(), _photo, _placeholder, _cornerRadius);
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), _cornerRadius, _cornerRadius);
    painter.setClipPath(clip);
    const qreal ratio = devicePixelRatioF();
    if (_pickedCover.size() != size() * ratio) {
        _pickedCover = scaledToCover(_pickedFile.toImage(), size() * ratio);
        _pickedCover.setDevicePixelRatio(ratio);
    }
    painter.drawPixmap(0, 0, _pickedCover);
}

void PhotoView::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    // Clicked only for a left-button release inside the widget, so a press dragged out and
    // released outside emits nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}
