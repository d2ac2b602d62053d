/*
 * Wires the stock overview: a page that loads the user's menu items, filters them through the
 * rules, and draws each one as a card. Clicks on the card's zones turn into tracking toggles, add
 * or reduce dialogs, a settings dialog or the history page. The delegate reads the screen's
 * `_items` and `_shown` through pointers, so both vectors and the model's row count have to change
 * together in `_applyFilter`. Every write ends in the card's `onChanged`, which reloads the list.
 * The switch and settings paths first re-read the item from the back end, so they write against
 * its current stock rather than the possibly older card.
 */
#include "screens/catalog/stock_management_screen.h"

#include "screens/catalog/stock_history_screen.h"
#include "screens/catalog/stock_management_rules.h"
#include "services/api_service.h"
#include "widgets/card_list.h"
#include "widgets/choice_chip_row.h"
#include "widgets/dialogs.h"
#include "widgets/form_field.h"
#include "widgets/icons.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "widgets/tinted_frame.h"
#include "widgets/toggle_switch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Both sizeHint and zones derive from these, so paint and hit-testing agree. A tracked card is
// 16*2+56+64+36+16 = 204 pixels plus the 8 gap, 212 in all. An untracked card is 32+56+8 = 96.
constexpr int kStockPadding = 16;
constexpr int kStockGap = 8;
constexpr int kTopRow = 56;
constexpr int kControls = 64;
constexpr int kLinks = 36;

// The item as the back end holds it now (the overview's list may be older).
QCoro::Task<MenuItem> readCurrent(int userId, int menuItemId)
{
    // Fetches the user's whole list and picks the item by id. An id that is not there throws, and
    // callers catch that and report it through onError.
    const std::vector<MenuItem> items = co_await ApiService::getMenuItemsByUserId(userId);
    const auto found = std::find_if(items.begin(), items.end(), [&](const MenuItem& m) { return m.id == menuItemId; });
    if (found == items.end()) throw std::runtime_error("Menu tidak ditemukan");
    co_return *found;
}

QCoro::Task<> sendSettings(StockSettingsRequest request)
{
    co_await ApiService::updateStockSettings(request.menuItemId, request.trackStock, request.stock,
                                             request.lowStockAlert, request.isAvailable);
}

} // namespace

// ---- The card ---------------------------------------------------------------------------------

QString StockItemCard::_statusLabel() const
{
    return statusStyle(stockStatus(item)).label;
}

QColor StockItemCard::_statusColor() const
{
    return statusStyle(stockStatus(item)).color;
}

QCoro::Task<> StockItemCard::toggleTracking(StockItemCard card, bool on)
{
    try {
        // The card is taken by value, so its callbacks and item outlive the screen's list across
        // these awaits.
        const MenuItem current = co_await readCurrent(card.userId, card.item.id.value_or(0));
        co_await sendSettings(trackingSwitchRequest(current, on));
    } catch (const std::exception& e) {
        if (card.onError) card.onError(errorText(e));
        co_return;
    }
    // Reached only when both the read and the write succeeded; any failure went to onError and
    // returned.
    if (card.onChanged) card.onChanged();
}

