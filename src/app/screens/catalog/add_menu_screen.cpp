// AddMenuScreen: loading, the form's state and the save (the sections are in add_menu_sections.cpp,
// the dialogs in add_menu_dialogs.cpp, the save's requests in menu_save_chain.cpp).
#include "screens/catalog/add_menu_screen.h"
#include "widgets/state_stack.h"

#include "services/api_service.h"
#include "utils/format.h"
#include "widgets/form_field.h"
#include "widgets/photo_view.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/toggle_switch.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

// The title depends on whether an item is given. The form is built once and placed as the state
// stack's content, behind the loading state, until _loadDependencies finishes. Busy changes of the
// save refresh what can be clicked. The load is started, not awaited.
AddMenuScreen::AddMenuScreen(int userId, std::optional<MenuItem> item, bool stockEnabled, QWidget* parent)
    : Page(item ? QStringLiteral("Edit Menu") : QStringLiteral("Tambah Menu"), parent), _userId(userId),
      _item(std::move(item)), _stockEnabled(stockEnabled)
{
    setObjectName(QStringLiteral("addMenuScreen"));
    auto* layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    _views = new StateStack(body(), QStringLiteral("menuEditorLoading"));
    _views->setPage(StateStack::State::Content, _buildForm());
    layout->addWidget(_views);
    _saving.attach(_saveButton);
    _saving.onBusyChanged(this, [this](bool) { _updateSaveState(); });
    _loadDependencies();
}

// ---- Loading ----------------------------------------------------------------------------------

QCoro::Task<> AddMenuScreen::_loadDependencies()
{
    // Categories, ingredients and modifiers are read in that order. A failure stops the later
    // reads, keeps what already arrived, and is reported only after the form is filled.
    QPointer self(this);
    _loading = true;
    _views->showState(StateStack::State::Loading);
    std::optional<std::vector<Json>> categories;
    std::optional<QString> listError;
    try {
        categories = co_await ApiService::getCategories(_userId);
        if (!::isMounted(self)) co_return;
        _ingredients = co_await ApiService::getIngredientsByUserId(_userId);
        if (!::isMounted(self)) co_return;
        // This flag tells _loadRecipes whether it must read the ingredients itself.
        _ingredientsLoaded = true;
        _modifiers = co_await ApiService::getModifiers(_userId);
    } catch (const std::exception& e) {
        listError = errorText(e);
    }
    // The page is checked again because the catch path also runs after an await.
    if (!::isMounted(self)) co_return;

    QStringList names;
    if (categories)
        for (const Json& category : *categories) {
            const Json* name = fieldValue(category, "name");
            // A category without a name still adds an option, with empty text.
            names.append(name ? valueText(*name) : QString());
        }
    // If the categories failed to load, the list is empty, so the two defaults are offered.
    const CategoryChoice choice = categoryChoice(names, _item ? std::optional(_item->category) : std::nullopt);
    _category->clear();
    _category->addItems(choice.options);
    _category->setCurrentText(choice.selected);

    if (_item) {
        // The item's own fields are filled whatever the lists did, so a save never blanks them.
        _name->setText(_item->name);
        _photo = _item->imagePath;
        _photoView->setPhoto(_photo);
        _setPriceMethod(_item->priceMethod == PriceMethod::recipe ? PriceMethod::recipe : PriceMethod::direct);
        // A method the editor does not offer shows as direct but stays the item's own (and keeps
        // its recipe) until the user picks one.
        _priceMethod = _item->priceMethod;
        if (_item->priceMethod == PriceMethod::recipe) {
            // Only the item's own method's fields are filled; the other method's fields start
            // empty.
            if (_item->servings) _servings->setText(QString::number(*_item->servings));
            if (_item->sellPricePerServing) _sellPerServing->setText(formatQuantity(*_item->sellPricePerServing));
            // The recipe loads alongside the rest of this method. Its pending flag keeps save and
            // pricing disabled until the lines arrive.
            _loadRecipes();
        } else {
            if (_item->buyPrice) _buyPrice->setText(formatQuantity(*_item->buyPrice));
            if (_item->sellPrice) _sellPrice->setText(formatQuantity(*_item->sellPrice));
        }
        if (_item->id) {
            try {
                // Links are read only for a stored item. A failure records _linksError, so the
                // save request marks the links as not to be touched.
                _linkedIds = co_await ApiService::getModifierIdsByMenuIdChecked(*_item->id);
            } catch (const std::exception& e) {
                if (::isMounted(self)) _linksError = errorText(e);
            }
            if (!::isMounted(self)) co_return;
        }
        _trackStock = _item->trackStock;
        _available = _item->isAvailable;
        // The build compares the typed stock with this filled value to tell whether the user
        // changed it.
        _filledStock = _item->stock;
        // With the stock feature off, the stock widgets are left alone, and _snapshot takes the
        // item's values instead.
        if (_stockEnabled) {
            _trackSwitch->setChecked(_trackStock);
            _availableSwitch->setChecked(_available);
            _stockAmount->setText(QString::number(_item->stock));
            _lowStockAlert->setText(QString::number(_item->lowStockAlert));
        }
    }
    _loading = false;
    _views->showState(StateStack::State::Content);
    _renderModifiers();
    _renderRecipe();
    _renderStock();
    _updateSaveState();
    // The error shows after the content is visible, over a form that holds whatever did load.
    if (listError) SnackBar::error(this, *listError);
}

