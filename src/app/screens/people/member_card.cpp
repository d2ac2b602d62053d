/*
 * Builds the member card's picture and the overlay that shows it, then hands the picture to
 * sharing or chat. memberCardContent gathers the customer's texts and a QR code of the phone, and
 * paintMemberCard draws them in a fixed 380-wide layout scaled to the target rect. The same
 * painter serves MemberCardView on screen and renderMemberCard for the PNG, so the shared picture
 * matches what is shown. MemberCardDialog covers overlayHost's widget and centres a panel with the
 * card and three buttons; it closes on Batal, an outside press, Esc or its page closing, then
 * deletes itself. captureMemberCard waits, renders at three times the card's width and writes a
 * temporary PNG, whose path feeds shareMemberCard or sendMemberCardByChat.
 */
#include "screens/people/member_card.h"

#include "models/customer.h"
#include "screens/people/customer_rules.h"
#include "services/api_config.h"
#include "services/devices/qr_encoder.h"
#include "services/platform_services.h"
#include "services/printing/share_sheet.h"
#include "utils/errors.h"
#include "widgets/icons.h"
#include "widgets/page_stack.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSaveFile>
#include <QUrl>
#include <QVBoxLayout>

#include <QCoro/QCoroTimer>

#include <array>
#include <cmath>
#include <utility>

namespace {

using namespace std::chrono_literals;

// The wait before captureMemberCard renders; after it the card must still exist and be visible, or
// nothing is captured.
constexpr auto kCaptureDelay = 300ms;
// How long, in milliseconds, the "saved to gallery" snack bar stays up.
constexpr int kGallerySnackMs = 2000;

const QColor kCardDark(0x1B, 0x5E, 0x20);
const QColor kCardLight(0x4C, 0xAF, 0x50);
const QColor kChatGreen(0x25, 0xD3, 0x66);
const QColor kShareBlueGrey(0x54, 0x6E, 0x7A);

// Card geometry in the logical pixels of a card kMemberCardMaxWidth wide.
constexpr double kCardWidth = kMemberCardMaxWidth;
// 380 / 1.586 ≈ 239.6 logical pixels; every position below is laid out in this 380 by 239.6 box.
constexpr double kCardHeight = kCardWidth / kMemberCardRatio;
constexpr double kRadius = 16;
constexpr double kPadding = 24;
// With the 20 inset below, the code's tile spans x 280 to 360 and y about 139.6 to 219.6.
constexpr double kQrBox = 80;
constexpr double kQrInset = 20;  // from the right and bottom edges
constexpr int kQuietModules = 2; // white modules around the code at the least, for scanners
// The gap _layoutPanel keeps between the panel and each side of the window.
constexpr int kSideMargin = 16;

// The theme's font for the role, so its size follows the theme; only weight and italic are
// overridden.
QFont cardFont(Theme::TextRole role, QFont::Weight weight, bool italic = false)
{
    QFont font = Theme::font(role);
    font.setWeight(weight);
    font.setItalic(italic);
    return font;
}

// The white rounded tile is always drawn; the modules follow only for a non-empty code. A module
// is box width / (size + 4): a 21-module code in the 80 box gives 3.2 px modules with a 6.4 px
// white border on every side. Only the width is read, so the box must be square.
void paintCode(QPainter& painter, const QrCode& code, const QRectF& box)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(box, 8, 8);
    if (code.isEmpty()) return;
    const double module = box.width() / (code.size() + 2 * kQuietModules);
    const QPointF origin = box.topLeft() + QPointF(kQuietModules * module, kQuietModules * module);
    // All dark modules go into one path so they are filled in one call; simplified() merges
    // touching squares into single outlines.
    QPainterPath dark;
    for (int y = 0; y < code.size(); ++y)
        for (int x = 0; x < code.size(); ++x)
            if (code.isDark(x, y))
                dark.addRect(QRectF(origin.x() + x * module, origin.y() + y * module, module, module));
    // Without antialiasing neighbouring modules meet without hairline seams.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillPath(dark.simplified(), Qt::black);
    painter.restore();
}

} // namespace

// ---- QR code --------------------------------------------------------------------------------

