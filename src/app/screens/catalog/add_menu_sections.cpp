// AddMenuScreen: the form's sections (photo and name, modifiers, pricing with the recipe, stock)
// and how each is drawn from the editor's state.
#include "screens/catalog/add_menu_screen.h"
#include "widgets/scroll_column.h"

#include "utils/format.h"
#include "utils/json_value.h"
#include "widgets/dialogs.h"
#include "widgets/form_field.h"
#include "widgets/icons.h"
#include "widgets/image_picker.h"
#include "widgets/photo_view.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"
#include "widgets/tinted_frame.h"
#include "widgets/toggle_switch.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Headings get their look from the theme's SectionHeading role, so the pricing and stock titles
// match.
QLabel* sectionTitle(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    Theme::setTextRole(label, Theme::TextRole::SectionHeading);
    return label;
}

// A drop-down under its caption, spaced as a FormField is.
QWidget* captioned(const QString& caption, QWidget* field, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* label = new QLabel(caption, box);
    label->setObjectName(QStringLiteral("fieldLabel"));
    layout->addWidget(label);
    // The drop-down is created under the column, so it is moved into the box here; it is then laid
    // out under the caption and deleted along with the box.
    field->setParent(box);
    layout->addWidget(field);
    return box;
}

// A plain QFrame styled as a card by the theme; the modifier, recipe and stock sections each sit
// in one.
QFrame* card(QWidget* parent)
{
    auto* frame = new QFrame(parent);
    Theme::makeCard(frame);
    return frame;
}

// A switch with its title and a coloured line under it.
QWidget* switchRow(const QString& title, ToggleSwitch** toggle, QLabel** line, QWidget* parent)
{
    // The new switch and its status line are handed back through the two out-parameters so the
    // caller can keep them as members; object names and toggled connections are added by the
    // caller after this returns.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new QLabel(title, row);
    Theme::setTextRole(name, Theme::TextRole::Subtitle);
    texts->addWidget(name);
    *line = new QLabel(row);
    Theme::setTextRole(*line, Theme::TextRole::Label);
    texts->addWidget(*line);
    // Stretch factor 1 gives the texts all spare width, which keeps the switch at the right edge.
    layout->addLayout(texts, 1);
    *toggle = new ToggleSwitch(row);
    layout->addWidget(*toggle, 0, Qt::AlignVCenter);
    return row;
}

// Scans for the first modifier whose "id" reads as the given id. An entry with no id, or whose id
// read throws, is skipped rather than ending the search. A match with no "name" field gives an
// empty string, while no match at all gives nullopt, and only nullopt makes the chip fall back to
// "Unknown".
std::optional<QString> modifierName(const std::vector<Json>& modifiers, int id)
{
    for (const Json& modifier : modifiers) {
        const Json* value = fieldValue(modifier, "id");
        if (!value) continue;
        try {
            if (readParsedInt(*value, "id") != id) continue;
        } catch (const std::exception&) {
            continue;
        }
        const Json* name = fieldValue(modifier, "name");
        return name ? valueText(*name) : QString();
    }
    return std::nullopt;
}

} // namespace

