/*
 * Shows one stored sale in two modes: a normal view (number, badges, date and type, customer,
 * returned lines, remaining lines, and a summary bar with a Return button) and a return mode
 * (per-line quantity steppers, reason, refund method, refund total and a process button). _render
 * rebuilds the whole scroll page and the bottom bar from _currentTransaction, _activeItems,
 * _returnQuantities and _isReturnMode, so a change to any of these must be followed by _render;
 * quantity steps only refresh labels and totals through _renderReturnTotals. _showTransaction
 * swaps in a new read of the sale and re-derives the split and the quantities. Receipts are
 * rebuilt for each preview, print or share and handed to a shared PrinterService, while
 * _processReturn runs the return under the _returning single-flight guard and reacts to each
 * outcome kind.
 */
#include "screens/orders/transaction_detail_screen.h"

#include "providers/branch_provider.h"
#include "screens/orders/return_chain.h"
#include "screens/orders/transaction_detail_rules.h"
#include "services/api_service.h"
#include "services/printing/printer_choice.h"
#include "services/printing/printer_service.h"
#include "utils/errors.h"
#include "utils/signed_in_state.h"
#include "widgets/dialogs.h"
#include "widgets/icons.h"
#include "widgets/receipt_preview_widget.h"
#include "widgets/scroll_column.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Caps both the scroll column and the bottom bar's column, so the summary lines up under the
// content.
constexpr int kContentWidth = 760;

QFrame* box(QWidget* parent, const QString& objectName = {})
{
    auto* frame = new QFrame(parent);
    if (!objectName.isEmpty()) frame->setObjectName(objectName);
    Theme::makeCard(frame);
    return frame;
}

// A small rounded label: the status badges.
QLabel* badge(const QString& value, const QColor& color, QWidget* parent, const QString& objectName)
{
    auto* label = Theme::label(value, Theme::TextRole::Badge, parent, Theme::onMessage);
    label->setObjectName(objectName);
    label->setAlignment(Qt::AlignCenter);
    label->setContentsMargins(10, 3, 10, 3);
    label->setAutoFillBackground(true);
    // The Window colour shows only because auto-fill is on; without it the badge would have no
    // background.
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, color);
    label->setPalette(palette);
    return label;
}

QHBoxLayout* amountRow(const QString& label, const QString& value, Theme::TextRole role, QWidget* parent,
                       const QString& objectName, const QColor& color = {})
{
    auto* row = new QHBoxLayout();
    row->addWidget(Theme::label(label, role, parent, color));
    row->addStretch(1);
    auto* amount = Theme::label(value, role, parent, color);
    amount->setObjectName(objectName);
    Theme::makeSelectable(amount);
    row->addWidget(amount);
    return row;
}

QString rupiah(double amount)
{
    return QStringLiteral("Rp ") + formatDetailNumber(amount);
}

// The receipt of the detail, read afresh: the default printer's paper width (when printing or
// sharing), then the account, then the branch.
QCoro::Task<ReceiptInputs> detailReceipt(Transaction transaction, std::vector<TransactionItem> activeLines,
                                         bool priceIncludesTax, bool withPaperSize)
{
    // 58 is kept unless printing or sharing asks for the default printer's paper width.
    int paperSize = 58;
    if (withPaperSize) {
        const auto printers = co_await ApiService::getSavedPrinters();
        paperSize = defaultPrinterChoice(printers).paperSize;
    }
    // Account and branch are read again on every call, and read failures propagate to the caller;
    // without a branch id the branch stays empty and the receipt takes the account's texts.
    const auto account = co_await ApiService::getUserById(transaction.userId);
    std::optional<Branch> branch;
    if (transaction.branchId) branch = co_await ApiService::getBranchById(*transaction.branchId);
    co_return detailReceiptInputs(transaction, activeLines, branch, account, BranchProvider::activeBranchName,
                                  priceIncludesTax, paperSize);
}

} // namespace

