#pragma once

// The cashier's menu grid: one painted card per shown item (photo or placeholder, the stock veil or
// "Sisa n" badge, name, price at the sales type's factor, and the "+ ADD" strip), laid out in the
// columns and card ratio the grid's width calls for. A thousand items are one view over a model;
// filtering changes its rows, never widgets.

#include "models/menu_item.h"

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QPixmap>
#include <QSet>
#include <QStringList>

#include <vector>

class MenuGridModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // What the card shows over its photo: "STOK\nHABIS", "Sisa 3" or nothing.
    enum Role { StockTextRole = Qt::UserRole + 1 };

    // `items` must outlive the next setMenu (the screen owns them); `shown` are positions in it.
    void setMenu(const std::vector<MenuItem>* items, std::vector<int> shown, double salesTypeFactor);
    void setSalesTypeFactor(double factor);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const MenuItem* itemAt(int row) const;
    int menuIndexAt(int row) const;
    double salesTypeFactor() const { return _factor; }

    // The photo of an http(s) address once fetched (null until then, and when it cannot be
    // fetched); the first request starts the fetch. Other paths are shown only when the user
    // picked the file in this run.
    QPixmap photo(const std::optional<QString>& imagePath) const;

private:
    void _request(const QString& address) const;
    void _pump() const;
    void _arrived(const QString& address, const QPixmap& photo);

    const std::vector<MenuItem>* _items = nullptr;
    std::vector<int> _shown;
    double _factor = 1;
    // Fetched photos, scaled to card size, kept across loads.
    mutable QHash<QString, QPixmap> _photos;
    mutable QSet<QString> _requested;
    mutable QStringList _queue;
    mutable int _inFlight = 0;
};

class MenuGrid : public QListView {
    Q_OBJECT
public:
    explicit MenuGrid(QWidget* parent = nullptr);

    MenuGridModel* menuModel() const { return _model; }
    // The width the grid is told it has: it decides the columns and the cards' ratio.
    void setGridWidth(int width);
    int columns() const { return _columns; }
    double cardAspect() const { return _aspect; }

    // A card and its "+ ADD" strip, in viewport coordinates (tests click them).
    QRect cardRect(int row) const;
    QRect addButtonRect(int row) const;

signals:
    // The "+ ADD" strip of a card that can be added was pressed; the position is in the menu.
    void addRequested(int menuIndex);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;

private:
    void _layoutCells();

    MenuGridModel* _model = nullptr;
    int _gridWidth = 0;
    int _columns = 3;
    double _aspect = 0.58;
};
