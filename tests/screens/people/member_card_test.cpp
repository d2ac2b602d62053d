// The member card: its picture and QR code, and "Share" and "WhatsApp" through the recording share
// sheet, gallery and link opener.
#include "customer_fixture.h"

#include "services/api_config.h"
#include "support/screen_hooks.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPushButton>

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

namespace {

using namespace customer_test;
using Button = CustomerCardDelegate::Button;

// What a phone's camera reads from the picture (the card over white, as on a screen).
QString scanned(const QImage& card)
{
    // The card is drawn over white so that transparent parts read as white, as a camera would see
    // them on a screen.
    QImage flat(card.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, card);
    painter.end();
    const QImage gray = flat.convertToFormat(QImage::Format_Grayscale8);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    // Passing bytesPerLine accounts for any padding Qt adds at the end of each row. Only QR codes
    // are looked for, and an unreadable picture gives an empty string.
    const auto result = ZXing::ReadBarcode(ZXing::ImageView(gray.constBits(), gray.width(), gray.height(),
                                                            ZXing::ImageFormat::Lum, gray.bytesPerLine()),
                                           hints);
    return result.isValid() ? QString::fromStdString(result.text()) : QString();
}

class MemberCardPicture : public ::testing::TestWithParam<const char*> {};

TEST_P(MemberCardPicture, IsSharpAndScansAsTheStoredPhone)
{
    const QString phone = QString::fromUtf8(GetParam());
    const Customer member = customerOf(1, QStringLiteral("Budi Santoso"), phone, true, 120);
    // A width of 380 at scale 3 gives 1140 pixels across. The scanned text must equal the phone
    // exactly, spaces and punctuation included.
    const QImage image = renderMemberCard(memberCardContent(member, QStringLiteral("WARUNG SEDAP")), 380, 3);
    EXPECT_EQ(image.size(), QSize(1140, 719));
    EXPECT_EQ(scanned(image), phone);
}

INSTANTIATE_TEST_SUITE_P(Phones, MemberCardPicture,
                         ::testing::Values("08123456789", "+62 812-3456-789",
                                           "0812345678901234567890 ext. 12345 (kantor pusat) / WA: 0813-9999-8888"));

TEST(MemberCardPicture, AnEmptyPhoneGivesACardWithoutCode)
{
    const MemberCardContent content = memberCardContent(customerOf(1, QStringLiteral("Tanpa Nomor"), QString(), true),
                                                        {});
    // An empty phone gives no code text, yet the picture keeps the same 1140×719 size.
    EXPECT_TRUE(content.code.isEmpty());
    const QImage image = renderMemberCard(content, 380, 3);
    EXPECT_EQ(image.size(), QSize(1140, 719));
    EXPECT_EQ(scanned(image), QString());
    // The code's square is still there, white.
    EXPECT_EQ(image.pixelColor(1140 - 3 * 60, 719 - 3 * 60), QColor(Qt::white));
}

// ---- Share and WhatsApp ---------------------------------------------------------------------

class MemberCardActions : public CustomerFixture {
protected:
    void openWith(const Customer& member)
    {
        open(fixedFetch({member}));
        ASSERT_TRUE(clickCardButton(member.name, Button::Card));
        dialog = find<MemberCardDialog>("memberCardDialog");
        ASSERT_TRUE(dialog && dialog->isVisible());
        // 380 is the width that, at scale 3, gives the 1140-wide picture checked below.
        ASSERT_EQ(dialog->card()->width(), 380);
    }

    // The card file is expected in the test's temp folder under the name given by
    // memberCardFileName.
    QString cardPath(const QString& name) const { return temp->filePath(memberCardFileName(name)); }

    QPointer<MemberCardDialog> dialog;
};

TEST_F(MemberCardActions, ShareHandsThePictureAndTheGreetingToTheShareSheet)
{
    const Customer budi = customerOf(1, QStringLiteral("Budi Santoso"), QStringLiteral("08123456789"), true, 120);
    openWith(budi);
    click(dialog->shareButton());
    ASSERT_TRUE(waitFor([&] { return share->shared.size() == 1; }));
    // The QPointer turning null shows that the dialog closed itself after handing the picture
    // over.
    EXPECT_FALSE(dialog);
    const auto& handed = share->shared[0];
    EXPECT_EQ(handed.filePath, cardPath(budi.name));
    // "Budi Santoso" becomes the file name "kartu_member_budi_santoso.png".
    EXPECT_EQ(handed.fileName, "kartu_member_budi_santoso.png");
    EXPECT_EQ(handed.subject, "Kartu Member VIP");
    EXPECT_EQ(handed.text, memberGreeting(Greeting::Share, budi, QStringLiteral("Restoran"), 100));
    const QImage picture = QImage::fromData(handed.bytes, "PNG");
    EXPECT_EQ(picture.size(), QSize(1140, 719));
    EXPECT_EQ(scanned(picture), "08123456789");
    // Share only uses the share sheet. It saves nothing to the gallery and opens no link.
    EXPECT_TRUE(gallery->saved.empty());
    EXPECT_TRUE(launcher->tried.empty());
}

TEST_F(MemberCardActions, ASecondPressWhileCapturingIsIgnored)
{
    openWith(customerOf(1, QStringLiteral("Siti"), QStringLiteral("0813"), true));
    click(dialog->shareButton());
    // click() on a disabled button does nothing, and the WhatsApp press during the capture is also
    // ignored.
    dialog->shareButton()->click(); // disabled now: nothing happens
    dialog->whatsAppButton()->click();
    ASSERT_TRUE(waitFor([&] { return share->shared.size() == 1; }));
    test::processEvents(std::chrono::milliseconds(500));
    EXPECT_EQ(share->shared.size(), 1u);
    EXPECT_TRUE(launcher->tried.empty());
    EXPECT_FALSE(snackBar() && snackBar()->kind() == SnackBar::Error);
}

TEST_F(MemberCardActions, ClosingDuringTheWaitWritesNothing)
{
    const Customer siti = customerOf(1, QStringLiteral("Siti"), QStringLiteral("0813"), true);
    openWith(siti);
    click(dialog->shareButton());
    // Cancelling while the picture is being captured gives an error snack, writes no file and
    // shares nothing.
    click(find<QPushButton>("memberCardCancel"));
    ASSERT_TRUE(waitForSnack(QStringLiteral("Gagal mengambil gambar member card")));
    EXPECT_EQ(snackBar()->kind(), SnackBar::Error);
    EXPECT_FALSE(QFileInfo::exists(cardPath(siti.name)));
    EXPECT_TRUE(share->shared.empty());
}

struct LinkCase {
    const char* name;
    // The link schemes the recording launcher reports as opening. tried is how many links are
    // expected to be attempted.
    std::set<QString> opens;
    std::size_t tried;
    const char* message; // nullptr: none about the chat
};

class ChatLinkOrder : public MemberCardActions, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(ChatLinkOrder, TriesTheAppThenTheWeb)
{
    const LinkCase& c = GetParam();
    launcher->schemesThatOpen = c.opens;
    // The web address is reset at 504, before the checks below, so an early return from a failed
    // check cannot leave it set.
    setChatWebBaseAddress(QStringLiteral("https://chat.example"));
    const Customer budi = customerOf(1, QStringLiteral("Budi Santoso"), QStringLiteral("0812-3456-789"), true, 25);
    openWith(budi);
    click(dialog->whatsAppButton());
    ASSERT_TRUE(waitFor([&] { return launcher->tried.size() == c.tried; }));
    test::processEvents(std::chrono::milliseconds(100));
    setChatWebBaseAddress(QString());