TransactionDetailScreen::TransactionDetailScreen(Transaction transaction, QWidget* parent)
    : Page(QStringLiteral("Order Information"), parent), _currentTransaction(std::move(transaction)),
      _printerService(std::make_shared<PrinterService>())
{
    setObjectName(QStringLiteral("transactionDetailScreen"));
    // The action must exist before the first _render, which toggles its visibility.
    _printAction = addAppBarAction(QString(), QStringLiteral("Print Preview"));
    _printAction->setObjectName(QStringLiteral("printPreviewButton"));
    _printAction->setIcon(Icons::icon(QStringLiteral("print"), Theme::onPrimary));
    connect(_printAction, &QToolButton::clicked, this, [this] { _showPrintPreview(); });

    auto* layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _scroll = new QScrollArea(body());
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    layout->addWidget(_scroll, 1);
    // _bottomHost holds the bottom bar, which each _render replaces.
    _bottomHost = new QVBoxLayout();
    _bottomHost->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(_bottomHost);

    // The split must come first: _initReturnQuantities sizes the quantities from _activeItems, and
    // _render reads both.
    _filterReturnedItems();
    _initReturnQuantities();
    _render();

    // Reconnects the printer used last; nothing waits for it.
    [](std::shared_ptr<PrinterService> service) -> QCoro::Task<> {
        co_await service->initConnection();
    }(_printerService);
    // Not awaited: the screen first renders with prices counted as excluding tax, then renders
    // again once the settings arrive.
    _loadTaxSettings();
}

TransactionDetailScreen::~TransactionDetailScreen() = default;

bool TransactionDetailScreen::returnOffered() const
{
    // Once a restore has failed, _returnBlocked keeps Return off for the life of this screen.
    // Missing permissions are passed as an empty string.
    return !_returnBlocked
           && canOfferReturn(_currentTransaction, _activeItems, SignedInState::userPermissions().value_or(QString()));
}

bool TransactionDetailScreen::_priceIncludesTax() const
{
    return _taxSettings && _taxSettings->priceIncludesTax;
}

QCoro::Task<> TransactionDetailScreen::_loadTaxSettings()
{
    QPointer self(this);
    try {
        auto settings = co_await ApiService::getTaxSettings(_currentTransaction.userId);
        // self is checked after the await because the screen may be gone. Empty settings leave
        // _taxSettings unset.
        if (!::isMounted(self) || !settings) co_return;
        _taxSettings = std::move(settings);
        // Only the normal view shows tax-dependent amounts, so return mode is not rebuilt; leaving
        // it renders with the new settings.
        if (!_isReturnMode) _render();
    } catch (const std::exception&) {
        // Without tax settings prices count as excluding tax.
    }
}

void TransactionDetailScreen::_filterReturnedItems()
{
    SplitLines split = splitReturnedLines(_currentTransaction.items);
    _activeItems = std::move(split.active);
    _returnedItems = std::move(split.returned);
}

void TransactionDetailScreen::_initReturnQuantities()
{
    // assign both resizes and zeroes, so the quantities always match _activeItems position by
    // position.
    _returnQuantities.assign(_activeItems.size(), 0);
}

void TransactionDetailScreen::enterReturnMode()
{
    // Also refuses when the sale cannot be returned, e.g. it is fully returned or the user lacks
    // the permission.
    if (_isReturnMode || !returnOffered()) return;
    _isReturnMode = true;
    _render();
}

void TransactionDetailScreen::leaveReturnMode()
{
    if (!_isReturnMode) return;
    _isReturnMode = false;
    // Chosen quantities are reset, but the typed reason and refund method are kept for the next
    // return mode.
    _initReturnQuantities();
    _render();
}

void TransactionDetailScreen::onBackPressed()
{
    // Back does nothing while a return runs, so the screen stays open for the outcome.
    if (_returning.isBusy()) return;
    if (_isReturnMode) leaveReturnMode();
    else close();
}

void TransactionDetailScreen::_showTransaction(Transaction transaction)
{
    _currentTransaction = std::move(transaction);
    _filterReturnedItems();
    _initReturnQuantities();
    // Leaves return mode when the new read no longer allows a return. This does not render; every
    // caller calls _render itself.
    if (_isReturnMode && !returnOffered()) _isReturnMode = false;
}

// ---- Views ----------------------------------------------------------------------------------------

