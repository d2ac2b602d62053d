// The menu item save against the local back end behind a fault proxy, without a window: an update
// stopped at any step is finished by the next save without adjusting the stock twice, and a price
// method the editor does not offer keeps the stored recipe.
#include "screens/catalog/menu_save_chain.h"

#include "services/api_config.h"
#include "services/api_service.h"
#include "support/await.h"
#include "support/fault_proxy.h"
#include "support/local_backend.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using test::FaultProxy;
using test::RawRequest;

constexpr int kUserId = 5;

class MenuSaveChainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets a new local back end with the fault proxy in front of it. The API is then
        // pointed at the proxy, so every request in the test passes through it and can be failed
        // with failWhere.
        backend = std::make_unique<test::LocalBackend>();
        proxy = std::make_unique<FaultProxy>(backend->baseAddress());
        setApiBaseAddress(proxy->baseAddress());
    }
    // Clears the address set in SetUp, so the API does not keep pointing at this test's proxy
    // after the proxy is destroyed.
    void TearDown() override { setApiBaseAddress(QString()); }

    // Creates the item through the API with stock 10 and tracking on. No fault is set yet, so the
    // request goes through. The returned record's id is used by the form and the queries that
    // follow.
    MenuItem storeItem(const QString& priceMethod)
    {
        MenuItem item;
        item.userId = kUserId;
        item.name = QStringLiteral("Es Jeruk");
        item.category = QStringLiteral("Minuman");
        item.priceMethod = priceMethod;
        item.buyPrice = 3000;
        item.sellPrice = 8000;
        item.trackStock = true;
        item.stock = 10;
        item.lowStockAlert = 3;
        return test::await(ApiService::createMenuItem(item));
    }

    // The editor's form for `item` with the stock typed as 15 (it was filled with 10).
    MenuSaveRequest update(const MenuItem& item, const QString& priceMethod) const
    {
        MenuSaveRequest request;
        MenuFormSnapshot& form = request.form;
        form.id = item.id;
        form.userId = kUserId;
        form.name = item.name;
        form.category = item.category;
        form.priceMethod = priceMethod;
        form.buyPrice = QStringLiteral("3000");
        // This differs from the stored 8000, so the retry's write shows up afterwards as 9000.
        form.sellPrice = QStringLiteral("9000");
        form.stockEnabled = true;
        form.trackStock = true;
        form.stockText = QStringLiteral("15");
        form.lowStockAlertText = QStringLiteral("3");
        // The form says 10 was filled and 15 was typed. The tests expect a stored stock of 15,
        // reached by a single adjustment.
        form.filledStock = 10;
        return request;
    }

    // Every run in a test gets the same fixture-owned memory object. Whatever a failed run leaves
    // in it is therefore seen by the retry that follows.
    MenuSaveOutcome run(MenuSaveRequest request) { return test::await(runMenuSave(std::move(request), memory)); }

    // Looks the item up in the user's whole listing. Returns a default MenuItem when the id is
    // absent.
    MenuItem stored(int id) const
    {
        for (const MenuItem& item : test::await(ApiService::getMenuItemsByUserId(kUserId)))
            if (item.id == id) return item;
        return {};
    }
    // Counts the history entries whose reason is adjustment. Through the default passed to
    // value(), an entry without a reason key counts as nothing.
    int adjustments(int id) const
    {
        int n = 0;
        for (const Json& log : test::await(ApiService::getStockHistory(id)))
            if (log.value("reason", std::string()) == "adjustment") ++n;
        return n;
    }

    std::unique_ptr<test::LocalBackend> backend;
    std::unique_ptr<FaultProxy> proxy;
    std::shared_ptr<MenuSaveMemory> memory = std::make_shared<MenuSaveMemory>();
};

// One point of failure. The proxy fails requests with this method whose path contains `path`,
// using the given fault.
struct StepCase {
    const char* name;
    const char* method;
    const char* path; // a part of the request's path
    FaultProxy::Fault fault;
    bool itemStored; // what the progress line reports
};

