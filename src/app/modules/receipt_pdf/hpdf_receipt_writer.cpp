// The receipt_pdf module: the PDF receipt written with libharu.
#include "services/printing/receipt_pdf.h"

#include <QImage>

#include <hpdf.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// All lengths are in PDF points.
constexpr double kMargin = 14;
constexpr double kLineFactor = 1.2; // line height per point of font size
constexpr double kRowPadding = 1.5;
constexpr double kRuleSpace = 4; // clear space above and below a dashed rule
constexpr double kLogoBox = 40;
constexpr double kModifierIndent = 6;

struct Rgb {
    double r, g, b;
};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kGrey{97 / 255.0, 97 / 255.0, 97 / 255.0};
constexpr Rgb kRuleGrey{117 / 255.0, 117 / 255.0, 117 / 255.0};

// Helvetica in WinAnsiEncoding: Latin-1 plus the typographic marks of code page 1252.
std::string toWinAnsi(const QString& text)
{
    std::string out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\t') out += ' ';
        else if (u < 0x20) continue;
        else if (u < 0x7F || (u >= 0xA0 && u <= 0xFF)) out += static_cast<char>(u);
        else {
            switch (u) {
            case 0x20AC: out += '\x80'; break;
            case 0x2026: out += '\x85'; break;
            case 0x2018: out += '\x91'; break;
            case 0x2019: out += '\x92'; break;
            case 0x201C: out += '\x93'; break;
            case 0x201D: out += '\x94'; break;
            case 0x2022: out += '\x95'; break;
            case 0x2013: out += '\x96'; break;
            case 0x2014: out += '\x97'; break;
            default:
                // A surrogate pair (an emoji) becomes one mark, not two.
                if (!c.isLowSurrogate()) out += '?';
            }
        }
    }
    return out;
}

struct ErrorState {
    HPDF_STATUS code = 0;
    HPDF_STATUS detail = 0;
};

// Keeps only the first error libharu reports, so a later error cannot hide its cause.
void recordError(HPDF_STATUS code, HPDF_STATUS detail, void* userData)
{
    auto* state = static_cast<ErrorState*>(userData);
    if (state->code == 0) {
        state->code = code;
        state->detail = detail;
    }
}

struct DocDeleter {
    // Freeing the document also frees its pages, fonts and images.
    void operator()(HPDF_Doc doc) const { HPDF_Free(doc); }
};

// One block of the column: its height is known before the page exists, so the page can be made
// exactly as tall as the receipt and then drawn top-down.
struct Block {
    double height;
    std::function<void(HPDF_Page page, double top)> draw;
};

// Collects the receipt as a list of blocks while measuring text, then draws them top-down once the
// page exists. The draw lambdas capture `this`, so the layout must outlive render.
class PdfReceiptLayout {
public:
    PdfReceiptLayout(HPDF_Doc doc, double pageWidth)
        : _doc(doc), _pageWidth(pageWidth), _contentWidth(pageWidth - 2 * kMargin),
          _regular(HPDF_GetFont(doc, "Helvetica", "WinAnsiEncoding")),
          _bold(HPDF_GetFont(doc, "Helvetica-Bold", "WinAnsiEncoding"))
    {
    }

    double width(HPDF_Font font, const std::string& text, double size) const
    {
        if (text.empty()) return 0;
        const auto measured = HPDF_Font_TextWidth(font, reinterpret_cast<const HPDF_BYTE*>(text.data()),
                                                  static_cast<HPDF_UINT>(text.size()));
        // libharu measures in thousandths of the font size: a measured 500 at 10 points is 5
        // points wide.
        return measured.width * size / 1000.0;
    }

    void gap(double height)
    {
        _blocks.push_back({height, [](HPDF_Page, double) {}});
    }

