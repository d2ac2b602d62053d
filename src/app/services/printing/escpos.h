#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <vector>

// ESC/POS command builder for the receipt printer: Font A grid of 12 dots per character, the
// 12-unit column grid for rows, and a running style so that only changed style commands are sent.
// Everything is assembled in memory; the caller hands the finished bytes to the link in one write.

struct PaperLayout {
    int charsPerLine;
    int dotsPerLine;

    // 58 mm paper; any other width prints on the 80 mm layout.
    static PaperLayout forPaperSize(int paperSize);
};

struct EscPosStyle {
    enum class Align { Left, Center, Right };
    Align align = Align::Left;
    bool bold = false;
    int height = 1;
    int width = 1;

    bool operator==(const EscPosStyle&) const = default;

    static EscPosStyle plainLeft() { return {}; }
    static EscPosStyle plainCenter() { return {Align::Center, false, 1, 1}; }
    static EscPosStyle boldLeft() { return {Align::Left, true, 1, 1}; }
    static EscPosStyle boldCenter() { return {Align::Center, true, 1, 1}; }
    static EscPosStyle boldRight() { return {Align::Right, true, 1, 1}; }
    static EscPosStyle header() { return {Align::Center, true, 2, 2}; }
    static EscPosStyle status() { return {Align::Center, true, 1, 2}; }
};

struct EscPosCell {
    QString text;
    int units = 6; // of the 12-unit grid
    EscPosStyle style;
};

// Latin-1 bytes of a receipt text after the typographic replacements the printer cannot show;
// each character outside ISO 8859-1 (an emoji, a non-Latin script) becomes one "?".
QByteArray encodeReceiptText(const QString& text);

class EscPosBuilder {
public:
    explicit EscPosBuilder(PaperLayout layout) : _layout(layout) {}

    const PaperLayout& layout() const { return _layout; }
    const QByteArray& bytes() const { return _bytes; }

    // One line across the full width; the printer wraps what does not fit.
    void text(const QString& text, const EscPosStyle& style = {});
    // Cells of the 12-unit grid; a text longer than its cell continues in rows of its own below.
    void row(const std::vector<EscPosCell>& cells);
    // "-" across the width in plain left style.
    void rule();
    void feed(int lines);
    // Centred bit image in 24-dot bands; dark pixels (grey below 128) print, transparency is paper.
    void image(const QImage& image);
    void cut();

    // Bytes one cell can hold, for a cell of `units` starting at grid unit `startUnit`.
    int cellCapacity(int startUnit, int units) const;

private:
    int _unitDot(int unit) const;
    void _position(int dot);
    void _applyStyle(const EscPosStyle& style);

    PaperLayout _layout;
    EscPosStyle _running;
    QByteArray _bytes;
};
