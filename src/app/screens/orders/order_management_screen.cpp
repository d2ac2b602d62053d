/*
 * Shows the kitchen board as three tabs, each a StateStack around a wrapping QListView with its
 * own KitchenOrderModel and KitchenOrderDelegate. _loadOrders fetches today's range through the
 * replaceable _fetch, filters it with kitchenOrders and calls _render, which splits the orders
 * across the tabs. _render also chooses between loading, empty, failure and content. A release on
 * a card's button leads to _updateStatus, which reads again, checks mayAdvance, writes the next
 * status, announces it and reloads. The order's id stays in _changing the whole time, and that set
 * is copied into every model to drive the spinners.
 */
#include "screens/orders/order_management_screen.h"

#include "screens/orders/order_management_rules.h"
#include "services/api_service.h"
#include "services/sales_changes.h"
#include "utils/errors.h"
#include "widgets/icons.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/state_stack.h"
#include "widgets/theme.h"

#include <QAbstractListModel>
#include <QDebug>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// ---- The cards ----------------------------------------------------------------------------------

class KitchenOrderModel : public QAbstractListModel {
public:
    // True while the order's id is in the set of status changes that are running.
    enum Role { BusyRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(_orders.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount()) return {};
        const Transaction& order = _orders[std::size_t(index.row())];
        if (role == Qt::DisplayRole) return order.customerName;
        // An order without an id is never busy.
        if (role == BusyRole) return order.id && _changing.contains(*order.id);
        return {};
    }

    // A reset, so the view lays the cards out again and asks the delegate for each card's height.
    void setOrders(std::vector<Transaction> orders)
    {
        beginResetModel();
        _orders = std::move(orders);
        endResetModel();
    }
    const std::vector<Transaction>& orders() const { return _orders; }
    const Transaction& order(int row) const { return _orders[std::size_t(row)]; }
    // Each model gets its own copy of the set. Only BusyRole is signalled, for every row. An empty
    // model signals nothing, because index(0) would be invalid.
    void setChanging(const std::set<int>& changing)
    {
        _changing = changing;
        if (!_orders.empty()) emit dataChanged(index(0), index(rowCount() - 1), {BusyRole});
    }

private:
    std::set<int> _changing;
    std::vector<Transaction> _orders;
};

namespace {

// Card geometry in pixels. paint, buttonRect and cardHeight have to add up the same pieces.
constexpr int kOuterMargin = 6;
constexpr int kPadding = 14;
constexpr int kBadgeHeight = 26;
constexpr int kButtonHeight = 40;
constexpr int kMinCardWidth = 320;

// Paints the order cards and hit-tests their buttons; one card per row of the model.
class KitchenOrderDelegate : public QStyledItemDelegate {
public:
    KitchenOrderDelegate(QListView* view, QString buttonText, std::function<void(int row)> onButton)
        : QStyledItemDelegate(view), _view(view), _buttonText(std::move(buttonText)), _onButton(std::move(onButton)),
          _badgeFont(Theme::font(Theme::TextRole::Badge)), _nameFont(Theme::font(Theme::TextRole::SectionHeading)),
          _labelFont(Theme::font(Theme::TextRole::Label)), _bodyFont(Theme::font(Theme::TextRole::Body)),
          _buttonFont(Theme::font(Theme::TextRole::Subtitle))
    {
        _bodyBold = _bodyFont;
        _bodyBold.setBold(true);
    }

    // Spinner frame for busy cards. It is public so that the screen's spin timer can advance it.
    int frame = 0;

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        // The view's model is always a KitchenOrderModel, set in _buildOrderList.
        const auto* model = static_cast<const KitchenOrderModel*>(index.model());
        // The width comes from the view and the height from the order's own content.
        return {cardWidth(), cardHeight(model->order(index.row()))};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto* model = static_cast<const KitchenOrderModel*>(index.model());
        const Transaction& order = model->order(index.row());
        const bool busy = index.data(KitchenOrderModel::BusyRole).toBool();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Each card sits kOuterMargin inside its row, leaving a margin between neighbouring cards.
        const QRectF card = QRectF(option.rect)
                                .adjusted(kOuterMargin + 0.5, kOuterMargin + 0.5, -kOuterMargin - 0.5,
                                          -kOuterMargin - 0.5);
        painter->setPen(QPen(Theme::outlineVariant, 1));
        painter->setBrush(Theme::surface);
        painter->drawRoundedRect(card, 12, 12);

