/*
 * Shows every branch's cash balances and lets the user record entries, move money between cash
 * boxes or between branches, and add, rename or delete cash boxes. _loadData fetches branches,
 * payment methods and per-branch sums into _branches, _cashboxes and _sums under a load
 * generation. _render then rebuilds a grand-total card and one section per branch inside a
 * StateStack. The floating button opens an action sheet whose choice launches the entry sheet, one
 * of the two TransferSheet subclasses or the cash box dialog; these read the screen's lists and
 * balances, and each successful write ends in _loadData. A SalesChangeWatch reloads the page when
 * sales change elsewhere.
 */
#include "screens/finance/financial_screen.h"

#include "providers/branch_provider.h"
#include "screens/finance/cashbox_history_screen.h"
#include "screens/finance/entry_sheet.h"
#include "screens/finance/finance_widgets.h"
#include "services/api_service.h"
#include "services/unclear_write.h"
#include "services/sales_changes.h"
#include "utils/format.h"
#include "widgets/amount_field.h"
#include "widgets/bottom_sheet.h"
#include "widgets/dialogs.h"
#include "widgets/icons.h"
#include "widgets/sales_change_watch.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/state_stack.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A one-pixel rule placed between rows.
QWidget* divider(QWidget* parent)
{
    auto* line = new Panel(parent, Theme::outlineVariant, 0);
    line->setFixedHeight(1);
    return line;
}

// A caption above an amount. objectName goes on the amount label, not on the cell.
QWidget* figure(const QString& label, const QString& value, const QColor& color, const QString& objectName,
                QWidget* parent)
{
    auto* cell = new QWidget(parent);
    auto* column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(Theme::label(label, Theme::TextRole::Caption, cell, FinanceColors::muted));
    auto* amount = new FitLabel(value, Theme::TextRole::Amount, color, cell);
    amount->setObjectName(objectName);
    column->addWidget(amount);
    return cell;
}

// The label a cash box carries in the transfer sheets' choices.
QString cashboxChoice(const QString& name, double balance, bool withWord)
{
    // withWord chooses between "name (Saldo: " + formatRupiah(balance) + ")" and "name (" +
    // formatRupiah(balance) + ")".
    return name + (withWord ? QStringLiteral(" (Saldo: ") : QStringLiteral(" (")) + formatRupiah(balance)
           + QLatin1Char(')');
}

// Returns the first matching row's balance; a cash box missing from the balances counts as 0.
double balanceOf(const std::vector<CashboxBalance>& balances, const QString& name)
{
    for (const CashboxBalance& row : balances)
        if (row.name == name) return row.balance;
    return 0;
}

// Fills `combo` with every cash box and its balance within a branch; the name stays the item's data.
void fillCashboxChoices(QComboBox* combo, const std::vector<Cashbox>& cashboxes,
                        const std::vector<CashboxBalance>& balances, bool withWord)
{
    // Every refill lists the same cash boxes, only with other balances, so keeping the index keeps
    // the same box selected. Index −1 or an index past the new count falls back to 0.
    const int current = combo->currentIndex();
    combo->clear();
    for (const Cashbox& cashbox : cashboxes)
        combo->addItem(Icons::icon(QStringLiteral("account_balance_wallet"), FinanceColors::green),
                       cashboxChoice(cashbox.name, balanceOf(balances, cashbox.name), withWord), cashbox.name);
    combo->setCurrentIndex(current >= 0 && current < combo->count() ? current : 0);
}

QComboBox* choiceBox(const QString& objectName, QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(objectName);
    return combo;
}

// What both transfer sheets share: the amount, the note and the button, and the one request that
// stores both halves.
class TransferSheet : public QWidget {
public:
    // Fills the sheet's content through a new zero-margin layout and opens its column with the
    // sheet header. Subclasses append their own fields to _column and call addAmountNoteAndButton
    // last, so the button ends the form.
    TransferSheet(BottomSheet* sheet, FinancialScreen* screen, const QString& objectName, const QString& title)
        : QWidget(sheet->content()), _sheet(sheet), _screen(screen)
    {
        setObjectName(objectName);
        auto* outer = new QVBoxLayout(sheet->content());
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(this);
        _column = new QVBoxLayout(this);
        _column->setContentsMargins(0, 0, 0, 0);
        _column->setSpacing(8);
        _column->addWidget(sheetHeader(sheet, title, this));
    }

protected:
    // Fields named `prefix` + "Amount", "Note" and "Save".
    void addAmountNoteAndButton(const QString& prefix, const QString& noteLabel)
    {
        _column->addWidget(fieldLabel(QStringLiteral("Nominal Transfer"), this));
        _amount = new AmountField(this);
        _amount->setObjectName(prefix + QStringLiteral("Amount"));
        _column->addWidget(_amount);
        _column->addWidget(fieldLabel(noteLabel, this));
        _note = new QLineEdit(this);
        _note->setObjectName(prefix + QStringLiteral("Note"));
        _column->addWidget(_note);
        _column->addSpacing(8);
        _button = new BusyButton(QStringLiteral("Transfer Sekarang"), this);
        _button->setObjectName(prefix + QStringLiteral("Save"));
        // The button is attached to _saving, the same guard each subclass's submit takes with
        // tryStart.
        _saving.attach(_button);
        _column->addWidget(_button);
        if (_sheet) _sheet->setDefaultButton(_button);
        _stopWaiting = new StopWaitingButton(
            QStringLiteral("Transfer disimpan sebagai belum pasti dan diperiksa lagi nanti"), this);
        _stopWaiting->setObjectName(prefix + QStringLiteral("StopWaiting"));
        _column->addWidget(_stopWaiting, 0, Qt::AlignHCenter);
    }

