// CashierScreen: the payment sheet, the recording of a sale, the success dialog, the reset for the
// next sale, and the receipt's print, share and preview.
#include "screens/cashier/cashier_screen.h"
#include "widgets/scroll_column.h"

#include "screens/cashier/cashier_order_panel.h"
#include "screens/cashier/sale_chain.h"
#include "screens/cashier/sale_notice.h"
#include "screens/orders/transaction_detail_screen.h"

#include "providers/branch_provider.h"
#include "services/api_service.h"
#include "services/printing/printer_choice.h"
#include "services/printing/printer_service.h"
#include "utils/errors.h"
#include "utils/format.h"
#include "widgets/bottom_sheet.h"
#include "widgets/dialogs.h"
#include "widgets/icons.h"
#include "widgets/receipt_preview_widget.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace {

// The payment sheet's own state and widgets: made when the sheet opens, gone when it closes. What
// the cashier chose reaches the screen only through `chosen`, when "Bayar" goes ahead.
class PaymentSheetContent : public QWidget {
public:
    // The cashier's choice as the sheet hands it back. `received` and `change` matter only when
    // `cash` is true; `change` is `received` minus the total, so it is negative while the cashier
    // is short.
    struct Choice {
        int methodId = 0;
        bool cash = false;
        double received = 0;
        double change = 0;
    };

    // Builds the whole sheet at once. `methods` is copied into `_methods` and `totalToPay` is
    // fixed for the sheet's life, so later reloads on the screen do not change what this sheet
    // shows or checks.
    PaymentSheetContent(BottomSheet* sheet, const std::vector<Json>& methods, int methodId, double totalToPay)
        : QWidget(sheet->content()), _sheet(sheet), _methods(methods), _total(totalToPay)
    {
        _choice.methodId = methodId;
        // Matches "nothing received yet": 0 minus the total. `_render` at the end of the
        // constructor recomputes the same value.
        _choice.change = -totalToPay;
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);

        auto* title = new QHBoxLayout;
        title->addWidget(Theme::label(QStringLiteral("Pembayaran"), Theme::TextRole::PageTitle, this), 1);
        auto* close = new QToolButton(this);
        close->setToolTip(QStringLiteral("Tutup"));
        close->setObjectName(QStringLiteral("paymentClose"));
        close->setIcon(Icons::icon(QStringLiteral("close"), Theme::onSurfaceVariant, 22));
        close->setAutoRaise(true);
        // Closing here never sets `_chosen`, so the caller sees no choice and records nothing.
        // Only `_pay` fills it before closing.
        connect(close, &QToolButton::clicked, sheet, [sheet] { sheet->close(); });
        title->addWidget(close);
        layout->addLayout(title);

        layout->addWidget(Theme::label(QStringLiteral("Total Tagihan"), Theme::TextRole::Label, this, cashierMuted));
        auto* total = Theme::label(formatRupiah(totalToPay), Theme::TextRole::Headline, this, Theme::primary);
        total->setObjectName(QStringLiteral("paymentTotal"));
        layout->addWidget(total);

        layout->addWidget(Theme::label(QStringLiteral("Metode Pembayaran"), Theme::TextRole::Subtitle, this));
        if (methods.empty()) {
            auto* none = Theme::label(QStringLiteral("Belum ada metode aktif."), Theme::TextRole::Body, this,
                                      Theme::error);
            none->setObjectName(QStringLiteral("noPaymentMethods"));
            layout->addWidget(none);
        } else {
            auto* chips = new QGridLayout;
            chips->setSpacing(8);
            // The group exists only when there is at least one method; `_render` checks it for
            // null for the empty case.
            _methodChips = new QButtonGroup(this);
            auto* group = _methodChips;
            int at = 0;
            for (const Json& method : methods) {
                const int id = recordId(method).value_or(0);
                auto* chip = new QPushButton(recordName(method), this);
                chip->setObjectName(QStringLiteral("methodChip"));
                chip->setCheckable(true);
                Theme::setButtonVariant(chip, Theme::ButtonVariant::Chip);
                // The chip's group id is the method's record id (0 when the record has none),
                // which `_render` compares with `_choice.methodId` to check the chosen chip.
                group->addButton(chip, id);
                connect(chip, &QPushButton::clicked, this, [this, id] { _chooseMethod(id); });
                // Three chips per row: the fifth chip (at = 4) goes to row 1, column 1.
                chips->addWidget(chip, at / 3, at % 3);
                ++at;
            }
            layout->addLayout(chips);
        }