void TransactionDetailScreen::_render()
{
    setTitle(_isReturnMode ? QStringLiteral("Return Pesanan") : QStringLiteral("Order Information"));
    _printAction->setVisible(!_isReturnMode);
    _quantityLabels.clear();
    _minusButtons.clear();
    _plusButtons.clear();
    _returnTotal = nullptr;
    // These pointers refer to widgets about to be replaced; clearing them keeps
    // _renderReturnTotals from touching the old ones.
    _processButton = nullptr;

    auto* page = new QWidget();
    auto* outer = new QHBoxLayout(page);
    outer->setContentsMargins(16, 16, 16, 16);
    // Built without a parent, then adopted by the new page.
    QWidget* column = _isReturnMode ? _buildReturnModeView() : _buildNormalModeView();
    column->setParent(page);
    column->setMaximumWidth(kContentWidth);
    outer->addWidget(column, 1, Qt::AlignTop);
    // Gone from lookups at once; deleted later, since a button of it may be what led here.
    if (QWidget* old = _scroll->takeWidget()) {
        old->setParent(nullptr);
        old->deleteLater();
    }
    _scroll->setWidget(page);

    // The old bar may hold the button whose click led here, so it is detached and deleted later
    // too.
    if (_bottomBar) {
        _bottomBar->setParent(nullptr);
        _bottomBar->deleteLater();
    }
    _bottomBar = _buildBottomActionBar();
    _bottomHost->addWidget(_bottomBar);
    // Runs after both parts exist: the steppers live in the column and the refund total and
    // process button in the bar.
    if (_isReturnMode) _renderReturnTotals();
}

QWidget* TransactionDetailScreen::_buildNormalModeView()
{
    const Transaction& t = _currentTransaction;
    auto* view = new QWidget();
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    auto* header = new QHBoxLayout();
    auto* numberColumn = new QVBoxLayout();
    numberColumn->setSpacing(2);
    numberColumn->addWidget(
        Theme::label(QStringLiteral("Order Number"), Theme::TextRole::Caption, view, Theme::onSurfaceVariant));
    auto* number = Theme::label(detailNumber(t.id), Theme::TextRole::Headline, view);
    number->setObjectName(QStringLiteral("detailNumber"));
    Theme::makeSelectable(number);
    numberColumn->addWidget(number);
    header->addLayout(numberColumn, 1);
    // A status badge appears only for the two returned statuses; "Paid" is always shown.
    if (t.status == TransactionStatus::fullyReturned)
        header->addWidget(badge(t.status, Theme::error, view, QStringLiteral("detailStatusBadge")), 0,
                          Qt::AlignVCenter);
    else if (t.status == TransactionStatus::partlyReturned)
        header->addWidget(badge(t.status, Theme::warning, view, QStringLiteral("detailStatusBadge")), 0,
                          Qt::AlignVCenter);
    header->addWidget(badge(QStringLiteral("Paid"), Theme::success, view, QStringLiteral("detailPaidBadge")), 0,
                      Qt::AlignVCenter);
    layout->addLayout(header);

    auto* info = box(view, QStringLiteral("detailInfo"));
    auto* infoLayout = new QVBoxLayout(info);
    infoLayout->setContentsMargins(16, 12, 16, 12);
    auto* date = Theme::label(QStringLiteral("Date: ") + formatDetailDateTime(t.createdAt), Theme::TextRole::Body,
                              info);
    date->setObjectName(QStringLiteral("detailDate"));
    infoLayout->addWidget(date);
    auto* type = Theme::label(QStringLiteral("Type: ") + detailType(t.tableNumber), Theme::TextRole::Body, info);
    type->setObjectName(QStringLiteral("detailType"));
    infoLayout->addWidget(type);
    layout->addWidget(info);

    auto* customer = box(view);
    auto* customerLayout = new QVBoxLayout(customer);
    customerLayout->setContentsMargins(16, 12, 16, 12);
    customerLayout->addWidget(
        Theme::label(QStringLiteral("Customer:"), Theme::TextRole::Label, customer, Theme::onSurfaceVariant));
    auto* name = Theme::label(t.customerName, Theme::TextRole::Subtitle, customer);
    name->setObjectName(QStringLiteral("detailCustomer"));
    customerLayout->addWidget(name);
    layout->addWidget(customer);

    if (!_returnedItems.empty()) {
        auto* returned = box(view, QStringLiteral("returnedItemsBox"));
        auto* returnedLayout = new QVBoxLayout(returned);
        returnedLayout->setContentsMargins(16, 12, 16, 12);
        returnedLayout->addWidget(
            Theme::label(QStringLiteral("Item yang di-return:"), Theme::TextRole::Subtitle, returned, Theme::error));
        for (const TransactionItem& item : _returnedItems) {
            // std::abs shows the amount without a sign, whatever sign the stored price carries.
            auto* row = amountRow(returnedLineName(item), rupiah(std::abs(item.price * item.quantity)),
                                  Theme::TextRole::Body, returned, QStringLiteral("returnedItemAmount"), Theme::error);
            returnedLayout->addLayout(row);
        }
        layout->addWidget(returned);
    }

    // A fully returned sale lists no order items; its lines appear only in the returned box.
    if (t.status != TransactionStatus::fullyReturned) {
        auto* heading = Theme::label(QStringLiteral("Order Items"), Theme::TextRole::SectionHeading, view);
        heading->setObjectName(QStringLiteral("orderItemsHeading"));
        layout->addWidget(heading);
        for (const TransactionItem& item : _activeItems) layout->addWidget(_buildNormalItemCard(item));
    }
    layout->addStretch(1);
    return view;
}

