/*
 * Runs one save of the menu item editor as a chain of awaited back-end calls: photo upload, fresh
 * stock read, stock adjustment, create or update, recipe rows, then modifier links. Each step
 * records in `MenuSaveProgress` how far it got, so a failure part-way still reports what was
 * stored. Any `std::exception` stops the chain and becomes the outcome's error text instead of
 * leaving the coroutine. `MenuSaveMemory` is written as steps succeed, so the next attempt can
 * reuse the upload and the created id.
 */
#include "screens/catalog/menu_save_chain.h"

#include "services/api_service.h"
#include "utils/image_paths.h"
#include "widgets/image_picker.h"

#include <QDebug>

#include <algorithm>

namespace {

// The photo as the item stores it: a picked file is uploaded once, an address goes back unchanged.
QCoro::Task<std::optional<QString>> storedPhoto(std::optional<QString> photo, int userId,
                                                std::shared_ptr<MenuSaveMemory> memory)
{
    // No photo, or one that is already a remote address, needs no upload and goes back as it came.
    if (!photo || isRemoteImageAddress(*photo)) co_return photo;
    const QString picked = *photo;
    // A retry with the same picked path reuses the earlier upload's address. A different file
    // picked between attempts fails this test and is uploaded anew.
    if (memory->uploadedFrom == picked) co_return memory->uploadedAddress;
    // Any other path (stored by an older client) is never opened and goes back unchanged.
    if (!isPickedImageFile(picked)) co_return photo;
    // The file goes up as base64 text. The memory is written only after the upload answers, so a
    // failed upload leaves the previous pair as it was.
    const QByteArray bytes = readPickedImageForUpload(picked);
    const QString address = co_await ApiService::uploadMenuImage(QString::fromLatin1(bytes.toBase64()), userId);
    memory->uploadedFrom = picked;
    memory->uploadedAddress = address;
    co_return address;
}

// The item's stock fields as stored now: the protocol has no one-item read, so the account's list.
QCoro::Task<StoredStock> freshStock(int userId, int id)
{
    const std::vector<MenuItem> items = co_await ApiService::getMenuItemsByUserId(userId);
    const auto found = std::find_if(items.begin(), items.end(), [&](const MenuItem& m) { return m.id == id; });
    // The item can be missing from the list, for example when it was deleted elsewhere. The throw
    // ends the chain, and runMenuSave's catch turns it into the outcome's error.
    if (found == items.end()) throw std::runtime_error("Menu tidak ditemukan");
    co_return StoredStock{found->trackStock, found->stock, found->lowStockAlert, found->isAvailable};
}

} // namespace

QCoro::Task<MenuSaveOutcome> runMenuSave(MenuSaveRequest request, std::shared_ptr<MenuSaveMemory> memory)
{
    MenuFormSnapshot& form = request.form;
    const int userId = form.userId;
    // "direct" also owns the recipe: an update deletes its stored rows but adds none. Other price
    // methods leave the rows untouched.
    const bool isRecipe = form.priceMethod == PriceMethod::recipe;
    const bool ownsRecipe = isRecipe || form.priceMethod == PriceMethod::direct;
    MenuSaveOutcome outcome;
    MenuSaveProgress& progress = outcome.progress;
    progress.isRecipe = isRecipe;
    // Totals are set before the first call, so an outcome that stopped early can be compared
    // against them.
    progress.linksSkipped = !request.linksKnown;
    progress.recipeLinesTotal = isRecipe ? static_cast<int>(form.recipe.size()) : 0;
    progress.linksTotal = static_cast<int>(request.linkIds.size());
    try {
        form.photo = co_await storedPhoto(form.photo, userId, memory);
        // True whenever the memory holds an address, including one uploaded by an earlier attempt.
        progress.photoUploaded = !memory->uploadedAddress.isEmpty();

        std::optional<StoredStock> stored;
        // Only an existing item has stored stock to read; for a new one `stored` stays empty.
        if (form.id) stored = co_await freshStock(userId, *form.id);
        const MenuSaveBuild build = buildMenuItemForSave(form, stored, QDateTime::currentDateTime());
        // No item built means the save cannot go on; the throw reaches the catch below like any
        // other failure.
        if (!build.item) throw std::runtime_error("Formulir berubah saat menyimpan");
        int id = 0;
        if (!form.id) {
            const MenuItem created = co_await ApiService::createMenuItem(*build.item);
            // Recipe rows and modifier links both need the new id, so a created item without one
            // cannot be continued.
            if (!created.id) throw FormatError("the stored item has no id");
            // Recorded straight after the create, so a later failure in the recipe or links still
            // leaves the id for the retry.
            memory->createdId = created.id;
            id = *created.id;
            progress.itemStored = true;
            // A new item has no old recipe, so the clearing step counts as done.
            progress.oldRecipeCleared = true;
        } else {
            id = *form.id;
            // Reached from the fresh read: a retry after a stored adjustment adjusts nothing.
            if (build.stockAdjustment)
                co_await ApiService::updateStock(*build.stockAdjustment, id, QStringLiteral("adjustment"), userId,
                                                 QStringLiteral("Set manual via edit menu"));
            co_await ApiService::updateMenuItem(*build.item);
            progress.itemStored = true;
            // Progress marks the recipe as cleared even when no delete was sent, because nothing
            // needed clearing.
            if (ownsRecipe) co_await ApiService::deleteRecipesByMenuId(id);
            progress.oldRecipeCleared = true;
        }
        if (isRecipe) {
            for (const RecipeIngredient& line : form.recipe) {
                Recipe recipe;
                recipe.menuItemId = id;
                // An ingredient without an id is sent as 0.
                recipe.ingredientId = line.ingredient.id.value_or(0);
                recipe.quantity = line.quantity;
                // One create per line, in form order. `recipeLinesStored` tells a half-finished
                // outcome how many of `recipeLinesTotal` went through.
                co_await ApiService::createRecipe(recipe);
                ++progress.recipeLinesStored;
            }
        }
        // Links are replaced wholesale: all stored ones are deleted, then each id is added. When
        // the stored links could not be read, none of this runs and `linksSkipped` says so.
        if (request.linksKnown) {
            co_await ApiService::deleteMenuModifiers(id);
            progress.linksCleared = true;
            for (int modifierId : request.linkIds) {
                co_await ApiService::addModifierToMenu(id, modifierId);
                ++progress.linksStored;
            }
        }
    } catch (const std::exception& e) {
        // The failure is logged, and its text goes back with `saved` still false and the progress
        // as far as it got.
        qWarning().noquote() << "Simpan menu gagal:" << e.what();
        outcome.error = errorText(e);
        co_return outcome;
    }
    // Reached only when every step above finished without throwing.
    outcome.saved = true;
    co_return outcome;
}
