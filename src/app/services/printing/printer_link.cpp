#include "services/printing/printer_link.h"

#include "services/printing/ble_printer_link.h"

#include <QRegularExpression>

namespace {
std::shared_ptr<PrinterLink>& sharedLink()
{
    static std::shared_ptr<PrinterLink> link;
    return link;
}
} // namespace

bool isPrinterAddress(const QString& text)
{
    static const QRegularExpression mac(QStringLiteral("^[0-9A-Fa-f]{2}(:[0-9A-Fa-f]{2}){5}$"));
    return mac.match(text).hasMatch();
}

std::shared_ptr<PrinterLink> PrinterLink::instance()
{
    auto& link = sharedLink();
    if (!link) link = std::make_shared<BlePrinterLink>();
    return link;
}

void PrinterLink::setInstance(std::shared_ptr<PrinterLink> link)
{
    sharedLink() = std::move(link);
}