QCoro::Task<> AddMenuScreen::_loadRecipes()
{
    if (!_item || !_item->id) co_return;
    // Each call takes a new ticket, and a call that finishes after a newer one started returns
    // without touching the form or the pending flag. For example, with two reloads in flight, a
    // late first answer is dropped.
    const auto ticket = _recipeLoads.next();
    QPointer self(this);
    _recipesPending = true;
    _recipeError.reset();
    _recipe.clear();
    _droppedRecipeLines = 0;
    // Old lines are cleared and shown as gone before the fetch, and the save is disabled while
    // they load.
    _renderRecipe();
    _updateSaveState();
    std::vector<RecipeIngredient> lines;
    int dropped = 0;
    try {
        if (!_ingredientsLoaded) {
            // The lines are matched to the account's ingredients, read once rather than per line.
            std::vector<Ingredient> ingredients = co_await ApiService::getIngredientsByUserId(_userId);
            if (!::isMounted(self) || !_recipeLoads.isCurrent(ticket)) co_return;
            _ingredients = std::move(ingredients);
            _ingredientsLoaded = true;
        }
        const std::vector<Recipe> stored = co_await ApiService::getRecipesByMenuId(*_item->id);
        if (!::isMounted(self) || !_recipeLoads.isCurrent(ticket)) co_return;
        for (const Recipe& line : stored) {
            const auto ingredient = std::find_if(_ingredients.begin(), _ingredients.end(),
                                                 [&](const Ingredient& i) { return i.id == line.ingredientId; });
            if (ingredient != _ingredients.end()) lines.push_back({*ingredient, line.quantity});
            else ++dropped;
        }
    } catch (const std::exception& e) {
        // A failure from an outdated load is ignored just like its results.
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
    // The value is recomputed on each call from the current lines and servings text, so it always
    // matches what is typed.
    return calculateHppPerServing(calculateTotalHpp(_recipe), _servings->text());
}

void AddMenuScreen::_setPriceMethod(const QString& method)
{
    // Each method keeps what was typed for it, so switching away and back loses nothing; a save
    // sends only the chosen method's fields.
    _priceMethod = method;
    // This selects the pricing entry whose item data equals the method.
    _pricing->setCurrentIndex(_pricing->findData(method));
    _directGroup->setVisible(method == PriceMethod::direct);
    _recipeGroup->setVisible(method == PriceMethod::recipe);
    _renderRecipe();
}

void AddMenuScreen::_updateSaveState()
{
    // Until the stored recipe has arrived, a save or a pricing switch would act on part of it.
    const bool ready = !_loading && !_recipesPending;
    _saveButton->setEnabled(ready && !_saving.isBusy());
    _pricing->setEnabled(ready && !_saving.isBusy());
    // Adding recipe lines is blocked only while the recipe loads, not while the lists load or a
    // save runs.
    _addRecipeLine->setEnabled(!_recipesPending);
}

void AddMenuScreen::_showFieldErrors(const std::map<MenuField, QString>& errors)
{
    const std::pair<MenuField, FormField*> fields[] = {{MenuField::Name, _name},
                                                       {MenuField::BuyPrice, _buyPrice},
                                                       {MenuField::SellPrice, _sellPrice},
                                                       {MenuField::Servings, _servings},
                                                       {MenuField::SellPricePerServing, _sellPerServing},
                                                       {MenuField::StockAmount, _stockAmount},
                                                       {MenuField::LowStockAlert, _lowStockAlert}};
    for (const auto& [key, field] : fields) {
        // A field whose pointer is null is skipped.
        if (!field) continue;
        const auto found = errors.find(key);
        // A field without an entry has its error cleared, so errors from an earlier attempt
        // disappear.
        field->setError(found == errors.end() ? std::nullopt : std::optional(found->second));
    }
}

MenuFormSnapshot AddMenuScreen::_snapshot() const
{
    MenuFormSnapshot form;
    form.id = _item ? _item->id : std::nullopt;
    // If an earlier failed attempt created the item, its id makes a retry update that item instead
    // of creating a second one.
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
    // With the feature off, a stored item's own stock values are sent. A new item keeps the
    // snapshot's defaults, an empty amount and "5".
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
    // Back is ignored while a save runs.
    if (!_saving.isBusy()) Page::onBackPressed();
}

// ---- Save -------------------------------------------------------------------------------------

QCoro::Task<> AddMenuScreen::_saveMenu()
{
    auto busy = _saving.tryStart();
    // busy is empty when a save already runs, so a second click does nothing. A save is also
    // refused while loading.
    if (!busy || _loading || _recipesPending) co_return;
    // The third field is true only when the links were read, so a save never overwrites links it
    // could not see.
    MenuSaveRequest request{_snapshot(), _linkedIds, !_linksError.has_value()};
    if (request.form.priceMethod == PriceMethod::recipe && _recipeError) {
        SnackBar::error(this, QStringLiteral("Resep menu ini gagal dimuat. Muat ulang resep sebelum menyimpan."));
        co_return;
    }
    // This check passes no stored stock and only collects field errors. The errors are shown, or
    // cleared, before any request goes out.
    const MenuSaveBuild check = buildMenuItemForSave(request.form, std::nullopt, QDateTime::currentDateTime());
    _showFieldErrors(check.errors);
    if (!check.errors.empty()) co_return;
    _progressLine->hide();

    // The chain works on its copies: it finishes its requests even if the page closes.
    QPointer self(this);
    // _memory is shared with the chain and keeps what an attempt created, such as the new item's
    // id, across retries.
    const MenuSaveOutcome outcome = co_await runMenuSave(std::move(request), _memory);
    if (!::isMounted(self)) co_return;
    if (outcome.saved) {
        close(true);
        co_return;
    }
    SnackBar::error(this, outcome.error);
    // The line under the error says what was stored, and the user finishes by pressing Save again.
    _progressLine->setText(saveProgressText(outcome.progress));
    _progressLine->show();
}
