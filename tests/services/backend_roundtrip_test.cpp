// The application's own client against the local back end: every record kind written, read back
// and changed through ApiService over real HTTP.
#include "models/employee.h"
#include "models/role.h"
#include "services/api_config.h"
#include "services/api_service.h"
#include "support/await.h"
#include "support/local_backend.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <functional>

#include <memory>

namespace {

// Runs ApiService over real HTTP against one LocalBackend shared by the whole suite. Each record
// kind is written, read back, changed and deleted. SetUpTestSuite starts the back end, SetUp
// points the client's base address at it before each test, and TearDownTestSuite clears the
// address before stopping it. Each test begins with newOwner, a fresh user, so the rows it checks
// belong only to that account. Later steps reuse ids returned by earlier ones, so the order of
// steps within a test matters.
class BackendRoundTrip : public ::testing::Test {
protected:
    static void SetUpTestSuite() { backend = std::make_unique<test::LocalBackend>(); }
    static void TearDownTestSuite()
    {
        // The address is cleared before the back end it points at is stopped.
        setApiBaseAddress(QString());
        backend.reset();
    }
    // Set before every test, so the address is in place whatever ran earlier.
    void SetUp() override { setApiBaseAddress(backend->baseAddress()); }

    // A fresh account for each test, so tests never see each other's rows.
    int newOwner()
    {
        // A static counter shared by the suite. The first call makes roundtrip1 with password
        // rahasia-1, and the next makes roundtrip2, so addresses never collide.
        static int counter = 0;
        User user;
        user.accountName = QStringLiteral("Pemilik");
        user.email = QStringLiteral("roundtrip%1@example.test").arg(++counter);
        user.password = QStringLiteral("rahasia-%1").arg(counter);
        // Kept so a test can verify the stored password later, since the record read back carries
        // none.
        lastPassword = user.password;
        user.restaurantName = QStringLiteral("Warung Uji");
        const User stored = test::await(ApiService::createUser(user));
        EXPECT_TRUE(stored.id.has_value());
        // Falls back to 0 when no id came back. The EXPECT above has already failed the test in
        // that case.
        return stored.id.value_or(0);
    }

