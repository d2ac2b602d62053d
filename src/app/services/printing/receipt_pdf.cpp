#include "services/printing/receipt_pdf.h"

#include <QDebug>

#include <stdexcept>

namespace {

constexpr double kPointsPerMm = 2.83465;

} // namespace

QString receiptPdfFileName(const std::optional<int>& id)
{
    return QStringLiteral("Struk_POS_") + (id ? QString::number(*id) : QStringLiteral("Tavelo"))
           + QStringLiteral(".pdf");
}

double receiptPdfPageWidth(int paperSize)
{
    return paperSize * kPointsPerMm;
}

QByteArray buildReceiptPdf(const ReceiptInputs& inputs, const std::optional<QByteArray>& logoBytes)
{
    QString error;
    const auto writer = OnDemandModule::factory<ReceiptPdfWriterFactory>(receiptPdfModule,
                                                                         receiptPdfWriterFactorySymbol, &error);
    if (!writer) {
        qWarning().noquote() << "receipt PDF:" << error;
        throw std::runtime_error("Gagal membuat PDF: penulis PDF tidak dapat dimuat");
    }
    return writer()->build(inputs, logoBytes);
}
