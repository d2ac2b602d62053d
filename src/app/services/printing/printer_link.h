#pragma once

#include "utils/on_demand_module.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <stdexcept>
#include <vector>

// A printer found by a scan: its advertised name and the address the link connects to.
struct PrinterDevice {
    QString name;
    QString address;

    bool operator==(const PrinterDevice&) const = default;
};

// A printer's device address as the link takes it: six hex pairs joined by ":"
// (00:11:22:33:44:55, either case). What the add-printer form accepts when typed by hand.
bool isPrinterAddress(const QString& text);

// A failure of the printer link that a screen shows as it stands (no adapter, scan failed).
class PrinterLinkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The one connection to a thermal printer, shared by every PrinterService in the process.
class PrinterLink {
public:
    virtual ~PrinterLink() = default;

    // Devices advertising a non-blank name during about five seconds, each address once.
    virtual QCoro::Task<std::vector<PrinterDevice>> scan() = 0;
    // True when a printer is connected and writable afterwards.
    virtual QCoro::Task<bool> connect(QString address) = 0;
    virtual QCoro::Task<bool> isConnected() = 0;
    // False when the bytes did not all reach the printer; the link then drops its connection.
    virtual QCoro::Task<bool> write(QByteArray bytes) = 0;

    // The process-wide link: the Bluetooth one unless a test or the host installed another. The
    // Bluetooth link is the module printer_bluetooth, loaded here on first use; without it every scan
    // and connect fails as on a machine without an adapter.
    static std::shared_ptr<PrinterLink> instance();
    static void setInstance(std::shared_ptr<PrinterLink> link);
};

// The printer_bluetooth module's factory: a new Bluetooth link.
using PrinterLinkFactory = PrinterLink* (*)();
inline constexpr const char* printerBluetoothModule = "printer_bluetooth";
inline constexpr const char* printerLinkFactorySymbol = "tavelo_create_printer_link";
