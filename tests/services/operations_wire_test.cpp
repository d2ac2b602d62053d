// Every operation's method, path, query and body, against a recording server.
#include "server_fixture.h"

#include "services/api_service.h"
#include "support/await.h"

#include <functional>

namespace {

// One operation's expected request: call runs it, data is what the envelope carries back, and
// method, target (path with query) and body are compared with what the server recorded.
struct WireCase {
    std::string name;
    std::function<void()> call;
    // The data must be shaped so the operation reads it without throwing, since the test asserts
    // no exception.
    QByteArray data; // the envelope's data the server answers with
    QByteArray method;
    QByteArray target;
    std::string body; // empty: no body
};

// Prints a wire case by name, keeping the std::function out of test output.
void PrintTo(const WireCase& c, std::ostream* os)
{
    *os << c.name;
}

// One creation time for every sample record, so their maps and the expected rows agree on
// created_at.
const QDateTime createdAt(QDate(2024, 5, 1), QTime(8, 0));

// Id 4 makes updates and deletes target branches/4.
Branch branch()
{
    Branch b;
    b.id = 4;
    b.userId = 3;
    b.name = QStringLiteral("Pusat");
    b.createdAt = createdAt;
    return b;
}

// Id 5 makes updates and deletes target customers/5.
Customer customer()
{
    Customer c;
    c.id = 5;
    c.userId = 3;
    c.name = QStringLiteral("Ani");
    c.phone = QStringLiteral("0812");
    c.createdAt = createdAt;
    return c;
}

// Id 12 makes getUserById and updateUser target users/12.
User user()
{
    User u;
    u.id = 12;
    u.accountName = QStringLiteral("Budi");
    u.createdAt = createdAt;
    return u;
}

// Id 8 makes updates and deletes target menu_items/8.
MenuItem menuItem()
{
    MenuItem m;
    m.id = 8;
    m.userId = 3;
    m.name = QStringLiteral("Es Teh");
    m.sellPrice = 5000;
    m.createdAt = createdAt;
    return m;
}

// Id 9 makes updates and deletes target ingredients/9.
Ingredient ingredient()
{
    Ingredient i;
    i.id = 9;
    i.userId = 3;
    i.name = QStringLiteral("Gula");
    i.unit = QStringLiteral("kg");
    i.createdAt = createdAt;
    return i;
}

// A recipe without id, so createRecipe sends "id":null.
Recipe recipe()
{
    Recipe r;
    r.menuItemId = 8;
    r.ingredientId = 9;
    r.quantity = 0.25;
    return r;
}

// One half of a cash transfer: the category rides in customerName, the cash box in paymentMethod,
// and one line priced at the amount, negative for the outgoing half.
Transaction transferHalf(const char* category, const char* cashbox, double amount)
{
    Transaction t;
    t.userId = 3;
    t.branchId = 4;
    t.customerName = QString::fromUtf8(category);
    t.subtotal = amount;
    t.total = amount;
    t.paymentMethod = QString::fromUtf8(cashbox);
    t.status = QStringLiteral("Selesai");
    t.createdAt = createdAt;
    TransactionItem line;
    line.transactionId = 5; // a stale id must not travel
    line.menuName = QStringLiteral("Transfer Saldo");
    line.quantity = 1;
    line.price = amount;
    t.items = {line};
    return t;
}

// Both halves, each as its row and its lines.
std::string transferBody()
{
    // Each half is the row's map with items replaced by its single line as copyWith(0) gives it,
    // so the stale transaction id 5 never travels.
    auto half = [](const Transaction& t) {
        Json body = t.toMap();
        body["items"] = Json::array({t.items[0].copyWith(0).toMap()});
        return body;
    };
    // Outgoing −500 and incoming +500 from different cash boxes, keyed by direction in one body.
    return Json{{"outgoing", half(transferHalf("Mutasi Keluar", "Cash", -500))},
                {"incoming", half(transferHalf("Mutasi Masuk", "QRIS", 500))}}
        .dump();
}

// A readable transfer reply, both halves with ids and created_at, so createCashTransfer completes
// without throwing.
const QByteArray transferReply = R"({"outgoing":{"id":1,"user_id":3,"subtotal":-500,"tax_amount":0,"total":-500,
  "total_profit":0,"created_at":"2024-05-01T08:00:00.000","items":[]},"incoming":{"id":2,"user_id":3,"subtotal":500,
  "tax_amount":0,"total":500,"total_profit":0,"created_at":"2024-05-01T08:00:00.000","items":[]}})";

