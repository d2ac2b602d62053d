/*
 * Shows one menu item's stock log as three summary tiles, a row of reason chips and a card list
 * drawn by `StockHistoryDelegate`, with an edit and a delete dialog per entry. `_load` fetches the
 * whole log into `_entries`. `_applyFilter` rebuilds `_shown`, the model's row count and the tiles
 * from it, and `_render` chooses between the loading, empty, failure and list states. The delegate
 * reads `_shown` through a pointer, so `_shown` and the model's row count are changed together.
 * Writes go through `_writing` one at a time, and each successful write reloads the log and calls
 * `_onChanged`.
 */
#include "screens/catalog/stock_history_screen.h"

#include "screens/catalog/stock_history_rules.h"
#include "services/api_service.h"
#include "utils/json_value.h"
#include "widgets/card_list.h"
#include "widgets/choice_chip_row.h"
#include "widgets/dialogs.h"
#include "widgets/form_field.h"
#include "widgets/icons.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Card padding, the blank gap under each card, and the side of the square edit and delete buttons.
constexpr int kHistoryPadding = 16;
constexpr int kHistoryGap = 8;
constexpr int kButton = 36;

} // namespace

// One card per entry: reason icon and label, the before → after pill, note, transaction, time; at
// the right the edit and delete buttons over the change.
class StockHistoryDelegate : public CardDelegate {
public:
    // Keeps a pointer to the screen's vector, not a copy, so each paint reads the entries as they
    // are now.
    StockHistoryDelegate(const std::vector<Json>* entries, QObject* parent) : CardDelegate(parent), _entries(entries) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const Json& entry = at(index);
        int lines = 0;
        if (!fieldText(entry, "note").isEmpty()) ++lines;
        if (fieldValue(entry, "transaction_id")) ++lines;
        if (!entryTimeText(entry).isEmpty()) ++lines;
        // Height is both paddings (32), the label (24), a 6 px gap, the pill (22) and 20 per
        // optional line, at least 112, plus the gap. With no optional lines, 84 rises to 112,
        // giving 120; with all three lines, 144 gives 152.
        return {300, std::max(kHistoryPadding * 2 + 24 + 6 + 22 + lines * 20, 112) + kHistoryGap};
    }

    std::vector<Zone> zones(const QModelIndex& index, const QRect& rect) const override
    {
        // An entry without a usable id gets no zones, so it has neither buttons nor click areas.
        if (!stockLogEntryId(at(index))) return {};
        const QRect card = cardRect(rect);
        // Edit sits 16 + 72 px in from the card's right edge and 8 px below its top; delete sits
        // directly to its right, ending at the padding.
        const QRect edit(card.right() - kHistoryPadding - 2 * kButton, card.top() + 8, kButton, kButton);
        return {{QStringLiteral("edit"), edit}, {QStringLiteral("delete"), edit.translated(kButton, 0)}};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const Json& entry = at(index);
        const QRect card = cardRect(option.rect);
        paintCard(*painter, card);
        const ReasonStyle style = reasonStyle(entryReason(entry));
        const QRect inner = card.adjusted(kHistoryPadding, kHistoryPadding, -kHistoryPadding, -kHistoryPadding);
        Icons::paint(*painter, QRectF(inner.left(), inner.top(), 28, 28), style.icon, style.color);

        const int textLeft = inner.left() + 40;
        // The text column stops before the two buttons, with 8 px to spare.
        const int textWidth = inner.right() - 2 * kButton - 8 - textLeft;
        int y = inner.top();
        paintText(*painter, QRectF(textLeft, y, textWidth, 24), style.label, Theme::font(Theme::TextRole::Subtitle),
                  Theme::onSurface);
        y += 30;
        const QString pill = quantityFieldText(entry, "stock_before") + QStringLiteral(" → ")
                             + quantityFieldText(entry, "stock_after") + QStringLiteral(" unit");
        const QFont badge = Theme::font(Theme::TextRole::Caption);
        // The pill is as wide as its text plus 8 px on each side.
        const QRectF pillRect(textLeft, y, QFontMetrics(badge).horizontalAdvance(pill) + 16, 22);
        // Antialiasing, pen and brush are restored so they do not carry over into the text painted
        // next.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(Theme::surfaceContainer);
        painter->drawRoundedRect(pillRect, 11, 11);
        painter->restore();
        paintText(*painter, pillRect, pill, badge, Theme::onSurfaceVariant, Qt::AlignCenter);
        y += 26;
        const QFont small = Theme::font(Theme::TextRole::Label);
        if (const QString note = fieldText(entry, "note"); !note.isEmpty()) {
            paintText(*painter, QRectF(textLeft, y, textWidth, 20), note, small, Theme::onSurface);
            y += 20;
        }
        if (fieldValue(entry, "transaction_id")) {
            Icons::paint(*painter, QRectF(textLeft, y + 2, 16, 16), QStringLiteral("receipt"), Theme::onSurfaceVariant);
            paintText(*painter, QRectF(textLeft + 20, y, textWidth - 20, 20),
                      QStringLiteral("Transaksi #") + fieldText(entry, "transaction_id"), small,
                      Theme::onSurfaceVariant);
            y += 20;
        }
        if (const QString time = entryTimeText(entry); !time.isEmpty())
            paintText(*painter, QRectF(textLeft, y, textWidth, 20), time, Theme::font(Theme::TextRole::Caption),
                      Theme::outline);

        // Button icons are drawn from the same zones used for clicks, so what is painted matches
        // where a click lands.
        for (const Zone& zone : zones(index, option.rect)) {
            const bool edit = zone.action == QLatin1String("edit");
            Icons::paint(*painter, QRectF(zone.rect).adjusted(8, 8, -8, -8),
                         edit ? QStringLiteral("edit") : QStringLiteral("delete"), edit ? Theme::info : Theme::error);
        }
        const qint64 change = wholePart(entry, "change_amount");
        // The change sits under the buttons, right-aligned. Only a positive change uses the
        // primary color; zero and negative use the error color.
        const QRectF amount(inner.right() - 2 * kButton, inner.top() + kButton, 2 * kButton, 26);
        paintText(*painter, amount, signedChangeText(change), Theme::font(Theme::TextRole::Amount),
                  change > 0 ? Theme::primary : Theme::error, Qt::AlignRight | Qt::AlignVCenter);
        paintText(*painter, amount.translated(0, 24), QStringLiteral("unit"), Theme::font(Theme::TextRole::Caption),
                  Theme::onSurfaceVariant, Qt::AlignRight | Qt::AlignVCenter);
    }

