/*
 * Shows one cash box's rows within a branch, with income, expense and balance, narrowed to an
 * optional range of days. Each load takes a ticket from _loads and drops its answer if the screen
 * is gone or a newer load has started. When getBranchSums returns sums, the totals come from the
 * back end and rows arrive 200 at a time through the model's fetch-more callback. Otherwise every
 * branch transaction is fetched, then filtered and summed here. _render turns _range, _isLoading,
 * _failure, _sums and the model's row count into the subtitle, the clear button, the state pages
 * and the summary labels, and runs after each change.
 */
#include "screens/finance/cashbox_history_screen.h"

#include "screens/finance/entry_list.h"
#include "screens/finance/entry_sheet.h"
#include "screens/finance/finance_widgets.h"
#include "services/api_service.h"
#include "utils/format.h"
#include "widgets/bottom_sheet.h"
#include "widgets/dialogs.h"
#include "widgets/icons.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/state_stack.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// One row: the amount, what it was (the entry's line text, or the sale's customer) and when.
class CashboxCardDelegate : public EntryCardDelegate {
public:
    using EntryCardDelegate::EntryCardDelegate;

protected:
    // Cards are 88 px high; the base size hint adds 10, so each row is 98 px, and the card rect's
    // 5 px insets above and below give back 88.
    int cardHeight() const override { return 88; }
    // Only manual cash-box entries get the three-dot menu; sales rows get no menu and so no edit
    // or delete.
    bool hasMenu(const Transaction& row) const override { return isManualKas(row); }

    void paintCard(QPainter& painter, const QRect& card, const Transaction& row) const override
    {
        // A total of zero counts as income: green, with the downward arrow.
        const bool income = row.total >= 0;
        const QColor accent = income ? FinanceColors::green : FinanceColors::red;
        // A 44 px tile, 14 px in from the card's left and centred vertically; the arrow icon fills
        // it less 10 px on each side.
        const QRectF tile(card.left() + 14, card.center().y() - 22, 44, 44);
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent);
        painter.drawRoundedRect(tile, 12, 12);
        Icons::paint(painter, tile.adjusted(10, 10, -10, -10),
                     income ? QStringLiteral("arrow_downward") : QStringLiteral("arrow_upward"), FinanceColors::white);

        // Text starts right of the tile (14 + 44 + 14 = 72) and stops 52 px short of the right
        // edge when the menu button sits there, else 16 px short.
        const int left = card.left() + 72;
        const int right = card.right() - (hasMenu(row) ? 52 : 16);
        const QRect text(left, card.top() + 10, right - left, card.height() - 20);
        painter.setFont(Theme::font(Theme::TextRole::Subtitle));
        painter.setPen(accent);
        // The sign is carried by the colour and arrow, so the amount is drawn without it: a total
        // of -25000 shows as a formatted 25000 in red.
        painter.drawText(QRect(text.left(), text.top(), text.width(), 22), Qt::AlignLeft | Qt::AlignVCenter,
                         formatRupiah(std::fabs(row.total)));

        QString what;
        // A manual entry is named by its first line's menu name, or by a fixed word when it has no
        // lines; any other row is a sale named by its customer.
        if (isManualKas(row)) what = row.items.empty() ? QStringLiteral("Transaksi") : row.items.front().menuName;
        else what = QStringLiteral("Penjualan: ") + row.customerName;
        const QFont body = Theme::font(Theme::TextRole::Label);
        painter.setFont(body);
        painter.setPen(Theme::onSurface);
        const QFontMetrics metrics(body);
        // Elided to the text width, so a long name ends in an ellipsis instead of running under
        // the menu button.
        painter.drawText(QRect(text.left(), text.top() + 23, text.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(what, Qt::ElideRight, text.width()));

        painter.setFont(Theme::font(Theme::TextRole::Caption));
        painter.setPen(FinanceColors::muted);
        painter.drawText(QRect(text.left(), text.top() + 46, text.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                         cashboxRowTime(row.createdAt));
    }
};

// Builds one summary column: icon, caption and an amount label that starts at a formatted zero.
// The amount label is written through amount so the caller can update it later.
QWidget* summaryColumn(const QString& title, const QString& icon, const QColor& color, FitLabel** amount,
                       QWidget* parent)
{
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(iconLabel(icon, color, 22, column), 0, Qt::AlignHCenter);
    auto* label = Theme::label(title, Theme::TextRole::Caption, column, FinanceColors::muted);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    *amount = new FitLabel(formatRupiah(0), Theme::TextRole::Subtitle, color, column);
    (*amount)->setAlignment(Qt::AlignCenter);
    layout->addWidget(*amount);
    return column;
}

} // namespace