QrCode QrCode::encode(const QString& text)
{
    // A default QrCode has size 0, so every early return below yields isEmpty() and a blank tile
    // on the card.
    QrCode result;
    const QByteArray bytes = text.toUtf8();
    // An empty text returns at once, without loading the encoder module.
    if (bytes.isEmpty()) return result;
    QString error;
    // The encoder comes from a module loaded on demand; when it cannot be loaded the reason is
    // logged and the code stays empty.
    const auto encoder = OnDemandModule::factory<QrEncoderFactory>(qrCodeModule, qrEncoderFactorySymbol, &error);
    if (!encoder) {
        qWarning().noquote() << "QR code:" << error;
        return result;
    }
    // The encoder sets _size through its reference argument; isDark reads the returned flags at
    // index y * size + x.
    result._dark = encoder()->encode(bytes, result._size);
    return result;
}

// ---- Painting -------------------------------------------------------------------------------

MemberCardContent memberCardContent(const Customer& customer, const QString& cardBusinessName)
{
    // The QR carries the phone exactly as stored, the same text printed on the card; an empty
    // phone gives a blank QR tile.
    return {cardBusinessName, customer.name, customer.phone, customer.points, QrCode::encode(customer.phone)};
}

// Translates to rect's corner and scales by rect.width() / 380, so all coordinates below stay in
// the 380-wide layout; rect.height() is never read. A rect 304 wide scales by 0.8. save/restore
// hand the caller's painter back unchanged.
void paintMemberCard(QPainter& painter, const MemberCardContent& content, const QRectF& rect)
{
    painter.save();
    painter.translate(rect.topLeft());
    const double scale = rect.width() / kCardWidth;
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);

    const QRectF card(0, 0, kCardWidth, kCardHeight);
    QPainterPath outline;
    outline.addRoundedRect(card, kRadius, kRadius);
    // Clipping to the rounded outline keeps the gradient and the circles inside the corners;
    // outside them the target is left as it was, transparent in renderMemberCard.
    painter.setClipPath(outline);

    QLinearGradient gradient(card.topLeft(), card.bottomRight());
    gradient.setColorAt(0, kCardDark);
    gradient.setColorAt(1, kCardLight);
    painter.fillRect(card, gradient);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 13)); // 5 %
    // Both circles are centred partly off the card, the first at (340, −50) with radius 110, so
    // only arcs show inside the clip.
    painter.drawEllipse(QPointF(card.right() - 40, card.top() - 50), 110, 110);
    painter.drawEllipse(QPointF(card.left() + 20, card.bottom() + 40), 100, 100);

    // 380 − 2 × 24 = 332, the width between the side paddings.
    const double inner = kCardWidth - 2 * kPadding;
    QFont vip = cardFont(Theme::TextRole::Subtitle, QFont::Black);
    vip.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    const QString vipText = QStringLiteral("VIP MEMBER");
    const double vipWidth = QFontMetricsF(vip).horizontalAdvance(vipText);
    const double rowHeight = QFontMetricsF(vip).height();
    painter.setPen(Qt::white);
    painter.setFont(vip);
    painter.drawText(QRectF(kPadding, kPadding, vipWidth + 4, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, vipText);

    const QFont business = cardFont(Theme::TextRole::Label, QFont::Medium, true);
    // The business name gets what the top row leaves after VIP and a 16 gap, right-aligned and
    // elided; it drops to 0 width when VIP alone fills the row.
    const double businessWidth = std::max(0.0, inner - vipWidth - 16);
    painter.setFont(business);
    // The rect starts at 380 − 24 − businessWidth, so its right edge sits on the right padding at
    // 356.
    painter.drawText(QRectF(kCardWidth - kPadding - businessWidth, kPadding, businessWidth, rowHeight),
                     Qt::AlignRight | Qt::AlignVCenter,
                     QFontMetricsF(business).elidedText(content.businessName, Qt::ElideRight, businessWidth));

    const QFont badgeFont = cardFont(Theme::TextRole::Badge, QFont::Bold);
    const QString badgeText = pointsText(content.points);
    const QFontMetricsF badgeMetrics(badgeFont);
    // The points pill sits 8 below the top row: its width is the text plus 20, capped at the inner
    // 332, its height the text plus 8; the radius of half its height rounds its ends fully.
    const QRectF badge(kPadding, kPadding + rowHeight + 8,
                       std::min(inner, badgeMetrics.horizontalAdvance(badgeText) + 20), badgeMetrics.height() + 8);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 50));
    painter.drawRoundedRect(badge, badge.height() / 2, badge.height() / 2);
    painter.setPen(Qt::white);
    painter.setFont(badgeFont);
    // Eliding to 8 less than the pill keeps a long points text inside a capped pill.
    painter.drawText(badge, Qt::AlignCenter, badgeMetrics.elidedText(badgeText, Qt::ElideRight, badge.width() - 8));

    const QRectF qrBox(kCardWidth - kQrInset - kQrBox, kCardHeight - kQrInset - kQrBox, kQrBox, kQrBox);
    // Name and phone stop 12 short of the QR tile: 280 − 12 − 24 = 244 wide.
    const double textWidth = qrBox.left() - 12 - kPadding;
    QFont phone = cardFont(Theme::TextRole::Body, QFont::Light);
    // The TypeWriter hint lets Qt fall back to a fixed-pitch font when no family named "monospace"
    // exists.
    phone.setFamily(QStringLiteral("monospace"));
    phone.setStyleHint(QFont::TypeWriter);
    const QFontMetricsF phoneMetrics(phone);
    // The phone sits on the bottom padding; the name goes 2 above it, so both rows grow upwards
    // from the bottom.
    const QRectF phoneRect(kPadding, kCardHeight - kPadding - phoneMetrics.height(), textWidth, phoneMetrics.height());
    const QFont name = cardFont(Theme::TextRole::Title, QFont::Bold);
    const QFontMetricsF nameMetrics(name);
    const QRectF nameRect(kPadding, phoneRect.top() - 2 - nameMetrics.height(), textWidth, nameMetrics.height());
    painter.setFont(name);
    painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(content.memberName.toUpper(), Qt::ElideRight, textWidth));
    painter.setFont(phone);
    painter.setPen(QColor(255, 255, 255, 225));
    painter.drawText(phoneRect, Qt::AlignLeft | Qt::AlignVCenter,
                     phoneMetrics.elidedText(content.phone, Qt::ElideRight, textWidth));

    paintCode(painter, content.code, qrBox);
    painter.restore();
}

