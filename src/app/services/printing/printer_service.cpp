/*
 * Connects to a receipt printer through a printer link and sends each receipt either as one
 * thermal byte stream or as a PDF handed to a share sheet. The address of the last successful
 * connection is stored in preferences. Each print first goes through _ensureConnected, which
 * reconnects to that saved address when the link is down. Both print paths take their logo bytes
 * from _resolveLogoBytes, which keeps each downloaded logo in the temporary folder under a hash of
 * its address. A link or share sheet given to the constructor takes precedence; when none was
 * given, the process-wide instance is fetched again on every use.
 */
#include "services/printing/printer_service.h"

#include "services/image_fetcher.h"
#include "services/printing/receipt_pdf.h"
#include "services/printing/thermal_receipt.h"
#include "utils/image_paths.h"
#include "utils/preferences.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSaveFile>

#include <exception>

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    // Written whole or not at all: a half-written cache file would print a broken logo forever.
    QSaveFile file(path);
    // A short write also counts as a failure. Without commit, the target file keeps its old
    // content, or stays absent.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error("Tidak dapat menulis " + path.toStdString() + ": " + file.errorString().toStdString());
}

} // namespace

PrinterService::PrinterService(std::shared_ptr<PrinterLink> link, std::shared_ptr<ShareSheet> shareSheet)
    : _link(std::move(link)), _shareSheet(std::move(shareSheet))
{
}

std::shared_ptr<PrinterLink> PrinterService::_printerLink() const
{
    // Resolved on every call, so a service built without a link always follows whichever
    // process-wide instance is current at that moment.
    return _link ? _link : PrinterLink::instance();
}

QCoro::Task<bool> PrinterService::connectThermal(QString address)
{
    try {
        const auto link = _printerLink();
        const bool connected = co_await link->connect(address);
        // The address is saved only on success, so a failed attempt leaves the previously
        // remembered printer in place.
        if (connected) Preferences::setString(savedPrinterKey, address);
        co_return connected;
    } catch (const std::exception& e) {
        // Any std::exception from the link, including one thrown by connect itself, ends as false
        // plus a warning.
        qWarning().noquote() << "Gagal terhubung ke printer" << address << ":" << e.what();
        co_return false;
    }
}

QCoro::Task<> PrinterService::initConnection()
{
    try {
        const auto saved = Preferences::getString(savedPrinterKey);
        if (saved && !saved->isEmpty()) {
            // The result is ignored: a failed reconnect is already logged in connectThermal, and
            // the next print tries again.
            const bool connected = co_await connectThermal(*saved);
            Q_UNUSED(connected);
        }
    } catch (const std::exception& e) {
        qWarning().noquote() << "Gagal menyambung ulang printer:" << e.what();
    }
}

QCoro::Task<bool> PrinterService::_ensureConnected()
{
    const auto link = _printerLink();
    // The link is asked first; the saved address is used only when the link reports no connection.
    // Exceptions from isConnected reach the caller.
    const bool connected = co_await link->isConnected();
    if (connected) co_return true;
    const auto saved = Preferences::getString(savedPrinterKey);
    // An empty saved string is treated the same as no saved printer at all.
    if (!saved || saved->isEmpty()) co_return false;
    const bool reconnected = co_await connectThermal(*saved);
    co_return reconnected;
}

QCoro::Task<> PrinterService::_write(QByteArray bytes)
{
    const auto link = _printerLink();
    const bool written = co_await link->write(std::move(bytes));
    // A refused write becomes an exception rather than false, so that false from printReceipt
    // means only that no printer was ready.
    if (!written) throw PrinterLinkError("Struk tidak terkirim ke printer: koneksi printer terputus");
}

QCoro::Task<bool> PrinterService::printReceipt(ReceiptInputs inputs)
{
    const bool ready = co_await _ensureConnected();
    if (!ready) co_return false;
    co_await _printThermal(std::move(inputs));
    co_return true;
}

QCoro::Task<> PrinterService::_printThermal(ReceiptInputs inputs)
{
    // The logo stays none when showLogo is off or resolving fails, and the receipt then prints
    // without it.
    std::optional<QByteArray> logo;
    if (inputs.showLogo) {
        auto resolved = co_await _resolveLogoBytes(inputs.logoPath);
        logo = std::move(resolved);
    }
    // Built whole before anything is sent: one write per receipt.
    QByteArray stream = buildThermalReceipt(inputs, logo);
    co_await _write(std::move(stream));
}

QCoro::Task<> PrinterService::printTest()
{
    const bool ready = co_await _ensureConnected();
    // With no printer available this returns quietly, with no error.
    if (!ready) co_return;
    co_await _write(buildTestPage());
}

QCoro::Task<std::vector<PrinterDevice>> PrinterService::getBondedDevices()
{
    const auto link = _printerLink();
    auto devices = co_await link->scan();
    co_return devices;
}

QCoro::Task<> PrinterService::shareReceipt(ReceiptInputs inputs)
{
    co_await _sharePdf(std::move(inputs));
}

QCoro::Task<> PrinterService::_sharePdf(ReceiptInputs inputs)
{
    std::optional<QByteArray> logo;
    if (inputs.showLogo) {
        auto resolved = co_await _resolveLogoBytes(inputs.logoPath);
        logo = std::move(resolved);
    }
    const QByteArray pdf = buildReceiptPdf(inputs, logo);
    const QString fileName = receiptPdfFileName(inputs.transaction.id);
    // The name is derived from the transaction number, so sharing the same sale twice overwrites
    // the same temporary file.
    const QString path = QDir(QDir::tempPath()).filePath(fileName);
    writeFile(path, pdf);

    auto sheet = _shareSheet ? _shareSheet : ShareSheet::instance();
    // This check comes after the PDF is written, so the file is left in the temporary folder even
    // when no sheet is installed.
    if (!sheet) throw std::runtime_error("Berbagi dokumen tidak tersedia di perangkat ini");
    co_await sheet->shareFile(path, fileName);
}

QString PrinterService::logoCachePath(const QString& url)
{
    // A SHA-256 hex digest of the UTF-8 address gives 64 hex characters. The same address maps to
    // the same file across runs, while addresses differing only in their query map to different
    // files.
    const QByteArray key = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QDir(QDir::tempPath()).filePath(QStringLiteral("tavelo_logo_") + QString::fromLatin1(key));
}

QCoro::Task<std::optional<QByteArray>> PrinterService::_resolveLogoBytes(std::optional<QString> logoPath)
{
    try {
        if (!logoPath || logoPath->isEmpty()) co_return std::nullopt;

        if (isRemoteImageAddress(*logoPath)) {
            const QString cachePath = logoCachePath(*logoPath);
            QFile cached(cachePath);
            // A cached file is used with no network access and never expires.
            if (cached.exists()) {
                if (!cached.open(QIODevice::ReadOnly)) throw std::runtime_error(cached.errorString().toStdString());
                co_return cached.readAll();
            }

            const QByteArray body = co_await fetchImageBytes(*logoPath);
            // If caching fails, the write throws into the catch below and the logo is dropped,
            // even though its bytes were fetched.
            writeFile(cachePath, body);
            co_return body;
        }

        // Any other path came from the back end and may name a file on another host (a UNC path)
        // or anywhere on this machine: only a file the user picked in this run is read.
        if (!isPickedImageFile(*logoPath)) co_return std::nullopt;
        QFile file(*logoPath);
        if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(file.errorString().toStdString());
        co_return file.readAll();
    } catch (const std::exception& e) {
        qWarning().noquote() << "Error load logo:" << e.what();
        co_return std::nullopt;
    }
}