QWidget* AddMenuScreen::_buildForm()
{
    // The whole form sits in one scrolling column, created under _views, with its width capped at
    // 720.
    auto* scroll = new ScrollColumn(_views, {.margins = {16, 16, 16, 24}, .spacing = 16, .maximumWidth = 720});
    QWidget* column = scroll->content();
    QVBoxLayout* form = scroll->column();

    _photoView = new PhotoView(column);
    _photoView->setObjectName(QStringLiteral("menuPhoto"));
    _photoView->setFixedHeight(200);
    _photoView->setCursor(Qt::PointingHandCursor);
    _photoView->setPlaceholder({QStringLiteral("add_a_photo"), Theme::onSurfaceVariant, Theme::surfaceContainer,
                                QStringLiteral("Tap untuk upload foto menu")});
    // The picker task is started but not awaited, so the click handler returns at once while the
    // pick runs on its own.
    connect(_photoView, &PhotoView::clicked, this, [this] { _pickImage(); });
    form->addWidget(_photoView);

    _name = new FormField(QStringLiteral("Nama Menu"), column);
    _name->setObjectName(QStringLiteral("menuName"));
    _name->setHint(QStringLiteral("Ex: Nasi Goreng Spesial"));
    _name->setLeadingIcon(QStringLiteral("restaurant_menu"));
    form->addWidget(_name);

    _category = new QComboBox(column);
    _category->setObjectName(QStringLiteral("menuCategory"));
    form->addWidget(captioned(QStringLiteral("Kategori"), _category, column));

    form->addWidget(_buildModifierBox());

    form->addWidget(sectionTitle(QStringLiteral("Pengaturan Harga"), column));
    _pricing = new QComboBox(column);
    _pricing->setObjectName(QStringLiteral("menuPricing"));
    // Each entry's data is a PriceMethod value, and _setPriceMethod is given that data rather than
    // the visible text.
    _pricing->addItem(QStringLiteral("Input Manual (Cepat)"), PriceMethod::direct);
    _pricing->addItem(QStringLiteral("Otomatis dari Resep Bahan"), PriceMethod::recipe);
    // "activated": choosing the entry already shown applies it again, as a tap on it does.
    connect(_pricing, &QComboBox::activated, this,
            [this](int index) { _setPriceMethod(_pricing->itemData(index).toString()); });
    form->addWidget(captioned(QStringLiteral("Metode Perhitungan Modal (HPP)"), _pricing, column));

    _directGroup = new QWidget(column);
    auto* direct = new QVBoxLayout(_directGroup);
    direct->setContentsMargins(0, 0, 0, 0);
    direct->setSpacing(16);
    _buyPrice = new FormField(QStringLiteral("Harga Modal (HPP)"), _directGroup);
    _buyPrice->setObjectName(QStringLiteral("menuBuyPrice"));
    _buyPrice->setHint(QStringLiteral("Ex: 10000"));
    _sellPrice = new FormField(QStringLiteral("Harga Jual"), _directGroup);
    _sellPrice->setObjectName(QStringLiteral("menuSellPrice"));
    _sellPrice->setHint(QStringLiteral("Ex: 25000"));
    // Both direct-pricing fields get the same rupiah prefix and numeric input.
    for (FormField* price : {_buyPrice, _sellPrice}) {
        price->setPrefix(QStringLiteral("Rp "));
        price->setNumeric();
        direct->addWidget(price);
    }
    form->addWidget(_directGroup);
    form->addWidget(_buildRecipeBox());

    // Without stock support the stock box is never built, so _trackSwitch and the other stock
    // widgets stay null; _renderStock returns early on that.
    if (_stockEnabled) {
        form->addWidget(sectionTitle(QStringLiteral("Pengaturan Stok"), column));
        form->addWidget(_buildStockBox());
    }

    // Hidden until a save reports something, and shown in the error colour.
    _progressLine = new QLabel(column);
    _progressLine->setObjectName(QStringLiteral("menuSaveProgress"));
    _progressLine->setWordWrap(true);
    Theme::setTextColor(_progressLine, Theme::error);
    _progressLine->hide();
    form->addWidget(_progressLine);

    // An item passed in means editing, so the button reads "Update Menu" instead of "Simpan Menu".
    _saveButton = new BusyButton(_item ? QStringLiteral("Update Menu") : QStringLiteral("Simpan Menu"), column);
    _saveButton->setObjectName(QStringLiteral("menuSaveButton"));
    connect(_saveButton, &QPushButton::clicked, this, [this] { _saveMenu(); });
    form->addWidget(_saveButton);
    form->addStretch(1);

    // Runs only after both the direct group and the recipe group have been built, so that the form
    // starts on direct pricing.
    _setPriceMethod(PriceMethod::direct);
    return scroll;
}

QWidget* AddMenuScreen::_buildModifierBox()
{
    // Created under _views; adding it to the form's layout moves it into the scroll column.
    auto* box = card(_views);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(16, 12, 16, 12);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Varian & Topping"), box);
    Theme::setTextRole(title, Theme::TextRole::Subtitle);
    header->addWidget(title, 1);
    _pickModifiers = new QPushButton(QStringLiteral("Pilih"), box);
    _pickModifiers->setObjectName(QStringLiteral("menuPickModifiers"));
    Theme::setButtonVariant(_pickModifiers, Theme::ButtonVariant::Tonal);
    connect(_pickModifiers, &QPushButton::clicked, this, [this] { _showModifierDialog(); });
    header->addWidget(_pickModifiers);
    layout->addLayout(header);
    _modifierChips = new QWidget(box);
    auto* chips = new QHBoxLayout(_modifierChips);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(8);
    // This stretch is kept as the layout's last item. _renderModifiers removes everything before
    // it and inserts each chip ahead of it, so the chips stay left-aligned.
    chips->addStretch(1);
    layout->addWidget(_modifierChips);
    _modifierNote = new QLabel(box);
    _modifierNote->setObjectName(QStringLiteral("menuModifierNote"));
    _modifierNote->setWordWrap(true);
    Theme::setTextRole(_modifierNote, Theme::TextRole::Label);
    layout->addWidget(_modifierNote);
    return box;
}