QWidget* TransactionDetailScreen::_buildNormalItemCard(const TransactionItem& item)
{
    auto* card = box(nullptr, QStringLiteral("orderItemCard"));
    auto* layout = new QHBoxLayout(card);
    layout->setContentsMargins(16, 12, 16, 12);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    // The card shows the base name, and each modifier from the stored name gets its own "+" row.
    const LineName name = splitLineName(item.menuName);
    auto* base = Theme::label(name.base, Theme::TextRole::Subtitle, card);
    base->setObjectName(QStringLiteral("itemBaseName"));
    texts->addWidget(base);
    texts->addWidget(
        Theme::label(QString::number(item.quantity) + QStringLiteral("x @ Rp ") + formatDetailNumber(item.price),
                     Theme::TextRole::Label, card, Theme::onSurfaceVariant));
    for (const QString& modifier : name.modifiers) {
        auto* row = Theme::label(QStringLiteral("+ ") + modifier, Theme::TextRole::Caption, card, Theme::primary);
        row->setObjectName(QStringLiteral("itemModifier"));
        texts->addWidget(row);
    }
    layout->addLayout(texts, 1);
    auto* amount = Theme::label(rupiah(item.price * item.quantity), Theme::TextRole::Subtitle, card);
    layout->addWidget(amount, 0, Qt::AlignTop);
    return card;
}

