/*
 * Shows the cashier's menu as a wrapping grid of cards. MenuGridModel maps each visible row to an
 * index into an item vector it is handed, and the vector must stay alive while it is set. The
 * model also supplies names and stock text and caches card photos: remote photos are fetched at
 * most four at a time with the newest request first, and picked local files are loaded on first
 * use. MenuCardDelegate paints each card inside the layout that cardGeometry gives it. MenuGrid
 * derives its cell size from the columns and aspect set by setGridWidth, and emits addRequested
 * when a tap is released on an in-stock card's add strip.
 */
#include "screens/cashier/cashier_menu_grid.h"

#include "screens/cashier/cashier_rules.h"
#include "utils/format.h"
#include "widgets/icons.h"
#include "widgets/image_picker.h"
#include "widgets/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <QCoro/QCoroTask>

#include <cmath>

namespace {

constexpr int kGap = 10;         // between cards, both ways
constexpr int kBottomStrip = 80; // free space below the last row (the floating cart button)
constexpr int kButtonHeight = 30;
// Photo fetches running at once; any further requests wait in _queue.
constexpr int kMaxPhotosInFlight = 4;
constexpr int kPhotoSide = 320; // fetched photos are kept at card size, not as sent

// The translucent black laid over the photo of an item that is out of stock.
const QColor kVeil(0, 0, 0, 0x8C);

enum class Stock { Out, Low, Normal };

// Untracked items are always Normal. A tracked stock of zero or below is Out. A tracked stock is
// Low when the alert is at or above it: stock 3 with alert 5 is Low, while stock 6 with alert 5 is
// Normal.
Stock stockOf(const MenuItem& item)
{
    if (item.trackStock && item.stock < 1) return Stock::Out;
    if (item.trackStock && item.stock > 0 && item.lowStockAlert >= item.stock) return Stock::Low;
    return Stock::Normal;
}

// The veil's text of an item out of stock, the badge of one running low, else nothing.
QString stockText(const MenuItem& item)
{
    switch (stockOf(item)) {
    case Stock::Out: return QStringLiteral("STOK\nHABIS");
    // For example "Sisa 3".
    case Stock::Low: return QStringLiteral("Sisa ") + QString::number(item.stock);
    case Stock::Normal: break;
    }
    return {};
}

// The parts of one card inside its cell.
struct CardGeometry {
    QRectF card, photo, name, price, button;
};

// Built from the bottom up. The card is inset by half a gap on each side, so neighbouring cards
// end up kGap apart. The button strip takes the bottom 30 pixels, one price line sits 4 above it,
// and two name lines sit 2 above that. The photo gets whatever is left from the top, clamped at
// zero on short cards.
CardGeometry cardGeometry(const QRect& cell)
{
    CardGeometry g;
    g.card = QRectF(cell).adjusted(kGap / 2.0, kGap / 2.0, -kGap / 2.0, -kGap / 2.0);
    const QFontMetrics nameMetrics(Theme::font(Theme::TextRole::Label));
    const QFontMetrics priceMetrics(Theme::font(Theme::TextRole::Label));
    const qreal nameHeight = 2 * nameMetrics.lineSpacing();
    const qreal priceHeight = priceMetrics.lineSpacing();
    g.button = QRectF(g.card.left(), g.card.bottom() - kButtonHeight, g.card.width(), kButtonHeight);
    g.price = QRectF(g.card.left() + 6, g.button.top() - priceHeight - 4, g.card.width() - 12, priceHeight);
    g.name = QRectF(g.card.left() + 6, g.price.top() - nameHeight - 2, g.card.width() - 12, nameHeight);
    // For example, a card from y 5 to 205 with 16-pixel lines: the button starts at 175, the price
    // at 155, the name at 121, and the photo is 121 - 6 - 5 = 110 high.
    g.photo = QRectF(g.card.left(), g.card.top(), g.card.width(), std::max<qreal>(0, g.name.top() - 6 - g.card.top()));
    return g;
}

class MenuCardDelegate : public QStyledItemDelegate {
public:
    explicit MenuCardDelegate(MenuGridModel* model, QObject* parent) : QStyledItemDelegate(parent), _model(model) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const MenuItem* item = _model->itemAt(index.row());
        if (!item) return;
        const Stock stock = stockOf(*item);
        const CardGeometry g = cardGeometry(option.rect);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Dims everything drawn for the card, the veil and the strip included.
        if (stock == Stock::Out) painter->setOpacity(0.6);

