/*
 * Builds ESC/POS byte streams in memory. text, row, rule and image append commands to _bytes
 * through _applyStyle, which sends only the style commands that differ from _running and then
 * records the new style. row lays cells on a 12-unit grid that _unitDot maps to dots, and places
 * each cell with an absolute ESC $. Every string first goes through encodeReceiptText, so each
 * byte is one printed character.
 */
#include "services/printing/escpos.h"

#include <QColor>

#include <algorithm>
#include <cmath>

namespace {

constexpr char ESC = 0x1B;
constexpr char GS = 0x1D;
constexpr char FS = 0x1C;
constexpr char LF = 0x0A;
// The cell widths of a row must add up to this.
constexpr int kGridUnits = 12;
// cellCapacity and right alignment count this many dots per byte, whatever the cell's width
// multiplier.
constexpr int kDotsPerChar = 12;
// Room kept free at the right end of a cell, so a right-aligned amount never touches the next cell.
constexpr int kCellEndGap = 5;
// One ESC * band: three bytes of eight vertical dots for each column.
constexpr int kBandHeight = 24;

char alignDigit(EscPosStyle::Align align)
{
    // Gives the ASCII digit for ESC a; a value outside the three cases falls back to left.
    switch (align) {
    case EscPosStyle::Align::Left: return '0';
    case EscPosStyle::Align::Center: return '1';
    case EscPosStyle::Align::Right: return '2';
    }
    return '0';
}

} // namespace

PaperLayout PaperLayout::forPaperSize(int paperSize)
{
    // 58 mm gives 32 characters × 12 dots = 384 dots; any other size gives 48 × 12 = 576.
    if (paperSize == 58) return {32, 384};
    return {48, 576};
}

QByteArray encodeReceiptText(const QString& text)
{
    QString replaced = text;
    // 0x00B4 and 0x00BB are within Latin-1 but are still replaced, along with the two characters
    // above it.
    replaced.replace(QChar(0x2019), QLatin1Char('\''))
        .replace(QChar(0x00B4), QLatin1Char('\''))
        .replace(QChar(0x00BB), QLatin1Char('"'))
        .replace(QChar(0x2022), QLatin1Char('.'));
    QByteArray bytes;
    bytes.reserve(replaced.size());
    for (qsizetype i = 0; i < replaced.size(); ++i) {
        const QChar c = replaced.at(i);
        // Code points up to 0xFF are Latin-1 and pass through as one byte each.
        if (c.unicode() <= 0xFF) {
            bytes.append(static_cast<char>(c.unicode()));
            continue;
        }
        // One mark per character the code page lacks, so a menu item named with an emoji still
        // prints; a surrogate pair (the emoji itself) is one character.
        bytes.append('?');
        // The low half is skipped so that a pair yields a single '?'; "Tea 🍵" becomes "Tea ?".
        if (c.isHighSurrogate() && i + 1 < replaced.size() && replaced.at(i + 1).isLowSurrogate()) ++i;
    }
    return bytes;
}

int EscPosBuilder::_unitDot(int unit) const
{
    // The boundary dot is rounded: on 576 dots, unit 5 is 5 × 576 / 12 = 240, and on 384 dots it
    // is 160.
    return static_cast<int>(std::lround(static_cast<double>(unit) * _layout.dotsPerLine / kGridUnits));
}

int EscPosBuilder::cellCapacity(int startUnit, int units) const
{
    // A cell after the first starts one dot before its boundary and ends one dot before the next.
    // On 80 mm, a 6-unit cell at 0 ends at 287, giving (287 − 5 − 0) / 12 = 23 bytes; the cell at
    // 6 spans 287 to 575, giving (575 − 5 − 287) / 12 = 23 bytes. The floor at zero stops a narrow
    // cell from going negative.
    const int start = startUnit == 0 ? 0 : _unitDot(startUnit) - 1;
    const int end = _unitDot(startUnit + units) - 1;
    return std::max(0, (end - kCellEndGap - start) / kDotsPerChar);
}

void EscPosBuilder::_position(int dot)
{
    // ESC $ takes the absolute dot, low byte first; for example, 287 is sent as 0x1F, 0x01.
    dot = std::max(0, dot);
    _bytes.append(ESC).append('$').append(static_cast<char>(dot & 0xFF)).append(static_cast<char>((dot >> 8) & 0xFF));
}

void EscPosBuilder::_applyStyle(const EscPosStyle& style)
{
    if (style.align != _running.align) _bytes.append(ESC).append('a').append(alignDigit(style.align));
    if (style.bold != _running.bold) _bytes.append(ESC).append('E').append(style.bold ? '\x01' : '\x00');
    if (style.width != _running.width || style.height != _running.height) {
        // GS ! packs the width minus one into the high nibble and the height minus one into the
        // low nibble; header (2, 2) gives 0x11.
        const int n = (style.width - 1) * 16 + (style.height - 1);
        _bytes.append(GS).append('!').append(static_cast<char>(n));
    }
    // _running must match what was sent, or a later call would skip a change the printer still
    // needs.
    _running = style;
    // Some printers start in Kanji mode, which would eat Latin-1 bytes in pairs.
    _bytes.append(FS).append('.');
}