        const QRect inner = option.rect.adjusted(kOuterMargin + kPadding, kOuterMargin + kPadding,
                                                 -kOuterMargin - kPadding, -kOuterMargin - kPadding);
        int y = inner.top();

        // Header: the order's badge and its time.
        const QString badge = kitchenOrderBadge(order);
        const QFontMetrics badgeMetrics(_badgeFont);
        // The pill is the text width plus 20 px. A radius of half its 26 px height makes its ends
        // fully round.
        const QRect badgeRect(inner.left(), y, badgeMetrics.horizontalAdvance(badge) + 20, kBadgeHeight);
        painter->setPen(Qt::NoPen);
        painter->setBrush(Theme::primaryContainer);
        painter->drawRoundedRect(badgeRect, kBadgeHeight / 2.0, kBadgeHeight / 2.0);
        painter->setFont(_badgeFont);
        painter->setPen(Theme::onPrimaryContainer);
        painter->drawText(badgeRect, Qt::AlignCenter, badge);
        painter->setFont(_labelFont);
        painter->setPen(Theme::onSurfaceVariant);
        const QRect timeRect(inner.left(), y, inner.width(), kBadgeHeight);
        // The 18 px clock sits 22 px left of where the right-aligned time text starts, leaving a 4
        // px gap. y + 4 centres it in the 26 px header.
        Icons::paint(*painter,
                     QRectF(timeRect.right() - QFontMetrics(_labelFont).horizontalAdvance(kitchenOrderTime(order)) - 22,
                            y + 4, 18, 18),
                     QStringLiteral("schedule"), Theme::onSurfaceVariant);
        painter->drawText(timeRect, Qt::AlignRight | Qt::AlignVCenter, kitchenOrderTime(order));
        // The 10 px under the header is the same 10 that cardHeight adds.
        y += kBadgeHeight + 10;

