#pragma once

// The menu item editor: photo, name, category, linked modifiers, direct or recipe pricing with the
// cost of goods per serving, and the item's stock settings. Opened from the menu item list for a
// new item or one of its items; closes with true after a save.

#include "models/menu_item.h"
#include "screens/catalog/add_menu_rules.h"
#include "screens/catalog/menu_save_chain.h"
#include "utils/json.h"
#include "widgets/async_guard.h"
#include "widgets/page_stack.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <vector>

class BusyButton;
class FormField;
class PhotoView;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class StateStack;
class ToggleSwitch;

class AddMenuScreen : public Page {
    Q_OBJECT
public:
    AddMenuScreen(int userId, std::optional<MenuItem> item, bool stockEnabled, QWidget* parent = nullptr);

    bool isLoading() const { return _loading; }
    // The stored recipe lines are still on their way: save and the pricing drop-down wait.
    bool isRecipeLoading() const { return _recipesPending; }
    bool isSaving() const { return _saving.isBusy(); }
    QString priceMethod() const { return _priceMethod; }
    QString selectedCategory() const;
    QStringList categoryOptions() const;
    const std::vector<RecipeIngredient>& recipeLines() const { return _recipe; }
    const std::vector<int>& linkedModifierIds() const { return _linkedIds; }
    std::optional<QString> photo() const { return _photo; }
    double hppPerServing() const;

    // The photo the picker gave back (the sheet's end; tests stand in for the file dialog here).
    void setPickedPhoto(const QString& path);

protected:
    // The back button waits while a save runs: the save finishes its requests either way.
    void onBackPressed() override;

private:
    // The tests drive these steps (tests/support/test_access.h).
    template <typename>
    friend struct TestAccess;

    QCoro::Task<> _loadDependencies();
    QCoro::Task<> _loadRecipes();
    QCoro::Task<> _showModifierDialog();
    QCoro::Task<> _pickImage();
    QCoro::Task<> _addIngredient();
    QCoro::Task<> _saveMenu();

    QWidget* _buildForm();
    QWidget* _buildModifierBox();
    QWidget* _buildRecipeBox();
    QWidget* _buildStockBox();
    void _setPriceMethod(const QString& method);
    void _renderModifiers();
    void _renderRecipe();
    void _renderStock();
    void _renderEstimate();
    void _updateSaveState();
    void _showFieldErrors(const std::map<MenuField, QString>& errors);
    MenuFormSnapshot _snapshot() const;

    int _userId;
    std::optional<MenuItem> _item;
    bool _stockEnabled;

    bool _loading = true;
    bool _recipesPending = false;
    std::optional<QString> _recipeError;
    int _droppedRecipeLines = 0;
    std::optional<QString> _linksError;

    QString _priceMethod = QStringLiteral("direct");
    std::vector<Ingredient> _ingredients;
    bool _ingredientsLoaded = false; // the recipe load reads the list again when the first read failed
    std::vector<RecipeIngredient> _recipe;
    std::vector<Json> _modifiers;
    std::vector<int> _linkedIds;
    std::optional<QString> _photo;
    bool _trackStock = false;
    bool _available = true;
    int _filledStock = 0;

    std::shared_ptr<MenuSaveMemory> _memory = std::make_shared<MenuSaveMemory>();
    SingleFlight _saving;
    LoadGeneration _recipeLoads;

    StateStack* _views = nullptr;
    PhotoView* _photoView = nullptr;
    FormField* _name = nullptr;
    QComboBox* _category = nullptr;
    QPushButton* _pickModifiers = nullptr;
    QWidget* _modifierChips = nullptr;
    QLabel* _modifierNote = nullptr;
    QComboBox* _pricing = nullptr;
    QWidget* _directGroup = nullptr;
    QWidget* _recipeGroup = nullptr;
    FormField* _buyPrice = nullptr;
    FormField* _sellPrice = nullptr;
    QVBoxLayout* _recipeLines = nullptr;
    QLabel* _recipeNote = nullptr;
    QPushButton* _retryRecipes = nullptr;
    QPushButton* _addRecipeLine = nullptr;
    FormField* _servings = nullptr;
    QLabel* _estimate = nullptr;
    FormField* _sellPerServing = nullptr;
    ToggleSwitch* _trackSwitch = nullptr;
    QLabel* _trackLine = nullptr;
    QWidget* _stockDetails = nullptr;
    FormField* _stockAmount = nullptr;
    FormField* _lowStockAlert = nullptr;
    ToggleSwitch* _availableSwitch = nullptr;
    QLabel* _availableLine = nullptr;
    QLabel* _progressLine = nullptr;
    BusyButton* _saveButton = nullptr;
};
