/*
 * Builds the cash-book entry sheet and the actions on entries that already exist. EntrySheet lays
 * its fields out inside a BottomSheet's content and copies every edit into its EntryDraft. On
 * submit it turns that draft into an EntrySubmission, hands it to the Save callback and closes the
 * sheet only when the callback answers true. storeEntry is a save path for new entries: it sends
 * through createTransactionOnce and maps the result, or a thrown failure, to an EntryStored answer
 * and a snack bar. EntryActions opens the same sheet for edits, shows a row's menu and deletes
 * after a confirmation; each change is announced through SalesChanges and followed by the screen's
 * reload.
 */
#include "screens/finance/entry_sheet.h"

#include "screens/finance/finance_widgets.h"
#include "utils/format.h"
#include "widgets/amount_field.h"
#include "services/api_service.h"
#include "services/unclear_write.h"
#include "services/sales_changes.h"
#include "widgets/bottom_sheet.h"
#include "widgets/dialogs.h"
#include "widgets/snack_bar.h"
#include "widgets/icons.h"
#include "widgets/page_stack.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

QLabel* fieldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("fieldLabel"));
    // The 6 px top margin sets each label apart from the field above it.
    label->setContentsMargins(0, 6, 0, 0);
    return label;
}

QWidget* sheetHeader(BottomSheet* sheet, const QString& title, QWidget* parent)
{
    auto* header = new QWidget(parent);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* back = new QToolButton(header);
    back->setObjectName(QStringLiteral("sheetBack"));
    back->setIcon(Icons::icon(QStringLiteral("arrow_back"), Theme::onSurface));
    back->setIconSize(QSize(22, 22));
    back->setToolTip(QStringLiteral("Kembali"));
    // The button holds the sheet through a QPointer, so a click after the sheet is gone does
    // nothing. The connection's context is the header, so it ends with the header. close() gets no
    // argument here, unlike submit's close(true).
    QObject::connect(back, &QToolButton::clicked, header, [sheet = QPointer<BottomSheet>(sheet)] {
        if (sheet) sheet->close();
    });
    row->addWidget(back);
    auto* heading = Theme::label(title, Theme::TextRole::PageTitle, header, Theme::onSurface);
    heading->setObjectName(QStringLiteral("sheetTitle"));
    row->addWidget(heading, 1);
    return header;
}