    // Lines of `text`, broken at "\n" and wrapped to `maxWidth` at blanks (or anywhere in a word
    // longer than a line); nothing is trimmed.
    std::vector<std::string> wrap(const QString& text, HPDF_Font font, double size, double maxWidth) const
    {
        std::vector<std::string> lines;
        for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
            std::string rest = toWinAnsi(paragraph);
            // An empty paragraph still takes a line of height, and _drawText skips drawing it.
            if (rest.empty()) {
                lines.emplace_back();
                continue;
            }
            while (!rest.empty()) {
                if (width(font, rest, size) <= maxWidth) {
                    lines.push_back(rest);
                    break;
                }
                // fit is the longest prefix that fits, but at least one character, so a glyph
                // wider than the line cannot loop forever.
                std::size_t fit = 1;
                while (fit < rest.size() && width(font, rest.substr(0, fit + 1), size) <= maxWidth) ++fit;
                std::size_t cut = fit;
                // A blank at position fit also counts, and a blank at 0 is ignored so no empty
                // line results. For "ab cd", if "ab c" fits, fit is 4, the blank is at 2, the line
                // is "ab" and the rest becomes "cd".
                const auto blank = rest.rfind(' ', fit);
                if (blank != std::string::npos && blank > 0) cut = blank;
                lines.push_back(rest.substr(0, cut));
                rest = rest.substr(cut < rest.size() && rest[cut] == ' ' ? cut + 1 : cut);
            }
        }
        return lines;
    }

    void text(const QString& value, bool bold, double size, Rgb colour, bool centred, double indent = 0)
    {
        HPDF_Font font = bold ? _bold : _regular;
        const auto lines = wrap(value, font, size, _contentWidth - indent);
        const double lineHeight = size * kLineFactor;
        // Height is the line count times size × 1.2, so three lines at 9 points take 32.4 points.
        _blocks.push_back({lineHeight * static_cast<double>(lines.size()), [=, this](HPDF_Page page, double top) {
                               double lineTop = top;
                               for (const auto& line : lines) {
                                   // Centring is computed per line, from that line's own width.
                                   const double x = centred ? kMargin + (_contentWidth - width(font, line, size)) / 2
                                                            : kMargin + indent;
                                   _drawText(page, font, size, colour, x, lineTop, line);
                                   lineTop -= lineHeight;
                               }
                           }});
    }

    // The value is drawn right-aligned on the first line only, and the label wraps in the room
    // left of it with a 4-point gap.
    void row(const QString& label, const QString& value, const PdfRowOptions& options = {})
    {
        HPDF_Font labelFont = options.boldLeft ? _bold : _regular;
        HPDF_Font valueFont = options.boldValue ? _bold : _regular;
        const double size = options.fontSize;
        const Rgb colour = options.isGrey ? kGrey : kBlack;
        const std::string valueText = toWinAnsi(value);
        const double valueWidth = width(valueFont, valueText, size);
        // A label too long for the room beside the value wraps rather than running under it.
        const auto labelLines = wrap(label, labelFont, size, std::max(1.0, _contentWidth - valueWidth - 4));
        const double lineHeight = size * kLineFactor;
        _blocks.push_back({2 * kRowPadding + lineHeight * static_cast<double>(labelLines.size()),
                           [=, this](HPDF_Page page, double top) {
                               double lineTop = top - kRowPadding;
                               _drawText(page, valueFont, size, colour, kMargin + _contentWidth - valueWidth, lineTop,
                                         valueText);
                               for (const auto& line : labelLines) {
                                   _drawText(page, labelFont, size, colour, kMargin, lineTop, line);
                                   lineTop -= lineHeight;
                               }
                           }});
    }

    void dashedRule()
    {
        // The block is 9 points tall, and the 1-point stroke sits 4.5 points below its top,
        // centred in the gap.
        _blocks.push_back({2 * kRuleSpace + 1, [this](HPDF_Page page, double top) {
                               const HPDF_UINT16 dash[] = {3, 3};
                               const double y = top - kRuleSpace - 0.5;
                               HPDF_Page_SetRGBStroke(page, kRuleGrey.r, kRuleGrey.g, kRuleGrey.b);
                               HPDF_Page_SetLineWidth(page, 1);
                               HPDF_Page_SetDash(page, dash, 2, 0);
                               HPDF_Page_MoveTo(page, kMargin, y);
                               HPDF_Page_LineTo(page, kMargin + _contentWidth, y);
                               HPDF_Page_Stroke(page);
                               // Resets the dash so later strokes are solid again.
                               HPDF_Page_SetDash(page, nullptr, 0, 0);
                           }});
    }

    // The logo fitted inside 40 x 40 points and centred; false when the bytes are not an image.
    bool logo(const QByteArray& bytes)
    {
        QImage decoded = QImage::fromData(bytes);
        if (decoded.isNull() || decoded.width() <= 0 || decoded.height() <= 0) return false;
        // Transparent areas are paper: flatten onto white before dropping the alpha channel.
        QImage flat(decoded.size(), QImage::Format_RGB888);
        flat.fill(Qt::white);
        {
            const QImage argb = decoded.convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < argb.height(); ++y)
                for (int x = 0; x < argb.width(); ++x) {
                    const QRgb p = argb.pixel(x, y);
                    const int a = qAlpha(p);
                    // Blends over white: alpha 0 gives 255, alpha 255 keeps the colour, and a
                    // black pixel at alpha 128 becomes 127.
                    auto blend = [a](int c) { return (c * a + 255 * (255 - a)) / 255; };
                    flat.setPixel(x, y, qRgb(blend(qRed(p)), blend(qGreen(p)), blend(qBlue(p))));
                }
        }
        std::vector<HPDF_BYTE> raw;
        raw.reserve(static_cast<std::size_t>(flat.width()) * flat.height() * 3);
        // Rows are copied one at a time because QImage pads each scanline to a multiple of 4
        // bytes, while libharu expects tightly packed RGB.
        for (int y = 0; y < flat.height(); ++y) {
            const auto* line = flat.constScanLine(y);
            raw.insert(raw.end(), line, line + flat.width() * 3);
        }
        HPDF_Image image = HPDF_LoadRawImageFromMem(_doc, raw.data(), static_cast<HPDF_UINT>(flat.width()),
                                                    static_cast<HPDF_UINT>(flat.height()), HPDF_CS_DEVICE_RGB, 8);
        if (!image) return false;
        // A 200 × 100 image gets scale 0.2 and is drawn at 40 × 20; small images are scaled up the
        // same way.
        const double scale = std::min(kLogoBox / flat.width(), kLogoBox / flat.height());
        const double w = flat.width() * scale;
        const double h = flat.height() * scale;
        _blocks.push_back({h, [=, this](HPDF_Page page, double top) {
                               HPDF_Page_DrawImage(page, image, kMargin + (_contentWidth - w) / 2, top - h, w, h);
                           }});
        return true;
    }

    double contentHeight() const
    {
        double height = 0;
        for (const auto& block : _blocks) height += block.height;
        return height;
    }

    void render(HPDF_Page page, double pageHeight) const
    {
        // PDF y grows upward, so each block is drawn below the previous one by subtracting its
        // height.
        double top = pageHeight - kMargin;
        for (const auto& block : _blocks) {
            block.draw(page, top);
            top -= block.height;
        }
    }