QWidget* AddMenuScreen::_buildRecipeBox()
{
    // Gathers the recipe card, the servings field, the estimate row and the per-serving sell price
    // into one widget, which is the value this builder returns.
    _recipeGroup = new QWidget(_views);
    auto* group = new QVBoxLayout(_recipeGroup);
    group->setContentsMargins(0, 0, 0, 0);
    group->setSpacing(16);

    auto* box = card(_recipeGroup);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(16, 12, 16, 12);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Resep Menu (Bahan)"), box);
    Theme::setTextRole(title, Theme::TextRole::Subtitle);
    header->addWidget(title, 1);
    _addRecipeLine = new QPushButton(QStringLiteral("Tambah"), box);
    _addRecipeLine->setObjectName(QStringLiteral("menuAddIngredient"));
    Theme::setButtonVariant(_addRecipeLine, Theme::ButtonVariant::Tonal);
    connect(_addRecipeLine, &QPushButton::clicked, this, [this] { _addIngredient(); });
    header->addWidget(_addRecipeLine);
    layout->addLayout(header);
    _recipeLines = new QVBoxLayout;
    _recipeLines->setSpacing(4);
    layout->addLayout(_recipeLines);
    auto* noteRow = new QHBoxLayout;
    _recipeNote = new QLabel(box);
    _recipeNote->setObjectName(QStringLiteral("menuRecipeNote"));
    _recipeNote->setWordWrap(true);
    Theme::setTextRole(_recipeNote, Theme::TextRole::Label);
    noteRow->addWidget(_recipeNote, 1);
    _retryRecipes = new QPushButton(QStringLiteral("Muat Ulang"), box);
    _retryRecipes->setObjectName(QStringLiteral("menuRetryRecipes"));
    Theme::setButtonVariant(_retryRecipes, Theme::ButtonVariant::Text);
    // Stays hidden until _renderRecipe sees a recipe load error with no load still pending.
    _retryRecipes->hide();
    // Starts a fresh recipe load without awaiting it; _renderRecipe shows its progress and its
    // outcome.
    connect(_retryRecipes, &QPushButton::clicked, this, [this] { _loadRecipes(); });
    noteRow->addWidget(_retryRecipes);
    layout->addLayout(noteRow);
    group->addWidget(box);

    _servings = new FormField(QStringLiteral("Resep ini menghasilkan berapa porsi?"), _recipeGroup);
    _servings->setObjectName(QStringLiteral("menuServings"));
    _servings->setHint(QStringLiteral("Ex: 10"));
    _servings->setNumeric();
    // The cost estimate is redrawn on every change to the servings text, so the per-serving figure
    // follows the field as it is typed.
    connect(_servings->edit(), &QLineEdit::textChanged, this, [this] { _renderEstimate(); });
    group->addWidget(_servings);

    auto* estimateRow = new TintedFrame(Theme::primary, 12, _recipeGroup);
    auto* estimateLayout = new QHBoxLayout(estimateRow);
    estimateLayout->setContentsMargins(16, 12, 16, 12);
    auto* estimateLabel = new QLabel(QStringLiteral("Estimasi Modal / Porsi:"), estimateRow);
    estimateLayout->addWidget(estimateLabel, 1);
    _estimate = new QLabel(estimateRow);
    _estimate->setObjectName(QStringLiteral("menuHppPerServing"));
    Theme::setTextRole(_estimate, Theme::TextRole::Amount);
    Theme::setTextColor(_estimate, Theme::primary);
    estimateLayout->addWidget(_estimate);
    group->addWidget(estimateRow);

    _sellPerServing = new FormField(QStringLiteral("Harga Jual Per Porsi"), _recipeGroup);
    _sellPerServing->setObjectName(QStringLiteral("menuSellPerServing"));
    _sellPerServing->setHint(QStringLiteral("Ex: 25000"));
    _sellPerServing->setPrefix(QStringLiteral("Rp "));
    _sellPerServing->setNumeric();
    group->addWidget(_sellPerServing);
    return _recipeGroup;
}