    // An inline static member lets the class declare and define the suite-wide back end in one
    // place.
    inline static std::unique_ptr<test::LocalBackend> backend;
    QString lastPassword;
};

TEST_F(BackendRoundTrip, OwnerAccountBranchesAndTax)
{
    const int owner = newOwner();
    auto user = test::await(ApiService::getUserById(owner));
    ASSERT_TRUE(user.has_value());
    EXPECT_EQ(user->password, QString()); // never sent back
    auto byEmail = test::await(ApiService::getUserByEmail(user->email));
    ASSERT_TRUE(byEmail.has_value());
    EXPECT_EQ(byEmail->id, owner);
    // An unknown address gives an empty optional, not an error.
    EXPECT_FALSE(test::await(ApiService::getUserByEmail(QStringLiteral("tidak.ada@example.test"))).has_value());

    User changed = user->copyWith({.accountName = QStringLiteral("Pemilik Baru"), .phone = QStringLiteral("0812")});
    changed.password = QStringLiteral("ignored");
    test::await(ApiService::updateUser(changed));
    EXPECT_EQ(test::await(ApiService::getUserById(owner))->accountName, QStringLiteral("Pemilik Baru"));
    // The password set on the changed copy did not reach the stored one. The original still
    // verifies and "ignored" is refused.
    EXPECT_EQ(test::await(ApiService::verifyPassword(lastPassword, owner)), PasswordCheck::Accepted);
    EXPECT_EQ(test::await(ApiService::verifyPassword(QStringLiteral("ignored"), owner)), PasswordCheck::Wrong);

    Branch branch;
    branch.userId = owner;
    branch.name = QStringLiteral("Cabang \"Utama\"");
    branch.address = QStringLiteral("Jl. O'Neil");
    const Branch stored = test::await(ApiService::createBranch(branch));
    ASSERT_TRUE(stored.id.has_value());
    // copyWith changes the name and showLogo, while the address with its apostrophe survives the
    // round trip.
    test::await(ApiService::updateBranch(stored.copyWith(QStringLiteral("Cabang Pusat"), {.showLogo = false})));
    const auto branches = test::await(ApiService::getBranchesByUserId(owner));
    ASSERT_EQ(branches.size(), 1u);
    EXPECT_EQ(branches[0].name, QStringLiteral("Cabang Pusat"));
    EXPECT_EQ(branches[0].address, QStringLiteral("Jl. O'Neil"));
    EXPECT_FALSE(branches[0].showLogo);
    EXPECT_EQ(test::await(ApiService::getBranchById(*stored.id))->name, QStringLiteral("Cabang Pusat"));

    // The owner has no tax settings until the first save.
    EXPECT_FALSE(test::await(ApiService::getTaxSettings(owner)).has_value());
    const auto tax = test::await(ApiService::saveTaxSettings({owner, true, 11.0, QStringLiteral("PPN"), false}));
    EXPECT_DOUBLE_EQ(tax.taxRate, 11.0);
    test::await(ApiService::saveTaxSettings({owner, false, 0.0, QStringLiteral("Pajak"), true}));
    // The second save replaces the first for the same owner. Its disabled tax and included-tax
    // flags are what is read back.
    const auto reread = test::await(ApiService::getTaxSettings(owner));
    ASSERT_TRUE(reread.has_value());
    EXPECT_FALSE(reread->taxEnabled);
    EXPECT_TRUE(reread->priceIncludesTax);

    // deleteBranch returns the number of affected rows, here 1.
    EXPECT_EQ(test::await(ApiService::deleteBranch(*stored.id)), 1);
    EXPECT_TRUE(test::await(ApiService::getBranchesByUserId(owner)).empty());
}

TEST_F(BackendRoundTrip, PeopleRolesAndCustomers)
{
    const int owner = newOwner();
    // createRole and createEmployee take a plain Json body and return the new row's id.
    const int role = test::await(ApiService::createRole(Json{{"user_id", owner},
                                                             {"name", "Owner"},
                                                             {"description", "Super Admin"},
                                                             {"permissions", "ALL"},
                                                             {"is_active", 1},
                                                             {"is_permanent", 1}}));
    const int employee = test::await(ApiService::createEmployee(Json{{"user_id", owner},
                                                                     {"name", "Kasir"},
                                                                     {"email", nullptr},
                                                                     {"role_id", role},
                                                                     {"pin", "0420"},
                                                                     {"is_active", 1}}));
    const auto employees = test::await(ApiService::getEmployees(owner));
    ASSERT_EQ(employees.size(), 1u);
    const Employee view = Employee::fromMap(employees[0]);
    // The pin keeps its leading zero because it is stored as a string. The listed employee carries
    // the joined role's name.
    EXPECT_EQ(view.pin, QStringLiteral("0420"));
    EXPECT_EQ(view.roleName, QStringLiteral("Owner"));
    test::await(ApiService::updateRole(
        role, Json{{"name", "Pemilik"}, {"description", ""}, {"is_active", 1}, {"permissions", "ALL"}}));
    EXPECT_EQ(Role::fromMap(test::await(ApiService::getRoles(owner)).at(0)).name, QStringLiteral("Pemilik"));
    test::await(ApiService::updateEmployee(employee, Json{{"user_id", owner},
                                                          {"name", "Kasir 2"},
                                                          {"email", "k@x.test"},
                                                          {"role_id", role},
                                                          {"pin", nullptr},
                                                          {"is_active", 0}}));
    const auto one = test::await(ApiService::getEmployeeById(employee));
    ASSERT_TRUE(one.has_value());
    // A null pin in the update clears it, and fromMap reports that as an empty optional.
    EXPECT_FALSE(Employee::fromMap(*one).pin.has_value());
    EXPECT_EQ(test::await(ApiService::deleteRole(role)), 1);
    // After the role is deleted, the employee row remains but its joined role name is empty.
    EXPECT_FALSE(Employee::fromMap(test::await(ApiService::getEmployees(owner)).at(0)).roleName.has_value());
    EXPECT_EQ(test::await(ApiService::deleteEmployee(employee)), 1);

    Customer customer;
    customer.userId = owner;
    customer.name = QStringLiteral("Budi");
    customer.phone = QStringLiteral("08123");
    customer.isMember = true;
    const Customer stored = test::await(ApiService::createCustomer(customer));
    // copyWith(150) sets the points read back below, while the member flag stays true.
    test::await(ApiService::updateCustomer(stored.copyWith(150)));
    const auto customers = test::await(ApiService::getCustomersByUserId(owner));
    ASSERT_EQ(customers.size(), 1u);
    EXPECT_EQ(customers[0].points, 150);
    EXPECT_TRUE(customers[0].isMember);
    EXPECT_EQ(test::await(ApiService::deleteCustomer(*stored.id)), 1);
}

TEST_F(BackendRoundTrip, CatalogRecipesAndStock)
{
    const int owner = newOwner();
    Ingredient sugar;
    sugar.userId = owner;
    sugar.name = QStringLiteral("Gula");
    sugar.price = 15.5;
    sugar.unit = QStringLiteral("gram");
    const Ingredient storedSugar = test::await(ApiService::createIngredient(sugar));
    ASSERT_TRUE(storedSugar.id.has_value());

    MenuItem item;
    item.userId = owner;
    item.name = QStringLiteral("Kopi");
    item.category = QStringLiteral("Minuman");
    item.priceMethod = QStringLiteral("recipe");
    item.servings = 2;
    item.calculatedHpp = 1200.5;
    item.sellPricePerServing = 15000;
    item.trackStock = true;
    item.stock = 10;
    const MenuItem storedItem = test::await(ApiService::createMenuItem(item));
    ASSERT_TRUE(storedItem.id.has_value());
    const int itemId = *storedItem.id;
    // The recipe links the item to the ingredient with the fractional quantity 0.25.
    test::await(ApiService::createRecipe({std::nullopt, itemId, *storedSugar.id, 0.25}));
    const auto recipes = test::await(ApiService::getRecipesByMenuId(itemId));
    ASSERT_EQ(recipes.size(), 1u);
    EXPECT_DOUBLE_EQ(recipes[0].quantity, 0.25);
    EXPECT_EQ(test::await(ApiService::getIngredientById(*storedSugar.id))->name, QStringLiteral("Gula"));
    // An id far past the created one finds nothing.
    EXPECT_FALSE(test::await(ApiService::getIngredientById(*storedSugar.id + 100000)).has_value());

    const int category = test::await(
        ApiService::createCategory(Json{{"user_id", owner}, {"name", "Minuman"}, {"description", ""}}));
    const int modifier = test::await(
        ApiService::createModifier(Json{{"user_id", owner}, {"name", "Es"}, {"cost", 0}, {"price", 1000}}));
    test::await(ApiService::addModifierToMenu(itemId, modifier));
    EXPECT_EQ(test::await(ApiService::getModifierIdsByMenuId(itemId)), std::vector<int>{modifier});
    test::await(ApiService::deleteMenuModifiers(itemId));
    // deleteMenuModifiers removes every modifier link of the item.
    EXPECT_TRUE(test::await(ApiService::getModifierIdsByMenuId(itemId)).empty());
    // The category list's first row carries the created id.
    EXPECT_EQ(test::await(ApiService::getCategories(owner)).at(0).at("id"), category);

    // Stock starts at 10. A sale of -3 leaves 7 and the restock of +5 makes 12. The newest log
    // comes first in the history, so history[0] shows stock_after 12.
    test::await(ApiService::updateStock(-3, itemId, QStringLiteral("sale"), owner, std::nullopt, 77));
    test::await(ApiService::updateStock(5, itemId, QStringLiteral("manual_add"), owner, QStringLiteral("restock")));
    auto history = test::await(ApiService::getStockHistory(itemId));
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].at("stock_after"), 12);
    const int saleLog = history[1].at("id").get<int>();
    test::await(ApiService::updateStockLog(saleLog, -1, QStringLiteral("dikoreksi")));
    test::await(ApiService::deleteStockLog(history[0].at("id").get<int>()));
    const auto items = test::await(ApiService::getMenuItemsByUserId(owner));
    ASSERT_EQ(items.size(), 1u);
    // 12, plus 2 from correcting the sale log from -3 to -1, minus 5 for the deleted restock log,
    // gives 9.
    EXPECT_EQ(items[0].stock, 9);
    EXPECT_DOUBLE_EQ(items[0].finalSellPrice(), 15000.0);

    test::await(ApiService::updateStockSettings(itemId, false, 4, 2, false));
    MenuItem edited = test::await(ApiService::getMenuItemsByUserId(owner)).at(0);
    // After updateStockSettings the item reads as unavailable. The edited copy is then saved back
    // whole.
    EXPECT_FALSE(edited.isAvailable);
    edited.name = QStringLiteral("Kopi Susu");
    test::await(ApiService::updateMenuItem(edited));
    EXPECT_EQ(test::await(ApiService::getMenuItemsByUserId(owner)).at(0).name, QStringLiteral("Kopi Susu"));
    // Each delete returns 1 row: one recipe, one item and one ingredient.
    EXPECT_EQ(test::await(ApiService::deleteRecipesByMenuId(itemId)), 1);
    EXPECT_EQ(test::await(ApiService::deleteMenuItem(itemId)), 1);
    EXPECT_EQ(test::await(ApiService::deleteIngredient(*storedSugar.id)), 1);

    const QString url = test::await(ApiService::uploadMenuImage(QStringLiteral("R0lGODlhAQABAAAAACw="), owner));
    // The upload returns a URL on the local back end's host, and the URL is printed if the check
    // fails.
    EXPECT_TRUE(url.startsWith(QStringLiteral("http://127.0.0.1:"))) << url.toStdString();
}

