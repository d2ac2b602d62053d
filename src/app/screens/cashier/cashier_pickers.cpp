// CashierScreen: the customer picker with its walk-in name dialog, the promotion picker and the
// member-card scan (typed by a keyboard-style scanner or read by the camera page). They change the
// sale only through chooseCustomer, chooseGuest, chooseWalkIn and choosePromo.
#include "screens/cashier/cashier_screen.h"

#include "screens/cashier/barcode_scanner_page.h"
#include "services/devices/camera_source.h"
#include "screens/cashier/cashier_order_panel.h"
#include "screens/cashier/picker_rules.h"
#include "widgets/bottom_sheet.h"
#include "widgets/dialogs.h"
#include "widgets/icons.h"
#include "widgets/snack_bar.h"
#include "widgets/tap_frame.h"
#include "widgets/theme.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>
#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace {

// Gold fills a member's avatar and outlines the "Member" chip; its darker(130) shade colours the
// chip text, the pale gold fills the chip, and grey fills a non-member's avatar.
const QColor kPickerGold(0xFF, 0xA0, 0x00);
const QColor kPickerGoldBackground(0xFF, 0xF8, 0xE1);
const QColor kPickerGrey(0xE0, 0xE0, 0xE0);

// What the customer picker closes with besides a row of its list.
const QString kPickedGuest = QStringLiteral("guest");
// The add-customer coroutine closes the sheet with this after it has already called chooseWalkIn,
// so the awaiting picker knows to choose nothing more.
const QString kPickedWalkIn = QStringLiteral("walk-in");
// Tells the awaiting picker that the chosen customer is waiting in its shared `tapped` slot.
const QString kPickedCustomer = QStringLiteral("customer");

// The customers the picker lists; a search replaces them all at once.
class CustomerPickerModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // A full model reset makes every earlier index and row number invalid; the view rereads all
    // rows.
    void setCustomers(std::vector<Customer> customers)
    {
        beginResetModel();
        _customers = std::move(customers);
        endResetModel();
    }
    // at() throws std::out_of_range on a bad row, so callers check the row against rowCount first.
    const Customer& customer(int row) const { return _customers.at(static_cast<std::size_t>(row)); }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        // The list is flat: only the invisible root has rows.
        return parent.isValid() ? 0 : static_cast<int>(_customers.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Only the name is exposed as data; the delegate reads member status and phone straight
        // from customer().
        if (role != Qt::DisplayRole || !index.isValid()) return {};
        return customer(index.row()).name;
    }

private:
    // The customers currently shown, already filtered.
    std::vector<Customer> _customers;
};

// One card per customer: the avatar (a star on gold for a member, a person on grey), the name in
// bold with the phone below, and a gold "Member" chip.
class CustomerPickerDelegate : public QStyledItemDelegate {
public:
    // Every row gets this height; the picker also sets uniform item sizes, so the view measures a
    // single row.
    static constexpr int rowHeight = 68;