class UpdateStep : public MenuSaveChainTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(UpdateStep, FailsThereAndTheRetryFinishesWithOneAdjustment)
{
    const StepCase c = GetParam();
    const MenuItem item = storeItem(PriceMethod::direct);
    // Matching is on method plus a path substring. For example, "/menu_items/" with its trailing
    // slash singles out the PUT of one item, while the fresh read is a GET on "/menu_items".
    proxy->failWhere([c](const RawRequest& r) { return r.method == c.method && r.path.contains(c.path); }, c.fault);
    const MenuSaveOutcome failed = run(update(item, PriceMethod::direct));
    // The failed run must report an error and whether the item write had completed. Only the
    // RecipeDelete case expects itemStored to be true.
    EXPECT_FALSE(failed.saved);
    EXPECT_FALSE(failed.error.isEmpty());
    EXPECT_EQ(failed.progress.itemStored, c.itemStored);

    // With the faults cleared, the same form is saved again. In AdjustmentAnswerLost the first
    // adjustment already reached the back end, so the stock is 15 before the retry starts. The
    // expected single adjustment shows the retry added nothing.
    proxy->reset();
    const MenuSaveOutcome retried = run(update(item, PriceMethod::direct));
    ASSERT_TRUE(retried.saved) << retried.error.toStdString();
    const MenuItem after = stored(*item.id);
    EXPECT_EQ(after.stock, 15);
    EXPECT_EQ(after.sellPrice, 9000);
    EXPECT_EQ(adjustments(*item.id), 1) << "the retry reads the adjusted stock and adjusts nothing";
}

// The last argument names each instantiation after its case, for example
// Steps/UpdateStep.FailsThereAndTheRetryFinishesWithOneAdjustment/Put.
INSTANTIATE_TEST_SUITE_P(
    Steps, UpdateStep,
    ::testing::Values(StepCase{"FreshRead", "GET", "/menu_items", FaultProxy::Fault::Refuse, false},
                      StepCase{"Adjustment", "POST", "/stock/update", FaultProxy::Fault::Refuse, false},
                      StepCase{"AdjustmentAnswerLost", "POST", "/stock/update", FaultProxy::Fault::DropReply, false},
                      StepCase{"Put", "PUT", "/menu_items/", FaultProxy::Fault::Refuse, false},
                      StepCase{"RecipeDelete", "DELETE", "/recipes", FaultProxy::Fault::Refuse, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MenuSaveChainTest, AMethodTheEditorDoesNotOfferKeepsItsRecipeUntilTheUserPicksOne)
{
    Ingredient sugar;
    sugar.userId = kUserId;
    sugar.name = QStringLiteral("Gula");
    sugar.price = 15000;
    sugar.unit = QStringLiteral("kg");
    // The ingredient is created once and shared by both loop cases.
    sugar = test::await(ApiService::createIngredient(sugar));
    struct Case {
        const char* method;
        std::size_t linesAfter;
    };
    // Each case stores a new item with method manual and one 0.25 recipe line, then saves it with
    // the case's method. Keeping manual leaves the line (1); choosing direct removes it (0).
    for (const Case c : {Case{"manual", 1}, Case{"direct", 0}}) {
        const MenuItem item = storeItem(QStringLiteral("manual"));
        Recipe line;
        line.menuItemId = *item.id;
        line.ingredientId = *sugar.id;
        line.quantity = 0.25;
        test::await(ApiService::createRecipe(line));
        ASSERT_TRUE(run(update(item, QString::fromLatin1(c.method))).saved) << c.method;
        EXPECT_EQ(test::await(ApiService::getRecipesByMenuId(*item.id)).size(), c.linesAfter) << c.method;
        // The method sent is stored in both cases; only the recipe handling differs.
        EXPECT_EQ(stored(*item.id).priceMethod, QString::fromLatin1(c.method));
    }
}

} // namespace