QWidget* TransactionDetailScreen::_buildReturnModeView()
{
    const Transaction& t = _currentTransaction;
    auto* view = new QWidget();
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    auto* info = box(view);
    auto* infoLayout = new QVBoxLayout(info);
    infoLayout->setContentsMargins(16, 12, 16, 12);
    infoLayout->addWidget(Theme::label(QStringLiteral("Informasi Pesanan"), Theme::TextRole::Subtitle, info));
    infoLayout->addLayout(amountRow(QStringLiteral("Pesanan Asli"), transactionNumber(t.id), Theme::TextRole::Body,
                                    info, QStringLiteral("returnOrderNumber")));
    infoLayout->addLayout(amountRow(QStringLiteral("Tanggal"), formatDetailDateTime(t.createdAt), Theme::TextRole::Body,
                                    info, QStringLiteral("returnDate")));
    layout->addWidget(info);

    auto* items = box(view, QStringLiteral("returnItemsBox"));
    auto* itemsLayout = new QVBoxLayout(items);
    itemsLayout->setContentsMargins(16, 12, 16, 12);
    itemsLayout->setSpacing(10);
    auto* head = new QHBoxLayout();
    head->addWidget(Theme::label(QStringLiteral("Item Return"), Theme::TextRole::Subtitle, items), 1);
    auto* selectAll = new QPushButton(QStringLiteral("Pilih Semua"), items);
    selectAll->setObjectName(QStringLiteral("selectAllButton"));
    Theme::setButtonVariant(selectAll, Theme::ButtonVariant::Text);
    connect(selectAll, &QPushButton::clicked, this, [this] {
        // Sets every line to its full quantity; each call refreshes the totals on its own.
        for (std::size_t i = 0; i < _activeItems.size(); ++i) _setQuantity(i, _activeItems[i].quantity);
    });
    head->addWidget(selectAll);
    itemsLayout->addLayout(head);

    for (std::size_t i = 0; i < _activeItems.size(); ++i) {
        const TransactionItem& item = _activeItems[i];
        auto* row = new QWidget(items);
        row->setObjectName(QStringLiteral("returnItemRow"));
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        texts->addWidget(Theme::label(splitLineName(item.menuName).base, Theme::TextRole::Subtitle, row));
        texts->addWidget(Theme::label(QStringLiteral("Jumlah Asli: ") + QString::number(item.quantity),
                                      Theme::TextRole::Label, row, Theme::onSurfaceVariant));
        rowLayout->addLayout(texts, 1);

        auto* minus = new QPushButton(row);
        minus->setObjectName(QStringLiteral("returnMinus"));
        minus->setIcon(Icons::icon(QStringLiteral("remove_circle_outline"), Theme::error));
        minus->setFlat(true);
        minus->setToolTip(QStringLiteral("Kurangi"));
        auto* quantity = Theme::label(QStringLiteral("0"), Theme::TextRole::Subtitle, row);
        quantity->setObjectName(QStringLiteral("returnQuantity"));
        quantity->setMinimumWidth(32);
        quantity->setAlignment(Qt::AlignCenter);
        auto* plus = new QPushButton(row);
        plus->setObjectName(QStringLiteral("returnPlus"));
        plus->setIcon(Icons::icon(QStringLiteral("add_circle_outline"), Theme::primary));
        plus->setFlat(true);
        plus->setToolTip(QStringLiteral("Tambah"));
        // Each button keeps its row index; _setQuantity clamps, so minus at 0 and plus at the
        // line's quantity change nothing.
        connect(minus, &QPushButton::clicked, this, [this, i] { _setQuantity(i, _returnQuantities[i] - 1); });
        connect(plus, &QPushButton::clicked, this, [this, i] { _setQuantity(i, _returnQuantities[i] + 1); });
        rowLayout->addWidget(minus);
        rowLayout->addWidget(quantity);
        rowLayout->addWidget(plus);
        _minusButtons.push_back(minus);
        _quantityLabels.push_back(quantity);
        _plusButtons.push_back(plus);
        itemsLayout->addWidget(row);
    }
    layout->addWidget(items);

    auto* reasonBox = box(view);
    auto* reasonLayout = new QVBoxLayout(reasonBox);
    reasonLayout->setContentsMargins(16, 12, 16, 12);
    reasonLayout->addWidget(Theme::label(QStringLiteral("Alasan Return"), Theme::TextRole::Subtitle, reasonBox));
    auto* reason = new QPlainTextEdit(reasonBox);
    reason->setObjectName(QStringLiteral("returnReason"));
    reason->setPlaceholderText(QStringLiteral("Masukkan alasan return..."));
    // Re-renders rebuild this editor, so the text is restored from _reason and written back on
    // every change.
    reason->setPlainText(_reason);
    reason->setTabChangesFocus(true);
    // Height for three lines of text plus 20 pixels of padding.
    reason->setFixedHeight(reason->fontMetrics().lineSpacing() * 3 + 20);
    connect(reason, &QPlainTextEdit::textChanged, this, [this, reason] { _reason = reason->toPlainText(); });
    reasonLayout->addWidget(reason);
    layout->addWidget(reasonBox);

    auto* methodBox = box(view);
    auto* methodLayout = new QVBoxLayout(methodBox);
    methodLayout->setContentsMargins(16, 12, 16, 12);
    methodLayout->addWidget(
        Theme::label(QStringLiteral("Metode Pengembalian Dana"), Theme::TextRole::Subtitle, methodBox));
    auto* method = new QComboBox(methodBox);
    method->setObjectName(QStringLiteral("refundMethod"));
    method->addItems({QStringLiteral("Tunai"), QStringLiteral("Transfer Bank"), QStringLiteral("E-Wallet")});
    // Restores the previously chosen method after a re-render.
    method->setCurrentText(_refundMethod);
    connect(method, &QComboBox::currentTextChanged, this, [this](const QString& value) { _refundMethod = value; });
    methodLayout->addWidget(method);
    layout->addWidget(methodBox);
    layout->addStretch(1);
    return view;
}