QWidget* AddMenuScreen::_buildStockBox()
{
    auto* box = card(_views);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(12);
    layout->addWidget(switchRow(QStringLiteral("Aktifkan Pelacakan Stok"), &_trackSwitch, &_trackLine, box));
    _trackSwitch->setObjectName(QStringLiteral("menuTrackStock"));
    // The switch only feeds _trackStock; _renderStock then draws every stock widget from the
    // member values.
    connect(_trackSwitch, &ToggleSwitch::toggled, this, [this](bool on) {
        _trackStock = on;
        _renderStock();
    });

    _stockDetails = new QWidget(box);
    auto* details = new QVBoxLayout(_stockDetails);
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(12);
    details->addWidget(new Divider(_stockDetails));
    _stockAmount = new FormField(QStringLiteral("Jumlah Stok"), _stockDetails);
    _stockAmount->setObjectName(QStringLiteral("menuStockAmount"));
    _lowStockAlert = new FormField(QStringLiteral("Batas Peringatan Menipis"), _stockDetails);
    _lowStockAlert->setObjectName(QStringLiteral("menuLowStockAlert"));
    _lowStockAlert->setHelperText(QStringLiteral("Warning muncul saat stok ≤ angka ini"));
    // The low-stock threshold starts at 5 units.
    _lowStockAlert->setText(QStringLiteral("5"));
    for (FormField* field : {_stockAmount, _lowStockAlert}) {
        field->setSuffix(QStringLiteral("unit"));
        field->setNumeric();
        details->addWidget(field);
    }
    details->addWidget(
        switchRow(QStringLiteral("Tersedia di Kasir"), &_availableSwitch, &_availableLine, _stockDetails));
    _availableSwitch->setObjectName(QStringLiteral("menuAvailable"));
    // Checked before the toggled connection is made, so nothing fires here; this matches
    // _available's default of true.
    _availableSwitch->setChecked(true);
    connect(_availableSwitch, &ToggleSwitch::toggled, this, [this](bool on) {
        _available = on;
        _renderStock();
    });
    layout->addWidget(_stockDetails);
    // Draws the starting state: tracking is off, so the details stay hidden.
    _renderStock();
    return box;
}