private:
    // Rows map straight to `_shown`; `_applyFilter` keeps the model's row count equal to its size.
    const Json& at(const QModelIndex& index) const { return (*_entries)[static_cast<std::size_t>(index.row())]; }
    // The bottom gap of each row stays unpainted, which separates the cards.
    static QRect cardRect(const QRect& row) { return row.adjusted(0, 0, 0, -kHistoryGap); }

    const std::vector<Json>* _entries;
};

StockHistoryScreen::StockHistoryScreen(int menuItemId, QString menuName, std::function<void()> onChanged,
                                       QWidget* parent)
    : Page(QStringLiteral("Riwayat Stok"), parent), _menuItemId(menuItemId), _onChanged(std::move(onChanged)),
      _filterKey(allReasonsKey)
{
    setObjectName(QStringLiteral("stockHistoryScreen"));
    setSubtitle(menuName);
    addRefreshAction(this, QStringLiteral("historyRefresh"), [this] { _load(); });

    auto* layout = new QVBoxLayout(body());
    layout->setContentsMargins(16, 16, 16, 0);
    layout->setSpacing(12);

    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(8);
    // Table of the three tiles. Each entry points at the member that receives its value label,
    // which `_applyFilter` later fills.
    const struct {
        const char* name;
        QString label;
        QColor color;
        QString icon;
        QLabel** value;
    } summary[] = {{"historyCurrent", QStringLiteral("Stok Sekarang"), Theme::info, QStringLiteral("inventory_2"),
                    &_current},
                   {"historyIn", QStringLiteral("Total Masuk"), Theme::primary, QStringLiteral("arrow_downward"), &_in},
                   {"historyOut", QStringLiteral("Total Keluar"), Theme::error, QStringLiteral("arrow_upward"), &_out}};
    for (const auto& tile : summary) {
        auto* frame = new QFrame(body());
        Theme::makeCard(frame);
        auto* column = new QVBoxLayout(frame);
        column->setContentsMargins(12, 10, 12, 10);
        column->setSpacing(2);
        auto* icon = new QLabel(frame);
        icon->setPixmap(Icons::pixmap(tile.icon, tile.color, 20));
        column->addWidget(icon);
        auto* value = new QLabel(frame);
        value->setObjectName(QString::fromLatin1(tile.name));
        Theme::setTextRole(value, Theme::TextRole::Amount);
        Theme::setTextColor(value, tile.color);
        column->addWidget(value);
        auto* label = new QLabel(tile.label, frame);
        Theme::setTextRole(label, Theme::TextRole::Caption);
        Theme::setTextColor(label, Theme::onSurfaceVariant);
        column->addWidget(label);
        *tile.value = value;
        tiles->addWidget(frame, 1);
    }
    layout->addLayout(tiles);

    _chips = new ChoiceChipRow(body());
    _chips->setObjectName(QStringLiteral("historyReasonChips"));
    QList<ChoiceChipRow::Choice> choices;
    // Each chip's object name is "reason_" followed by its key.
    for (const auto& [key, label] : stockReasonChips()) choices.append({key, label, QStringLiteral("reason_") + key});
    _chips->setChoices(choices, _filterKey);
    // Choosing a chip refilters the entries already loaded; it sends no request.
    connect(_chips, &ChoiceChipRow::chosen, this, [this](const QString& key) {
        _filterKey = key;
        _applyFilter();
    });
    layout->addWidget(_chips);

    _views = new CardListStates(QStringLiteral("history"), QStringLiteral("Belum ada riwayat"),
                                QStringLiteral("historyEmpty"), body());
    _list = _views->list();
    connect(_views, &StateStack::retryRequested, this, [this] { _load(); });
    _list->setObjectName(QStringLiteral("historyList"));
    _model = new RowCountModel(_list);
    // Given the address of `_shown`, which must outlive the delegate; both belong to this screen.
    _delegate = new StockHistoryDelegate(&_shown, _list);
    _list->setModel(_model);
    _list->setItemDelegate(_delegate);
    connect(_delegate, &CardDelegate::actionTriggered, this, [this](const QModelIndex& index, const QString& action) {
        // Drops an index past the current rows. The entry is copied because a reload during the
        // dialog can replace `_shown`.
        if (index.row() >= static_cast<int>(_shown.size())) return;
        const Json entry = _shown[static_cast<std::size_t>(index.row())];
        if (action == QLatin1String("edit")) _showEditDialog(entry);
        else _confirmDelete(entry);
    });
    layout->addWidget(_views, 1);
    // One correction at a time: while one is stored the entries take no edit or delete, so a
    // second one confirmed meanwhile is never lost.
    _writing.onBusyChanged(_list, [this](bool busy) { _list->setEnabled(!busy); });

    // Runs before any data arrives, so the tiles show 0 and the list starts with no rows.
    _applyFilter();
    _load();
}