        QPainterPath card;
        card.addRoundedRect(g.card, 12, 12);
        painter->fillPath(card, Theme::surface);
        const QColor border = stock == Stock::Out   ? Theme::error
                              : stock == Stock::Low ? Theme::warning
                                                    : Theme::outlineVariant;
        painter->setPen(QPen(border, stock == Stock::Normal ? 1 : 2));
        painter->drawPath(card);

        painter->save();
        QPainterPath photoClip;
        // A rounded rectangle united with a plain one over the lower half, so only the photo's top
        // corners are rounded. The 1-pixel inset and radius 11 keep the photo inside the card's
        // border.
        photoClip.addRoundedRect(g.photo.adjusted(1, 1, -1, 0), 11, 11);
        QPainterPath square;
        square.addRect(g.photo.adjusted(1, g.photo.height() / 2, -1, 0));
        painter->setClipPath(photoClip.united(square));
        const QPixmap photo = _model->photo(item->imagePath);
        if (!photo.isNull()) {
            // Covers the photo area and crops the overflow, as the viewfinder does.
            const QSizeF scaled = QSizeF(photo.size()).scaled(g.photo.size(), Qt::KeepAspectRatioByExpanding);
            const QRectF target(g.photo.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
            painter->drawPixmap(target, photo, photo.rect());
        } else {
            // The placeholder: a food icon on pale green, grey when the item is out of stock (the
            // veil's text then takes the middle).
            painter->fillRect(g.photo, stock == Stock::Out ? Theme::neutralContainer : Theme::greenContainer);
            // At most 40 pixels, and half the photo's height on short cards.
            const qreal side = std::min<qreal>(40, g.photo.height() * 0.5);
            const QRectF icon(g.photo.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
            if (stock != Stock::Out) Icons::paint(*painter, icon, QStringLiteral("fastfood"), Theme::primary);
        }
        if (stock == Stock::Out) {
            painter->fillRect(g.photo, kVeil);
            painter->setPen(Theme::onMessage);
            QFont veil = Theme::font(Theme::TextRole::Subtitle);
            painter->setFont(veil);
            painter->drawText(g.photo, Qt::AlignCenter, stockText(*item));
        }
        painter->restore();

        if (stock == Stock::Low) {
            const QString text = stockText(*item);
            const QFont font = Theme::font(Theme::TextRole::Badge);
            const QFontMetricsF metrics(font);
            // Right-aligned 6 pixels inside the photo's top-right corner, with 7 pixels of padding
            // on each side of the text and 3 above and below it.
            const QRectF badge(g.photo.right() - metrics.horizontalAdvance(text) - 20, g.photo.top() + 6,
                               metrics.horizontalAdvance(text) + 14, metrics.height() + 6);
            QPainterPath pill;
            // A radius of half the height makes the ends fully round.
            pill.addRoundedRect(badge, badge.height() / 2, badge.height() / 2);
            painter->fillPath(pill, Theme::warning);
            painter->setPen(Theme::onMessage);
            painter->setFont(font);
            painter->drawText(badge, Qt::AlignCenter, text);
        }

        QFont nameFont = Theme::font(Theme::TextRole::Label);
        nameFont.setBold(true);
        painter->setFont(nameFont);
        painter->setPen(stock == Stock::Out ? Theme::neutralIcon : Theme::onSurface);
        const QFontMetricsF nameMetrics(nameFont);
        painter->drawText(g.name, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap,
                          twoLines(item->name, nameMetrics, g.name.width()));

        QFont priceFont = Theme::font(Theme::TextRole::Label);
        priceFont.setBold(true);
        painter->setFont(priceFont);
        painter->setPen(stock == Stock::Out ? Theme::neutralIcon : Theme::primary);
        // The sell price times the sales type factor, so 10000 with a factor of 1.5 shows as
        // 15000.
        painter->drawText(g.price, Qt::AlignCenter, formatRupiah(item->finalSellPrice() * _model->salesTypeFactor()));

        const QColor accent = stock == Stock::Out   ? Theme::neutralIcon
                              : stock == Stock::Low ? Theme::warning
                                                    : Theme::primary;
        QPainterPath strip;
        // Drawn inset by 6 pixels at the sides and bottom, while taps are tested against the whole
        // button rect from addButtonRect.
        strip.addRoundedRect(g.button.adjusted(6, 0, -6, -6), 8, 8);
        QColor wash = accent;
        wash.setAlpha(0x22);
        painter->fillPath(strip, wash);
        painter->setPen(accent);
        painter->setFont(Theme::font(Theme::TextRole::Badge));
        painter->drawText(g.button.adjusted(6, 0, -6, -6), Qt::AlignCenter,
                          stock == Stock::Out ? QStringLiteral("Habis") : QStringLiteral("+ ADD"));
        painter->restore();
    }

    // The real cell size comes from the grid size that MenuGrid sets.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override { return option.rect.size(); }

private:
    // At most two lines, the second cut off with an ellipsis.
    static QString twoLines(const QString& text, const QFontMetricsF& metrics, qreal width)
    {
        // Text that fits stays as it is. Otherwise words fill the first line greedily, and the
        // first word is always taken even if it is too wide. If that word alone overflows, the
        // whole text is elided to two widths and left to the word wrap in paint. Otherwise the
        // remaining words form a second line that is elided to one width.
        if (metrics.horizontalAdvance(text) <= width) return text;
        const QStringList words = text.split(QLatin1Char(' '));
        QString first;
        int i = 0;
        for (; i < words.size(); ++i) {
            const QString candidate = first.isEmpty() ? words[i] : first + QLatin1Char(' ') + words[i];
            if (metrics.horizontalAdvance(candidate) > width && !first.isEmpty()) break;
            first = candidate;
        }
        if (metrics.horizontalAdvance(first) > width) return metrics.elidedText(text, Qt::ElideRight, width * 2);
        const QString rest = words.mid(i).join(QLatin1Char(' '));
        if (rest.isEmpty()) return first;
        return first + QLatin1Char('\n') + metrics.elidedText(rest, Qt::ElideRight, width);
    }

    MenuGridModel* _model;
};

} // namespace

// ---- Model --------------------------------------------------------------------------------------

void MenuGridModel::setMenu(const std::vector<MenuItem>* items, std::vector<int> shown, double salesTypeFactor)
{
    // The item pointer and the row mapping change together, so views rebuild from scratch.
    beginResetModel();
    _items = items;
    _shown = std::move(shown);
    _factor = salesTypeFactor;
    endResetModel();
}

void MenuGridModel::setSalesTypeFactor(double factor)
{
    if (factor == _factor) return;
    _factor = factor;
    // Every visible price depends on the factor, so all rows repaint.
    if (!_shown.empty()) emit dataChanged(index(0), index(rowCount() - 1));
}

int MenuGridModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: any valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(_shown.size());
}