        // The customer and the table.
        const QFontMetrics nameMetrics(_nameFont);
        painter->setFont(_nameFont);
        painter->setPen(Theme::onSurface);
        painter->drawText(QRect(inner.left(), y, inner.width(), nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          nameMetrics.elidedText(order.customerName, Qt::ElideRight, inner.width()));
        y += nameMetrics.height();
        // The table line is drawn only when kitchenTableLine returns a value, matching the extra
        // height in cardHeight.
        if (const auto table = kitchenTableLine(order)) {
            const QFontMetrics labelMetrics(_labelFont);
            painter->setFont(_labelFont);
            painter->setPen(Theme::onSurfaceVariant);
            painter->drawText(QRect(inner.left(), y + 2, inner.width(), labelMetrics.height()),
                              Qt::AlignLeft | Qt::AlignVCenter,
                              labelMetrics.elidedText(*table, Qt::ElideRight, inner.width()));
            y += labelMetrics.height() + 2;
        }
        // 8 px above the divider and 9 px below it, the 8 + 9 counted in cardHeight.
        y += 8;
        painter->setPen(QPen(Theme::outlineVariant, 1));
        painter->drawLine(QPointF(inner.left(), y + 0.5), QPointF(inner.right(), y + 0.5));
        y += 9;

        // The lines: "2x " in bold, then the full name as stored.
        const QFontMetrics boldMetrics(_bodyBold);
        const QFontMetrics bodyMetrics(_bodyFont);
        for (const TransactionItem& line : order.items) {
            const QString quantity = QString::number(line.quantity) + QStringLiteral("x ");
            const int quantityWidth = boldMetrics.horizontalAdvance(quantity);
            const QRect row(inner.left(), y, inner.width(), lineHeight());
            painter->setFont(_bodyBold);
            painter->setPen(Theme::onSurface);
            painter->drawText(row, Qt::AlignLeft | Qt::AlignVCenter, quantity);
            painter->setFont(_bodyFont);
            painter->drawText(row.adjusted(quantityWidth, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                              bodyMetrics.elidedText(line.menuName, Qt::ElideRight, row.width() - quantityWidth));
            y += lineHeight();
        }

        // The button across the card.
        const QRect button = buttonRect(option.rect);
        painter->setPen(Qt::NoPen);
        // The button is grey while busy or when the order has no id. _updateStatus ignores id-less
        // orders either way.
        painter->setBrush(busy || !order.id ? Theme::surfaceContainerHigh : Theme::primary);
        painter->drawRoundedRect(button, 8, 8);
        if (busy) {
            const QRectF spin(button.center().x() - 10, button.center().y() - 10, 20, 20);
            Spinner::paintFrame(*painter, spin, Theme::primary, 2.5, frame);
        } else {
            painter->setFont(_buttonFont);
            painter->setPen(order.id ? Theme::onPrimary : Theme::outline);
            painter->drawText(button, Qt::AlignCenter, _buttonText);
        }
        painter->restore();
    }

    bool editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        // Only a left-button release inside the button acts, and that event is then consumed. Any
        // other event returns false and is handled by the view as usual.
        if (event->type() != QEvent::MouseButtonRelease) return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !buttonRect(option.rect).contains(mouse->position().toPoint()))
            return false;
        _onButton(index.row());
        return true;
    }

    QRect buttonRect(const QRect& itemRect) const
    {
        const QRect inner = itemRect.adjusted(kOuterMargin + kPadding, kOuterMargin + kPadding,
                                              -kOuterMargin - kPadding, -kOuterMargin - kPadding);
        // paint, editorEvent and actionButtonRect all get the button from this one rect, so what
        // is drawn and what is hit-tested match.
        return {inner.left(), inner.bottom() + 1 - kButtonHeight, inner.width(), kButtonHeight};
    }

private:
    int lineHeight() const { return QFontMetrics(_bodyFont).height() + 6; }

    int cardWidth() const
    {
        // Cards sit side by side on a wide screen, one per row on a narrow one.
        const int available = std::max(_view->viewport()->width() - 2, kMinCardWidth);
        const int columns = std::max(1, available / kMinCardWidth);
        return available / columns;
    }

    int cardHeight(const Transaction& order) const
    {
        // Example with a 20 px name, no table, 2 items and lineHeight 24: 40 + 26 + 10 + 20 + 8 +
        // 9 + 48 + 12 + 40 = 213 px.
        int height = 2 * (kOuterMargin + kPadding) + kBadgeHeight + 10 + QFontMetrics(_nameFont).height();
        if (kitchenTableLine(order)) height += QFontMetrics(_labelFont).height() + 2;
        height += 8 + 9 + int(order.items.size()) * lineHeight() + 12 + kButtonHeight;
        return height;
    }

    QListView* _view;
    QString _buttonText;
    std::function<void(int)> _onButton;
    QFont _badgeFont, _nameFont, _labelFont, _bodyFont, _bodyBold, _buttonFont;
};

} // namespace

// ---- The screen ---------------------------------------------------------------------------------

