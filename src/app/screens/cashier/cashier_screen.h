#pragma once

// The point-of-sale screen. The home screen keeps one alive as its second tab; the table board
// pushes one as a page of its own for a new order at a table. It loads everything a sale needs,
// shows the menu grid beside the order panel (from 900 px wide) or under a floating cart button
// with the order panel in a sheet, records the sale and prints or shares its receipt.
//
// The sale lives in the fields below. Every change of the cart or of a choice beside it goes
// through one of the public changes in "The sale" and ends with saleChanged(), once; the order
// panel beside the menu and the one in the cart sheet both redraw from that signal, and every
// amount is computed again from the fields on each read (amounts()).

#include "models/branch.h"
#include "models/customer.h"
#include "models/menu_item.h"
#include "models/tax_settings.h"
#include "models/transaction.h"
#include "models/user.h"
#include "screens/cashier/cashier_order_panel.h"
#include "screens/cashier/cashier_rules.h"
#include "screens/cashier/sale_chain.h"
#include "screens/cashier/sale_till.h"
#include "widgets/async_guard.h"
#include "widgets/page_stack.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class BusyButton;
class MenuGrid;
class OrderPanel;
class PrinterService;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class ResponsiveStack;
class StateStack;

class CashierScreen : public Page, public OrderPanelSource {
    Q_OBJECT
public:
    // `tableName`: the table chosen in advance by the table board (the sale is then dine-in at
    // that table); none from the home screen. `isActive`: true while the cashier is showing.
    CashierScreen(int userId, std::optional<QString> tableName, bool isActive, QWidget* parent = nullptr);
    ~CashierScreen() override;

    int userId() const { return _userId; }
    const std::optional<QString>& tableName() const { return _tableName; }
    bool isActive() const { return _isActive; }
    // The home screen's tab flag; the cashier loads again whenever it turns true.
    void setActive(bool value);
    // How many loads have started (the home screen's tests count the reloads).
    int loadCount() const { return _loadCount; }

    // Loads the loyalty settings, the cashier's name and the ten back-end reads, then applies them
    // at once. Of overlapping loads only the newest applies; a failed load keeps what was shown.
    QCoro::Task<> loadData();

    // ---- The sale (read by the order panel, the pickers and tests) ------------------------------

    const std::vector<CartItem>& cart() const override { return _cart; }
    SaleAmounts amounts() const override;
    double salesTypeFactor() const override;
    bool isDineIn() const override;
    bool isLoading() const { return _isLoading; }
    // True from the press of "Bayar" in the payment sheet until the sale is stored and shown (or
    // refused): "Bayar" and "Clear" ignore presses meanwhile.
    bool isRecording() const override { return _recording.isBusy(); }
    // While recording: what the cashier is told ("Menyimpan transaksi…", a retry); else empty.
    QString recordingStatus() const override;
    // While the sale waits for the back end: "Berhenti menunggu" ends the wait (stopWaiting()).
    bool canStopWaiting() const override;
    void stopWaiting();

    const std::vector<MenuItem>& menuItems() const { return _menuItems; }
    const std::vector<int>& filteredMenuItems() const { return _filteredMenuItems; }
    const QStringList& categories() const { return _categories; }
    const QString& selectedCategory() const { return _selectedCategory; }
    const std::vector<Customer>& customers() const { return _customers; }
    const std::vector<Json>& salesTypes() const override { return _salesTypes; }
    const std::vector<Json>& tables() const override { return _tables; }
    const std::vector<Json>& paymentMethods() const { return _paymentMethods; }
    const std::vector<Json>& promos() const { return _promos; }
    const std::optional<TaxSettings>& taxSettings() const override { return _taxSettings; }
    const std::optional<Customer>& selectedCustomer() const override { return _selectedCustomer; }
    const std::optional<Json>& selectedPromo() const override { return _selectedPromo; }
    std::optional<int> selectedSalesTypeId() const override { return _selectedSalesTypeId; }
    const std::optional<QString>& selectedTableName() const override { return _selectedTableName; }
    std::optional<int> selectedPaymentMethodId() const { return _selectedPaymentMethodId; }
    const QString& customerName() const override { return _customerNameController; }
    bool pointsEnabled() const override { return _pointsEnabled; }
    int redeemRate() const override { return _redeemRate; }
    bool usePoints() const override { return _usePoints; }
    const std::optional<QString>& cashierName() const { return _cashierName; }