QCoro::Task<> StockItemCard::_showAdjustDialog(StockItemCard card, QPointer<QWidget> context, bool add)
{
    // The context may already be gone by the time the coroutine starts, and then no dialog opens.
    if (!context) co_return;
    QPointer<AppDialog> dialog = new AppDialog(context,
                                               add ? QStringLiteral("Tambah Stok") : QStringLiteral("Kurangi Stok"));
    dialog->setObjectName(QStringLiteral("stockAdjustDialog"));
    dialog->setMinimumWidth(360);
    auto* layout = new QVBoxLayout(dialog->content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* current = new QLabel(QStringLiteral("Stok saat ini: %1 unit").arg(card.item.stock), dialog->content());
    current->setObjectName(QStringLiteral("stockAdjustCurrent"));
    layout->addWidget(current);
    auto* amount = new FormField(QStringLiteral("Jumlah"), dialog->content());
    amount->setObjectName(QStringLiteral("stockAdjustAmount"));
    amount->setSuffix(QStringLiteral("unit"));
    amount->setNumeric();
    layout->addWidget(amount);
    auto* note = new FormField(QStringLiteral("Catatan (opsional)"), dialog->content());
    note->setObjectName(QStringLiteral("stockAdjustNote"));
    layout->addWidget(note);
    dialog->addAction(QStringLiteral("Batal"), QDialog::Rejected)->setObjectName(QStringLiteral("stockAdjustCancel"));
    QPushButton* save = dialog->addAction(QStringLiteral("Simpan"), -1, true);
    save->setObjectName(QStringLiteral("stockAdjustSave"));
    if (!add) Theme::setButtonVariant(save, Theme::ButtonVariant::Danger);
    // Shared between the click handler and this coroutine so that the parsed change outlives
    // whichever of the two ends first.
    auto request = std::make_shared<std::optional<StockChange>>();
    // Invalid input leaves the dialog open. Only a parsed change accepts it, so an accepted result
    // always carries a request.
    QObject::connect(save, &QPushButton::clicked, dialog, [dialog, amount, note, add, request] {
        *request = adjustRequest(add, amount->text(), note->text());
        if (*request) dialog->accept(); // anything else: the dialog stays, as typed
    });
    amount->edit()->setFocus();
    // The dialog is a child of `context` and can be destroyed while this await is pending, which
    // is why it is held by QPointer.
    const int result = co_await showDialog(dialog);
    if (dialog) dialog->deleteLater();
    if (result != QDialog::Accepted || !*request) co_return;
    const StockChange change = **request;
    try {
        // Sends a signed difference, not a level, and does not read the item first.
        co_await ApiService::updateStock(change.amount, card.item.id.value_or(0), change.reason, card.userId,
                                         change.note);
    } catch (const std::exception& e) {
        if (card.onError) card.onError(errorText(e));
        co_return;
    }
    if (card.onChanged) card.onChanged();
}

QCoro::Task<> StockItemCard::_showSettingsDialog(StockItemCard card, QPointer<QWidget> context)
{
    if (!context) co_return;
    QPointer<AppDialog> dialog = new AppDialog(context, QStringLiteral("Pengaturan Stok"));
    dialog->setObjectName(QStringLiteral("stockSettingsDialog"));
    dialog->setMinimumWidth(380);
    auto* layout = new QVBoxLayout(dialog->content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* stock = new FormField(QStringLiteral("Set Stok (override)"), dialog->content());
    stock->setObjectName(QStringLiteral("stockSettingsStock"));
    stock->setHelperText(QStringLiteral("Langsung set stok ke angka tertentu"));
    // This prefilled value is the `filledStock` later compared against the typed text.
    stock->setText(QString::number(card.item.stock));
    auto* threshold = new FormField(QStringLiteral("Batas Peringatan Menipis"), dialog->content());
    threshold->setObjectName(QStringLiteral("stockSettingsThreshold"));
    threshold->setHelperText(QStringLiteral("Warning muncul saat stok ≤ angka ini"));
    threshold->setText(QString::number(card.item.lowStockAlert));
    for (FormField* field : {stock, threshold}) {
        field->setSuffix(QStringLiteral("unit"));
        field->setNumeric();
        layout->addWidget(field);
    }
    dialog->addAction(QStringLiteral("Batal"), QDialog::Rejected)->setObjectName(QStringLiteral("stockSettingsCancel"));
    QPushButton* save = dialog->addAction(QStringLiteral("Simpan"), -1, true);
    save->setObjectName(QStringLiteral("stockSettingsSave"));
    // The item is captured by value, so the check does not depend on the card after the click.
    QObject::connect(save, &QPushButton::clicked, dialog, [dialog, stock, item = card.item] {
        // Checked against the stock the dialog was filled with; again against the fresh read below.
        const auto refusal = settingsDialogRequests(item, item.stock, stock->text(), QString()).refusal;
        stock->setError(refusal);
        if (!refusal) dialog->accept();
    });
    const int result = co_await showDialog(dialog);
    // A destroyed dialog took its fields with it, so nothing is read in that case.
    if (!dialog || result != QDialog::Accepted) {
        if (dialog) dialog->deleteLater();
        co_return;
    }
    // The texts are copied before the next await, because once control returns to the event loop
    // deleteLater destroys the fields.
    const QString stockText = stock->text();
    const QString thresholdText = threshold->text();
    dialog->deleteLater();
    try {
        const MenuItem current = co_await readCurrent(card.userId, card.item.id.value_or(0));
        // The fresh item is weighed against the level the dialog showed, so a level left untouched
        // keeps any stock moved meanwhile.
        const StockSettingsPlan plan = settingsDialogRequests(current, card.item.stock, stockText, thresholdText);
        if (plan.refusal) {
            if (card.onError) card.onError(*plan.refusal);
            co_return;
        }
        // The adjustment goes first, so the settings sent next carry the level already reached. If
        // it throws, no settings are sent.
        if (plan.change)
            co_await ApiService::updateStock(plan.change->amount, plan.settings.menuItemId, plan.change->reason,
                                             card.userId, plan.change->note);
        co_await sendSettings(plan.settings);
    } catch (const std::exception& e) {
        if (card.onError) card.onError(errorText(e));
        co_return;
    }
    if (card.onChanged) card.onChanged();
}

// ---- The card's look ----------------------------------------------------------------------------

// Top row: status dot, name, status pill and the tracking switch; for a tracked item the minus
// button, the stock figure and the plus button, then "Riwayat Stok" and "Pengaturan".
class StockItemCardDelegate : public CardDelegate {
public:
    // Holds no items of its own: every row is read live from the screen's vectors, which must
    // match the model's row count.
    StockItemCardDelegate(const std::vector<MenuItem>* items, const std::vector<int>* shown, QObject* parent)
        : CardDelegate(parent), _items(items), _shown(shown)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        // Only tracked items get the controls and links rows, plus 16 for the divider area.
        const int height = kStockPadding * 2 + kTopRow + (at(index).trackStock ? kControls + kLinks + 16 : 0);
        return {320, height + kStockGap};
    }

    std::vector<Zone> zones(const QModelIndex& index, const QRect& rect) const override
    {
        const QRect inner = cardRect(rect).adjusted(kStockPadding, kStockPadding, -kStockPadding, -kStockPadding);
        // The switch is 52 by 32 at the right of the top row. An untracked card has only this
        // zone.
        std::vector<Zone> zones{{QStringLiteral("switch"), QRect(inner.right() - 52, inner.top() + 12, 52, 32)}};
        if (!at(index).trackStock) return zones;
        const int controlsTop = inner.top() + kTopRow + 16;
        zones.push_back({QStringLiteral("reduce"), QRect(inner.left(), controlsTop + 8, 48, 48)});
        // At 47 left of the right edge with width 48, the button ends exactly on inner's right
        // edge.
        zones.push_back({QStringLiteral("add"), QRect(inner.right() - 47, controlsTop + 8, 48, 48)});
        zones.push_back(
            {QStringLiteral("figure"), QRect(inner.left() + 60, controlsTop, inner.width() - 120, kControls)});
        const int linksTop = controlsTop + kControls;
        // History and settings each take half of the links row.
        zones.push_back({QStringLiteral("history"), QRect(inner.left(), linksTop, inner.width() / 2, kLinks)});
        zones.push_back(
            {QStringLiteral("settings"), QRect(inner.left() + inner.width() / 2, linksTop, inner.width() / 2, kLinks)});
        return zones;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const MenuItem& item = at(index);
        const StockStatus status = stockStatus(item);
        const StatusStyle style = statusStyle(status);
        const QRect card = cardRect(option.rect);
        // Out-of-stock and low cards get a 2-pixel border in the status colour; the others get a
        // default 1-pixel one.
        const bool alarm = status == StockStatus::OutOfStock || status == StockStatus::Low;
        paintCard(*painter, card, alarm ? style.color : QColor(), alarm ? 2 : 1);
        const QRect inner = card.adjusted(kStockPadding, kStockPadding, -kStockPadding, -kStockPadding);

        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(style.color);
        painter->drawEllipse(QPointF(inner.left() + 5, inner.top() + 14), 5, 5);
        painter->restore();
        const int textLeft = inner.left() + 20;
        // 64 is held back on the right for the 52-wide switch.
        const int textWidth = inner.width() - 20 - 64;
        paintText(*painter, QRectF(textLeft, inner.top(), textWidth, 26), item.name,
                  Theme::font(Theme::TextRole::Subtitle), Theme::onSurface);
        QString pill = style.label;
        // Example: a tracked low item reads "Menipis  •  Stok: 3".
        if (item.trackStock) pill += QStringLiteral("  •  Stok: %1").arg(item.stock);
        const QFont badge = Theme::font(Theme::TextRole::Badge);
        // The pill is as wide as its text plus 20, and its height of 22 with radius 11 rounds its
        // ends fully.
        const QRectF pillRect(textLeft, inner.top() + 30, QFontMetrics(badge).horizontalAdvance(pill) + 20, 22);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QColor wash = style.color;
        wash.setAlpha(28);
        painter->setPen(Qt::NoPen);
        painter->setBrush(wash);
        painter->drawRoundedRect(pillRect, 11, 11);
        painter->restore();
        paintText(*painter, pillRect, pill, badge, style.color, Qt::AlignCenter);

        // Taken from zones() itself, so drawn positions match the click zones exactly.
        const auto all = zones(index, option.rect);
        const auto zone = [&](const char* action) {
            for (const Zone& z : all)
                if (z.action == QLatin1String(action)) return z.rect;
            return QRect();
        };
        ToggleSwitch::paint(*painter, zone("switch"), item.trackStock, true);
        // Untracked cards end here, matching their shorter sizeHint.
        if (!item.trackStock) return;

        const int dividerY = inner.top() + kTopRow + 8;
        painter->setPen(QPen(Theme::outlineVariant, 1));
        painter->drawLine(inner.left(), dividerY, inner.right(), dividerY);
        const auto squareButton = [&](const QRect& rect, const QColor& color, const char* icon) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            QColor fill = color;
            fill.setAlpha(30);
            painter->setPen(Qt::NoPen);
            painter->setBrush(fill);
            painter->drawRoundedRect(QRectF(rect), 10, 10);
            painter->restore();
            Icons::paint(*painter, QRectF(rect).adjusted(12, 12, -12, -12), QString::fromLatin1(icon), color);
        };
        squareButton(zone("reduce"), Theme::error, "remove");
        squareButton(zone("add"), Theme::primary, "add");
        const QRect figure = zone("figure");
        // A level of zero or below is drawn in the error colour.
        paintText(*painter, QRectF(figure.left(), figure.top() + 4, figure.width(), 34), QString::number(item.stock),
                  Theme::font(Theme::TextRole::Headline), item.stock > 0 ? Theme::primary : Theme::error,
                  Qt::AlignCenter);
        paintText(*painter, QRectF(figure.left(), figure.top() + 38, figure.width(), 18),
                  QStringLiteral("unit tersedia"), Theme::font(Theme::TextRole::Caption), Theme::onSurfaceVariant,
                  Qt::AlignCenter);
        const QRect history = zone("history");
        const QRect settings = zone("settings");
        Icons::paint(*painter, QRectF(history.left(), history.center().y() - 9, 18, 18), QStringLiteral("history"),
                     Theme::info);
        paintText(*painter, QRectF(history.left() + 24, history.top(), history.width() - 24, history.height()),
                  QStringLiteral("Riwayat Stok"), Theme::font(Theme::TextRole::Label), Theme::info);
        paintText(*painter, QRectF(settings.left(), settings.top(), settings.width() - 24, settings.height()),
                  QStringLiteral("Pengaturan"), Theme::font(Theme::TextRole::Label), Theme::onSurfaceVariant,
                  Qt::AlignRight | Qt::AlignVCenter);
        Icons::paint(*painter, QRectF(settings.right() - 18, settings.center().y() - 9, 18, 18),
                     QStringLiteral("settings"), Theme::onSurfaceVariant);
    }

private:
    const MenuItem& at(const QModelIndex& index) const
    {
        // Maps the view row through `_shown` to an index in `_items`. The row must be below
        // `_shown.size()`, which the model reset in `_applyFilter` keeps true.
        return (*_items)[static_cast<std::size_t>((*_shown)[static_cast<std::size_t>(index.row())])];
    }
    // Leaves the bottom kStockGap of each row empty as spacing between cards.
    static QRect cardRect(const QRect& row) { return row.adjusted(0, 0, 0, -kStockGap); }

    const std::vector<MenuItem>* _items;
    const std::vector<int>* _shown;
};

