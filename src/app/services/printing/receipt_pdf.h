#pragma once

#include "services/printing/receipt_content.h"
#include "utils/on_demand_module.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The receipt's number as it prints, in a name that is safe as a file name: "Struk_POS-000042.pdf";
// "Struk_POS_Tavelo.pdf" for a sale without an id.
QString receiptPdfFileName(const std::optional<int>& id);

// The page is as wide as the paper (in points) and exactly as tall as the receipt.
double receiptPdfPageWidth(int paperSize);

// Options of one label | value row of the PDF receipt.
struct PdfRowOptions {
    bool boldLeft = false;
    bool boldValue = false;
    double fontSize = 9;
    bool isGrey = false;
};

// One-page PDF of the receipt in the standard Helvetica fonts (nothing embedded). A logo whose
// bytes do not decode is left out. Throws std::runtime_error when the PDF writer fails, or when
// its module (receipt_pdf, libharu; loaded at the first receipt) cannot be loaded.
QByteArray buildReceiptPdf(const ReceiptInputs& inputs, const std::optional<QByteArray>& logoBytes);

// What the receipt_pdf module writes PDF receipts with.
class ReceiptPdfWriter {
public:
    virtual QByteArray build(const ReceiptInputs& inputs, const std::optional<QByteArray>& logoBytes) const = 0;

protected:
    ~ReceiptPdfWriter() = default;
};

// The receipt_pdf module's factory: its process-wide writer.
using ReceiptPdfWriterFactory = const ReceiptPdfWriter* (*)();
inline constexpr const char* receiptPdfModule = "receipt_pdf";
inline constexpr const char* receiptPdfWriterFactorySymbol = "tavelo_receipt_pdf_writer";