QCoro::Task<> StockHistoryScreen::_load()
{
    // Refresh, retry and the reload after a write can overlap. Only the reply to the newest ticket
    // is applied.
    const auto ticket = _loads.next();
    // Tells whether the screen was destroyed while the request was awaited.
    QPointer self(this);
    _loading = true;
    _render();
    try {
        auto entries = co_await ApiService::getStockHistory(_menuItemId);
        // A stale reply returns without touching `_loading`, which the newer load set and will
        // clear itself.
        if (!::isMounted(self) || !_loads.isCurrent(ticket)) co_return;
        _entries = std::move(entries);
        _hasLoaded = true;
        // A successful load clears any earlier failure, so `_render` shows the list again.
        _failure.reset();
    } catch (const std::exception& e) {
        // The entries in sight stay; without any, the page says what failed.
        if (!::isMounted(self) || !_loads.isCurrent(ticket)) co_return;
        qWarning().noquote() << "Riwayat stok gagal dimuat:" << e.what();
        // Only a failure before any successful load gets a message on the page. Later failures are
        // only logged, and the old entries stay shown.
        if (!_hasLoaded) _failure = QStringLiteral("Gagal memuat riwayat stok: ") + errorText(e);
    }
    _loading = false;
    _applyFilter();
}

void StockHistoryScreen::_applyFilter()
{
    _shown = filterStockLog(_entries, _filterKey);
    _model->reset(static_cast<int>(_shown.size()));
    // The tiles sum every loaded entry, not only the filtered ones, so choosing a chip does not
    // change them.
    const StockSummary summary = stockSummary(_entries);
    _current->setText(QStringLiteral("%1 unit").arg(summary.current));
    _in->setText(QStringLiteral("+%1 unit").arg(summary.totalIn));
    _out->setText(QStringLiteral("-%1 unit").arg(summary.totalOut));
    _render();
}

void StockHistoryScreen::_sayWriteRunning()
{
    SnackBar::warning(this, QStringLiteral("Perubahan sebelumnya masih disimpan. Coba lagi setelah selesai."));
}

void StockHistoryScreen::_render()
{
    // A failure is hidden while loading, so a retry shows the loading state instead of the old
    // message.
    if (_failure && !_loading) _views->showFailure(*_failure);
    else _views->showState(_loading, _shown.empty());
}

