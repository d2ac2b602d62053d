/*
 * Builds the receipt settings page for one user's branches: a form for header name, address,
 * phone, footer and logo, a live preview of a fixed sample sale, and a save that writes the branch
 * back. Loading fetches the account and then the branches, fills the form from the first branch
 * and renders. Choosing another branch in the combo refills every field. Every edit calls
 * _updatePreview, which rebuilds the preview inputs from form(). Saving first uploads a newly
 * picked logo and swaps the local path for the returned one, then sends the branch built by
 * receiptSettingsBranch and replaces the matching entry in _branches.
 */
#include "screens/printing/receipt_settings_screen.h"

#include "services/api_service.h"
#include "utils/errors.h"
#include "widgets/icons.h"
#include "widgets/image_picker.h"
#include "widgets/receipt_preview_widget.h"
#include "widgets/scroll_column.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/state_stack.h"
#include "widgets/theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// Side of the square logo button. The logo is drawn 4 pixels smaller, at 116 by 116, so it sits
// inside the button.
constexpr int kLogoBoxSize = 120;
constexpr int kPreviewWidth = 360;

// Put into the footer field when a branch has no stored footer. The preview's own fallback for an
// empty field is a different text, so a loaded branch without a footer previews this one.
const QString kDefaultFooter = QStringLiteral("Terima Kasih atas Kunjungan Anda");

// One sample receipt line with quantity 1 on transaction 1. The callers pass profit as price minus
// hpp, for example 100000 - 50000 = 50000.
TransactionItem sampleLine(int menuItemId, const QString& name, double price, double hpp, double profit)
{
    TransactionItem line;
    line.transactionId = 1;
    line.menuItemId = menuItemId;
    line.menuName = name;
    line.quantity = 1;
    line.price = price;
    line.hpp = hpp;
    line.profit = profit;
    return line;
}

// Only an address or a file the user picked in this run is shown; a local path that came from the
// back end is never opened.
bool isShowableLogo(const std::optional<QString>& path)
{
    // An absent path, or one that is neither a remote address nor a picked file, gives false, and
    // the preview then gets no logo.
    return path && (isRemoteImageAddress(*path) || isPickedImageFile(*path));
}

// A two-line text field.
QPlainTextEdit* twoLineField(const QString& objectName, const QString& hint, QWidget* parent)
{
    auto* field = new QPlainTextEdit(parent);
    field->setObjectName(objectName);
    field->setPlaceholderText(hint);
    // Tab moves focus on to the next field instead of typing a tab character, so the form can be
    // tabbed through.
    field->setTabChangesFocus(true);
    const int line = field->fontMetrics().lineSpacing();
    // Fixed height of two text lines plus 22 pixels; with a line spacing of 17 this is 2 * 17 + 22
    // = 56.
    field->setFixedHeight(2 * line + 22);
    return field;
}

} // namespace

Transaction receiptSettingsSample(int userId, std::optional<int> branchId)
{
    Transaction sample;
    sample.userId = userId;
    // With no selected branch, the sample is attributed to branch 1.
    sample.branchId = branchId.value_or(1);
    sample.customerName = QStringLiteral("Pelanggan Umum");
    sample.paymentMethod = QStringLiteral("QR BCA");
    sample.taxEnabled = true;
    // The figures are fixed and consistent: the line prices 100000 + 50000 + 50000 add up to this
    // subtotal, and 200000 + 1025 tax gives the total of 201025.
    sample.subtotal = 200000;
    sample.taxAmount = 1025;
    sample.total = 201025;
    sample.totalProfit = 50000;
    sample.status = QStringLiteral("Menunggu");
    // This is the only value that differs between calls, so each preview shows the current time.
    sample.createdAt = QDateTime::currentDateTime();
    sample.items = {sampleLine(1, QStringLiteral("Fried Kwetiau (Spicy lv 1, No onion)"), 100000, 50000, 50000),
                    sampleLine(2, QStringLiteral("Orange Juice"), 50000, 20000, 30000),
                    sampleLine(3, QStringLiteral("Avocado Juice"), 50000, 20000, 30000)};
    return sample;
}