OrderManagementScreen::OrderManagementScreen(int branchId, int initialTab, QWidget* parent)
    : Page(QStringLiteral("Manajemen Pesanan"), parent), _branchId(branchId),
      _initialTab(std::clamp(initialTab, 0, kitchenTabCount - 1)),
      _fetch([](int branch, QDateTime start, QDateTime end) {
          // The default fetch is the API call. Every read of today's orders goes through _fetch.
          return ApiService::getTransactionsByBranchAndDateRange(branch, start, end);
      })
{
    setObjectName(QStringLiteral("orderManagementScreen"));
    QToolButton* refresh = addAppBarAction(QString(), QStringLiteral("Muat ulang"));
    refresh->setObjectName(QStringLiteral("ordersRefresh"));
    refresh->setIcon(Icons::icon(QStringLiteral("refresh"), Theme::onPrimary));
    connect(refresh, &QToolButton::clicked, this, [this] { _loadOrders(); });
    // The Refresh key sequence (F5 on most platforms) runs the same reload as the toolbar button.
    auto* f5 = new QShortcut(QKeySequence::Refresh, this);
    connect(f5, &QShortcut::activated, this, [this] { _loadOrders(); });

    auto* layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _tabBar = new QTabBar(body());
    _tabBar->setObjectName(QStringLiteral("ordersTabBar"));
    _tabBar->setExpanding(true);
    _tabBar->setDrawBase(true);
    _tabs = new QStackedWidget(body());
    // Tab bar entries and stacked pages are added in the same order, so a bar index is also a
    // stack index. The currentChanged connection depends on that.
    for (int tab = 0; tab < kitchenTabCount; ++tab) {
        _tabBar->addTab(kitchenTabs()[std::size_t(tab)].label);
        _tabs->addWidget(_buildOrderList(tab));
    }
    connect(_tabBar, &QTabBar::currentChanged, _tabs, &QStackedWidget::setCurrentIndex);
    // The bar emits no signal when its index is already _initialTab, which happens for tab 0 after
    // the first addTab. The stack is therefore set directly as well.
    _tabBar->setCurrentIndex(_initialTab);
    _tabs->setCurrentIndex(_initialTab);
    layout->addWidget(_tabBar);
    layout->addWidget(_tabs, 1);

    // Spins the busy cards' spinners while a status change runs.
    auto* spin = new QTimer(this);
    // 50 ms per spinner frame.
    spin->setInterval(50);
    connect(spin, &QTimer::timeout, this, [this, spin] {
        // The timer stops itself once no status change is running; _updateStatus starts it again.
        if (_changing.empty()) {
            spin->stop();
            return;
        }
        for (TabView& view : _views) {
            auto* delegate = static_cast<KitchenOrderDelegate*>(view.list->itemDelegate());
            // The frame counter wraps at 1000 to stay bounded.
            delegate->frame = (delegate->frame + 1) % 1000;
            view.list->viewport()->update();
        }
    });
    _spinTimer = spin;

    _refreshTimer = new QTimer(this);
    // Reloads every 15 seconds. _onTimer skips a tick while a load is still running.
    _refreshTimer->setInterval(15000);
    connect(_refreshTimer, &QTimer::timeout, this, &OrderManagementScreen::_onTimer);
    _refreshTimer->start();
    // A closed page stops asking for orders.
    connect(this, &Page::closed, _refreshTimer, &QTimer::stop);

    // _hasLoaded is still false here, so every tab starts in its loading state.
    _render();
    // Started once the opener has set its hooks (a test's fetch) in the same turn of the loop.
    QTimer::singleShot(0, this, [this] { _loadOrders(); });
}

OrderManagementScreen::~OrderManagementScreen() = default;

void OrderManagementScreen::setRefreshInterval(int milliseconds)
{
    _refreshTimer->setInterval(milliseconds);
}

std::vector<Transaction> OrderManagementScreen::ordersInTab(int tab) const
{
    return ordersOfTab(_orders, tab);
}

int OrderManagementScreen::currentTab() const
{
    return _tabBar->currentIndex();
}

void OrderManagementScreen::setCurrentTab(int tab)
{
    _tabBar->setCurrentIndex(tab);
}

QListView* OrderManagementScreen::listView(int tab) const
{
    // Throws std::out_of_range for a tab outside 0..2.
    return _views.at(std::size_t(tab)).list;
}