    // The delegate keeps the model rather than reading index data because it needs isMember and
    // phone, which data() does not return. In the picker, the model and the delegate are both
    // children of the list view, so they share its lifetime.
    explicit CustomerPickerDelegate(const CustomerPickerModel* model, QObject* parent)
        : QStyledItemDelegate(parent), _model(model)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return {option.rect.width(), rowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const Customer& customer = _model->customer(index.row());
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Insetting each row by 2 px at the sides and 3 px at top and bottom leaves a 6 px gap
        // between cards. A 68 px row gives a 62 px card.
        const QRectF card = QRectF(option.rect).adjusted(2, 3, -2, -3);
        // Hover only arrives because the picker turns on mouse tracking for the list.
        const bool hovered = option.state & QStyle::State_MouseOver;
        painter->setPen(QPen(Theme::outlineVariant, 1));
        painter->setBrush(hovered ? Theme::surfaceContainer : Theme::surface);
        painter->drawRoundedRect(card, 10, 10);

        // A 40 px circle, vertically centred, 12 px from the card's left edge. The glyph inside is
        // inset by 9 px, so it is 22 px square.
        const QRectF avatar(card.left() + 12, card.center().y() - 20, 40, 40);
        painter->setPen(Qt::NoPen);
        painter->setBrush(customer.isMember ? kPickerGold : kPickerGrey);
        painter->drawEllipse(avatar);
        Icons::paint(*painter, avatar.adjusted(9, 9, -9, -9),
                     customer.isMember ? QStringLiteral("star") : QStringLiteral("person"),
                     customer.isMember ? Theme::onPrimary : cashierMuted);

        // Right edge of the text area. For a member, the chip takes the right end and the text
        // then stops 8 px before the chip.
        double right = card.right() - 12;
        if (customer.isMember) {
            const QFont chipFont = Theme::font(Theme::TextRole::Badge);
            const QString chip = QStringLiteral("Member");
            // The chip is the text's advance plus 8 px of padding on each side. At 22 px tall with
            // radius 11, it is a full pill.
            const double chipWidth = QFontMetricsF(chipFont).horizontalAdvance(chip) + 16;
            const QRectF chipRect(right - chipWidth, card.center().y() - 11, chipWidth, 22);
            painter->setBrush(kPickerGoldBackground);
            painter->setPen(QPen(kPickerGold, 1));
            painter->drawRoundedRect(chipRect, 11, 11);
            painter->setFont(chipFont);
            painter->setPen(kPickerGold.darker(130));
            painter->drawText(chipRect, Qt::AlignCenter, chip);
            right = chipRect.left() - 8;
        }

        const double textLeft = avatar.right() + 12;
        const QFont nameFont = Theme::font(Theme::TextRole::Subtitle);
        const QFont phoneFont = Theme::font(Theme::TextRole::Label);
        // The name sits in the upper half and the phone in the lower half. On a 62 px card, the
        // name box is 23 px tall from top+10 and the phone box is 19 px tall from centre+2.
        const QRectF nameRect(textLeft, card.top() + 10, right - textLeft, card.height() / 2 - 8);
        const QRectF phoneRect(textLeft, card.center().y() + 2, right - textLeft, card.height() / 2 - 12);
        painter->setFont(nameFont);
        painter->setPen(Theme::onSurface);
        // Long names and phone numbers are elided at the right so they never run under the chip.
        painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(nameFont).elidedText(customer.name, Qt::ElideRight, int(nameRect.width())));
        painter->setFont(phoneFont);
        painter->setPen(cashierMuted);
        painter->drawText(phoneRect, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(phoneFont).elidedText(customer.phone, Qt::ElideRight, int(phoneRect.width())));
        // Pairs with save() so the pen, brush and font do not carry over into the next row's
        // paint.
        painter->restore();
    }

private:
    const CustomerPickerModel* _model;
};

// Builds a full-width, 44 px high button. An empty icon name means no icon; otherwise the icon is
// tinted onPrimary on a primary button and primary on the others.
QPushButton* pickerWideButton(const QString& text, const QString& icon, bool primary, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    if (!icon.isEmpty()) button->setIcon(Icons::icon(icon, primary ? Theme::onPrimary : Theme::primary, 20));
    // Sets the "primary" dynamic property on the button.
    button->setProperty("primary", primary);
    button->setMinimumHeight(44);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

// The walk-in name dialog over the customer picker: "Gunakan Nama" goes ahead only with a name
// that is not blank. Only the name: a phone typed here would be stored nowhere.
QCoro::Task<std::optional<QString>> askWalkInName(QWidget* parent)
{
    // The dialog is created on the heap; after the await it is either already gone (the guard
    // catches that) or is deleted with deleteLater below.
    auto* dialog = new AppDialog(parent, QStringLiteral("Input Nama Customer"));
    dialog->setObjectName(QStringLiteral("walkInDialog"));
    auto* layout = new QVBoxLayout(dialog->content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Theme::label(QStringLiteral("Nama Customer"), Theme::TextRole::Label, dialog->content()));
    auto* field = new QLineEdit(dialog->content());
    field->setObjectName(QStringLiteral("walkInName"));
    field->setPlaceholderText(QStringLiteral("Masukkan nama"));
    field->setMinimumWidth(300);
    layout->addWidget(field);
    dialog->addAction(QStringLiteral("Batal"), QDialog::Rejected);
    auto* use = dialog->addAction(QStringLiteral("Gunakan Nama"), -1, true);
    use->setObjectName(QStringLiteral("walkInUse"));
    // The button and the Enter key both run this. A blank or whitespace-only name leaves the
    // dialog open, so a name with text is the only way to accept.
    const auto tryUse = [dialog, field] {
        if (!field->text().trimmed().isEmpty()) dialog->accept();
    };
    QObject::connect(use, &QPushButton::clicked, dialog, tryUse);
    QObject::connect(field, &QLineEdit::returnPressed, dialog, tryUse);
    field->setFocus();

    // The dialog can be destroyed while awaited, for example along with its parent, so field and
    // dialog are touched afterwards only while the guard still holds.
    QPointer<AppDialog> guard(dialog);
    const int result = co_await showDialog(dialog);
    if (!guard) co_return std::nullopt;
    // The name is read before deleteLater and is trimmed, so "  Ani " comes back as "Ani".
    const QString name = field->text().trimmed();
    dialog->deleteLater();
    // Batal or any other rejection discards whatever was typed.
    if (result != QDialog::Accepted) co_return std::nullopt;
    co_return name;
}

} // namespace

