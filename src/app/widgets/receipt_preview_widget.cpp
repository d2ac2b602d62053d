#include "widgets/receipt_preview_widget.h"

#include "utils/format.h"
#include "utils/image_paths.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVBoxLayout>

namespace {

const QColor kGrey(0x75, 0x75, 0x75);

QLabel* label(const QString& text, int size, bool bold = false, bool grey = false,
              Qt::Alignment align = Qt::AlignLeft, const QString& name = {})
{
    auto* l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setAlignment(align | Qt::AlignVCenter);
    l->setStyleSheet(QStringLiteral("font-size: %1px; font-weight: %2; color: %3; background: transparent;")
                         .arg(size)
                         .arg(bold ? QStringLiteral("bold") : QStringLiteral("normal"))
                         .arg(grey ? kGrey.name() : QStringLiteral("#000000")));
    if (!name.isEmpty()) l->setObjectName(name);
    return l;
}

// Label at the left edge, value at the right edge.
QWidget* row(QLabel* left, QLabel* right)
{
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

// The storefront icon that stands in for a logo the screen does not show.
QPixmap storefrontIcon(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kGrey);
    const double s = size / 24.0;
    // Awning, shop body and door on a 24-unit grid.
    p.drawRoundedRect(QRectF(3 * s, 4 * s, 18 * s, 5 * s), s, s);
    p.drawRect(QRectF(5 * s, 10 * s, 14 * s, 10 * s));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(10 * s, 14 * s, 4 * s, 6 * s));
    return pixmap;
}

class DashedLine : public QWidget {
public:
    DashedLine()
    {
        setFixedHeight(25);
        setMinimumWidth(8);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const int count = width() / 8;
        if (count <= 0) return;
        QPainter p(this);
        // Dashes of 4 x 1 spread evenly over the width.
        const double gap = count > 1 ? (width() - 4.0 * count) / (count - 1) : 0;
        for (int i = 0; i < count; ++i)
            p.fillRect(QRectF(i * (4 + gap), 12, 4, 1), kGrey);
    }
};

} // namespace

ReceiptPreviewWidget::ReceiptPreviewWidget(ReceiptInputs inputs, QWidget* parent)
    : QWidget(parent), _inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("receiptPreview"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _build();
}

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

