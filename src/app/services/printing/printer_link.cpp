/*
 * Keeps the single process-wide PrinterLink in a function-local static. On the first call,
 * instance() loads the printer_bluetooth module's factory. When the factory cannot be loaded or
 * returns null, it falls back to an UnavailablePrinterLink that throws on scan and connect.
 * setInstance replaces the link.
 */
#include "services/printing/printer_link.h"

#include <QDebug>
#include <QRegularExpression>

namespace {

std::shared_ptr<PrinterLink>& sharedLink()
{
    static std::shared_ptr<PrinterLink> link;
    return link;
}

// In place of the Bluetooth link when its module cannot be loaded: the screens show the failure as
// they show a machine without an adapter.
class UnavailablePrinterLink : public PrinterLink {
public:
    QCoro::Task<std::vector<PrinterDevice>> scan() override
    {
        // The throw happens inside the coroutine, so the error reaches the caller when the task is
        // awaited; the co_return only makes the body a coroutine.
        throw PrinterLinkError(unavailable);
        co_return {};
    }
    QCoro::Task<bool> connect(QString) override
    {
        throw PrinterLinkError(unavailable);
        co_return false;
    }
    // State queries and writes answer false instead of throwing.
    QCoro::Task<bool> isConnected() override { co_return false; }
    QCoro::Task<bool> write(QByteArray) override { co_return false; }

private:
    static constexpr const char* unavailable = "Bluetooth tidak tersedia: modul Bluetooth tidak dapat dimuat";
};

std::shared_ptr<PrinterLink> bluetoothLink()
{
    QString error;
    const auto create = OnDemandModule::factory<PrinterLinkFactory>(printerBluetoothModule, printerLinkFactorySymbol,
                                                                    &error);
    // From here on, the shared_ptr owns the factory's link.
    if (PrinterLink* link = create ? create() : nullptr) return std::shared_ptr<PrinterLink>(link);
    qWarning().noquote() << "printer link:" << error;
    return std::make_shared<UnavailablePrinterLink>();
}

} // namespace

bool isPrinterAddress(const QString& text)
{
    // Only exactly six colon-separated hex pairs match; dashes and surrounding spaces fail.
    static const QRegularExpression mac(QStringLiteral("^[0-9A-Fa-f]{2}(:[0-9A-Fa-f]{2}){5}$"));
    return mac.match(text).hasMatch();
}

std::shared_ptr<PrinterLink> PrinterLink::instance()
{
    auto& link = sharedLink();
    // A link installed by setInstance before the first call is kept; a null one installed later is
    // replaced by a new load on the next call.
    if (!link) link = bluetoothLink();
    return link;
}

void PrinterLink::setInstance(std::shared_ptr<PrinterLink> link)
{
    sharedLink() = std::move(link);
}
