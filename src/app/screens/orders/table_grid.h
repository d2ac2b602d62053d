#pragma once

// The table board's grid: the tables it shows, each with its open order's lines, and the painter of
// their cards.

#include "models/dining_table.h"
#include "utils/json.h"

#include <QAbstractListModel>
#include <QFont>
#include <QStringList>
#include <QStyledItemDelegate>

#include <vector>

// The space around each card, in the painter and in the screen's cell size.
inline constexpr int kTableGridSpacing = 12;

class TableGridModel : public QAbstractListModel {
public:
    struct Row {
        Json table;
        QStringList lines; // the open order's lines of an occupied table
    };

    using QAbstractListModel::QAbstractListModel;

    void setRows(std::vector<Row> rows)
    {
        beginResetModel();
        _rows = std::move(rows);
        endResetModel();
    }
    const Row& row(int index) const { return _rows.at(static_cast<std::size_t>(index)); }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(_rows.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid()) return {};
        return tableName(row(index.row()).table);
    }

private:
    std::vector<Row> _rows;
};

// Paints a table's card: status icon and badge, name, seats, a divider, then the open order's lines
// (an occupied table) or the status's note in italics; lines that do not fit are cut off.
class TableCardDelegate : public QStyledItemDelegate {
public:
    explicit TableCardDelegate(QObject* parent);

    QSize cell;

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return cell; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QFont _badgeFont, _nameFont, _smallFont, _noteFont;
};