ReceiptInputs receiptSettingsPreviewInputs(const ReceiptSettingsForm& form, const std::optional<User>& account,
                                           int userId, std::optional<int> branchId)
{
    ReceiptInputs inputs;
    inputs.transaction = receiptSettingsSample(userId, branchId);
    // An empty name field falls back to the account's business name, or to "Nama Resto" while no
    // account has loaded.
    if (!form.name.isEmpty()) inputs.storeName = form.name;
    else inputs.storeName = account ? account->restaurantName : QStringLiteral("Nama Resto");
    // Empty fields get sample texts, so the preview never shows a blank header or footer line.
    inputs.address = form.address.isEmpty() ? QStringLiteral("Alamat Cabang") : form.address;
    inputs.phone = form.phone.isEmpty() ? QStringLiteral("0812-3456-7890") : form.phone;
    inputs.footer = form.footer.isEmpty() ? QStringLiteral("Terima kasih!") : form.footer;
    // Uses the same test as _renderLogo, so the preview and the logo box draw the same kinds of
    // path.
    inputs.logoPath = isShowableLogo(form.logoPath) ? form.logoPath : std::nullopt;
    inputs.showLogo = form.showLogo;
    // The paid amount equals the sample total of 201025, which is why the change is 0.
    inputs.paid = 201025;
    inputs.change = 0;
    inputs.cashierName = account ? account->accountName : QStringLiteral("Kasir");
    inputs.priceIncludesTax = false;
    return inputs;
}

Branch receiptSettingsBranch(const Branch& branch, const ReceiptSettingsForm& form)
{
    BranchChanges changes;
    changes.address = form.address;
    changes.phone = form.phone;
    changes.footer = form.footer;
    changes.logoPath = form.logoPath;
    changes.showLogo = form.showLogo;
    // For example, a branch named "Pusat" that is saved with a blank name field keeps the name
    // "Pusat".
    return branch.copyWith(form.name.isEmpty() ? branch.name : form.name, changes);
}

// ---------------------------------------------------------------------------------------------

