/*
 * Checks ReceiptPreviewWidget, the on-screen receipt, by finding its child labels by object name
 * and comparing their texts, so those object names are what the tests depend on. previewSale
 * builds a sale with a blank phone, an empty customer, a return status, a web logo path and an
 * explicit change. Where the screen differs from the PDF, the tests pin the screen form: the
 * customer left empty, the discount worked out from the totals, "LUNAS" for any status and the
 * minus placed after "Rp". Further tests cover how the logo is chosen, the placeholder for an
 * empty sale, redrawing through setInputs and the static number formatter.
 */
#include "widgets/receipt_preview_widget.h"
#include "sale_line.h"

#include "utils/image_paths.h"

#include <QImage>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

ReceiptInputs previewSale()
{
    ReceiptInputs inputs;
    Transaction& t = inputs.transaction;
    t.id = 42;
    t.customerName = "";
    t.taxAmount = 8000;
    t.total = 88000;
    // A return status is still expected to show as "LUNAS".
    t.status = "Full Retur";
    t.createdAt = QDateTime(QDate(2026, 12, 13), QTime(21, 5));
    // The trailing comma in the brackets leaves an empty modifier, which is shown as a bare "+ "
    // line.
    t.items = {saleLine("Es Teh (Less sugar, )", 1, 101500), saleLine("Refund", 1, -1500)};
    inputs.storeName = "Warung Tavelo";
    inputs.address = "Jl. Merdeka 1\nBandung";
    // A phone made only of blanks produces no phone label at all.
    inputs.phone = "   ";
    inputs.footer = "";
    inputs.showLogo = true;
    // A web address is not a picked file, so the preview falls back to the storefront icon.
    inputs.logoPath = "http://example.test/logo.png";
    inputs.paid = 90000;
    inputs.change = 2000;
    inputs.cashierName = "Sari";
    return inputs;
}

// Returns "<missing>" when no label has that object name, so an absent label fails the comparison
// with a readable value instead of dereferencing null.
QString textOf(const QWidget& widget, const char* name)
{
    const auto* label = widget.findChild<QLabel*>(name);
    return label ? label->text() : QStringLiteral("<missing>");
}

TEST(ReceiptPreviewWidget, ShowsTheScreenFormsOfTheReceipt)
{
    ReceiptPreviewWidget widget(previewSale());
    EXPECT_EQ(textOf(widget, "receiptStoreName"), "Warung Tavelo");
    EXPECT_EQ(textOf(widget, "receiptAddress"), "Jl. Merdeka 1\nBandung");
    EXPECT_EQ(widget.findChild<QLabel*>("receiptPhone"), nullptr); // blanks only
    EXPECT_EQ(textOf(widget, "receiptServiceLine"), "Take Away");
    EXPECT_EQ(textOf(widget, "receiptNumber"), "POS-000042");
    EXPECT_EQ(textOf(widget, "receiptCustomer"), ""); // as stored, no "Guest"
    // Items 100,000 with 8,000 of tax on top and a total of 88,000: a discount of 20,000.
    EXPECT_EQ(textOf(widget, "receiptSubtotal"), "Rp100.000");
    EXPECT_EQ(textOf(widget, "receiptDiscount"), "-Rp20.000");
    EXPECT_EQ(textOf(widget, "receiptTaxLabel"), "Pajak");
    EXPECT_EQ(textOf(widget, "receiptTotal"), "Rp88.000");
    EXPECT_EQ(textOf(widget, "receiptPaymentMethod"), "Tunai");
    EXPECT_EQ(textOf(widget, "receiptChange"), "Rp2.000"); // the change handed in
    EXPECT_EQ(textOf(widget, "receiptStatus"), "LUNAS");   // even for "Full Retur"
    EXPECT_EQ(textOf(widget, "receiptFooter"), "");

    // Line widgets are named receiptLine plus their index from 0, so receiptLine1 is the refund
    // line.
    const auto* refund = widget.findChild<QWidget*>("receiptLine1");
    ASSERT_NE(refund, nullptr);
    QStringList texts;
    for (const auto* l : refund->findChildren<QLabel*>()) texts << l->text();
    // On screen the minus follows the currency prefix, "Rp-1.500", unlike the PDF's "-Rp1.500".
    EXPECT_TRUE(texts.contains("Rp-1.500")) << texts.join('|').toStdString();

    const auto* first = widget.findChild<QWidget*>("receiptLine0");
    ASSERT_NE(first, nullptr);
    texts.clear();
    for (const auto* l : first->findChildren<QLabel*>()) texts << l->text();
    // Labels come back in creation order: the name with its quantity, the amount, then one line
    // per modifier, including the empty one.
    EXPECT_EQ(texts, QStringList({"Es Teh x1", "Rp101.500", "+ Less sugar", "+ "}));
}

TEST(ReceiptPreviewWidget, LogoIsAPickedImageOrTheStorefrontIcon)
{
    ReceiptInputs inputs = previewSale();
    // The kind of logo shown is recorded in the label's "kind" property, here "storefront".
    ReceiptPreviewWidget web(inputs);
    ASSERT_NE(web.findChild<QLabel*>("receiptLogo"), nullptr);
    EXPECT_EQ(web.findChild<QLabel*>("receiptLogo")->property("kind").toString(), "storefront");

    QTemporaryDir dir;
    QImage image(120, 60, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString path = dir.filePath("logo.png");
    ASSERT_TRUE(image.save(path));
    rememberPickedImageFile(path);
    inputs.logoPath = path;
    ReceiptPreviewWidget local(inputs);
    const auto* logo = local.findChild<QLabel*>("receiptLogo");
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->property("kind").toString(), "image");
    // The 120 × 60 picture is shown at 60 × 30, keeping its 2:1 shape.
    EXPECT_EQ(logo->pixmap().size(), QSize(60, 30));

    inputs.showLogo = false;
    // With showLogo off no logo label exists at all, even when the file is readable.
    ReceiptPreviewWidget none(inputs);
    EXPECT_EQ(none.findChild<QLabel*>("receiptLogo"), nullptr);
}

TEST(ReceiptPreviewWidget, NoLinesShowsThePlaceholderAndNewInputsRedraw)
{
    ReceiptInputs inputs = previewSale();
    inputs.transaction.items.clear();
    ReceiptPreviewWidget widget(inputs);
    // With no lines, a placeholder label takes the place of the item rows.
    EXPECT_EQ(textOf(widget, "receiptNoItems"), "Item Belanja");

    inputs.storeName = "Cabang Baru";
    inputs.phone = " 0812 ";
    // setInputs redraws the same widget from the new inputs.
    widget.setInputs(inputs);
    EXPECT_EQ(textOf(widget, "receiptStoreName"), "Cabang Baru");
    // Only an all-blank phone is hidden; any other phone is shown with its spaces kept.
    EXPECT_EQ(textOf(widget, "receiptPhone"), " 0812 ");
    // A single store-name label afterwards shows that the old contents were removed rather than
    // stacked under the new ones.
    EXPECT_EQ(widget.findChildren<QLabel*>("receiptStoreName").size(), 1);
}

TEST(ReceiptPreviewWidget, FormatNumber)
{
    // Rounds to whole units and groups thousands with dots: 1,234,567.5 becomes "1.234.568". A
    // negative number keeps its sign in front.
    EXPECT_EQ(ReceiptPreviewWidget::_formatNumber(1234567.5), "1.234.568");
    EXPECT_EQ(ReceiptPreviewWidget::_formatNumber(999), "999");
    EXPECT_EQ(ReceiptPreviewWidget::_formatNumber(-1500), "-1.500");
}

} // namespace