// Returns an empty QRect for a row outside the tab's model.
QRect OrderManagementScreen::actionButtonRect(int tab, int row) const
{
    const TabView& view = _views.at(std::size_t(tab));
    const QModelIndex index = view.model->index(row);
    if (!index.isValid()) return {};
    // visualRect is in viewport coordinates, as the delegate's option.rect is.
    return static_cast<KitchenOrderDelegate*>(view.list->itemDelegate())->buttonRect(view.list->visualRect(index));
}

QWidget* OrderManagementScreen::_buildOrderList(int tab)
{
    const KitchenTab& definition = kitchenTabs()[std::size_t(tab)];
    TabView& view = _views[std::size_t(tab)];
    // The stack is created without a parent; addWidget in the constructor gives it the stacked
    // widget as parent.
    view.states = new StateStack(nullptr, QStringLiteral("ordersLoading"));
    QLabel* emptyText = view.states->setEmptyPage(QStringLiteral("check_circle_outline"),
                                                  QStringLiteral("Tidak ada pesanan ") + definition.status,
                                                  QStringLiteral("ordersEmptyText"), 72);
    Theme::setTextRole(emptyText, Theme::TextRole::BodyLarge);

    view.list = new QListView(view.states);
    view.list->setObjectName(QStringLiteral("ordersList%1").arg(tab));
    // Left-to-right flow with wrapping and Adjust places the cards in rows and lays them out again
    // on resize. cardWidth decides how many cards fit in a row.
    view.list->setFlow(QListView::LeftToRight);
    view.list->setWrapping(true);
    view.list->setResizeMode(QListView::Adjust);
    // Sizes cannot be uniform, because a card's height depends on its table line and item count.
    view.list->setUniformItemSizes(false);
    view.list->setSelectionMode(QAbstractItemView::NoSelection);
    view.list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.list->setFrameShape(QFrame::NoFrame);
    view.list->setContentsMargins(6, 6, 6, 6);
    view.model = new KitchenOrderModel(view.list);
    view.list->setModel(view.model);
    // The callback captures only the tab and looks up the view again when pressed. It also checks
    // the row against the model, which may have been reset after the card was painted.
    view.list->setItemDelegate(new KitchenOrderDelegate(view.list, definition.buttonText, [this, tab](int row) {
        const TabView& pressed = _views[std::size_t(tab)];
        if (row < 0 || row >= pressed.model->rowCount()) return;
        // The order is passed by value, so the coroutine keeps its own copy when the model is
        // replaced during its awaits.
        _updateStatus(pressed.model->order(row), tab);
    }));
    view.states->setPage(StateStack::State::Content, view.list);
    // A retry counts as a manual load, so a failure shows its snack bar.
    connect(view.states, &StateStack::retryRequested, this, [this] { _loadOrders(false); });
    return view.states;
}

void OrderManagementScreen::_render()
{
    // All three tabs are filled from the same _orders.
    for (int tab = 0; tab < kitchenTabCount; ++tab) {
        TabView& view = _views[std::size_t(tab)];
        view.model->setOrders(ordersOfTab(_orders, tab));
        // A failure replaces every tab's content. Otherwise a tab shows loading until the first
        // load has finished, then empty or content depending on its row count.
        if (_failure) view.states->showFailure(*_failure);
        else view.states->showLoad(!_hasLoaded, view.model->rowCount() == 0);
    }
}

QCoro::Task<std::vector<Transaction>> OrderManagementScreen::_fetchToday()
{
    // The range is taken from the date at call time, so after midnight the fetch covers the new
    // day.
    const auto [start, end] = kitchenDayRange(QDate::currentDate());
    return _fetch(_branchId, start, end);
}

void OrderManagementScreen::_applyOrders(std::vector<Transaction> received)
{
    // kitchenOrders filters again by the current date, so orders outside today are dropped even if
    // the fetch returned them.
    _orders = kitchenOrders(std::move(received), QDate::currentDate());
    _hasLoaded = true;
    // A successful load clears any failure shown before.
    _failure.reset();
    _render();
}

