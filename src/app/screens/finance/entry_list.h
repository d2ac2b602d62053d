#pragma once

// The transaction lists of the two finance histories: a model over the rows and a card delegate
// that paints each row and offers its menu button (edit, delete) where the screen allows one.
// A busy cash box lists thousands of sales, so rows are painted, never built as widgets.

#include "models/transaction.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include <functional>
#include <vector>

class EntryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // The rows, and how to ask for more: `more` is called once when the view reaches the end and
    // then not again until appendRows; without it the rows are all there is.
    void setRows(std::vector<Transaction> rows, std::function<void()> more = {});
    void appendRows(std::vector<Transaction> rows, std::function<void()> more);
    const std::vector<Transaction>& rows() const { return _rows; }
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    const Transaction& at(int row) const { return _rows.at(static_cast<std::size_t>(row)); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<Transaction> _rows;
    std::function<void()> _more;
};

// Paints a card per row; the subclass draws its content. A press on the menu button of a row that
// has one asks for its menu.
class EntryCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit EntryCardDelegate(const EntryListModel* model, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // The card's inner area and the menu button's place within a row's rectangle.
    static QRect cardRect(const QRect& row);
    static QRect menuButtonRect(const QRect& row);

signals:
    void menuRequested(int row, const QPoint& globalPosition);

protected:
    virtual void paintCard(QPainter& painter, const QRect& card, const Transaction& row) const = 0;
    virtual bool hasMenu(const Transaction& row) const = 0;
    virtual int cardHeight() const = 0;

private:
    const EntryListModel* _model;
};

// A list view of cards: no frame, no selection look, room below the last card for the floating
// button.
QListView* entryListView(QWidget* parent);