    // Stores both halves in one request; on success the sheet closes and the finance home reloads.
    // The request is the sheet's draft's, kept while the sheet is open: pressed again after an
    // unclear end, the transfer is stored once.
    QCoro::Task<bool> send(TransferPair pair)
    {
        // Both pointers are checked after the await, because the sheet or the screen can be gone
        // by the time the request ends.
        QPointer<TransferSheet> self(this);
        QPointer<FinancialScreen> screen(_screen);
        // Each retry shows a snack bar on the screen, and only while the screen is still mounted.
        std::function<void()> onRetry = [screen] {
            if (::isMounted(screen)) SnackBar::show(screen, QStringLiteral("Menyimpan transaksi…"));
        };
        bool earlierPress = false;
        // Ends the wait whichever way the send ends.
        std::shared_ptr<WaitStop> stop = _stopWaiting->waits();
        // The guard fires on every exit from the coroutine, including the co_return false in the
        // catch branches, so the stop-waiting button always learns that the wait ended.
        const auto waited = qScopeGuard([self] {
            if (self) self->_stopWaiting->ended();
        });
        try {
            // _kept and _owner live as long as the sheet. A press after an unclear end hands
            // createCashTransferOnce the same kept request, which lets it report whether an
            // earlier press was what got stored.
            earlierPress = (co_await createCashTransferOnce(_kept, std::move(pair), RetryPolicy{}, std::move(onRetry),
                                                            _owner, std::move(stop)))
                               .earlierPress;
        } catch (const TransferStoredButUnreadable&) {
            // Stored all the same: reload, never send it again.
        } catch (const WriteUnclear& e) {
            if (::isMounted(screen)) SnackBar::error(screen, unclearEntryText(e));
            co_return false;
        } catch (const std::exception& e) {
            if (::isMounted(screen)) SnackBar::error(screen, errorText(e));
            co_return false;
        }
        // Announced before the mount check, so other pages hear of the stored transfer even if
        // this screen has closed.
        SalesChanges::announce();
        if (!::isMounted(screen)) co_return false;
        if (earlierPress) {
            // The sheet keeps the changed input; the next press stores it as a transfer of its own.
            SnackBar::show(screen, earlierPressStoredText);
        } else if (self && _sheet) {
            // The sheet closes only when this press's input was stored and the sheet still exists.
            _sheet->close(true);
        }
        // Reloads in both cases, because either way a transfer was stored.
        screen->_loadData();
        // True only when this press's own input was stored; BranchTransferSheet shows its success
        // banner only on true.
        co_return !earlierPress;
    }

    QPointer<BottomSheet> _sheet;
    FinancialScreen* _screen;
    // One guard per sheet, so a second press while a submit is running sends nothing.
    SingleFlight _saving;
    // One kept request per sheet, shared by every press made while the sheet is open.
    std::shared_ptr<KeptRequest<TransferPair>> _kept = std::make_shared<KeptRequest<TransferPair>>();
    // The sheet tells its transfer's end while it is open; closed, the page in front does.
    std::shared_ptr<WriteOwner> _owner = std::make_shared<WriteOwner>(UnclearSales::instance());
    QVBoxLayout* _column = nullptr;
    AmountField* _amount = nullptr;
    QLineEdit* _note = nullptr;
    BusyButton* _button = nullptr;
    StopWaitingButton* _stopWaiting = nullptr;
};

// Moves money between two cash boxes of one branch.
class CashboxTransferSheet : public TransferSheet {
public:
    // The branch choice starts at branchId, or at the first entry when findData finds nothing and
    // returns −1. A branch without an id is listed with data 0.
    CashboxTransferSheet(BottomSheet* sheet, FinancialScreen* screen, int branchId)
        : TransferSheet(sheet, screen, QStringLiteral("transferSheet"), QStringLiteral("Transfer Saldo"))
    {
        _column->addWidget(fieldLabel(QStringLiteral("Cabang"), this));
        _branch = choiceBox(QStringLiteral("transferBranch"), this);
        for (const Branch& branch : screen->branches())
            _branch->addItem(Icons::icon(QStringLiteral("store")), branch.name, branch.id.value_or(0));
        _branch->setCurrentIndex(std::max(0, _branch->findData(branchId)));
        _column->addWidget(_branch);
        _column->addWidget(fieldLabel(QStringLiteral("Dari Cashbox (Sumber)"), this));
        _from = choiceBox(QStringLiteral("transferFrom"), this);
        _column->addWidget(_from);
        _column->addWidget(fieldLabel(QStringLiteral("Ke Cashbox (Tujuan)"), this));
        _to = choiceBox(QStringLiteral("transferTo"), this);
        _column->addWidget(_to);
        addAmountNoteAndButton(QStringLiteral("transfer"), QStringLiteral("Keterangan"));
        connect(_button, &QPushButton::clicked, this, [this] { submit(); });

        _refreshBalances();
        // The source starts on the first cash box and the destination on the second. With a single
        // cash box both sit at index 0; _showTransferDialog already requires two.
        _to->setCurrentIndex(std::min(1, _to->count() - 1));
        // A branch change refills both lists with that branch's balances, and the selected
        // positions stay where they were.
        connect(_branch, &QComboBox::currentIndexChanged, this, [this] { _refreshBalances(); });
    }