QWidget* TransactionDetailScreen::_buildBottomActionBar()
{
    auto* bar = new QFrame(body());
    bar->setObjectName(QStringLiteral("detailBottomBar"));
    Theme::makeCard(bar);
    auto* outer = new QHBoxLayout(bar);
    outer->setContentsMargins(16, 12, 16, 12);
    auto* column = new QWidget(bar);
    column->setMaximumWidth(kContentWidth);
    outer->addWidget(column, 1);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    if (_isReturnMode) {
        auto* totalRow = new QHBoxLayout();
        totalRow->addWidget(Theme::label(QStringLiteral("Total Pengembalian"), Theme::TextRole::Subtitle, column));
        totalRow->addStretch(1);
        // Starts at Rp 0; _renderReturnTotals fills in the actual refund right after the bar is
        // added.
        _returnTotal = Theme::label(rupiah(0), Theme::TextRole::Amount, column, Theme::error);
        _returnTotal->setObjectName(QStringLiteral("returnTotal"));
        totalRow->addWidget(_returnTotal);
        layout->addLayout(totalRow);
        _processButton = new BusyButton(QStringLiteral("Proses Return"), column);
        _processButton->setObjectName(QStringLiteral("processReturnButton"));
        Theme::setButtonVariant(_processButton, Theme::ButtonVariant::Danger);
        _processButton->setMinimumHeight(44);
        _returning.attach(_processButton);
        connect(_processButton, &QPushButton::clicked, this, [this] { _processReturn(); });
        layout->addWidget(_processButton);
        return bar;
    }

    auto* head = new QHBoxLayout();
    head->addWidget(Theme::label(QStringLiteral("Order Summary"), Theme::TextRole::Subtitle, column), 1);
    // The Return button appears only while returnOffered holds, so a blocked or fully returned
    // sale shows none.
    if (returnOffered()) {
        auto* returnButton = new QPushButton(QStringLiteral("Return"), column);
        returnButton->setObjectName(QStringLiteral("returnButton"));
        returnButton->setIcon(Icons::icon(QStringLiteral("assignment_return"), Theme::onMessage, 18));
        Theme::setButtonVariant(returnButton, Theme::ButtonVariant::Danger);
        connect(returnButton, &QPushButton::clicked, this, [this] { enterReturnMode(); });
        head->addWidget(returnButton);
    }
    layout->addLayout(head);

    // The summary depends on the tax setting, so it is only correct once _loadTaxSettings has
    // rendered again.
    const DetailSummary summary = detailSummary(_currentTransaction, _activeItems, _priceIncludesTax());
    layout->addLayout(amountRow(QStringLiteral("Subtotal"), rupiah(summary.subtotal), Theme::TextRole::Body, column,
                                QStringLiteral("summarySubtotal")));
    if (summary.discount > 0)
        layout->addLayout(amountRow(QStringLiteral("Diskon"),
                                    QStringLiteral("-Rp ") + formatDetailNumber(summary.discount),
                                    Theme::TextRole::Body, column, QStringLiteral("summaryDiscount"), Theme::error));
    if (summary.tax > 0)
        layout->addLayout(amountRow(_priceIncludesTax() ? QStringLiteral("Pajak (Termasuk)") : QStringLiteral("Pajak"),
                                    rupiah(summary.tax), Theme::TextRole::Body, column, QStringLiteral("summaryTax")));
    auto* divider = new QFrame(column);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    layout->addWidget(divider);
    layout->addLayout(amountRow(QStringLiteral("Total Akhir"), rupiah(summary.total), Theme::TextRole::Amount, column,
                                QStringLiteral("summaryTotal"), Theme::primary));
    return bar;
}

void TransactionDetailScreen::_setQuantity(std::size_t position, int quantity)
{
    // Out-of-range positions are ignored. Example: a line with quantity 3 at 3 and plus pressed
    // gives 4, clamped back to 3.
    if (position >= _activeItems.size()) return;
    _returnQuantities[position] = std::clamp(quantity, 0, std::max(_activeItems[position].quantity, 0));
    _renderReturnTotals();
}

void TransactionDetailScreen::_renderReturnTotals()
{
    bool anyChosen = false;
    // Bounded by both sizes, since the labels exist only in return mode.
    for (std::size_t i = 0; i < _quantityLabels.size() && i < _returnQuantities.size(); ++i) {
        const int q = _returnQuantities[i];
        anyChosen = anyChosen || q > 0;
        _quantityLabels[i]->setText(QString::number(q));
        _minusButtons[i]->setEnabled(q >= 1);
        // Plus is enabled only below the line's stored quantity, and minus only from 1 upward.
        _plusButtons[i]->setEnabled(q < _activeItems[i].quantity);
    }
    // Goes through returnRefund, so the number matches the refund the return will apply.
    if (_returnTotal) _returnTotal->setText(rupiah(returnRefund(_currentTransaction, _activeItems, _returnQuantities)));
    // A busy button is left alone so a choice change cannot re-enable it mid-return.
    if (_processButton && !_processButton->isBusy()) _processButton->setEnabled(anyChosen);
}

// ---- Receipts ----------------------------------------------------------------------------------------

