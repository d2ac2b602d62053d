#pragma once

#include "services/printing/printer_link.h"
#include "services/printing/receipt_content.h"
#include "services/printing/share_sheet.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <vector>

// The receipt printer of the application: every screen that prints makes its own instance, and
// they all share the process-wide printer link and its one connection. The printer a receipt
// goes to is the connected one, or else the one connected last (remembered between runs).
class PrinterService {
public:
    static inline const QString savedPrinterKey = QStringLiteral("saved_printer_mac");

    // The process-wide link and share sheet, each taken when first used: a screen that may print
    // loads the Bluetooth module only once it does.
    PrinterService() = default;
    PrinterService(std::shared_ptr<PrinterLink> link, std::shared_ptr<ShareSheet> shareSheet);

    // Reconnects to the printer connected last, if any; reports nothing.
    QCoro::Task<> initConnection();
    // True when the link reports the printer connected, which then becomes the remembered one.
    // Never throws.
    QCoro::Task<bool> connectThermal(QString address);
    // False when no printer is connected and none could be; throws when the printer did not take
    // the bytes (a lost receipt must be noticed).
    QCoro::Task<bool> printReceipt(ReceiptInputs inputs);
    // Prints the test page when a printer is or can be connected; throws when the write fails.
    QCoro::Task<> printTest();
    // Printers advertising themselves during a scan of about five seconds.
    QCoro::Task<std::vector<PrinterDevice>> getBondedDevices();
    // The receipt as a one-page PDF in the temporary folder, handed to the share sheet.
    QCoro::Task<> shareReceipt(ReceiptInputs inputs);

    // The logo's bytes: an http(s) address is downloaded once into the temporary folder (keyed by
    // the whole address), a file the user picked in this run read; none for any other path and
    // when there is nothing usable.
    static QCoro::Task<std::optional<QByteArray>> _resolveLogoBytes(std::optional<QString> logoPath);
    // The cache file of a logo address.
    static QString logoCachePath(const QString& url);

private:
    QCoro::Task<bool> _ensureConnected();
    QCoro::Task<> _printThermal(ReceiptInputs inputs);
    QCoro::Task<> _sharePdf(ReceiptInputs inputs);
    QCoro::Task<> _write(QByteArray bytes);
    std::shared_ptr<PrinterLink> _printerLink() const;

    std::shared_ptr<PrinterLink> _link;
    std::shared_ptr<ShareSheet> _shareSheet;
};
