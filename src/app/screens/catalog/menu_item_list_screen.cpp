/*
 * Shows the account's menu items as cards. _loadData fetches the items and then the categories and
 * stores both. _filterItems then recomputes _shown, the indexes of the items that pass the search
 * and the chosen chip, resets the row-count model, and _render picks the loading, empty, failure
 * or list state. The delegate keeps pointers to _items and _shown and paints row r from
 * _items[_shown[r]], so both vectors must be current before the model is reset. Closing the editor
 * or the stock page, or finishing a delete, reloads the list while the screen still exists.
 */
#include "screens/catalog/menu_item_list_screen.h"

#include "screens/catalog/add_menu_screen.h"
#include "screens/catalog/menu_item_list_rules.h"
#include "screens/catalog/stock_management_screen.h"
#include "services/api_service.h"
#include "utils/format.h"
#include "widgets/card_list.h"
#include "widgets/choice_chip_row.h"
#include "widgets/floating_action_button.h"
#include "widgets/icons.h"
#include "widgets/photo_view.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int kPadding = 12;
constexpr int kGap = 8;
constexpr int kThumb = 55;

QColor badgeColor(StockStatus status)
{
    switch (status) {
    case StockStatus::OutOfStock: return Theme::error;
    case StockStatus::Low: return Theme::warning;
    default: return Theme::primary;
    }
}

QString badgeIcon(StockStatus status)
{
    switch (status) {
    case StockStatus::OutOfStock: return QStringLiteral("remove_shopping_cart");
    case StockStatus::Low: return QStringLiteral("warning");
    default: return QStringLiteral("inventory_2");
    }
}

} // namespace

// Thumbnail, name, price and badge; the item menu at the right.
class MenuItemDelegate : public CardDelegate {
public:
    MenuItemDelegate(const std::vector<MenuItem>* items, const std::vector<int>* shown, bool stockEnabled,
                     QObject* parent)
        : CardDelegate(parent), _items(items), _shown(shown), _stockEnabled(stockEnabled)
    {
    }

    // The height is 55 + 2 × 12 + 12 + 8 = 99 px, and the last 8 px are the gap left empty below
    // each card.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return {320, kThumb + 2 * kPadding + 12 + kGap};
    }

    std::vector<Zone> zones(const QModelIndex&, const QRect& rect) const override
    {
        // The only tap zone is a 40 × 40 square that starts 48 px in from the card's right edge
        // and sits on its vertical center. paint draws the more_vert icon in this same rect, so
        // the icon and the tap area line up.
        const QRect card = rect.adjusted(0, 0, 0, -kGap);
        return {{QStringLiteral("menu"), QRect(card.right() - 48, card.center().y() - 20, 40, 40)}};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Goes from row to _shown to _items, which holds only while the model's row count equals
        // _shown.size().
        const MenuItem& item = (*_items)[static_cast<std::size_t>((*_shown)[static_cast<std::size_t>(index.row())])];
        const QRect card = option.rect.adjusted(0, 0, 0, -kGap);
        paintCard(*painter, card);
        const QRect thumb(card.left() + kPadding, card.center().y() - kThumb / 2, kThumb, kThumb);
        // Built once on the first paint and shared by every row after that.
        static const PhotoPlaceholder placeholder = [] {
            QColor wash = Theme::warning;
            wash.setAlpha(45); // light orange
            return PhotoPlaceholder{QStringLiteral("fastfood"), Theme::warning, wash, QString()};
        }();
        PhotoView::paint(*painter, thumb, item.imagePath, placeholder, 8);

        const int left = thumb.right() + 16;
        const int width = card.right() - 56 - left;
        const bool badge = _stockEnabled && item.trackStock;
        // Tracked items start their text 10 px from the top to leave room for the badge line; the
        // others start 20 px down.
        int y = card.top() + (badge ? 10 : 20);
        paintText(*painter, QRectF(left, y, width, 24), item.name, Theme::font(Theme::TextRole::Subtitle),
                  Theme::onSurface);
        y += 26;
        paintText(*painter, QRectF(left, y, width, 20), QStringLiteral("Rp ") + formatNumber(item.finalSellPrice()),
                  Theme::font(Theme::TextRole::Body), Theme::primary);
        y += 24;
        if (const auto stock = _stockEnabled ? stockBadge(item) : std::nullopt) {
            const QColor color = badgeColor(stock->status);
            const QFont font = Theme::font(Theme::TextRole::Badge);
            // The pill is the text width plus 36 px: 8 px of padding, the 14 px icon, the text
            // starting 26 px in, and the rest as right padding. A text 50 px wide gives an 86 px
            // pill.
            const QRectF pill(left, y, QFontMetrics(font).horizontalAdvance(stock->text) + 36, 20);
            // save and restore keep the brush, no-pen setting and antialiasing from carrying over
            // into the icon and text painting that follows.
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            QColor wash = color;
            wash.setAlpha(30);
            painter->setPen(Qt::NoPen);
            painter->setBrush(wash);
            painter->drawRoundedRect(pill, 10, 10);
            painter->restore();
            Icons::paint(*painter, QRectF(pill.left() + 8, pill.top() + 3, 14, 14), badgeIcon(stock->status), color);
            paintText(*painter, pill.adjusted(26, 0, 0, 0), stock->text, font, color);
        }
        const QRect menu = zones(index, option.rect).front().rect;
        Icons::paint(*painter, QRectF(menu).adjusted(8, 8, -8, -8), QStringLiteral("more_vert"),
                     Theme::onSurfaceVariant);
    }

