// AddMenuScreen: the modifier, recipe-line and photo dialogs.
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

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A row of the photo sheet: icon, title and a line; a click closes the sheet with `source`.
class SourceRow : public QFrame {
public:
    // The row owns the click callback it is given. In the photo sheet, each callback only closes
    // the sheet through a guarded pointer, so a click that arrives after the sheet is gone does
    // nothing.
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
        // The callback runs only for a left-button release that lands inside the row, after the
        // base handler. A press that is dragged off the row and released elsewhere picks nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) _onClick();
    }

private:
    std::function<void()> _onClick;
};

} // namespace

// Lets the user tick the modifiers linked to the item. The ticks edit a shared copy of _linkedIds,
// and only Save writes that copy back and re-renders. Cancel, or a page closed while the dialog is
// open, leaves _linkedIds as it was.
QCoro::Task<> AddMenuScreen::_showModifierDialog()
{
    if (_modifiers.empty()) {
        SnackBar::show(this, QStringLiteral("Belum ada variant dibuat."));
        co_return;
    }
    // The page can be closed while the dialog awaits, so members are touched after the await only
    // while isMounted(self) holds.
    QPointer self(this);
    // The copy is shared because each checkbox's toggled lambda holds it too; the coroutine reads
    // the same vector once the dialog returns.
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
        // A modifier with no id, or one whose id does not parse, is skipped. The exception from
        // readParsedInt is swallowed, so such a modifier simply cannot be picked.
        if (!id) continue;
        const Json* name = fieldValue(modifier, "name");
        const Json* price = fieldValue(modifier, "price");
        std::optional<double> amount;
        // Only a numeric price counts. A string or missing price leaves the amount empty for
        // formatNumber.
        if (price && price->is_number()) amount = price->get<double>();
        auto* row = new QCheckBox((name ? valueText(*name) : QString()) + QStringLiteral("\n+ Rp ")
                                      + formatNumber(amount),
                                  dialog->content());
        row->setObjectName(QStringLiteral("modifierPick"));
        row->setProperty("modifierId", *id);
        // A modifier already linked starts ticked.
        row->setChecked(std::find(working->begin(), working->end(), *id) != working->end());
        connect(row, &QCheckBox::toggled, dialog, [working, id = *id](bool on) {
            // Erasing before appending keeps each id at most once, and a re-ticked id moves to the
            // end. For example, with {3, 7}, unticking 3 gives {7}, and ticking it again gives {7,
            // 3}.
            std::erase(*working, id);
            if (on) working->push_back(id);
        });
        list->addWidget(row);
    }
    dialog->addAction(QStringLiteral("Batal"), QDialog::Rejected)->setObjectName(QStringLiteral("modifierPickCancel"));
    dialog->addAction(QStringLiteral("Simpan"), QDialog::Accepted, true)
        ->setObjectName(QStringLiteral("modifierPickSave"));
    const int result = co_await showDialog(dialog);
    // The dialog is parented to the page, so the pointer may already be null when the page was
    // destroyed meanwhile.
    if (dialog) dialog->deleteLater();
    if (!::isMounted(self) || result != QDialog::Accepted) co_return;
    _linkedIds = *working;
    _renderModifiers();
}

// Adds one recipe line through a dialog: an ingredient drop-down and a numeric quantity. The line
// is appended only on a valid Add, and only while the page is still mounted.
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
    // The drop-down lists _ingredients in order, so a drop-down index is also an index into
    // _ingredients when the line is built.
    for (const Ingredient& ingredient : _ingredients) choice->addItem(ingredientOptionText(ingredient));
    // Nothing is preselected, so the placeholder shows and Add stays inert until an ingredient is
    // picked.
    choice->setCurrentIndex(-1);
    layout->addWidget(choice);
    auto* quantity = new FormField(QStringLiteral("Jumlah"), dialog->content());
    quantity->setObjectName(QStringLiteral("recipeQuantity"));
    quantity->setNumeric();
    layout->addWidget(quantity);
    dialog->addAction(QStringLiteral("Batal"), QDialog::Rejected)->setObjectName(QStringLiteral("recipeLineCancel"));
    // Unlike Cancel, Add is given -1 instead of QDialog::Accepted. The clicked handler below
    // validates the input and accepts the dialog itself.
    QPushButton* add = dialog->addAction(QStringLiteral("Tambah"), -1, true);
    add->setObjectName(QStringLiteral("recipeLineAdd"));
    auto chosen = std::make_shared<std::optional<RecipeIngredient>>();
    connect(add, &QPushButton::clicked, dialog, [this, dialog, choice, quantity, chosen] {
        const int index = choice->currentIndex();
        // With no ingredient chosen or an empty quantity, the click does nothing and shows no
        // error.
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
    // The same ingredient can be added twice; it then forms two lines and counts twice in the
    // cost.
    _recipe.push_back(**chosen);
    _renderRecipe();
}

// Offers camera or gallery in a bottom sheet. The sheet's result carries the ImageSource as an
// int, and dismissing it gives an invalid QVariant, which ends here. The chosen source then goes
// to pickImageFile.
QCoro::Task<> AddMenuScreen::_pickImage()
{
    QPointer self(this);
    auto* sheet = new BottomSheet(this, QStringLiteral("Pilih Sumber Foto"));
    sheet->setObjectName(QStringLiteral("photoSourceSheet"));
    auto* layout = new QVBoxLayout(sheet->content());
    layout->setSpacing(8);
    QPointer<BottomSheet> guard(sheet);
    auto* camera = new SourceRow(
        QStringLiteral("photo_camera"), QStringLiteral("Kamera"), QStringLiteral("Ambil foto langsung"),
        [guard] {
            if (guard) guard->close(static_cast<int>(ImageSource::Camera));
        },
        sheet->content());
    camera->setObjectName(QStringLiteral("photoSourceCamera"));
    auto* gallery = new SourceRow(
        QStringLiteral("photo_library"), QStringLiteral("Galeri"), QStringLiteral("Pilih dari galeri foto"),
        [guard] {
            if (guard) guard->close(static_cast<int>(ImageSource::Gallery));
        },
        sheet->content());
    gallery->setObjectName(QStringLiteral("photoSourceGallery"));
    layout->addWidget(camera);
    layout->addWidget(gallery);
    const QVariant source = co_await sheet->open();
    if (!::isMounted(self) || !source.isValid()) co_return;
    try {
        // The picker may give no file, which is treated as a cancel, or it may throw. Its error is
        // shown only if the page still exists.
        const auto picked = co_await pickImageFile(this, static_cast<ImageSource>(source.toInt()));
        if (!::isMounted(self) || !picked) co_return;
        setPickedPhoto(*picked);
    } catch (const std::exception& e) {
        if (::isMounted(self)) SnackBar::error(this, errorText(e));
    }
}

void AddMenuScreen::setPickedPhoto(const QString& path)
{
    // The path is what _snapshot sends as the item's photo on the next save.
    _photo = path;
    _photoView->setPhoto(_photo);
}
