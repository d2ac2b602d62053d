/*
 * Shares a demo sale through PrinterService with a fake printer link and a fake share sheet. It
 * then inspects the written PDF with the poppler command-line tools pdfinfo, pdftotext, pdffonts
 * and pdfimages, each run as a child process whose standard output is parsed. The fixture points
 * TMPDIR at a fresh QTemporaryDir for every test and restores the previous value afterwards, so
 * the shared file's path is predictable and nothing outlives the test. Beyond the receipt's
 * layout, the tests cover the file name without an id, unembedded standard fonts, page growth, the
 * logo switch and the two ways sharing fails. The last tests check the pure file-name and
 * page-width helpers directly.
 */
#include "services/printing/printer_service.h"
#include "services/printing/receipt_pdf.h"
#include "utils/image_paths.h"

#include "support/await.h"
#include "support/child_environment.h"
#include "support/fake_printer_link.h"
#include "support/module_guard.h"
#include "sale_line.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Counts the rows of a pdfimages -list listing that begin with two integers followed by the word
// image. MultilineOption lets ^ match at every line start, so header and separator rows never
// count, and the empty string from a failed run counts as 0.
int imageCount(const QString& list)
{
    return static_cast<int>(
        list.count(QRegularExpression(R"(^\s*\d+\s+\d+\s+image\s)", QRegularExpression::MultilineOption)));
}

// Runs a tool and returns its standard output. When the tool doesn't finish within 30,000 ms or
// exits non-zero, it returns an empty string instead, so callers fail on missing text rather than
// on an exception.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessEnvironment(test::childProcessEnvironment());
    process.start(program, arguments);
    // The || short-circuits, so the exit code is only read once the process has actually finished.
    if (!process.waitForFinished(30000) || process.exitCode() != 0) return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Each field stays 0 when pdfinfo's output lacks the matching line, so a failed run shows up as 0
// pages and a zero size.
struct PageSize {
    double width = 0;
    double height = 0;
    int pages = 0;
};

// Picks the "Pages:" count and the "Page size: W x H pts" pair out of pdfinfo's text; for example
// "Page size: 164.41 x 700 pts" yields width 164.41 and height 700.
PageSize pageSize(const QString& path)
{
    const QString info = run("pdfinfo", {path});
    PageSize size;
    const auto pages = QRegularExpression(R"(Pages:\s+(\d+))").match(info);
    const auto box = QRegularExpression(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)").match(info);
    if (pages.hasMatch()) size.pages = pages.captured(1).toInt();
    if (box.hasMatch()) {
        size.width = box.captured(1).toDouble();
        size.height = box.captured(2).toDouble();
    }
    return size;
}

// A demo sale as the cashier hands it over: a discount, tax on top, a refund line below zero.
ReceiptInputs demoSale()
{
    ReceiptInputs inputs;
    Transaction& t = inputs.transaction;
    t.id = 42;
    t.tableNumber = "A3";
    // The expected text below prints an empty customer name as "Guest", an empty payment method as
    // "Tunai" and the status "Selesai" as "LUNAS".
    t.customerName = "";
    t.taxAmount = 5000;
    t.total = 53500;
    t.paymentMethod = "";
    t.status = "Selesai";
    t.createdAt = QDateTime(QDate(2026, 12, 13), QTime(21, 5));
    // The bracketed modifiers are expected as separate "+ Pedas" and "+ Telur" lines under "Nasi
    // Goreng x2", whose amount is 2 × 25,000 = Rp50.000.
    t.items = {saleLine("Nasi Goreng (Pedas, Telur)", 2, 25000), saleLine("Voucher", 1, -1500)};
    inputs.storeName = "Warung Tavelo";
    // The embedded newline is expected to split the address into the two lines "Jl. Merdeka 1" and
    // "Bandung", in that order.
    inputs.address = "Jl. Merdeka 1\nBandung";
    inputs.phone = " 0812-3456 ";
    inputs.footer = "Terima kasih!";
    inputs.showLogo = false;
    // Paying 60,000 against the 53,500 total gives the Rp6.500 "Kembalian" expected in the PDF.
    inputs.paid = 60000;
    inputs.cashierName = "Sari";
    // A paper size of 58 gives the 164.41-point page width checked in the first test.
    inputs.paperSize = 58;
    return inputs;
}

class ReceiptPdfTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // qgetenv returns a null QByteArray when TMPDIR is unset, which TearDown uses to unset it
        // again rather than leave it set to an empty value.
        _savedTmp = qgetenv("TMPDIR");
        // The receipt file is expected inside _tmp, so every test writes into its own directory.
        qputenv("TMPDIR", _tmp.path().toUtf8());
    }
    void TearDown() override
    {
        if (_savedTmp.isNull()) qunsetenv("TMPDIR");
        else qputenv("TMPDIR", _savedTmp);
    }

    // Shares through PrinterService as the callers do, and answers the file handed to the sheet.
    test::FakeShareSheet::Shared share(const ReceiptInputs& inputs)
    {
        auto sheet = std::make_shared<test::FakeShareSheet>();
        // Each call builds a fresh service around a fresh sheet, so files shared by earlier calls
        // never count here.
        PrinterService service(std::make_shared<test::FakePrinterLink>(), sheet);
        // test::await blocks until the share completes and lets its exception through, which the
        // failure tests rely on.
        test::await(service.shareReceipt(inputs));
        // Anything but exactly one shared file returns an empty Shared, so a missing or repeated
        // share fails the caller's name and path checks.
        if (sheet->shared.size() != 1) return {};
        return sheet->shared.front();
    }

    // Created together with the fixture, before SetUp reads its path; QTemporaryDir removes the
    // directory and the PDFs in it when the fixture is destroyed.
    QTemporaryDir _tmp;
    QByteArray _savedTmp;
};

TEST_F(ReceiptPdfTest, OnePageAsWideAsThePaperWithTheReceiptInOrder)
{
    const auto shared = share(demoSale());
    // The id 42 is zero-padded to six digits after "POS-".
    EXPECT_EQ(shared.fileName, "Struk_POS-000042.pdf");
    EXPECT_EQ(shared.filePath, _tmp.filePath("Struk_POS-000042.pdf"));
    // A PDF begins with the "%PDF-" header, so this shows the sheet received the file's bytes and
    // not just its name.
    EXPECT_TRUE(shared.bytes.startsWith("%PDF-"));

    const auto size = pageSize(shared.filePath);
    EXPECT_EQ(size.pages, 1);
    EXPECT_NEAR(size.width, 164.41, 0.01);

    // -layout keeps the page's physical layout, so row labels and their amounts come out in
    // reading order; "-" sends the text to standard output for run to return.
    const QString text = run("pdftotext", {"-layout", shared.filePath, "-"});
    // Subtotal Rp48.500 is 50,000 − 1,500. The refund line keeps its minus sign before the
    // currency prefix, "-Rp1.500".
    const QStringList inOrder = {"Warung Tavelo",
                                 "Jl. Merdeka 1",
                                 "Bandung",
                                 "0812-3456",
                                 "Dine in / Meja A3",
                                 "Tanggal",
                                 "Kasir",
                                 "13 Dec 2026",
                                 "Sari",
                                 "ID Trx",
                                 "Pelanggan",
                                 "POS-000042",
                                 "Guest",
                                 "Nasi Goreng x2",
                                 "Rp50.000",
                                 "+ Pedas",
                                 "+ Telur",
                                 "Voucher x1",
                                 "-Rp1.500",
                                 "Rincian Pembayaran",
                                 "Subtotal",
                                 "Rp48.500",
                                 "Pajak",
                                 "Rp5.000",
                                 "Total",
                                 "Rp53.500",
                                 "Metode Pembayaran",
                                 "Tunai",
                                 "Rp60.000",
                                 "Kembalian",
                                 "Rp6.500",
                                 "LUNAS",
                                 "13 Dec 2026 - 21:05",
                                 "Terima kasih!"};
    // Each search starts just past the previous match, so a phrase that only occurs earlier counts
    // as missing. After a miss, at stays where it was, so the remaining phrases are still checked.
    qsizetype at = 0;
    for (const QString& expected : inOrder) {
        const auto found = text.indexOf(expected, at);
        EXPECT_GE(found, 0) << "missing or out of order: " << expected.toStdString() << "\n" << text.toStdString();
        if (found >= 0) at = found + expected.size();
    }
    // The lines are worth 48,500 and the tax 5,000 on top: no discount is due.
    EXPECT_FALSE(text.contains("Diskon"));
}

