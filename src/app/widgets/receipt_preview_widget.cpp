/*
 * Builds an on-screen receipt from ReceiptInputs as one child widget. `_build` discards and
 * recreates that child whenever the inputs change. Helpers make plain-text labels in black or
 * grey, label-and-value rows, and painted dashed separators. The blocks run from the logo and
 * store header through the items, the payment breakdown and the payment method to the status and
 * footer. Many labels get object names so they can be found by name.
 */
#include "widgets/receipt_preview_widget.h"

#include "utils/format.h"
#include "utils/image_paths.h"
#include "widgets/icons.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace {

// Used both for the small print and for the dashes.
const QColor kGrey(0x75, 0x75, 0x75);

// Receipt paper: black print, grey for the small print.
QLabel* label(const QString& text, Theme::TextRole role, bool grey = false, Qt::Alignment align = Qt::AlignLeft,
              const QString& name = {})
{
    auto* l = new QLabel(text);
    // Plain text, so a stored name that looks like markup is shown as typed.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    // Vertical centring is added to whatever horizontal alignment is passed.
    l->setAlignment(align | Qt::AlignVCenter);
    Theme::setTextRole(l, role);
    Theme::setTextColor(l, grey ? kGrey : QColor(Qt::black));
    if (!name.isEmpty()) l->setObjectName(name);
    return l;
}

// Label at the left edge, value at the right edge.
QWidget* row(QLabel* left, QLabel* right)
{
    // The left label has stretch 1, so it takes the spare width and wraps. The right one keeps
    // stretch 0 and does not wrap, so an amount stays on one line. Both are aligned to the top, so
    // a wrapped left label keeps the value beside its first line.
    auto* widget = new QWidget;
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    right->setWordWrap(false);
    right->setAlignment(Qt::AlignRight | Qt::AlignTop);
    left->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(left, 1);
    layout->addWidget(right, 0);
    return widget;
}

class DashedLine : public QWidget {
public:
    DashedLine()
    {
        // The single dashed line is drawn at y 12 inside this fixed 25 px height.
        setFixedHeight(25);
        setMinimumWidth(8);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // One dash per 8 px. For a width of 100, count is 12 and the gap is (100-48)/11 ≈ 4.73, so
        // the last dash ends exactly at 100. Below 8 px nothing is drawn; with exactly one dash
        // the gap is 0 and it sits at the left.
        const int count = width() / 8;
        if (count <= 0) return;
        QPainter p(this);
        // Dashes of 4 x 1 spread evenly over the width.
        const double gap = count > 1 ? (width() - 4.0 * count) / (count - 1) : 0;
        for (int i = 0; i < count; ++i) p.fillRect(QRectF(i * (4 + gap), 12, 4, 1), kGrey);
    }
};

} // namespace

ReceiptPreviewWidget::ReceiptPreviewWidget(ReceiptInputs inputs, QWidget* parent)
    : QWidget(parent), _inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("receiptPreview"));
    // The outer layout must exist before `_build`, which adds its content through `layout()`.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _build();
}

// Every change rebuilds the whole receipt rather than updating labels.
void ReceiptPreviewWidget::setInputs(ReceiptInputs inputs)
{
    _inputs = std::move(inputs);
    _build();
}

QString ReceiptPreviewWidget::_formatNumber(double amount)
{
    return formatThousands(amount);
}

QWidget* ReceiptPreviewWidget::_buildDashedLine()
{
    return new DashedLine;
}