// ---- The overview ----------------------------------------------------------------------------

StockManagementScreen::StockManagementScreen(int userId, QWidget* parent)
    : Page(QStringLiteral("Manajemen Stok"), parent), _userId(userId), _filterKey(stockFilterAll)
{
    setObjectName(QStringLiteral("stockManagementScreen"));
    addRefreshAction(this, QStringLiteral("stockRefresh"), [this] { _load(); });

    auto* layout = new QVBoxLayout(body());
    layout->setContentsMargins(16, 16, 16, 0);
    layout->setSpacing(12);

    auto* counts = new QHBoxLayout;
    counts->setSpacing(8);
    // A tinted chip with an icon and a count; the label carries the name tests look for.
    const auto countChip = [this, counts](const char* name, const QColor& color, const QString& icon) {
        auto* chip = new TintedFrame(color, 10, body());
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(12, 8, 12, 8);
        row->addStretch(1);
        auto* glyph = new QLabel(chip);
        glyph->setPixmap(Icons::pixmap(icon, color, 18));
        row->addWidget(glyph);
        auto* text = new QLabel(chip);
        text->setObjectName(QString::fromLatin1(name));
        Theme::setTextRole(text, Theme::TextRole::Badge);
        Theme::setTextColor(text, color);
        row->addWidget(text);
        row->addStretch(1);
        counts->addWidget(chip, 1);
        return text;
    };
    _outChip = countChip("stockOutCount", Theme::error, QStringLiteral("remove_shopping_cart"));
    _lowChip = countChip("stockLowCount", Theme::warning, QStringLiteral("warning"));
    layout->addLayout(counts);

    _searchField = makeSearchField(QStringLiteral("Cari menu..."), QStringLiteral("stockSearchField"), body());
    // Each keystroke refilters the loaded list locally without reloading.
    connect(_searchField, &QLineEdit::textChanged, this, [this](const QString& text) {
        _search = text;
        _applyFilter();
    });
    layout->addWidget(_searchField);

    _chips = new ChoiceChipRow(body());
    _chips->setObjectName(QStringLiteral("stockFilterChips"));
    QList<ChoiceChipRow::Choice> choices;
    for (const auto& [key, label] : stockFilterChips())
        choices.append({key, label, QStringLiteral("stockFilter_") + key});
    _chips->setChoices(choices, _filterKey);
    connect(_chips, &ChoiceChipRow::chosen, this, [this](const QString& key) {
        _filterKey = key;
        _applyFilter();
    });
    layout->addWidget(_chips);

    _views = new CardListStates(QStringLiteral("inventory_2"), QStringLiteral("Tidak ada menu"),
                                QStringLiteral("stockEmpty"), body());
    _list = _views->list();
    connect(_views, &StateStack::retryRequested, this, [this] { _load(); });
    _list->setObjectName(QStringLiteral("stockList"));
    _model = new RowCountModel(_list);
    // The delegate keeps pointers to these members, so they must be replaced in place, never
    // reallocated as members.
    _delegate = new StockItemCardDelegate(&_items, &_shown, _list);
    _list->setModel(_model);
    _list->setItemDelegate(_delegate);
    connect(_delegate, &CardDelegate::actionTriggered, this,
            [this](const QModelIndex& index, const QString& action) { _onAction(index.row(), action); });
    layout->addWidget(_views, 1);

    // Filling the model, subtitle and chips before the first load gives the page a consistent
    // empty state while loading shows.
    _applyFilter();
    _load();
}