// The sheet is put into a new vertical layout on sheet->content(), so content() must not have a
// layout yet, because Qt does not install a second one. _draft starts as a copy of setup.draft,
// and each field's change handler writes back into it. submit therefore reads the draft rather
// than the widgets, except for branch and cashbox, which it reads from their combos.
EntrySheet::EntrySheet(BottomSheet* sheet, EntrySheetSetup setup, Save save)
    : QWidget(sheet->content()), _sheet(sheet), _setup(std::move(setup)), _save(std::move(save)), _draft(_setup.draft)
{
    setObjectName(QStringLiteral("entrySheet"));
    auto* outer = new QVBoxLayout(sheet->content());
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(sheetHeader(sheet, _setup.title, this));
    column->addSpacing(4);

    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    _income = new TypeTile(QStringLiteral("Pemasukan"), QStringLiteral("arrow_downward"), FinanceColors::green, this);
    _income->setObjectName(QStringLiteral("typeIncome"));
    _expense = new TypeTile(QStringLiteral("Pengeluaran"), QStringLiteral("arrow_upward"), FinanceColors::red, this);
    _expense->setObjectName(QStringLiteral("typeExpense"));
    // A QButtonGroup is exclusive by default, so checking one tile unchecks the other; _setType
    // also sets both check states directly.
    auto* group = new QButtonGroup(this);
    group->addButton(_income);
    group->addButton(_expense);
    connect(_income, &QAbstractButton::clicked, this, [this] { _setType(EntryType::Income); });
    connect(_expense, &QAbstractButton::clicked, this, [this] { _setType(EntryType::Expense); });
    tiles->addWidget(_income);
    tiles->addWidget(_expense);
    column->addLayout(tiles);
    // A transfer half keeps its direction: only its amount and note change.
    _income->setEnabled(!_draft.locked);
    _expense->setEnabled(!_draft.locked);

    // The branch and cashbox pickers exist only when the setup lists choices. Otherwise the
    // pointers stay null, and submit falls back to setup.branchId and setup.cashbox.
    if (!_setup.branches.empty()) {
        column->addWidget(fieldLabel(QStringLiteral("Pilih Cabang"), this));
        _branch = new QComboBox(this);
        _branch->setObjectName(QStringLiteral("entryBranch"));
        for (const auto& [id, name] : _setup.branches) _branch->addItem(Icons::icon(QStringLiteral("store")), name, id);
        // findData returns -1 when branchId is not among the ids, and max(0, …) then selects the
        // first entry. For example, branches {(3,A),(5,B)} with branchId 7 select A.
        _branch->setCurrentIndex(std::max(0, _branch->findData(_setup.branchId)));
        column->addWidget(_branch);
    }
    if (!_setup.cashboxes.isEmpty()) {
        column->addWidget(fieldLabel(QStringLiteral("Pilih Cashbox"), this));
        _cashbox = new QComboBox(this);
        _cashbox->setObjectName(QStringLiteral("entryCashbox"));
        for (const QString& name : _setup.cashboxes)
            _cashbox->addItem(Icons::icon(QStringLiteral("account_balance_wallet")), name);
        // Matched by name: a cashbox that is not in the list gives -1 from indexOf, so the first
        // cashbox is shown.
        _cashbox->setCurrentIndex(std::max(0, static_cast<int>(_setup.cashboxes.indexOf(_setup.cashbox))));
        column->addWidget(_cashbox);
    }

    column->addWidget(fieldLabel(QStringLiteral("Kategori"), this));
    _category = new QComboBox(this);
    _category->setObjectName(QStringLiteral("entryCategory"));
    _category->setEnabled(!_draft.locked);
    // Only activated, which fires on the user's choice, writes the category into the draft. The
    // clear and addItem calls in _fillCategories move the index without touching _draft.category.
    connect(_category, &QComboBox::activated, this,
            [this](int index) { _draft.category = _category->itemText(index); });
    column->addWidget(_category);

    column->addWidget(fieldLabel(QStringLiteral("Nominal"), this));
    _amount = new AmountField(this);
    _amount->setObjectName(QStringLiteral("entryAmount"));
    _amount->setPlaceholderText(QStringLiteral("0"));
    _amount->setText(_draft.amountText);
    // Every keystroke updates amountText; the text is parsed only in submit.
    connect(_amount, &QLineEdit::textChanged, this, [this] { _draft.amountText = _amount->text(); });
    column->addWidget(_amount);

    column->addWidget(fieldLabel(_setup.noteLabel, this));
    _note = new QPlainTextEdit(this);
    _note->setObjectName(QStringLiteral("entryNote"));
    _note->setTabChangesFocus(true);
    _note->setPlainText(_draft.note);
    // The height is fixed at two lines of the note's font plus 24 px; a line spacing of 18 gives
    // 60 px.
    _note->setFixedHeight(QFontMetrics(_note->font()).lineSpacing() * 2 + 24);
    connect(_note, &QPlainTextEdit::textChanged, this, [this] { _draft.note = _note->toPlainText(); });
    column->addWidget(_note);

    column->addSpacing(8);
    _button = new BusyButton(_setup.buttonText, this);
    _button->setObjectName(QStringLiteral("entrySave"));
    // Links the button to the _saving guard that submit starts.
    _saving.attach(_button);
    connect(_button, &QPushButton::clicked, this, [this] { submit(); });
    column->addWidget(_button);
    if (_sheet) _sheet->setDefaultButton(_button);
    // The constructor of StopWaitingButton hides it; it shows only when waits(true) is called for
    // a write.
    _stopWaiting = new StopWaitingButton(QStringLiteral("Catatan disimpan sebagai belum pasti dan diperiksa lagi nanti"),
                                         this);
    _stopWaiting->setObjectName(QStringLiteral("entryStopWaiting"));
    column->addWidget(_stopWaiting, 0, Qt::AlignHCenter);

    // Runs last because it refills _category and checks a tile, so both must exist by now. The
    // draft's type goes through switchType before the combo is filled.
    _setType(_draft.type);
    _amount->setFocus();
}