// Builds the app bar actions, an outer StateStack for loading and failure over the content, and
// inside it the summary card above an inner StateStack that switches between the list and the
// empty text. It then renders and starts the first load.
CashboxHistoryScreen::CashboxHistoryScreen(int userId, int branchId, QString cashboxName, QWidget* parent)
    : Page(cashboxName, parent), _userId(userId), _branchId(branchId), _cashboxName(std::move(cashboxName))
{
    setObjectName(QStringLiteral("cashboxHistoryScreen"));
    setSubtitle(rangeSubtitle(std::nullopt));
    // EntryActions gets the categories, an error prefix and _loadHistory as its callback for after
    // row edits and deletes.
    _entryActions = new EntryActions(this, cashboxHistoryCategories(),
                                     QStringLiteral("Gagal update transaksi finansial: "), [this] { _loadHistory(); });

    _clearButton = new QToolButton(this);
    _clearButton->setObjectName(QStringLiteral("clearRange"));
    _clearButton->setIcon(Icons::icon(QStringLiteral("close"), FinanceColors::white));
    _clearButton->setToolTip(QStringLiteral("Hapus filter tanggal"));
    // Hidden until a range is set; _render keeps its visibility in step with _range.
    _clearButton->hide();
    connect(_clearButton, &QToolButton::clicked, this, [this] { _setRange(std::nullopt); });
    addAppBarAction(_clearButton);
    auto* calendar = new QToolButton(this);
    calendar->setObjectName(QStringLiteral("pickRange"));
    calendar->setIcon(Icons::icon(QStringLiteral("date_range"), FinanceColors::white));
    calendar->setToolTip(QStringLiteral("Pilih rentang tanggal"));
    connect(calendar, &QToolButton::clicked, this, [this] { _pickDateRange(); });
    addAppBarAction(calendar);
    addRefreshAction(this, [this] { _loadHistory(); });

    QWidget* background = financeBody(this);
    auto* backgroundLayout = new QVBoxLayout(background);
    backgroundLayout->setContentsMargins(0, 0, 0, 0);
    _views = new StateStack(background, QStringLiteral("historyLoading"));
    _views->setSeeThrough();
    // Retry from the failure page runs a full load again.
    connect(_views, &StateStack::retryRequested, this, [this] { _loadHistory(); });
    backgroundLayout->addWidget(_views);

    auto* content = new QWidget(background);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(8);
    auto* summaryRow = new QHBoxLayout;
    summaryRow->setContentsMargins(16, 0, 16, 0);
    summaryRow->addWidget(_buildSummaryCard());
    column->addLayout(summaryRow);

    _listOrEmpty = new StateStack(content);
    _listOrEmpty->setSeeThrough();
    QWidget* listArea = _listOrEmpty;
    _model = new EntryListModel(this);
    _list = entryListView(listArea);
    _list->setObjectName(QStringLiteral("historyList"));
    _list->setModel(_model);
    // The delegate is parented to the list and reads rows straight from _model; its menu clicks
    // arrive with the row number and a global position.
    auto* delegate = new CashboxCardDelegate(_model, _list);
    _list->setItemDelegate(delegate);
    connect(delegate, &EntryCardDelegate::menuRequested, this, &CashboxHistoryScreen::_showRowMenu);
    _listOrEmpty->setPage(StateStack::State::Content, _list);
    auto* empty = Theme::label(QStringLiteral("Belum ada riwayat transaksi."), Theme::TextRole::Body, listArea,
                               FinanceColors::muted);
    empty->setObjectName(QStringLiteral("historyEmpty"));
    empty->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    empty->setContentsMargins(0, 40, 0, 0);
    _listOrEmpty->setPage(StateStack::State::Empty, empty);
    column->addWidget(_listOrEmpty, 1);
    _views->setPage(StateStack::State::Content, content);

    addFloatingButton(body(), QStringLiteral("addEntryButton"), QStringLiteral("Catat Transaksi"),
                      [this] { _showAddTransactionSheet(); });

    // Shows the initial state (no range, loading, zero sums) before the first request;
    // _loadHistory renders again itself.
    _render();
    _loadHistory();
}