    // tryStart returns an empty guard while another submit is running, so repeated presses send
    // once. The guard lives in the coroutine frame until send finishes.
    QCoro::Task<> submit()
    {
        auto busy = _saving.tryStart();
        if (!busy) co_return;
        const std::optional<double> amount = _amount->amount();
        const QString from = _from->currentData().toString();
        const QString to = _to->currentData().toString();
        // A missing amount or the same cash box on both sides returns without a message.
        if (!amount || from == to) co_return;
        if (!withinAmountLimit(*amount)) {
            SnackBar::error(this, amountLimitMessage(QStringLiteral("Nominal")));
            co_return;
        }
        // The transfer belongs to the chosen branch, carries the two cash box names from the
        // items' data and is stamped with the current time.
        co_await send(buildCashboxTransfer(_screen->userId(), _branch->currentData().toInt(), from, to, *amount,
                                           _note->text(), QDateTime::currentDateTime()));
    }

private:
    // The balances come from the chosen branch's sums; both lists show the longer label with the
    // balance word.
    void _refreshBalances()
    {
        const auto balances = _screen->_getCashbox(_branch->currentData().toInt());
        fillCashboxChoices(_from, _screen->cashboxes(), balances, true);
        fillCashboxChoices(_to, _screen->cashboxes(), balances, true);
    }

    QComboBox* _branch = nullptr;
    QComboBox* _from = nullptr;
    QComboBox* _to = nullptr;
};

// Moves money from a cash box of one branch to a cash box of another.
class BranchTransferSheet : public TransferSheet {
public:
    // The source list holds every branch, and the destination list holds every other branch with
    // an id. Each source change rebuilds the destination list and both cash box lists.
    BranchTransferSheet(BottomSheet* sheet, FinancialScreen* screen)
        : TransferSheet(sheet, screen, QStringLiteral("branchTransferSheet"), QStringLiteral("Transfer Antar Cabang"))
    {
        auto* note = new Panel(this, FinanceColors::wash(FinanceColors::purple, 20), 12);
        auto* noteRow = new QHBoxLayout(note);
        noteRow->setContentsMargins(12, 10, 12, 10);
        noteRow->addWidget(iconLabel(QStringLiteral("info_outline"), FinanceColors::purple, 20, note), 0, Qt::AlignTop);
        auto* noteText = Theme::label(QStringLiteral(
                                          "Transfer ini dicatat sebagai Mutasi Keluar di cabang asal dan Mutasi "
                                          "Masuk di cabang tujuan."),
                                      Theme::TextRole::Label, note, FinanceColors::purple);
        noteText->setWordWrap(true);
        noteRow->addWidget(noteText, 1);
        _column->addWidget(note);

        _column->addWidget(
            Theme::label(QStringLiteral("Dari Cabang (Asal)"), Theme::TextRole::Subtitle, this, Theme::onSurface));
        _column->addWidget(fieldLabel(QStringLiteral("Cabang Asal"), this));
        _fromBranch = choiceBox(QStringLiteral("fromBranch"), this);
        for (const Branch& branch : screen->branches())
            _fromBranch->addItem(Icons::icon(QStringLiteral("store")), branch.name, branch.id.value_or(0));
        _column->addWidget(_fromBranch);
        _column->addWidget(fieldLabel(QStringLiteral("Cashbox Sumber"), this));
        _fromCashbox = choiceBox(QStringLiteral("fromCashbox"), this);
        _column->addWidget(_fromCashbox);
        _column->addWidget(iconLabel(QStringLiteral("swap_vert"), FinanceColors::purple, 28, this), 0,
                           Qt::AlignHCenter);
        _column->addWidget(
            Theme::label(QStringLiteral("Ke Cabang (Tujuan)"), Theme::TextRole::Subtitle, this, Theme::onSurface));
        _column->addWidget(fieldLabel(QStringLiteral("Cabang Tujuan"), this));
        _toBranch = choiceBox(QStringLiteral("toBranch"), this);
        _column->addWidget(_toBranch);
        _column->addWidget(fieldLabel(QStringLiteral("Cashbox Tujuan"), this));
        _toCashbox = choiceBox(QStringLiteral("toCashbox"), this);
        _column->addWidget(_toCashbox);
        addAmountNoteAndButton(QStringLiteral("branchTransfer"), QStringLiteral("Keterangan (opsional)"));
        Theme::setButtonColor(_button, FinanceColors::purple);
        connect(_button, &QPushButton::clicked, this, [this] { submit(); });

        const auto& branches = screen->branches();
        // _toId starts on the second branch's id, or 0 when there is only one branch or it has no
        // id. _fillDestinations then moves it onto an entry that is actually listed.
        _toId = branches.size() > 1 ? branches[1].id.value_or(0) : 0;
        _fillDestinations();
        _refreshBalances();
        // When the new source equals the current destination, _toId moves to the first other
        // branch with an id. With branches 1, 2 and 3 and destination 2, choosing 2 as the source
        // makes 1 the destination.
        connect(_fromBranch, &QComboBox::currentIndexChanged, this, [this] {
            const int source = _fromBranch->currentData().toInt();
            if (source == _toId) {
                for (const Branch& branch : _screen->branches()) {
                    if (branch.id && *branch.id != source) {
                        _toId = *branch.id;
                        break;
                    }
                }
            }
            _fillDestinations();
            _refreshBalances();
        });
        // This uses activated, which fires only on a user's choice and not on currentIndexChanged.
        // Otherwise the clear and refill inside _fillDestinations would overwrite _toId with the
        // empty data of a cleared list.
        connect(_toBranch, &QComboBox::activated, this, [this] {
            _toId = _toBranch->currentData().toInt();
            _refreshBalances();
        });
    }

