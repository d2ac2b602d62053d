/*
 * Lists one branch's manual cash-book entries with income and expense totals, filtered by period,
 * type and search text. The constructor builds the totals band, the period bar, the filter row and
 * a state stack holding an empty page and the entry list, then renders once and starts a load.
 * `_loadHistory` fetches the branch's transactions, keeps the manual cash entries in `_entries`
 * and hands off to `_applyFilter`. `_applyFilter` filters on the device, sums the shown rows,
 * fills the model and calls `_render`, which copies all screen state into the widgets. A load
 * generation discards replies that arrive after the screen is gone or a newer load has started.
 */
#include "screens/finance/financial_history_screen.h"

#include "screens/finance/entry_list.h"
#include "screens/finance/entry_sheet.h"
#include "screens/finance/finance_widgets.h"
#include "screens/finance/report_period_bar.h"
#include "services/api_service.h"
#include "utils/format.h"
#include "widgets/icons.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/state_stack.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Any other word, including an empty one, lists both directions.
TypeFilter filterFromWord(const QString& word)
{
    if (word == QLatin1String("pemasukan")) return TypeFilter::Income;
    if (word == QLatin1String("pengeluaran")) return TypeFilter::Expense;
    return TypeFilter::All;
}

// `All` breaks out of the switch and gets the general title below.
QString titleFor(TypeFilter filter)
{
    switch (filter) {
    case TypeFilter::Income: return QStringLiteral("Riwayat Pemasukan");
    case TypeFilter::Expense: return QStringLiteral("Riwayat Pengeluaran");
    case TypeFilter::All: break;
    }
    return QStringLiteral("Riwayat Keuangan");
}

// One entry: direction tile, category, note and time, and the signed amount.
class HistoryCardDelegate : public EntryCardDelegate {
public:
    using EntryCardDelegate::EntryCardDelegate;

protected:
    // With a note, the three text lines start 10 px down and take 22 + 19 + 18 px, ending at 69,
    // inside this height of 80.
    int cardHeight() const override { return 80; }
    bool hasMenu(const Transaction&) const override { return true; }

    // The amount is measured and drawn first, because the width left for the name, note and time
    // depends on it.
    void paintCard(QPainter& painter, const QRect& card, const Transaction& row) const override
    {
        // A total of exactly zero counts as income, so it is drawn green with a "+ " prefix.
        const bool income = row.total >= 0;
        const QColor accent = income ? FinanceColors::green : FinanceColors::red;
        // A 44 px tile set 14 px in and centred vertically; the icon inset of 10 px on each side
        // leaves it 24 px.
        const QRectF tile(card.left() + 14, card.center().y() - 22, 44, 44);
        painter.setPen(Qt::NoPen);
        painter.setBrush(income ? FinanceColors::greenWash : FinanceColors::redWash);
        painter.drawRoundedRect(tile, 12, 12);
        Icons::paint(painter, tile.adjusted(10, 10, -10, -10),
                     income ? QStringLiteral("arrow_downward") : QStringLiteral("arrow_upward"), accent);

        // The sign comes from the prefix and the magnitude from `fabs`, so a negative expense
        // never shows two minus signs.
        const QString amount = (income ? QStringLiteral("+ ") : QStringLiteral("- "))
                               + formatRupiah(std::fabs(row.total));
        const QFont amountFont = Theme::font(Theme::TextRole::Subtitle);
        const int amountWidth = QFontMetrics(amountFont).horizontalAdvance(amount);
        // The last 52 px of the card stay clear of the amount.
        const int amountRight = card.right() - 52;
        painter.setFont(amountFont);
        painter.setPen(accent);
        painter.drawText(QRect(amountRight - amountWidth, card.top(), amountWidth, card.height()),
                         Qt::AlignRight | Qt::AlignVCenter, amount);

        const int left = card.left() + 72;
        // The text column runs from 72 px in to 12 px before the amount, and is never narrower
        // than 40. For a card at x 0 that is 400 wide, `right()` is 399 and `amountRight` is 347.
        // A 100 px amount then leaves 347 − 100 − 12 − 72 = 163 px.
        const int width = std::max(40, amountRight - amountWidth - 12 - left);
        const QString note = entryNote(row);
        // Without a note, only the name (22 px) and the time (18 px) are drawn, so they start at
        // 18 to sit near the middle.
        int top = card.top() + (note.isEmpty() ? 18 : 10);
        const QFont title = Theme::font(Theme::TextRole::Subtitle);
        painter.setFont(title);
        painter.setPen(Theme::onSurface);
        painter.drawText(QRect(left, top, width, 22), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(title).elidedText(row.customerName, Qt::ElideRight, width));
        top += 22;
        if (!note.isEmpty()) {
            const QFont body = Theme::font(Theme::TextRole::Label);
            painter.setFont(body);
            painter.setPen(Theme::onSurfaceVariant);
            painter.drawText(QRect(left, top, width, 18), Qt::AlignLeft | Qt::AlignVCenter,
                             QFontMetrics(body).elidedText(note, Qt::ElideRight, width));
            top += 19;
        }
        painter.setFont(Theme::font(Theme::TextRole::Caption));
        painter.setPen(FinanceColors::muted);
        painter.drawText(QRect(left, top, width, 18), Qt::AlignLeft | Qt::AlignVCenter, entryCardTime(row.createdAt));
    }
};

