#include "screens/catalog/add_menu_screen.h"

#include "services/api_service.h"
#include "utils/format.h"
#include "widgets/bottom_sheet.h"
#include "widgets/dialogs.h"
#include "widgets/form_field.h"
#include "widgets/icons.h"
#include "widgets/image_picker.h"
#include "widgets/photo_view.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"
#include "widgets/tinted_frame.h"
#include "widgets/toggle_switch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString recipeMethod = QStringLiteral("recipe");
const QString directMethod = QStringLiteral("direct");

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
    field->setParent(box);
    layout->addWidget(field);
    return box;
}

QFrame* card(QWidget* parent)
{
    auto* frame = new QFrame(parent);
    Theme::makeCard(frame);
    return frame;
}

// A switch with its title and a coloured line under it.
QWidget* switchRow(const QString& title, ToggleSwitch** toggle, QLabel** line, QWidget* parent)
{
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
    layout->addLayout(texts, 1);
    *toggle = new ToggleSwitch(row);
    layout->addWidget(*toggle, 0, Qt::AlignVCenter);
    return row;
}

// A row of the photo sheet: icon, title and a line; a click closes the sheet with `source`.
class SourceRow : public QFrame {
public:
    SourceRow(const QString& icon, const QString& title, const QString& line, std::function<void()> onClick,
              QWidget* parent)
        : QFrame(parent), _onClick(std::move(onClick))
    {
        Theme::makeCard(this);
        setCursor(Qt::PointingHandCursor);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(16, 12, 16, 12);
        layout->setSpacing(16);
        auto* glyph = new QLabel(this);
        glyph->setPixmap(Icons::pixmap(icon, Theme::primary, 28));
        layout->addWidget(glyph);
        auto* texts = new QVBoxLayout;
        auto* name = new QLabel(title, this);
        Theme::setTextRole(name, Theme::TextRole::Subtitle);
        texts->addWidget(name);
        auto* sub = new QLabel(line, this);
        Theme::setTextRole(sub, Theme::TextRole::Label);
        Theme::setTextColor(sub, Theme::onSurfaceVariant);
        texts->addWidget(sub);
        layout->addLayout(texts, 1);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QFrame::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) _onClick();
    }

private:
    std::function<void()> _onClick;
};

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

AddMenuScreen::AddMenuScreen(int userId, std::optional<MenuItem> item, bool stockEnabled, QWidget* parent)
    : Page(item ? QStringLiteral("Edit Menu") : QStringLiteral("Tambah Menu"), parent), _userId(userId),
      _item(std::move(item)), _stockEnabled(stockEnabled)
{
    setObjectName(QStringLiteral("addMenuScreen"));
    auto* layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    _views = new QStackedWidget(body());
    auto* loading = makeSpinnerPage(_views, QStringLiteral("menuEditorLoading"));
    _views->addWidget(loading);
    _views->addWidget(_buildForm());
    layout->addWidget(_views);
    _saving.attach(_saveButton);
    _saving.onBusyChanged(this, [this](bool) { _updateSaveState(); });
    _loadDependencies();
}

