/*
 * Shows a list of transactions as painted cards. TransactionCardModel holds the transactions and
 * builds each card's detail, total and profit texts once per reset. TransactionCardDelegate paints
 * a card from those roles. TransactionCardList ties the two together. setTransactions resets the
 * model and then fixes the view's height to fit every row. The view turns off its own scrolling,
 * hands wheel events to its parent and reports a click as the row number through
 * transactionClicked.
 */
#include "screens/home/transaction_card_list.h"

#include "screens/home/transaction_list_format.h"
#include "widgets/icons.h"
#include "widgets/theme.h"

#include <QAbstractListModel>
#include <QPainter>
#include <QResizeEvent>
#include <QPainterPath>
#include <QScrollBar>
#include <QWheelEvent>
#include <QStyledItemDelegate>

namespace {

// A row is kCardHeight + kCardGap pixels tall: the card is painted in the top part and the gap
// stays empty below it.
constexpr int kCardHeight = 64;
constexpr int kCardGap = 8;
constexpr int kCardPadding = 12;
// Side of the square tinted box behind the receipt glyph.
constexpr int kReceiptBox = 40;

// One entry per transaction, at the same index as the model's transaction vector.
struct CardTexts {
    QString detail;
    QString total;
    QString profit;
};

class TransactionCardDelegate : public QStyledItemDelegate {
public:
    // The receipt glyph is drawn once, not on every card of every paint.
    explicit TransactionCardDelegate(QObject* parent)
        : QStyledItemDelegate(parent), _receipt(Icons::pixmap(QStringLiteral("receipt_long"), Theme::primary, 22))
    {
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // Every row has the same height (64 + 8 = 72). The list's uniform item sizes and the
        // height sum in setTransactions both depend on this.
        return {option.rect.width(), kCardHeight + kCardGap};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The gap is cut from the bottom of the row. The half-pixel inset places the 1 px outline
        // on pixel centres, so antialiasing does not smear it over two pixels.
        const QRectF card = QRectF(option.rect.adjusted(0, 0, 0, -kCardGap)).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool hovered = option.state & QStyle::State_MouseOver;
        painter->setPen(QPen(Theme::outlineVariant, 1));
        painter->setBrush(hovered ? Theme::surfaceContainer : Theme::surface);
        painter->drawRoundedRect(card, 12, 12);

        const QRect inner = card.toAlignedRect().adjusted(kCardPadding, 0, -kCardPadding, 0);
        // The box is centred vertically in the card's inner rect and moved down by one pixel.
        const QRect box(inner.left(), inner.center().y() - kReceiptBox / 2 + 1, kReceiptBox, kReceiptBox);
        painter->setPen(Qt::NoPen);
        painter->setBrush(Theme::greenContainer);
        painter->drawRoundedRect(box, 10, 10);
        painter->drawPixmap(box.center() - QPoint(10, 10), _receipt);

        // Amounts on the right, as wide as they need; the name and detail take what is left.
        const QFont totalFont = boldFont(Theme::TextRole::Body);
        const QFont badgeFont = Theme::font(Theme::TextRole::Small);
        const QString total = index.data(TransactionCardList::TotalRole).toString();
        const QString profit = index.data(TransactionCardList::ProfitRole).toString();
        const int totalWidth = QFontMetrics(totalFont).horizontalAdvance(total);
        // The badge is its text width plus 12 px of padding. With no profit text it is 0, so the
        // amounts column is just as wide as the total.
        const int badgeWidth = profit.isEmpty() ? 0 : QFontMetrics(badgeFont).horizontalAdvance(profit) + 12;
        const int amountsWidth = std::max(totalWidth, badgeWidth);
        const int textHeight = QFontMetrics(totalFont).height();
        const int badgeHeight = QFontMetrics(badgeFont).height() + 2;
        // The amounts block is the total line, plus a 2 px gap and the badge when there is one.
        // With a text height of 18 and a badge height of 16 that gives 18 + 2 + 16 = 36, and the
        // block starts 18 px above the inner centre, plus 1.
        const int amountsHeight = textHeight + (profit.isEmpty() ? 0 : 2 + badgeHeight);
        int y = inner.center().y() - amountsHeight / 2 + 1;
        painter->setFont(totalFont);
        painter->setPen(Theme::primary);
        painter->drawText(QRect(inner.right() - totalWidth, y, totalWidth, textHeight),
                          Qt::AlignRight | Qt::AlignVCenter, total);
        if (!profit.isEmpty()) {
            y += textHeight + 2;
            // The badge's right edge lands on inner.right().
            const QRect badge(inner.right() - badgeWidth + 1, y, badgeWidth, badgeHeight);
            painter->setPen(Qt::NoPen);
            // Loss is read from the text itself. formatProfitBadge writes a leading "-" only for a
            // loss that does not truncate to zero, so "+Rp 0" is drawn green.
            const bool loss = profit.startsWith(QLatin1Char('-'));
            painter->setBrush(loss ? Theme::tint(Theme::error, 28) : Theme::greenContainer);
            painter->drawRoundedRect(badge, 6, 6);
            painter->setFont(badgeFont);
            painter->setPen(loss ? Theme::error : Theme::primary);
            painter->drawText(badge, Qt::AlignCenter, profit);
        }

        const int textLeft = box.right() + 1 + kCardPadding;
        // Name and detail get the width between the receipt box and the widest amount, with
        // padding on both sides. The width is clamped at 0, so on a very narrow card the elided
        // text is empty rather than given a negative width.
        const int textWidth = std::max(0, inner.right() - amountsWidth - kCardPadding - textLeft);
        const QFont nameFont = boldFont(Theme::TextRole::Body);
        const QFont detailFont = Theme::font(Theme::TextRole::Caption);
        const int nameHeight = QFontMetrics(nameFont).height();
        const int detailHeight = QFontMetrics(detailFont).height();
        // The name, a 2 px gap and the detail are centred together as one block, with the same
        // one-pixel nudge as the amounts.
        y = inner.center().y() - (nameHeight + 2 + detailHeight) / 2 + 1;
        painter->setFont(nameFont);
        painter->setPen(Theme::onSurface);
        const QString name = index.data(Qt::DisplayRole).toString();
        painter->drawText(QRect(textLeft, y, textWidth, nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(nameFont).elidedText(name, Qt::ElideRight, textWidth));
        painter->setFont(detailFont);
        painter->setPen(Theme::outline);
        const QString detail = index.data(TransactionCardList::DetailRole).toString();
        painter->drawText(QRect(textLeft, y + nameHeight + 2, textWidth, detailHeight),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(detailFont).elidedText(detail, Qt::ElideRight, textWidth));
        painter->restore();
    }

private:
    QPixmap _receipt;

    static QFont boldFont(Theme::TextRole role)
    {
        QFont font = Theme::font(role);
        font.setBold(true);
        return font;
    }
};

} // namespace

// The shown transactions with their card texts, made once per list rather than on every paint.
class TransactionCardModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // All rows are replaced between beginResetModel and endResetModel, so views drop every old
    // index. One `now` is read for the whole batch. "Hari ini" and "Kemarin" are therefore decided
    // here and stay as they are until the next reset.
    void reset(std::vector<Transaction> transactions, bool showProfit)
    {
        beginResetModel();
        _transactions = std::move(transactions);
        _texts.clear();
        _texts.reserve(_transactions.size());
        const QDateTime now = QDateTime::currentDateTime();
        for (const Transaction& transaction : _transactions)
            _texts.push_back(CardTexts{
                QString::number(transaction.items.size()) + QStringLiteral(" item · ")
                    + formatTransactionTime(transaction.createdAt, now),
                QStringLiteral("Rp ") + formatTransactionAmount(transaction.total),
                showProfit ? formatProfitBadge(saleProfit(transaction)) : QString(),
            });
        endResetModel();
    }