    // The same single-flight and amount-limit checks as the cash box transfer. The branch check
    // compares the source with _toId, which is 0 when no destination is listed.
    QCoro::Task<> submit()
    {
        auto busy = _saving.tryStart();
        if (!busy) co_return;
        const std::optional<double> amount = _amount->amount();
        if (!amount) co_return;
        if (!withinAmountLimit(*amount)) {
            SnackBar::error(this, amountLimitMessage(QStringLiteral("Nominal")));
            co_return;
        }
        const int fromId = _fromBranch->currentData().toInt();
        if (fromId == _toId) {
            SnackBar::error(this, QStringLiteral("Cabang asal dan tujuan tidak boleh sama"));
            co_return;
        }
        // Each side carries the branch id, the branch name as displayed, and the cash box name
        // taken from the item's data.
        const BranchSide from{fromId, _fromBranch->currentText(), _fromCashbox->currentData().toString()};
        const BranchSide to{_toId, _toBranch->currentText(), _toCashbox->currentData().toString()};
        QPointer<FinancialScreen> screen(_screen);
        // The success banner below appears only when this press was stored; it goes on the screen
        // because the sheet has closed by then.
        const bool stored = co_await send(
            buildBranchTransfer(_screen->userId(), from, to, *amount, _note->text(), QDateTime::currentDateTime()));
        if (!stored || !::isMounted(screen)) co_return;
        SnackBar::showTinted(screen,
                             QStringLiteral("Transfer ") + formatRupiah(*amount) + QStringLiteral(" dari ")
                                 + from.branchName + QStringLiteral(" ke ") + to.branchName
                                 + QStringLiteral(" berhasil ✓"),
                             FinanceColors::purple);
    }

private:
    // Lists every branch with an id except the source. It restores _toId, or the first entry if
    // _toId is no longer listed, then reads _toId back from the list so it always matches what is
    // shown (0 when the list is empty).
    void _fillDestinations()
    {
        const int source = _fromBranch->currentData().toInt();
        _toBranch->clear();
        for (const Branch& branch : _screen->branches())
            if (branch.id && *branch.id != source)
                _toBranch->addItem(Icons::icon(QStringLiteral("store")), branch.name, *branch.id);
        _toBranch->setCurrentIndex(std::max(0, _toBranch->findData(_toId)));
        _toId = _toBranch->currentData().toInt();
    }

    // Both lists show all cash boxes, each with the balances of its own branch and without the
    // balance word.
    void _refreshBalances()
    {
        fillCashboxChoices(_fromCashbox, _screen->cashboxes(), _screen->_getCashbox(_fromBranch->currentData().toInt()),
                           false);
        fillCashboxChoices(_toCashbox, _screen->cashboxes(), _screen->_getCashbox(_toId), false);
    }

    // Kept apart from _toBranch because that list is cleared and rebuilt whenever the source
    // changes.
    int _toId = 0;
    QComboBox* _fromBranch = nullptr;
    QComboBox* _fromCashbox = nullptr;
    QComboBox* _toBranch = nullptr;
    QComboBox* _toCashbox = nullptr;
};

} // namespace

FinancialScreen::FinancialScreen(int userId, QWidget* parent)
    : Page(QStringLiteral("Keuangan"), parent), _userId(userId)
{
    setObjectName(QStringLiteral("financialScreen"));
    addRefreshAction(this, [this] { _loadData(); });

    QWidget* background = financeBody(this);
    auto* backgroundLayout = new QVBoxLayout(background);
    backgroundLayout->setContentsMargins(0, 0, 0, 0);
    // The StateStack switches between loading, failure and content pages; the content page wraps
    // _sections in a vertical scroll.
    _views = new StateStack(background, QStringLiteral("financeLoading"));
    _views->setSeeThrough();
    backgroundLayout->addWidget(_views);

    _content = new QWidget;
    _sections = new QVBoxLayout(_content);
    _sections->setContentsMargins(16, 16, 16, 96);
    _sections->setSpacing(14);
    _views->setPage(StateStack::State::Content, verticalScroll(_content, _views));
    // The failure page's retry starts a fresh load.
    connect(_views, &StateStack::retryRequested, this, [this] { _loadData(); });

    addFloatingButton(body(), QStringLiteral("financeActions"), QStringLiteral("Tambah Transaksi"),
                      [this] { _showActionMenu(); });

    // A sale or an entry stored elsewhere (the cashier, a history) shows when this page is seen again.
    _salesWatch = new SalesChangeWatch(this, [this] { _loadData(); });
    // _loadData calls _salesWatch->loadStarted(), so the watch has to exist before the first load.
    _render();
    _loadData();
}

// A branch without sums gets a static empty BranchSums. It is returned by reference, so it must
// outlive the call.
const BranchSums& FinancialScreen::sumsOf(int branchId) const
{
    static const BranchSums none;
    const auto it = _sums.find(branchId);
    return it == _sums.end() ? none : it->second;
}

CashSums FinancialScreen::_branchSums(int branchId) const
{
    return sumsOf(branchId).sums;
}

// Adds the balances of branches that have an id; a branch with no sums contributes the default
// balance.
double FinancialScreen::_grandTotal() const
{
    double total = 0;
    for (const Branch& branch : _branches)
        if (branch.id) total += _branchSums(*branch.id).balance;
    return total;
}