void EntrySheet::_setType(EntryType type)
{
    // switchType may change the draft, so the tiles and categories are read from _draft
    // afterwards, not from `type`.
    switchType(_draft, type, *_setup.lists);
    _income->setChecked(_draft.type == EntryType::Income);
    _expense->setChecked(_draft.type == EntryType::Expense);
    _fillCategories();
}

void EntrySheet::_fillCategories()
{
    // The icon tint follows the type: green for income, red for expense.
    const QColor tint = _draft.type == EntryType::Income ? FinanceColors::green : FinanceColors::red;
    const QIcon icon = Icons::icon(QStringLiteral("category"), tint);
    _category->clear();
    for (const QString& category : categoryChoices(_draft, *_setup.lists)) _category->addItem(icon, category);
    // Refilling loses the selection, so the draft's category is found again by exact text. When it
    // is not in the new list, findText gives -1 and index 0 is shown.
    _category->setCurrentIndex(std::max(0, _category->findText(_draft.category, Qt::MatchExactly)));
}

QCoro::Task<> EntrySheet::submit()
{
    // tryStart gives an empty guard while another submit holds _saving. The guard lives for the
    // whole coroutine, so a second press is ignored until this run ends, including the awaited
    // save.
    auto busy = _saving.tryStart();
    if (!busy) co_return;
    // Only an amount that parses and exceeds the limit is refused here with a snack bar. Text that
    // does not parse passes on to entryUpdate.
    if (const std::optional<double> typed = readAmount(_draft.amountText); typed && !withinAmountLimit(*typed)) {
        SnackBar::error(this, amountLimitMessage(QStringLiteral("Nominal")));
        co_return;
    }
    const std::optional<EntryUpdate> update = entryUpdate(_draft);
    // Without an update nothing is saved and no message is shown.
    if (!update) co_return;
    // The same _kept and _owner go with every press of this sheet, so repeated presses share one
    // kept request. waits() makes a new stop each time and shows the stop button only when
    // setup.canStopWaiting is set.
    EntrySubmission submission{*update, _branch ? _branch->currentData().toInt() : _setup.branchId,
                               _cashbox ? _cashbox->currentText() : _setup.cashbox, _kept, _owner,
                               _stopWaiting->waits(_setup.canStopWaiting)};
    // The sheet may be destroyed while the save is awaited. self is then null, and nothing after
    // the await touches members.
    QPointer<EntrySheet> self(this);
    const bool stored = co_await _save(std::move(submission));
    if (!self) co_return;
    // The wait ends whether or not the save stored, which hides the stop button. On a false answer
    // the sheet stays open with its input.
    _stopWaiting->ended();
    if (!stored || !_sheet) co_return;
    _sheet->close(true);
}

// Starts hidden. A press stops the current wait only while one started by waits() has not yet been
// ended.
StopWaitingButton::StopWaitingButton(const QString& toolTip, QWidget* parent)
    : QPushButton(QStringLiteral("Berhenti menunggu"), parent)
{
    setToolTip(toolTip);
    Theme::setButtonVariant(this, Theme::ButtonVariant::Text);
    hide();
    connect(this, &QPushButton::clicked, this, [this] {
        if (_stop) _stop->stop();
    });
}