    // Uses vector::at, so a row outside the list throws std::out_of_range.
    const Transaction& at(int row) const { return _transactions.at(static_cast<std::size_t>(row)); }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A flat list: no index has children.
        return parent.isValid() ? 0 : static_cast<int>(_transactions.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        // Rows past the end and invalid indexes return an empty QVariant.
        if (!index.isValid() || index.row() >= rowCount()) return {};
        const auto row = static_cast<std::size_t>(index.row());
        switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
        // The customer name serves the display, the tooltip and the accessible text.
        case Qt::AccessibleTextRole: return _transactions[row].customerName;
        case TransactionCardList::DetailRole: return _texts[row].detail;
        case TransactionCardList::TotalRole: return _texts[row].total;
        case TransactionCardList::ProfitRole: return _texts[row].profit;
        default: return {};
        }
    }

private:
    std::vector<Transaction> _transactions;
    std::vector<CardTexts> _texts;
};

// The model is a child of the view and is deleted with it.
TransactionCardList::TransactionCardList(QWidget* parent) : QListView(parent), _model(new TransactionCardModel(this))
{
    setObjectName(QStringLiteral("transactionList"));
    setModel(_model);
    setItemDelegate(new TransactionCardDelegate(this));
    // Lets the view take one row's size for all rows, which holds because sizeHint has a fixed
    // height.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    // With both bars off, only the parent column scrolls the cards.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Mouse tracking sets State_MouseOver without a pressed button, so a card shows its hover
    // brush as soon as the pointer is over it.
    setMouseTracking(true);
    // The viewport does not fill its background, so the page shows through between the cards.
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::PointingHandCursor);
    // The fixed vertical policy makes the layout keep the height that setTransactions sets.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The row is an index into the order given to setTransactions. transactionAt(row) gives the
    // transaction back.
    connect(this, &QListView::clicked, this,
            [this](const QModelIndex& index) { emit transactionClicked(index.row()); });
}

void TransactionCardList::setTransactions(std::vector<Transaction> transactions, bool showProfit)
{
    _model->reset(std::move(transactions), showProfit);
    // The gap below the last card is the section's own spacing.
    setFixedHeight(std::max(0, _model->rowCount() * (kCardHeight + kCardGap) - kCardGap));
}

void TransactionCardList::updateGeometries()
{
    QListView::updateGeometries();
    // Its last card's gap lies outside it, so the view would count one card as not shown and
    // scroll by it: a new sale's card would then stay hidden above.
    verticalScrollBar()->setRange(0, 0);
}

void TransactionCardList::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    // The cards are as wide as the list: laid out again when a scroll bar beside the page takes
    // some of its width (the one card size is measured once per layout).
    if (event->size().width() != event->oldSize().width()) doItemsLayout();
}

void TransactionCardList::wheelEvent(QWheelEvent* event)
{
    // Ignoring the event lets Qt pass it on to the parent widget, so the enclosing scroll area
    // scrolls.
    event->ignore();
}

int TransactionCardList::count() const
{
    return _model->rowCount();
}

const Transaction& TransactionCardList::transactionAt(int row) const
{
    // Throws std::out_of_range for a row outside the list, through the model's at().
    return _model->at(row);
}