// The picture is ceil(width × scale) by ceil(width / 1.586 × scale): 348 at 3.0 gives 1044 by
// ceil(658.26) = 659. It starts transparent so the clipped corners stay clear.
QImage renderMemberCard(const MemberCardContent& content, double width, double scale)
{
    const double height = width / kMemberCardRatio;
    QImage image(static_cast<int>(std::ceil(width * scale)), static_cast<int>(std::ceil(height * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // paintMemberCard scales again by width / 380, so each layout unit becomes scale × width / 380
    // pixels.
    painter.scale(scale, scale);
    paintMemberCard(painter, content, QRectF(0, 0, width, height));
    return image;
}

// ---- The card in the dialog -----------------------------------------------------------------

MemberCardView::MemberCardView(MemberCardContent content, QWidget* parent)
    : QWidget(parent), _content(std::move(content))
{
    setObjectName(QStringLiteral("memberCard"));
    // Expanding across with height-for-width, so a layout gives the card the height its ratio asks
    // for at whatever width it has.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 8);
    shadow->setColor(QColor(0, 0, 0, 90));
    setGraphicsEffect(shadow);
}

int MemberCardView::heightForWidth(int width) const
{
    // 348 wide gives ceil(219.42) = 220.
    return static_cast<int>(std::ceil(width / kMemberCardRatio));
}

QSize MemberCardView::sizeHint() const
{
    // 380 by ceil(239.6) = 240.
    return {kMemberCardMaxWidth, heightForWidth(kMemberCardMaxWidth)};
}

void MemberCardView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The height comes from the width, not height(), so the card keeps its ratio even when the
    // widget is given more height.
    paintMemberCard(painter, _content, QRectF(0, 0, width(), width() / kMemberCardRatio));
}

// ---- Dialog ---------------------------------------------------------------------------------

MemberCardDialog::MemberCardDialog(QWidget* anyWidgetInWindow, MemberCardContent content)
    : QWidget(overlayHost(anyWidgetInWindow))
{
    // The dialog stays hidden until open(); strong focus lets Esc reach keyPressEvent once open()
    // sets focus.
    setObjectName(QStringLiteral("memberCardDialog"));
    setFocusPolicy(Qt::StrongFocus);
    hide();

    _panel = new QWidget(this);
    _panel->setObjectName(QStringLiteral("memberCardPanel"));
    // The filter swallows presses on the panel, so they never reach mousePressEvent's
    // outside-the-card check.
    _panel->installEventFilter(this);
    auto* layout = new QVBoxLayout(_panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    _card = new MemberCardView(std::move(content), _panel);
    layout->addWidget(_card);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    // Stretches 2, 3 and 3 give Batal less width than Share and WhatsApp.
    const auto addButton = [&](const QString& text, const char* icon, const QColor& background,
                               const QColor& foreground, const char* name, int stretch) {
        auto* button = new QPushButton(Icons::icon(QString::fromLatin1(icon), foreground, 18), text, _panel);
        button->setObjectName(QString::fromLatin1(name));
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumHeight(44);
        Theme::setButtonColors(button, background, foreground);
        Theme::setTextRole(button, Theme::TextRole::Subtitle);
        buttons->addWidget(button, stretch);
        return button;
    };
    QPushButton* cancel = addButton(QStringLiteral("Batal"), "close", Qt::white, Theme::error, "memberCardCancel", 2);
    _share = addButton(QStringLiteral("Share"), "share", kShareBlueGrey, Qt::white, "memberCardShare", 3);
    _whatsApp = addButton(QStringLiteral("WhatsApp"), "chat", kChatGreen, Qt::white, "memberCardWhatsApp", 3);
    layout->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &MemberCardDialog::close);
    // Share and WhatsApp only emit signals; the capture and sending are left to whoever connects
    // to them.
    connect(_share, &QPushButton::clicked, this, &MemberCardDialog::shareRequested);
    connect(_whatsApp, &QPushButton::clicked, this, &MemberCardDialog::whatsAppRequested);

    // Watching the host's resizes keeps the dialog covering it (see eventFilter).
    if (parentWidget()) parentWidget()->installEventFilter(this);
    // The dialog covers the window, not the screen that opened it: it goes when that page goes.
    for (QWidget* w = anyWidgetInWindow; w; w = w->parentWidget()) {
        // The first Page among the ancestors closes the dialog when it closes; with no Page above,
        // nothing is connected.
        if (auto* page = qobject_cast<Page*>(w)) {
            connect(page, &Page::closed, this, &MemberCardDialog::close);
            break;
        }
    }
}

void MemberCardDialog::open()
{
    // A dialog without a host, or already closing and about to be deleted, does not reopen.
    // Otherwise it covers the host, lays out the panel, shows above its siblings and takes focus
    // for Esc.
    if (!parentWidget() || _closing) return;
    setGeometry(parentWidget()->rect());
    _layoutPanel();
    show();
    raise();
    setFocus();
}

void MemberCardDialog::close()
{
    // Batal, an outside press, Esc and the page closing can all land here; the flag makes the
    // second call a no-op, so closed is emitted once and deleteLater called once.
    if (_closing) return;
    _closing = true;
    hide();
    emit closed();
    deleteLater();
}

bool MemberCardDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Only a visible dialog follows resizes; open() sets the geometry itself anyway.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) {
        setGeometry(parentWidget()->rect());
        _layoutPanel();
    }
    // A press on the panel between its controls is not a press outside the card.
    if (watched == _panel && event->type() == QEvent::MouseButtonPress) return true;
    return QWidget::eventFilter(watched, event);
}