std::shared_ptr<WaitStop> StopWaitingButton::waits(bool shown)
{
    // Each call replaces _stop, so a stop from an earlier wait no longer responds to this button.
    _stop = std::make_shared<WaitStop>();
    setVisible(shown);
    return _stop;
}

void StopWaitingButton::ended()
{
    // Drops only the button's share of the stop; the submission's copy may still be held by the
    // write.
    _stop.reset();
    hide();
}

const QString earlierPressStoredText = QStringLiteral(
    "Catatan sebelumnya ternyata sudah tersimpan; yang diubah belum disimpan. Periksa riwayat sebelum "
    "menyimpan lagi.");

QCoro::Task<EntryStored> storeEntry(QPointer<QWidget> screen, Transaction entry,
                                    std::shared_ptr<KeptRequest<Transaction>> kept, std::weak_ptr<WriteOwner> owner,
                                    std::shared_ptr<WaitStop> stop)
{
    // Shows a saving note on each retry, only while the screen is still mounted.
    std::function<void()> onRetry = [screen] {
        if (::isMounted(screen)) SnackBar::show(screen, QStringLiteral("Menyimpan transaksi…"));
    };
    // Read before `entry` is moved into the call; an entry without a branch gives -1.
    const int branchId = entry.branchId.value_or(-1);
    // A null kept request gets a fresh one, so a caller without the sheet's request does not tie
    // its presses together.
    if (!kept) kept = std::make_shared<KeptRequest<Transaction>>();
    bool earlierPress = false;
    try {
        earlierPress = (co_await createTransactionOnce(std::move(kept), std::move(entry), RetryPolicy{},
                                                       std::move(onRetry), std::move(owner), std::move(stop)))
                           .earlierPress;
    } catch (const SaleStoredButUnreadable&) {
    } catch (const WriteUnclear& e) {
        // Answers No for this failure and for any other exception below, which leaves the sheet
        // open. Each shows its text only if the screen is still mounted.
        if (::isMounted(screen)) SnackBar::error(screen, unclearEntryText(e));
        co_return EntryStored::No;
    } catch (const std::exception& e) {
        if (::isMounted(screen)) SnackBar::error(screen, errorText(e));
        co_return EntryStored::No;
    }
    // Reached on success and after SaleStoredButUnreadable. The empty handler of that exception
    // counts the entry as stored so it is not sent again; earlierPress stays false there, so the
    // answer is Yes.
    SalesChanges::announce(branchId);
    // Yes means this press itself stored the entry.
    if (!earlierPress) co_return EntryStored::Yes;
    // The sheet keeps the changed input; the next press stores it as an entry of its own.
    if (::isMounted(screen)) SnackBar::show(screen, earlierPressStoredText);
    co_return EntryStored::EarlierPress;
}

QString unclearEntryText(const WriteUnclear& failure)
{
    // The failure's message goes into the parentheses of the fixed text.
    return QStringLiteral("Catatan belum tentu tersimpan (%1). Catatan ini disimpan di perangkat, diperiksa "
                          "lagi sebelum dikirim ulang, dan hasilnya diberitahukan walau lembar ini ditutup.")
        .arg(failure.message());
}

// ---- Edit and delete ------------------------------------------------------------------------

EntryActions::EntryActions(QWidget* screen, const CategoryLists& lists, QString updateFailure,
                           std::function<void()> reload)
    : QObject(screen), _screen(screen), _lists(lists), _updateFailure(std::move(updateFailure)),
      _reload(std::move(reload))
{
}

