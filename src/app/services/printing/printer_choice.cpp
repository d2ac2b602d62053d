/*
 * Reads the default printer from saved records: flagText counts a field as set only when its text
 * is exactly "1", and both functions stop at the first record flagged that way.
 */
#include "services/printing/printer_choice.h"

#include "utils/json_value.h"

namespace {

bool flagText(const Json& record, std::string_view key)
{
    const Json* value = fieldValue(record, key);
    return value && valueText(*value) == QLatin1String("1");
}

} // namespace

bool defaultPrinterPrintsEachSale(const std::vector<Json>& records)
{
    for (const Json& record : records)
        if (record.is_object() && flagText(record, "is_default")) return flagText(record, "auto_print");
    return false;
}

PrinterChoice defaultPrinterChoice(const std::vector<Json>& records)
{
    for (const Json& record : records) {
        if (!record.is_object() || !flagText(record, "is_default")) continue;
        PrinterChoice choice;
        choice.hasDefault = true;
        choice.paperSize = optionalField(record, "paper_size", readParsedInt).value_or(58);
        choice.autoPrint = flagText(record, "auto_print");
        return choice;
    }
    return {};
}