std::vector<MenuItem> StockManagementScreen::shownItems() const
{
    std::vector<MenuItem> shown;
    for (int i : _shown) shown.push_back(_items[static_cast<std::size_t>(i)]);
    return shown;
}

QCoro::Task<> StockManagementScreen::_load()
{
    // Reloads are not serialised: only the newest one's list is shown.
    const auto ticket = _loads.next();
    QPointer self(this);
    _loading = true;
    _render();
    try {
        auto items = co_await ApiService::getMenuItemsByUserId(_userId);
        // A closed page or a newer load drops this result. `_loading` is left alone too, since the
        // newer load still owns it.
        if (!::isMounted(self) || !_loads.isCurrent(ticket)) co_return;
        _items = std::move(items);
        _hasLoaded = true;
        _failure.reset();
    } catch (const std::exception& e) {
        if (!::isMounted(self) || !_loads.isCurrent(ticket)) co_return;
        qWarning().noquote() << "Stok gagal dimuat:" << e.what();
        // The list in sight stays; without one, the page says what failed.
        if (!_hasLoaded) _failure = QStringLiteral("Gagal memuat stok: ") + errorText(e);
    }
    _loading = false;
    _applyFilter();
}

void StockManagementScreen::_applyFilter()
{
    _shown = filterStockItems(_items, _search, _filterKey);
    // `_shown` is replaced before the model reset, so the delegate never reads a stale
    // row-to-index map.
    _model->reset(static_cast<int>(_shown.size()));
    // The subtitle counts every loaded item, not just the filtered ones.
    setSubtitle(QStringLiteral("%1 menu terdaftar").arg(_items.size()));
    const StockCounts counts = stockCounts(_items);
    const auto chipText = [](QLabel* chip, int count, const QString& text) {
        chip->setText(QString::number(count) + text);
        // A count of zero hides its chip entirely.
        chip->parentWidget()->setVisible(count > 0);
    };
    chipText(_outChip, counts.outOfStock, QStringLiteral(" Stok Habis"));
    chipText(_lowChip, counts.low, QStringLiteral(" Menipis"));
    _render();
}