    // The card is saved to the gallery album "Kartu Member" once, whichever link opens.
    ASSERT_EQ(gallery->saved.size(), 1u);
    EXPECT_EQ(gallery->saved[0].filePath, cardPath(budi.name));
    EXPECT_EQ(gallery->saved[0].album, "Kartu Member");
    EXPECT_EQ(launcher->tried.size(), c.tried);
    const QByteArray text = encodeUriComponent(memberGreeting(Greeting::Chat, budi, QStringLiteral("Restoran"), 100));
    // "0812-3456-789" loses its dashes, and its leading 0 becomes 62, giving 628123456789. The
    // greeting is URI-encoded.
    EXPECT_EQ(launcher->tried[0].toEncoded(), "whatsapp://send?phone=628123456789&text=" + text);
    // The web link is tried only after the app link fails to open.
    if (c.tried > 1) {
        EXPECT_EQ(launcher->tried[1].toEncoded(), "https://chat.example/628123456789?text=" + text);
    }
    if (c.message) {
        EXPECT_TRUE(waitForSnack(QString::fromUtf8(c.message)));
    } else EXPECT_TRUE(waitForSnack(QStringLiteral("✓ Kartu tersimpan di Galeri!")));
}

INSTANTIATE_TEST_SUITE_P(
    Links, ChatLinkOrder,
    ::testing::Values(LinkCase{"appOpens", {QStringLiteral("whatsapp")}, 1, nullptr},
                      LinkCase{"webOpens", {QStringLiteral("https")}, 2, nullptr},
                      LinkCase{"neitherOpens", {}, 2, "Gagal membuka WhatsApp. Pastikan aplikasi terinstal."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MemberCardActions, AnEmptyPhoneSavesNothingAndOpensNothing)
{
    // Even with both schemes opening, an empty phone stops everything before the gallery save and
    // before any link.
    launcher->schemesThatOpen = {QStringLiteral("whatsapp"), QStringLiteral("https")};
    openWith(customerOf(1, QStringLiteral("Tanpa Nomor"), QString(), true));
    click(dialog->whatsAppButton());
    ASSERT_TRUE(waitForSnack(QStringLiteral("Nomor WhatsApp pelanggan tidak tersedia")));
    EXPECT_TRUE(gallery->saved.empty());
    EXPECT_TRUE(launcher->tried.empty());
}

TEST_F(MemberCardActions, AFailedGallerySaveIsToldAndTheChatStillOpens)
{
    // A failed gallery save gives a warning snack with the reason after the prefix, and the app
    // link is still tried.
    gallery->fails = true;
    launcher->schemesThatOpen = {QStringLiteral("whatsapp")};
    openWith(customerOf(1, QStringLiteral("Budi"), QStringLiteral("0812"), true));
    click(dialog->whatsAppButton());
    ASSERT_TRUE(waitFor([&] { return launcher->tried.size() == 1; }));
    ASSERT_TRUE(snackBar());
    EXPECT_EQ(snackBar()->kind(), SnackBar::Warning);
    EXPECT_TRUE(snackBar()->text().startsWith("Gagal simpan ke galeri: "));
}

TEST_F(MemberCardActions, ANonMemberHasNoCard)
{
    open(fixedFetch({customerOf(1, QStringLiteral("Andi"), QStringLiteral("0812"), false)}));
    EXPECT_FALSE(clickCardButton(QStringLiteral("Andi"), Button::Card));
    // Calling the hook directly, with no button to press, is still refused with a snack, and no
    // dialog opens.
    hooks(screen)._showMemberCard(screen->customers()[0]);
    EXPECT_TRUE(waitForSnack(QStringLiteral("Customer ini bukan member")));
    EXPECT_EQ(find<MemberCardDialog>("memberCardDialog"), nullptr);
}

} // namespace