        _cashSection = new QWidget(this);
        auto* cash = new QVBoxLayout(_cashSection);
        cash->setContentsMargins(0, 0, 0, 0);
        cash->setSpacing(8);
        cash->addWidget(
            Theme::label(QStringLiteral("Jumlah Uang Diterima"), Theme::TextRole::Label, _cashSection, cashierMuted));
        auto* fieldRow = new QHBoxLayout;
        fieldRow->addWidget(Theme::label(QStringLiteral("Rp "), Theme::TextRole::BodyLarge, _cashSection));
        _field = new QLineEdit(_cashSection);
        _field->setObjectName(QStringLiteral("receivedField"));
        // Only whole numbers of up to 15 digits can be typed; an empty field is allowed.
        _field->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,15}")), _field));
        _field->setInputMethodHints(Qt::ImhDigitsOnly);
        Theme::setTextRole(_field, Theme::TextRole::BodyLarge);
        // Every edit re-reads the amount received and re-renders, so change and shortage follow
        // the typing.
        connect(_field, &QLineEdit::textChanged, this, [this](const QString& text) {
            _choice.received = receivedFromText(text);
            _render();
        });
        fieldRow->addWidget(_field, 1);
        cash->addLayout(fieldRow);

        auto* quick = new QGridLayout;
        quick->setSpacing(8);
        int at = 0;
        // The quick amounts are derived from the total. Four buttons go in each row, so the sixth
        // (at = 5) sits at row 1, column 1.
        for (const QuickCash& chip : quickCashChips(totalToPay)) {
            auto* button = new QPushButton(chip.label, _cashSection);
            button->setObjectName(QStringLiteral("quickCash"));
            Theme::setButtonVariant(button, chip.exact ? Theme::ButtonVariant::Filled : Theme::ButtonVariant::Outlined);
            connect(button, &QPushButton::clicked, this, [this, chip] {
                // The chip's own amount is received: the field shows its whole part only, so its
                // text must not be read back (a total with a fraction would fall short).
                _choice.received = chip.amount;
                // Blocks `textChanged`, so the field's lambda does not overwrite `received` with
                // the rounded text just set below.
                const QSignalBlocker block(_field);
                _field->setText(receivedFieldText(chip.amount));
                _render();
            });
            quick->addWidget(button, at / 4, at % 4);
            ++at;
        }
        cash->addLayout(quick);

        _changeBox = new QFrame(_cashSection);
        _changeBox->setObjectName(QStringLiteral("changeBox"));
        Theme::makeCard(_changeBox);
        auto* change = new QHBoxLayout(_changeBox);
        change->setContentsMargins(16, 10, 16, 10);
        _changeLabel = Theme::label(QString(), Theme::TextRole::Subtitle, _changeBox);
        _changeLabel->setObjectName(QStringLiteral("changeLabel"));
        _changeAmount = Theme::label(QString(), Theme::TextRole::Amount, _changeBox);
        _changeAmount->setObjectName(QStringLiteral("changeAmount"));
        change->addWidget(_changeLabel, 1);
        change->addWidget(_changeAmount);
        cash->addWidget(_changeBox);
        layout->addWidget(_cashSection);

        auto* actions = new QHBoxLayout;
        auto* cancel = new QPushButton(QStringLiteral("Batal"), this);
        cancel->setObjectName(QStringLiteral("paymentCancel"));
        Theme::setButtonVariant(cancel, Theme::ButtonVariant::Outlined);
        // Like the close button, this leaves `_chosen` empty.
        connect(cancel, &QPushButton::clicked, sheet, [sheet] { sheet->close(); });
        actions->addWidget(cancel, 1);
        auto* pay = new QPushButton(QStringLiteral("Bayar ") + formatRupiah(totalToPay), this);
        pay->setObjectName(QStringLiteral("paymentPay"));
        pay->setMinimumHeight(44);
        connect(pay, &QPushButton::clicked, this, [this] { _pay(); });
        // "Bayar" is handed to the sheet as its default button, so the default action goes through
        // `_pay` and its shortage check.
        sheet->setDefaultButton(pay);
        actions->addWidget(pay, 2);
        sheet->setActions(actions);

        // The first render checks the preselected chip, shows or hides the cash section and fills
        // the change box.
        _render();
    }

    const std::optional<Choice>& chosen() const { return _chosen; }

