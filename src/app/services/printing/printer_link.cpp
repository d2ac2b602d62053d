#include "services/printing/printer_link.h"

#include "services/printing/ble_printer_link.h"

namespace {
std::shared_ptr<PrinterLink>& sharedLink()
{
    static std::shared_ptr<PrinterLink> link;
    return link;
}
} // namespace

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
