#include "widgets/icons.h"

#include "widgets/icon_codepoints.h"

#include <QFontDatabase>
#include <QPainter>
#include <QResource>
#include <QtMath>

#include <algorithm>
#include <cstring>

// The resources live in the static UI library; naming them keeps the linker from dropping them.
static void initIconResources()
{
    Q_INIT_RESOURCE(icons);
}

UnknownIconError::UnknownIconError(const QString& name)
    : std::invalid_argument("unknown icon name: \"" + name.toStdString() + "\"")
{
}

namespace Icons {

namespace {

// The font, registered once per process. The font database is filled first: a system font of the
// same family (Debian's Material Icons package installs one, also as WOFF2, which costs a
// decompression) would otherwise take the family's place when it is filled later.
const QString& iconFamily()
{
    static const QString family = [] {
        initIconResources();
        (void)QFontDatabase::families();
        // Stored uncompressed, so the database reads the bytes where they lie instead of a copy.
        const QResource font(QStringLiteral(":/icons/MaterialIcons-Regular.ttf"));
        const QByteArray bytes = font.compressionAlgorithm() == QResource::NoCompression
            ? QByteArray::fromRawData(reinterpret_cast<const char*>(font.data()), font.size())
            : font.uncompressedData();
        const int id = QFontDatabase::addApplicationFontFromData(bytes);
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) throw std::runtime_error("the icon font could not be loaded");
        return families.first();
    }();
    return family;
}

const IconCodepoint* findCodepoint(const QString& name)
{
    const QByteArray key = name.toLatin1();
    const IconCodepoint* end = iconCodepoints + iconCodepointCount;
    const IconCodepoint* found = std::lower_bound(
        iconCodepoints, end, key, [](const IconCodepoint& entry, const QByteArray& wanted) {
            return std::strcmp(entry.name, wanted.constData()) < 0;
        });
    return found != end && key == found->name ? found : nullptr;
}

QString glyph(const QString& name)
{
    const char32_t point = codepoint(name);
    return QString::fromUcs4(&point, 1);
}

} // namespace

bool contains(const QString& name)
{
    return findCodepoint(name) != nullptr;
}

char32_t codepoint(const QString& name)
{
    const IconCodepoint* found = findCodepoint(name);
    if (!found) throw UnknownIconError(name);
    return found->point;
}

QFont font(int pixelSize)
{
    QFont result(iconFamily());
    result.setPixelSize(pixelSize);
    result.setStyleStrategy(QFont::PreferAntialias);
    return result;
}

void paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color)
{
    const QString text = glyph(name);
    painter.save();
    painter.setFont(font(qRound(qMin(rect.width(), rect.height()))));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, text);
    painter.restore();
}

QPixmap pixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio)
{
    const int device = qCeil(size * devicePixelRatio);
    QPixmap result(device, device);
    result.setDevicePixelRatio(devicePixelRatio);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paint(painter, QRectF(0, 0, size, size), name, color);
    return result;
}

QIcon icon(const QString& name, const QColor& color, int size)
{
    QIcon result;
    QColor disabled = color;
    disabled.setAlphaF(color.alphaF() * 0.38);
    for (const qreal ratio : {1.0, 2.0}) {
        result.addPixmap(pixmap(name, color, size, ratio), QIcon::Normal);
        result.addPixmap(pixmap(name, disabled, size, ratio), QIcon::Disabled);
    }
    return result;
}

} // namespace Icons
