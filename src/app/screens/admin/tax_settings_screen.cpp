/*
 * Edits one account's tax settings on a single form: whether tax is on, its rate and label, and
 * whether product prices already include it. A StateStack switches between loading, the form and a
 * failure view with retry, and _render picks the view from the loading and loaded flags.
 * _loadSettings fills the form from ApiService, while _saveSettings validates the form and sends
 * it back, but only after a load has succeeded. _showTaxEnabled keeps the rate, label, price
 * switch and note in step with the two switches.
 */
#include "screens/admin/tax_settings_screen.h"

#include "models/tax_settings.h"
#include "screens/admin/admin_rules.h"
#include "services/api_service.h"
#include "utils/errors.h"
#include "widgets/form_field.h"
#include "widgets/scroll_column.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/state_stack.h"
#include "widgets/switch_row.h"
#include "widgets/theme.h"
#include "widgets/toggle_switch.h"

#include <QDebug>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A framed box with a small capitalised heading.
QFrame* taxBox(const QString& heading, QVBoxLayout** content, QWidget* parent)
{
    // The caller gets the box's layout through content so it can add its own rows under the
    // heading.
    auto* box = new QFrame(parent);
    Theme::makeCard(box);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(16, 12, 16, 16);
    layout->setSpacing(12);
    auto* title = new QLabel(heading, box);
    Theme::setTextRole(title, Theme::TextRole::Badge);
    Theme::setTextColor(title, Theme::primary);
    layout->addWidget(title);
    *content = layout;
    return box;
}

} // namespace

TaxSettingsScreen::TaxSettingsScreen(int userId, QWidget* parent)
    : Page(QStringLiteral("Pengaturan Pajak"), parent), _userId(userId)
{
    setObjectName(QStringLiteral("taxSettingsScreen"));
    auto* outer = new QVBoxLayout(body());
    outer->setContentsMargins(0, 0, 0, 0);
    _views = new StateStack(body(), QStringLiteral("taxLoading"));
    outer->addWidget(_views);

    // Retry from the failure view starts a fresh load.
    connect(_views, &StateStack::retryRequested, this, [this] { _loadSettings(); });

    auto* scroll = new ScrollColumn(_views, {.spacing = 16});
    _formView = scroll->content();
    QVBoxLayout* form = scroll->column();

    QVBoxLayout* taxContent = nullptr;
    form->addWidget(taxBox(QStringLiteral("PENGATURAN PAJAK"), &taxContent, _formView));
    _enabled = new SwitchRow(QStringLiteral("Aktifkan Pajak"), _formView);
    _enabled->setObjectName(QStringLiteral("taxEnabled"));
    taxContent->addWidget(_enabled);
    _rate = new FormField(QStringLiteral("Tarif Pajak (%)"), _formView);
    _rate->setObjectName(QStringLiteral("taxRate"));
    _rate->setLeadingIcon(QStringLiteral("percent"));
    _rate->setHint(QStringLiteral("Contoh: 10"));
    _rate->setNumeric();
    // 10 and PPN are the values the form keeps when a load returns no stored settings.
    _rate->setText(QStringLiteral("10"));
    // Only what the user types is filtered (a validator would refuse a pasted "1.5.2" outright).
    connect(_rate->edit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        const QString kept = filterTaxRate(text);
        // setText does not emit textEdited, so writing the filtered text back does not run this
        // handler again.
        if (kept != text) _rate->setText(kept);
    });
    taxContent->addWidget(_rate);
    _label = new FormField(QStringLiteral("Label Pajak"), _formView);
    _label->setObjectName(QStringLiteral("taxLabel"));
    _label->setLeadingIcon(QStringLiteral("label"));
    _label->setHint(QStringLiteral("Contoh: PPN, Tax, Service"));
    _label->setText(QStringLiteral("PPN"));
    taxContent->addWidget(_label);

    QVBoxLayout* priceContent = nullptr;
    form->addWidget(taxBox(QStringLiteral("PENGATURAN HARGA PRODUK"), &priceContent, _formView));
    _includesTax = new SwitchRow(QStringLiteral("Harga Sudah Termasuk Pajak"), _formView);
    _includesTax->setObjectName(QStringLiteral("taxIncluded"));
    priceContent->addWidget(_includesTax);
    _includesNote = new QLabel(_formView);
    _includesNote->setObjectName(QStringLiteral("taxIncludedNote"));
    _includesNote->setWordWrap(true);
    Theme::setTextRole(_includesNote, Theme::TextRole::Caption);
    Theme::setTextColor(_includesNote, Theme::outline);
    QFont italic = _includesNote->font();
    italic.setItalic(true);
    _includesNote->setFont(italic);
    priceContent->addWidget(_includesNote);

    _saveButton = new BusyButton(QStringLiteral("Simpan Pengaturan Pajak"), _formView);
    _saveButton->setObjectName(QStringLiteral("taxSave"));
    _saveButton->setMinimumHeight(48);
    _saving.attach(_saveButton);
    connect(_saveButton, &QPushButton::clicked, this, [this] { _saveSettings(); });
    form->addWidget(_saveButton);
    form->addStretch(1);
    _views->setPage(StateStack::State::Content, scroll);

    connect(_enabled->toggle(), &ToggleSwitch::toggled, this, [this] { _showTaxEnabled(); });
    connect(_includesTax->toggle(), &ToggleSwitch::toggled, this, [this] { _showTaxEnabled(); });
    // These first calls set the dependent widgets and the view before the load starts; the load
    // then calls _render again.
    _showTaxEnabled();
    _render();
    _loadSettings();
}