ReceiptSettingsScreen::ReceiptSettingsScreen(int userId, QWidget* parent)
    : Page(QStringLiteral("Pengaturan Struk"), parent), _userId(userId)
{
    setObjectName(QStringLiteral("receiptSettingsScreen"));
    auto* outer = new QVBoxLayout(body());
    outer->setContentsMargins(0, 0, 0, 0);
    // The stack switches between the loading state, a failure page with a retry, and the form. A
    // retry simply reruns _loadData.
    _views = new StateStack(body(), QStringLiteral("receiptLoading"));
    connect(_views, &StateStack::retryRequested, this, [this] { _loadData(); });
    outer->addWidget(_views);

    auto* scroll = new ScrollColumn(_views, {.margins = {16, 16, 16, 24}, .spacing = 8, .maximumWidth = 560});
    _formView = scroll->widget();
    _formView->setObjectName(QStringLiteral("receiptSettingsForm"));
    QWidget* column = scroll->content();
    QVBoxLayout* form = scroll->column();

    _branchLabel = Theme::label(QStringLiteral("Pilih Cabang"), Theme::TextRole::Body, column, Theme::onSurfaceVariant);
    form->addWidget(_branchLabel);
    _branchCombo = new QComboBox(column);
    _branchCombo->setObjectName(QStringLiteral("receiptBranchCombo"));
    QFont bold = _branchCombo->font();
    bold.setBold(true);
    _branchCombo->setFont(bold);
    // activated is emitted only when the user makes a choice, not by the setCurrentIndex call in
    // _renderBranches. The index is bounds-checked because the combo holds one item per branch, in
    // the same order as _branches.
    connect(_branchCombo, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= static_cast<int>(_branches.size())) return;
        // The branch is copied, so edits in the form leave _branches untouched until a save
        // succeeds.
        _selectedBranch = _branches[static_cast<std::size_t>(index)];
        _populateFieldsWithBranch(*_selectedBranch);
    });
    form->addWidget(_branchCombo);
    _noBranchNote = Theme::label(QStringLiteral(
                                     "Anda belum memiliki cabang. Silakan buat cabang terlebih dahulu di menu "
                                     "Pengaturan Cabang."),
                                 Theme::TextRole::Label, column, Theme::error);
    _noBranchNote->setObjectName(QStringLiteral("receiptNoBranchNote"));
    _noBranchNote->setWordWrap(true);
    form->addWidget(_noBranchNote);
    form->addSpacing(8);

    _logoBox = new QToolButton(column);
    _logoBox->setObjectName(QStringLiteral("receiptLogoBox"));
    _logoBox->setFixedSize(kLogoBoxSize, kLogoBoxSize);
    _logoBox->setCursor(Qt::PointingHandCursor);
    _logoBox->setToolTip(QStringLiteral("Upload Logo Cabang"));
    connect(_logoBox, &QToolButton::clicked, this, [this] { _pickImage(); });
    form->addWidget(_logoBox, 0, Qt::AlignHCenter);
    auto* logoCaption = Theme::label(QStringLiteral("Upload Logo Cabang"), Theme::TextRole::Label, column,
                                     Theme::onSurfaceVariant);
    logoCaption->setAlignment(Qt::AlignCenter);
    form->addWidget(logoCaption);

    _showLogoSwitch = new QCheckBox(QStringLiteral("Tampilkan Logo di Struk"), column);
    _showLogoSwitch->setObjectName(QStringLiteral("receiptShowLogoSwitch"));
    _showLogoSwitch->setChecked(_showLogo);
    // toggled also fires on programmatic changes, which is why _populateFieldsWithBranch blocks it
    // while it sets the box.
    connect(_showLogoSwitch, &QCheckBox::toggled, this, [this](bool on) {
        _showLogo = on;
        _updatePreview();
    });
    form->addWidget(_showLogoSwitch);
    form->addSpacing(4);

    form->addWidget(
        Theme::label(QStringLiteral("Nama Cabang (Header)"), Theme::TextRole::Label, column, Theme::onSurfaceVariant));
    _nameField = new QLineEdit(column);
    _nameField->setObjectName(QStringLiteral("receiptNameField"));
    _nameField->setPlaceholderText(QStringLiteral("Tavelo Resto - Jakarta Selatan"));
    form->addWidget(_nameField);

    form->addWidget(
        Theme::label(QStringLiteral("Alamat Cabang"), Theme::TextRole::Label, column, Theme::onSurfaceVariant));
    _addressField = twoLineField(QStringLiteral("receiptAddressField"), QStringLiteral("Jl. Sudirman No. 123, Jakarta"),
                                 column);
    form->addWidget(_addressField);

    form->addWidget(
        Theme::label(QStringLiteral("No. Telepon Cabang"), Theme::TextRole::Label, column, Theme::onSurfaceVariant));
    _phoneField = new QLineEdit(column);
    _phoneField->setObjectName(QStringLiteral("receiptPhoneField"));
    _phoneField->setPlaceholderText(QStringLiteral("Ex: 0812-3456-7890"));
    _phoneField->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    form->addWidget(_phoneField);

    form->addWidget(
        Theme::label(QStringLiteral("Teks Footer Cabang"), Theme::TextRole::Label, column, Theme::onSurfaceVariant));
    _footerField = twoLineField(QStringLiteral("receiptFooterField"), QStringLiteral("Thank you for your order!"),
                                column);
    form->addWidget(_footerField);

    // Any keystroke rebuilds the whole preview from form(). _updatePreview does nothing until
    // _preview is created below.
    connect(_nameField, &QLineEdit::textChanged, this, [this] { _updatePreview(); });
    connect(_addressField, &QPlainTextEdit::textChanged, this, [this] { _updatePreview(); });
    connect(_phoneField, &QLineEdit::textChanged, this, [this] { _updatePreview(); });
    connect(_footerField, &QPlainTextEdit::textChanged, this, [this] { _updatePreview(); });

    form->addSpacing(12);
    form->addWidget(
        Theme::label(QStringLiteral("Pratinjau Struk (Preview)"), Theme::TextRole::Subtitle, column, Theme::onSurface));
    auto* paper = new QFrame(column);
    paper->setObjectName(QStringLiteral("receiptPreviewPaper"));
    Theme::makeCard(paper);
    paper->setFixedWidth(kPreviewWidth);
    auto* paperLayout = new QVBoxLayout(paper);
    paperLayout->setContentsMargins(16, 16, 16, 16);
    // The first preview is built from the empty form and no account, so it shows only the fallback
    // texts until loading fills the fields.
    _preview = new ReceiptPreviewWidget(receiptSettingsPreviewInputs(this->form(), _account, _userId, std::nullopt),
                                        paper);
    _preview->setObjectName(QStringLiteral("receiptPreview"));
    paperLayout->addWidget(_preview);
    form->addWidget(paper, 0, Qt::AlignHCenter);

    form->addSpacing(12);
    _saveButton = new BusyButton(QStringLiteral("Simpan Pengaturan Cabang"), column);
    _saveButton->setObjectName(QStringLiteral("receiptSaveButton"));
    _saveButton->setMinimumHeight(44);
    _saving.attach(_saveButton);
    // While a save runs the form belongs to its branch: switching branch or picking another logo
    // then would let the save's answer land in the wrong branch's form.
    _saving.onBusyChanged(this, [this](bool busy) {
        _branchCombo->setEnabled(!busy);
        _logoBox->setEnabled(!busy);
    });
    connect(_saveButton, &QPushButton::clicked, this, [this] { _saveSettings(); });
    form->addWidget(_saveButton);
    form->addStretch(1);

    _views->setPage(StateStack::State::Content, scroll);

    // At this point there are no branches yet, so _render hides the combo, shows the no-branch
    // note and disables save until data arrives.
    _render();
    // Started without awaiting: the constructor returns while the coroutine waits on the network.
    _loadData();
}