QCoro::Task<> TransactionDetailScreen::_showPrintPreview()
{
    QPointer self(this);
    ReceiptInputs inputs;
    try {
        // The preview passes false, so it reads no printers and shows the 58 width.
        inputs = co_await detailReceipt(_currentTransaction, _activeItems, _priceIncludesTax(), false);
    } catch (const std::exception&) {
        // Read failures simply end the preview; no message is shown.
        co_return; // no preview without the account and branch; nothing to say
    }
    if (!::isMounted(self)) co_return;

    auto* dialog = new AppDialog(this);
    dialog->setObjectName(QStringLiteral("printPreviewDialog"));
    dialog->setMaximumWidth(400);
    dialog->resize(400, 640);
    auto* layout = new QVBoxLayout(dialog->content());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* header = new QHBoxLayout();
    header->addWidget(Theme::label(QStringLiteral("Print Preview"), Theme::TextRole::PageTitle, dialog), 1);
    auto* closeButton = new QToolButton(dialog);
    closeButton->setToolTip(QStringLiteral("Tutup"));
    closeButton->setObjectName(QStringLiteral("previewClose"));
    closeButton->setIcon(Icons::icon(QStringLiteral("close")));
    closeButton->setAutoRaise(true);
    connect(closeButton, &QToolButton::clicked, dialog, &QDialog::reject);
    header->addWidget(closeButton);
    layout->addLayout(header);
    layout->addWidget(scrollAround(new ReceiptPreviewWidget(inputs), dialog), 1);
    auto* buttons = new QHBoxLayout();
    auto* share = new QPushButton(Icons::icon(QStringLiteral("share"), Theme::primary, 18), QStringLiteral("Share"),
                                  dialog);
    share->setObjectName(QStringLiteral("previewShare"));
    Theme::setButtonVariant(share, Theme::ButtonVariant::Outlined);
    auto* print = new QPushButton(Icons::icon(QStringLiteral("print"), Theme::onPrimary, 18), QStringLiteral("Print"),
                                  dialog);
    print->setObjectName(QStringLiteral("previewPrint"));
    // Custom result codes outside QDialog's Accepted and Rejected tell Share and Print apart from
    // a close.
    constexpr int shareResult = 2;
    constexpr int printResult = 3;
    connect(share, &QPushButton::clicked, dialog, [dialog] { dialog->done(shareResult); });
    connect(print, &QPushButton::clicked, dialog, [dialog] { dialog->done(printResult); });
    buttons->addWidget(share, 1);
    buttons->addWidget(print, 1);
    layout->addLayout(buttons);
    dialog->setDefaultAction(print);

    const int result = co_await showDialog(dialog);
    if (!::isMounted(self)) co_return;
    // The dialog is deleted only while the screen exists; share and print are started but not
    // awaited.
    dialog->deleteLater();
    if (result == shareResult) _shareReceipt();
    if (result == printResult) _reprintReceipt();
}

QCoro::Task<> TransactionDetailScreen::_reprintReceipt()
{
    QPointer self(this);
    auto service = _printerService; // kept while the print runs, even when the screen closes
    SnackBar::show(this, QStringLiteral("Mencetak ke printer..."));
    try {
        ReceiptInputs inputs = co_await detailReceipt(_currentTransaction, _activeItems, _priceIncludesTax(), true);
        // A false result is reported as the printer not being connected; thrown errors are shown
        // with their text.
        const bool printed = co_await service->printReceipt(std::move(inputs));
        if (::isMounted(self) && !printed)
            SnackBar::error(this, QStringLiteral("Printer Bluetooth belum terhubung. Cek Pengaturan Printer."));
    } catch (const std::exception& e) {
        if (::isMounted(self)) SnackBar::error(this, QStringLiteral("Gagal mencetak: ") + errorText(e));
    }
}

QCoro::Task<> TransactionDetailScreen::_shareReceipt()
{
    QPointer self(this);
    auto service = _printerService;
    SnackBar::show(this, QStringLiteral("Menyiapkan Struk..."));
    try {
        ReceiptInputs inputs = co_await detailReceipt(_currentTransaction, _activeItems, _priceIncludesTax(), true);
        co_await service->shareReceipt(std::move(inputs));
    } catch (const std::exception& e) {
        if (::isMounted(self)) SnackBar::error(this, QStringLiteral("Gagal membagikan struk: ") + errorText(e));
    }
}

// ---- Returns ---------------------------------------------------------------------------------------