private:
    void _drawText(HPDF_Page page, HPDF_Font font, double size, Rgb colour, double x, double lineTop,
                   const std::string& line) const
    {
        if (line.empty()) return;
        const double lineHeight = size * kLineFactor;
        const double ascent = HPDF_Font_GetAscent(font) * size / 1000.0;
        // libharu gives the descent as a negative number, so it is negated.
        const double descent = -HPDF_Font_GetDescent(font) * size / 1000.0;
        // Centres the font's ascent plus descent within the line height, then drops the ascent to
        // reach the baseline.
        const double baseline = lineTop - (lineHeight - ascent - descent) / 2 - ascent;
        HPDF_Page_SetRGBFill(page, colour.r, colour.g, colour.b);
        HPDF_Page_BeginText(page);
        HPDF_Page_SetFontAndSize(page, font, static_cast<HPDF_REAL>(size));
        HPDF_Page_TextOut(page, static_cast<HPDF_REAL>(x), static_cast<HPDF_REAL>(baseline), line.c_str());
        HPDF_Page_EndText(page);
    }

    HPDF_Doc _doc;
    double _pageWidth;
    double _contentWidth;
    HPDF_Font _regular;
    HPDF_Font _bold;
    std::vector<Block> _blocks;
};

// All blocks are laid out before the page is added, because the page height comes from their sum.
// The steps run in order: render, save to the memory stream, check errors, then read the bytes
// out.
QByteArray buildPdf(const ReceiptInputs& inputs, const std::optional<QByteArray>& logoBytes)
{
    ErrorState error;
    std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, DocDeleter> doc(HPDF_New(recordError, &error));
    if (!doc) throw std::runtime_error("Gagal membuat PDF: penulis PDF tidak dapat dimulai");
    HPDF_SetCompressionMode(doc.get(), HPDF_COMP_ALL);

    const ReceiptContent content = buildReceiptContent(inputs);
    const double pageWidth = receiptPdfPageWidth(inputs.paperSize);
    PdfReceiptLayout l(doc.get(), pageWidth);

    // The 6-point gap is added only when the logo actually decoded and loaded.
    if (inputs.showLogo && logoBytes && l.logo(*logoBytes)) l.gap(6);
    l.text(content.storeName, true, 14, kBlack, true);
    l.text(content.address, false, 9, kBlack, true);
    if (!content.phone.isEmpty()) {
        l.gap(2);
        l.text(content.phone, false, 9, kBlack, true);
    }
    l.gap(6);
    l.text(content.serviceLine, true, 10, kBlack, true);
    l.gap(6);
    l.dashedRule();

    // Each pair of rows puts grey captions above the bold values they name.
    l.row(QStringLiteral("Tanggal"), QStringLiteral("Kasir"), {.isGrey = true});
    l.row(content.date, content.cashierName, {.boldLeft = true, .boldValue = true});
    l.gap(4);
    l.row(QStringLiteral("ID Trx"), QStringLiteral("Pelanggan"), {.isGrey = true});
    l.row(content.transactionNumber, content.customer, {.boldLeft = true, .boldValue = true});
    l.dashedRule();

    for (const auto& line : content.lines) {
        l.row(line.label, line.amount);
        for (const auto& modifier : line.modifiers) {
            l.gap(1);
            l.text(QStringLiteral("+ ") + modifier, false, 8, kGrey, false, kModifierIndent);
        }
        l.gap(4);
    }
    l.dashedRule();

    l.text(QStringLiteral("Rincian Pembayaran"), true, 9, kBlack, false);
    l.gap(4);
    for (const auto& row : content.paymentRows) l.row(row.label, row.value);
    l.gap(2);
    l.row(QStringLiteral("Total"), content.total, {.boldLeft = true, .boldValue = true, .fontSize = 10});
    l.dashedRule();

    l.text(QStringLiteral("Metode Pembayaran"), true, 9, kBlack, false);
    l.gap(4);
    l.row(content.paymentMethod, content.paid);
    l.row(QStringLiteral("Kembalian"), content.change);
    l.dashedRule();

    l.gap(8);
    l.text(content.status, true, 12, kBlack, true);
    l.gap(2);
    l.text(content.dateTime, false, 8, kGrey, true);
    l.gap(8);
    l.text(content.footer, false, 9, kBlack, true);

    HPDF_Page page = HPDF_AddPage(doc.get());
    if (!page) throw std::runtime_error("Gagal membuat PDF: halaman tidak dapat dibuat");
    // Page height is the content plus the top and bottom margins, so the page ends just below the
    // footer.
    const double pageHeight = l.contentHeight() + 2 * kMargin;
    HPDF_Page_SetWidth(page, static_cast<HPDF_REAL>(pageWidth));
    HPDF_Page_SetHeight(page, static_cast<HPDF_REAL>(pageHeight));
    l.render(page, pageHeight);

    // Any failure during drawing or saving has reached recordError by now, and the first one
    // aborts here.
    HPDF_SaveToStream(doc.get());
    if (error.code != 0)
        throw std::runtime_error("Gagal membuat PDF: kesalahan " + std::to_string(error.code) + "/"
                                 + std::to_string(error.detail));
    // The buffer is sized from the stream, then truncated to the count libharu actually reports as
    // read.
    QByteArray bytes(static_cast<qsizetype>(HPDF_GetStreamSize(doc.get())), '\0');
    HPDF_UINT32 size = static_cast<HPDF_UINT32>(bytes.size());
    HPDF_ReadFromStream(doc.get(), reinterpret_cast<HPDF_BYTE*>(bytes.data()), &size);
    bytes.truncate(size);
    // Reading to the end of the stream is not treated as a failure.
    if (error.code != 0 && error.code != HPDF_STREAM_EOF)
        throw std::runtime_error("Gagal membuat PDF: kesalahan " + std::to_string(error.code));
    return bytes;
}

class HaruReceiptPdfWriter final : public ReceiptPdfWriter {
public:
    QByteArray build(const ReceiptInputs& inputs, const std::optional<QByteArray>& logoBytes) const override
    {
        return buildPdf(inputs, logoBytes);
    }
};

} // namespace

TAVELO_MODULE_EXPORT const ReceiptPdfWriter* tavelo_receipt_pdf_writer()
{
    // One shared, stateless writer, like the QR encoder.
    static const HaruReceiptPdfWriter writer;
    return &writer;
}