ReceiptSettingsForm ReceiptSettingsScreen::form() const
{
    ReceiptSettingsForm values;
    values.name = _nameField->text();
    values.address = _addressField->toPlainText();
    values.phone = _phoneField->text();
    values.footer = _footerField->toPlainText();
    // This may be a remote address, a file picked in this run, or a path that came from the back
    // end. The preview and the save each decide what to do with it.
    values.logoPath = _logoPath;
    values.showLogo = _showLogo;
    return values;
}

QCoro::Task<> ReceiptSettingsScreen::_loadData()
{
    // Each load takes a new generation. After every await, a load that is no longer current, or
    // whose screen is gone, returns without touching state, so when a retry races an older load
    // only the newest answer is kept.
    const auto generation = _loads.next();
    QPointer self(this);
    _isLoading = true;
    _render();
    try {
        // The account and the branches are requested one after the other, never in parallel.
        auto account = co_await ApiService::getUserById(_userId);
        if (!::isMounted(self) || !_loads.isCurrent(generation)) co_return;
        auto branches = co_await ApiService::getBranchesByUserId(_userId);
        if (!::isMounted(self) || !_loads.isCurrent(generation)) co_return;
        // When no account comes back, the branches are discarded as well and the form stays as it
        // was, yet the load still counts as completed.
        if (account) {
            _account = std::move(account);
            _branches = std::move(branches);
            if (!_branches.empty()) {
                // Every successful load selects the first branch, replacing any earlier selection.
                _selectedBranch = _branches.front();
                _populateFieldsWithBranch(*_selectedBranch);
            } else {
                // With no branches, the name field gets the business name, but save stays disabled
                // through _renderBranches.
                _nameField->setText(_account->restaurantName);
            }
        }
        _hasLoaded = true;
        _failure.reset();
    } catch (const std::exception& e) {
        // A form already filled stays as it was; an empty one is not shown as if nothing were
        // stored: the page says what failed.
        if (!::isMounted(self) || !_loads.isCurrent(generation)) co_return;
        if (_hasLoaded) SnackBar::error(this, QStringLiteral("Gagal memuat pengaturan struk: ") + errorText(e));
        else _failure = QStringLiteral("Gagal memuat pengaturan struk: ") + errorText(e);
    }
    // Reached after a success or a handled failure, but not when the load was superseded; in that
    // case the newer load owns _isLoading.
    _isLoading = false;
    _render();
}