// Joins the branch's per-payment-method sums with the cash box list through cashboxBalances; the
// result feeds both the branch section and the transfer sheets.
std::vector<CashboxBalance> FinancialScreen::_getCashbox(int branchId) const
{
    return cashboxBalances(sumsOf(branchId).byPaymentMethod, _cashboxes);
}

QCoro::Task<> FinancialScreen::_loadData()
{
    // As on the report screen, a new generation makes every older load stop at its next check.
    // loadStarted tells the watch that a load is under way.
    const auto generation = _loads.next();
    _salesWatch->loadStarted();
    QPointer self(this);
    _isLoading = true;
    _render();
    try {
        std::vector<Branch> branches = co_await ApiService::getBranchesByUserId(_userId);
        if (!::isMounted(self) || !_loads.isCurrent(generation)) co_return;
        const std::vector<Json> methods = co_await ApiService::getPaymentMethods(_userId);
        if (!::isMounted(self) || !_loads.isCurrent(generation)) co_return;
        // Sums collect in a local map and are committed only after every branch has succeeded. A
        // failure partway leaves the previous branches, cash boxes and sums in place together.
        std::map<int, BranchSums> sums;
        for (const Branch& branch : branches) {
            // A single id-less branch fails the whole load.
            if (!branch.id) throw FormatError("a branch without an id");
            // Branches are read one after another; three branches mean three sums reads, plus a
            // transactions read for each branch whose sums are missing.
            std::optional<BranchSums> added = co_await ApiService::getBranchSums(*branch.id);
            // A back end without the sums sends the branch's transactions, added up here.
            if (!added) added = branchSums(co_await ApiService::getTransactionsByBranchId(*branch.id));
            if (!::isMounted(self) || !_loads.isCurrent(generation)) co_return;
            sums[*branch.id] = std::move(*added);
        }
        // All three lists change at once, after the last await, so a render never mixes old and
        // new data.
        _branches = std::move(branches);
        _cashboxes = readCashboxes(methods);
        _sums = std::move(sums);
        _failure.reset();
    } catch (const std::exception& e) {
        if (!::isMounted(self) || !_loads.isCurrent(generation)) co_return;
        // Balances in sight stay, and the message says the refresh failed; without any, the page
        // says what failed rather than showing Rp 0.
        if (!_hasLoaded) _failure = QStringLiteral("Gagal memuat keuangan: ") + errorText(e);
        else SnackBar::error(this, errorText(e));
    }
    // A load with no failure sets _hasLoaded. After that, a failed load leaves _failure empty and
    // only shows a snack bar. A failed first load keeps _failure, so the next failure also shows
    // the page.
    _hasLoaded = !_failure;
    _isLoading = false;
    _render();
    emit loadFinished();
}

// While loading, the StateStack shows its loading state and the existing sections are not rebuilt.
// They are rebuilt only once a load has ended without a failure to show.
void FinancialScreen::_render()
{
    if (_failure && !_isLoading) {
        _views->showFailure(*_failure);
        return;
    }
    _views->showLoad(_isLoading);
    if (_isLoading) return;
    // The items are widgets, the heading and one stretch; the widgets go through deleteLater and
    // every item, spacer included, is then freed.
    while (QLayoutItem* item = _sections->takeAt(0)) {
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    _sections->addWidget(_buildGrandTotalCard(_content));
    auto* heading = Theme::label(QStringLiteral("Laporan Per Cabang"), Theme::TextRole::SectionHeading, _content,
                                 Theme::onSurface);
    heading->setContentsMargins(0, 8, 0, 0);
    _sections->addWidget(heading);
    for (const Branch& branch : _branches) _sections->addWidget(_buildBranchSection(branch, _content));
    _sections->addStretch(1);
}

// The total is _grandTotal across every listed branch, drawn on a green gradient card.
QWidget* FinancialScreen::_buildGrandTotalCard(QWidget* parent)
{
    auto* card = new Panel(parent, FinanceColors::darkGreen, 20);
    card->setObjectName(QStringLiteral("grandTotalCard"));
    card->setGradient(FinanceColors::darkGreen, FinanceColors::green.lighter(115));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(22, 20, 22, 20);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->addWidget(
        Theme::label(QStringLiteral("Total Semua Cabang"), Theme::TextRole::Subtitle, card, FinanceColors::white));
    column->addSpacing(8);
    column->addWidget(Theme::label(QStringLiteral("Total Saldo Tersedia"), Theme::TextRole::Caption, card,
                                   FinanceColors::wash(FinanceColors::white, 210)));
    auto* total = Theme::label(formatRupiah(_grandTotal()), Theme::TextRole::Display, card, FinanceColors::white);
    total->setObjectName(QStringLiteral("grandTotal"));
    column->addWidget(total);
    row->addLayout(column, 1);
    row->addWidget(badgeLabel(QStringLiteral("account_balance_wallet"), FinanceColors::white,
                              FinanceColors::wash(FinanceColors::white, 45), 56, 32, 16, card),
                   0, Qt::AlignVCenter);
    return card;
}

// The section's objectName carries the branch id, or 0 when the branch has none. A two-by-two
// summary grid sits above a card listing the branch's cash boxes.
QWidget* FinancialScreen::_buildBranchSection(const Branch& branch, QWidget* parent)
{
    const int branchId = branch.id.value_or(0);
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("branchSection_%1").arg(branchId));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(10);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(iconLabel(QStringLiteral("store"), FinanceColors::green, 22, section));
    auto* name = Theme::label(branch.name, Theme::TextRole::Subtitle, section, Theme::onSurface);
    name->setObjectName(QStringLiteral("branchName"));
    heading->addWidget(name, 1);
    column->addLayout(heading);

    const CashSums sums = _branchSums(branchId);
    auto* summary = financeCard(section);
    summary->setObjectName(QStringLiteral("branchSummary"));
    auto* summaryLayout = new QVBoxLayout(summary);
    summaryLayout->setContentsMargins(18, 14, 18, 16);
    summaryLayout->setSpacing(12);
    summaryLayout->addWidget(
        Theme::label(QStringLiteral("Ringkasan"), Theme::TextRole::Subtitle, summary, Theme::onSurface));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(14);
    // Counts the user's cash boxes as a whole, so every branch shows the same number.
    grid->addWidget(figure(QStringLiteral("Total Cashbox"), QString::number(_cashboxes.size()), FinanceColors::blue,
                           QStringLiteral("totalCashbox"), summary),
                    0, 0);
    grid->addWidget(figure(QStringLiteral("Total Saldo"), formatRupiah(sums.balance),
                           sums.balance >= 0 ? FinanceColors::green : FinanceColors::red,
                           QStringLiteral("branchBalance"), summary),
                    0, 1);
    grid->addWidget(figure(QStringLiteral("Pemasukan"), formatRupiah(sums.income), FinanceColors::green,
                           QStringLiteral("branchIncome"), summary),
                    1, 0);
    // Expense is shown as an absolute value whatever sign the sums carry.
    grid->addWidget(figure(QStringLiteral("Pengeluaran"), formatRupiah(std::fabs(sums.expense)), FinanceColors::orange,
                           QStringLiteral("branchExpense"), summary),
                    1, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    summaryLayout->addLayout(grid);
    column->addWidget(summary);

    auto* boxes = financeCard(section);
    boxes->setObjectName(QStringLiteral("cashboxCard"));
    auto* boxLayout = new QVBoxLayout(boxes);
    boxLayout->setContentsMargins(6, 6, 6, 6);
    boxLayout->setSpacing(0);
    // Dividers go only between rows. A branch with no cash box rows gets a single hint label
    // instead.
    const auto rows = _getCashbox(branchId);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) boxLayout->addWidget(divider(boxes));
        boxLayout->addWidget(_buildCashboxRow(branchId, rows[i], boxes));
    }
    if (rows.empty()) {
        auto* none = Theme::label(QStringLiteral("Belum ada cashbox."), Theme::TextRole::Label, boxes,
                                  FinanceColors::muted);
        none->setContentsMargins(12, 10, 12, 10);
        boxLayout->addWidget(none);
    }
    column->addWidget(boxes);
    return section;
}