void ReceiptPreviewWidget::_build()
{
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
    const ReceiptAmounts amounts = receiptAmounts(t, _inputs.priceIncludesTax);
    auto rp = [](double amount) { return QStringLiteral("Rp") + _formatNumber(amount); };

    // 1. Logo: only a file the user picked in this run; a web address is never fetched here, and a
    // local path from the back end (perhaps a UNC path to another host) is never opened.
    if (_inputs.showLogo) {
        auto* logo = new QLabel;
        logo->setObjectName(QStringLiteral("receiptLogo"));
        logo->setAlignment(Qt::AlignCenter);
        const QString path = _inputs.logoPath.value_or(QString());
        QPixmap image;
        if (isPickedImageFile(path)) image.load(path);
        if (!image.isNull()) {
            logo->setPixmap(image.scaled(60, 60, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            logo->setProperty("kind", QStringLiteral("image"));
        } else {
            logo->setPixmap(storefrontIcon(40));
            logo->setProperty("kind", QStringLiteral("storefront"));
        }
        column->addWidget(logo);
        column->addSpacing(8);
    }

    column->addWidget(label(_inputs.storeName, 18, true, false, Qt::AlignHCenter, QStringLiteral("receiptStoreName")));
    column->addWidget(label(_inputs.address, 14, false, false, Qt::AlignHCenter, QStringLiteral("receiptAddress")));
    if (!_inputs.phone.trimmed().isEmpty()) {
        column->addSpacing(2);
        column->addWidget(label(_inputs.phone, 13, false, false, Qt::AlignHCenter, QStringLiteral("receiptPhone")));
    }
    column->addSpacing(12);
    column->addWidget(label(receiptServiceLine(t.tableNumber), 15, true, false, Qt::AlignHCenter,
                            QStringLiteral("receiptServiceLine")));
    column->addWidget(_buildDashedLine());

    column->addWidget(row(label(QStringLiteral("Tanggal"), 12, false, true), label(QStringLiteral("Kasir"), 12, false, true)));
    column->addWidget(row(label(receiptDate(t.createdAt), 13, true),
                          label(_inputs.cashierName, 13, true, false, Qt::AlignRight, QStringLiteral("receiptCashier"))));
    column->addSpacing(8);
    column->addWidget(row(label(QStringLiteral("ID Trx"), 12, false, true), label(QStringLiteral("Pelanggan"), 12, false, true)));
    column->addWidget(row(label(transactionNumber(t.id), 13, true, false, Qt::AlignLeft, QStringLiteral("receiptNumber")),
                          label(t.customerName, 13, true, false, Qt::AlignRight, QStringLiteral("receiptCustomer"))));
    column->addWidget(_buildDashedLine());

    if (t.items.empty()) {
        auto* empty = label(QStringLiteral("Item Belanja"), 13, false, true, Qt::AlignHCenter, QStringLiteral("receiptNoItems"));
        empty->setStyleSheet(empty->styleSheet() + QStringLiteral("font-style: italic;"));
        column->addWidget(empty);
    }
    int index = 0;
    for (const auto& item : t.items) {
        auto* group = new QWidget;
        group->setObjectName(QStringLiteral("receiptLine%1").arg(index++));
        auto* groupLayout = new QVBoxLayout(group);
        groupLayout->setContentsMargins(0, 0, 0, 0);
        groupLayout->setSpacing(0);
        groupLayout->addWidget(row(label(receiptLineLabel(item), 13), label(rp(item.price * item.quantity), 13)));
        for (const QString& modifier : splitLineName(item.menuName).modifiers) {
            groupLayout->addSpacing(2);
            auto* mod = label(QStringLiteral("+ ") + modifier, 12, false, true);
            mod->setContentsMargins(8, 0, 0, 0);
            groupLayout->addWidget(mod);
        }
        column->addWidget(group);
        column->addSpacing(8);
    }
    column->addWidget(_buildDashedLine());

    column->addWidget(label(QStringLiteral("Rincian Pembayaran"), 13, true));
    column->addSpacing(8);
    column->addWidget(row(label(QStringLiteral("Subtotal"), 13), label(rp(amounts.subtotal), 13, false, false, Qt::AlignRight, QStringLiteral("receiptSubtotal"))));
    if (amounts.discount > 0)
        column->addWidget(row(label(QStringLiteral("Diskon"), 13),
                              label(QStringLiteral("-Rp") + _formatNumber(amounts.discount), 13, false, false, Qt::AlignRight,
                                    QStringLiteral("receiptDiscount"))));
    if (t.taxAmount > 0)
        column->addWidget(row(label(receiptTaxLabel(_inputs.priceIncludesTax), 13, false, false, Qt::AlignLeft, QStringLiteral("receiptTaxLabel")),
                              label(rp(t.taxAmount), 13, false, false, Qt::AlignRight, QStringLiteral("receiptTax"))));
    column->addSpacing(4);
    column->addWidget(row(label(QStringLiteral("Total"), 14, true),
                          label(rp(t.total), 14, true, false, Qt::AlignRight, QStringLiteral("receiptTotal"))));
    column->addWidget(_buildDashedLine());

    column->addWidget(label(QStringLiteral("Metode Pembayaran"), 13, true));
    column->addSpacing(8);
    column->addWidget(row(label(receiptPaymentMethod(t.paymentMethod), 13, false, false, Qt::AlignLeft, QStringLiteral("receiptPaymentMethod")),
                          label(rp(_inputs.paid), 13, false, false, Qt::AlignRight, QStringLiteral("receiptPaid"))));
    column->addWidget(row(label(QStringLiteral("Kembalian"), 13),
                          label(rp(_inputs.change), 13, false, false, Qt::AlignRight, QStringLiteral("receiptChange"))));
    column->addWidget(_buildDashedLine());

    column->addWidget(label(QStringLiteral("LUNAS"), 16, true, false, Qt::AlignHCenter, QStringLiteral("receiptStatus")));
    column->addSpacing(4);
    column->addWidget(label(receiptDateTime(t.createdAt), 12, false, true, Qt::AlignHCenter));
    column->addSpacing(12);
    column->addWidget(label(_inputs.footer, 13, false, false, Qt::AlignHCenter, QStringLiteral("receiptFooter")));
}