    // ---- Changes of the sale, each one state change followed by saleChanged() --------------------

    // While a sale is being stored these change nothing (the pickers are locked, as the cart is);
    // a change that leaves the sale as it was keeps its draft (and the draft's request).
    // The three customer changes; each turns the use of points off.
    void chooseCustomer(const Customer& customer); // the customer, and its name as the sale's name
    void chooseGuest();                            // no customer, no name
    void chooseWalkIn(const QString& name);        // no customer, a typed name
    void choosePromo(const Json& promo);
    // Picks the sales type, then the table it implies (the first table for dine-in, none otherwise).
    void chooseSalesType(int salesTypeId);
    void chooseTable(const QString& tableName);
    void setUsePoints(bool on);
    void increaseQuantity(std::size_t line);
    // Removes the line at quantity 1.
    void decreaseQuantity(std::size_t line);
    void selectCategory(const QString& category);

    // ---- Actions of the order panel ------------------------------------------------------------

    // Asks for modifiers when the item has any linked, then adds one unit.
    QCoro::Task<> addToCartWithModifiers(MenuItem item);
    QCoro::Task<> showPaymentDialog() { return _showPaymentDialog(); }
    QCoro::Task<> showPrintPreview() { return _showPrintPreview(); }
    // The "Clear" action and what closing the success dialog does: a new sale, then a reload.
    void resetTransaction() { _resetTransaction(); }

signals:
    // The cart or a choice beside it changed: the order panels redraw.
    void saleChanged();
    // A load has ended (applied, refused as stale or failed).
    void loadFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The tests drive these steps (tests/support/test_access.h).
    template <typename>
    friend struct TestAccess;

    // ---- Where the pickers plug in (cashier_pickers.cpp) -----------------------------------------
    // The customer picker (search over _customers into _filteredCustomers, "Tambah" for a walk-in
    // name, "Guest (Tanpa Customer)"), the promotion picker over _promos, and the member-card scan
    // (a typed or camera code matched against the members' phones). They change the sale only
    // through chooseCustomer, chooseGuest, chooseWalkIn and choosePromo above. The order panel's
    // customer block, scan button, note button and promotion row lead to them (_connectOrderPanel).
    QCoro::Task<> _showCustomerPicker();
    QCoro::Task<> _showScanDialog();
    QCoro::Task<> _showPromoPicker();
    // Applies a member card's code (typed, sent by a keyboard-style scanner or read by the camera):
    // the one member whose phone it is becomes the customer; none or two such members change nothing.
    void _processScannedMember(const QString& code);

    // ---- Building --------------------------------------------------------------------------------
    void _buildFrame();
    QWidget* _buildTopHeader();
    QWidget* _buildCategorySelector();
    QWidget* _buildMenuGrid();
    void _renderLoading();
    void _renderMenu();
    void _renderCategories();
    void _renderHeader();
    void _renderCartButton();
    void _applyWidth(int width);
    // Sends the panel's presses to the sale and redraws it on saleChanged().
    void _connectOrderPanel(OrderPanel* panel);

    // ---- State -----------------------------------------------------------------------------------
    void _filterMenuItems();
    void _announce();
    // A change of the sale by the cashier: a real one ends the draft (the next payment is a new sale).
    void _draftChanged();
    void _applyOpenerChoice();
    void _addToCart(const MenuItem& item, std::vector<CartModifier> modifiers);
    QCoro::Task<> _showCartBottomSheet();