// A click opens that cash box's history. The badge shows the name's first character in upper case,
// or "?" for an empty name, and the balance is green at zero or above and red below.
QWidget* FinancialScreen::_buildCashboxRow(int branchId, const CashboxBalance& cashbox, QWidget* parent)
{
    auto* row = new Panel(parent, Qt::transparent, 12);
    row->setObjectName(QStringLiteral("cashboxRow"));
    row->setAccessibleName(cashbox.name);
    row->setClickable(true);
    const QString name = cashbox.name;
    connect(row, &Panel::clicked, this, [this, branchId, name] { _openCashboxHistory(branchId, name); });
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 10, 4, 10);
    layout->setSpacing(12);
    const QString letter = name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper();
    layout->addWidget(letterBadge(letter, FinanceColors::green, FinanceColors::greenWash, 42, row));

    const QColor tone = cashbox.balance >= 0 ? FinanceColors::green : FinanceColors::red;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(Theme::label(name, Theme::TextRole::Subtitle, row, Theme::onSurface));
    auto* saldoRow = new QHBoxLayout;
    saldoRow->setSpacing(4);
    saldoRow->addWidget(iconLabel(QStringLiteral("account_balance_wallet"), tone, 16, row));
    auto* saldo = Theme::label(QStringLiteral("Saldo: ") + formatRupiah(cashbox.balance), Theme::TextRole::Label, row,
                               tone);
    saldo->setObjectName(QStringLiteral("cashboxBalance"));
    saldoRow->addWidget(saldo);
    saldoRow->addStretch(1);
    texts->addLayout(saldoRow);
    layout->addLayout(texts, 1);

    auto* more = new QToolButton(row);
    more->setObjectName(QStringLiteral("cashboxMenu"));
    more->setIcon(Icons::icon(QStringLiteral("more_vert")));
    more->setToolTip(QStringLiteral("Pilihan"));
    const std::optional<int> id = cashbox.id;
    // Each click builds a new menu; WA_DeleteOnClose frees it once it closes. The menu pops up
    // below the button's bottom-left corner.
    connect(more, &QToolButton::clicked, this, [this, more, id, name] {
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->setObjectName(QStringLiteral("cashboxActions"));
        menu->addAction(Icons::icon(QStringLiteral("edit"), FinanceColors::blue), QStringLiteral("Edit Nama"), this,
                        [this, id, name] { _showCashboxDialog(id, name); });
        menu->addAction(Icons::icon(QStringLiteral("delete"), FinanceColors::red), QStringLiteral("Hapus Cashbox"),
                        this, [this, id] {
                            if (id) _deleteCashbox(*id);
                        });
        menu->popup(more->mapToGlobal(QPoint(0, more->height())));
    });
    layout->addWidget(more);
    return row;
}