QWidget* AddMenuScreen::_buildForm()
{
    auto* scroll = new QScrollArea(_views);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* outer = new QWidget;
    // In the scroll area before it is filled: moved in once filled, all of it would be styled again.
    scroll->setWidget(outer);
    auto* centring = new QHBoxLayout(outer);
    centring->setContentsMargins(16, 16, 16, 24);
    auto* column = new QWidget(outer);
    column->setMaximumWidth(720);
    centring->addWidget(column);
    auto* form = new QVBoxLayout(column);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(16);

    _photoView = new PhotoView(column);
    _photoView->setObjectName(QStringLiteral("menuPhoto"));
    _photoView->setFixedHeight(200);
    _photoView->setCursor(Qt::PointingHandCursor);
    _photoView->setPlaceholder({QStringLiteral("add_a_photo"), Theme::onSurfaceVariant, Theme::surfaceContainer,
                                QStringLiteral("Tap untuk upload foto menu")});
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
    _pricing->addItem(QStringLiteral("Input Manual (Cepat)"), directMethod);
    _pricing->addItem(QStringLiteral("Otomatis dari Resep Bahan"), recipeMethod);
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
    for (FormField* price : {_buyPrice, _sellPrice}) {
        price->setPrefix(QStringLiteral("Rp "));
        price->setNumeric();
        direct->addWidget(price);
    }
    form->addWidget(_directGroup);
    form->addWidget(_buildRecipeBox());

    if (_stockEnabled) {
        form->addWidget(sectionTitle(QStringLiteral("Pengaturan Stok"), column));
        form->addWidget(_buildStockBox());
    }

    _progressLine = new QLabel(column);
    _progressLine->setObjectName(QStringLiteral("menuSaveProgress"));
    _progressLine->setWordWrap(true);
    Theme::setTextColor(_progressLine, Theme::error);
    _progressLine->hide();
    form->addWidget(_progressLine);

    _saveButton = new BusyButton(_item ? QStringLiteral("Update Menu") : QStringLiteral("Simpan Menu"), column);
    _saveButton->setObjectName(QStringLiteral("menuSaveButton"));
    connect(_saveButton, &QPushButton::clicked, this, [this] { _saveMenu(); });
    form->addWidget(_saveButton);
    form->addStretch(1);

    _setPriceMethod(directMethod);
    return scroll;
}

QWidget* AddMenuScreen::_buildModifierBox()
{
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
    _retryRecipes->hide();
    connect(_retryRecipes, &QPushButton::clicked, this, [this] { _loadRecipes(); });
    noteRow->addWidget(_retryRecipes);
    layout->addLayout(noteRow);
    group->addWidget(box);

    _servings = new FormField(QStringLiteral("Resep ini menghasilkan berapa porsi?"), _recipeGroup);
    _servings->setObjectName(QStringLiteral("menuServings"));
    _servings->setHint(QStringLiteral("Ex: 10"));
    _servings->setNumeric();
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
    _lowStockAlert->setText(QStringLiteral("5"));
    for (FormField* field : {_stockAmount, _lowStockAlert}) {
        field->setSuffix(QStringLiteral("unit"));
        field->setNumeric();
        details->addWidget(field);
    }
    details->addWidget(switchRow(QStringLiteral("Tersedia di Kasir"), &_availableSwitch, &_availableLine, _stockDetails));
    _availableSwitch->setObjectName(QStringLiteral("menuAvailable"));
    _availableSwitch->setChecked(true);
    connect(_availableSwitch, &ToggleSwitch::toggled, this, [this](bool on) {
        _available = on;
        _renderStock();
    });
    layout->addWidget(_stockDetails);
    _renderStock();
    return box;
}

// ---- Loading ----------------------------------------------------------------------------------