void MemberCardDialog::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    // Accepting keeps the press from going on to the host; a press inside the panel's rectangle
    // but not on a button was already swallowed by the filter.
    if (!_panel->geometry().contains(event->position().toPoint())) close();
}

void MemberCardDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MemberCardDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The scrim fills the whole dialog, dimming the window behind the panel.
    painter.fillRect(rect(), Theme::scrim);
}

void MemberCardDialog::_layoutPanel()
{
    // The panel is min(380, window width − 32), never below 0: a 360 window gives 328, a 1000 one
    // 380. Its height comes from the layout for that width, the card's ratio height plus spacing
    // and buttons; the top is kept at 0 or below when the window is too short.
    const int width = std::max(0, std::min(kMemberCardMaxWidth, this->width() - 2 * kSideMargin));
    const int height = _panel->layout()->heightForWidth(width);
    _panel->setGeometry((this->width() - width) / 2, std::max(0, (this->height() - height) / 2), width, height);
}

// ---- Sharing ------------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> captureMemberCard(QPointer<MemberCardView> card, QString customerName)
{
    // The card gets its time to be drawn completely.
    co_await QCoro::sleepFor(kCaptureDelay);
    // A null pointer means the card was deleted during the wait; a hidden one means its dialog was
    // closed.
    if (!card || !card->isVisible()) co_return std::nullopt;
    try {
        // Rendered at the card's current on-screen width, three physical pixels per logical one,
        // through the same painter as the view.
        const QImage image = renderMemberCard(card->content(), card->width(), 3.0);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // The PNG is built in memory first, so a failed encoding returns nothing without touching
        // the file.
        if (image.isNull() || !image.save(&buffer, "PNG") || png.isEmpty()) co_return std::nullopt;
        const QString path = QDir(QDir::tempPath()).filePath(memberCardFileName(customerName));
        // QSaveFile replaces the target only on commit, so no half-written PNG is left at the
        // path; a failed write throws into the catch below, which logs it and returns nothing.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit())
            throw std::runtime_error(("cannot write " + path + ": " + file.errorString()).toStdString());
        co_return path;
    } catch (const std::exception& e) {
        qWarning().noquote() << "Capture error:" << e.what();
        co_return std::nullopt;
    }
}