// Rows returned for creates, each enough for the create to read its result back.
const QByteArray branchRow = R"({"id":4,"user_id":3,"name":"Pusat","created_at":"2024-05-01T08:00:00.000"})";
const QByteArray customerRow = R"({"id":5,"user_id":3,"name":"Ani","phone":"0812"})";
const QByteArray userRow = R"({"id":12,"account_name":"Budi"})";
const QByteArray menuRow = R"({"id":8,"user_id":3,"name":"Es Teh"})";
const QByteArray ingredientRow = R"({"id":9,"user_id":3,"name":"Gula","unit":"kg"})";
const QByteArray recipeRow = R"({"id":1,"menu_item_id":8,"ingredient_id":9,"quantity":0.25})";
const QByteArray taxRow = R"({"user_id":3,"tax_enabled":1,"tax_rate":11,"tax_label":"PPN","price_includes_tax":0})";
// The data for creates that return only a new id.
const QByteArray newId = R"({"id":1})";

// Defers an operation so the case can run it later and discard its result; only whether it throws
// and what it sent are checked.
template <typename T>
std::function<void()> run(std::function<QCoro::Task<T>()> operation)
{
    return [operation] { test::await(operation()); };
}
// Wraps an expression in a captureless lambda; std::function deduces the Task type from the
// lambda, and run then deduces T from that.
#define OP(expr) run(std::function([] { return expr; }))

// The shared body for map-based creates and updates; sampleText is the exact text expected on the
// wire.
const Json sample = {{"user_id", 3}, {"name", "X"}};
const std::string sampleText = R"({"user_id":3,"name":"X"})";

// The plain map resources share one pattern: list by account, create, update, delete.
void addMapResource(std::vector<WireCase>& cases, const std::string& resource,
                    std::function<QCoro::Task<std::vector<Json>>(int)> list,
                    std::function<QCoro::Task<int>(Json)> create, std::function<QCoro::Task<int>(int, Json)> update,
                    std::function<QCoro::Task<int>(int)> remove)
{
    // Every map resource lives at its own name: list by user_id=3, create by POST, update and
    // delete by id 7 in the path; only create needs a new id in the reply.
    const QByteArray path = "/api/api.php/" + QByteArray::fromStdString(resource);
    cases.push_back({"get_" + resource, [list] { test::await(list(3)); }, "null", "GET", path + "?user_id=3", ""});
    cases.push_back({"create_" + resource, [create] { test::await(create(sample)); }, newId, "POST", path, sampleText});
    cases.push_back(
        {"update_" + resource, [update] { test::await(update(7, sample)); }, "null", "PUT", path + "/7", sampleText});
    cases.push_back({"delete_" + resource, [remove] { test::await(remove(7)); }, "null", "DELETE", path + "/7", ""});
}