private:
    // Whether the current method is cash is looked up in the sheet's own copy of the methods, so
    // it stays consistent with the chips shown.
    bool _isCash() const { return isCashMethod(_methods, _choice.methodId); }

    // Switching to a non-cash method drops any typed amount (signals blocked so the field lambda
    // does not run). Switching between two cash methods keeps the amount.
    void _chooseMethod(int id)
    {
        _choice.methodId = id;
        if (!_isCash()) {
            const QSignalBlocker block(_field);
            _field->clear();
            _choice.received = 0;
        }
        _render();
    }

    // Recomputes everything shown from `_choice`. It is called after each change of method or
    // amount, so the widgets never hold state of their own that `_pay` relies on.
    void _render()
    {
        if (_methodChips) {
            for (QAbstractButton* chip : _methodChips->buttons()) {
                const bool chosen = _methodChips->id(chip) == _choice.methodId;
                chip->setChecked(chosen);
            }
        }
        // Example: total 47,500 and 50,000 received gives change 2,500, shown green as
        // "Kembalian". With 40,000 received it gives -7,500, shown red as "Kurang" with 7,500.
        _choice.change = _choice.received - _total;
        // For a non-cash method the whole cash section, change box included, is hidden; `change`
        // is still computed but `_pay` ignores it.
        _cashSection->setVisible(_isCash());
        const bool enough = _choice.change >= 0;
        _changeLabel->setText(enough ? QStringLiteral("Kembalian") : QStringLiteral("Kurang"));
        Theme::setTextColor(_changeLabel, enough ? Theme::success : Theme::error);
        Theme::setTextColor(_changeAmount, enough ? Theme::success : Theme::error);
        _changeAmount->setText(formatRupiah(std::abs(_choice.change)));
    }

    // A non-cash method always goes ahead; a cash one only when the amount received covers the
    // total (change ≥ 0, so an exact amount passes).
    void _pay()
    {
        const bool cash = _isCash();
        // Short of cash: nothing happens; the red "Kurang" already says why.
        if (cash && _choice.change < 0) return;
        _choice.cash = cash;
        // The choice is copied out before closing, so the `finished` handler in the caller can
        // read it.
        _chosen = _choice;
        _sheet->close(true);
    }

    BottomSheet* _sheet;
    std::vector<Json> _methods;
    double _total;
    Choice _choice;
    // Empty until `_pay` succeeds; the caller takes "empty" as cancelled.
    std::optional<Choice> _chosen;
    // Null when there are no payment methods; every use checks it.
    QButtonGroup* _methodChips = nullptr;
    QWidget* _cashSection = nullptr;
    QLineEdit* _field = nullptr;
    QFrame* _changeBox = nullptr;
    QLabel* _changeLabel = nullptr;
    QLabel* _changeAmount = nullptr;
};

} // namespace

// ---- Payment --------------------------------------------------------------------------------------

SaleDraft CashierScreen::_saleDraft() const
{
    // A snapshot of the screen's current sale: cart, customer, promo, taxes, sales type, points
    // and payment method are copied so the sale no longer follows later edits on the screen.
    SaleDraft draft;
    draft.userId = _userId;
    draft.branchId = BranchProvider::activeBranchId;
    draft.tableName = _selectedTableName;
    draft.cart = _cart;
    draft.customer = _selectedCustomer;
    draft.typedCustomerName = _customerNameController;
    draft.promo = _selectedPromo;
    draft.taxSettings = _taxSettings;
    draft.salesTypeFactor = salesTypeFactor();
    // The sales type name is set only when the selected id still matches a loaded sales type;
    // otherwise the draft keeps its default.
    if (const std::optional<Json> type = currentSalesType(_salesTypes, _selectedSalesTypeId))
        draft.salesType = recordName(*type);
    draft.pointsEnabled = _pointsEnabled;
    draft.earnRate = _earnRate;
    draft.redeemRate = _redeemRate;
    draft.usePoints = _usePoints;
    // Comes from the screen's current selection; `_showPaymentDialog` replaces it with the method
    // the cashier picks in the sheet.
    draft.paymentMethod = paymentMethodName(_paymentMethods, _selectedPaymentMethodId);
    return draft;
}

QCoro::Task<> CashierScreen::_showPaymentDialog()
{
    // Nothing opens for an empty cart, while a sale is still being recorded, or while a payment
    // sheet is already up, so two sheets or two sales never overlap.
    if (_cart.empty() || isRecording() || _paymentSheetOpen) co_return;
    // Checked after every await: the screen may be destroyed while the sheet or the request is
    // pending.
    QPointer self(this);
    // The sale is built from what the sheet shows; a reload meanwhile waits until it closes.
    SaleDraft draft = _saleDraft();
    // The sheet and the later name lookup both use this copy, so a reload of `_paymentMethods`
    // meanwhile cannot make the chosen id name a different method.
    const std::vector<Json> methods = _paymentMethods;
    auto* sheet = new BottomSheet(this);
    sheet->setObjectName(QStringLiteral("paymentSheet"));
    auto* layout = new QVBoxLayout(sheet->content());
    layout->setContentsMargins(0, 0, 0, 0);
    // Held by `QPointer` because the sheet may destroy its content before `finished` is handled;
    // the handler checks it first.
    QPointer<PaymentSheetContent> content = new PaymentSheetContent(
        sheet, methods, paymentSheetMethodId(_selectedPaymentMethodId, methods), draft.amounts().totalToPay);
    layout->addWidget(content);
    std::optional<PaymentSheetContent::Choice> chosen;
    // `chosen` lives in the coroutine frame, which outlives the await below, so capturing it by
    // reference is valid while the sheet is open.
    connect(sheet, &BottomSheet::finished, this, [content, &chosen] {
        if (content) chosen = content->chosen();
    });
    // Kept true until the sheet closes; `_reloadAfterSheet` collects any reload asked for
    // meanwhile.
    _paymentSheetOpen = true;
    co_await sheet->open();
    // The screen is gone: no member may be touched, including the flags below.
    if (!::isMounted(self)) co_return;
    _paymentSheetOpen = false;
    // Reads and clears the pending reload in one step, so it runs exactly once after the sheet
    // closes.
    if (std::exchange(_reloadAfterSheet, false)) loadData();
    if (!chosen) co_return;
    // The picked method stays selected on the screen for the next sale.
    _selectedPaymentMethodId = chosen->methodId;
    draft.paymentMethod = paymentMethodName(methods, chosen->methodId);
    Payment payment;
    payment.methodId = chosen->methodId;
    // Only a cash payment carries an amount received and change; for other methods the `Payment`
    // keeps its defaults.
    if (chosen->cash) {
        payment.received = chosen->received;
        payment.change = chosen->change;
    }
    co_await _processPayment(std::move(draft), payment);
}

