#pragma once

#include "services/printing/escpos.h"
#include "services/printing/receipt_content.h"

#include <QByteArray>
#include <QImage>

#include <optional>

// Logo bytes decoded and scaled for the printer: 150 dots wide, height in proportion
// (nearest-neighbour); none when the bytes are not an image.
std::optional<QImage> thermalLogo(const QByteArray& bytes);

// The left and right cells of a receipt row: 7 and 5 units of the grid.
void twoColumnRow(EscPosBuilder& builder, const QString& left, const QString& right, bool boldLeft = false,
                  bool boldRight = false);

// The whole byte stream of one receipt, ready for a single write. A character the printer cannot
// show prints as "?"; a logo that does not decode is left out.
QByteArray buildThermalReceipt(const ReceiptInputs& inputs, const std::optional<QByteArray>& logoBytes);

// The test page: the same on every paper width.
QByteArray buildTestPage();
