// The customers tab's dialogs: add and edit, the row's menu and the delete confirmation, the
// loyalty point settings and a member's point info.
#include "screens/people/customer_screen.h"

#include "screens/people/customer_labels.h"
#include "services/api_service.h"
#include "utils/errors.h"
#include "widgets/dialogs.h"
#include "widgets/icons.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QValidator>
#include <QVBoxLayout>

namespace {

// A dialog's first row: an icon and the title.
QWidget* titleRow(const char* icon, const QColor& color, const QString& title, QWidget* parent)
{
    // The title label gets stretch 1 and word wrap, so it takes the width the 26 px icon leaves
    // and breaks long titles onto more lines.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(iconLabel(icon, color, 26, row));
    auto* label = Theme::label(title, Theme::TextRole::Title, row);
    label->setObjectName(QStringLiteral("dialogHeading"));
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    return row;
}

// A plain rounded box in a colour of its own, painted (style sheets keep colours in the theme).
class TintedBox : public QWidget {
public:
    TintedBox(const QColor& fill, const QColor& border, QWidget* parent) : QWidget(parent), _fill(fill), _border(border)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // An invalid border colour, such as the default QColor() the point info box passes, draws
        // no outline; any valid colour draws a 1 px pen.
        painter.setPen(_border.isValid() ? QPen(_border, 1) : Qt::NoPen);
        painter.setBrush(_fill);
        // The half-pixel inset keeps the 1 px stroke on pixel centres, so it is not clipped at the
        // widget edge; corners use a 12 px radius.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    QColor _fill;
    QColor _border;
};

// A row that toggles its check box wherever it is pressed.
class ToggleRow : public QWidget {
public:
    // The row does not own the check box; the caller's layout places the box inside the row, and
    // the hand cursor marks the whole row as pressable.
    ToggleRow(QCheckBox* box, QWidget* parent) : QWidget(parent), _box(box) { setCursor(Qt::PointingHandCursor); }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Toggling on release, and only while the pointer is still inside the row, lets a press
        // that is dragged off be dropped, as a push button does.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) _box->toggle();
    }

private:
    QCheckBox* _box;
};

// Rate fields keep ASCII digits only, at most nine, whether typed or pasted.
class RateValidator : public QValidator {
public:
    using QValidator::QValidator;
    // The cursor is kept after the same digit. The digits kept from the text before the cursor
    // give its new place, clamped to the filtered length in case the nine-digit cap cut the text.
    // For example, "5x" with the cursor at 2 becomes "5" with the cursor at 1. Because the input
    // has already been rewritten into the allowed form, the validator always answers Acceptable
    // and no keystroke is refused.
    State validate(QString& input, int& position) const override
    {
        const int digitsBefore = rateFieldText(input.left(position)).size();
        input = rateFieldText(input);
        position = std::min(digitsBefore, static_cast<int>(input.size()));
        return Acceptable;
    }
};

// Builds a rate field whose validator is a child of the field. The field's object name is how
// _savePointSettings finds it again.
QLineEdit* rateField(const QString& text, const char* name, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setValidator(new RateValidator(field));
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    field->setText(text);
    // "Rp " before the digits, inside the field.
    auto* prefix = new QLabel(QStringLiteral("Rp "), field);
    // The prefix lets clicks through to the field, and the text margin shifts typed digits past
    // it.
    prefix->setAttribute(Qt::WA_TransparentForMouseEvents);
    prefix->adjustSize();
    prefix->move(12, 0);
    // The prefix is as tall as the field's size hint, so its vertical centring lines it up with
    // the field's text.
    prefix->setFixedHeight(field->sizeHint().height());
    prefix->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    field->setTextMargins(prefix->width(), 0, 0, 0);
    return field;
}

} // namespace

// ---- Add, edit, delete ----------------------------------------------------------------------

