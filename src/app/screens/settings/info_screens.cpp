/*
 * Builds three static information pages. The about page shows a logo, name, tagline, version and
 * description; the two legal pages each show an intro card, numbered section cards and a closing
 * note. Each constructor calls scrollingColumn to turn the page body into a grey scrolling column,
 * then adds cards to its layout from top to bottom. Both legal pages take their contact and
 * last-updated texts from legalContact(), one static record. Values are copied into labels when a
 * page is built, so later changes to the record do not reach a page that already exists.
 */
#include "screens/settings/info_screens.h"

#include "widgets/app_logo.h"
#include "widgets/scroll_column.h"
#include "widgets/theme.h"

#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace {

// A scrolling column on the light grey page; answers the column's layout.
QVBoxLayout* scrollingColumn(Page* page, const QString& name)
{
    // The grey look is set on the body before the scroll area fills it.
    Theme::setLook(page->body(), "pageGrey");
    auto* scroll = ScrollColumn::fill(page->body(), {.margins = {20, 20, 20, 20}, .spacing = 16});
    scroll->setObjectName(name);
    // Callers parent their cards to column->parentWidget(), which is the scroll content widget.
    return scroll->column();
}

QFrame* card(QWidget* parent)
{
    auto* frame = new QFrame(parent);
    Theme::makeCard(frame);
    return frame;
}

QLabel* wrapped(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Plain text, so section bodies containing characters such as < or & show exactly as written.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A titled section: bold green title, a divider and the points of the body.
QFrame* buildSectionCard(const QString& title, const QString& body, QWidget* parent)
{
    auto* frame = card(parent);
    frame->setObjectName(QStringLiteral("sectionCard"));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(16, 16, 16, 16);
    auto* heading = wrapped(title, frame);
    heading->setObjectName(QStringLiteral("sectionTitle"));
    Theme::setTextRole(heading, Theme::TextRole::Subtitle);
    Theme::setTextColor(heading, Theme::primary);
    layout->addWidget(heading);
    // A horizontal rule between the title and the body, styled by the theme's "divider" look.
    auto* divider = new QFrame(frame);
    divider->setFrameShape(QFrame::HLine);
    Theme::setLook(divider, "divider");
    layout->addWidget(divider);
    auto* text = wrapped(body, frame);
    layout->addWidget(text);
    return frame;
}

QLabel* introCard(const QString& text, QVBoxLayout* column, QWidget* parent)
{
    auto* frame = card(parent);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(16, 16, 16, 16);
    // Created with the outer parent, but adding it to the frame's layout reparents it into the
    // frame.
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    // Justified text needs rich text; the content is our own.
    label->setText(QStringLiteral("<div align=\"justify\">%1</div>").arg(text.toHtmlEscaped()));
    layout->addWidget(label);
    column->addWidget(frame);
    // Returned for callers; the constructors in this file ignore it.
    return label;
}

void closingNote(const QString& sentence, QVBoxLayout* column, QWidget* parent)
{
    // The date and the closing sentence become two lines of one centred italic caption.
    auto* note = wrapped(QStringLiteral("Terakhir diperbarui: ") + legalContact().lastUpdated + QStringLiteral("\n")
                             + sentence,
                         parent);
    note->setObjectName(QStringLiteral("closingNote"));
    note->setAlignment(Qt::AlignCenter);
    Theme::setTextRole(note, Theme::TextRole::Caption);
    Theme::setTextColor(note, Theme::outline);
    QFont italic = note->font();
    italic.setItalic(true);
    note->setFont(italic);
    column->addWidget(note);
}

// Produces the invitation, a blank line, then three bulleted lines for email, company and address.
QString contactLines(const QString& invitation)
{
    const LegalContact& c = legalContact();
    return invitation + QStringLiteral("\n\n• Email: ") + c.email + QStringLiteral("\n• Perusahaan: ") + c.company
           + QStringLiteral("\n• Alamat: ") + c.address;
}

void sections(const QList<QPair<QString, QString>>& list, QVBoxLayout* column, QWidget* parent)
{
    // Numbering starts at 1 in list order, so the privacy page's titles run from 1 to 6 and the
    // terms page's from 1 to 4.
    int number = 1;
    for (const auto& [title, body] : list)
        column->addWidget(buildSectionCard(QString::number(number++) + QStringLiteral(". ") + title, body, parent));
}

} // namespace