QCoro::Task<> TransactionDetailScreen::_processReturn()
{
    // A second click while a return runs gets no token and returns at once; the token is held
    // until release or the end of the coroutine.
    auto busy = _returning.tryStart();
    if (!busy) co_return;
    // Checked again after taking the token, since the mode or the sale may have changed since the
    // button was drawn.
    if (!_isReturnMode || !returnOffered()) co_return;
    if (_reason.trimmed().isEmpty()) {
        SnackBar::error(this, QStringLiteral("Alasan retur harus diisi"));
        co_return;
    }
    // Nothing chosen means nothing to send; normally the disabled button already prevents this.
    if (std::none_of(_returnQuantities.begin(), _returnQuantities.end(), [](int q) { return q > 0; })) co_return;

    QPointer self(this);
    auto* progress = BlockingProgressDialog::start(this, QStringLiteral("Memproses retur..."));
    QPointer<BlockingProgressDialog> progressGuard(progress);
    // The current sale and its positional quantities go to the return chain; the screen waits for
    // its outcome.
    const ReturnOutcome outcome = co_await runReturn(_currentTransaction, _returnQuantities);
    if (!::isMounted(self)) co_return;
    if (progressGuard) progressGuard->finish();

    using Kind = ReturnOutcome::Kind;
    switch (outcome.kind) {
    case Kind::Done: {
        // The sale from the outcome replaces the shown one, return mode and the reason end, and
        // the page is rebuilt before any message.
        _showTransaction(*outcome.transaction);
        _isReturnMode = false;
        _reason.clear();
        _render();
        if (!outcome.reloaded) SnackBar::warning(this, QStringLiteral("Daftar item belum dapat dimuat ulang"));
        // Released before the success dialog, so back and another return are not blocked while it
        // waits.
        busy.release();
        auto* dialog = new AppDialog(this, QStringLiteral("Retur Berhasil"));
        dialog->setObjectName(QStringLiteral("returnSuccessDialog"));
        auto* layout = new QVBoxLayout(dialog->content());
        layout->setContentsMargins(0, 0, 0, 0);
        auto* icon = new QLabel(dialog);
        icon->setPixmap(Icons::pixmap(QStringLiteral("check_circle"), Theme::success, 64));
        icon->setAlignment(Qt::AlignCenter);
        layout->addWidget(icon);
        auto* message = Theme::label(QStringLiteral("Dana sebesar Rp ") + formatDetailNumber(outcome.refund)
                                         + QStringLiteral(" berhasil diretur."),
                                     Theme::TextRole::Body, dialog);
        message->setObjectName(QStringLiteral("returnSuccessText"));
        message->setWordWrap(true);
        message->setAlignment(Qt::AlignCenter);
        layout->addWidget(message);
        dialog->addAction(QStringLiteral("OK"), QDialog::Accepted, true);
        co_await showDialog(dialog);
        if (::isMounted(self)) dialog->deleteLater();
        co_return;
    }
    case Kind::Changed:
        // The sale changed on the back end: the fresh read is shown and the quantities are reset;
        // return mode stays only if still offered.
        _showTransaction(*outcome.transaction);
        _render();
        SnackBar::warning(this, QStringLiteral("Transaksi telah berubah. Data dimuat ulang."));
        co_return;
    // Nothing was written, so the mode and the chosen quantities stay as they were.
    case Kind::ReadFailed: SnackBar::error(this, QStringLiteral("Gagal melakukan retur: ") + outcome.error); co_return;
    case Kind::RolledBack:
        // Positions may have moved with the lines' new order: the chosen quantities start again.
        if (outcome.transaction) _showTransaction(*outcome.transaction);
        else _initReturnQuantities();
        _render();
        SnackBar::error(this, QStringLiteral("Gagal melakukan retur: ") + outcome.error
                                  + QStringLiteral(". Perubahan dibatalkan."));
        co_return;
    case Kind::RestoreFailed:
        // Once the restore fails, the sale may be half rewritten, so returns stay off on this
        // screen and return mode ends.
        _returnBlocked = true;
        _isReturnMode = false;
        if (outcome.transaction) _showTransaction(*outcome.transaction);
        _render();
        busy.release();
        co_await messageDialog(this, QStringLiteral("Retur gagal"),
                               QStringLiteral("Retur gagal dan data transaksi mungkin tidak lengkap. Buka ulang "
                                              "transaksi dan periksa."));
        co_return;
    }
}