TEST_F(ReceiptPdfTest, WithoutAnIdTheFileIsNamedAfterTheApp)
{
    auto inputs = demoSale();
    // Without an id, the file takes the app-named fallback name and the receipt number prints as
    // "POS-N/A".
    inputs.transaction.id = std::nullopt;
    inputs.paperSize = 80;
    const auto shared = share(inputs);
    EXPECT_EQ(shared.fileName, "Struk_POS_Tavelo.pdf");
    const auto size = pageSize(shared.filePath);
    EXPECT_EQ(size.pages, 1);
    // For 80 mm paper the width is 80 × 2.83465 ≈ 226.77 points.
    EXPECT_NEAR(size.width, 226.77, 0.01);
    EXPECT_TRUE(run("pdftotext", {shared.filePath, "-"}).contains("POS-N/A"));
}

TEST_F(ReceiptPdfTest, FontsAreTheStandardOnesNotEmbedded)
{
    const auto shared = share(demoSale());
    const QString fonts = run("pdffonts", {shared.filePath});
    EXPECT_TRUE(fonts.contains("Helvetica-Bold"));
    // The regex matches a pdffonts row whose emb column reads yes, followed by two yes/no columns
    // and the object number; no match means no font is embedded.
    EXPECT_FALSE(fonts.contains(QRegularExpression(R"(\syes\s+(yes|no)\s+(yes|no)\s+\d+)")))
        << fonts.toStdString(); // the "emb" column says no for every font
}

TEST_F(ReceiptPdfTest, ThePageGrowsWithTheContentAndIsNeverSplit)
{
    auto inputs = demoSale();
    // The height of the plain demo receipt is the baseline for the grown one.
    const double shortHeight = pageSize(share(inputs).filePath).height;
    // Adds 80 one-item lines, each carrying a bracketed modifier.
    for (int i = 0; i < 80; ++i) inputs.transaction.items.push_back(saleLine("Es Teh (Less sugar)", 1, 5000));
    // A long address forces the header to wrap over several lines.
    inputs.address = "Jalan yang sangat panjang sekali sehingga alamat ini harus dibungkus ke beberapa baris";
    const auto size = pageSize(share(inputs).filePath);
    EXPECT_EQ(size.pages, 1);
    // The page must grow by more than 20 points per added line, that is more than 80 × 20 = 1,600
    // points, while still being a single page.
    EXPECT_GT(size.height, shortHeight + 80 * 20);
}