// `amount` receives the chip's `FitLabel` so the caller can update the total later. It starts at
// Rp 0. The badge's radius of 17 is half its 34 px size, so it is drawn as a circle.
QWidget* totalChip(const QString& title, const QString& icon, const QColor& color, FitLabel** amount, QWidget* parent)
{
    auto* chip = new Panel(parent, FinanceColors::wash(FinanceColors::white, 36), 14);
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    row->addWidget(badgeLabel(icon, FinanceColors::white, FinanceColors::wash(color, 150), 34, 20, 17, chip));
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(Theme::label(title, Theme::TextRole::Caption, chip, FinanceColors::white));
    *amount = new FitLabel(formatRupiah(0), Theme::TextRole::Amount, color, chip);
    column->addWidget(*amount);
    row->addLayout(column, 1);
    return chip;
}

} // namespace

// The period starts at the screen's configured initial kind around today. The type filter comes
// from the route word.
FinancialHistoryScreen::FinancialHistoryScreen(Branch branch, QString typeWord, QWidget* parent)
    : Page(QString(), parent),
      _branch(std::move(branch)), _period{periodOptions(PeriodScreen::FinancialHistory).initialKind,
                                          QDate::currentDate()},
      _typeFilter(filterFromWord(typeWord))
{
    setObjectName(QStringLiteral("financialHistoryScreen"));
    // Edits and deletions made through the row menu reload the whole history when they finish.
    _entryActions = new EntryActions(this, financialHistoryCategories(), QStringLiteral("Gagal update: "),
                                     [this] { _loadHistory(); });
    addRefreshAction(this, [this] { _loadHistory(); });

    QWidget* background = financeBody(this);
    auto* column = new QVBoxLayout(background);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_buildTotalsBand());

    auto* controls = new QWidget(background);
    auto* controlsLayout = new QVBoxLayout(controls);
    controlsLayout->setContentsMargins(16, 12, 16, 4);
    controlsLayout->setSpacing(10);
    _periodBar = new ReportPeriodBar(PeriodScreen::FinancialHistory, ReportPeriodBar::Arrangement::Stacked, controls);
    _periodBar->setPeriod(_period);
    connect(_periodBar, &ReportPeriodBar::periodChanged, this, &FinancialHistoryScreen::_setPeriod);
    controlsLayout->addWidget(_periodBar);
    controlsLayout->addWidget(_buildFilterRow());
    column->addWidget(controls);

    // The stack switches between loading, empty, content and failure views. Its retry request runs
    // a fresh load.
    _views = new StateStack(background, QStringLiteral("historyLoading"));
    _views->setSeeThrough();
    connect(_views, &StateStack::retryRequested, this, [this] { _loadHistory(); });
    QWidget* viewArea = _views;

    auto* empty = new QWidget(viewArea);
    empty->setObjectName(QStringLiteral("historyEmpty"));
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(iconLabel(QStringLiteral("receipt_long"), Theme::outlineVariant, 64, empty), 0,
                           Qt::AlignHCenter);
    auto* emptyText = Theme::label(QStringLiteral("Tidak ada transaksi di tanggal ini"), Theme::TextRole::Body, empty,
                                   FinanceColors::muted);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(emptyText);
    emptyLayout->addStretch(2);
    _views->setPage(StateStack::State::Empty, empty);

    // The screen owns the model. The delegate's menu requests go to `_showRowMenu` with the row
    // index.
    _model = new EntryListModel(this);
    _list = entryListView(viewArea);
    _list->setObjectName(QStringLiteral("historyList"));
    _list->setModel(_model);
    auto* delegate = new HistoryCardDelegate(_model, _list);
    _list->setItemDelegate(delegate);
    connect(delegate, &EntryCardDelegate::menuRequested, this, &FinancialHistoryScreen::_showRowMenu);
    _views->setPage(StateStack::State::Content, _list);
    column->addWidget(_views, 1);

    // The first render sets up the title, chips and views before the first load marks the screen
    // as loading.
    _render();
    _loadHistory();
}