QCoro::Task<> CustomerScreen::_showAddDialog(std::optional<Customer> customer)
{
    QPointer self(this);
    // Whether a customer was passed picks the icon, the title, the prefilled name and phone, and
    // the member state; a new customer starts unchecked.
    const bool editing = customer.has_value();
    // The dialog is held through a QPointer because it can be destroyed while this coroutine waits
    // in showDialog; the pointer is checked again before deleteLater.
    QPointer<AppDialog> dialog = new AppDialog(this);
    dialog->setObjectName(QStringLiteral("customerDialog"));
    dialog->setMinimumWidth(400);
    auto* form = new QVBoxLayout(dialog->content());
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(8);
    form->addWidget(titleRow(editing ? "edit" : "person_add", Theme::primary,
                             editing ? QStringLiteral("Edit Pelanggan") : QStringLiteral("Tambah Pelanggan"),
                             dialog->content()));
    form->addSpacing(8);

    form->addWidget(Theme::label(QStringLiteral("Nama Pelanggan"), Theme::TextRole::Label, dialog->content(),
                                 Theme::onSurfaceVariant));
    auto* name = new QLineEdit(editing ? customer->name : QString(), dialog->content());
    name->setObjectName(QStringLiteral("customerNameField"));
    name->setPlaceholderText(QStringLiteral("Contoh: Budi Santoso"));
    name->addAction(Icons::icon(QStringLiteral("person"), Theme::outline, 20), QLineEdit::LeadingPosition);
    form->addWidget(name);

    form->addWidget(Theme::label(QStringLiteral("No. WhatsApp / HP"), Theme::TextRole::Label, dialog->content(),
                                 Theme::onSurfaceVariant));
    auto* phone = new QLineEdit(editing ? customer->phone : QString(), dialog->content());
    phone->setObjectName(QStringLiteral("customerPhoneField"));
    phone->setPlaceholderText(QStringLiteral("Contoh: 08123456789"));
    phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    phone->addAction(Icons::icon(QStringLiteral("phone"), Theme::outline, 20), QLineEdit::LeadingPosition);
    form->addWidget(phone);
    form->addSpacing(4);

    auto* member = new QCheckBox(dialog->content());
    member->setObjectName(QStringLiteral("customerMemberSwitch"));
    member->setChecked(editing && customer->isMember);
    auto* memberRow = new ToggleRow(member, dialog->content());
    memberRow->setObjectName(QStringLiteral("customerMemberRow"));
    auto* memberLayout = new QHBoxLayout(memberRow);
    memberLayout->setContentsMargins(4, 4, 4, 4);
    auto* star = new QLabel(memberRow);
    // Repaints the star in orange or neutral at the row's device pixel ratio. It is called once
    // for the starting state and then on each toggle, with the star as the connection's context.
    const auto paintStar = [star, memberRow](bool on) {
        star->setPixmap(Icons::pixmap(QStringLiteral("star"), on ? Theme::accentOrange : Theme::neutralIcon, 24,
                                      memberRow->devicePixelRatioF()));
    };
    paintStar(member->isChecked());
    connect(member, &QCheckBox::toggled, star, paintStar);
    memberLayout->addWidget(star);
    memberLayout->addWidget(Theme::label(QStringLiteral("Jadikan Member VIP"), Theme::TextRole::Body, memberRow), 1);
    memberLayout->addWidget(member);
    form->addWidget(memberRow);

    // Cancel rejects the dialog. Save does not close it directly: its click runs _saveCustomer,
    // which accepts the dialog only after the request succeeds.
    dialog->addAction(QStringLiteral("Batal"), QDialog::Rejected)->setObjectName(QStringLiteral("customerCancel"));
    QPushButton* save = dialog->addAction(QStringLiteral("Simpan"), -1, true);
    save->setObjectName(QStringLiteral("customerSave"));
    // Save stays disabled while a save started through _saving is still busy.
    _saving.onBusyChanged(save, [save](bool busy) { save->setEnabled(!busy); });
    // The lambda copies the dialog pointer and the optional customer, so _saveCustomer gets the
    // record being edited (its id) and can tell when the dialog is already gone.
    connect(save, &QPushButton::clicked, this, [this, dialog, customer] { _saveCustomer(dialog, customer); });

    co_await showDialog(dialog.data());
    if (dialog) dialog->deleteLater();
}