void OrderManagementScreen::_onTimer()
{
    // A slow back end is not asked again while it still answers the last question.
    if (_runningLoads == 0) _loadOrders(true);
}

QCoro::Task<> OrderManagementScreen::_loadOrders(bool fromTimer)
{
    // Returns at once when ::isMounted reports the page as gone.
    if (!::isMounted(this)) co_return;
    // Each load takes a new generation. An answer is applied only if no later load or status check
    // has taken one since.
    const auto generation = _loads.next();
    // self becomes null if the page is deleted while awaiting. After the await, self is checked
    // before this is used.
    QPointer self(this);
    _isLoading = true;
    LoadRunning running(this);
    try {
        auto received = co_await _fetchToday();
        // A stale or orphaned answer is dropped without touching _isLoading.
        if (!::isMounted(self) || !_loads.isCurrent(generation)) co_return;
        _applyOrders(std::move(received));
        _isLoading = false;
        _lastLoadFailed = false;
    } catch (const std::exception& e) {
        const QString message = QStringLiteral("Gagal memuat pesanan aktif: ") + errorText(e);
        qWarning().noquote() << message;
        if (!::isMounted(self) || !_loads.isCurrent(generation)) co_return;
        // The lists in sight stay; without any, the tabs say what failed (the timer keeps asking).
        if (!_hasLoaded || _failure) _failure = message;
        _hasLoaded = true;
        _isLoading = false;
        _render();
        // Manual loads report every failure; timer loads report only the first of a run. Example:
        // three failing timer reloads in a row show one snack bar.
        if (!fromTimer || !_lastLoadFailed) SnackBar::error(this, message);
        _lastLoadFailed = true;
    }
}

QCoro::Task<> OrderManagementScreen::_updateStatus(Transaction order, int tab)
{
    // A second press on a card that is already changing, an order without an id or a bad tab does
    // nothing.
    if (!order.id || _changing.contains(*order.id) || tab < 0 || tab >= kitchenTabCount) co_return;
    const int id = *order.id;
    // Example: tab 0 lists "Menunggu" and writes "Sedang Disiapkan".
    const QString next = kitchenTabs()[std::size_t(tab)].nextStatus;
    QPointer self(this);
    _changing.insert(id);
    // The card turns busy in all three tabs, since the same order may be listed again after a
    // reload.
    for (TabView& view : _views) view.model->setChanging(_changing);
    _spinTimer->start();
    // Clears the busy mark. The spin timer notices the empty set and stops itself.
    auto done = [this, id] {
        _changing.erase(id);
        for (TabView& view : _views) view.model->setChanging(_changing);
    };
    try {
        // The card may be stale (another device moved, returned or deleted the order): read again
        // and write only over the status the card shows.
        const auto generation = _loads.next();
        std::vector<Transaction> fresh;
        {
            LoadRunning running(this);
            fresh = co_await _fetchToday();
        }
        if (!::isMounted(self)) co_return;
        if (!mayAdvance(fresh, id, tab)) {
            // The fresh list is shown only if no later load started while it was being read.
            if (_loads.isCurrent(generation)) _applyOrders(std::move(fresh));
            done();
            SnackBar::warning(this, QStringLiteral("Status pesanan sudah berubah"));
            co_return;
        }
        const int branchId = _branchId; // the board may be gone when the write answers
        co_await ApiService::updateTransactionStatus(id, next);
        // The change is announced before the mount check, so it is sent even if the board closed
        // during the write.
        SalesChanges::announce(branchId);
        if (!::isMounted(self)) co_return;
        // The card stays busy until the board shows where the order went.
        co_await _loadOrders();
        if (!::isMounted(self)) co_return;
        done();
    } catch (const std::exception& e) {
        if (!::isMounted(self)) co_return;
        // Whichever await threw, the busy mark is cleared and the error is shown. The board is not
        // reloaded here.
        done();
        SnackBar::error(this, QStringLiteral("Gagal mengubah status: ") + errorText(e));
    }
}