// The status text is only exposed while a sale is being recorded; outside that it reads as empty.
QString CashierScreen::recordingStatus() const
{
    return isRecording() ? _recordingStatus : QString();
}

// Each status change is announced, so views bound to `recordingStatus()` refresh.
void CashierScreen::_setRecordingStatus(const QString& status)
{
    _recordingStatus = status;
    _announce();
}

// True only while a server wait is running and its current stop handle has not been used yet, so
// the stop can be offered only once per wait.
bool CashierScreen::canStopWaiting() const
{
    return _waitingForServer && _waitStop && !_waitStop->isStopped();
}

void CashierScreen::stopWaiting()
{
    // A second press, or a press when nothing waits, does nothing.
    if (!canStopWaiting()) return;
    _waitStop->stop();
    _announce();
}

// Records one sale in two waits: first a check of earlier unclear sales (and of this draft), then
// the payment itself. Each wait has its own stop handle and status line.
QCoro::Task<> CashierScreen::_processPayment(SaleDraft draft, Payment payment)
{
    // Only one recording runs at a time: if one is already in progress this call returns at once.
    // `busy` is held in the frame until the coroutine ends.
    auto busy = _recording.tryStart();
    if (!busy) co_return;
    QPointer self(this);
    // Copied before the first await, so the success dialog shows the table the sale was made for
    // even if the screen's selection changes meanwhile.
    const std::optional<QString> tableName = draft.tableName;
    const int userId = _userId;
    const std::optional<int> branchId = draft.branchId;

    // What became of earlier unclear sales (this draft's own included) is found out and told first;
    // "Berhenti menunggu" ends that wait too (what is not found yet is then not known).
    _waitStop = std::make_shared<WaitStop>();
    _waitingForServer = true;
    // The "checking earlier" line appears only when there are earlier sales still waiting to be
    // cleared up.
    if (!UnclearSales::instance().waiting().empty()) _setRecordingStatus(SaleProgress::checkingEarlier);
    // The request is built from the draft and `_saleRetry`; the check returns it (`check.request`)
    // for the payment step.
    PaymentCheck check = co_await _till.check(newSaleRequest(draft, _saleRetry), userId, branchId, _waitStop);
    // Gone meanwhile: what the check found is told by the page in front.
    if (!::isMounted(self)) co_return;
    _waitingForServer = false;
    // The check is done: its line does not stay under the notice, nor after "Batal".
    _setRecordingStatus(QString());
    const bool notKnown = check.own == PaymentCheck::Own::NotKnown;
    // The earlier-sales dialog is needed when this sale's own fate is unknown, when earlier sales
    // were found, or when this very order is already stored. Otherwise the payment goes straight
    // ahead.
    if (notKnown || !check.earlier.empty() || check.sameOrderStored) {
        const bool goOn = co_await _showEarlierSales(check);
        if (!::isMounted(self) || !goOn) co_return;
        // Going on with the very order found stored: it is a new order, not asked about again.
        if (check.sameOrderStored) _till.goOnWith(check.request);
    }
    // Earlier sales whose fate is unknown and which wait on nothing add one shared warning to the
    // success dialog; `removeDuplicates` keeps it to a single line however many there are.
    QStringList earlierWarnings;
    for (const EarlierSale& sale : check.earlier)
        if (sale.kind == EarlierSale::Kind::Unknown && sale.waitsFor.isEmpty())
            earlierWarnings << SaleWarning::earlierSaleUnknown;
    earlierWarnings.removeDuplicates();

    // A fresh stop handle: one already used to end the check must not also cut off the payment.
    auto stop = std::make_shared<WaitStop>();
    _waitStop = stop;
    _waitingForServer = true;
    _setRecordingStatus(SaleProgress::saving);
    // The attempt count is taken before `check` is moved into `pay`, and captured by value for the
    // retry lines.
    const int attempts = check.request.retry.attempts;
    // Each retry both updates the status line and shows a snack bar. The callback checks the
    // screen first, since it may run after the screen is gone.
    std::function<void(int)> onRetry = [self, attempts](int attempt) {
        if (!::isMounted(self)) return;
        const QString line = SaleProgress::retrying(attempt, attempts);
        self->_setRecordingStatus(line);
        SnackBar::show(self, line);
    };
    // The payment finishes its bookkeeping even when this screen closes meanwhile; what it came
    // to is then told by the page in front.
    const SaleOutcome outcome = co_await _till.pay(std::move(check), std::move(onRetry), stop);
    if (!::isMounted(self)) co_return;
    _waitingForServer = false;
    _setRecordingStatus(QString());
    // Anything but Stored leaves the cart as it is, so the cashier can pay again. The error stays
    // until dismissed.
    if (outcome.kind != SaleOutcome::Kind::Stored) {
        // Refused, or not known: the sale stays on screen (a not known one is kept and looked up
        // before the next payment; the same draft paid again is never stored twice). The cashier
        // acts on it (pays again, or waits): it stays until dismissed.
        SnackBar::error(this, outcome.error, SnackBar::untilDismissed);
        // A refusal is marked as told here. A not-known outcome is not, so it is looked up again
        // before the next payment.
        if (outcome.kind == SaleOutcome::Kind::Refused) _till.toldOutcome(outcome.send.key);
        co_return;
    }
    // The server's updated customer (points balance, for instance) replaces every copy the screen
    // holds: both lists and the current selection.
    if (const std::optional<Customer>& updated = outcome.customer) {
        for (auto* list : {&_customers, &_filteredCustomers})
            for (Customer& c : *list)
                if (c.id == updated->id) c = *updated;
        if (_selectedCustomer && _selectedCustomer->id == updated->id) _selectedCustomer = *updated;
        _announce();
    }
    // Auto-print starts before the dialog; its task is not awaited here, so the dialog does not
    // wait for the printer.
    if (outcome.autoPrint) _executePrint(*outcome.stored, payment.received);
    // The earlier-sale warnings come first, then the outcome's own.
    co_await _showSuccessDialog(outcome, payment.received, payment.change, tableName,
                                earlierWarnings + outcome.warnings);
}

