/*
 * Module entry point returning a new BlePrinterLink that the caller owns.
 */
#include "modules/printer_bluetooth/ble_printer_link.h"

TAVELO_MODULE_EXPORT PrinterLink* tavelo_create_printer_link()
{
    return new BlePrinterLink;
}