// Only manual cash entries that have an id open the sheet. The setup carries no branches or
// cashboxes, so those pickers are absent and canStopWaiting stays false. The save callback
// captures this and the copied id.
QCoro::Task<> EntryActions::edit(Transaction entry)
{
    if (!isManualKas(entry)) co_return;
    if (!entry.id) {
        qWarning().noquote() << _updateFailure + QStringLiteral("catatan tanpa id");
        co_return;
    }
    // Parented to the screen; the EntrySheet created next places itself inside sheet->content().
    auto* sheet = new BottomSheet(_screen);
    EntrySheetSetup setup{QStringLiteral("Edit Transaksi"), QStringLiteral("Update Transaksi"), &_lists,
                          editDraft(entry, _lists)};
    const int id = *entry.id;
    new EntrySheet(sheet, std::move(setup), [this, id](EntrySubmission s) { return _saveEdit(id, std::move(s)); });
    // No result is used here, because _saveEdit reloads by itself on success.
    co_await sheet->open();
}

void EntryActions::showMenu(const Transaction& entry, const QPoint& position, const QString& editText)
{
    // The menu deletes itself when closed. Each action captures a copy of `entry`, so the choice
    // still refers to that entry even if the list changes while the menu is open.
    auto* menu = new QMenu(_screen);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("entryMenu"));
    menu->addAction(Icons::icon(QStringLiteral("edit"), FinanceColors::blue), editText, this,
                    [this, entry] { edit(entry); });
    menu->addAction(Icons::icon(QStringLiteral("delete"), FinanceColors::red), QStringLiteral("Hapus"), this,
                    [this, entry] { remove(entry); });
    menu->popup(position);
}

// Only the id, nominal, category and note are sent; the submission's branch, cashbox, kept request
// and stop are not used on this path. A failure answers false so the sheet stays open. A success
// announces the change without a branch argument, reloads and answers true.
QCoro::Task<bool> EntryActions::_saveEdit(int id, EntrySubmission submission)
{
    QPointer<EntryActions> self(this);
    try {
        co_await ApiService::updateFinancialTransaction(id, submission.update.nominal, submission.update.category,
                                                        submission.update.note);
    } catch (const std::exception& e) {
        qWarning().noquote() << _updateFailure + errorText(e);
        if (self && ::isMounted(_screen)) SnackBar::error(_screen, errorText(e));
        co_return false;
    }
    SalesChanges::announce();
    // When the actions or the screen are gone after a stored edit, the answer is false and no
    // reload runs.
    if (!self || !::isMounted(_screen)) co_return false;
    _reload();
    co_return true;
}

// The confirmation comes first. Afterwards the actions object or the screen may be gone, so both
// are checked together with the answer. _deleting then lets one delete run at a time, and a
// confirmed delete made while another runs is dropped.
QCoro::Task<> EntryActions::remove(Transaction entry)
{
    if (!isManualKas(entry)) co_return;
    if (!entry.id) {
        qWarning().noquote() << "Gagal menghapus transaksi: catatan tanpa id";
        co_return;
    }
    QPointer<EntryActions> self(this);
    QString text = QStringLiteral("Saldo akan kembali menyesuaikan dan tindakan ini permanen.");
    // A transfer half warns that both of its records are deleted.
    if (isTransferHalf(entry)) text += QStringLiteral("\nKedua catatan transfer ini akan dihapus.");
    const bool yes = co_await confirmDialog(_screen, QStringLiteral("Hapus Transaksi?"), text, QStringLiteral("Batal"),
                                            QStringLiteral("Hapus"), ConfirmStyle::Destructive);
    if (!self || !::isMounted(_screen) || !yes) co_return;
    auto busy = _deleting.tryStart();
    if (!busy) co_return;
    try {
        co_await ApiService::deleteTransaction(*entry.id);
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("Gagal menghapus transaksi: ") + errorText(e);
        if (self && ::isMounted(_screen)) SnackBar::error(_screen, errorText(e));
        co_return;
    }
    // Deleting a transfer half takes the other half, possibly of another branch, with it.
    SalesChanges::announce(isTransferHalf(entry) ? -1 : entry.branchId.value_or(-1));
    // The reload runs only while both the actions and the screen still exist.
    if (self && ::isMounted(_screen)) _reload();
}
