#pragma once

// One stored sale: number, date, type, customer, the returned and remaining lines and the order
// summary; reprint, share (PDF) and the on-screen print preview; and the return mode, which takes
// chosen units back through a chain that reads the sale afresh and restores it on any failure.

#include "models/tax_settings.h"
#include "models/transaction.h"
#include "widgets/async_guard.h"
#include "widgets/page_stack.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <vector>

class BusyButton;
class PrinterService;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
struct ReceiptInputs;

class TransactionDetailScreen : public Page {
    Q_OBJECT
public:
    explicit TransactionDetailScreen(Transaction transaction, QWidget* parent = nullptr);
    ~TransactionDetailScreen() override;

    // The sale as shown now (replaced after a return or a fresh read).
    const Transaction& transaction() const { return _currentTransaction; }
    const std::vector<TransactionItem>& activeItems() const { return _activeItems; }
    const std::vector<TransactionItem>& returnedItems() const { return _returnedItems; }
    const std::vector<int>& returnQuantities() const { return _returnQuantities; }
    bool isReturnMode() const { return _isReturnMode; }
    bool returnOffered() const;
    bool taxSettingsLoaded() const { return _taxSettings.has_value(); }

    // Switches to the return mode (only while "Return" is offered) and back, as the button and the
    // back arrow do.
    void enterReturnMode();
    void leaveReturnMode();

protected:
    void onBackPressed() override;

private:
    // The tests drive these steps (tests/support/test_access.h).
    template <typename>
    friend struct TestAccess;

    QCoro::Task<> _showPrintPreview();
    QCoro::Task<> _reprintReceipt();
    QCoro::Task<> _shareReceipt();
    QCoro::Task<> _processReturn();

    QCoro::Task<> _loadTaxSettings();
    void _filterReturnedItems();
    void _initReturnQuantities();
    bool _priceIncludesTax() const;
    void _render();
    void _renderReturnTotals();
    QWidget* _buildNormalModeView();
    QWidget* _buildNormalItemCard(const TransactionItem& item);
    QWidget* _buildReturnModeView();
    QWidget* _buildBottomActionBar();
    void _setQuantity(std::size_t position, int quantity);
    void _showTransaction(Transaction transaction);

    Transaction _currentTransaction;
    bool _isReturnMode = false;
    std::vector<int> _returnQuantities;
    std::vector<TransactionItem> _activeItems;
    std::vector<TransactionItem> _returnedItems;
    QString _reason;
    QString _refundMethod = QStringLiteral("Tunai");
    std::shared_ptr<PrinterService> _printerService;
    std::optional<TaxSettings> _taxSettings;
    // After a return that could not be put back: no further return until the detail is reopened.
    bool _returnBlocked = false;
    SingleFlight _returning;

    QToolButton* _printAction = nullptr;
    QScrollArea* _scroll = nullptr;
    QWidget* _bottomBar = nullptr;
    QVBoxLayout* _bottomHost = nullptr;
    QLabel* _returnTotal = nullptr;
    BusyButton* _processButton = nullptr;
    std::vector<QLabel*> _quantityLabels;
    std::vector<QPushButton*> _minusButtons;
    std::vector<QPushButton*> _plusButtons;
};
