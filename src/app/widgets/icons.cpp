#include "widgets/icons.h"

#include <QFile>
#include <QtMath>
#include <QFontDatabase>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>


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

struct IconFont {
    QString family;
    QHash<QString, char32_t> codepoints;
};

// Loaded once per process: the font into Qt's database and the name list from the font's own
// stylesheet variables ("point_of_sale": f17e,).
const IconFont& iconFont()
{
    static IconFont loaded = [] {
        initIconResources();
        IconFont result;
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/icons/MaterialIcons-Regular.ttf"));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) throw std::runtime_error("the icon font could not be loaded");
        result.family = families.first();

        QFile list(QStringLiteral(":/icons/codepoints.scss"));
        if (!list.open(QIODevice::ReadOnly)) throw std::runtime_error("the icon list could not be read");
        static const QRegularExpression entry(QStringLiteral(R"re(^\s*"([a-z0-9_]+)":\s*([0-9a-f]+),?\s*$)re"));
        for (const QByteArray& line : list.readAll().split('\n')) {
            const auto match = entry.match(QString::fromLatin1(line));
            if (match.hasMatch()) result.codepoints.insert(match.captured(1), match.captured(2).toUInt(nullptr, 16));
        }
        if (result.codepoints.isEmpty()) throw std::runtime_error("the icon list is empty");
        return result;
    }();
    return loaded;
}

QString glyph(const QString& name)
{
    const char32_t point = codepoint(name);
    return QString::fromUcs4(&point, 1);
}

} // namespace

bool contains(const QString& name)
{
    return iconFont().codepoints.contains(name);
}

char32_t codepoint(const QString& name)
{
    const auto& points = iconFont().codepoints;
    const auto found = points.constFind(name);
    if (found == points.constEnd()) throw UnknownIconError(name);
    return *found;
}

QFont font(int pixelSize)
{
    QFont result(iconFont().family);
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