QCoro::Task<> StockHistoryScreen::_confirmDelete(Json entry)
{
    const auto id = stockLogEntryId(entry);
    // An entry that `stockLogEntryId` cannot read cannot be addressed by the delete call.
    if (!id) co_return;
    QPointer self(this);
    const ReasonStyle style = reasonStyle(entryReason(entry));
    const qint64 change = wholePart(entry, "change_amount");
    // Held as a `QPointer` because the dialog can be destroyed while it is awaited; `deleteLater`
    // is called only when it still exists.
    QPointer<AppDialog> dialog = new AppDialog(this, QStringLiteral("Hapus Riwayat"));
    dialog->setObjectName(QStringLiteral("historyDeleteDialog"));
    auto* layout = new QVBoxLayout(dialog->content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* box = new QFrame(dialog->content());
    Theme::makeCard(box);
    auto* boxLayout = new QVBoxLayout(box);
    auto* reason = new QLabel(style.label, box);
    Theme::setTextRole(reason, Theme::TextRole::Subtitle);
    boxLayout->addWidget(reason);
    auto* changeLine = new QLabel(QStringLiteral("Perubahan: ") + signedChangeText(change) + QStringLiteral(" unit"),
                                  box);
    changeLine->setObjectName(QStringLiteral("historyDeleteChange"));
    boxLayout->addWidget(changeLine);
    if (const QString note = fieldText(entry, "note"); !note.isEmpty()) boxLayout->addWidget(new QLabel(note, box));
    layout->addWidget(box);
    auto* announcement = new QLabel(QStringLiteral("Stok akan dikoreksi otomatis sebesar ") + correctionText(change)
                                        + QStringLiteral(" unit setelah dihapus."),
                                    dialog->content());
    announcement->setObjectName(QStringLiteral("historyDeleteAnnouncement"));
    announcement->setWordWrap(true);
    layout->addWidget(announcement);
    dialog->addAction(QStringLiteral("Batal"), QDialog::Rejected)->setObjectName(QStringLiteral("historyDeleteCancel"));
    QPushButton* confirm = dialog->addAction(QStringLiteral("Hapus"), QDialog::Accepted, true);
    confirm->setObjectName(QStringLiteral("historyDeleteConfirm"));
    Theme::setButtonVariant(confirm, Theme::ButtonVariant::Danger);
    const int result = co_await showDialog(dialog);
    if (dialog) dialog->deleteLater();
    // If the dialog is cancelled or the screen is gone, nothing is sent.
    if (!::isMounted(self) || result != QDialog::Accepted) co_return;

    // While `busy` is held, `onBusyChanged` keeps the list disabled. A second write attempted
    // meanwhile is refused with a warning instead of being queued.
    auto busy = _writing.tryStart();
    if (!busy) {
        _sayWriteRunning();
        co_return;
    }
    try {
        co_await ApiService::deleteStockLog(*id);
    } catch (const std::exception& e) {
        if (::isMounted(self)) SnackBar::error(this, QStringLiteral("Gagal menghapus: ") + errorText(e));
        co_return;
    }
    if (!::isMounted(self)) co_return;
    SnackBar::success(this, QStringLiteral("Riwayat berhasil dihapus ✓"));
    // The reload is started and not awaited, so `_onChanged` runs before the new entries arrive.
    _load();
    if (_onChanged) _onChanged();
}

QCoro::Task<> StockHistoryScreen::_showEditDialog(Json entry)
{
    const auto id = stockLogEntryId(entry);
    if (!id) co_return;
    QPointer self(this);
    const StockLogEditState state = stockLogEditState(entry);
    QPointer<AppDialog> dialog = new AppDialog(this, QStringLiteral("Edit Riwayat"));
    dialog->setObjectName(QStringLiteral("historyEditDialog"));
    dialog->setMinimumWidth(380);
    auto* layout = new QVBoxLayout(dialog->content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto* box = new QFrame(dialog->content());
    Theme::makeCard(box);
    auto* row = new QHBoxLayout(box);
    // Builds a caption with a value under it. An invalid color, such as the `{}` passed for
    // "before", leaves the value in the default text color.
    const auto column = [box](const QString& caption, const QString& value, const QColor& color) {
        auto* layout = new QVBoxLayout;
        auto* label = new QLabel(caption, box);
        Theme::setTextRole(label, Theme::TextRole::Caption);
        Theme::setTextColor(label, Theme::onSurfaceVariant);
        layout->addWidget(label);
        auto* number = new QLabel(value, box);
        Theme::setTextRole(number, Theme::TextRole::Subtitle);
        if (color.isValid()) Theme::setTextColor(number, color);
        layout->addWidget(number);
        return layout;
    };
    row->addLayout(column(QStringLiteral("Stok Sebelum"), QStringLiteral("%1 unit").arg(state.before), {}));
    auto* arrow = new QLabel(box);
    arrow->setPixmap(Icons::pixmap(QStringLiteral("arrow_forward"), Theme::onSurfaceVariant, 20));
    row->addWidget(arrow);
    row->addLayout(column(QStringLiteral("Stok Sesudah"), QStringLiteral("%1 unit").arg(state.after),
                          state.incoming ? Theme::primary : Theme::error));
    layout->addWidget(box);

    FormField* amount = nullptr;
    // A sale gets no amount field, so `amount` stays null and the handler below passes empty text,
    // which `stockLogEditRequest` ignores for sales.
    if (!state.isSale) {
        amount = new FormField(state.incoming ? QStringLiteral("Jumlah masuk (unit)")
                                              : QStringLiteral("Jumlah keluar (unit)"),
                               dialog->content());
        amount->setObjectName(QStringLiteral("historyEditAmount"));
        amount->setLeadingIcon(state.incoming ? QStringLiteral("add_circle") : QStringLiteral("remove_circle"));
        amount->setHelperText(QStringLiteral("Ubah jumlahnya, misal 3 → 2"));
        amount->setSuffix(QStringLiteral("unit"));
        amount->setNumeric();
        amount->setText(state.amountText);
        layout->addWidget(amount);
    }
    auto* noteLabel = new QLabel(QStringLiteral("Catatan"), dialog->content());
    noteLabel->setObjectName(QStringLiteral("fieldLabel"));
    layout->addWidget(noteLabel);
    auto* note = new QPlainTextEdit(state.note, dialog->content());
    note->setObjectName(QStringLiteral("historyEditNote"));
    note->setPlaceholderText(QStringLiteral("Tulis catatan (opsional)"));
    note->setFixedHeight(note->fontMetrics().lineSpacing() * 2 + 24);
    note->setTabChangesFocus(true);
    layout->addWidget(note);
    if (state.isSale) {
        auto* locked = new QLabel(QStringLiteral("Jumlah penjualan tidak bisa diubah manual."), dialog->content());
        locked->setObjectName(QStringLiteral("historyEditSaleNote"));
        Theme::setTextRole(locked, Theme::TextRole::Caption);
        Theme::setTextColor(locked, Theme::warning);
        layout->addWidget(locked);
    }
    dialog->addAction(QStringLiteral("Batal"), QDialog::Rejected)->setObjectName(QStringLiteral("historyEditCancel"));
    // Save is given -1 instead of `QDialog::Accepted`; the handler below calls `accept()` itself,
    // and only once a request was built.
    QPushButton* save = dialog->addAction(QStringLiteral("Simpan"), -1, true);
    save->setObjectName(QStringLiteral("historyEditSave"));
    // Shared between the click handler and this coroutine, so the built request is still readable
    // after the dialog is gone.
    auto request = std::make_shared<std::optional<StockLogEdit>>();
    // The dialog is the connection's context, so the handler is disconnected once the dialog is
    // destroyed.
    connect(save, &QPushButton::clicked, dialog, [this, dialog, amount, note, state, request] {
        *request = stockLogEditRequest(state, amount ? amount->text() : QString(), note->toPlainText());
        if (!*request) {
            SnackBar::error(this, QStringLiteral("Jumlah harus angka positif"));
            return;
        }
        dialog->accept();
    });
    if (amount) amount->edit()->setFocus();
    const int result = co_await showDialog(dialog);
    if (dialog) dialog->deleteLater();
    // Acceptance counts only when a request was built; a dialog accepted any other way sends
    // nothing.
    if (!::isMounted(self) || result != QDialog::Accepted || !*request) co_return;

    auto busy = _writing.tryStart();
    if (!busy) {
        _sayWriteRunning();
        co_return;
    }
    // Copied out before the awaited call, so the request stays the same for the whole write.
    const StockLogEdit edit = **request;
    try {
        co_await ApiService::updateStockLog(*id, edit.changeAmount, edit.note);
    } catch (const std::exception& e) {
        if (::isMounted(self)) SnackBar::error(this, QStringLiteral("Gagal: ") + errorText(e));
        co_return;
    }
    if (!::isMounted(self)) co_return;
    SnackBar::success(this, QStringLiteral("Riwayat berhasil diperbarui ✓"));
    _load();
    if (_onChanged) _onChanged();
}