QCoro::Task<> AddMenuScreen::_loadDependencies()
{
    QPointer self(this);
    _loading = true;
    _views->setCurrentIndex(0);
    std::optional<std::vector<Json>> categories;
    std::optional<QString> listError;
    try {
        categories = co_await ApiService::getCategories(_userId);
        if (!::isMounted(self)) co_return;
        _ingredients = co_await ApiService::getIngredientsByUserId(_userId);
        if (!::isMounted(self)) co_return;
        _modifiers = co_await ApiService::getModifiers(_userId);
    } catch (const std::exception& e) {
        listError = errorText(e);
    }
    if (!::isMounted(self)) co_return;

    QStringList names;
    if (categories)
        for (const Json& category : *categories) {
            const Json* name = fieldValue(category, "name");
            names.append(name ? valueText(*name) : QString());
        }
    const CategoryChoice choice = categoryChoice(names, _item ? std::optional(_item->category) : std::nullopt);
    _category->clear();
    _category->addItems(choice.options);
    _category->setCurrentText(choice.selected);

    if (_item) {
        // The item's own fields are filled whatever the lists did, so a save never blanks them.
        _name->setText(_item->name);
        _photo = _item->imagePath;
        _photoView->setPhoto(_photo);
        _setPriceMethod(_item->priceMethod == recipeMethod ? recipeMethod : directMethod);
        _priceMethod = _item->priceMethod;
        if (_item->priceMethod == directMethod) {
            if (_item->buyPrice) _buyPrice->setText(formatQuantity(*_item->buyPrice));
            if (_item->sellPrice) _sellPrice->setText(formatQuantity(*_item->sellPrice));
        } else {
            if (_item->servings) _servings->setText(QString::number(*_item->servings));
            if (_item->sellPricePerServing) _sellPerServing->setText(formatQuantity(*_item->sellPricePerServing));
            _loadRecipes();
        }
        if (_item->id) {
            try {
                _linkedIds = co_await ApiService::getModifierIdsByMenuIdChecked(*_item->id);
            } catch (const std::exception& e) {
                if (::isMounted(self)) _linksError = errorText(e);
            }
            if (!::isMounted(self)) co_return;
        }
        _trackStock = _item->trackStock;
        _available = _item->isAvailable;
        _filledStock = _item->stock;
        if (_stockEnabled) {
            _trackSwitch->setChecked(_trackStock);
            _availableSwitch->setChecked(_available);
            _stockAmount->setText(QString::number(_item->stock));
            _lowStockAlert->setText(QString::number(_item->lowStockAlert));
        }
    }
    _loading = false;
    _views->setCurrentIndex(1);
    _renderModifiers();
    _renderRecipe();
    _renderStock();
    _updateSaveState();
    if (listError) SnackBar::error(this, QStringLiteral("Error: ") + *listError);
}

QCoro::Task<> AddMenuScreen::_loadRecipes()
{
    if (!_item || !_item->id) co_return;
    const auto ticket = _recipeLoads.next();
    QPointer self(this);
    _recipesPending = true;
    _recipeError.reset();
    _recipe.clear();
    _droppedRecipeLines = 0;
    _renderRecipe();
    _updateSaveState();
    std::vector<RecipeIngredient> lines;
    int dropped = 0;
    try {
        const std::vector<Recipe> stored = co_await ApiService::getRecipesByMenuId(*_item->id);
        if (!::isMounted(self) || !_recipeLoads.isCurrent(ticket)) co_return;
        for (const Recipe& line : stored) {
            const auto ingredient = co_await ApiService::getIngredientById(line.ingredientId);
            if (!::isMounted(self) || !_recipeLoads.isCurrent(ticket)) co_return;
            if (ingredient) lines.push_back({*ingredient, line.quantity});
            else ++dropped;
        }
    } catch (const std::exception& e) {
        if (!::isMounted(self) || !_recipeLoads.isCurrent(ticket)) co_return;
        _recipeError = errorText(e);
    }
    // The lines found before a failure are shown, but the save refuses a partial recipe.
    _recipe = std::move(lines);
    _droppedRecipeLines = dropped;
    _recipesPending = false;
    _renderRecipe();
    _updateSaveState();
}

// ---- Form state -------------------------------------------------------------------------------

QString AddMenuScreen::selectedCategory() const
{
    return _category->currentText();
}

QStringList AddMenuScreen::categoryOptions() const
{
    QStringList options;
    for (int i = 0; i < _category->count(); ++i) options.append(_category->itemText(i));
    return options;
}

double AddMenuScreen::hppPerServing() const
{
    return calculateHppPerServing(calculateTotalHpp(_recipe), _servings->text());
}

void AddMenuScreen::_setPriceMethod(const QString& method)
{
    if (method == directMethod) {
        _recipe.clear();
        _servings->setText(QString());
        _sellPerServing->setText(QString());
    } else {
        _buyPrice->setText(QString());
        _sellPrice->setText(QString());
    }
    _priceMethod = method;
    _pricing->setCurrentIndex(_pricing->findData(method));
    _directGroup->setVisible(method == directMethod);
    _recipeGroup->setVisible(method == recipeMethod);
    _renderRecipe();
}