void ReceiptSettingsScreen::_populateFieldsWithBranch(const Branch& branch)
{
    _nameField->setText(branch.name);
    _addressField->setPlainText(branch.address.value_or(QString()));
    _phoneField->setText(branch.phone.value_or(QString()));
    // An absent footer shows kDefaultFooter, so saving without touching that field stores that
    // text.
    _footerField->setPlainText(branch.footer.value_or(kDefaultFooter));
    _logoPath = branch.logoPath;
    _showLogo = branch.showLogo;
    {
        // Blocked so the toggled handler does not trigger an extra preview update; the preview is
        // updated once at the end.
        const QSignalBlocker blocker(_showLogoSwitch);
        _showLogoSwitch->setChecked(_showLogo);
    }
    _renderLogo();
    _updatePreview();
}

void ReceiptSettingsScreen::_render()
{
    // The failure page appears only once loading has stopped. A new load replaces it with the
    // loading state, and a successful load clears _failure.
    if (_failure && !_isLoading) _views->showFailure(*_failure);
    else _views->showLoad(_isLoading);
    _renderBranches();
    _renderLogo();
    _updatePreview();
}

void ReceiptSettingsScreen::_renderBranches()
{
    const bool hasBranches = !_branches.empty();
    _branchLabel->setVisible(hasBranches);
    _branchCombo->setVisible(hasBranches);
    _noBranchNote->setVisible(!hasBranches);
    _saveButton->setEnabled(hasBranches);
    // Blocked so that clearing and refilling the combo emits no index-change signals.
    const QSignalBlocker blocker(_branchCombo);
    _branchCombo->clear();
    int selected = -1;
    for (std::size_t i = 0; i < _branches.size(); ++i) {
        _branchCombo->addItem(_branches[i].name);
        // Matched by id rather than by position, so after a save replaces the branch in _branches
        // the same entry stays selected. When nothing matches, the index stays -1.
        if (_selectedBranch && _branches[i].id == _selectedBranch->id) selected = static_cast<int>(i);
    }
    _branchCombo->setCurrentIndex(selected);
}

