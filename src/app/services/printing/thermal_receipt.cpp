/*
 * Builds ESC/POS byte streams with EscPosBuilder. buildThermalReceipt draws ReceiptContent block
 * by block on the grid chosen by the paper size. An optional logo comes first, and the stream ends
 * with a feed and a cut. The test page uses the same builder on a fixed layout.
 */
#include "services/printing/thermal_receipt.h"

#include <QDebug>

#include <cmath>
#include <exception>

namespace {

// The logo's width, in printer dots.
constexpr int kLogoWidth = 150;

void centredLines(EscPosBuilder& builder, const QString& text)
{
    // Each newline-separated piece is trimmed and centred; an empty piece still prints as a blank
    // line.
    for (const QString& piece : text.split(QLatin1Char('\n')))
        builder.text(piece.trimmed(), EscPosStyle::plainCenter());
}

} // namespace

std::optional<QImage> thermalLogo(const QByteArray& bytes)
{
    QImage image = QImage::fromData(bytes);
    if (image.isNull() || image.width() <= 0) return std::nullopt;
    // Example: 300×100 becomes 150×50, while 1000×2 rounds to 0 and is raised to 1.
    const int height = std::max(1, static_cast<int>(
                                       std::lround(static_cast<double>(image.height()) * kLogoWidth / image.width())));
    // The aspect ratio is already built into the computed height, so Qt is told to ignore it.
    return image.scaled(kLogoWidth, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

void twoColumnRow(EscPosBuilder& builder, const QString& left, const QString& right, bool boldLeft, bool boldRight)
{
    // Together the two cells span 12 grid units, with the right cell always right-aligned.
    builder.row({
        {left, 7, boldLeft ? EscPosStyle::boldLeft() : EscPosStyle::plainLeft()},
        {right, 5, {EscPosStyle::Align::Right, boldRight, 1, 1}},
    });
}

QByteArray buildThermalReceipt(const ReceiptInputs& inputs, const std::optional<QByteArray>& logoBytes)
{
    const ReceiptContent content = buildReceiptContent(inputs);
    // The paper size picks the layout: 58, or the 80 mm layout for any other value.
    EscPosBuilder b(PaperLayout::forPaperSize(inputs.paperSize));

    if (inputs.showLogo && logoBytes) {
        // A logo that fails while printing is logged and skipped, so the rest of the receipt still
        // prints.
        try {
            if (const auto logo = thermalLogo(*logoBytes)) {
                b.image(*logo);
                b.feed(1);
            }
        } catch (const std::exception& e) {
            qWarning().noquote() << "Error cetak logo:" << e.what();
        }
    }

    b.text(content.storeName, EscPosStyle::header());
    if (!content.address.isEmpty()) centredLines(b, content.address);
    if (!content.phone.isEmpty()) b.text(content.phone, EscPosStyle::plainCenter());
    b.feed(1);
    b.text(content.serviceLine, EscPosStyle::boldCenter());
    b.rule();

    twoColumnRow(b, QStringLiteral("Tanggal"), QStringLiteral("Kasir"));
    twoColumnRow(b, content.date, content.cashierName, true, true);
    b.feed(1);
    twoColumnRow(b, QStringLiteral("ID Trx"), QStringLiteral("Pelanggan"));
    twoColumnRow(b, content.transactionNumber, content.customer, true, true);
    b.rule();

    for (const auto& line : content.lines) {
        twoColumnRow(b, line.label, line.amount);
        for (const auto& modifier : line.modifiers) b.text(QStringLiteral("  + ") + modifier, EscPosStyle::plainLeft());
    }
    b.rule();

    b.text(QStringLiteral("Rincian Pembayaran"), EscPosStyle::boldLeft());
    for (const auto& row : content.paymentRows) twoColumnRow(b, row.label, row.value);
    b.feed(1);
    // The total row splits 6:6 with both sides bold, instead of the 7:5 split of the other rows.
    b.row({{QStringLiteral("Total"), 6, EscPosStyle::boldLeft()}, {content.total, 6, EscPosStyle::boldRight()}});
    b.rule();

    b.text(QStringLiteral("Metode Pembayaran"), EscPosStyle::boldLeft());
    twoColumnRow(b, content.paymentMethod, content.paid);
    twoColumnRow(b, QStringLiteral("Kembalian"), content.change);
    b.rule();

    b.text(content.status, EscPosStyle::status());
    b.text(content.dateTime, EscPosStyle::plainCenter());
    b.feed(1);
    if (!content.footer.isEmpty()) centredLines(b, content.footer);
    b.feed(2);
    b.cut();
    return b.bytes();
}

QByteArray buildTestPage()
{
    // The layout is always the 58 mm one, whatever paper is configured.
    EscPosBuilder b(PaperLayout::forPaperSize(58));
    b.text(QStringLiteral("TEST PRINTER TAVELO"), EscPosStyle::boldCenter());
    b.feed(1);
    b.text(QStringLiteral("Koneksi Berhasil!"), EscPosStyle::plainCenter());
    b.feed(2);
    b.cut();
    return b.bytes();
}