QCoro::Task<> CustomerScreen::_saveCustomer(QPointer<AppDialog> dialog, std::optional<Customer> edited)
{
    // The dialog may have been closed and destroyed before this runs.
    if (!dialog) co_return;
    // A second press while a request runs gets an empty guard and returns. The guard is held
    // through the request and released only after success.
    auto busy = _saving.tryStart();
    if (!busy) co_return; // a press while the request runs
    QPointer self(this);
    CustomerForm form;
    // These lookups rely on the object names set in _showAddDialog; renaming a field there breaks
    // the save.
    form.name = dialog->findChild<QLineEdit*>(QStringLiteral("customerNameField"))->text();
    form.phone = dialog->findChild<QLineEdit*>(QStringLiteral("customerPhoneField"))->text();
    form.isMember = dialog->findChild<QCheckBox*>(QStringLiteral("customerMemberSwitch"))->isChecked();
    // The form is checked against the loaded customers, together with the edited customer's id
    // (nothing for a new one). A refusal is shown and the dialog stays open with its input.
    if (const auto refusal = checkCustomerForm(form, _customers, edited ? edited->id : std::nullopt)) {
        SnackBar::error(this, *refusal);
        co_return;
    }
    const Customer customer = buildCustomer(form, _userId, edited);
    try {
        // An edit updates the existing record; otherwise a new customer is created.
        if (edited) co_await ApiService::updateCustomerDetails(customer);
        else co_await ApiService::createCustomer(customer);
    } catch (const std::exception& e) {
        // The dialog stays open with what was typed.
        if (::isMounted(self)) SnackBar::error(this, errorText(e));
        co_return;
    }
    if (!::isMounted(self)) co_return;
    // The dialog is closed only on success. The busy guard is released before the list is reloaded
    // and the confirmation is shown.
    if (dialog) dialog->accept();
    busy.release();
    _loadData();
    SnackBar::success(this, edited ? QStringLiteral("Pelanggan berhasil diupdate 👍")
                                   : QStringLiteral("Pelanggan berhasil ditambahkan 🎉"));
}

void CustomerScreen::_showRowMenu(const Customer& customer, QPoint globalPosition)
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("customerMenu"));
    // The menu is parented to the screen and deletes itself when closed, so each right-click's
    // menu is freed; popup does not block.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* edit = menu->addAction(Icons::icon(QStringLiteral("edit"), Theme::onSurfaceVariant, 20),
                                    QStringLiteral("Edit Pelanggan"));
    edit->setObjectName(QStringLiteral("menuEdit"));
    QAction* remove = menu->addAction(Icons::icon(QStringLiteral("delete"), Theme::error, 20), QStringLiteral("Hapus"));
    remove->setObjectName(QStringLiteral("menuDelete"));
    // The customer is captured by value, since the menu's actions can fire after the reference
    // passed in has gone.
    connect(edit, &QAction::triggered, this, [this, customer] { _showAddDialog(customer); });
    // Only the id is kept for deletion; a customer without an id gives a delete action that does
    // nothing.
    const std::optional<int> id = customer.id;
    connect(remove, &QAction::triggered, this, [this, id] {
        if (id) _deleteCustomer(*id);
    });
    menu->popup(globalPosition);
}

QCoro::Task<> CustomerScreen::_deleteCustomer(int id)
{
    QPointer self(this);
    const bool confirmed = co_await confirmDialog(this, QStringLiteral("Hapus Pelanggan?"),
                                                  QStringLiteral(
                                                      "Pelanggan yang dihapus tidak dapat dikembalikan. Yakin?"),
                                                  QStringLiteral("Batal"), QStringLiteral("Hapus"),
                                                  ConfirmStyle::Destructive);
    // The answer is read after an await, so the screen is checked again before anything is
    // deleted.
    if (!confirmed || !::isMounted(self)) co_return;
    // The busy guard is taken only after confirmation; a delete confirmed while another is running
    // is dropped without a message.
    auto busy = _deleting.tryStart();
    if (!busy) co_return;
    try {
        co_await ApiService::deleteCustomer(id);
    } catch (const std::exception& e) {
        if (::isMounted(self)) SnackBar::error(this, errorText(e));
        co_return;
    }
    if (!::isMounted(self)) co_return;
    busy.release();
    _loadData();
    SnackBar::error(this, QStringLiteral("Pelanggan berhasil dihapus 🗑️"));
}