TEST_F(BackendRoundTrip, SalesReturnsAndCashBook)
{
    const int owner = newOwner();
    Branch branch;
    branch.userId = owner;
    branch.name = QStringLiteral("Pusat");
    const int branchId = *test::await(ApiService::createBranch(branch)).id;

    Transaction sale;
    sale.userId = owner;
    sale.branchId = branchId;
    sale.tableNumber = QStringLiteral("Meja 2");
    sale.customerName = QStringLiteral("Guest");
    sale.subtotal = 30000;
    sale.taxEnabled = true;
    sale.taxAmount = 3000;
    sale.total = 33000;
    sale.totalProfit = 12000.5;
    sale.paymentMethod = QStringLiteral("QRIS");
    sale.items = {
        TransactionItem{std::nullopt, 0, 4, QStringLiteral("Nasi Goreng (Pedas, Keju)"), 2, 15000, 9000, 12000.5}};
    const Transaction stored = test::await(ApiService::createTransaction(sale));
    ASSERT_TRUE(stored.id.has_value());
    ASSERT_EQ(stored.items.size(), 1u);
    // The line was sent with transaction id 0, and the stored copy carries the new sale's id
    // instead.
    EXPECT_EQ(stored.items[0].transactionId, *stored.id);

    // The sale is still open, so the table lookup finds it together with its one line.
    const auto open = test::await(ApiService::getActiveTransactionByTable(branchId, QStringLiteral("Meja 2")));
    ASSERT_TRUE(open.has_value());
    EXPECT_EQ(open->id, stored.id);
    EXPECT_EQ(open->items.size(), 1u);

    test::await(ApiService::updateTransactionStatus(*stored.id, QStringLiteral("Siap")));
    // Once the status changes to Siap, the table no longer has an active sale.
    EXPECT_FALSE(test::await(ApiService::getActiveTransactionByTable(branchId, QStringLiteral("Meja 2"))).has_value());

    // A return of one unit, as the detail screen writes it.
    test::await(ApiService::insertTransactionItem(Json{{"transaction_id", *stored.id},
                                                       {"menu_item_id", 4},
                                                       {"menu_name", "[RETUR] Nasi Goreng (Pedas, Keju)"},
                                                       {"quantity", 1},
                                                       {"price", 15000.0},
                                                       {"hpp", 9000.0},
                                                       {"profit", 0.0}}));
    const auto line = test::await(
        ApiService::getTransactionItemByName(*stored.id, 4, QStringLiteral("Nasi Goreng (Pedas, Keju)")));
    ASSERT_TRUE(line.has_value());
    // Looked up by sale, menu item and exact name, the original line still has quantity 2, because
    // the return was written as a separate row.
    EXPECT_EQ(line->at("quantity"), 2);
    test::await(ApiService::updateTransactionForReturn(*stored.id, QStringLiteral("Dikembalikan Sebagian"), 15000,
                                                       16500, 6000));
    const QDateTime now = QDateTime::currentDateTime();
    // The range from midnight to 23:59:59 of the local day includes the sale just written.
    const auto today = test::await(
        ApiService::getTransactionsByBranchAndDateRange(branchId, QDateTime(now.date(), QTime(0, 0)),
                                                        QDateTime(now.date(), QTime(23, 59, 59))));
    ASSERT_EQ(today.size(), 1u);
    EXPECT_EQ(today[0].status, QStringLiteral("Dikembalikan Sebagian"));
    // The return update set the total to 16500 and left the tax at 3000. The day's query shows
    // both the original and the return line.
    EXPECT_DOUBLE_EQ(today[0].total, 16500);
    EXPECT_DOUBLE_EQ(today[0].taxAmount, 3000);
    EXPECT_EQ(today[0].items.size(), 2u);
    test::await(ApiService::updateTransactionItemByMenuId(4, 1, *stored.id, 6000));
    // The first line's quantity reads 1 after updateTransactionItemByMenuId.
    EXPECT_EQ(test::await(ApiService::getTransactionItems(*stored.id)).at(0).quantity, 1);
    test::await(ApiService::deleteTransactionItemByMenuId(*stored.id, 4));
    // Both lines share menu id 4, so deleting by menu id removes the original and the return
    // together.
    EXPECT_TRUE(test::await(ApiService::getTransactionItems(*stored.id)).empty());

    // A cash-book entry: one line for menu item 0 with the signed amount.
    Transaction entry;
    entry.userId = owner;
    entry.branchId = branchId;
    entry.customerName = QStringLiteral("Bahan Baku");
    entry.subtotal = entry.total = -50000;
    entry.paymentMethod = QStringLiteral("Cash");
    entry.status = QStringLiteral("Selesai");
    entry.items = {TransactionItem{std::nullopt, 0, 0, QStringLiteral("Sayur"), 1, -50000, 0, 0}};
    const int entryId = *test::await(ApiService::createTransaction(entry)).id;
    // The edit changes the total, the customerName and the line's menu name, all read back below.
    test::await(ApiService::updateFinancialTransaction(entryId, -65000.5, QStringLiteral("Operasional"),
                                                       QStringLiteral("Gas")));
    // One day either side of now covers both of the owner's rows.
    const auto all = test::await(ApiService::getTransactionsByDateRange(owner, now.addDays(-1), now.addDays(1)));
    ASSERT_EQ(all.size(), 2u);
    for (const auto& row : all) {
        if (row.id != entryId) continue;
        EXPECT_EQ(row.customerName, QStringLiteral("Operasional"));
        EXPECT_DOUBLE_EQ(row.total, -65000.5);
        EXPECT_EQ(row.items.at(0).menuName, QStringLiteral("Gas"));
    }
    // Applying the same edit to the sale instead of the cash-book entry throws.
    EXPECT_THROW(test::await(ApiService::updateFinancialTransaction(*stored.id, 1, QStringLiteral("Gaji"),
                                                                    QStringLiteral("x"))),
                 std::exception);

    test::await(ApiService::deleteTransaction(entryId));
    // Deleting the entry leaves only the sale in the branch.
    EXPECT_EQ(test::await(ApiService::getTransactionsByBranchId(branchId)).size(), 1u);
    // resetAllData without a branch id throws. With the branch id it removes that branch's
    // transactions.
    EXPECT_THROW(test::await(ApiService::resetAllData(owner, std::nullopt)), std::exception);
    test::await(ApiService::resetAllData(owner, branchId));
    EXPECT_TRUE(test::await(ApiService::getTransactionsByBranchId(branchId)).empty());
}

