#pragma once

// Long lists of cards (a thousand menu items, a year of stock entries): a QListView over a model,
// painted by a delegate, so that only the rows on screen cost anything and filtering changes rows,
// never widgets. The delegate names the clickable parts of a row (buttons, switches, a menu) and
// reports a click on one as an action:
//
//     class ItemDelegate : public CardDelegate {
//         std::vector<Zone> zones(const QModelIndex& index, const QRect& rect) const override
//         {
//             return {{QStringLiteral("edit"), editRect(rect)}, {QStringLiteral("delete"), deleteRect(rect)}};
//         }
//         void paint(...) const override { paintCard(painter, cardRect(option.rect)); ... }
//     };
//     auto* view = new CardListView(this);
//     view->setItemDelegate(delegate);
//     connect(delegate, &CardDelegate::actionTriggered, this, [this](const QModelIndex& index, const QString& action) {
//     ... });
//
// Tests click a zone with CardListView::clickAction(row, action).

#include "widgets/state_stack.h"

#include <QAbstractListModel>
#include <QListView>
#include <QString>
#include <QStyledItemDelegate>

#include <functional>
#include <vector>

class Page;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;

class CardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    struct Zone {
        QString action;
        QRect rect;
    };

    using QStyledItemDelegate::QStyledItemDelegate;

    // The clickable parts of the row at `index` drawn in `rect` (the row's visual rectangle).
    virtual std::vector<Zone> zones(const QModelIndex& index, const QRect& rect) const = 0;

    // The white rounded card with its border (thicker and coloured for a card that stands out).
    static void paintCard(QPainter& painter, const QRectF& rect, const QColor& border = {}, qreal borderWidth = 1);
    // Text cut with an ellipsis to fit `rect`.
    static void paintText(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
                          const QColor& color, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

signals:
    // `globalPosition` is where the click was (a menu opens there).
    void actionTriggered(const QModelIndex& index, const QString& action, const QPoint& globalPosition);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};

// A model of n rows with no data of its own: the delegate reads row i from the screen's list, so
// a filtered list of a thousand items is one reset, not a copy.
class RowCountModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    void reset(int rows)
    {
        beginResetModel();
        _rows = rows;
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : _rows; }
    QVariant data(const QModelIndex&, int) const override { return {}; }

private:
    int _rows = 0;
};

class CardListView : public QListView {
    Q_OBJECT
public:
    explicit CardListView(QWidget* parent = nullptr);

    // Clicks the named zone of a row, as a user would (tests); false when it is not on screen.
    bool clickAction(int row, const QString& action);
    // Where a zone of a row is now, in viewport coordinates (empty when there is none).
    QRect actionRect(int row, const QString& action) const;
    // Under a floating add button: the list ends above it, so its last row is never covered.
    void keepRoomForFloatingButton();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
};

// The body of a long list: a spinner while loading, an icon over a text when nothing is shown,
// otherwise the list.
class CardListStates : public StateStack {
    Q_OBJECT
public:
    // `emptyName` is the object name of the empty text (tests look for it).
    CardListStates(const QString& emptyIcon, const QString& emptyText, const QString& emptyName,
                   QWidget* parent = nullptr);

    CardListView* list() const { return _list; }
    void showState(bool loading, bool empty);

private:
    CardListView* _list = nullptr;
};

// The search field above a list: a search icon and the hint.
QLineEdit* makeSearchField(const QString& hint, const QString& objectName, QWidget* parent);

// A round icon button of a card (edit, delete, a menu), its text as tooltip.
QToolButton* makeIconButton(const QString& icon, const QColor& color, const QString& toolTip, const QString& objectName,
                            QWidget* parent);

// Makes an icon button open `menu` on a press, drawn as the icon alone (no menu arrow beside it).
void setButtonMenu(QToolButton* button, QMenu* menu);

// A refresh button in the page's app bar, and F5 while the page shows (lists without pull-to-refresh).
void addRefreshAction(Page* page, const QString& objectName, std::function<void()> refresh);