void EscPosBuilder::text(const QString& text, const EscPosStyle& style)
{
    const QByteArray encoded = encodeReceiptText(text);
    // Each line resets the head to the left edge before its style, whatever a previous row left.
    _position(0);
    _applyStyle(style);
    _bytes.append(encoded).append(LF);
}

void EscPosBuilder::row(const std::vector<EscPosCell>& cells)
{
    int total = 0;
    for (const auto& cell : cells) {
        // Both checks run before any byte is appended, so a rejected row leaves the buffer
        // unchanged.
        if (cell.units < 1) throw std::invalid_argument("Lebar kolom tidak valid");
        total += cell.units;
    }
    if (total != kGridUnits) throw std::invalid_argument("Jumlah lebar kolom harus 12");

    std::vector<QByteArray> remaining;
    remaining.reserve(cells.size());
    for (const auto& cell : cells) remaining.push_back(encodeReceiptText(cell.text));

    bool first = true;
    // first forces one line even when every cell is empty; after that, lines continue while any
    // cell has bytes left, and cells already emptied print nothing.
    while (first || std::any_of(remaining.begin(), remaining.end(), [](const QByteArray& r) { return !r.isEmpty(); })) {
        first = false;
        int unit = 0;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const auto& cell = cells[i];
            const int capacity = cellCapacity(unit, cell.units);
            // For example, 30 bytes in a 23-byte cell print 23 now and 7 on the next line.
            const QByteArray part = remaining[i].left(capacity);
            remaining[i] = remaining[i].mid(part.size());
            const int start = unit == 0 ? 0 : _unitDot(unit) - 1;
            const int end = _unitDot(unit + cell.units) - 1;
            // A right-aligned part ends kCellEndGap dots before the cell's end: 5 bytes in the
            // second 80 mm cell start at 575 − 5 − 60 = 510.
            if (cell.style.align == EscPosStyle::Align::Right)
                _position(end - kCellEndGap - static_cast<int>(part.size()) * kDotsPerChar);
            else _position(start);
            _applyStyle(cell.style);
            _bytes.append(part);
            unit += cell.units;
        }
        _bytes.append(LF);
    }
}

void EscPosBuilder::rule()
{
    text(QString(_layout.charsPerLine, QLatin1Char('-')), EscPosStyle::plainLeft());
}

void EscPosBuilder::feed(int lines)
{
    _bytes.append(ESC).append('d').append(static_cast<char>(lines));
}

void EscPosBuilder::image(const QImage& source)
{
    QImage image(source.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // Paint over white so transparent pixels read as paper, never as ink.
        QImage argb = source.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < argb.height(); ++y) {
            const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
            auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < argb.width(); ++x) {
                // Each channel becomes (c·a + 255·(255 − a)) / 255, so a = 0 gives 255 and a = 255
                // keeps c.
                const int a = qAlpha(in[x]);
                auto blend = [a](int c) { return (c * a + 255 * (255 - a)) / 255; };
                out[x] = qRgb(blend(qRed(in[x])), blend(qGreen(in[x])), blend(qBlue(in[x])));
            }
        }
    }

    // Only the alignment changes; the current bold and size stay as they are.
    EscPosStyle centred = _running;
    centred.align = EscPosStyle::Align::Center;
    _applyStyle(centred);
    // ESC 3 0 sets the line spacing to zero so that consecutive bands touch; ESC 2 at the end
    // restores the default spacing.
    _bytes.append(ESC).append('3').append('\x00');

    const int width = image.width();
    for (int top = 0; top < image.height(); top += kBandHeight) {
        // ESC * 33 selects 24-dot double density, followed by the width in dots, low byte first.
        _bytes.append(ESC)
            .append('*')
            .append('\x21')
            .append(static_cast<char>(width & 0xFF))
            .append(static_cast<char>((width >> 8) & 0xFF));
        for (int x = 0; x < width; ++x) {
            // Each column sends three bytes, top to bottom, with the most significant bit as the
            // topmost dot; rows below the image stay blank in the last band.
            for (int slice = 0; slice < 3; ++slice) {
                unsigned char byte = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    const int y = top + slice * 8 + bit;
                    // Mid grey at exactly 128 stays paper.
                    if (y < image.height() && qGray(image.pixel(x, y)) < 128)
                        byte |= static_cast<unsigned char>(0x80 >> bit);
                }
                _bytes.append(static_cast<char>(byte));
            }
        }
        _bytes.append(LF);
    }
    _bytes.append(ESC).append('2');
}

void EscPosBuilder::cut()
{
    // Five line feeds come before GS V '0', the full cut.
    _bytes.append(QByteArray(5, LF));
    _bytes.append(GS).append('V').append('0');
}