private:
    const std::vector<MenuItem>* _items;
    const std::vector<int>* _shown;
    bool _stockEnabled;
};

MenuItemListScreen::MenuItemListScreen(int userId, bool stockEnabled, QWidget* parent)
    : Page(QStringLiteral("Daftar Menu"), parent), _userId(userId), _stockEnabled(stockEnabled),
      _chosenChip(allCategoriesChip), _chipLabels{allCategoriesChip}
{
    setObjectName(QStringLiteral("menuItemListScreen"));
    setSubtitle(QStringLiteral("Kelola makanan & minuman"));
    auto* layout = new QVBoxLayout(body());
    layout->setContentsMargins(16, 16, 16, 0);
    layout->setSpacing(12);

    _searchField = makeSearchField(QStringLiteral("Cari menu..."), QStringLiteral("menuSearchField"), body());
    // Each keystroke filters the items already loaded; no fetch takes place.
    connect(_searchField, &QLineEdit::textChanged, this, [this](const QString& text) {
        _search = text;
        _filterItems();
    });
    layout->addWidget(_searchField);

    _chips = new ChoiceChipRow(body());
    _chips->setObjectName(QStringLiteral("menuCategoryChips"));
    _chips->setLabels(_chipLabels, _chosenChip);
    connect(_chips, &ChoiceChipRow::chosen, this, [this](const QString& chip) {
        _chosenChip = chip;
        _filterItems();
    });
    layout->addWidget(_chips);

    _views = new CardListStates(QStringLiteral("search_off"), QStringLiteral("Menu tidak ditemukan"),
                                QStringLiteral("menuListEmpty"), body());
    _list = _views->list();
    connect(_views, &StateStack::retryRequested, this, [this] { _loadData(); });
    _list->setObjectName(QStringLiteral("menuItemList"));
    _list->keepRoomForFloatingButton();
    _model = new RowCountModel(_list);
    // The delegate reads the screen's own vectors through these addresses, so it always sees the
    // latest _items and _shown.
    _delegate = new MenuItemDelegate(&_items, &_shown, _stockEnabled, _list);
    _list->setModel(_model);
    _list->setItemDelegate(_delegate);
    connect(_delegate, &CardDelegate::actionTriggered, this,
            [this](const QModelIndex& index, const QString&, const QPoint& at) { _showItemMenu(index.row(), at); });
    // Thumbnails arrive after the first paint; each arrival repaints what is on screen.
    connect(RemoteImageCache::instance(), &RemoteImageCache::settled, _list->viewport(),
            [viewport = _list->viewport()] { viewport->update(); });
    layout->addWidget(_views, 1);

    auto* add = new FloatingActionButton(body(), QStringLiteral("Tambah Menu"));
    add->setObjectName(QStringLiteral("addMenuButton"));
    connect(add, &QToolButton::clicked, this, [this] { _openEditor(std::nullopt); });

    // _loading starts true, so the first render shows the loading state until _loadData finishes.
    _render();
    _loadData();
}

std::vector<MenuItem> MenuItemListScreen::shownItems() const
{
    std::vector<MenuItem> shown;
    // Returns copies of the shown items in list order.
    for (int i : _shown) shown.push_back(_items[static_cast<std::size_t>(i)]);
    return shown;
}