// ---- Loyalty points -------------------------------------------------------------------------

QCoro::Task<> CustomerScreen::_showPointSettingsDialog()
{
    // Without permission to edit the point settings, the dialog is never shown.
    if (!_canEditPointSettings) co_return;
    QPointer<AppDialog> dialog = new AppDialog(this);
    dialog->setObjectName(QStringLiteral("pointSettingsDialog"));
    dialog->setMinimumWidth(420);
    QWidget* content = dialog->content();
    auto* form = new QVBoxLayout(content);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(6);
    form->addWidget(titleRow("star", Theme::accentOrange, QStringLiteral("Sistem Poin Member"), content));
    form->addSpacing(10);

    auto* enabled = new QCheckBox(content);
    enabled->setObjectName(QStringLiteral("pointsEnabledSwitch"));
    // The switch and both rate fields start from the screen's current _loyalty values.
    enabled->setChecked(_loyalty.enabled);
    auto* switchBox = new TintedBox(Theme::surface, Theme::outlineVariant, content);
    auto* switchRow = new QHBoxLayout(switchBox);
    switchRow->setContentsMargins(14, 10, 14, 10);
    switchRow->addWidget(Theme::label(QStringLiteral("Aktifkan Sistem Poin"), Theme::TextRole::Subtitle, switchBox), 1);
    switchRow->addWidget(enabled);
    form->addWidget(switchBox);
    form->addSpacing(12);

    // The lambda captures form and content by reference; it is only called right here, while both
    // are alive.
    const auto addRate = [&](const QString& heading, const QString& line, int rate, const char* name) {
        form->addWidget(Theme::label(heading, Theme::TextRole::Subtitle, content));
        auto* hint = Theme::label(line, Theme::TextRole::Label, content, Theme::onSurfaceVariant);
        hint->setWordWrap(true);
        form->addWidget(hint);
        form->addWidget(rateField(QString::number(rate), name, content));
        form->addSpacing(10);
    };
    addRate(QStringLiteral("Rasio Dapatkan Poin"),
            QStringLiteral("Pelanggan mendapat 1 poin setiap belanja kelipatan:"), _loyalty.earnRate, "earnRateField");
    addRate(QStringLiteral("Rasio Tukar Poin (Redeem)"),
            QStringLiteral("Saat bayar, 1 poin akan memotong tagihan sebesar:"), _loyalty.redeemRate,
            "redeemRateField");

    dialog->addAction(QStringLiteral("Batal"), QDialog::Rejected)->setObjectName(QStringLiteral("pointSettingsCancel"));
    QPushButton* save = dialog->addAction(QStringLiteral("Simpan"), -1, true);
    save->setObjectName(QStringLiteral("pointSettingsSave"));
    // Save runs _savePointSettings, which closes the dialog only after the settings are stored.
    connect(save, &QPushButton::clicked, this, [this, dialog] { _savePointSettings(dialog); });

    co_await showDialog(dialog.data());
    if (dialog) dialog->deleteLater();
}