TEST_F(BackendRoundTrip, PlainRecordMaps)
{
    const int owner = newOwner();
    // One row per plain record kind: its create, list, update and delete calls, plus a body to
    // create it with and a body to change it with.
    struct Plain {
        const char* name;
        std::function<QCoro::Task<int>(Json)> create;
        std::function<QCoro::Task<std::vector<Json>>()> list;
        std::function<QCoro::Task<int>(int, Json)> update;
        std::function<QCoro::Task<int>(int)> remove;
        Json body;
        Json change;
    };
    const std::vector<Plain> kinds{
        {"promo", ApiService::createPromo, [owner] { return ApiService::getPromos(owner); }, ApiService::updatePromo,
         ApiService::deletePromo,
         Json{{"user_id", owner}, {"name", "Diskon"}, {"type", "percent"}, {"value", 10}, {"description", ""}},
         Json{{"user_id", owner}, {"name", "Diskon 15"}, {"type", "percent"}, {"value", 15.5}, {"description", "x"}}},
        {"payment method", ApiService::createPaymentMethod, [owner] { return ApiService::getPaymentMethods(owner); },
         ApiService::updatePaymentMethod, ApiService::deletePaymentMethod,
         Json{{"user_id", owner}, {"name", "Kas"}, {"is_active", 1}}, Json{{"name", "Kas Toko"}}},
        {"sales type", ApiService::createSalesType, [owner] { return ApiService::getSalesTypes(owner); },
         ApiService::updateSalesType, ApiService::deleteSalesType,
         Json{{"user_id", owner}, {"name", "Take Away"}, {"price_factor", 1.1}, {"is_active", 1}},
         Json{{"user_id", owner}, {"name", "Online"}, {"price_factor", 1.2}, {"is_active", 0}}},
        {"table", ApiService::createTable, [owner] { return ApiService::getTables(owner, 5); }, ApiService::updateTable,
         ApiService::deleteTable,
         Json{{"user_id", owner}, {"branch_id", 5}, {"table_name", "Meja 1"}, {"capacity", 4}, {"status", "tersedia"}},
         Json{{"user_id", owner}, {"branch_id", 5}, {"table_name", "Meja 1"}, {"capacity", 6}, {"status", "dipesan"}}},
    };
    for (const auto& kind : kinds) {
        // SCOPED_TRACE adds the kind's name to any failure inside this loop pass.
        SCOPED_TRACE(kind.name);
        const int id = test::await(kind.create(kind.body));
        EXPECT_EQ(test::await(kind.update(id, kind.change)), 1);
        const auto rows = test::await(kind.list());
        ASSERT_EQ(rows.size(), 1u);
        // Only the keys in the change body are compared, so the payment-method check covers its
        // name alone.
        for (const auto& [key, value] : kind.change.items()) EXPECT_EQ(rows[0].at(key), value) << key;
        EXPECT_EQ(test::await(kind.remove(id)), 1);
        EXPECT_TRUE(test::await(kind.list()).empty());
    }

    // The saved-printer list is not filtered by owner, so the loop below looks only for this id
    // with paper size 80.
    const int printer = test::await(ApiService::insertSavedPrinter(Json{{"name", "RPP02"},
                                                                        {"address", "00:11"},
                                                                        {"paper_size", 80},
                                                                        {"copies", 1},
                                                                        {"is_default", 1},
                                                                        {"auto_print", 1}}));
    bool found = false;
    for (const auto& row : test::await(ApiService::getSavedPrinters()))
        found = found || (row.at("id") == printer && row.at("paper_size") == 80);
    EXPECT_TRUE(found);
    // Deleting the printer by its id affects exactly one row.
    EXPECT_EQ(test::await(ApiService::deleteSavedPrinter(printer)), 1);
}

} // namespace