QCoro::Task<> MenuItemListScreen::_loadData()
{
    // Each load takes a new ticket. After each await, the result is dropped if the screen is gone
    // or a newer load has started, so a slow older load cannot overwrite a newer one.
    const auto ticket = _loads.next();
    QPointer self(this);
    _loading = true;
    _render();
    try {
        auto items = co_await ApiService::getMenuItemsByUserId(_userId);
        if (!::isMounted(self) || !_loads.isCurrent(ticket)) co_return;
        // The categories are fetched only after the items arrive, and nothing is stored until both
        // succeed; a failure in either ends up in the catch below.
        const auto categories = co_await ApiService::getCategories(_userId);
        if (!::isMounted(self) || !_loads.isCurrent(ticket)) co_return;
        _items = std::move(items);
        _chipLabels = menuListChips(categories);
        _chips->setLabels(_chipLabels, _chosenChip);
        _hasLoaded = true;
        _failure.reset();
    } catch (const std::exception& e) {
        // The items and chips keep what they held; without any, the page says what failed.
        if (!::isMounted(self) || !_loads.isCurrent(ticket)) co_return;
        qWarning().noquote() << "Menu gagal dimuat:" << e.what();
        // _failure is set only when nothing has loaded yet. A later failure is only logged, and
        // the old list stays on screen.
        if (!_hasLoaded) _failure = QStringLiteral("Gagal memuat menu: ") + errorText(e);
    }
    // Reached after a success or after a failure of the current load: the loading state ends, and
    // the filter and render run on whatever is held.
    _loading = false;
    _filterItems();
}

void MenuItemListScreen::_filterItems()
{
    _shown = filterMenuList(_items, _search, _chosenChip);
    _model->reset(static_cast<int>(_shown.size()));
    _render();
}

void MenuItemListScreen::_render()
{
    // A failure shows only once loading has ended, so a retry shows the loading state while it
    // runs.
    if (_failure && !_loading) _views->showFailure(*_failure);
    else _views->showState(_loading, _shown.empty());
}

void MenuItemListScreen::_showItemMenu(int row, const QPoint& globalPosition)
{
    // Drops a row index that lies outside the current shown list.
    if (row < 0 || row >= static_cast<int>(_shown.size())) return;
    // The item is copied so the edit action keeps it even if a reload replaces _items before the
    // action fires.
    const MenuItem item = _items[static_cast<std::size_t>(_shown[static_cast<std::size_t>(row)])];
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("menuItemActions"));
    // With WA_DeleteOnClose the popup frees itself once it closes, so each right click does not
    // leave a menu behind.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* edit = menu->addAction(Icons::icon(QStringLiteral("edit"), Theme::onSurfaceVariant, 18),
                                    QStringLiteral("Edit"));
    edit->setObjectName(QStringLiteral("menuItemEdit"));
    connect(edit, &QAction::triggered, this, [this, item] { _openEditor(item); });
    if (_stockEnabled) {
        QAction* stock = menu->addAction(Icons::icon(QStringLiteral("inventory_2"), Theme::onSurfaceVariant, 18),
                                         QStringLiteral("Kelola Stok"));
        stock->setObjectName(QStringLiteral("menuItemStock"));
        connect(stock, &QAction::triggered, this, [this] { _openStock(); });
    }
    QAction* remove = menu->addAction(Icons::icon(QStringLiteral("delete"), Theme::error, 18), QStringLiteral("Hapus"));
    remove->setObjectName(QStringLiteral("menuItemDelete"));
    // For an item without an id, "Hapus" still appears but is connected to nothing.
    if (item.id) connect(remove, &QAction::triggered, this, [this, id = *item.id] { _delete(id); });
    menu->popup(globalPosition);
}

QCoro::Task<> MenuItemListScreen::_openEditor(std::optional<MenuItem> item)
{
    QPointer self(this);
    auto* stack = pageStack();
    // Without a page stack nothing opens and no reload follows.
    if (!stack) co_return;
    co_await stack->open<AddMenuScreen>(_userId, std::move(item), _stockEnabled);
    if (::isMounted(self)) _loadData();
}

QCoro::Task<> MenuItemListScreen::_openStock()
{
    QPointer self(this);
    auto* stack = pageStack();
    if (!stack) co_return;
    co_await stack->open<StockManagementScreen>(_userId);
    if (::isMounted(self)) _loadData();
}

QCoro::Task<> MenuItemListScreen::_delete(int id)
{
    // No question first, as the list always did; a failure leaves the list as it was and says so.
    auto busy = _deleting.tryStart();
    // When tryStart yields nothing, a delete is already running, and this one returns without
    // calling the API.
    if (!busy) co_return;
    QPointer self(this);
    try {
        co_await ApiService::deleteMenuItem(id);
    } catch (const std::exception& e) {
        if (::isMounted(self)) SnackBar::error(this, errorText(e));
        co_return;
    }
    // Only a successful delete reaches this point and reloads the list from the API.
    if (::isMounted(self)) _loadData();
}
