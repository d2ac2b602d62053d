#pragma once

// The receipt texts of one branch at a time (header name, address, phone, footer, logo and whether
// receipts show it), with a live on-screen receipt of a fixed sample sale under the form.

#include "models/branch.h"
#include "models/transaction.h"
#include "models/user.h"
#include "services/printing/receipt_content.h"
#include "widgets/async_guard.h"
#include "widgets/page_stack.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <vector>

class BusyButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;
class ReceiptPreviewWidget;
class StateStack;

// What the form holds, as the preview and the save read it.
struct ReceiptSettingsForm {
    QString name;
    QString address;
    QString phone;
    QString footer;
    std::optional<QString> logoPath;
    bool showLogo = true;
};

// The sample sale of the preview: three lines, subtotal 200000, tax 1025, total 201025, paid by
// "QR BCA". Built anew for every preview and never sent.
Transaction receiptSettingsSample(int userId, std::optional<int> branchId);

// The preview's inputs: empty fields fall back to sample texts (the name to the account's business
// name, else "Nama Resto").
ReceiptInputs receiptSettingsPreviewInputs(const ReceiptSettingsForm& form, const std::optional<User>& account,
                                           int userId, std::optional<int> branchId);

// The branch as the save stores it: an empty name keeps the branch's name; the other texts are
// stored as typed, empty ones included.
Branch receiptSettingsBranch(const Branch& branch, const ReceiptSettingsForm& form);

class ReceiptSettingsScreen : public Page {
    Q_OBJECT
public:
    explicit ReceiptSettingsScreen(int userId, QWidget* parent = nullptr);

    int userId() const { return _userId; }
    bool isLoading() const { return _isLoading; }
    const std::optional<User>& account() const { return _account; }
    const std::vector<Branch>& branches() const { return _branches; }
    const std::optional<Branch>& selectedBranch() const { return _selectedBranch; }
    ReceiptSettingsForm form() const;
    ReceiptPreviewWidget* preview() const { return _preview; }

private:
    // The tests drive these steps (tests/support/test_access.h).
    template <typename>
    friend struct TestAccess;

    QCoro::Task<> _loadData();
    void _populateFieldsWithBranch(const Branch& branch);
    QCoro::Task<> _pickImage();
    QCoro::Task<> _saveSettings();

    void _render();
    void _renderBranches();
    void _renderLogo();
    void _updatePreview();

    int _userId;
    std::optional<User> _account;
    std::vector<Branch> _branches;
    std::optional<Branch> _selectedBranch;
    bool _isLoading = true;
    bool _hasLoaded = false;
    // What stopped the settings from loading while the form holds none.
    std::optional<QString> _failure;
    bool _showLogo = true;
    std::optional<QString> _logoPath;

    LoadGeneration _loads;
    SingleFlight _saving;
    // Increases with every logo shown, so a slow fetch of an earlier one does not paint over it.
    int _logoGeneration = 0;

    StateStack* _views = nullptr;
    QWidget* _formView = nullptr;
    QLabel* _branchLabel = nullptr;
    QComboBox* _branchCombo = nullptr;
    QLabel* _noBranchNote = nullptr;
    QToolButton* _logoBox = nullptr;
    QCheckBox* _showLogoSwitch = nullptr;
    QLineEdit* _nameField = nullptr;
    QPlainTextEdit* _addressField = nullptr;
    QLineEdit* _phoneField = nullptr;
    QPlainTextEdit* _footerField = nullptr;
    ReceiptPreviewWidget* _preview = nullptr;
    BusyButton* _saveButton = nullptr;
};