void ReceiptSettingsScreen::_renderLogo()
{
    // Each call takes a new generation and first resets the box to the placeholder. A fetch that
    // finishes after a later call finds a different generation and leaves the newer picture in
    // place.
    const int generation = ++_logoGeneration;
    _logoBox->setIcon(Icons::icon(QStringLiteral("add_a_photo"), Theme::outline, 40));
    _logoBox->setIconSize(QSize(40, 40));
    _logoBox->setProperty("showsLogo", false);
    if (!_logoPath || _logoPath->isEmpty()) return;
    // Scales the image to cover 116 by 116 while keeping its aspect ratio, then crops the top-left
    // square. For example, a 232 by 116 image keeps its size and only its left half is shown.
    const auto fill = [](const QPixmap& image) {
        return image
            .scaled(kLogoBoxSize - 4, kLogoBoxSize - 4, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
            .copy(QRect(0, 0, kLogoBoxSize - 4, kLogoBoxSize - 4));
    };
    if (isRemoteImageAddress(*_logoPath)) {
        // An immediately invoked coroutine. It captures the screen as a QPointer and takes the
        // address and fill by value, because _renderLogo returns before the fetch completes.
        [](QPointer<ReceiptSettingsScreen> self, QString address, int expected, auto fillImage) -> QCoro::Task<> {
            const QPixmap fetched = co_await fetchNetworkImage(address);
            if (!::isMounted(self) || fetched.isNull() || self->_logoGeneration != expected) co_return;
            self->_logoBox->setIcon(QIcon(fillImage(fetched)));
            self->_logoBox->setIconSize(QSize(kLogoBoxSize - 4, kLogoBoxSize - 4));
            self->_logoBox->setProperty("showsLogo", true);
        }(QPointer(this), *_logoPath, generation, fill);
    } else if (isPickedImageFile(*_logoPath)) {
        // A picked file is loaded synchronously; a null pixmap leaves the placeholder. Paths of
        // any other kind never reach this branch and also keep the placeholder.
        const QPixmap local(*_logoPath);
        if (local.isNull()) return;
        _logoBox->setIcon(QIcon(fill(local)));
        _logoBox->setIconSize(QSize(kLogoBoxSize - 4, kLogoBoxSize - 4));
        _logoBox->setProperty("showsLogo", true);
    }
}

void ReceiptSettingsScreen::_updatePreview()
{
    if (!_preview) return;
    // The preview's sample uses the selected branch's id, or branch 1 when no branch is selected.
    const std::optional<int> branchId = _selectedBranch ? _selectedBranch->id : std::nullopt;
    _preview->setInputs(receiptSettingsPreviewInputs(form(), _account, _userId, branchId));
}

QCoro::Task<> ReceiptSettingsScreen::_pickImage()
{
    QPointer self(this);
    std::optional<QString> picked;
    try {
        // A cancelled pick returns no value and changes nothing. An error is reported only if the
        // screen still exists.
        picked = co_await pickImageFile(this, ImageSource::Gallery);
    } catch (const std::exception& e) {
        if (::isMounted(self)) SnackBar::error(this, errorText(e));
        co_return;
    }
    if (!::isMounted(self) || !picked) co_return;
    // The path is kept in the form only; nothing is uploaded before a save.
    _logoPath = *picked;
    _renderLogo();
    _updatePreview();
}

QCoro::Task<> ReceiptSettingsScreen::_saveSettings()
{
    // Checked before the busy guard is taken, so a missing branch shows an error without the
    // button ever turning busy.
    if (!_selectedBranch) {
        SnackBar::error(this, QStringLiteral("Pilih cabang terlebih dahulu!"));
        co_return;
    }
    auto busy = _saving.tryStart();
    if (!busy) co_return; // a second press while the save runs
    QPointer self(this);
    try {
        // Only a file the user picked in this run is read and uploaded; a local path that came
        // from the back end is stored unchanged and never opened.
        if (_logoPath && !isRemoteImageAddress(*_logoPath) && isPickedImageFile(*_logoPath)) {
            QFile file(*_logoPath);
            if (!file.open(QIODevice::ReadOnly))
                throw std::runtime_error("Logo tidak dapat dibaca: " + file.errorString().toStdString());
            const QByteArray bytes = file.readAll();
            // The bytes must decode as an image. Both this failure and an unreadable file throw
            // into the catch below, which reports the error and stores nothing.
            if (QImage::fromData(bytes).isNull()) throw std::runtime_error("File logo bukan gambar");
            // The image is sent as Base64 Latin-1 text together with the user id. The returned
            // address replaces the local path.
            const QString base64 = QString::fromLatin1(bytes.toBase64());
            const QString uploaded = co_await ApiService::uploadLogoImage(base64, _userId);
            if (!::isMounted(self)) co_return;
            // Kept at once: a later failure must not upload the same logo again.
            _logoPath = uploaded;
            _renderLogo();
            _updatePreview();
        }
        // Built from form() after the upload, so the branch carries the uploaded address rather
        // than the local file path.
        const Branch updated = receiptSettingsBranch(*_selectedBranch, form());
        co_await ApiService::updateBranch(updated);
        if (!::isMounted(self)) co_return;
        SnackBar::show(this, QStringLiteral("Pengaturan Struk Cabang ") + updated.name + QStringLiteral(" Disimpan"));
        // On success, the local list and the selection take the saved branch. _renderBranches then
        // refills the combo so a changed name shows, and the selection is kept by id.
        for (Branch& branch : _branches)
            if (branch.id == updated.id) branch = updated;
        _selectedBranch = updated;
        _renderBranches();
    } catch (const std::exception& e) {
        // On any failure the form keeps the typed values, so the user can simply save again.
        if (::isMounted(self)) SnackBar::error(this, QStringLiteral("Gagal menyimpan: ") + errorText(e));
    }
}
