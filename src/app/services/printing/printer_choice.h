#pragma once

// What the default saved printer decides for a receipt: the paper width and whether each sale
// prints by itself. The printer that prints is always the one connected last, never the address
// stored in the record.

#include "utils/json.h"

#include <vector>

struct PrinterChoice {
    bool hasDefault = false;
    int paperSize = 58;
    bool autoPrint = false;
    bool operator==(const PrinterChoice&) const = default;
};

// The first record, in the order received, whose "is_default" reads as the text "1" (the number 1
// or the text "1"). Its "paper_size" must be a whole number (58 when absent or null); anything else
// throws FormatError, which the caller reports like any failed print. "auto_print" reads as
// "is_default" does.
PrinterChoice defaultPrinterChoice(const std::vector<Json>& records);
// Whether the default printer prints each sale by itself; reads nothing else of it, so a paper
// size it cannot read stops only the print, not this answer.
bool defaultPrinterPrintsEachSale(const std::vector<Json>& records);