void StockManagementScreen::_render()
{
    // While a retry is loading, the loading state replaces the failure message.
    if (_failure && !_loading) _views->showFailure(*_failure);
    else _views->showState(_loading, _shown.empty());
}

StockItemCard StockManagementScreen::_cardFor(const MenuItem& item)
{
    // Through a QPointer: a write that ends after the page closed reloads nothing and says nothing.
    QPointer<StockManagementScreen> self(this);
    // The card carries a copy of the item, so its dialogs keep working when a reload replaces
    // `_items`.
    return {item, _userId,
            [self] {
                if (::isMounted(self)) self->_load();
            },
            [self](const QString& error) {
                if (::isMounted(self)) SnackBar::error(self, error);
            }};
}

void StockManagementScreen::_onAction(int row, const QString& action)
{
    // Guards against a click on a row that a refilter has just removed.
    if (row < 0 || row >= static_cast<int>(_shown.size())) return;
    // Copied because a reload during the action's awaits may replace `_items`.
    const MenuItem item = _items[static_cast<std::size_t>(_shown[static_cast<std::size_t>(row)])];
    // The coroutines are started and not awaited. Their outcome reaches the page only through the
    // card's callbacks.
    StockItemCard card = _cardFor(item);
    // The switch shows its old value until the reloaded list arrives.
    if (action == QLatin1String("switch")) StockItemCard::toggleTracking(card, !item.trackStock);
    else if (action == QLatin1String("reduce")) StockItemCard::_showAdjustDialog(card, this, false);
    else if (action == QLatin1String("add") || action == QLatin1String("figure"))
        StockItemCard::_showAdjustDialog(card, this, true);
    else if (action == QLatin1String("settings")) StockItemCard::_showSettingsDialog(card, this);
    else if (action == QLatin1String("history")) _openHistory(item);
}

QCoro::Task<> StockManagementScreen::_openHistory(MenuItem item)
{
    QPointer self(this);
    auto* stack = pageStack();
    // With no page stack or an item without an id, history does not open.
    if (!stack || !item.id) co_return;
    // The history page gets the same reload callback for its own edits, and this page reloads once
    // more after the history page closes.
    co_await stack->open<StockHistoryScreen>(*item.id, item.name, _cardFor(item).onChanged);
    if (::isMounted(self)) _load();
}