void AddMenuScreen::_renderModifiers()
{
    auto* chips = static_cast<QHBoxLayout*>(_modifierChips->layout());
    while (chips->count() > 1) {
        QLayoutItem* item = chips->takeAt(0);
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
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
        connect(remove, &QToolButton::clicked, this, [this, id] {
            std::erase(_linkedIds, id);
            _renderModifiers();
        });
        chipLayout->addWidget(remove);
        chips->insertWidget(chips->count() - 1, chip);
    }
    _modifierChips->setVisible(!_linkedIds.empty());
    if (_linksError) {
        _modifierNote->setText(QStringLiteral("Varian menu ini gagal dimuat (") + *_linksError
                               + QStringLiteral("); varian tidak diubah saat menyimpan."));
        Theme::setTextColor(_modifierNote, Theme::error);
    } else {
        _modifierNote->setText(QStringLiteral("Belum ada varian yang dipilih."));
        Theme::setTextColor(_modifierNote, Theme::onSurfaceVariant);
    }
    _modifierNote->setVisible(_linksError || _linkedIds.empty());
    _pickModifiers->setEnabled(!_linksError);
}

void AddMenuScreen::_renderRecipe()
{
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
        connect(remove, &QToolButton::clicked, this, [this, i] {
            if (i < _recipe.size()) _recipe.erase(_recipe.begin() + static_cast<std::ptrdiff_t>(i));
            _renderRecipe();
        });
        layout->addWidget(remove);
        _recipeLines->addWidget(row);
    }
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
    if (!_recipesPending && _droppedRecipeLines > 0) {
        note += (note.isEmpty() ? QString() : QStringLiteral(" "))
              + QStringLiteral("%1 bahan resep tidak ditemukan lagi dan tidak ikut disimpan.").arg(_droppedRecipeLines);
        if (!_recipeError) colour = Theme::warning;
    }
    _recipeNote->setText(note);
    Theme::setTextColor(_recipeNote, colour);
    _recipeNote->setVisible(!note.isEmpty());
    _retryRecipes->setVisible(_recipeError.has_value() && !_recipesPending);
    _renderEstimate();
}

void AddMenuScreen::_renderEstimate()
{
    _estimate->setText(QStringLiteral("Rp ") + formatNumber(hppPerServing()));
}

void AddMenuScreen::_renderStock()
{
    if (!_trackSwitch) return;
    _trackLine->setText(_trackStock ? QStringLiteral("Stok menu ini akan dipantau")
                                    : QStringLiteral("Stok menu ini tidak dipantau"));
    Theme::setTextColor(_trackLine, _trackStock ? Theme::primary : Theme::onSurfaceVariant);
    _stockDetails->setVisible(_trackStock);
    _availableLine->setText(_available ? QStringLiteral("Menu bisa dipesan") : QStringLiteral("Menu tampil \"Stok Habis\""));
    Theme::setTextColor(_availableLine, _available ? Theme::primary : Theme::error);
}

void AddMenuScreen::_updateSaveState()
{
    // Until the stored recipe has arrived, a save or a pricing switch would act on part of it.
    const bool ready = !_loading && !_recipesPending;
    _saveButton->setEnabled(ready && !_saving.isBusy());
    _pricing->setEnabled(ready && !_saving.isBusy());
    _addRecipeLine->setEnabled(!_recipesPending);
}

void AddMenuScreen::_showFieldErrors(const std::map<MenuField, QString>& errors)
{
    const std::pair<MenuField, FormField*> fields[] = {
        {MenuField::Name, _name},           {MenuField::BuyPrice, _buyPrice},
        {MenuField::SellPrice, _sellPrice}, {MenuField::Servings, _servings},
        {MenuField::SellPricePerServing, _sellPerServing}, {MenuField::StockAmount, _stockAmount},
        {MenuField::LowStockAlert, _lowStockAlert}};
    for (const auto& [key, field] : fields) {
        if (!field) continue;
        const auto found = errors.find(key);
        field->setError(found == errors.end() ? std::nullopt : std::optional(found->second));
    }
}