void CustomerScreen::_savePointSettings(QPointer<AppDialog> dialog)
{
    if (!dialog) return;
    // Each field is read with a fresh LoyaltySettings' rate as its default. An empty result from
    // either field refuses the save with the too-low message, and the dialog stays open.
    const auto earn = readRateField(dialog->findChild<QLineEdit*>(QStringLiteral("earnRateField"))->text(),
                                    LoyaltySettings{}.earnRate);
    const auto redeem = readRateField(dialog->findChild<QLineEdit*>(QStringLiteral("redeemRateField"))->text(),
                                      LoyaltySettings{}.redeemRate);
    if (!earn || !redeem) {
        SnackBar::error(this, QString::fromUtf8(kRateTooLowMessage));
        return;
    }
    const LoyaltySettings chosen{dialog->findChild<QCheckBox*>(QStringLiteral("pointsEnabledSwitch"))->isChecked(),
                                 *earn, *redeem};
    try {
        // The settings are saved synchronously. On an exception, _loyalty and the dialog keep
        // their previous values.
        saveLoyaltySettings(_userId, chosen);
    } catch (const std::exception& e) {
        // The dialog stays open with its values; the screen keeps the ones it had.
        qWarning().noquote() << "Error saving settings:" << e.what();
        SnackBar::error(this, errorText(e));
        return;
    }
    // The screen's state changes only after the save succeeds. The delegate learns whether points
    // are shown, the list viewport repaints so its rows pick that up, and the star is redrawn.
    _loyalty = chosen;
    _delegate->setPointsEnabled(_loyalty.enabled);
    _list->viewport()->update();
    _renderStar();
    dialog->accept();
    // Turning points on is reported as a success, and turning them off as a plain notice.
    if (_loyalty.enabled) SnackBar::success(this, QStringLiteral("Sistem Poin diaktifkan ✨"));
    else SnackBar::show(this, QStringLiteral("Sistem Poin dinonaktifkan"));
}

QCoro::Task<> CustomerScreen::_showPointInfoDialog(Customer customer)
{
    // Every text the dialog shows is computed up front from the customer and the loyalty settings.
    // The customer is taken by value, so it outlives this coroutine's suspension.
    const PointInfoTexts texts = pointInfoTexts(customer, _loyalty);
    QPointer<AppDialog> dialog = new AppDialog(this);
    dialog->setObjectName(QStringLiteral("pointInfoDialog"));
    dialog->setMinimumWidth(400);
    QWidget* content = dialog->content();
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(titleRow("info", Theme::accentBlue, texts.title, content));
    layout->addSpacing(8);

    // The point balance box has a fill but no border, because an invalid colour turns the outline
    // off.
    auto* box = new TintedBox(Theme::orangeContainer, QColor(), content);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(16, 16, 16, 16);
    boxLayout->setSpacing(4);
    auto* caption = Theme::label(QStringLiteral("Total Poin Terkumpul:"), Theme::TextRole::Label, box,
                                 Theme::onSurfaceVariant);
    caption->setAlignment(Qt::AlignCenter);
    boxLayout->addWidget(caption);
    auto* balance = Theme::label(texts.balance, Theme::TextRole::Display, box, Theme::accentOrange);
    balance->setObjectName(QStringLiteral("pointInfoBalance"));
    balance->setAlignment(Qt::AlignCenter);
    boxLayout->addWidget(balance);
    auto* equivalent = Theme::label(texts.equivalent, Theme::TextRole::Body, box, Theme::primary);
    equivalent->setObjectName(QStringLiteral("pointInfoEquivalent"));
    equivalent->setAlignment(Qt::AlignCenter);
    boxLayout->addWidget(equivalent);
    layout->addWidget(box);
    layout->addSpacing(8);

    layout->addWidget(Theme::label(QStringLiteral("Syarat & Ketentuan Poin:"), Theme::TextRole::Subtitle, content));
    // The earning rule is shown first and the redeem rule second, each wrapped and sharing one
    // object name.
    for (const QString& line : {texts.earnLine, texts.redeemLine}) {
        auto* label = Theme::label(line, Theme::TextRole::Body, content, Theme::onSurfaceVariant);
        label->setObjectName(QStringLiteral("pointInfoRule"));
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    layout->addSpacing(8);
    auto* close = new QPushButton(QStringLiteral("Tutup"), content);
    close->setObjectName(QStringLiteral("pointInfoClose"));
    // Close accepts the dialog, which ends the showDialog await below; the dialog is then deleted
    // if it still exists.
    connect(close, &QPushButton::clicked, dialog.data(), &QDialog::accept);
    layout->addWidget(close);
    dialog->setDefaultAction(close);

    co_await showDialog(dialog.data());
    if (dialog) dialog->deleteLater();
}
