// ApiService: the account, branches, customers, employees, roles and the tax settings.
#include "services/api_service.h"

QCoro::Task<std::optional<User>> ApiService::getUserByEmail(QString email)
{
    QueryPairs query{{QStringLiteral("email"), email}};
    const Json data = co_await _get(QStringLiteral("users"), std::move(query));
    co_return _oneRecord<User>(data);
}

QCoro::Task<std::optional<User>> ApiService::getUserById(int id)
{
    const Json data = co_await _get(_recordPath("users", id));
    co_return _oneRecord<User>(data);
}

QCoro::Task<User> ApiService::createUser(User user)
{
    const Json data = co_await _post(QStringLiteral("users"), user.toMap());
    co_return _createdRecord<User>(data);
}

QCoro::Task<int> ApiService::updateUser(User user)
{
    const QString path = _recordPath("users", _storedId(user.id, "the account"));
    const Json data = co_await _put(path, user.toMap());
    co_return _rowsAffected(data);
}

QCoro::Task<bool> ApiService::verifyPassword(QString password, int userId)
{
    try {
        Json body = Json::object();
        body["user_id"] = userId;
        body["password"] = password.toStdString();
        co_await _post(QStringLiteral("verify_password"), std::move(body));
        co_return true;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<> ApiService::resetAllData(int userId, std::optional<int> branchId)
{
    Json body = Json::object();
    body["user_id"] = userId;
    if (branchId) body["branch_id"] = *branchId;
    co_await _post(QStringLiteral("reset_data"), std::move(body));
}

// ---- Branches ---------------------------------------------------------------------------------

QCoro::Task<std::vector<Branch>> ApiService::getBranchesByUserId(int userId)
{
    const Json data = co_await _get(QStringLiteral("branches"), _userQuery(userId));
    co_return _recordList<Branch>(data);
}

QCoro::Task<std::optional<Branch>> ApiService::getBranchById(int id)
{
    const Json data = co_await _get(_recordPath("branches", id));
    co_return _oneRecord<Branch>(data);
}

QCoro::Task<Branch> ApiService::createBranch(Branch branch)
{
    const Json data = co_await _post(QStringLiteral("branches"), branch.toMap());
    co_return _createdRecord<Branch>(data);
}

QCoro::Task<int> ApiService::updateBranch(Branch branch)
{
    const QString path = _recordPath("branches", _storedId(branch.id, "the branch"));
    const Json data = co_await _put(path, branch.toMap());
    co_return _rowsAffected(data);
}

QCoro::Task<int> ApiService::deleteBranch(int id)
{
    const Json data = co_await _delete(_recordPath("branches", id));
    co_return _rowsAffected(data);
}

// ---- Customers --------------------------------------------------------------------------------

QCoro::Task<std::vector<Customer>> ApiService::getCustomersByUserId(int userId)
{
    const Json data = co_await _get(QStringLiteral("customers"), _userQuery(userId));
    co_return _recordList<Customer>(data);
}

QCoro::Task<Customer> ApiService::createCustomer(Customer customer)
{
    const Json data = co_await _post(QStringLiteral("customers"), customer.toMap());
    co_return _createdRecord<Customer>(data);
}

QCoro::Task<int> ApiService::updateCustomer(Customer customer)
{
    const QString path = _recordPath("customers", _storedId(customer.id, "the customer"));
    const Json data = co_await _put(path, customer.toMap());
    co_return _rowsAffected(data);
}

QCoro::Task<int> ApiService::updateCustomerDetails(Customer customer)
{
    const QString path = _recordPath("customers", _storedId(customer.id, "the customer"));
    Json body = customer.toMap();
    body.erase("points");
    const Json data = co_await _put(path, body);
    co_return _rowsAffected(data);
}

QCoro::Task<int> ApiService::deleteCustomer(int id)
{
    const Json data = co_await _delete(_recordPath("customers", id));
    co_return _rowsAffected(data);
}

// ---- Employees --------------------------------------------------------------------------------

QCoro::Task<std::vector<Json>> ApiService::getEmployees(int userId)
{
    const Json data = co_await _get(QStringLiteral("employees"), _userQuery(userId));
    co_return _mapList(data);
}

QCoro::Task<std::optional<Json>> ApiService::getEmployeeById(int id)
{
    try {
        const Json data = co_await _get(_recordPath("employees", id));
        if (!data.is_object()) co_return std::nullopt;
        co_return data;
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<int> ApiService::createEmployee(Json data)
{
    const Json created = co_await _post(QStringLiteral("employees"), std::move(data));
    co_return _createdId(created);
}

QCoro::Task<int> ApiService::updateEmployee(int id, Json data)
{
    const Json result = co_await _put(_recordPath("employees", id), std::move(data));
    co_return _rowsAffected(result);
}

QCoro::Task<int> ApiService::deleteEmployee(int id)
{
    const Json result = co_await _delete(_recordPath("employees", id));
    co_return _rowsAffected(result);
}

// ---- Roles ------------------------------------------------------------------------------------

QCoro::Task<std::vector<Json>> ApiService::getRoles(int userId)
{
    const Json data = co_await _get(QStringLiteral("roles"), _userQuery(userId));
    co_return _mapList(data);
}

QCoro::Task<int> ApiService::createRole(Json data)
{
    const Json created = co_await _post(QStringLiteral("roles"), std::move(data));
    co_return _createdId(created);
}

QCoro::Task<int> ApiService::updateRole(int id, Json data)
{
    const Json result = co_await _put(_recordPath("roles", id), std::move(data));
    co_return _rowsAffected(result);
}

QCoro::Task<int> ApiService::deleteRole(int id)
{
    const Json result = co_await _delete(_recordPath("roles", id));
    co_return _rowsAffected(result);
}

// ---- Tax settings -----------------------------------------------------------------------------

QCoro::Task<std::optional<TaxSettings>> ApiService::getTaxSettings(int userId)
{
    const Json data = co_await _get(QStringLiteral("tax_settings"), _userQuery(userId));
    co_return _oneRecord<TaxSettings>(data);
}

QCoro::Task<TaxSettings> ApiService::saveTaxSettings(TaxSettings settings)
{
    Json body = Json::object();
    body["user_id"] = settings.userId;
    body["tax_enabled"] = wireFlag(settings.taxEnabled);
    body["tax_rate"] = settings.taxRate;
    body["tax_label"] = settings.taxLabel.toStdString();
    body["price_includes_tax"] = wireFlag(settings.priceIncludesTax);
    const Json data = co_await _post(QStringLiteral("tax_settings"), std::move(body));
    co_return _createdRecord<TaxSettings>(data);
}
