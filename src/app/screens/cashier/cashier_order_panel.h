#pragma once

// The cashier's order panel: customer, sales type and table, the cart lines, promotion, points,
// the totals and the actions. One stands beside the menu in the wide layout, another fills the
// cart sheet in the narrow one; both draw from the screen's state and redraw on saleChanged().

#include <QAbstractListModel>
#include <QColor>
#include <QFrame>
#include <QListView>

class BusyButton;
class CashierScreen;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace Theme {
enum class TextRole;
}

// Secondary text of the cashier's panels and sheets.
inline const QColor cashierMuted{0x75, 0x75, 0x75};

// The cart lines, painted: name, modifiers, the quantity control and the line amount.
class CartListView : public QListView {
    Q_OBJECT
public:
    explicit CartListView(CashierScreen* screen, QWidget* parent = nullptr);

    // Redraws after a change of the cart (rows added, removed or changed).
    void refresh();
    // The quantity buttons of a line, in viewport coordinates (tests click them).
    QRect minusRect(int row) const;
    QRect plusRect(int row) const;

signals:
    void minusPressed(int row);
    void plusPressed(int row);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    class Model;
    Model* _model = nullptr;
};

class OrderPanel : public QFrame {
    Q_OBJECT
public:
    OrderPanel(CashierScreen* screen, bool isSheet, QWidget* parent = nullptr);

    bool isSheet() const { return _isSheet; }
    void render();

protected:
    void paintEvent(QPaintEvent* event) override;

signals:
    // Inside the sheet: close it (its close button, the actions that close it first, the last
    // line removed).
    void closeRequested();

private:
    QWidget* _buildTitleRow();
    QWidget* _buildCustomerRow();
    QWidget* _buildTypeRow();
    QWidget* _buildCart();
    QWidget* _buildFoot();
    void _renderCombos();
    void _renderTotals();
    void _setRow(int row, const QString& label, const QString& amount, bool shown);

    CashierScreen* _screen;
    const bool _isSheet;

    QLabel* _customerName = nullptr;
    QLabel* _customerDate = nullptr;
    QComboBox* _salesTypeCombo = nullptr;
    QComboBox* _tableCombo = nullptr;
    QStackedWidget* _cartStates = nullptr;
    CartListView* _cartList = nullptr;
    QLabel* _promoName = nullptr;
    QWidget* _pointsBox = nullptr;
    QLabel* _pointsBalance = nullptr;
    QCheckBox* _pointsSwitch = nullptr;
    QGridLayout* _totals = nullptr;
    QPushButton* _previewButton = nullptr;
    QPushButton* _clearButton = nullptr;
    BusyButton* _payButton = nullptr;
};