// Shows what the check found and asks whether to go on. It resolves to true only when the cashier
// goes on without opening any listed transaction.
QCoro::Task<bool> CashierScreen::_showEarlierSales(PaymentCheck check)
{
    QPointer self(this);
    QPointer<AppDialog> dialog = new AppDialog(this, QStringLiteral("Transaksi Sebelumnya"));
    dialog->setObjectName(QStringLiteral("earlierSaleDialog"));
    dialog->setMinimumWidth(420);
    auto* layout = new QVBoxLayout(dialog->content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // Each line is word-wrapped and selectable, so long sale details can be read and copied.
    auto addText = [&](const QString& text, const QColor& color, const char* name) {
        auto* label = Theme::label(text, Theme::TextRole::Body, dialog->content(), color);
        label->setObjectName(QString::fromLatin1(name));
        label->setWordWrap(true);
        Theme::makeSelectable(label);
        layout->addWidget(label);
    };
    const bool notKnown = check.own == PaymentCheck::Own::NotKnown;
    // Precondition: when the own sale is NotKnown, `check.ownEarlier` must hold a value; it is
    // dereferenced unchecked.
    if (notKnown) addText(ownSaleNotKnownText(*check.ownEarlier), Theme::warning, "ownSaleText");
    // Shared, so the open buttons can record the picked transaction while the dialog runs and it
    // can be read after the dialog closes.
    auto opened = std::make_shared<std::optional<Transaction>>();
    for (const EarlierSale& sale : check.earlier) {
        const bool stored = sale.kind == EarlierSale::Kind::Stored;
        // Only a stored sale without copies is shown in the plain colour; unclear sales and
        // duplicates are shown as warnings.
        addText(earlierSaleText(sale), stored && sale.copies.empty() ? QColor() : Theme::warning, "earlierSaleText");
        if (!sale.steps.warnings.isEmpty()) {
            auto* warnings = Theme::label(QStringLiteral("⚠ ") + sale.steps.warnings.join(QStringLiteral("\n⚠ ")),
                                          Theme::TextRole::Label, dialog->content(), Theme::warning);
            warnings->setWordWrap(true);
            layout->addWidget(warnings);
        }
        // To return it when its customer left without paying, or a copy stored twice (not while
        // this very sale's success is still to be shown).
        if (!stored || !sale.stored || check.own == PaymentCheck::Own::FoundStored) continue;
        // The stored transaction comes first, followed by each copy, in that order on the buttons.
        std::vector<Transaction> openable{*sale.stored};
        openable.insert(openable.end(), sale.copies.begin(), sale.copies.end());
        layout->addLayout(saleOpenButtons(dialog.data(), openable, opened, "earlierSaleOpen"));
    }
    // The same-order warning takes precedence over the plain question; with an unknown own sale
    // neither is shown.
    if (check.sameOrderStored)
        addText(QStringLiteral("Pesanan ini sama dengan transaksi yang ternyata sudah tersimpan. Bila pelanggan tidak "
                               "memesan lagi, tekan Batal; lanjutkan hanya untuk pesanan baru."),
                Theme::error, "sameOrderText");
    else if (!notKnown && check.asksFirst())
        addText(QStringLiteral("Lanjutkan pembayaran ini? Transaksi sebelumnya diperiksa lagi sebelum pembayaran "
                               "berikutnya."),
                QColor(), "earlierSaleQuestion");

    // Three button sets: NotKnown only lets the cashier close (rejected, so nothing is paid);
    // FoundStored closes as accepted (the success follows); any other case offers Batal or
    // Lanjutkan.
    if (notKnown) {
        // This very sale may be stored: nothing goes until its look-up knows.
        dialog->addAction(QStringLiteral("Tutup"), QDialog::Rejected, true)
            ->setObjectName(QStringLiteral("earlierSaleCancel"));
    } else if (check.own == PaymentCheck::Own::FoundStored) {
        // This very sale is stored: its success follows.
        dialog->addAction(QStringLiteral("Tutup"), QDialog::Accepted, true)
            ->setObjectName(QStringLiteral("earlierSaleContinue"));
    } else {
        // Enter never pays twice: "Batal" is the default whenever the cashier must choose.
        const bool asks = check.asksFirst();
        // When `asksFirst()` holds, Batal is the default; otherwise Lanjutkan is.
        dialog->addAction(QStringLiteral("Batal"), QDialog::Rejected, asks)
            ->setObjectName(QStringLiteral("earlierSaleCancel"));
        dialog->addAction(QStringLiteral("Lanjutkan Pembayaran"), QDialog::Accepted, !asks)
            ->setObjectName(QStringLiteral("earlierSaleContinue"));
    }
    // It opens when the look-up ends, not on a press: it takes the keyboard itself.
    takeKeyboardWhenShown(dialog.data());
    const int result = co_await showDialog(dialog.data());
    // The dialog may already be gone with its screen; it is deleted only if it still exists.
    if (dialog) dialog->deleteLater();
    // Closed with its screen, the notice is shown again by the page in front.
    if (!::isMounted(self)) co_return false;
    // Earlier sales are marked as told only once the dialog was seen on a screen still mounted.
    _till.told(check.earlier);
    if (*opened) {
        // From the home screen's cashier tab as from a table's cashier page.
        if (PageStack* stack = PageStack::of(this)) stack->open<TransactionDetailScreen>(**opened);
    }
    // Opening a transaction counts as not going on, even if the dialog was accepted: e.g.
    // "Lanjutkan" after opening a copy still returns false.
    co_return result == QDialog::Accepted && !*opened;
}

QCoro::Task<> CashierScreen::_showSuccessDialog(SaleOutcome outcome, std::optional<double> received,
                                                std::optional<double> change, std::optional<QString> tableName,
                                                QStringList warnings)
{
    QPointer self(this);
    // Precondition: the outcome is Stored, so `stored` holds a value. The transaction is copied
    // for the buttons' lambdas, which outlive `outcome`.
    const Transaction stored = *outcome.stored;
    QPointer<AppDialog> dialog = new AppDialog(this);
    dialog->setObjectName(QStringLiteral("successDialog"));
    dialog->setMinimumWidth(360);
    dialog->setWindowTitle(QStringLiteral("Pembayaran Berhasil"));
    auto* layout = new QVBoxLayout(dialog->content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto* header = new QHBoxLayout;
    auto* icon = new QLabel(dialog->content());
    icon->setPixmap(Icons::pixmap(QStringLiteral("check_circle"), Theme::success, 32));
    header->addWidget(icon);
    header->addWidget(Theme::label(QStringLiteral("Pembayaran Berhasil"), Theme::TextRole::PageTitle,
                                   dialog->content()),
                      1);
    layout->addLayout(header);
    layout->addSpacing(6);

    auto line = [&](const QString& text, Theme::TextRole role, const QColor& color, const char* name) {
        auto* label = Theme::label(text, role, dialog->content(), color);
        label->setObjectName(QString::fromLatin1(name));
        label->setWordWrap(true);
        Theme::makeSelectable(label);
        layout->addWidget(label);
        return label;
    };
    line(QStringLiteral("Total Bayar:"), Theme::TextRole::Body, cashierMuted, "successTotalLabel");
    line(formatRupiah(stored.total), Theme::TextRole::Headline, Theme::primary, "successTotal");
    // The cash and change lines appear only for a cash payment, where both optionals were filled
    // from the sheet.
    if (received)
        line(QStringLiteral("Tunai: Rp ") + formatThousands(*received), Theme::TextRole::Body, {}, "successCash");
    if (change)
        line(QStringLiteral("Kembali: Rp ") + formatThousands(*change), Theme::TextRole::Subtitle, {}, "successChange");
    if (outcome.pointsUsed > 0)
        line(QStringLiteral("📉 Poin Dipakai: -%1 Pts").arg(outcome.pointsUsed), Theme::TextRole::Body, Theme::error,
             "successPointsUsed");
    if (outcome.pointsEarned > 0)
        line(QStringLiteral("🎉 Poin Didapat: +%1 Pts").arg(outcome.pointsEarned), Theme::TextRole::Body,
             Theme::success, "successPointsEarned");
    auto* divider = new QFrame(dialog->content());
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    layout->addWidget(divider);
    if (tableName) line(QStringLiteral("Meja: ") + *tableName, Theme::TextRole::Body, {}, "successTable");
    auto opened = std::make_shared<std::optional<Transaction>>();
    // Every stored copy gets its own open button alongside the main transaction.
    if (!outcome.copies.empty()) {
        // Stored twice by a back end that stopped keeping keys: said in full, each copy at hand.
        line(storedTwiceText(stored, outcome.copies), Theme::TextRole::Body, Theme::error, "successStoredTwice");
        std::vector<Transaction> openable{stored};
        openable.insert(openable.end(), outcome.copies.begin(), outcome.copies.end());
        layout->addLayout(saleOpenButtons(dialog.data(), openable, opened, "successOpen"));
    }
    if (!warnings.isEmpty())
        line(QStringLiteral("⚠ ") + warnings.join(QStringLiteral("\n⚠ ")), Theme::TextRole::Label, Theme::warning,
             "successWarning");

    // Share and Print do not close the dialog, so either can be pressed again (for example to
    // reprint).
    QPushButton* share = dialog->addAction(QStringLiteral("Share"), -1);
    share->setObjectName(QStringLiteral("successShare"));
    QPushButton* print = dialog->addAction(QStringLiteral("Print"), -1);
    print->setObjectName(QStringLiteral("successPrint"));
    dialog->addAction(QStringLiteral("Tutup"), QDialog::Accepted, true)->setObjectName(QStringLiteral("successClose"));
    // Both lambdas hold their own copies of the transaction and amount. The returned tasks are not
    // awaited, so printing and sharing run beside the dialog.
    connect(share, &QPushButton::clicked, this, [this, stored, received] { _shareReceiptPdf(stored, received); });
    connect(print, &QPushButton::clicked, this, [this, stored, received] { _executePrint(stored, received); });

    // It opens when the server has answered, maybe long after "Bayar": it takes the keyboard itself.
    takeKeyboardWhenShown(dialog.data());
    // The dialog's task is taken before marking the outcome told, so the outcome is marked only
    // once the dialog has been started, and is then awaited.
    QCoro::Task<int> closed = showDialog(dialog.data());
    // Shown, the payment is told: a page closed under the dialog does not tell it again.
    _till.toldOutcome(outcome.send.key);
    co_await std::move(closed);
    if (dialog) dialog->deleteLater();
    if (!::isMounted(self)) co_return;
    // However the dialog closed, the sale is done: the cashier starts the next one.
    _resetTransaction();
    // Opened after the reset, so the cashier returns to an empty sale from the detail page.
    if (*opened) {
        if (PageStack* stack = PageStack::of(this)) stack->open<TransactionDetailScreen>(**opened);
    }
}

// Clears everything tied to the finished sale (cart, draft, customer, promo, points), resets the
// sales type and table, then reloads. This is needed for the next sale, which would otherwise
// carry the old customer or promo.
void CashierScreen::_resetTransaction()
{
    _cart.clear();
    _till.endDraft();
    _customerNameController.clear();
    _selectedCustomer.reset();
    _selectedPromo.reset();
    _usePoints = false;
    if (!_salesTypes.empty()) {
        // A cashier opened at a table goes back to that table for its next sale.
        const std::optional<int> dineIn = _tableName ? dineInSalesTypeId(_salesTypes) : std::nullopt;
        // Example: a cashier opened at a table with a dine-in type goes back to dine-in; any other
        // cashier goes back to the default type.
        _selectedSalesTypeId = dineIn ? dineIn : defaultSalesTypeId(_salesTypes);
    }
    _selectedTableName = tableAfterLoad(isDineIn(), _tables, _tableName);
    _announce();
    // The reload refreshes data changed by the sale, such as tables and customers.
    loadData();
}

// ---- Receipts -------------------------------------------------------------------------------------

ReceiptInputs CashierScreen::_receiptInputs(Transaction transaction, int paperSize,
                                            std::optional<double> received) const
{
    // Collects the shop, cashier and tax details that every receipt needs, around the given
    // transaction, paper size and amount received.
    return cashierReceiptInputs(std::move(transaction), _branch, _user, _taxSettings, _cashierName, paperSize,
                                received);
}

namespace {

// The receipt set for the paper of the default saved printer (58 mm without one).
QCoro::Task<ReceiptInputs> onDefaultPaper(ReceiptInputs inputs)
{
    // Fetched on each call, so a printer set in the settings applies to the next receipt without
    // reopening the screen.
    const std::vector<Json> printers = co_await ApiService::getSavedPrinters();
    inputs.paperSize = defaultPrinterChoice(printers).paperSize;
    co_return inputs;
}

} // namespace

// Prints one receipt. Errors, and a printer that is not connected, are shown over whatever is on
// top rather than thrown.
QCoro::Task<> CashierScreen::_executePrint(Transaction transaction, std::optional<double> received)
{
    // Everything the receipt needs is taken now: the print completes even if the cashier closes.
    const std::shared_ptr<PrinterService> printer = _printerService;
    // 58 mm is only the starting size; `onDefaultPaper` replaces it with the default printer's
    // paper.
    ReceiptInputs inputs = _receiptInputs(std::move(transaction), 58, received);
    QPointer self(this);
    try {
        ReceiptInputs ready = co_await onDefaultPaper(std::move(inputs));
        // The connection is set up before each print.
        co_await printer->initConnection();
        const bool printed = co_await printer->printReceipt(std::move(ready));
        // Without a connected printer nothing is printed: said as the transaction detail says it,
        // over the success dialog when the print came from it.
        if (!printed && ::isMounted(self))
            SnackBar::showOnTop(this, QStringLiteral("Printer Bluetooth belum terhubung. Cek Pengaturan Printer."),
                                SnackBar::Error);
    } catch (const std::exception& e) {
        const QString text = QStringLiteral("Gagal Print: ") + errorText(e)
                             + QStringLiteral(". Cek Pengaturan Printer.");
        if (::isMounted(self)) SnackBar::showOnTop(this, text, SnackBar::Error);
    }
}

QCoro::Task<> CashierScreen::_shareReceiptPdf(Transaction transaction, std::optional<double> received)
{
    const std::shared_ptr<PrinterService> printer = _printerService;
    // Built the same way as for printing, so a shared receipt matches a printed one, paper width
    // included.
    ReceiptInputs inputs = _receiptInputs(std::move(transaction), 58, received);
    QPointer self(this);
    try {
        ReceiptInputs ready = co_await onDefaultPaper(std::move(inputs));
        co_await printer->shareReceipt(std::move(ready));
    } catch (const std::exception& e) {
        if (::isMounted(self))
            SnackBar::showOnTop(this, QStringLiteral("Gagal membagikan struk: ") + errorText(e), SnackBar::Error);
    }
}

// Shows the receipt the current cart would give, built from a draft marked "Preview" and the
// current time. Nothing is recorded or printed.
QCoro::Task<> CashierScreen::_showPrintPreview()
{
    SaleDraft draft = _saleDraft();
    draft.paymentMethod = QStringLiteral("Preview");
    const Transaction preview = buildPreviewTransaction(draft, QDateTime::currentDateTime());
    // The receipt shows the total as received with change 0: a total of 47,500 shows 47,500
    // received and 0 change.
    ReceiptInputs inputs = _receiptInputs(preview, 58, amounts().totalToPay);
    inputs.change = 0;

    QPointer<AppDialog> dialog = new AppDialog(this);
    dialog->setObjectName(QStringLiteral("printPreviewDialog"));
    dialog->setWindowTitle(QStringLiteral("Print Preview"));
    dialog->setMaximumWidth(460);
    auto* layout = new QVBoxLayout(dialog->content());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* header = new QHBoxLayout;
    header->addWidget(Theme::label(QStringLiteral("Print Preview"), Theme::TextRole::PageTitle, dialog->content()), 1);
    auto* close = new QToolButton(dialog->content());
    close->setToolTip(QStringLiteral("Tutup"));
    close->setObjectName(QStringLiteral("previewClose"));
    close->setIcon(Icons::icon(QStringLiteral("close"), Theme::onSurfaceVariant, 22));
    close->setAutoRaise(true);
    // Close rejects and "Tutup Preview" accepts; the result is ignored, so both just close the
    // preview.
    connect(close, &QToolButton::clicked, dialog.data(), &QDialog::reject);
    header->addWidget(close);
    layout->addLayout(header);
    // Created without a parent; `scrollAround` places it in a scroll area inside the dialog.
    auto* receipt = new ReceiptPreviewWidget(inputs);
    receipt->setObjectName(QStringLiteral("cashierReceiptPreview"));
    QScrollArea* scroll = scrollAround(receipt, dialog->content());
    scroll->setMinimumHeight(420);
    layout->addWidget(scroll, 1);
    auto* done = new QPushButton(QStringLiteral("Tutup Preview"), dialog->content());
    done->setObjectName(QStringLiteral("previewDone"));
    connect(done, &QPushButton::clicked, dialog.data(), &QDialog::accept);
    layout->addWidget(done);
    dialog->setDefaultAction(done);
    co_await showDialog(dialog.data());
    // The dialog may already be gone; it is deleted only if it still exists.
    if (dialog) dialog->deleteLater();
}

QCoro::Task<> CashierScreen::_initPrinter()
{
    // The shared pointer keeps the service alive while the connection is made, even if the screen
    // goes meanwhile.
    const std::shared_ptr<PrinterService> printer = _printerService;
    co_await printer->initConnection();
}