const std::vector<Transaction>& CashboxHistoryScreen::rows() const
{
    // The model holds every row loaded so far, appended pages included.
    return _model->rows();
}

QWidget* CashboxHistoryScreen::_buildSummaryCard()
{
    // Three columns with equal stretch; the amount labels they create land in _income, _expense
    // and _balance, which _render fills.
    auto* card = financeCard(this);
    card->setObjectName(QStringLiteral("historySummary"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 16, 12, 16);
    row->setSpacing(8);
    row->addWidget(summaryColumn(QStringLiteral("Pemasukan"), QStringLiteral("arrow_downward"), FinanceColors::green,
                                 &_income, card),
                   1);
    row->addWidget(summaryColumn(QStringLiteral("Pengeluaran"), QStringLiteral("arrow_upward"), FinanceColors::red,
                                 &_expense, card),
                   1);
    row->addWidget(summaryColumn(QStringLiteral("Saldo"), QStringLiteral("account_balance"), FinanceColors::blue,
                                 &_balance, card),
                   1);
    _income->setObjectName(QStringLiteral("historyIncome"));
    _expense->setObjectName(QStringLiteral("historyExpense"));
    _balance->setObjectName(QStringLiteral("historyBalance"));
    return card;
}

void CashboxHistoryScreen::_render()
{
    setSubtitle(rangeSubtitle(_range));
    _clearButton->setVisible(_range.has_value());
    // A failure replaces the content only once loading has ended; while a load runs, the spinner
    // shows even if the last load failed.
    if (_failure && !_isLoading) _views->showFailure(*_failure);
    else _views->showLoad(_isLoading);
    _income->setText(formatRupiah(_sums.income));
    // Expense is shown without its sign, so a sum of -150000 reads as 150000; the balance keeps
    // its sign and turns red below zero.
    _expense->setText(formatRupiah(std::fabs(_sums.expense)));
    _balance->setText(formatRupiah(_sums.balance));
    _balance->setColor(_sums.balance < 0 ? FinanceColors::red : FinanceColors::blue);
    // The inner stack shows the empty text when the model has no rows and never shows its own
    // spinner.
    _listOrEmpty->showLoad(false, _model->rowCount() == 0);
}

namespace {

// Rows of a cash box read at a time from a back end that adds up its sums: a busy one holds
// hundreds of thousands of sales, which arrive as the list is scrolled.
constexpr int kCashboxPage = 200;

} // namespace

ApiService::BranchNarrowing CashboxHistoryScreen::_narrowing() const
{
    // Only this cash box's rows of the range travel; cashboxRows is the test that counts.
    ApiService::BranchNarrowing narrowing;
    // The cash box is matched by its name as the payment method.
    narrowing.paymentMethod = _cashboxName;
    if (_range) {
        // Whole days: from the start of the first day to the end of the last, so a one-day range
        // covers that day entirely.
        narrowing.start = _range->first.startOfDay();
        narrowing.end = _range->last.endOfDay();
    }
    return narrowing;
}

QCoro::Task<> CashboxHistoryScreen::_loadHistory()
{
    // A new ticket makes every earlier load and page fetch drop its answer when it arrives.
    const auto generation = _loads.next();
    QPointer self(this);
    _isLoading = true;
    _render();
    try {
        // The range as it is now, so the rows always match the range in the title bar.
        const std::optional<DayRange> range = _range;
        // Sums, when present, are the back end's totals and the rows are paged; an empty answer
        // falls to the branch-wide fetch below.
        const std::optional<BranchSums> sums = co_await ApiService::getBranchSums(_branchId, _narrowing());
        // Checked after every await: the screen may be gone, or _setRange or a refresh may have
        // started a newer load.
        if (!::isMounted(self) || !_loads.isCurrent(generation)) co_return;
        if (sums) {
            ApiService::BranchNarrowing page = _narrowing();
            page.limit = kCashboxPage;
            std::vector<Transaction> rows = co_await ApiService::getBranchTransactions(_branchId, page);
            if (!::isMounted(self) || !_loads.isCurrent(generation)) co_return;
            // More is judged on the raw page size before cashboxRows filters: 200 rows back means
            // another page may follow, even if fewer are kept. A cash box with exactly 200 rows
            // costs one further request that returns none.
            const bool more = rows.size() == std::size_t(kCashboxPage);
            _sums = sums->sums;
            // The next page starts at offset 200, which counts rows sent by the back end, not rows
            // kept.
            _model->setRows(cashboxRows(rows, _cashboxName, range),
                            more ? _nextPage(generation, kCashboxPage) : nullptr);
        } else {
            // Without sums, the whole branch history is fetched once, filtered to this cash box
            // and range, and summed locally. No callback is given, so no further pages are asked
            // for.
            std::vector<Transaction> all = co_await ApiService::getTransactionsByBranchId(_branchId);
            if (!::isMounted(self) || !_loads.isCurrent(generation)) co_return;
            std::vector<Transaction> kept = cashboxRows(all, _cashboxName, range);
            _sums = cashSums(kept);
            _model->setRows(std::move(kept));
        }
        // Recorded so a later failure can tell whether the rows in sight belong to the current
        // range.
        _shownRange = range;
        _failure.reset();
    } catch (const std::exception& e) {
        if (!::isMounted(self) || !_loads.isCurrent(generation)) co_return;
        // Neither rows of another range nor an empty list and Rp 0 stand under this one's title:
        // the page says what failed. A refresh of the rows in sight keeps them, and the message
        // says so.
        if (_hasRows && _shownRange == _range) {
            SnackBar::error(this, errorText(e));
        } else {
            _model->setRows({});
            _sums = {};
            _shownRange = _range;
            _failure = QStringLiteral("Gagal memuat riwayat kas: ") + errorText(e);
        }
    }
    // Any success counts as having rows, even an empty list; a failure page leaves none.
    _hasRows = !_failure;
    _isLoading = false;
    _render();
    emit loadFinished();
}

std::function<void()> CashboxHistoryScreen::_nextPage(LoadGeneration::Ticket generation, int offset)
{
    // The model calls this at most once, from fetchMore, when the list is scrolled to its end; the
    // ticket ties the page to the load that started the list.
    return [this, generation, offset] { _loadPage(generation, offset); };
}

QCoro::Task<> CashboxHistoryScreen::_loadPage(LoadGeneration::Ticket generation, int offset)
{
    QPointer self(this);
    try {
        // Narrowed by the current _range; a change of range starts a new load with a new ticket,
        // so a page fetched for an old range is dropped below.
        ApiService::BranchNarrowing page = _narrowing();
        page.limit = kCashboxPage;
        page.offset = offset;
        std::vector<Transaction> rows = co_await ApiService::getBranchTransactions(_branchId, page);
        // A reload meanwhile has replaced the list and its pages.
        if (!::isMounted(self) || !_loads.isCurrent(generation)) co_return;
        const bool more = rows.size() == std::size_t(kCashboxPage);
        // Filtered by the range of the rows already shown; the next offset advances by 200,
        // whatever filtering kept.
        _model->appendRows(cashboxRows(rows, _cashboxName, _shownRange),
                           more ? _nextPage(generation, offset + kCashboxPage) : nullptr);
        emit pageLoaded();
    } catch (const std::exception& e) {
        if (!::isMounted(self) || !_loads.isCurrent(generation)) co_return;
        // The next scroll to the end asks again.
        _model->appendRows({}, _nextPage(generation, offset));
        SnackBar::error(this, errorText(e));
    }
}

QCoro::Task<> CashboxHistoryScreen::_pickDateRange()
{
    QPointer self(this);
    std::optional<DateRange> initial;
    if (_range) initial = DateRange{_range->first, _range->last};
    // The picker starts at the current range, if any, and allows days from a fixed earliest day up
    // to a year from today.
    const auto picked = co_await pickDateRange(this, initial, QDate(2020, 1, 1), QDate::currentDate().addDays(365));
    // A cancelled picker returns nothing and leaves the range as it was.
    if (!::isMounted(self) || !picked) co_return;
    _setRange(DayRange{picked->start, picked->end});
}

void CashboxHistoryScreen::_setRange(std::optional<DayRange> range)
{
    _range = range;
    // Rendering before the load puts the new subtitle and clear button in place at once; the load
    // renders again when done.
    _render();
    _loadHistory();
}

void CashboxHistoryScreen::_showRowMenu(int row, const QPoint& position)
{
    // Rows outside the model are ignored.
    if (row < 0 || row >= _model->rowCount()) return;
    _entryActions->showMenu(_model->at(row), position, QStringLiteral("Edit Transaksi"));
}

QCoro::Task<> CashboxHistoryScreen::_showAddTransactionSheet()
{
    auto* sheet = new BottomSheet(this);
    EntrySheetSetup setup{QStringLiteral("Catat Transaksi"), QStringLiteral("Simpan Transaksi"),
                          &cashboxHistoryCategories(), newEntryDraft(cashboxHistoryCategories())};
    setup.canStopWaiting = true;
    // The sheet hands its submission to _saveNew, whose bool answer goes back to the sheet.
    new EntrySheet(sheet, std::move(setup), [this](EntrySubmission s) { return _saveNew(std::move(s)); });
    co_await sheet->open();
}

QCoro::Task<bool> CashboxHistoryScreen::_saveNew(EntrySubmission submission)
{
    QPointer self(this);
    // New entries are stamped with the current time and carry this screen's user, branch and cash
    // box name.
    Transaction entry = buildEntry({_userId, _branchId, _cashboxName, submission.update.category,
                                    submission.update.nominal, submission.update.note, QDateTime::currentDateTime()});
    const EntryStored stored = co_await storeEntry(this, std::move(entry), std::move(submission.kept),
                                                   std::move(submission.owner), std::move(submission.stop));
    // Nothing reloads when the store failed (No) or the screen is gone. Any other result reloads,
    // and only Yes answers true to the sheet.
    if (stored == EntryStored::No || !::isMounted(self)) co_return false;
    _loadHistory();
    co_return stored == EntryStored::Yes;
}

QCoro::Task<> CashboxHistoryScreen::_showEditTransactionSheet(Transaction entry)
{
    // Edits and deletes go through EntryActions, which was given the reload callback in the
    // constructor.
    co_await _entryActions->edit(std::move(entry));
}

QCoro::Task<> CashboxHistoryScreen::_deleteTransaction(Transaction entry)
{
    co_await _entryActions->remove(std::move(entry));
}