// The assets live in a static library: referencing them here keeps them in the application
// library, which would otherwise drop them as unreferenced.
static void loadApplicationAssets()
{
    Q_INIT_RESOURCE(assets);
}

LegalContact& legalContact()
{
    // A function-local static: a single record, created on the first call and shared by both legal
    // pages.
    static LegalContact contact;
    return contact;
}

AboutScreen::AboutScreen(QWidget* parent) : Page(QStringLiteral("Tentang Aplikasi"), parent)
{
    setObjectName(QStringLiteral("aboutScreen"));
    // The resources are registered before the logo image is requested below.
    loadApplicationAssets();
    QVBoxLayout* column = scrollingColumn(this, QStringLiteral("aboutScroll"));
    QWidget* content = column->parentWidget();

    auto* logoCard = card(content);
    auto* logoLayout = new QVBoxLayout(logoCard);
    logoLayout->setContentsMargins(24, 24, 24, 24);
    auto* logo = new QLabel(logoCard);
    logo->setObjectName(QStringLiteral("aboutLogo"));
    logo->setFixedSize(120, 120);
    logo->setAlignment(Qt::AlignCenter);
    Theme::setLook(logo, "logoCard");
    const QPixmap image = appLogo();
    // When no logo is available, the 120-pixel label stays empty. Otherwise the image is scaled to
    // fit within 104 by 104, leaving a margin inside the box.
    if (!image.isNull()) logo->setPixmap(image.scaled(104, 104, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    logoLayout->addWidget(logo, 0, Qt::AlignCenter);
    // The same 440-pixel width as the info card below, so the two centred cards line up.
    logoCard->setFixedWidth(440);
    column->addWidget(logoCard, 0, Qt::AlignHCenter);

    constexpr int cardWidth = 440;
    constexpr int cardMargin = 24;
    auto* infoCard = card(content);
    infoCard->setFixedWidth(cardWidth);
    auto* info = new QVBoxLayout(infoCard);
    info->setContentsMargins(cardMargin, cardMargin, cardMargin, cardMargin);
    info->setSpacing(8);
    auto* name = new QLabel(QStringLiteral("Tavelo App"), infoCard);
    name->setObjectName(QStringLiteral("aboutName"));
    Theme::setTextRole(name, Theme::TextRole::Headline);
    Theme::setTextColor(name, Theme::primary);
    info->addWidget(name, 0, Qt::AlignHCenter);
    auto* tagline = new QLabel(QStringLiteral("Rasendo Modern"), infoCard);
    Theme::setTextColor(tagline, Theme::outline);
    info->addWidget(tagline, 0, Qt::AlignHCenter);
    // A fixed text: the version the user sees is the product's, not the build's.
    auto* version = new QLabel(QStringLiteral("Versi 1.0.0"), infoCard);
    version->setObjectName(QStringLiteral("aboutVersion"));
    Theme::setTextRole(version, Theme::TextRole::BodyStrong);
    info->addWidget(version, 0, Qt::AlignHCenter);
    auto* description = wrapped(QStringLiteral(
                                    "Aplikasi kasir yang dirancang khusus untuk membantu operasional bisnis kuliner "
                                    "Anda menjadi lebih efisien dan modern."),
                                infoCard);
    description->setObjectName(QStringLiteral("aboutDescription"));
    description->setAlignment(Qt::AlignCenter);
    // The card is centred at its own size, which a layout takes from size hints alone: the wrapped
    // lines' height is asked for at the one width they get, in the font the theme gives them.
    description->setFixedWidth(cardWidth - 2 * cardMargin);
    description->ensurePolished();
    // Here the width is 440 - 2 * 24 = 392 pixels. The height the wrapped text needs at that width
    // becomes its minimum, so the card is tall enough for every line.
    description->setMinimumHeight(description->heightForWidth(description->width()));
    info->addSpacing(8);
    info->addWidget(description);
    column->addWidget(infoCard, 0, Qt::AlignHCenter);
    // The stretch keeps the cards at the top when the page is taller than its content.
    column->addStretch(1);
}

PrivacyPolicyScreen::PrivacyPolicyScreen(QWidget* parent) : Page(QStringLiteral("Kebijakan Privasi"), parent)
{
    setObjectName(QStringLiteral("privacyPolicyScreen"));
    QVBoxLayout* column = scrollingColumn(this, QStringLiteral("privacyScroll"));
    QWidget* content = column->parentWidget();
    // The intro comes first, above the numbered sections that follow.
    introCard(QStringLiteral("Terima kasih telah menggunakan Tavelo. Privasi Anda sangat penting bagi kami. "
                             "Kebijakan Privasi ini menjelaskan bagaimana kami mengumpulkan, menggunakan, "
                             "dan melindungi informasi Anda saat menggunakan aplikasi kami."),
              column, content);
    sections(
        {
            {QStringLiteral("Informasi yang Kami Kumpulkan"),
             QStringLiteral("• Data Pengguna: nama, email, dan detail bisnis yang Anda masukkan secara manual.\n"
                            "• Data Transaksi: penjualan, produk, dan laporan yang Anda kelola di aplikasi.\n"
                            "• Data Perangkat: informasi perangkat yang digunakan untuk keperluan keamanan.")},
            {QStringLiteral("Cara Kami Menggunakan Data"),
             QStringLiteral("• Data digunakan untuk menjalankan fungsi aplikasi dan meningkatkan kualitas layanan.\n"
                            "• Kami tidak menjual data Anda kepada pihak ketiga.")},
            {QStringLiteral("Keamanan Data"),
             QStringLiteral("• Data Anda disimpan di cloud pada server kami.\n"
                            "• Kami menggunakan enkripsi standar untuk melindungi data Anda.")},
            {QStringLiteral("Hak Pengguna"),
             QStringLiteral("• Anda dapat melihat, mengubah, atau menghapus data Anda kapan saja.")},
            {QStringLiteral("Perubahan Kebijakan"),
             QStringLiteral("• Kebijakan ini dapat diperbarui dari waktu ke waktu.\n"
                            "• Perubahan akan diinformasikan melalui pembaruan aplikasi.")},
            {QStringLiteral("Kontak"),
             contactLines(
                 QStringLiteral("• Jika Anda memiliki pertanyaan tentang kebijakan ini, silakan hubungi kami:"))},
        },
        column, content);
    // Added after the sections, so the date and the consent sentence close the page.
    closingNote(QStringLiteral("Dengan menggunakan Tavelo, Anda menyetujui kebijakan privasi ini."), column, content);
    column->addStretch(1);
}

TermsConditionsScreen::TermsConditionsScreen(QWidget* parent) : Page(QStringLiteral("Syarat & Ketentuan"), parent)
{
    setObjectName(QStringLiteral("termsConditionsScreen"));
    QVBoxLayout* column = scrollingColumn(this, QStringLiteral("termsScroll"));
    QWidget* content = column->parentWidget();
    introCard(QStringLiteral("Selamat datang di Tavelo. Dengan menggunakan aplikasi ini, Anda dianggap telah "
                             "membaca, memahami, dan menyetujui seluruh syarat dan ketentuan berikut."),
              column, content);
    sections(
        {
            {QStringLiteral("Penggunaan Aplikasi"),
             QStringLiteral("• Aplikasi hanya boleh digunakan untuk kegiatan bisnis yang sah.\n"
                            "• Pengguna bertanggung jawab penuh atas data yang dimasukkan.\n"
                            "• Dilarang keras menggunakan aplikasi untuk transaksi yang berkaitan dengan perjudian, "
                            "pornografi, pencucian uang, barang ilegal, atau kegiatan apa pun yang melanggar hukum "
                            "Indonesia.")},
            {QStringLiteral("Privasi & Data"), QStringLiteral("• Data sepenuhnya milik pengguna.\n"
                                                              "• Tavelo tidak mengakses data Anda tanpa izin Anda.")},
            {QStringLiteral("Batasan Tanggung Jawab"),
             QStringLiteral("• Tavelo tidak bertanggung jawab atas kerugian di luar kendali teknis kami.\n"
                            "• Keamanan perangkat adalah tanggung jawab pengguna.")},
            {QStringLiteral("Kontak"),
             contactLines(QStringLiteral("• Jika ada pertanyaan mengenai syarat dan ketentuan ini, hubungi kami:"))},
        },
        column, content);
    closingNote(QStringLiteral("Dengan menggunakan Tavelo, Anda menyetujui syarat dan ketentuan ini."), column,
                content);
    column->addStretch(1);
}
