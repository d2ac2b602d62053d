#pragma once

#include "services/printing/receipt_content.h"

#include <QWidget>

class QVBoxLayout;

// A receipt drawn on screen, read-only: the print previews of the cashier and the transaction
// detail, and the live sample of the receipt settings. Same blocks as the printout, except that a
// web logo is never fetched (a storefront icon stands in), the customer is shown as stored, the
// status is always "LUNAS" and the change is the one handed in.
class ReceiptPreviewWidget : public QWidget {
    Q_OBJECT
public:
    // `inputs.paperSize` is not used: the widget takes the width its owner gives it.
    explicit ReceiptPreviewWidget(ReceiptInputs inputs, QWidget* parent = nullptr);

    const ReceiptInputs& inputs() const { return _inputs; }
    // Redraws with new inputs (the receipt settings' form as it is typed).
    void setInputs(ReceiptInputs inputs);

    // 1234567.5 -> "1.234.568", -1500 -> "-1.500".
    static QString _formatNumber(double amount);

private:
    void _build();
    QWidget* _buildDashedLine();

    ReceiptInputs _inputs;
    QWidget* _content = nullptr;
};