void TaxSettingsScreen::_showTaxEnabled()
{
    const bool on = _enabled->isChecked();
    _rate->setEnabled(on);
    _label->setEnabled(on);
    // The switch keeps showing its value while tax is off; it only cannot be flipped.
    _includesTax->toggle()->setEnabled(on);
    _includesNote->setVisible(on);
    // The note follows the price switch and is hidden while tax is off.
    _includesNote->setText(_includesTax->isChecked()
                               ? QStringLiteral("* Harga jual sudah termasuk pajak (pajak dipotong dari harga)")
                               : QStringLiteral("* Pajak akan ditambahkan ke harga jual"));
}

void TaxSettingsScreen::_render()
{
    if (_loading) _views->showState(StateStack::State::Loading);
    else if (_loaded) _views->showState(StateStack::State::Content);
    else _views->showFailure(_loadError);
    // While a save runs, the button is left as it is; otherwise it is enabled only once a load has
    // succeeded.
    if (!_saving.isBusy()) _saveButton->setEnabled(_loaded);
}

QCoro::Task<> TaxSettingsScreen::_loadSettings()
{
    // Each load takes a new ticket. A load that finishes after a newer one has started returns
    // without touching the form or the flags, which leaves _loading to the newer load.
    const auto ticket = _loads.next();
    QPointer self(this);
    _loading = true;
    _render();
    try {
        const std::optional<TaxSettings> stored = co_await ApiService::getTaxSettings(_userId);
        if (!::isMounted(self) || !_loads.isCurrent(ticket)) co_return;
        // With no stored settings, the form keeps its current values yet still counts as loaded,
        // so saving is allowed.
        if (stored) {
            _enabled->setChecked(stored->taxEnabled);
            _rate->setText(taxRateText(stored->taxRate));
            _label->setText(stored->taxLabel);
            _includesTax->setChecked(stored->priceIncludesTax);
            // Called directly so the enabled state and note follow the loaded values without
            // relying on the switches' signals.
            _showTaxEnabled();
        }
        _loaded = true;
    } catch (const std::exception& e) {
        qDebug().noquote() << "Error loading tax settings:" << e.what();
        if (!::isMounted(self) || !_loads.isCurrent(ticket)) co_return;
        // _loaded is not reset here. After an earlier success, a failed reload keeps showing the
        // form and only the snack bar reports it; with no success yet, the failure view shows
        // _loadError.
        _loadError = QStringLiteral("Gagal memuat pengaturan pajak: ") + errorText(e);
        SnackBar::error(this, QStringLiteral("Gagal memuat: ") + errorText(e));
    }
    _loading = false;
    _render();
}

QCoro::Task<> TaxSettingsScreen::_saveSettings()
{
    if (!_loaded) co_return;
    // Validation runs before the guard is taken, so a refused form never marks the button busy.
    if (const auto problem = taxFormProblem(_enabled->isChecked(), _rate->text(), _label->text())) {
        SnackBar::error(this, *problem);
        co_return;
    }
    auto busy = _saving.tryStart();
    // A second press while a save is running gets no guard and returns.
    if (!busy) co_return;
    const TaxSettings settings = taxSettingsToSave(_userId, _enabled->isChecked(), _rate->text(), _label->text(),
                                                   _includesTax->isChecked());
    qDebug().noquote().nospace() << "📝 Saving tax settings: enabled=" << settings.taxEnabled
                                 << ", rate=" << settings.taxRate << ", label=" << settings.taxLabel;
    QPointer self(this);
    try {
        co_await ApiService::saveTaxSettings(settings);
        qDebug().noquote() << "✅ Tax settings saved successfully";
        // If the screen was destroyed during the request, nothing on it is touched afterwards.
        if (!::isMounted(self)) co_return;
        // Releasing the guard ends the busy state; the failure branch below does the same.
        busy.release();
        SnackBar::success(this, QStringLiteral("Pengaturan pajak berhasil disimpan"));
    } catch (const std::exception& e) {
        qDebug().noquote() << "❌ Error saving tax settings:" << e.what();
        if (!::isMounted(self)) co_return;
        busy.release();
        SnackBar::error(this, QStringLiteral("Gagal menyimpan: ") + errorText(e));
    }
}