// Opens the customer bottom sheet and applies the choice once it has closed. A walk-in name is
// applied from inside the sheet; a tapped customer or Guest is applied after the sheet's close
// animation.
QCoro::Task<> CashierScreen::_showCustomerPicker()
{
    QPointer self(this);
    // Every opening starts from the full list. _filteredCustomers is screen state that both `show`
    // and the search handler write.
    _filteredCustomers = _customers;

    auto* sheet = new BottomSheet(this);
    sheet->setObjectName(QStringLiteral("customerPicker"));
    // The sheet takes 0.7 of the available height.
    sheet->setHeightFactor(0.7);
    auto* layout = new QVBoxLayout(sheet->content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->addWidget(Theme::label(QStringLiteral("Pilih Customer"), Theme::TextRole::PageTitle, sheet->content()), 1);
    auto* add = new QPushButton(Icons::icon(QStringLiteral("person_add"), Theme::primary, 20), QStringLiteral("Tambah"),
                                sheet->content());
    add->setObjectName(QStringLiteral("customerPickerAdd"));
    add->setFlat(true);
    header->addWidget(add);
    auto* close = new QToolButton(sheet->content());
    close->setToolTip(QStringLiteral("Tutup"));
    close->setObjectName(QStringLiteral("customerPickerClose"));
    close->setIcon(Icons::icon(QStringLiteral("close"), Theme::onSurfaceVariant, 22));
    close->setAutoRaise(true);
    header->addWidget(close);
    layout->addLayout(header);

    auto* search = new QLineEdit(sheet->content());
    search->setObjectName(QStringLiteral("customerSearch"));
    search->setPlaceholderText(QStringLiteral("Cari Nama atau Nomor HP..."));
    search->addAction(Icons::icon(QStringLiteral("search"), Theme::onSurfaceVariant, 20), QLineEdit::LeadingPosition);
    search->setClearButtonEnabled(true);
    layout->addWidget(search);

    auto* states = new QStackedWidget(sheet->content());
    auto* empty = Theme::label(QStringLiteral("Tidak ada customer ditemukan"), Theme::TextRole::Body, states,
                               cashierMuted);
    empty->setObjectName(QStringLiteral("customerPickerEmpty"));
    empty->setAlignment(Qt::AlignCenter);
    auto* list = new QListView(states);
    list->setObjectName(QStringLiteral("customerList"));
    auto* model = new CustomerPickerModel(list);
    list->setModel(model);
    list->setItemDelegate(new CustomerPickerDelegate(model, list));
    list->setUniformItemSizes(true);
    list->setMouseTracking(true);
    list->setFrameShape(QFrame::NoFrame);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    states->addWidget(empty);
    states->addWidget(list);
    layout->addWidget(states, 1);

    auto* guest = pickerWideButton(QStringLiteral("Guest (Tanpa Customer)"), QString(), false, sheet->content());
    guest->setObjectName(QStringLiteral("customerPickerGuest"));
    layout->addWidget(guest);

    // Pushes the current _filteredCustomers into the model and switches the stack. Page 0 is the
    // "nothing found" label, shown when the filter leaves no customers.
    const auto show = [this, model, states, list] {
        model->setCustomers(_filteredCustomers);
        states->setCurrentWidget(_filteredCustomers.empty() ? states->widget(0) : list);
    };
    show();
    // Every keystroke narrows at once: the filter over thousands of customers is a plain scan.
    connect(search, &QLineEdit::textChanged, sheet, [this, show](const QString& text) {
        // Each keystroke refilters from the full _customers list, never from the previous result.
        _filteredCustomers = filterCustomers(_customers, text);
        show();
    });
    // The tapped customer comes from the list as shown: a reload meanwhile resets the cashier's own
    // lists, so a row number would name someone else.
    auto tapped = std::make_shared<std::optional<Customer>>();
    // The row is checked against the model's own count because each keystroke replaces the model's
    // list.
    connect(list, &QListView::clicked, sheet, [sheet, model, tapped](const QModelIndex& index) {
        if (!index.isValid() || index.row() >= model->rowCount()) return;
        *tapped = model->customer(index.row());
        // The shared_ptr keeps the copied customer alive after this lambda, so the code after
        // `sheet->open()` can still read it.
        sheet->close(kPickedCustomer);
    });
    // A Guest choice is applied later, after the sheet has closed.
    connect(guest, &QPushButton::clicked, sheet, [sheet] { sheet->close(kPickedGuest); });
    // Closing without a value gives an invalid QVariant, and the picker then chooses nothing.
    connect(close, &QToolButton::clicked, sheet, [sheet] { sheet->close(); });
    // The coroutine starts at once with QPointers, so destruction of the screen or the sheet
    // during the name dialog is detected instead of used.
    connect(add, &QPushButton::clicked, sheet, [this, sheet] {
        // Over the picker: a name given closes both, and the name is the sale's already.
        [](QPointer<CashierScreen> screen, QPointer<BottomSheet> picker) -> QCoro::Task<> {
            const auto name = co_await askWalkInName(picker);
            // A cancelled dialog, or a screen that has gone, changes nothing.
            if (!name || !::isMounted(screen)) co_return;
            screen->chooseWalkIn(*name);
            // The cashier may already have closed the picker behind the dialog; closing it a
            // second time is skipped.
            if (picker && !picker->isClosing()) picker->close(kPickedWalkIn);
        }(this, sheet);
    });
    search->setFocus();

    // Resolves with the value the sheet was closed with.
    const QVariant picked = co_await sheet->open();
    // A walk-in was applied already inside the sheet; going on here would overwrite it with Guest.
    if (!::isMounted(self) || !picked.isValid() || picked.toString() == kPickedWalkIn) co_return;

    std::optional<Customer> chosen;
    if (picked.toString() == kPickedCustomer) {
        // A customer close value with no tapped customer stored chooses nothing.
        if (!*tapped) co_return;
        chosen = **tapped;
    }
    // The sheet slides away first; a cashier closed meanwhile takes no choice.
    co_await QCoro::sleepFor(200ms);
    if (!::isMounted(self)) co_return;
    // Of the values this sheet closes with, only kPickedGuest reaches the else branch.
    if (chosen) chooseCustomer(*chosen);
    else chooseGuest();
}

// Lists the loaded promotions in a dialog and applies the one that is tapped. Tutup, or an empty
// list, leaves the sale unchanged.
QCoro::Task<> CashierScreen::_showPromoPicker()
{
    QPointer self(this);
    auto* dialog = new AppDialog(this, QStringLiteral("Pilih Promo"));
    dialog->setObjectName(QStringLiteral("promoPicker"));
    auto* layout = new QVBoxLayout(dialog->content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // With no promotions, the dialog shows this notice and only Tutup.
    if (_promos.empty()) {
        auto* none = Theme::label(QStringLiteral("Belum ada promo."), Theme::TextRole::Body, dialog->content(),
                                  cashierMuted);
        none->setObjectName(QStringLiteral("promoPickerEmpty"));
        layout->addWidget(none);
    }
    // Promotions are a handful per account: a row each.
    auto picked = std::make_shared<std::optional<std::size_t>>();
    for (std::size_t i = 0; i < _promos.size(); ++i) {
        auto* row = new TapFrame(
            [dialog, picked, i] {
                *picked = i;
                dialog->accept();
            },
            dialog->content());
        row->setObjectName(QStringLiteral("promoEntry"));
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(8, 8, 8, 8);
        rowLayout->setSpacing(12);
        auto* icon = new QLabel(row);
        icon->setPixmap(Icons::pixmap(QStringLiteral("local_offer"), Theme::accentOrange, 24, devicePixelRatioF()));
        rowLayout->addWidget(icon);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(Theme::label(promoName(_promos[i]), Theme::TextRole::Subtitle, row));
        texts->addWidget(Theme::label(promoSecondLine(_promos[i]), Theme::TextRole::Label, row, cashierMuted));
        rowLayout->addLayout(texts, 1);
        layout->addWidget(row);
    }
    // Tutup rejects the dialog and is the default action, so Enter closes without choosing.
    dialog->setDefaultAction(dialog->addAction(QStringLiteral("Tutup"), QDialog::Rejected));

    const int result = co_await showDialog(dialog);
    if (!::isMounted(self)) co_return;
    dialog->deleteLater();
    // The index is checked against the current _promos size, because the list may have been
    // reloaded while the dialog was open.
    if (result == QDialog::Accepted && *picked && **picked < _promos.size()) choosePromo(_promos[**picked]);
}

// Asks for a member card. A keyboard-style scanner typing into the field and pressing Enter, or
// the camera page, both lead to _processScannedMember; Batal does nothing.
QCoro::Task<> CashierScreen::_showScanDialog()
{
    QPointer self(this);
    // These results are kept apart from QDialog::Rejected (0) and Accepted (1), so the value
    // passed to done() tells which path was taken.
    enum : int { ByField = 2, ByCamera = 3 };
    auto* dialog = new AppDialog(this);
    dialog->setObjectName(QStringLiteral("scanDialog"));
    auto* layout = new QVBoxLayout(dialog->content());
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(12);
    auto* icon = new QLabel(dialog->content());
    icon->setPixmap(Icons::pixmap(QStringLiteral("qr_code_scanner"), Theme::primary, 56, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto* title = Theme::label(QStringLiteral("Scan Kartu Member"), Theme::TextRole::PageTitle, dialog->content());
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto* hint = Theme::label(QStringLiteral("Arahkan scanner ke kartu member pelanggan atau gunakan kamera HP."),
                              Theme::TextRole::Body, dialog->content(), cashierMuted);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    auto* camera = pickerWideButton(QStringLiteral("Scan dengan Kamera"), QStringLiteral("photo_camera"), true,
                                    dialog->content());
    camera->setObjectName(QStringLiteral("scanWithCamera"));
    layout->addWidget(camera);
    auto* orLabel = Theme::label(QStringLiteral("ATAU"), Theme::TextRole::Badge, dialog->content(), cashierMuted);
    orLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(orLabel);
    auto* field = new QLineEdit(dialog->content());
    field->setObjectName(QStringLiteral("scanField"));
    field->setPlaceholderText(QStringLiteral("Menunggu scan (Alat External)..."));
    field->setMinimumWidth(320);
    layout->addWidget(field);
    auto* cancel = pickerWideButton(QStringLiteral("Batal"), QString(), false, dialog->content());
    cancel->setObjectName(QStringLiteral("scanCancel"));
    layout->addWidget(cancel);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(camera, &QPushButton::clicked, dialog, [dialog] { dialog->done(ByCamera); });
    // A keyboard-style scanner types the code and presses Enter.
    connect(field, &QLineEdit::returnPressed, dialog, [dialog] { dialog->done(ByField); });
    field->setFocus();

    const int result = co_await showDialog(dialog);
    if (!::isMounted(self)) co_return;
    // The typed code is read before deleteLater, and it is passed on untrimmed.
    const QString typed = field->text();
    dialog->deleteLater();
    if (result == ByField) {
        _processScannedMember(typed);
    } else if (result == ByCamera) {
        // The camera page opens on this screen's PageStack; without a stack there is no camera
        // path.
        PageStack* stack = PageStack::of(this);
        if (!stack) co_return;
        // The page answers with a QVariant. An invalid answer converts to an empty string, which
        // is ignored like an empty code.
        const QVariant answer = co_await stack->open<BarcodeScannerPage>(nullptr);
        if (!::isMounted(self)) co_return;
        const QString code = answer.toString();
        if (!code.isEmpty()) _processScannedMember(code);
    }
}

// Looks the code up among all loaded customers and reports one of three outcomes in a snack bar.
// Only a single match changes the sale.
void CashierScreen::_processScannedMember(const QString& code)
{
    const MemberMatch match = findMemberByCode(_customers, code);
    switch (match.kind) {
    case MemberMatch::Kind::NotFound: SnackBar::error(this, QStringLiteral("Member tidak ditemukan!")); return;
    // The code belongs to more than one member, so none of them is chosen; the cashier must pick
    // from the list instead.
    case MemberMatch::Kind::Ambiguous:
        SnackBar::warning(this,
                          QStringLiteral("Nomor ini dipakai lebih dari satu member. Pilih customer dari daftar."));
        return;
    case MemberMatch::Kind::Found:
        // The customer is chosen before the success message that names them.
        chooseCustomer(*match.member);
        SnackBar::success(this, QStringLiteral("Member ") + match.member->name + QStringLiteral(" ditambahkan! 🌟"));
        return;
    }
}