QVariant MenuGridModel::data(const QModelIndex& index, int role) const
{
    const MenuItem* item = itemAt(index.row());
    if (!item) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return item->name;
    if (role == StockTextRole) return stockText(*item);
    return {};
}

const MenuItem* MenuGridModel::itemAt(int row) const
{
    const int at = menuIndexAt(row);
    // Null for an out-of-range row or before any menu is set.
    return at < 0 ? nullptr : &(*_items)[static_cast<std::size_t>(at)];
}

int MenuGridModel::menuIndexAt(int row) const
{
    if (!_items || row < 0 || row >= rowCount()) return -1;
    // The values in _shown are used as vector indices unchecked, so setMenu must receive indices
    // that are valid for the vector it is given.
    return _shown[static_cast<std::size_t>(row)];
}

QPixmap MenuGridModel::photo(const std::optional<QString>& imagePath) const
{
    // No path gives a null pixmap, and the delegate then paints the placeholder.
    if (!imagePath || imagePath->isEmpty()) return {};
    const QString& path = *imagePath;
    // A cached result is returned even when it is null from a failed fetch. Otherwise a fetch is
    // queued and the card repaints once _arrived emits dataChanged.
    if (isRemoteImageAddress(path)) {
        const auto found = _photos.constFind(path);
        if (found != _photos.constEnd()) return *found;
        _request(path);
        return {};
    }
    // A local path from the back end is never opened: only a file picked here in this run.
    if (!isPickedImageFile(path)) return {};
    auto found = _photos.find(path);
    if (found == _photos.end()) {
        QPixmap picked(path);
        if (!picked.isNull())
            picked = picked.scaled(kPhotoSide, kPhotoSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // Loaded once and scaled to at most 320 pixels on its longer side. The result is cached
        // even when null, so an unreadable file is not read again.
        found = _photos.insert(path, picked);
    }
    return *found;
}

void MenuGridModel::_request(const QString& address) const
{
    // Each address is requested at most once for the model's lifetime, since _requested is never
    // cleared here.
    if (_requested.contains(address)) return;
    _requested.insert(address);
    // The newest request first: the cards painted last are the ones on screen now.
    _queue.prepend(address);
    _pump();
}

void MenuGridModel::_pump() const
{
    // The fetches are started from the const paint path, but a QPointer to the model needs a
    // non-const pointer.
    auto* self = const_cast<MenuGridModel*>(this);
    while (_inFlight < kMaxPhotosInFlight && !_queue.isEmpty()) {
        const QString address = _queue.takeFirst();
        ++_inFlight;
        // A captureless lambda coroutine takes its arguments by value, so they live in its frame
        // across the co_await. The QPointer drops results for a model that is already gone. A
        // thrown fetch leaves the photo null, which is then cached as a failure.
        [](QPointer<MenuGridModel> model, QString address) -> QCoro::Task<> {
            QPixmap photo;
            try {
                photo = co_await fetchNetworkImage(address);
            } catch (...) {
            }
            if (model) model->_arrived(address, photo);
        }(QPointer<MenuGridModel>(self), address);
    }
}

void MenuGridModel::_arrived(const QString& address, const QPixmap& photo)
{
    // Frees a slot; the _pump at the end starts the next queued address.
    --_inFlight;
    QPixmap kept = photo;
    // Only photos larger than 320 pixels on a side are shrunk.
    if (!kept.isNull() && (kept.width() > kPhotoSide || kept.height() > kPhotoSide))
        kept = kept.scaled(kPhotoSide, kPhotoSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // A photo that cannot be fetched stays a placeholder (a null entry) until the screen goes.
    _photos.insert(address, kept);
    // Every row that shows this address repaints. A null result repaints nothing, because those
    // cards already show the placeholder.
    if (!kept.isNull() && _items) {
        for (int row = 0; row < rowCount(); ++row)
            if (itemAt(row)->imagePath == address) emit dataChanged(index(row), index(row));
    }
    _pump();
}

// ---- View ---------------------------------------------------------------------------------------

MenuGrid::MenuGrid(QWidget* parent) : QListView(parent), _model(new MenuGridModel(this))
{
    setObjectName(QStringLiteral("menuGrid"));
    setModel(_model);
    setItemDelegate(new MenuCardDelegate(_model, this));
    // Icon mode with left-to-right flow and wrapping makes rows of cells. Static movement stops
    // dragging, Adjust lays the cells out again on resize, and uniform sizes fit cells that all
    // share the grid size.
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover, false);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
}

void MenuGrid::setGridWidth(int width)
{
    _gridWidth = width;
    // The columns and aspect are set only here; resizes reuse the last ones.
    _columns = menuGridColumns(width);
    _aspect = menuCardAspect(width);
    _layoutCells();
}

void MenuGrid::_layoutCells()
{
    // The view lays rows out as if its scroll bar were showing, and wraps a cell that only just fits.
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // The scroll bar's width and one pixel per column are always subtracted. For example, an
    // 800-pixel viewport with a 12-pixel bar and 4 columns gives 784 / 4 = 196-pixel cells and
    // 186-pixel cards; an aspect of 0.75 then makes each cell 248 + 10 = 258 high.
    const int available = std::max(1, viewport()->width() - scrollBar - _columns);
    const int cellWidth = std::max(1, available / std::max(1, _columns));
    const int cardWidth = cellWidth - kGap;
    const int cellHeight = static_cast<int>(std::lround(cardWidth / _aspect)) + kGap;
    const QSize cell(cellWidth, cellHeight);
    // Setting the grid size lays the view out again, so it is only set when it changes.
    if (gridSize() != cell) setGridSize(cell);
}

QRect MenuGrid::cardRect(int row) const
{
    // The same cardGeometry that paint uses, placed at the cell's current position on screen.
    return cardGeometry(visualRect(_model->index(row))).card.toAlignedRect();
}

QRect MenuGrid::addButtonRect(int row) const
{
    return cardGeometry(visualRect(_model->index(row))).button.toAlignedRect();
}

void MenuGrid::mouseReleaseEvent(QMouseEvent* event)
{
    QListView::mouseReleaseEvent(event);
    // Acts after the base handling, on the left button only.
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    if (!index.isValid()) return;
    const MenuItem* item = _model->itemAt(index.row());
    // Only the strip takes taps, and an out-of-stock item's strip does nothing.
    if (!item || stockOf(*item) == Stock::Out || !addButtonRect(index.row()).contains(at)) return;
    // Emits the item's index in the menu vector, not its row in the grid.
    emit addRequested(_model->menuIndexAt(index.row()));
}

void MenuGrid::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    // A new width gives a new cell size with the last column count.
    _layoutCells();
}

void MenuGrid::updateGeometries()
{
    QListView::updateGeometries();
    // Rows round up: 10 items in 4 columns give 3 rows, so 3 x 258 + 80 = 854 pixels of content.
    // This replaces the range the base class set, so the last row can scroll clear of the floating
    // cart button.
    const int rows = (_model->rowCount() + _columns - 1) / std::max(1, _columns);
    const int content = rows * gridSize().height() + (rows > 0 ? kBottomStrip : 0);
    verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
}