std::vector<WireCase> wireCases()
{
    // The range runs to the last second of its end; the query writes both with milliseconds and
    // colons percent-encoded as %3A.
    const QDateTime start(QDate(2025, 1, 1), QTime(0, 0));
    const QDateTime end(QDate(2025, 1, 31), QTime(23, 59, 59));
    const QByteArray range = "start=2025-01-01T00%3A00%3A00.000&end=2025-01-31T23%3A59%3A59.000";
    // The shared prefix of every target.
    const QByteArray api = "/api/api.php/";
    // Points worth noting in the table: deleteTransaction is a GET with the id in the query, the
    // return update reuses the status path, query values are form-encoded (space as +, parentheses
    // as %28 and %29), flags travel as 1 or 0, and money as doubles such as 11.0.
    std::vector<WireCase> cases = {
        {"getUserById", OP(ApiService::getUserById(12)), "null", "GET", api + "users/12", ""},
        {"updateUser", OP(ApiService::updateUser(user())), "null", "PUT", api + "users/12", user().toMap().dump()},
        {"verifyPassword", OP(ApiService::verifyPassword(QStringLiteral("pw"), 3)), "null", "POST",
         api + "verify_password", R"({"user_id":3,"password":"pw"})"},
        {"resetAllData", OP(ApiService::resetAllData(3, 5)), "null", "POST", api + "reset_data",
         R"({"user_id":3,"branch_id":5})"},
        {"getBranchesByUserId", OP(ApiService::getBranchesByUserId(3)), "null", "GET", api + "branches?user_id=3", ""},
        {"getBranchById", OP(ApiService::getBranchById(4)), "null", "GET", api + "branches/4", ""},
        {"createBranch", OP(ApiService::createBranch(branch())), branchRow, "POST", api + "branches",
         branch().toMap().dump()},
        {"updateBranch", OP(ApiService::updateBranch(branch())), "null", "PUT", api + "branches/4",
         branch().toMap().dump()},
        {"deleteBranch", OP(ApiService::deleteBranch(4)), "null", "DELETE", api + "branches/4", ""},
        {"getCustomersByUserId", OP(ApiService::getCustomersByUserId(3)), "null", "GET", api + "customers?user_id=3",
         ""},
        {"createCustomer", OP(ApiService::createCustomer(customer())), customerRow, "POST", api + "customers",
         customer().toMap().dump()},
        {"updateCustomer", OP(ApiService::updateCustomer(customer())), "null", "PUT", api + "customers/5",
         customer().toMap().dump()},
        // Without "points": the stored balance stays whatever the cashier made it since.
        {"updateCustomerDetails", OP(ApiService::updateCustomerDetails(customer())), "null", "PUT", api + "customers/5",
         R"({"id":5,"user_id":3,"name":"Ani","phone":"0812","is_member":0,"created_at":"2024-05-01T08:00:00.000"})"},
        {"deleteCustomer", OP(ApiService::deleteCustomer(5)), "null", "DELETE", api + "customers/5", ""},
        {"getEmployeeById", OP(ApiService::getEmployeeById(6)), "null", "GET", api + "employees/6", ""},
        {"getTaxSettings", OP(ApiService::getTaxSettings(3)), "null", "GET", api + "tax_settings?user_id=3", ""},
        {"saveTaxSettings", OP(ApiService::saveTaxSettings(TaxSettings{3, true, 11, QStringLiteral("PPN"), false})),
         taxRow, "POST", api + "tax_settings",
         R"({"user_id":3,"tax_enabled":1,"tax_rate":11.0,"tax_label":"PPN","price_includes_tax":0})"},
        {"getMenuItemsByUserId", OP(ApiService::getMenuItemsByUserId(3)), "null", "GET", api + "menu_items?user_id=3",
         ""},
        {"createMenuItem", OP(ApiService::createMenuItem(menuItem())), menuRow, "POST", api + "menu_items",
         menuItem().toMap().dump()},
        {"updateMenuItem", OP(ApiService::updateMenuItem(menuItem())), "null", "PUT", api + "menu_items/8",
         menuItem().toMap().dump()},
        {"deleteMenuItem", OP(ApiService::deleteMenuItem(8)), "null", "DELETE", api + "menu_items/8", ""},
        {"getModifierIdsByMenuId", OP(ApiService::getModifierIdsByMenuId(8)), "null", "GET",
         api + "menu_modifiers?menu_item_id=8", ""},
        {"addModifierToMenu", OP(ApiService::addModifierToMenu(8, 2)), "null", "POST", api + "menu_modifiers",
         R"({"menu_item_id":8,"modifier_id":2})"},
        {"deleteMenuModifiers", OP(ApiService::deleteMenuModifiers(8)), "null", "DELETE",
         api + "menu_modifiers?menu_item_id=8", ""},
        {"getIngredientsByUserId", OP(ApiService::getIngredientsByUserId(3)), "null", "GET",
         api + "ingredients?user_id=3", ""},
        {"getIngredientById", OP(ApiService::getIngredientById(9)), "null", "GET", api + "ingredients/9", ""},
        {"createIngredient", OP(ApiService::createIngredient(ingredient())), ingredientRow, "POST", api + "ingredients",
         ingredient().toMap().dump()},
        {"updateIngredient", OP(ApiService::updateIngredient(ingredient())), "null", "PUT", api + "ingredients/9",
         ingredient().toMap().dump()},
        {"deleteIngredient", OP(ApiService::deleteIngredient(9)), "null", "DELETE", api + "ingredients/9", ""},
        {"getRecipesByMenuId", OP(ApiService::getRecipesByMenuId(8)), "null", "GET", api + "recipes?menu_item_id=8",
         ""},
        {"createRecipe", OP(ApiService::createRecipe(recipe())), recipeRow, "POST", api + "recipes",
         R"({"id":null,"menu_item_id":8,"ingredient_id":9,"quantity":0.25})"},
        {"updateStockSettings", OP(ApiService::updateStockSettings(8, true, 20, 5, false)), "null", "POST",
         api + "stock/settings",
         R"({"menu_item_id":8,"track_stock":1,"stock":20,"low_stock_alert":5,"is_available":0})"},
        {"updateStockManual",
         OP(ApiService::updateStock(3, 8, QStringLiteral("manual_add"), 3, QStringLiteral("Restok"))), "null", "POST",
         api + "stock/update",
         R"({"menu_item_id":8,"user_id":3,"change_amount":3,"reason":"manual_add","note":"Restok"})"},
        {"getStockHistory", OP(ApiService::getStockHistory(8)), "[]", "GET", api + "stock/history?menu_item_id=8", ""},
        {"deleteStockLog", OP(ApiService::deleteStockLog(5)), "null", "DELETE", api + "stock/log/5", ""},
        {"getTables", OP(ApiService::getTables(3, 4)), "null", "GET", api + "tables?user_id=3&branch_id=4", ""},
        {"updatePaymentMethodName", OP(ApiService::updatePaymentMethod(7, Json{{"name", "Kas Kecil"}})), "null", "PUT",
         api + "payment_methods/7", R"({"name":"Kas Kecil"})"},
        {"getTransactionsByBranchId", OP(ApiService::getTransactionsByBranchId(4)), "null", "GET",
         api + "transactions?branch_id=4", ""},
        {"getTransactionsByDateRange", [=] { test::await(ApiService::getTransactionsByDateRange(3, start, end)); },
         "null", "GET", api + "transactions?user_id=3&" + range, ""},
        {"getTransactionsByBranchAndDateRange",
         [=] { test::await(ApiService::getTransactionsByBranchAndDateRange(4, start, end)); }, "null", "GET",
         api + "transactions?branch_id=4&" + range, ""},
        {"getActiveTransactionByTable", OP(ApiService::getActiveTransactionByTable(4, QStringLiteral("Meja 1"))),
         "null", "GET", api + "transactions?branch_id=4&table_name=Meja+1&status=Menunggu", ""},
        {"updateTransactionStatus", OP(ApiService::updateTransactionStatus(20, QStringLiteral("Siap"))), "null", "PUT",
         api + "transactions/20/status", R"({"status":"Siap"})"},
        {"updateTransactionForReturn",
         OP(ApiService::updateTransactionForReturn(20, QStringLiteral("Full Retur"), 0, 0, -500)), "null", "PUT",
         api + "transactions/20/status", R"({"status":"Full Retur","subtotal":0.0,"total":0.0,"total_profit":-500.0})"},
        {"deleteTransaction", OP(ApiService::deleteTransaction(20)), "null", "GET", api + "delete_transaction?id=20",
         ""},
        {"updateFinancialTransaction",
         OP(ApiService::updateFinancialTransaction(20, -5000, QStringLiteral("Listrik"),
                                                   QStringLiteral("Listrik - Mei"))),
         "null", "POST", api + "update_financial_transaction",
         R"({"id":20,"nominal":-5000.0,"category":"Listrik","note":"Listrik - Mei"})"},
        {"createCashTransfer",
         OP(ApiService::createCashTransfer(transferHalf("Mutasi Keluar", "Cash", -500),
                                           transferHalf("Mutasi Masuk", "QRIS", 500))),
         transferReply, "POST", api + "cash_transfer", transferBody()},
        {"getTransactionItems", OP(ApiService::getTransactionItems(20)), "null", "GET",
         api + "transaction_items?transaction_id=20", ""},
        {"insertTransactionItem", OP(ApiService::insertTransactionItem(sample)), newId, "POST",
         api + "transaction_items", sampleText},
        {"getTransactionItemByName", OP(ApiService::getTransactionItemByName(20, 8, QStringLiteral("Es Teh (Manis)"))),
         "null", "GET", api + "transaction_items?transaction_id=20&menu_item_id=8&menu_name=Es+Teh+%28Manis%29", ""},
        {"updateTransactionItemByMenuId", OP(ApiService::updateTransactionItemByMenuId(8, 2, 20, 3000.5)), "null",
         "PUT", api + "transaction_items", R"({"transaction_id":20,"menu_item_id":8,"quantity":2,"profit":3000.5})"},
        {"deleteTransactionItemByMenuId", OP(ApiService::deleteTransactionItemByMenuId(20, 8)), "null", "DELETE",
         api + "transaction_items?transaction_id=20&menu_item_id=8", ""},
    };
    // Seven map resources share addMapResource's four cases; payment_methods also has the named
    // update case above.
    addMapResource(cases, "employees", ApiService::getEmployees, ApiService::createEmployee, ApiService::updateEmployee,
                   ApiService::deleteEmployee);
    addMapResource(cases, "roles", ApiService::getRoles, ApiService::createRole, ApiService::updateRole,
                   ApiService::deleteRole);
    addMapResource(cases, "categories", ApiService::getCategories, ApiService::createCategory,
                   ApiService::updateCategory, ApiService::deleteCategory);
    addMapResource(cases, "modifiers", ApiService::getModifiers, ApiService::createModifier, ApiService::updateModifier,
                   ApiService::deleteModifier);
    addMapResource(cases, "promos", ApiService::getPromos, ApiService::createPromo, ApiService::updatePromo,
                   ApiService::deletePromo);
    addMapResource(cases, "payment_methods", ApiService::getPaymentMethods, ApiService::createPaymentMethod,
                   ApiService::updatePaymentMethod, ApiService::deletePaymentMethod);
    addMapResource(cases, "sales_types", ApiService::getSalesTypes, ApiService::createSalesType,
                   ApiService::updateSalesType, ApiService::deleteSalesType);
    // Tables and saved printers are added by hand, since their calls do not fit addMapResource:
    // tables are listed by user and branch above, and saved printers have no list case here.
    cases.push_back({"create_tables", OP(ApiService::createTable(sample)), newId, "POST", api + "tables", sampleText});
    cases.push_back(
        {"update_tables", OP(ApiService::updateTable(7, sample)), "null", "PUT", api + "tables/7", sampleText});
    cases.push_back({"delete_tables", OP(ApiService::deleteTable(7)), "null", "DELETE", api + "tables/7", ""});
    cases.push_back({"insert_saved_printers", OP(ApiService::insertSavedPrinter(sample)), newId, "POST",
                     api + "saved_printers", sampleText});
    cases.push_back({"update_saved_printers", OP(ApiService::updateSavedPrinter(7, sample)), "null", "PUT",
                     api + "saved_printers/7", sampleText});
    cases.push_back({"delete_saved_printers", OP(ApiService::deleteSavedPrinter(7)), "null", "DELETE",
                     api + "saved_printers/7", ""});
    return cases;
}

// Each wire case gets a fresh ServerTest, so its recorded requests start empty.
class Wire : public ServerTest, public ::testing::WithParamInterface<WireCase> {};

TEST_P(Wire, SendsTheOperationsRequest)
{
    const auto& c = GetParam();
    // The case's data goes inside a success envelope.
    server.setReply(success(c.data));
    ASSERT_NO_THROW(c.call());
    // The one request the call recorded.
    const auto& request = only();
    EXPECT_EQ(request.method, c.method);
    EXPECT_EQ(request.target, c.target);
    // An empty expected body means none was sent, so a GET or DELETE that sent a body would fail
    // here.
    EXPECT_EQ(request.body.toStdString(), c.body);
    // Both JSON headers are required on every request, bodiless ones included.
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("Accept"), "application/json");
}

// Case names become test names, so each must be unique; map resource names derive from the
// resource, e.g. get_employees.
INSTANTIATE_TEST_SUITE_P(Operations, Wire, ::testing::ValuesIn(wireCases()),
                         [](const auto& info) { return info.param.name; });

} // namespace
