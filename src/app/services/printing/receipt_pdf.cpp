/*
 * Names the receipt's PDF file and obtains the PDF bytes from a writer loaded on demand from a
 * separate module; no drawing happens in this file.
 */
#include "services/printing/receipt_pdf.h"

#include <QDebug>

#include <stdexcept>

namespace {

// 72 points per inch divided by 25.4 millimetres per inch.
constexpr double kPointsPerMm = 2.83465;

} // namespace

QString receiptPdfFileName(const std::optional<int>& id)
{
    // A sale without an id prints "POS-N/A", which would name a folder.
    if (!id) return QStringLiteral("Struk_POS_Tavelo.pdf");
    // Only what every file system takes, whatever the number's form.
    QString number = transactionNumber(id);
    for (QChar& c : number) {
        const bool safe = (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                          || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                          || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-');
        // Each character outside A–Z, a–z, 0–9 and '-' becomes '_'.
        if (!safe) c = QLatin1Char('_');
    }
    return QStringLiteral("Struk_") + number + QStringLiteral(".pdf");
}

double receiptPdfPageWidth(int paperSize)
{
    // Example: 58 mm gives about 164.4 points, and 80 mm about 226.8.
    return paperSize * kPointsPerMm;
}

QByteArray buildReceiptPdf(const ReceiptInputs& inputs, const std::optional<QByteArray>& logoBytes)
{
    QString error;
    // The factory is requested on every call. On failure, the loader's detailed error goes only to
    // the log, and the thrown message stays generic.
    const auto writer = OnDemandModule::factory<ReceiptPdfWriterFactory>(receiptPdfModule,
                                                                         receiptPdfWriterFactorySymbol, &error);
    if (!writer) {
        qWarning().noquote() << "receipt PDF:" << error;
        throw std::runtime_error("Gagal membuat PDF: penulis PDF tidak dapat dimuat");
    }
    return writer()->build(inputs, logoBytes);
}