MenuFormSnapshot AddMenuScreen::_snapshot() const
{
    MenuFormSnapshot form;
    form.id = _item ? _item->id : std::nullopt;
    if (!form.id) form.id = _memory->createdId;
    form.userId = _userId;
    form.name = _name->text();
    form.category = _category->currentText();
    form.priceMethod = _priceMethod;
    form.buyPrice = _buyPrice->text();
    form.sellPrice = _sellPrice->text();
    form.servings = _servings->text();
    form.sellPricePerServing = _sellPerServing->text();
    form.recipe = _recipe;
    form.photo = _photo;
    form.stockEnabled = _stockEnabled;
    form.trackStock = _trackStock;
    form.available = _available;
    form.filledStock = _filledStock;
    if (_stockEnabled) {
        form.stockText = _stockAmount->text();
        form.lowStockAlertText = _lowStockAlert->text();
    } else if (_item) {
        form.stockText = QString::number(_item->stock);
        form.lowStockAlertText = QString::number(_item->lowStockAlert);
    }
    return form;
}

void AddMenuScreen::onBackPressed()
{
    if (!_saving.isBusy()) Page::onBackPressed();
}

// ---- Dialogs and the photo --------------------------------------------------------------------

QCoro::Task<> AddMenuScreen::_showModifierDialog()
{
    if (_modifiers.empty()) {
        SnackBar::show(this, QStringLiteral("Belum ada variant dibuat."));
        co_return;
    }
    QPointer self(this);
    auto working = std::make_shared<std::vector<int>>(_linkedIds);
    QPointer<AppDialog> dialog = new AppDialog(this, QStringLiteral("Pilih Variant"));
    dialog->setObjectName(QStringLiteral("modifierPickDialog"));
    dialog->setMinimumWidth(360);
    auto* list = new QVBoxLayout(dialog->content());
    list->setContentsMargins(0, 0, 0, 0);
    for (const Json& modifier : _modifiers) {
        const Json* idValue = fieldValue(modifier, "id");
        std::optional<int> id;
        try {
            if (idValue) id = readParsedInt(*idValue, "id");
        } catch (const std::exception&) {
        }
        if (!id) continue;
        const Json* name = fieldValue(modifier, "name");
        const Json* price = fieldValue(modifier, "price");
        std::optional<double> amount;
        if (price && price->is_number()) amount = price->get<double>();
        auto* row = new QCheckBox((name ? valueText(*name) : QString()) + QStringLiteral("\n+ Rp ") + formatNumber(amount),
                                  dialog->content());
        row->setObjectName(QStringLiteral("modifierPick"));
        row->setProperty("modifierId", *id);
        row->setChecked(std::find(working->begin(), working->end(), *id) != working->end());
        connect(row, &QCheckBox::toggled, dialog, [working, id = *id](bool on) {
            std::erase(*working, id);
            if (on) working->push_back(id);
        });
        list->addWidget(row);
    }
    dialog->addAction(QStringLiteral("Batal"), QDialog::Rejected)->setObjectName(QStringLiteral("modifierPickCancel"));
    dialog->addAction(QStringLiteral("Simpan"), QDialog::Accepted, true)->setObjectName(QStringLiteral("modifierPickSave"));
    const int result = co_await showDialog(dialog);
    if (dialog) dialog->deleteLater();
    if (!::isMounted(self) || result != QDialog::Accepted) co_return;
    _linkedIds = *working;
    _renderModifiers();
}

