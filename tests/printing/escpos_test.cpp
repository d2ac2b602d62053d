/*
 * Checks the ESC/POS printer bytes produced by EscPosBuilder, buildTestPage, buildThermalReceipt
 * and thermalLogo. Each result is compared byte for byte with a stream built from the same
 * commands by test::EscPosStream. The tests cover the paper layouts, the twelve-column row grid
 * with cell capacities and wrapping, Latin-1 text encoding, the layout of whole receipts, and the
 * raster of the logo. The positions in the expected streams are dot offsets: each character is 12
 * dots wide, and right-aligned text ends at a fixed dot for each paper.
 */
#include "services/printing/escpos.h"
#include "services/printing/thermal_receipt.h"
#include "sale_line.h"
#include "support/escpos_stream.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

namespace {

using Stream = test::EscPosStream;

// Comparing hex dumps makes a failure show which bytes differ in readable form.
#define EXPECT_STREAM(actual, expected) EXPECT_EQ(test::hexDump(actual), test::hexDump(expected))

TEST(TestPage, IsTheSameOnEveryPaperWidth)
{
    Stream expected;
    expected.pos(0)
        .centre()
        .boldOn()
        .fs()
        .text("TEST PRINTER TAVELO")
        .lf()
        .feed(1)
        .pos(0)
        .boldOff()
        .fs()
        .text("Koneksi Berhasil!")
        .lf()
        .feed(2)
        .cut();
    EXPECT_STREAM(buildTestPage(), expected.bytes);
}

TEST(PaperLayouts, FiftyEightOrEighty)
{
    EXPECT_EQ(PaperLayout::forPaperSize(58).charsPerLine, 32);
    EXPECT_EQ(PaperLayout::forPaperSize(58).dotsPerLine, 384);
    EXPECT_EQ(PaperLayout::forPaperSize(80).charsPerLine, 48);
    // A 72 mm paper gets the same 576 dots as the 80 mm layout.
    EXPECT_EQ(PaperLayout::forPaperSize(72).dotsPerLine, 576);
}

TEST(EscPosRows, CellCapacities)
{
    EscPosBuilder narrow(PaperLayout::forPaperSize(58));
    EscPosBuilder wide(PaperLayout::forPaperSize(80));
    EXPECT_EQ(narrow.cellCapacity(0, 7), 18);
    EXPECT_EQ(narrow.cellCapacity(7, 5), 12);
    EXPECT_EQ(narrow.cellCapacity(0, 6), 15);
    EXPECT_EQ(narrow.cellCapacity(6, 6), 15);
    EXPECT_EQ(wide.cellCapacity(0, 7), 27);
    EXPECT_EQ(wide.cellCapacity(7, 5), 19);
    EXPECT_EQ(wide.cellCapacity(0, 6), 23);
    EXPECT_EQ(wide.cellCapacity(6, 6), 23);
}

TEST(EscPosRows, WidthsMustAddUpToTwelve)
{
    EscPosBuilder builder(PaperLayout::forPaperSize(58));
    // 7 + 6 makes 13. The throw comes before anything is written, so the builder stays empty.
    EXPECT_THROW(builder.row({{"a", 7, {}}, {"b", 6, {}}}), std::invalid_argument);
    EXPECT_TRUE(builder.bytes().isEmpty());
}

TEST(EscPosRows, BothOverflowingCellsContinueTogether)
{
    EscPosBuilder builder(PaperLayout::forPaperSize(58));
    builder.row({{"ABCDEFGHIJKLMNOPQRS", 7, {}}, {"0123456789abcde", 5, EscPosStyle::boldRight()}});
    Stream expected;
    expected.pos(0)
        .fs()
        .text("ABCDEFGHIJKLMNOPQR")
        .pos(378 - 12 * 12)
        .right()
        .boldOn()
        .fs()
        .text("0123456789ab")
        .lf()
        .pos(0)
        .left()
        .boldOff()
        .fs()
        .text("S")
        .pos(378 - 12 * 3)
        .right()
        .boldOn()
        .fs()
        .text("cde")
        .lf();
    EXPECT_STREAM(builder.bytes(), expected.bytes);
}

TEST(EscPosText, ReplacesTypographicMarksAndMarksWhatLatin1CannotHold)
{
    // Typographic quotes and the bullet become ASCII, and é becomes its single Latin-1 byte 0xE9.
    EXPECT_EQ(encodeReceiptText(QString::fromUtf8("Bu’s ´x» •é")), QByteArray("Bu's 'x\" .\xE9"));
    // One "?" per character: an emoji outside the basic plane is one character, not two.
    EXPECT_EQ(encodeReceiptText(QString::fromUtf8("Kopi ☕")), QByteArray("Kopi ?"));
    EXPECT_EQ(encodeReceiptText(QString::fromUtf8("Es Teh 🧊🧊!")), QByteArray("Es Teh ?\?!"));
    EXPECT_EQ(encodeReceiptText(QString::fromUtf8("日本")), QByteArray("??"));
    // A lone high surrogate is one unencodable character and becomes one "?".
    EXPECT_EQ(encodeReceiptText(QString(QChar(0xD83E)) + QLatin1String("x")), QByteArray("?x")); // a lone half
}

ReceiptInputs dineInSale()
{
    ReceiptInputs inputs;
    Transaction& t = inputs.transaction;
    t.id = 42;
    t.tableNumber = "5";
    t.customerName = "";
    t.taxAmount = 5000;
    t.total = 55000;
    t.paymentMethod = "";
    t.status = "Selesai";
    t.createdAt = QDateTime(QDate(2026, 12, 13), QTime(21, 5));
    t.items = {saleLine("Nasi Goreng Spesial Telur Dadar (Pedas, )", 2, 25000), saleLine("Es Teh", 1, 5000)};
    inputs.storeName = "Warung Tavelo";
    inputs.address = "Jl. Merdeka 1\n Bandung";
    inputs.phone = " 0812 ";
    inputs.footer = "Terima kasih!\nDatang lagi";
    inputs.showLogo = false;
    inputs.paid = 60000;
    inputs.cashierName = "Sari";
    inputs.priceIncludesTax = false;
    inputs.paperSize = 58;
    return inputs;
}

TEST(ThermalReceipt, FiftyEightMillimetreStream)
{
    // Right cells of the 7:5 row end at dot 383: an amount of n characters starts at 378 - 12n.
    Stream e;
    e.pos(0).centre().boldOn().size(0x11).fs().text("Warung Tavelo").lf();
    e.pos(0).boldOff().size(0x00).fs().text("Jl. Merdeka 1").lf();
    e.pos(0).fs().text("Bandung").lf();
    e.pos(0).fs().text("0812").lf();
    e.feed(1);
    // A table number gives "Dine in / Meja 5". Without one the 80 mm test shows "Take Away".
    e.pos(0).boldOn().fs().text("Dine in / Meja 5").lf();
    e.pos(0).left().boldOff().fs().dashes(32).lf();
    // "Kasir" has 5 characters, so it starts at 378 − 60 = 318.
    e.pos(0).fs().text("Tanggal").pos(318).right().fs().text("Kasir").lf();
    e.pos(0).left().boldOn().fs().text("13 Dec 2026").pos(330).right().fs().text("Sari").lf();
    e.feed(1);
    e.pos(0).left().boldOff().fs().text("ID Trx").pos(270).right().fs().text("Pelanggan").lf();
    // Id 42 prints zero-padded to six digits after "POS-".
    e.pos(0).left().boldOn().fs().text("POS-000042").pos(318).right().fs().text("Guest").lf();
    e.pos(0).left().boldOff().fs().dashes(32).lf();
    // A label longer than its 18 characters continues below, beside an empty amount cell.
    e.pos(0).fs().text("Nasi Goreng Spesia").pos(282).right().fs().text("Rp50.000").lf();
    // The quantity is part of the label text, so " x2" wraps with it. The empty amount cell still
    // moves to 378, which is 378 − 12 × 0.
    e.pos(0).left().fs().text("l Telur Dadar x2").pos(378).right().fs().lf();
    // Each comma-separated part in the parentheses gets its own indented line, and the empty part
    // after the comma still prints "  + ".
    e.pos(0).left().fs().text("  + Pedas").lf();
    e.pos(0).fs().text("  + ").lf();
    e.pos(0).fs().text("Es Teh x1").pos(294).right().fs().text("Rp5.000").lf();
    e.pos(0).left().fs().dashes(32).lf();
    e.pos(0).boldOn().fs().text("Rincian Pembayaran").lf();
    // The discount that brought 55,000 of items plus 5,000 of tax down to 55,000.
    e.pos(0).boldOff().fs().text("Subtotal").pos(282).right().fs().text("Rp55.000").lf();
    e.pos(0).left().fs().text("Diskon").pos(282).right().fs().text("-Rp5.000").lf();
    e.pos(0).left().fs().text("Pajak").pos(294).right().fs().text("Rp5.000").lf();
    e.feed(1);
    e.pos(0).left().boldOn().fs().text("Total").pos(282).right().fs().text("Rp55.000").lf();
    e.pos(0).left().boldOff().fs().dashes(32).lf();
    e.pos(0).boldOn().fs().text("Metode Pembayaran").lf();
    e.pos(0).boldOff().fs().text("Tunai").pos(282).right().fs().text("Rp60.000").lf();
    e.pos(0).left().fs().text("Kembalian").pos(294).right().fs().text("Rp5.000").lf();
    e.pos(0).left().fs().dashes(32).lf();
    // Only the status line uses size 0x10, and the store name uses 0x11.
    e.pos(0).centre().boldOn().size(0x10).fs().text("LUNAS").lf();
    e.pos(0).boldOff().size(0x00).fs().text("13 Dec 2026 - 21:05").lf();
    e.feed(1);
    // The footer is split at its line break into separate centred lines.
    e.pos(0).fs().text("Terima kasih!").lf();
    e.pos(0).fs().text("Datang lagi").lf();
    e.feed(2).cut();
    EXPECT_STREAM(buildThermalReceipt(dineInSale(), std::nullopt), e.bytes);
}

TEST(ThermalReceipt, WithoutTheLogoFlagTheStreamBeginsWithTheStoreName)
{
    auto inputs = dineInSale();
    QImage logo(10, 10, QImage::Format_RGB32);
    logo.fill(Qt::black);
    QByteArray png;
    QBuffer buffer(&png);
    logo.save(&buffer, "PNG");
    const auto stream = buildThermalReceipt(inputs, png);
    Stream start;
    start.pos(0).centre().boldOn().size(0x11).fs().text("Warung Tavelo").lf();
    EXPECT_TRUE(stream.startsWith(start.bytes));
    EXPECT_FALSE(stream.contains(QByteArray("\x1B\x2A", 2)));
}

TEST(ThermalReceipt, EmptyAddressPrintsNoLineAndALineBreakAloneTwoEmptyOnes)
{
    auto inputs = dineInSale();
    inputs.phone = "";
    inputs.address = "\n";
    Stream withBreak;
    withBreak.pos(0)
        .centre()
        .boldOn()
        .size(0x11)
        .fs()
        .text("Warung Tavelo")
        .lf()
        .pos(0)
        .boldOff()
        .size(0)
        .fs()
        .lf()
        .pos(0)
        .fs()
        .lf()
        .feed(1);
    EXPECT_TRUE(buildThermalReceipt(inputs, std::nullopt).startsWith(withBreak.bytes));

    inputs.address = "";
    Stream without;
    without.pos(0).centre().boldOn().size(0x11).fs().text("Warung Tavelo").lf().feed(1);
    EXPECT_TRUE(buildThermalReceipt(inputs, std::nullopt).startsWith(without.bytes));
}

TEST(ThermalReceipt, CharactersOutsideLatin1PrintAsQuestionMarksAndNothingElseMoves)
{
    // The same receipt typed with "?" in their place is the expected stream, byte for byte: the
    // marks take one cell each, so widths, wrapping and positions stay those of the plain text.
    auto withEmoji = dineInSale();
    auto expected = dineInSale();
    withEmoji.transaction.items[1].menuName = QString::fromUtf8("Es Teh 🧊");
    expected.transaction.items[1].menuName = "Es Teh ?";
    withEmoji.transaction.customerName = QString::fromUtf8("Дмитрий 李");
    // Seven Cyrillic letters give seven marks, then the space, then one mark for the single
    // Chinese character.
    expected.transaction.customerName = "??????? ?";
    withEmoji.storeName = QString::fromUtf8("Warung 😀 Tavelo");
    expected.storeName = "Warung ? Tavelo";
    withEmoji.footer = QString::fromUtf8("Terima kasih 🙏\nDatang lagi");
    expected.footer = "Terima kasih ?\nDatang lagi";
    const QByteArray stream = buildThermalReceipt(withEmoji, std::nullopt);
    EXPECT_STREAM(stream, buildThermalReceipt(expected, std::nullopt));
    EXPECT_TRUE(stream.contains("Es Teh ? x1"));
    EXPECT_TRUE(stream.contains("??????? ?"));
}

QByteArray pngOf(const QImage& image)
{
    QByteArray png;
    QBuffer buffer(&png);
    image.save(&buffer, "PNG");
    return png;
}

TEST(ThermalReceipt, EightyMillimetreStreamWithLogo)
{
    ReceiptInputs inputs;
    Transaction& t = inputs.transaction;
    t.id = std::nullopt;
    t.customerName = "Budi";
    t.taxAmount = 3636.36;
    t.total = 40000;
    t.paymentMethod = "QRIS";
    t.status = "Full Retur";
    t.createdAt = QDateTime(QDate(2026, 1, 2), QTime(8, 30));
    t.items = {saleLine("Kopi Susu Gula Aren Spesial Sekali Enak", 1, 40000)};
    inputs.storeName = "Kopi Tavelo";
    inputs.showLogo = true;
    inputs.paid = 40000;
    inputs.cashierName = "Andi";
    inputs.priceIncludesTax = true;
    inputs.paperSize = 80;

    // Six pixels in a row: black, white, transparent black, black, white, black. Scaled to
    // 150 x 25 dots, each pixel is 25 dot columns; the transparent one prints as paper.
    QImage logo(6, 1, QImage::Format_ARGB32);
    const QRgb pixels[] = {qRgba(0, 0, 0, 255), qRgba(255, 255, 255, 255), qRgba(0, 0, 0, 0),
                           qRgba(0, 0, 0, 255), qRgba(255, 255, 255, 255), qRgba(0, 0, 0, 255)};
    for (int x = 0; x < 6; ++x) logo.setPixel(x, 0, pixels[x]);

    Stream e;
    // ESC 3 0 sets the line spacing to zero so the logo bands touch. ESC 2 after the logo restores
    // the default spacing.
    e.centre().fs().raw({0x1B, 0x33, 0x00});
    // Band one holds dot rows 0-23, band two row 24 and white padding.
    e.raw({0x1B, 0x2A, 0x21, 150, 0});
    for (int column = 0; column < 150; ++column) {
        const bool dark = pixels[column / 25] == qRgba(0, 0, 0, 255);
        e.raw({dark ? 0xFF : 0, dark ? 0xFF : 0, dark ? 0xFF : 0});
    }
    e.lf();
    e.raw({0x1B, 0x2A, 0x21, 150, 0});
    for (int column = 0; column < 150; ++column) {
        const bool dark = pixels[column / 25] == qRgba(0, 0, 0, 255);
        // Only dot row 24 of the second band carries the image, which is the top bit of its first
        // byte.
        e.raw({dark ? 0x80 : 0, 0, 0});
    }
    e.lf();
    e.raw({0x1B, 0x32}).feed(1);
    // 80 mm: right cells end at dot 575, an amount of n characters starts at 570 - 12n.
    e.pos(0).boldOn().size(0x11).fs().text("Kopi Tavelo").lf();
    e.feed(1);
    e.pos(0).size(0x00).fs().text("Take Away").lf();
    e.pos(0).left().boldOff().fs().dashes(48).lf();
    e.pos(0).fs().text("Tanggal").pos(510).right().fs().text("Kasir").lf();
    e.pos(0).left().boldOn().fs().text("02 Jan 2026").pos(522).right().fs().text("Andi").lf();
    e.feed(1);
    e.pos(0).left().boldOff().fs().text("ID Trx").pos(462).right().fs().text("Pelanggan").lf();
    e.pos(0).left().boldOn().fs().text("POS-N/A").pos(522).right().fs().text("Budi").lf();
    e.pos(0).left().boldOff().fs().dashes(48).lf();
    // The label is cut at exactly 27 characters, the 7-twelfths cell on 48-character paper; the
    // continuation keeps the leading space.
    e.pos(0).fs().text("Kopi Susu Gula Aren Spesial").pos(474).right().fs().text("Rp40.000").lf();
    e.pos(0).left().fs().text(" Sekali Enak x1").pos(570).right().fs().lf();
    e.pos(0).left().fs().dashes(48).lf();
    e.pos(0).boldOn().fs().text("Rincian Pembayaran").lf();
    e.pos(0).boldOff().fs().text("Subtotal").pos(474).right().fs().text("Rp36.364").lf();
    e.pos(0).left().fs().text("Pajak (Termasuk)").pos(486).right().fs().text("Rp3.636").lf();
    e.feed(1);
    e.pos(0).left().boldOn().fs().text("Total").pos(474).right().fs().text("Rp40.000").lf();
    e.pos(0).left().boldOff().fs().dashes(48).lf();
    e.pos(0).boldOn().fs().text("Metode Pembayaran").lf();
    e.pos(0).boldOff().fs().text("QRIS").pos(474).right().fs().text("Rp40.000").lf();
    e.pos(0).left().fs().text("Kembalian").pos(534).right().fs().text("Rp0").lf();
    e.pos(0).left().fs().dashes(48).lf();
    e.pos(0).centre().boldOn().size(0x10).fs().text("DIKEMBALIKAN").lf();
    e.pos(0).boldOff().size(0x00).fs().text("02 Jan 2026 - 08:30").lf();
    e.feed(1);
    // With no footer, the feed after the date line is followed directly by the final feed and cut.
    e.feed(2).cut();
    EXPECT_STREAM(buildThermalReceipt(inputs, pngOf(logo)), e.bytes);
}

TEST(ThermalReceipt, BytesThatAreNotAnImageLeaveTheLogoOut)
{
    auto inputs = dineInSale();
    inputs.showLogo = true;
    EXPECT_EQ(buildThermalReceipt(inputs, QByteArray("<html>not found</html>")),
              buildThermalReceipt(dineInSale(), std::nullopt));
}

TEST(ThermalReceipt, LogoHeightFollowsTheWidthInProportion)
{
    QImage wide(300, 101, QImage::Format_RGB32);
    wide.fill(Qt::white);
    const auto logo = thermalLogo(pngOf(wide));
    ASSERT_TRUE(logo);
    // The 300-pixel source is scaled to the logo width of 150 dots, so the height becomes 101 ×
    // 150 / 300.
    EXPECT_EQ(logo->width(), 150);
    EXPECT_EQ(logo->height(), 51); // 50.5 rounds up
}

} // namespace