QCoro::Task<> FinancialScreen::_openCashboxHistory(int branchId, QString cashboxName)
{
    // Waits for the history page to close before telling the watch to reload.
    QPointer self(this);
    auto* stack = pageStack();
    if (!stack) co_return;
    co_await stack->open<CashboxHistoryScreen>(_userId, branchId, cashboxName);
    // Once, whether or not an entry written there has already had the page reload.
    if (::isMounted(self)) _salesWatch->reloadOnReturn();
}

// Each row closes the sheet with its index, and an invalid result means the sheet was dismissed.
// The switch maps 0 to 3 onto the actions in array order, so the array order and the cases must
// change together.
QCoro::Task<> FinancialScreen::_showActionMenu()
{
    QPointer self(this);
    auto* sheet = new BottomSheet(this);
    sheet->setObjectName(QStringLiteral("financeActionMenu"));
    auto* column = new QVBoxLayout(sheet->content());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    struct Action {
        const char* objectName;
        QString title;
        QString subtitle;
        QString icon;
        QColor color;
    };
    const Action actions[] = {
        {"actionEntry", QStringLiteral("Catat Transaksi"), QStringLiteral("Pemasukan / Pengeluaran Kas"),
         QStringLiteral("receipt_long"), FinanceColors::green},
        {"actionTransfer", QStringLiteral("Transfer Saldo"), QStringLiteral("Pindah dana antar cashbox"),
         QStringLiteral("swap_horiz"), FinanceColors::blue},
        {"actionBranchTransfer", QStringLiteral("Transfer Antar Cabang"), QStringLiteral("Pindah dana ke cabang lain"),
         QStringLiteral("store"), FinanceColors::purple},
        {"actionNewCashbox", QStringLiteral("Tambah Cashbox Baru"), QStringLiteral("Metode pembayaran baru"),
         QStringLiteral("account_balance_wallet"), FinanceColors::orange},
    };
    for (int i = 0; i < 4; ++i) {
        if (i > 0) column->addWidget(divider(sheet->content()));
        const Action& action = actions[i];
        auto* row = new Panel(sheet->content(), Qt::transparent, 12);
        row->setObjectName(QString::fromLatin1(action.objectName));
        row->setClickable(true);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(8, 12, 8, 12);
        layout->setSpacing(14);
        layout->addWidget(badgeLabel(action.icon, action.color, FinanceColors::wash(action.color), 44, 24, 12, row));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(Theme::label(action.title, Theme::TextRole::Subtitle, row, Theme::onSurface));
        texts->addWidget(Theme::label(action.subtitle, Theme::TextRole::Label, row, FinanceColors::muted));
        layout->addLayout(texts, 1);
        layout->addWidget(iconLabel(QStringLiteral("chevron_right"), Theme::outline, 20, row));
        connect(row, &Panel::clicked, sheet, [sheet, i] { sheet->close(i); });
        column->addWidget(row);
    }
    const QVariant chosen = co_await sheet->open();
    if (!::isMounted(self) || !chosen.isValid()) co_return;
    switch (chosen.toInt()) {
    case 0: co_await _showTransactionDialog(); break;
    case 1: co_await _showTransferDialog(); break;
    case 2: co_await _showTransferAntarCabangDialog(); break;
    case 3: co_await _showCashboxDialog(); break;
    }
}

// Saving does not close the dialog itself: _saveCashbox accepts it only after a successful write,
// so a failed save leaves the dialog open with the typed name. The screen reloads only on
// Accepted.
QCoro::Task<> FinancialScreen::_showCashboxDialog(std::optional<int> cashboxId, QString currentName)
{
    QPointer self(this);
    auto* dialog = new AppDialog(this, cashboxId ? QStringLiteral("Edit Cashbox") : QStringLiteral("Tambah Cashbox"));
    dialog->setObjectName(QStringLiteral("cashboxDialog"));
    auto* column = new QVBoxLayout(dialog->content());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(fieldLabel(QStringLiteral("Nama Cashbox"), dialog->content()));
    auto* field = new QLineEdit(currentName, dialog->content());
    field->setObjectName(QStringLiteral("cashboxName"));
    field->setPlaceholderText(QStringLiteral("Cth: GoPay / BNI"));
    field->setMinimumWidth(320);
    column->addWidget(field);
    if (cashboxId) {
        auto* hint = Theme::label(QStringLiteral("Transaksi lama tetap tercatat dengan nama lama."),
                                  Theme::TextRole::Caption, dialog->content(), FinanceColors::muted);
        hint->setObjectName(QStringLiteral("renameHint"));
        column->addWidget(hint);
    }
    dialog->addAction(QStringLiteral("Batal"), QDialog::Rejected);
    QPushButton* save = dialog->addAction(QStringLiteral("Simpan"), -1, true);
    save->setObjectName(QStringLiteral("cashboxSave"));
    // The save button stays disabled while any cash box write, including a delete, is in progress.
    _cashboxWrite.onBusyChanged(save, [save](bool busy) { save->setEnabled(!busy); });
    QPointer<QDialog> guard(dialog);
    connect(save, &QPushButton::clicked, dialog,
            [this, guard, field, cashboxId] { _saveCashbox(guard, cashboxId, field->text()); });
    const int result = co_await showDialog(dialog);
    // The QPointer guards the deleteLater, since the dialog may already be gone when the await
    // returns.
    if (guard) guard->deleteLater();
    if (::isMounted(self) && result == QDialog::Accepted) _loadData();
}