    // ---- Payment and recording (cashier_payment.cpp) ---------------------------------------------
    struct Payment {
        int methodId = 0;
        std::optional<double> received; // cash only
        std::optional<double> change;
    };
    SaleDraft _saleDraft() const;
    QCoro::Task<> _showPaymentDialog();
    // `draft` is what the payment sheet showed.
    QCoro::Task<> _processPayment(SaleDraft draft, Payment payment);
    // Tells what became of earlier unclear sales (and of this sale's own earlier request); true when
    // the cashier goes on with this payment.
    QCoro::Task<bool> _showEarlierSales(PaymentCheck check);
    void _setRecordingStatus(const QString& status);
    QCoro::Task<> _showSuccessDialog(SaleOutcome outcome, std::optional<double> received, std::optional<double> change,
                                     std::optional<QString> tableName, QStringList warnings);
    void _resetTransaction();

    // ---- Receipts (cashier_payment.cpp) ----------------------------------------------------------
    QCoro::Task<> _executePrint(Transaction transaction, std::optional<double> received);
    QCoro::Task<> _shareReceiptPdf(Transaction transaction, std::optional<double> received);
    QCoro::Task<> _showPrintPreview();
    QCoro::Task<> _initPrinter();
    ReceiptInputs _receiptInputs(Transaction transaction, int paperSize, std::optional<double> received) const;

    // ---- Fields ----------------------------------------------------------------------------------
    const int _userId;
    const std::optional<QString> _tableName;
    bool _isActive;
    int _loadCount = 0;
    LoadGeneration _loads;
    SingleFlight _recording;
    // The draft's request once paid: paying the same draft again sends the same request with the
    // same key, or looks it up, so it is stored once. Unclear ones live above the screen
    // (UnclearSales), shared by every cashier.
    SaleTill _till;
    // How often a payment goes, and the pauses between, before the sale is looked up.
    RetryPolicy _saleRetry;
    // The running payment's: "Berhenti menunggu" presses it.
    std::shared_ptr<WaitStop> _waitStop;
    bool _waitingForServer = false;
    QString _recordingStatus;
    bool _paymentSheetOpen = false;
    bool _reloadAfterSheet = false; // a reload asked for while the payment sheet was open
    // Shared with the print and share tasks, which may outlive the screen.
    std::shared_ptr<PrinterService> _printerService;

    // The sale's customer name: a walk-in name typed in the picker or the chosen customer's name.
    QString _customerNameController;
    QLineEdit* _searchController = nullptr;

    std::vector<MenuItem> _menuItems;
    // Positions in _menuItems of the items the grid shows.
    std::vector<int> _filteredMenuItems;
    std::vector<Customer> _customers;
    // What the customer picker lists (its search narrows it).
    std::vector<Customer> _filteredCustomers;
    std::vector<Json> _salesTypes;
    std::vector<Json> _tables;
    std::vector<Json> _paymentMethods;
    std::vector<Json> _promos;
    QStringList _categories{QStringLiteral("Semua")};
    std::vector<CartItem> _cart;
    bool _isLoading = true;
    bool _hasLoaded = false;
    // What stopped the lists from loading while none are in sight.
    std::optional<QString> _failure;
    std::optional<TaxSettings> _taxSettings;
    std::optional<User> _user;
    std::optional<Branch> _branch;
    std::optional<Customer> _selectedCustomer;
    std::optional<Json> _selectedPromo;
    std::optional<int> _selectedSalesTypeId;
    std::optional<QString> _selectedTableName;
    QString _selectedCategory = QStringLiteral("Semua");
    std::optional<int> _selectedPaymentMethodId;
    bool _pointsEnabled = false;
    int _earnRate = 1000;
    int _redeemRate = 100;
    bool _usePoints = false;
    std::optional<QString> _cashierName;

    // ---- Widgets ---------------------------------------------------------------------------------
    ResponsiveStack* _layouts = nullptr;
    QWidget* _menuColumn = nullptr;
    QWidget* _wideSlot = nullptr;
    QWidget* _narrowSlot = nullptr;
    QToolButton* _backButton = nullptr;
    QLabel* _cashierLabel = nullptr;
    QWidget* _cashierBadge = nullptr;
    QWidget* _categoryRow = nullptr;
    StateStack* _gridStates = nullptr;
    MenuGrid* _menuGrid = nullptr;
    OrderPanel* _sidePanel = nullptr;
    QPushButton* _cartButton = nullptr;
    bool _wide = true;
};