QCoro::Task<> AddMenuScreen::_addIngredient()
{
    if (_ingredients.empty()) {
        SnackBar::show(this, QStringLiteral("Belum ada bahan baku."));
        co_return;
    }
    QPointer self(this);
    QPointer<AppDialog> dialog = new AppDialog(this, QStringLiteral("Tambah Resep Bahan"));
    dialog->setObjectName(QStringLiteral("recipeLineDialog"));
    dialog->setMinimumWidth(380);
    auto* layout = new QVBoxLayout(dialog->content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* choice = new QComboBox(dialog->content());
    choice->setObjectName(QStringLiteral("recipeIngredient"));
    choice->setPlaceholderText(QStringLiteral("Pilih Bahan"));
    for (const Ingredient& ingredient : _ingredients) choice->addItem(ingredientOptionText(ingredient));
    choice->setCurrentIndex(-1);
    layout->addWidget(choice);
    auto* quantity = new FormField(QStringLiteral("Jumlah"), dialog->content());
    quantity->setObjectName(QStringLiteral("recipeQuantity"));
    quantity->setNumeric();
    layout->addWidget(quantity);
    dialog->addAction(QStringLiteral("Batal"), QDialog::Rejected)->setObjectName(QStringLiteral("recipeLineCancel"));
    QPushButton* add = dialog->addAction(QStringLiteral("Tambah"), -1, true);
    add->setObjectName(QStringLiteral("recipeLineAdd"));
    auto chosen = std::make_shared<std::optional<RecipeIngredient>>();
    connect(add, &QPushButton::clicked, dialog, [this, dialog, choice, quantity, chosen] {
        const int index = choice->currentIndex();
        if (index < 0 || quantity->text().isEmpty()) return;
        const auto amount = parseNumber(quantity->text());
        if (!amount) {
            quantity->setError(QStringLiteral("Harus berupa angka"));
            return;
        }
        *chosen = RecipeIngredient{_ingredients[static_cast<std::size_t>(index)], *amount};
        dialog->accept();
    });
    const int result = co_await showDialog(dialog);
    if (dialog) dialog->deleteLater();
    if (!::isMounted(self) || result != QDialog::Accepted || !*chosen) co_return;
    _recipe.push_back(**chosen);
    _renderRecipe();
}

QCoro::Task<> AddMenuScreen::_pickImage()
{
    QPointer self(this);
    auto* sheet = new BottomSheet(this, QStringLiteral("Pilih Sumber Foto"));
    sheet->setObjectName(QStringLiteral("photoSourceSheet"));
    auto* layout = new QVBoxLayout(sheet->content());
    layout->setSpacing(8);
    QPointer<BottomSheet> guard(sheet);
    auto* camera = new SourceRow(QStringLiteral("photo_camera"), QStringLiteral("Kamera"), QStringLiteral("Ambil foto langsung"),
                                 [guard] { if (guard) guard->close(static_cast<int>(ImageSource::Camera)); }, sheet->content());
    camera->setObjectName(QStringLiteral("photoSourceCamera"));
    auto* gallery = new SourceRow(QStringLiteral("photo_library"), QStringLiteral("Galeri"), QStringLiteral("Pilih dari galeri foto"),
                                  [guard] { if (guard) guard->close(static_cast<int>(ImageSource::Gallery)); }, sheet->content());
    gallery->setObjectName(QStringLiteral("photoSourceGallery"));
    layout->addWidget(camera);
    layout->addWidget(gallery);
    const QVariant source = co_await sheet->open();
    if (!::isMounted(self) || !source.isValid()) co_return;
    try {
        const auto picked = co_await pickImageFile(this, static_cast<ImageSource>(source.toInt()));
        if (!::isMounted(self) || !picked) co_return;
        setPickedPhoto(*picked);
    } catch (const std::exception& e) {
        if (::isMounted(self)) SnackBar::error(this, errorText(e));
    }
}

void AddMenuScreen::setPickedPhoto(const QString& path)
{
    _photo = path;
    _photoView->setPhoto(_photo);
}

// ---- Save -------------------------------------------------------------------------------------

QCoro::Task<> AddMenuScreen::_saveMenu()
{
    auto busy = _saving.tryStart();
    if (!busy || _loading || _recipesPending) co_return;
    MenuFormSnapshot form = _snapshot();
    const bool isRecipe = form.priceMethod == recipeMethod;
    if (isRecipe && _recipeError) {
        SnackBar::error(this, QStringLiteral("Resep menu ini gagal dimuat. Muat ulang resep sebelum menyimpan."));
        co_return;
    }
    const MenuSaveBuild check = buildMenuItemForSave(form, std::nullopt, QDateTime::currentDateTime());
    _showFieldErrors(check.errors);
    if (!check.errors.empty()) co_return;
    _progressLine->hide();

    // From here on the save works on its copies: it finishes its requests even if the page closes.
    QPointer self(this);
    const auto memory = _memory;
    const int userId = _userId;
    const std::vector<int> linkIds = _linkedIds;
    MenuSaveProgress progress;
    progress.isRecipe = isRecipe;
    progress.linksSkipped = _linksError.has_value();
    progress.recipeLinesTotal = isRecipe ? static_cast<int>(form.recipe.size()) : 0;
    progress.linksTotal = static_cast<int>(linkIds.size());
    try {
        if (form.photo && !isRemoteImageAddress(*form.photo)) {
            const QString picked = *form.photo;
            if (memory->uploadedFrom == picked) {
                form.photo = memory->uploadedAddress;
            } else if (isPickedImageFile(picked)) {
                const QByteArray bytes = readPickedImageForUpload(picked);
                const QString address = co_await ApiService::uploadMenuImage(QString::fromLatin1(bytes.toBase64()), userId);
                memory->uploadedFrom = picked;
                memory->uploadedAddress = address;
                form.photo = address;
            }
            // Any other path (stored by an older client) is never opened and goes back unchanged.
        }
        progress.photoUploaded = !memory->uploadedAddress.isEmpty();

        std::optional<StoredStock> stored;
        if (form.id) {
            // The protocol has no one-item read: the account's list gives this item's stock now.
            const std::vector<MenuItem> items = co_await ApiService::getMenuItemsByUserId(userId);
            const auto found = std::find_if(items.begin(), items.end(), [&](const MenuItem& m) { return m.id == form.id; });
            if (found == items.end()) throw std::runtime_error("Menu tidak ditemukan");
            stored = StoredStock{found->trackStock, found->stock, found->lowStockAlert, found->isAvailable};
        }
        const MenuSaveBuild build = buildMenuItemForSave(form, stored, QDateTime::currentDateTime());
        if (!build.item) throw std::runtime_error("Formulir berubah saat menyimpan");
        int id = 0;
        if (!form.id) {
            const MenuItem created = co_await ApiService::createMenuItem(*build.item);
            if (!created.id) throw FormatError("the stored item has no id");
            memory->createdId = created.id;
            id = *created.id;
            progress.itemStored = true;
            progress.oldRecipeCleared = true;
        } else {
            id = *form.id;
            if (build.stockAdjustment)
                co_await ApiService::updateStock(*build.stockAdjustment, id, QStringLiteral("adjustment"), userId,
                                                 QStringLiteral("Set manual via edit menu"));
            co_await ApiService::updateMenuItem(*build.item);
            progress.itemStored = true;
            co_await ApiService::deleteRecipesByMenuId(id);
            progress.oldRecipeCleared = true;
        }
        if (isRecipe) {
            for (const RecipeIngredient& line : form.recipe) {
                Recipe recipe;
                recipe.menuItemId = id;
                recipe.ingredientId = line.ingredient.id.value_or(0);
                recipe.quantity = line.quantity;
                co_await ApiService::createRecipe(recipe);
                ++progress.recipeLinesStored;
            }
        }
        if (!progress.linksSkipped) {
            co_await ApiService::deleteMenuModifiers(id);
            progress.linksCleared = true;
            for (int modifierId : linkIds) {
                co_await ApiService::addModifierToMenu(id, modifierId);
                ++progress.linksStored;
            }
        }
    } catch (const std::exception& e) {
        qWarning().noquote() << "Simpan menu gagal:" << e.what();
        if (!::isMounted(self)) co_return;
        SnackBar::error(this, QStringLiteral("Error: ") + errorText(e));
        _progressLine->setText(saveProgressText(progress));
        _progressLine->show();
        co_return;
    }
    if (::isMounted(self)) close(true);
}