QCoro::Task<bool> FinancialScreen::_saveCashbox(QDialog* dialog, std::optional<int> cashboxId, QString name)
{
    QPointer<QDialog> guard(dialog);
    // An empty name returns without a request or a message.
    if (name.isEmpty()) co_return false;
    auto busy = _cashboxWrite.tryStart();
    if (!busy) co_return false;
    QPointer self(this);
    // Built outside co_await: g++ 12 miscompiles braced temporaries with literals inside it.
    Json record = Json::object();
    // A new cash box is sent with the user id and is_active set to 1; a rename sends only the
    // name.
    if (!cashboxId) record["user_id"] = _userId;
    record["name"] = name.toStdString();
    if (!cashboxId) record["is_active"] = 1;
    try {
        if (cashboxId) co_await ApiService::updatePaymentMethod(*cashboxId, std::move(record));
        else co_await ApiService::createPaymentMethod(std::move(record));
    } catch (const std::exception& e) {
        if (::isMounted(self)) SnackBar::error(this, errorText(e));
        co_return false;
    }
    // The dialog is accepted only if it still exists, which ends showDialog with Accepted.
    if (guard) guard->accept();
    co_return true;
}

// Asks for confirmation before taking the write guard, then shares that guard with saves so a
// delete and a save never overlap. It reloads only after a successful delete.
QCoro::Task<> FinancialScreen::_deleteCashbox(int cashboxId)
{
    QPointer self(this);
    const bool yes = co_await confirmDialog(
        this, QStringLiteral("Hapus Cashbox?"),
        QStringLiteral("Tindakan ini tidak akan menghapus riwayat transaksinya, tetapi cashbox ini akan hilang dari "
                       "daftar metode pembayaran."),
        QStringLiteral("Batal"), QStringLiteral("Hapus"), ConfirmStyle::Destructive);
    if (!::isMounted(self) || !yes) co_return;
    auto busy = _cashboxWrite.tryStart();
    if (!busy) co_return;
    try {
        co_await ApiService::deletePaymentMethod(cashboxId);
    } catch (const std::exception& e) {
        if (::isMounted(self)) SnackBar::error(this, errorText(e));
        co_return;
    }
    if (::isMounted(self)) _loadData();
}

// Prefers the provider's active branch when it is among the loaded branches; otherwise the first
// branch's id, or 0 when there is none or it has no id. With loaded branches 4 and 7 and active
// branch 9, the result is 4.
int FinancialScreen::_defaultBranchId() const
{
    if (const auto active = BranchProvider::activeBranchId) {
        for (const Branch& branch : _branches)
            if (branch.id == *active) return *active;
    }
    return _branches.empty() ? 0 : _branches.front().id.value_or(0);
}

// Needs at least one branch and one cash box. The sheet lists every branch and cash box, starts on
// the default branch and the first cash box, and stores through _saveEntry.
QCoro::Task<> FinancialScreen::_showTransactionDialog()
{
    if (_branches.empty() || _cashboxes.empty()) {
        SnackBar::error(this, QStringLiteral("Buat Cabang dan Metode Pembayaran terlebih dahulu."));
        co_return;
    }
    EntrySheetSetup setup{QStringLiteral("Catat Transaksi Kas"), QStringLiteral("Simpan"), &entrySheetCategories(),
                          newEntryDraft(entrySheetCategories()), QStringLiteral("Keterangan / Catatan")};
    for (const Branch& branch : _branches) setup.branches.emplace_back(branch.id.value_or(0), branch.name);
    setup.branchId = _defaultBranchId();
    for (const Cashbox& cashbox : _cashboxes) setup.cashboxes.append(cashbox.name);
    setup.cashbox = _cashboxes.front().name;
    setup.canStopWaiting = true;
    auto* sheet = new BottomSheet(this);
    new EntrySheet(sheet, std::move(setup), [this](EntrySubmission s) { return _saveEntry(std::move(s)); });
    co_await sheet->open();
}

// Any result other than No reloads the page, but only Yes returns true to the sheet.
QCoro::Task<bool> FinancialScreen::_saveEntry(EntrySubmission submission)
{
    QPointer self(this);
    Transaction entry = buildEntry({_userId, submission.branchId, submission.cashbox, submission.update.category,
                                    submission.update.nominal, submission.update.note, QDateTime::currentDateTime()});
    const EntryStored stored = co_await storeEntry(this, std::move(entry), std::move(submission.kept),
                                                   std::move(submission.owner), std::move(submission.stop));
    if (stored == EntryStored::No || !::isMounted(self)) co_return false;
    _loadData();
    co_return stored == EntryStored::Yes;
}

// Needs two cash boxes to pick from and one branch; the sheet starts on the default branch.
QCoro::Task<> FinancialScreen::_showTransferDialog()
{
    if (_cashboxes.size() < 2 || _branches.empty()) {
        SnackBar::error(this, QStringLiteral("Minimal butuh 2 Cashbox dan 1 Cabang untuk transfer"));
        co_return;
    }
    auto* sheet = new BottomSheet(this);
    new CashboxTransferSheet(sheet, this, _defaultBranchId());
    co_await sheet->open();
}

// Needs two branches, one each for source and destination, and at least one cash box.
QCoro::Task<> FinancialScreen::_showTransferAntarCabangDialog()
{
    if (_branches.size() < 2) {
        SnackBar::error(this, QStringLiteral("Minimal butuh 2 Cabang untuk transfer antar cabang"));
        co_return;
    }
    if (_cashboxes.empty()) {
        SnackBar::error(this, QStringLiteral("Belum ada cashbox / metode pembayaran"));
        co_return;
    }
    auto* sheet = new BottomSheet(this);
    new BranchTransferSheet(sheet, this);
    co_await sheet->open();
}
