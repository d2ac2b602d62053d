#pragma once

// The cashier's order panel: customer, sales type and table, the cart lines, promotion, points,
// the totals and the actions. One stands beside the menu in the wide layout, another fills the
// cart sheet in the narrow one; both read the sale through OrderPanelSource, redraw when told
// (render()) and pass every press on as a signal: the panel knows nothing of the screen.

#include "models/customer.h"
#include "models/tax_settings.h"
#include "screens/cashier/cashier_rules.h"

#include <QAbstractListModel>
#include <QColor>
#include <QFrame>
#include <QListView>

class BusyButton;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QToolButton;
class StateStack;

namespace Theme {
enum class TextRole;
}

// Secondary text of the cashier's panels and sheets.
inline const QColor cashierMuted{0x75, 0x75, 0x75};

// What the order panel reads of the sale (the cashier screen answers it).
class OrderPanelSource {
public:
    virtual const std::vector<CartItem>& cart() const = 0;
    virtual SaleAmounts amounts() const = 0;
    virtual double salesTypeFactor() const = 0;
    virtual bool isDineIn() const = 0;
    virtual bool isRecording() const = 0;
    virtual QString recordingStatus() const = 0;
    // While a sale waits for the back end: the cashier may stop waiting (the sale is then kept as
    // not known, to be looked up later).
    virtual bool canStopWaiting() const = 0;
    virtual const std::vector<Json>& salesTypes() const = 0;
    virtual const std::vector<Json>& tables() const = 0;
    virtual const std::optional<TaxSettings>& taxSettings() const = 0;
    virtual const std::optional<Customer>& selectedCustomer() const = 0;
    virtual const std::optional<Json>& selectedPromo() const = 0;
    virtual std::optional<int> selectedSalesTypeId() const = 0;
    virtual const std::optional<QString>& selectedTableName() const = 0;
    virtual const QString& customerName() const = 0;
    virtual bool pointsEnabled() const = 0;
    virtual int redeemRate() const = 0;
    virtual bool usePoints() const = 0;

protected:
    ~OrderPanelSource() = default;
};

// The cart lines, painted: name, modifiers, the quantity control and the line amount.
class CartListView : public QListView {
    Q_OBJECT
public:
    explicit CartListView(const OrderPanelSource& sale, QWidget* parent = nullptr);

    // Redraws after a change of the cart (rows added, removed or changed).
    void refresh();
    // The quantity buttons of a line, in viewport coordinates (tests click them).
    QRect minusRect(int row) const;
    QRect plusRect(int row) const;
    // Two lines: the cart asks for no more than its least, so a low panel gives its lines up
    // before it scrolls, and a tall one stretches the cart.
    QSize sizeHint() const override;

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
    OrderPanel(const OrderPanelSource& sale, bool isSheet, QWidget* parent = nullptr);

    bool isSheet() const { return _isSheet; }
    void render();

protected:
    void paintEvent(QPaintEvent* event) override;

signals:
    // Inside the sheet: close it (its close button, the actions that close it first, the last
    // line removed).
    void closeRequested();

    // The presses, for the screen to act on (a change of the sale ends in render()).
    void customerPickerRequested();
    void scanRequested();
    void promoPickerRequested();
    void salesTypeChosen(int salesTypeId);
    void tableChosen(const QString& tableName);
    void increaseRequested(int line);
    void decreaseRequested(int line); // removes the line at quantity 1
    void usePointsChosen(bool on);
    void printPreviewRequested();
    void clearRequested();
    void payRequested();
    void stopWaitingRequested();

private:
    QWidget* _buildTitleRow();
    QWidget* _buildCustomerRow();
    QWidget* _buildTypeRow();
    QWidget* _buildCart();
    QWidget* _buildFoot();
    void _renderCombos();
    void _renderTotals();
    void _setRow(int row, const QString& label, const QString& amount, bool shown);

    const OrderPanelSource& _sale;
    const bool _isSheet;

    QLabel* _customerName = nullptr;
    QLabel* _customerDate = nullptr;
    QComboBox* _salesTypeCombo = nullptr;
    QComboBox* _tableCombo = nullptr;
    StateStack* _cartStates = nullptr;
    CartListView* _cartList = nullptr;
    QLabel* _promoName = nullptr;
    QWidget* _pointsBox = nullptr;
    QLabel* _pointsBalance = nullptr;
    QCheckBox* _pointsSwitch = nullptr;
    QGridLayout* _totals = nullptr;
    QPushButton* _previewButton = nullptr;
    QPushButton* _clearButton = nullptr;
    BusyButton* _payButton = nullptr;
    QLabel* _recordingStatus = nullptr;
    QPushButton* _stopWaiting = nullptr;
    // What changes the sale beside the cart: locked while it is being stored, as the cart is.
    std::vector<QWidget*> _saleChoices;
};