// The previous content is taken out of the layout and deleted at once, before its replacement is
// added, so only one receipt is ever in the layout.
void ReceiptPreviewWidget::_build()
{
    using Role = Theme::TextRole;
    if (_content) {
        layout()->removeWidget(_content);
        delete _content;
    }
    _content = new QWidget(this);
    layout()->addWidget(_content);
    auto* column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const Transaction& t = _inputs.transaction;
    // Subtotal and discount come from this calculation, while tax and total are read straight from
    // the transaction.
    const ReceiptAmounts amounts = receiptAmounts(t, _inputs.priceIncludesTax);
    // No space after the prefix: 1234567.5 becomes "Rp1.234.568".
    auto rp = [](double amount) { return QStringLiteral("Rp") + _formatNumber(amount); };

    // 1. Logo: only a file the user picked in this run; a web address is never fetched here, and a
    // local path from the back end (perhaps a UNC path to another host) is never opened.
    if (_inputs.showLogo) {
        auto* logo = new QLabel;
        logo->setObjectName(QStringLiteral("receiptLogo"));
        logo->setAlignment(Qt::AlignCenter);
        // A missing logo path becomes an empty string, which is not a picked file, so the
        // storefront icon is shown.
        const QString path = _inputs.logoPath.value_or(QString());
        QPixmap image;
        if (isPickedImageFile(path)) image.load(path);
        if (!image.isNull()) {
            // Fits within 60x60 keeping the aspect ratio. The "kind" property records which of the
            // two logos was shown.
            logo->setPixmap(image.scaled(60, 60, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            logo->setProperty("kind", QStringLiteral("image"));
        } else {
            logo->setPixmap(Icons::pixmap(QStringLiteral("storefront"), kGrey, 40));
            logo->setProperty("kind", QStringLiteral("storefront"));
        }
        column->addWidget(logo);
        column->addSpacing(8);
    }

    column->addWidget(
        label(_inputs.storeName, Role::SectionHeading, false, Qt::AlignHCenter, QStringLiteral("receiptStoreName")));
    column->addWidget(label(_inputs.address, Role::Body, false, Qt::AlignHCenter, QStringLiteral("receiptAddress")));
    // The phone line and its spacing are added only when the phone is not blank after trimming;
    // the address line is always added, even when empty.
    if (!_inputs.phone.trimmed().isEmpty()) {
        column->addSpacing(2);
        column->addWidget(label(_inputs.phone, Role::Label, false, Qt::AlignHCenter, QStringLiteral("receiptPhone")));
    }
    column->addSpacing(12);
    column->addWidget(label(receiptServiceLine(t.tableNumber), Role::Subtitle, false, Qt::AlignHCenter,
                            QStringLiteral("receiptServiceLine")));
    column->addWidget(_buildDashedLine());

    column->addWidget(row(label(QStringLiteral("Tanggal"), Role::Caption, true),
                          label(QStringLiteral("Kasir"), Role::Caption, true)));
    column->addWidget(
        row(label(receiptDate(t.createdAt), Role::BodyStrong),
            label(_inputs.cashierName, Role::BodyStrong, false, Qt::AlignRight, QStringLiteral("receiptCashier"))));
    column->addSpacing(8);
    column->addWidget(row(label(QStringLiteral("ID Trx"), Role::Caption, true),
                          label(QStringLiteral("Pelanggan"), Role::Caption, true)));
    column->addWidget(
        row(label(transactionNumber(t.id), Role::BodyStrong, false, Qt::AlignLeft, QStringLiteral("receiptNumber")),
            label(t.customerName, Role::BodyStrong, false, Qt::AlignRight, QStringLiteral("receiptCustomer"))));
    column->addWidget(_buildDashedLine());

    // With no items, an italic grey line stands in, and the loop below adds nothing.
    if (t.items.empty()) {
        auto* empty = label(QStringLiteral("Item Belanja"), Role::Label, true, Qt::AlignHCenter,
                            QStringLiteral("receiptNoItems"));
        QFont italic = empty->font();
        italic.setItalic(true);
        empty->setFont(italic);
        column->addWidget(empty);
    }
    int index = 0;
    for (const auto& item : t.items) {
        auto* group = new QWidget;
        // Names follow item order: receiptLine0, receiptLine1, and so on.
        group->setObjectName(QStringLiteral("receiptLine%1").arg(index++));
        auto* groupLayout = new QVBoxLayout(group);
        groupLayout->setContentsMargins(0, 0, 0, 0);
        groupLayout->setSpacing(0);
        groupLayout->addWidget(
            row(label(receiptLineLabel(item), Role::Label), label(rp(item.price * item.quantity), Role::Label)));
        // Each modifier parsed from the menu name gets its own grey line, prefixed "+ " and
        // indented 8 px.
        for (const QString& modifier : splitLineName(item.menuName).modifiers) {
            groupLayout->addSpacing(2);
            auto* mod = label(QStringLiteral("+ ") + modifier, Role::Caption, true);
            mod->setContentsMargins(8, 0, 0, 0);
            groupLayout->addWidget(mod);
        }
        column->addWidget(group);
        column->addSpacing(8);
    }
    column->addWidget(_buildDashedLine());

    column->addWidget(label(QStringLiteral("Rincian Pembayaran"), Role::BodyStrong));
    column->addSpacing(8);
    column->addWidget(
        row(label(QStringLiteral("Subtotal"), Role::Label),
            label(rp(amounts.subtotal), Role::Label, false, Qt::AlignRight, QStringLiteral("receiptSubtotal"))));
    // The discount row appears only for a positive discount, and its minus sign is written into
    // the prefix.
    if (amounts.discount > 0)
        column->addWidget(row(label(QStringLiteral("Diskon"), Role::Label),
                              label(QStringLiteral("-Rp") + _formatNumber(amounts.discount), Role::Label, false,
                                    Qt::AlignRight, QStringLiteral("receiptDiscount"))));
    // The tax row depends on the transaction's tax amount; its label depends on whether prices
    // include tax.
    if (t.taxAmount > 0)
        column->addWidget(
            row(label(receiptTaxLabel(_inputs.priceIncludesTax), Role::Label, false, Qt::AlignLeft,
                      QStringLiteral("receiptTaxLabel")),
                label(rp(t.taxAmount), Role::Label, false, Qt::AlignRight, QStringLiteral("receiptTax"))));
    column->addSpacing(4);
    column->addWidget(row(label(QStringLiteral("Total"), Role::BodyStrong),
                          label(rp(t.total), Role::BodyStrong, false, Qt::AlignRight, QStringLiteral("receiptTotal"))));
    column->addWidget(_buildDashedLine());

    column->addWidget(label(QStringLiteral("Metode Pembayaran"), Role::BodyStrong));
    column->addSpacing(8);
    // Paid and change come from the inputs, not from the transaction.
    column->addWidget(row(label(receiptPaymentMethod(t.paymentMethod), Role::Label, false, Qt::AlignLeft,
                                QStringLiteral("receiptPaymentMethod")),
                          label(rp(_inputs.paid), Role::Label, false, Qt::AlignRight, QStringLiteral("receiptPaid"))));
    column->addWidget(
        row(label(QStringLiteral("Kembalian"), Role::Label),
            label(rp(_inputs.change), Role::Label, false, Qt::AlignRight, QStringLiteral("receiptChange"))));
    column->addWidget(_buildDashedLine());

    // The status text is fixed, whatever the transaction holds.
    column->addWidget(
        label(QStringLiteral("LUNAS"), Role::Subtitle, false, Qt::AlignHCenter, QStringLiteral("receiptStatus")));
    column->addSpacing(4);
    column->addWidget(label(receiptDateTime(t.createdAt), Role::Caption, true, Qt::AlignHCenter));
    column->addSpacing(12);
    column->addWidget(label(_inputs.footer, Role::Label, false, Qt::AlignHCenter, QStringLiteral("receiptFooter")));
}