TEST_F(ReceiptPdfTest, TheLogoIsDrawnOnlyWhenAskedForAndReadable)
{
    // An 80 × 40 transparent PNG in _tmp serves as the logo file.
    QImage image(80, 40, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    const QString logoPath = _tmp.filePath("logo.png");
    ASSERT_TRUE(image.save(logoPath, "PNG"));
    rememberPickedImageFile(logoPath);

    auto inputs = demoSale();
    inputs.logoPath = logoPath;
    inputs.showLogo = true;
    const QString withLogo = run("pdfimages", {"-list", share(inputs).filePath});
    EXPECT_EQ(imageCount(withLogo), 1) << withLogo.toStdString();
    // The single image is listed at its 80 × 40 size in rgb colour.
    EXPECT_TRUE(withLogo.contains(QRegularExpression(R"(\s80\s+40\s+rgb)"))) << withLogo.toStdString();

    inputs.showLogo = false;
    // With showLogo off, the same readable file draws no image.
    EXPECT_EQ(imageCount(run("pdfimages", {"-list", share(inputs).filePath})), 0);

    inputs.showLogo = true;
    // An unreadable logo is skipped: sharing still succeeds, no image is drawn and the text still
    // opens with the store name.
    inputs.logoPath = _tmp.filePath("missing.png");
    const auto shared = share(inputs);
    EXPECT_EQ(imageCount(run("pdfimages", {"-list", shared.filePath})), 0);
    EXPECT_TRUE(run("pdftotext", {shared.filePath, "-"}).startsWith("Warung Tavelo"));
}

TEST_F(ReceiptPdfTest, WithoutAShareSheetTheFailureReachesTheCaller)
{
    // Both the injected sheet and the global ShareSheet instance are null, so sharing has nowhere
    // to go and await rethrows the runtime_error.
    ShareSheet::setInstance(nullptr);
    PrinterService service(std::make_shared<test::FakePrinterLink>(), nullptr);
    EXPECT_THROW(test::await(service.shareReceipt(demoSale())), std::runtime_error);
}

TEST_F(ReceiptPdfTest, WithoutThePdfModuleSharingFailsAndHandsTheSheetNothing)
{
    // For the guard's lifetime, the PDF writer module and its factory symbol are unavailable, so
    // no PDF can be written.
    test::WithoutModule noPdf(receiptPdfModule, receiptPdfWriterFactorySymbol);
    auto sheet = std::make_shared<test::FakeShareSheet>();
    PrinterService service(std::make_shared<test::FakePrinterLink>(), sheet);
    EXPECT_THROW(test::await(service.shareReceipt(demoSale())), std::runtime_error);
    // Sharing fails before the sheet is called, so the sheet records nothing.
    EXPECT_TRUE(sheet->shared.empty());
}

struct FileNameCase {
    // A null id is the case of a sale without a number.
    std::optional<int> id;
    const char* fileName;
};

class ReceiptPdfFileName : public ::testing::TestWithParam<FileNameCase> {};

// Named after the number the receipt prints, in characters every file system takes.
TEST_P(ReceiptPdfFileName, IsTheReceiptNumberSafeAsAFileName)
{
    EXPECT_EQ(receiptPdfFileName(GetParam().id), QString::fromLatin1(GetParam().fileName));
}

// Padding counts the minus sign: -7 becomes "0000-7" in six characters, while 1234567 already has
// seven digits and is kept whole. The name generator labels the cases case0 to case4 by their
// index.
INSTANTIATE_TEST_SUITE_P(Numbers, ReceiptPdfFileName,
                         ::testing::Values(FileNameCase{43, "Struk_POS-000043.pdf"},
                                           FileNameCase{0, "Struk_POS-000000.pdf"},
                                           FileNameCase{1234567, "Struk_POS-1234567.pdf"},
                                           FileNameCase{-7, "Struk_POS-0000-7.pdf"},
                                           FileNameCase{std::nullopt, "Struk_POS_Tavelo.pdf"}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// Each width is the size in millimetres times 2.83465 points, for example 58 × 2.83465 = 164.4097.
TEST(ReceiptPdfNames, PageWidth)
{
    EXPECT_NEAR(receiptPdfPageWidth(58), 164.4097, 1e-4);
    EXPECT_NEAR(receiptPdfPageWidth(80), 226.772, 1e-3);
    EXPECT_NEAR(receiptPdfPageWidth(100), 283.465, 1e-3);
}

} // namespace
