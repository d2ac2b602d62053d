#pragma once

// The member card: its QR code, its painting (one painter for the dialog and for the shared picture),
// the dialog that shows it with "Batal", "Share" and "WhatsApp", and the sharing of its picture.

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

struct Customer;
class QPainter;
class QPushButton;
class QRectF;

// A QR code from libqrencode (the qr_code module): the text's UTF-8 bytes in 8-bit mode, error
// correction level L, letter case kept. The cashier's scan compares the decoded text with the
// stored phone exactly.
class QrCode {
public:
    // Empty when libqrencode refuses the text (an empty text, or one too long for any version),
    // or when its module cannot be loaded.
    static QrCode encode(const QString& text);

    bool isEmpty() const { return _size == 0; }
    int size() const { return _size; } // modules per side, without the quiet zone
    bool isDark(int x, int y) const { return _dark[static_cast<std::size_t>(y * _size + x)]; }

private:
    int _size = 0;
    std::vector<bool> _dark;
};

struct MemberCardContent {
    QString businessName; // as shown on the card (already upper case)
    QString memberName;   // painted in upper case
    QString phone;        // as stored, printed and encoded unchanged
    int points = 0;
    QrCode code;
};
MemberCardContent memberCardContent(const Customer& customer, const QString& cardBusinessName);

// Width to height of a card.
inline constexpr double kMemberCardRatio = 1.586;
// The widest the card is shown; painting is laid out for this width and scaled below it.
inline constexpr int kMemberCardMaxWidth = 380;

// Paints the card into `rect` (its height follows from its width and the ratio).
void paintMemberCard(QPainter& painter, const MemberCardContent& content, const QRectF& rect);

// The card `width` logical pixels wide as a picture at `scale` physical pixels per logical one:
// ceil(scale * width) by ceil(scale * width / ratio), transparent outside the rounded corners.
QImage renderMemberCard(const MemberCardContent& content, double width, double scale = 3.0);

// The card as the dialog shows it.
class MemberCardView : public QWidget {
    Q_OBJECT
public:
    MemberCardView(MemberCardContent content, QWidget* parent = nullptr);
    const MemberCardContent& content() const { return _content; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MemberCardContent _content;
};

// The card over a dimmed window, centred, at most kMemberCardMaxWidth wide and 16 pixels in from the
// window's sides; a press outside it or Esc closes it, like "Batal". It deletes itself once closed.
class MemberCardDialog : public QWidget {
    Q_OBJECT
public:
    MemberCardDialog(QWidget* anyWidgetInWindow, MemberCardContent content);

    void open();
    void close();
    bool isClosing() const { return _closing; }

    MemberCardView* card() const { return _card; }
    QPushButton* shareButton() const { return _share; }
    QPushButton* whatsAppButton() const { return _whatsApp; }

signals:
    void shareRequested();
    void whatsAppRequested();
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void _layoutPanel();

    QWidget* _panel = nullptr;
    MemberCardView* _card = nullptr;
    QPushButton* _share = nullptr;
    QPushButton* _whatsApp = nullptr;
    bool _closing = false;
};

// The card's picture in the temporary folder, taken once the card has had its time to be drawn;
// none when the card is gone or the picture cannot be written.
QCoro::Task<std::optional<QString>> captureMemberCard(QPointer<MemberCardView> card, QString customerName);
// Shares the picture with `greeting`; a missing picture or a failed share is shown on `host`.
QCoro::Task<> shareMemberCard(QPointer<QWidget> host, std::optional<QString> file, QString greeting);
// Saves the picture to the gallery (a failure is shown, the chat still opens), then opens the chat
// with `phone` in the app, else on the web, with `greeting` typed in.
QCoro::Task<> sendMemberCardByChat(QPointer<QWidget> host, std::optional<QString> file, QString phone,
                                   QString greeting);