// These are only the rows that passed the filters; `entries()` returns everything loaded.
const std::vector<Transaction>& FinancialHistoryScreen::listed() const
{
    return _model->rows();
}

QWidget* FinancialHistoryScreen::_buildTotalsBand()
{
    // A square-cornered band (radius 0) painted as a green to dark green gradient.
    auto* band = new Panel(body(), FinanceColors::green, 0);
    band->setObjectName(QStringLiteral("totalsBand"));
    band->setGradient(FinanceColors::green, FinanceColors::darkGreen);
    auto* row = new QHBoxLayout(band);
    row->setContentsMargins(16, 6, 16, 16);
    row->setSpacing(12);
    _incomeChip = totalChip(QStringLiteral("Total Pemasukan"), QStringLiteral("arrow_downward"),
                            FinanceColors::greenWash, &_incomeTotal, band);
    _incomeChip->setObjectName(QStringLiteral("incomeChip"));
    _incomeTotal->setObjectName(QStringLiteral("incomeTotal"));
    _expenseChip = totalChip(QStringLiteral("Total Pengeluaran"), QStringLiteral("arrow_upward"),
                             FinanceColors::redWash, &_expenseTotal, band);
    _expenseChip->setObjectName(QStringLiteral("expenseChip"));
    _expenseTotal->setObjectName(QStringLiteral("expenseTotal"));
    row->addWidget(_incomeChip, 1);
    row->addWidget(_expenseChip, 1);
    return band;
}

QWidget* FinancialHistoryScreen::_buildFilterRow()
{
    auto* filters = new QWidget(body());
    auto* row = new QHBoxLayout(filters);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    _typeBox = new QComboBox(filters);
    _typeBox->setObjectName(QStringLiteral("typeFilter"));
    // Each item's data holds its `TypeFilter` as an int. `_render` selects the item by that data,
    // not by its position.
    _typeBox->addItem(Icons::icon(QStringLiteral("filter_list")), QStringLiteral("Semua Tipe"),
                      static_cast<int>(TypeFilter::All));
    _typeBox->addItem(Icons::icon(QStringLiteral("arrow_downward"), FinanceColors::green), QStringLiteral("Masuk Saja"),
                      static_cast<int>(TypeFilter::Income));
    _typeBox->addItem(Icons::icon(QStringLiteral("arrow_upward"), FinanceColors::red), QStringLiteral("Keluar Saja"),
                      static_cast<int>(TypeFilter::Expense));
    // Indexes 1 and 2 match the order of the `addItem` calls above.
    _typeBox->setItemData(1, FinanceColors::green, Qt::ForegroundRole);
    _typeBox->setItemData(2, FinanceColors::red, Qt::ForegroundRole);
    // `activated` fires only on the user's choice, so `_render` setting the current index does not
    // re-enter here.
    connect(_typeBox, &QComboBox::activated, this,
            [this](int index) { _setTypeFilter(static_cast<TypeFilter>(_typeBox->itemData(index).toInt())); });
    row->addWidget(_typeBox);
    _searchField = new QLineEdit(filters);
    _searchField->setObjectName(QStringLiteral("historySearch"));
    _searchField->setPlaceholderText(QStringLiteral("Cari transaksi..."));
    _searchField->addAction(Icons::icon(QStringLiteral("search")), QLineEdit::LeadingPosition);
    _searchField->setClearButtonEnabled(true);
    // Each keystroke refilters the loaded entries locally; nothing is fetched.
    connect(_searchField, &QLineEdit::textChanged, this, [this](const QString& text) {
        _search = text;
        _applyFilter();
    });
    row->addWidget(_searchField, 1);
    return filters;
}

