/*
 * A flat list model of transactions that pages through a one-shot callback, plus a card delegate
 * and the factory for the list view they sit in. The view calls canFetchMore and fetchMore at the
 * end of the list; the model hands its stored callback over once and waits for setRows or
 * appendRows to supply the next. The delegate draws each card's frame, hover tint and menu button,
 * leaves the contents to subclasses, and reports menu clicks through menuRequested.
 */
#include "screens/finance/entry_list.h"

#include "screens/finance/finance_widgets.h"
#include "widgets/icons.h"

#include <QMouseEvent>
#include <QPainter>

// Replaces all rows and the fetch-more callback in one model reset; a null callback means the list
// is complete.
void EntryListModel::setRows(std::vector<Transaction> rows, std::function<void()> more)
{
    beginResetModel();
    _rows = std::move(rows);
    _more = std::move(more);
    endResetModel();
}

void EntryListModel::appendRows(std::vector<Transaction> rows, std::function<void()> more)
{
    // Replaced even when no rows come, so an empty append can end paging with null or re-arm the
    // same page after a failure.
    _more = std::move(more);
    if (rows.empty()) return;
    // Rows go after the last one: with 3 rows and 2 new ones, rows 3 and 4 are announced.
    beginInsertRows({}, rowCount(), rowCount() + static_cast<int>(rows.size()) - 1);
    _rows.insert(_rows.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    endInsertRows();
}

bool EntryListModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && static_cast<bool>(_more);
}

void EntryListModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || !_more) return;
    // Asked once: the page's answer says whether there is more.
    std::function<void()> more = std::move(_more);
    _more = nullptr;
    more();
}

int EntryListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(_rows.size());
}

QVariant EntryListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Transaction& row = at(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return row.customerName;
    // UserRole carries the transaction id, or an invalid value when the row has none.
    if (role == Qt::UserRole) return row.id ? QVariant(*row.id) : QVariant();
    return {};
}

EntryCardDelegate::EntryCardDelegate(const EntryListModel* model, QObject* parent)
    : QStyledItemDelegate(parent), _model(model)
{
}

QRect EntryCardDelegate::cardRect(const QRect& row)
{
    return row.adjusted(16, 5, -16, -5);
}

QRect EntryCardDelegate::menuButtonRect(const QRect& row)
{
    const QRect card = cardRect(row);
    // A 36 px square centred on the card's height, with its right side 8 px in from the card's
    // right.
    return QRect(card.right() - 44, card.center().y() - 18, 36, 36);
}

void EntryCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= _model->rowCount()) return;
    const Transaction& row = _model->at(index.row());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    const QRect card = cardRect(option.rect);
    painter->setPen(QPen(Theme::outlineVariant.lighter(112), 1));
    // Hover tints the card; the view's mouse tracking supplies the hover state.
    painter->setBrush((option.state & QStyle::State_MouseOver) ? FinanceColors::greenWash.lighter(104)
                                                               : FinanceColors::white);
    // Inset half a pixel so the 1 px outline lands on whole pixels.
    painter->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    paintCard(*painter, card, row);
    if (hasMenu(row)) {
        Icons::paint(*painter, QRectF(menuButtonRect(option.rect)).adjusted(6, 6, -6, -6), QStringLiteral("more_vert"),
                     Theme::onSurfaceVariant);
    }
    painter->restore();
}

QSize EntryCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // The view gives each row its whole width; asking for more would bring a horizontal scroll bar.
    return {1, cardHeight() + 10};
}

bool EntryCardDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                    const QModelIndex& index)
{
    // Only a left-button release on the menu button of a row that has a menu is taken; anything
    // else returns false and the view handles it as usual.
    if (event->type() != QEvent::MouseButtonRelease || !index.isValid() || index.row() >= _model->rowCount())
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton || !menuButtonRect(option.rect).contains(mouse->position().toPoint()))
        return false;
    if (!hasMenu(_model->at(index.row()))) return false;
    emit menuRequested(index.row(), mouse->globalPosition().toPoint());
    return true;
}

namespace {

// The cards end above the floating button (the margins are the view's own business).
class CardListView : public QListView {
public:
    // Leaves 4 px above the first card and 84 px below the last.
    explicit CardListView(QWidget* parent) : QListView(parent) { setViewportMargins(0, 4, 0, 84); }
};

} // namespace

QListView* entryListView(QWidget* parent)
{
    auto* view = new CardListView(parent);
    view->setFrameShape(QFrame::NoFrame);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setFocusPolicy(Qt::NoFocus);
    view->setMouseTracking(true);
    // Uniform sizes hold because the delegate gives every row the same height.
    view->setUniformItemSizes(true);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->viewport()->setAutoFillBackground(false);
    // Translucent, so the background behind the list shows between the cards.
    view->setAttribute(Qt::WA_TranslucentBackground);
    return view;
}
