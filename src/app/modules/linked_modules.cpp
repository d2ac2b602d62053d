// Programs that link the modules' code (the tests, the screenshots) hand its factories to the loader,
// so the screens use it without any module's file.
#include "services/devices/barcode_decoder.h"
#include "services/devices/camera_source.h"
#include "screens/finance/report_charts.h"
#include "services/devices/qr_encoder.h"
#include "services/auth/cloud_auth_module.h"
#include "services/printing/printer_link.h"
#include "services/printing/receipt_pdf.h"

// Declared here so that their addresses can be taken. Their definitions are in the modules' code
// that this program links.
TAVELO_MODULE_EXPORT PrinterLink* tavelo_create_printer_link();
TAVELO_MODULE_EXPORT const ReceiptPdfWriter* tavelo_receipt_pdf_writer();
TAVELO_MODULE_EXPORT const QrEncoder* tavelo_qr_encoder();
TAVELO_MODULE_EXPORT ReportCharts* tavelo_report_charts();
TAVELO_MODULE_EXPORT CameraSource* tavelo_create_camera_source();
TAVELO_MODULE_EXPORT const BarcodeReader* tavelo_barcode_reader();
TAVELO_MODULE_EXPORT AuthTransport* tavelo_auth_transport();
TAVELO_MODULE_EXPORT const AuthOptionsParser* tavelo_auth_options_parser();

namespace {

// Casts each typed factory to the loader's generic function type, so that one helper registers
// factories of different signatures.
template <typename Factory>
void provide(const char* name, const char* symbol, Factory factory)
{
    OnDemandModule::provide(name, symbol, reinterpret_cast<OnDemandModule::Function>(factory));
}

// Runs while this file's static objects are initialized. The bool only gives the lambda a place to
// run.
const bool providedAtStart = [] {
    provide(printerBluetoothModule, printerLinkFactorySymbol, &tavelo_create_printer_link);
    provide(receiptPdfModule, receiptPdfWriterFactorySymbol, &tavelo_receipt_pdf_writer);
    provide(qrCodeModule, qrEncoderFactorySymbol, &tavelo_qr_encoder);
    provide(reportChartsModule, reportChartsFactorySymbol, &tavelo_report_charts);
    // The camera module registers two symbols under the same name: the camera source factory and
    // the barcode reader.
    provide(cameraModule, cameraSourceFactorySymbol, &tavelo_create_camera_source);
    provide(cameraModule, barcodeReaderFactorySymbol, &tavelo_barcode_reader);
    // The cloud auth module likewise registers both its transport and its options parser.
    provide(cloudAuthModule, authTransportFactorySymbol, &tavelo_auth_transport);
    provide(cloudAuthModule, authOptionsParserFactorySymbol, &tavelo_auth_options_parser);
    return true;
}();

} // namespace