void FinancialHistoryScreen::_render()
{
    setTitle(titleFor(_typeFilter));
    // A failure shows only while no load is running, so a retry shows the spinner instead. The
    // total chips are hidden on failure, and the chip opposite the type filter is hidden too.
    const bool failed = _failure && !_isLoading;
    _incomeChip->setVisible(!failed && _typeFilter != TypeFilter::Expense);
    _expenseChip->setVisible(!failed && _typeFilter != TypeFilter::Income);
    _incomeTotal->setText(formatRupiah(_totals.income));
    // Expense sums may be negative, so the magnitude is shown.
    _expenseTotal->setText(formatRupiah(std::fabs(_totals.expense)));
    _typeBox->setCurrentIndex(_typeBox->findData(static_cast<int>(_typeFilter)));
    _periodBar->setPeriod(_period);
    // Without a failure, the stack chooses its view from the loading flag and whether the list is
    // empty.
    if (failed) _views->showFailure(*_failure);
    else _views->showLoad(_isLoading, _model->rowCount() == 0);
}

QCoro::Task<> FinancialHistoryScreen::_loadHistory()
{
    // Taking a new generation makes any load still in flight stale.
    const auto generation = _loads.next();
    // The `QPointer` lets the checks after each await tell whether the screen was destroyed while
    // waiting.
    QPointer self(this);
    _isLoading = true;
    _render();
    // Without a branch id nothing is fetched; the empty list shows and `loadFinished` is still
    // emitted.
    if (!_branch.id) {
        _isLoading = false;
        _render();
        emit loadFinished();
        co_return;
    }
    try {
        // Only rows named by a manual category travel; isManualKas below is the test that counts.
        ApiService::BranchNarrowing narrowing;
        narrowing.customerNames = manualCategories();
        std::vector<Transaction> all = co_await ApiService::getBranchTransactions(*_branch.id, std::move(narrowing));
        // Resuming after the await, the screen may be gone or a newer load may own the state, so
        // the result is dropped in either case.
        if (!::isMounted(self) || !_loads.isCurrent(generation)) co_return;
        std::erase_if(all, [](const Transaction& t) { return !isManualKas(t); });
        _entries = std::move(all);
        // Once any load has succeeded, this stays true, so later failures only raise a snack bar
        // and leave the rows in place.
        _hasEntries = true;
        _failure.reset();
    } catch (const std::exception& e) {
        if (!::isMounted(self) || !_loads.isCurrent(generation)) co_return;
        // The entries in sight stay and the message says the refresh failed; without any, the
        // page says what failed rather than showing no entries and Rp 0.
        if (_hasEntries) SnackBar::error(this, errorText(e));
        else _failure = QStringLiteral("Gagal memuat riwayat transaksi: ") + errorText(e);
    }
    // Success and handled failure both reach here; after a failure `_entries` is unchanged, so the
    // same rows are refiltered.
    _isLoading = false;
    _applyFilter();
    emit loadFinished();
}

void FinancialHistoryScreen::_applyFilter()
{
    // The period is taken as `start` up to `nextStart`, the start of the following period.
    std::vector<Transaction> shown = filterEntries(_entries, _period.start(), _period.nextStart(), _typeFilter,
                                                   _search);
    // Totals are summed from the shown rows, so they follow the type and search filters as well as
    // the period.
    _totals = cashSums(shown);
    _model->setRows(std::move(shown));
    _render();
}

void FinancialHistoryScreen::_setPeriod(const ReportPeriod& period)
{
    _period = period;
    _applyFilter();
}

void FinancialHistoryScreen::_setTypeFilter(TypeFilter filter)
{
    _typeFilter = filter;
    _applyFilter();
}

void FinancialHistoryScreen::_showRowMenu(int row, const QPoint& position)
{
    // The menu request's row index is checked against the model before the row is read.
    if (row < 0 || row >= _model->rowCount()) return;
    _entryActions->showMenu(_model->at(row), position, QStringLiteral("Edit"));
}

QCoro::Task<> FinancialHistoryScreen::_showEditTransactionSheet(Transaction entry)
{
    // Delegates to the shared entry actions; the reload after the edit comes from the callback
    // given in the constructor.
    co_await _entryActions->edit(std::move(entry));
}

QCoro::Task<> FinancialHistoryScreen::_deleteTransaction(Transaction entry)
{
    // Deletion also goes through the entry actions and reloads through the same callback.
    co_await _entryActions->remove(std::move(entry));
}
