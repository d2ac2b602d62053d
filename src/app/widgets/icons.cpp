#include "widgets/icons.h"

#include "widgets/icon_codepoints.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QIconEngine>
#include <QPainter>
#include <QRawFont>
#include <QResource>
#include <QStyle>
#include <QStyleOption>
#include <QtMath>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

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

// The font's bytes, where the resources hold them: stored uncompressed, so nothing is copied.
QByteArray iconFontData()
{
    initIconResources();
    const QResource font(QStringLiteral(":/icons/MaterialIcons-Regular.ttf"));
    return font.compressionAlgorithm() == QResource::NoCompression
               ? QByteArray::fromRawData(reinterpret_cast<const char*>(font.data()), font.size())
               : font.uncompressedData();
}

// The font, registered once per process for font(). The font database is filled first: a system
// font of the same family (Debian's Material Icons package installs one, also as WOFF2, which
// costs a decompression) would otherwise take the family's place when it is filled later.
const QString& iconFamily()
{
    static const QString family = [] {
        (void)QFontDatabase::families();
        const int id = QFontDatabase::addApplicationFontFromData(iconFontData());
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) throw std::runtime_error("the icon font could not be loaded");
        return families.first();
    }();
    return family;
}

// The font at a pixel size, read straight from its bytes. Icons are drawn from it as glyphs, not
// as text: without the font database, which would make the first icon of a start pay for the
// font's registration (its character map read glyph by glyph) and each new size for a font
// match, and without laying out a one-letter text. The pixels are those of the text drawn in
// font(). Kept for the process's life: freed after the application, a font would outlive
// FreeType.
const QRawFont& rawIconFont(int pixelSize)
{
    static auto* const sizes = new std::map<int, QRawFont>;
    if (const auto found = sizes->find(pixelSize); found != sizes->end()) return found->second;
    static const QRawFont* const base = [] {
        auto* font = new QRawFont(iconFontData(), 24);
        if (!font->isValid()) throw std::runtime_error("the icon font could not be loaded");
        return font;
    }();
    QRawFont sized = *base;
    sized.setPixelSize(pixelSize);
    return sizes->emplace(pixelSize, std::move(sized)).first->second;
}

const IconCodepoint* findCodepoint(const QString& name)
{
    const QByteArray key = name.toLatin1();
    const IconCodepoint* end = iconCodepoints + iconCodepointCount;
    const IconCodepoint* found = std::lower_bound(iconCodepoints, end, key,
                                                  [](const IconCodepoint& entry, const QByteArray& wanted) {
                                                      return std::strcmp(entry.name, wanted.constData()) < 0;
                                                  });
    return found != end && key == found->name ? found : nullptr;
}

QString glyph(const QString& name)
{
    const char32_t point = codepoint(name);
    return QString::fromUcs4(&point, 1);
}

// Centred as text aligned to the centre of `rect` is: across by its advance, down by its line.
void paintGlyph(QPainter& painter, const QRectF& rect, const QString& glyph, const QColor& color)
{
    const QRawFont& font = rawIconFont(qRound(qMin(rect.width(), rect.height())));
    const QList<quint32> indexes = font.glyphIndexesForString(glyph);
    if (indexes.isEmpty()) return;
    const qreal advance = font.advancesForGlyphIndexes(indexes).value(0).x();
    QGlyphRun run;
    run.setRawFont(font);
    run.setGlyphIndexes(indexes);
    run.setPositions({QPointF(0, 0)});
    const QPointF baseline(rect.x() + (rect.width() - advance) / 2,
                           rect.y() + (rect.height() - font.ascent() - font.descent()) / 2 + font.ascent());
    painter.save();
    painter.setPen(color);
    painter.drawGlyphRun(baseline, run);
    painter.restore();
}

QPixmap drawnGlyph(const QString& glyph, const QColor& color, int size, qreal devicePixelRatio)
{
    const int device = qCeil(size * devicePixelRatio);
    QPixmap result(device, device);
    result.setDevicePixelRatio(devicePixelRatio);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintGlyph(painter, QRectF(0, 0, size, size), glyph, color);
    return result;
}

// An icon that draws its glyph when a look is first asked for and keeps what it drew. A screen
// pays only for the looks it shows: most icons are never shown disabled, and a screen at one
// density never needs the other. Sizes follow the icon as if it held its glyph drawn at its size
// and at twice that: it is never drawn larger than twice its size, and a smaller request gets the
// glyph drawn sharp at that size rather than a larger drawing scaled down.
class GlyphIconEngine final : public QIconEngine {
public:
    GlyphIconEngine(char32_t point, const QColor& color, int size)
        : _glyph(QString::fromUcs4(&point, 1)), _color(color), _size(size)
    {
    }

    QIconEngine* clone() const override { return new GlyphIconEngine(*this); }
    QString key() const override { return QStringLiteral("TaveloGlyph"); }
    bool isNull() override { return _size <= 0; }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min({size.width(), size.height(), 2 * _size});
        return side > 0 ? QSize(side, side) : QSize();
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return {QSize(_size, _size), QSize(2 * _size, 2 * _size)};
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        const QSize actual = actualSize(size, mode, state);
        if (actual.isEmpty()) return QPixmap();
        for (const Drawn& drawn : _drawn)
            if (drawn.side == actual.width() && drawn.mode == mode) return drawn.pixmap;
        QPixmap drawn = mode == QIcon::Disabled ? _draw(actual.width(), _disabledColor())
                                                : _draw(actual.width(), _color);
        if (mode == QIcon::Active || mode == QIcon::Selected) drawn = _styled(mode, drawn);
        if (_drawn.size() == maxKept) _drawn.erase(_drawn.begin());
        _drawn.push_back({actual.width(), mode, drawn});
        return drawn;
    }

    // Sizes arrive in device pixels; the caller sets the ratio on what comes back.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal) override
    {
        return pixmap(size, mode, state);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        QPixmap drawn = pixmap(rect.size() * ratio, mode, state);
        drawn.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, drawn);
    }

private:
    struct Drawn {
        int side;
        QIcon::Mode mode;
        QPixmap pixmap;
    };
    static constexpr std::size_t maxKept = 8;

    QColor _disabledColor() const
    {
        QColor disabled = _color;
        disabled.setAlphaF(_color.alphaF() * 0.38);
        return disabled;
    }

    QPixmap _draw(int side, const QColor& color) const { return drawnGlyph(_glyph, color, side, 1.0); }

    // Hovered and selected looks come from the style, as they do for any drawn icon.
    static QPixmap _styled(QIcon::Mode mode, const QPixmap& normal)
    {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return normal;
        QStyleOption option;
        option.palette = QGuiApplication::palette();
        return QApplication::style()->generatedIconPixmap(mode, normal, &option);
    }

    QString _glyph;
    QColor _color;
    int _size;
    std::vector<Drawn> _drawn;
};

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
    paintGlyph(painter, rect, glyph(name), color);
}

QPixmap pixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio)
{
    return drawnGlyph(glyph(name), color, size, devicePixelRatio);
}

QIcon icon(const QString& name, const QColor& color, int size)
{
    return QIcon(new GlyphIconEngine(codepoint(name), color, size));
}

} // namespace Icons
