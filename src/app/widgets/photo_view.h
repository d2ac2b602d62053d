#pragma once

// Photos of records (menu items, and whatever else stores an image path on the back end).
//
// A photo text is shown by one rule: an http(s) address is downloaded through the image fetcher
// once per run and kept in memory; a file the user picked in this run is read from disk; anything
// else (a path stored by an older client, a UNC path) is never opened and shows the placeholder,
// as does a download that failed or is still on its way. The picture is scaled to cover its area.
//
// A widget:
//     auto* photo = new PhotoView(this);
//     photo->setFixedSize(55, 55);
//     photo->setPlaceholder({QStringLiteral("fastfood"), Theme::warning, orangeWash});
//     photo->setPhoto(item.imagePath);
//
// A list delegate paints the same from the shared cache and repaints when a download ends:
//     connect(RemoteImageCache::instance(), &RemoteImageCache::settled, view->viewport(),
//             [view] { view->viewport()->update(); });
//     PhotoView::paint(painter, rect, item.imagePath, placeholder, 8);

#include <QColor>
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

class QPainter;

// The downloaded images of this run, by address. Bytes are kept (they are small); pictures scaled
// for an area are kept in QPixmapCache, so a thousand thumbnails do not hold a thousand full images.
class RemoteImageCache : public QObject {
    Q_OBJECT
public:
    static RemoteImageCache* instance();

    // The picture scaled and cropped to cover `size` (in device pixels when `devicePixelRatio` > 1),
    // when it has arrived. Otherwise a null pixmap, and the download starts unless it runs already
    // or failed less than a minute ago.
    QPixmap cover(const QString& address, QSize size, qreal devicePixelRatio = 1.0);
    // Whether the address has arrived and decodes as an image.
    bool contains(const QString& address) const;
    bool isFetching(const QString& address) const { return _fetching.contains(address); }

    // Forgets everything (tests).
    void clear();

signals:
    // A download ended, whether it brought a picture or not.
    void settled(const QString& address);

private:
    explicit RemoteImageCache(QObject* parent);
    QCoro::Task<> _fetch(QString address);

    QHash<QString, QByteArray> _bytes;
    qint64 _byteTotal = 0;
    QHash<QString, std::chrono::steady_clock::time_point> _failedAt;
    QSet<QString> _fetching;
};

struct PhotoPlaceholder {
    QString iconName = QStringLiteral("image");
    QColor iconColor;  // the theme's muted text colour when invalid
    QColor background; // the theme's container colour when invalid
    QString text = {}; // a line under the icon, e.g. "Tap untuk upload foto menu"
};

class PhotoView : public QWidget {
    Q_OBJECT
public:
    explicit PhotoView(QWidget* parent = nullptr);

    // An address, a picked file's path, anything else or nothing.
    void setPhoto(const std::optional<QString>& photo);
    std::optional<QString> photo() const { return _photo; }
    void setPlaceholder(PhotoPlaceholder placeholder);
    void setCornerRadius(int radius);

    // True while the area shows a picture rather than the placeholder.
    bool isShowingPicture() const;

    // Paints `photo` by the rule above into `rect` (a delegate's thumbnail).
    static void paint(QPainter& painter, const QRect& rect, const std::optional<QString>& photo,
                      const PhotoPlaceholder& placeholder, int cornerRadius);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::optional<QString> _photo;
    QPixmap _pickedFile;  // read once when set
    QPixmap _pickedCover; // scaled for the current size
    PhotoPlaceholder _placeholder;
    int _cornerRadius = 12;
};
