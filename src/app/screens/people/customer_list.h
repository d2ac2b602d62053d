#pragma once

// The customers tab's list: the customers it shows and the painter of their cards, whose buttons
// (point info, member card, the row's menu) answer presses.

#include "models/customer.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <optional>
#include <vector>

// The customers the list shows, in order.
class CustomerListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setCustomers(std::vector<Customer> customers);
    const std::vector<Customer>& customers() const { return _customers; }
    const Customer& customerAt(int row) const { return _customers[static_cast<std::size_t>(row)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<Customer> _customers;
};

// Paints one customer card per row and answers presses on its buttons: point info (members, while
// points are on), member card (members) and the row's menu.
class CustomerCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Button { Info, Card, Menu };

    CustomerCardDelegate(const CustomerListModel* model, QObject* parent = nullptr);

    void setPointsEnabled(bool enabled) { _pointsEnabled = enabled; }
    // Where the button lies in the row at `rowRect`; empty when that card has none.
    QRect buttonRect(const QRect& rowRect, const Customer& customer, Button button) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

signals:
    void buttonClicked(int row, CustomerCardDelegate::Button button, QPoint globalPosition);

private:
    std::optional<Button> _buttonAt(const QRect& rowRect, const Customer& customer, QPoint position) const;

    const CustomerListModel* _model;
    bool _pointsEnabled = false;
};