QCoro::Task<> shareMemberCard(QPointer<QWidget> host, std::optional<QString> file, QString greeting)
{
    // A failed capture is shown only while the host still exists.
    if (!file) {
        if (host) SnackBar::error(host, QStringLiteral("Gagal mengambil gambar member card"));
        co_return;
    }
    const std::shared_ptr<ShareSheet> sheet = ShareSheet::instance();
    // Without a share sheet the call ends silently.
    if (!sheet) co_return;
    try {
        co_await sheet->shareFile(*file, QFileInfo(*file).fileName(), QStringLiteral("Kartu Member VIP"), greeting);
    } catch (const std::exception& e) {
        // On the desktop sharing is saving a copy: a failed save is shown.
        if (::isMounted(host)) SnackBar::error(host, errorText(e));
    }
}

QCoro::Task<> sendMemberCardByChat(QPointer<QWidget> host, std::optional<QString> file, QString phone, QString greeting)
{
    // With no phone nothing is saved and no chat is opened.
    if (phone.isEmpty()) {
        if (host) SnackBar::error(host, QStringLiteral("Nomor WhatsApp pelanggan tidak tersedia"));
        co_return;
    }
    if (file) {
        try {
            const std::shared_ptr<GallerySaver> gallery = GallerySaver::instance();
            if (!gallery) throw std::runtime_error("Galeri tidak tersedia di perangkat ini");
            co_await gallery->saveToAlbum(*file, QStringLiteral("Kartu Member"));
            // The host may be gone after the save; no snack bar is shown then.
            if (!::isMounted(host)) co_return;
            SnackBar::success(host, QStringLiteral("✓ Kartu tersimpan di Galeri!"), kGallerySnackMs);
        } catch (const std::exception& e) {
            qWarning().noquote() << "Gagal simpan ke galeri:" << e.what();
            // The chat still opens; the card simply is not in the gallery, and the user is told.
            if (!::isMounted(host)) co_return;
            SnackBar::warning(host, QStringLiteral("Gagal simpan ke galeri: ") + errorText(e));
        }
    }

    // The number is formatted once for both links, tried in order: the app first, then the web
    // address.
    const QString number = formatWhatsAppNumber(phone);
    const std::array<QUrl, 2> links{whatsAppAppLink(number, greeting),
                                    whatsAppWebLink(chatWebBaseAddress(), number, greeting)};
    const std::shared_ptr<UrlLauncher> launcher = UrlLauncher::instance();
    for (const QUrl& link : links) {
        bool opened = false;
        try {
            // Without a launcher opened stays false, so both links fall through to the error
            // below.
            if (launcher) opened = co_await launcher->open(link);
        } catch (const std::exception& e) {
            qWarning().noquote() << "Link not opened:" << e.what();
        }
        if (!::isMounted(host)) co_return;
        // The first link that opens ends the task; a thrown error counts as not opened and the
        // next link is tried.
        if (opened) co_return;
    }
    // Reached only when neither link opened and the host is still mounted, as the loop checks it
    // after each try.
    SnackBar::error(host, QStringLiteral("Gagal membuka WhatsApp. Pastikan aplikasi terinstal."));
}