void AddMenuScreen::_renderModifiers()
{
    // The layout is the QHBoxLayout made in _buildModifierBox, with the trailing stretch as its
    // last item.
    auto* chips = static_cast<QHBoxLayout*>(_modifierChips->layout());
    // Removes every item except the final stretch. Widgets go through deleteLater because this
    // runs from inside a chip's remove-button click, and deleting that button at once would
    // destroy the sender while it is still emitting.
    while (chips->count() > 1) {
        QLayoutItem* item = chips->takeAt(0);
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    // One chip is added per linked id, in the order of _linkedIds.
    for (int id : _linkedIds) {
        auto* chip = new TintedFrame(Theme::primary, 8, _modifierChips, 40);
        chip->setObjectName(QStringLiteral("menuModifierChip"));
        auto* chipLayout = new QHBoxLayout(chip);
        chipLayout->setContentsMargins(10, 2, 2, 2);
        chipLayout->setSpacing(2);
        auto* name = new QLabel(modifierName(_modifiers, id).value_or(QStringLiteral("Unknown")), chip);
        name->setObjectName(QStringLiteral("menuModifierChipName"));
        Theme::setTextColor(name, Theme::onSecondaryContainer);
        chipLayout->addWidget(name);
        auto* remove = new QToolButton(chip);
        remove->setObjectName(QStringLiteral("menuModifierChipRemove"));
        remove->setIcon(Icons::icon(QStringLiteral("close"), Theme::onSecondaryContainer, 16));
        remove->setIconSize(QSize(16, 16));
        remove->setToolTip(QStringLiteral("Hapus varian"));
        // The lambda captures the id rather than a position. std::erase drops every copy of that
        // id, and the rebuild redraws the remaining chips.
        connect(remove, &QToolButton::clicked, this, [this, id] {
            std::erase(_linkedIds, id);
            _renderModifiers();
        });
        chipLayout->addWidget(remove);
        // count() - 1 is the stretch's slot, so each chip goes just before it and after the chips
        // already added.
        chips->insertWidget(chips->count() - 1, chip);
    }
    _modifierChips->setVisible(!_linkedIds.empty());
    // If the item's links failed to load, the note shows the reason in the error colour, and
    // picking is disabled further down.
    if (_linksError) {
        _modifierNote->setText(QStringLiteral("Varian menu ini gagal dimuat (") + *_linksError
                               + QStringLiteral("); varian tidak diubah saat menyimpan."));
        Theme::setTextColor(_modifierNote, Theme::error);
    } else {
        _modifierNote->setText(QStringLiteral("Belum ada varian yang dipilih."));
        Theme::setTextColor(_modifierNote, Theme::onSurfaceVariant);
    }
    // The note is shown for a load error, or for an empty selection when there is no error.
    _modifierNote->setVisible(_linksError || _linkedIds.empty());
    _pickModifiers->setEnabled(!_linksError);
}

void AddMenuScreen::_renderRecipe()
{
    // takeAt(0) returns null once the layout is empty, which ends the loop; widgets are deleted
    // later because a row's own remove button can trigger this rebuild.
    while (QLayoutItem* item = _recipeLines->takeAt(0)) {
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    for (std::size_t i = 0; i < _recipe.size(); ++i) {
        const RecipeIngredient& line = _recipe[i];
        auto* row = new QWidget(_recipeGroup);
        row->setObjectName(QStringLiteral("menuRecipeLine"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 4, 0, 4);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* name = new QLabel(line.ingredient.name, row);
        Theme::setTextRole(name, Theme::TextRole::Subtitle);
        texts->addWidget(name);
        auto* quantity = new QLabel(recipeQuantityText(line), row);
        Theme::setTextRole(quantity, Theme::TextRole::Label);
        Theme::setTextColor(quantity, Theme::onSurfaceVariant);
        texts->addWidget(quantity);
        layout->addLayout(texts, 1);
        auto* remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("menuRemoveIngredient"));
        remove->setIcon(Icons::icon(QStringLiteral("delete"), Theme::error, 20));
        remove->setToolTip(QStringLiteral("Hapus bahan"));
        // The lambda captures the row's index at render time. Every removal rebuilds all rows, so
        // the indices are renumbered: with three lines, removing index 1 erases the second line
        // and the rebuild shows rows 0 and 1. The size check ignores an index that is already past
        // the end.
        connect(remove, &QToolButton::clicked, this, [this, i] {
            if (i < _recipe.size()) _recipe.erase(_recipe.begin() + static_cast<std::ptrdiff_t>(i));
            _renderRecipe();
        });
        layout->addWidget(remove);
        _recipeLines->addWidget(row);
    }
    // Only one base note is chosen, in priority order: still loading, then a load error, then an
    // empty recipe.
    QString note;
    QColor colour = Theme::onSurfaceVariant;
    if (_recipesPending) {
        note = QStringLiteral("Memuat resep...");
    } else if (_recipeError) {
        note = QStringLiteral("Resep gagal dimuat: ") + *_recipeError;
        colour = Theme::error;
    } else if (_recipe.empty()) {
        note = QStringLiteral("Belum ada bahan baku ditambahkan.");
    }
    // The count of dropped lines is added only after loading ends, with a space if a base note
    // exists. For example, an error plus 2 dropped lines gives the error text followed by "2 bahan
    // resep ...". The error colour is kept in that case; otherwise the note turns to the warning
    // colour.
    if (!_recipesPending && _droppedRecipeLines > 0) {
        note +=
            (note.isEmpty() ? QString() : QStringLiteral(" "))
            + QStringLiteral("%1 bahan resep tidak ditemukan lagi dan tidak ikut disimpan.").arg(_droppedRecipeLines);
        if (!_recipeError) colour = Theme::warning;
    }
    _recipeNote->setText(note);
    Theme::setTextColor(_recipeNote, colour);
    _recipeNote->setVisible(!note.isEmpty());
    // Retry is offered only for a failed load, never while a load is pending.
    _retryRecipes->setVisible(_recipeError.has_value() && !_recipesPending);
    // The recipe lines just changed, so the per-serving cost is refreshed here as well.
    _renderEstimate();
}

void AddMenuScreen::_renderEstimate()
{
    // The per-serving cost from hppPerServing is shown as rupiah text through formatNumber.
    _estimate->setText(QStringLiteral("Rp ") + formatNumber(hppPerServing()));
}

void AddMenuScreen::_renderStock()
{
    // Returns early when the stock box was never built, because the stock feature is off and these
    // widgets are null.
    if (!_trackSwitch) return;
    _trackLine->setText(_trackStock ? QStringLiteral("Stok menu ini akan dipantau")
                                    : QStringLiteral("Stok menu ini tidak dipantau"));
    Theme::setTextColor(_trackLine, _trackStock ? Theme::primary : Theme::onSurfaceVariant);
    _stockDetails->setVisible(_trackStock);
    _availableLine->setText(_available ? QStringLiteral("Menu bisa dipesan")
                                       : QStringLiteral("Menu tampil \"Stok Habis\""));
    Theme::setTextColor(_availableLine, _available ? Theme::primary : Theme::error);
}
