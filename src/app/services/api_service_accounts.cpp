// ApiService: the account, branches, customers, employees, roles and the tax settings.
#include "services/api_service.h"

#include <algorithm>

// Sends the address as an "email" query pair on a GET of the users collection and hands the reply
// to _oneRecord, so whether the optional comes back empty is decided there, not here.
QCoro::Task<std::optional<User>> ApiService::getUserByEmail(QString email)
{
    QueryPairs query{{QStringLiteral("email"), email}};
    const Json data = co_await _get(QStringLiteral("users"), std::move(query));
    co_return _oneRecord<User>(data);
}

// This is the same single-record read as getUserByEmail, but it addresses the user by id through
// _recordPath instead of by a query.
QCoro::Task<std::optional<User>> ApiService::getUserById(int id)
{
    const Json data = co_await _get(_recordPath("users", id));
    co_return _oneRecord<User>(data);
}

// This is not a coroutine: it returns the task from _createRow directly, with the user moved into
// that call, so this frame holds nothing once it returns.
QCoro::Task<User> ApiService::createUser(User user)
{
    return _createRow("users", std::move(user));
}

// The third argument is a label passed to _updateRow along with the row, in the same way as the
// other typed updates in these files.
QCoro::Task<int> ApiService::updateUser(User user)
{
    return _updateRow("users", std::move(user), "the account");
}

// Maps a PasswordCheck to the text a user sees. Accepted gives an empty string and Wrong gives the
// caller's own text, so each screen can word a refusal itself; the remaining cases give fixed
// messages.
QString passwordCheckText(PasswordCheck result, const QString& wrong)
{
    switch (result) {
    case PasswordCheck::Accepted: return {};
    case PasswordCheck::Wrong: return wrong;
    case PasswordCheck::TooManyAttempts:
        return QStringLiteral("Terlalu banyak percobaan password. Tunggu sebentar, lalu coba lagi.");
    case PasswordCheck::ServerBusy: return QStringLiteral("Server sedang sibuk. Coba lagi sebentar lagi.");
    case PasswordCheck::Unreachable:
        return QStringLiteral("Tidak dapat terhubung ke server. Periksa koneksi, lalu coba lagi.");
    // Failed breaks out of the switch instead of returning, so it shares the fallback text below
    // with any value outside the listed cases.
    case PasswordCheck::Failed: break;
    }
    return QStringLiteral("Password belum dapat diperiksa karena kesalahan server. Coba lagi.");
}

// Classifies the exception thrown by a password request. A NetworkError means the server was not
// reached, and an ApiException with status 429 or 503 maps to too many attempts or a busy server.
// Anything else, including an ApiException with status 500, becomes Failed.
PasswordCheck failedRequestCheck(const std::exception& error)
{
    if (dynamic_cast<const NetworkError*>(&error)) return PasswordCheck::Unreachable;
    if (const auto* api = dynamic_cast<const ApiException*>(&error)) {
        if (api->statusCode() == 429) return PasswordCheck::TooManyAttempts;
        if (api->statusCode() == 503) return PasswordCheck::ServerBusy;
    }
    return PasswordCheck::Failed;
}

// Resolves to Accepted only when _unwrap accepts the reply. Every thrown error goes through the
// catch, which tells a wrong password apart from a check that could not be made.
QCoro::Task<PasswordCheck> ApiService::verifyPassword(QString password, int userId)
{
    // Declared outside the try so that the catch can still read the status and body of whatever
    // reply arrived.
    HttpReply reply;
    try {
        Json body = Json::object();
        body["user_id"] = userId;
        body["password"] = password.toStdString();
        HttpRequest request = _request(QByteArrayLiteral("POST"), _uri(QStringLiteral("verify_password")),
                                       std::move(body));
        // The back end checks an account's passwords in turn, a wrong one only after its delay:
        // while others guess, the owner's check may wait its turn for half a minute.
        request.transferTimeout = std::max(request.transferTimeout, std::chrono::milliseconds(60000));
        reply = co_await HttpTransport::send(std::move(request));
        _unwrap(reply);
        co_return PasswordCheck::Accepted;
    } catch (const std::exception& e) {
        // A refused password is a failure in the envelope, answered 401 (or, by some back ends, 200);
        // any other status or a reply that is no envelope says nothing about the password.
        const bool envelope =
            parseJsonWithinDepth(std::string_view(reply.body.constData(), std::size_t(reply.body.size()))).is_object();
        // For example, 401 and 204 both count as a refusal, while 503 does not.
        const bool refusal = reply.statusCode == 401 || (reply.statusCode >= 200 && reply.statusCode < 300);
        // A 401 with a JSON object body yields Wrong. A 503 with an object body is no refusal, so
        // failedRequestCheck turns it into ServerBusy. A 401 whose body is not an object is no
        // envelope, so its result is also left to failedRequestCheck.
        co_return (envelope && refusal) ? PasswordCheck::Wrong : failedRequestCheck(e);
    }
}

// The branch is optional: without it the body carries only user_id, and no branch_id key is sent
// at all.
QCoro::Task<> ApiService::resetAllData(int userId, std::optional<int> branchId)
{
    Json body = Json::object();
    body["user_id"] = userId;
    if (branchId) body["branch_id"] = *branchId;
    // Awaited only for completion. Whatever _post returns is discarded, so a failure reaches the
    // caller only as an exception from _post.
    co_await _post(QStringLiteral("reset_data"), std::move(body));
}

// ---- Branches ---------------------------------------------------------------------------------

QCoro::Task<std::vector<Branch>> ApiService::getBranchesByUserId(int userId)
{
    // Returns _listByAccount's task directly, with Branch as the element type. The untyped
    // overload used for employees and roles takes no type argument and yields Json maps instead.
    return _listByAccount<Branch>("branches", userId);
}

QCoro::Task<std::optional<Branch>> ApiService::getBranchById(int id)
{
    const Json data = co_await _get(_recordPath("branches", id));
    co_return _oneRecord<Branch>(data);
}

QCoro::Task<Branch> ApiService::createBranch(Branch branch)
{
    return _createRow("branches", std::move(branch));
}

QCoro::Task<int> ApiService::updateBranch(Branch branch)
{
    return _updateRow("branches", std::move(branch), "the branch");
}

QCoro::Task<int> ApiService::deleteBranch(int id)
{
    return _deleteRow("branches", id);
}

// ---- Customers --------------------------------------------------------------------------------

QCoro::Task<std::vector<Customer>> ApiService::getCustomersByUserId(int userId)
{
    return _listByAccount<Customer>("customers", userId);
}

QCoro::Task<Customer> ApiService::createCustomer(Customer customer)
{
    return _createRow("customers", std::move(customer));
}

QCoro::Task<int> ApiService::updateCustomer(Customer customer)
{
    return _updateRow("customers", std::move(customer), "the customer");
}

// Builds a PUT to the customer's record without sending it, with the full map from toMap (points
// included), as a KeyedRequest the caller can send later. The path needs the stored id, so
// _storedId is consulted before anything is built.
KeyedRequest ApiService::customerUpdateRequest(const Customer& customer)
{
    return KeyedRequest{QByteArrayLiteral("PUT"), _recordPath("customers", _storedId(customer.id, "the customer")),
                        customer.toMap()};
}

// Unlike customerUpdateRequest, this removes the "points" key from the body, so the request
// carries only the other details and leaves the points total out.
QCoro::Task<int> ApiService::updateCustomerDetails(Customer customer)
{
    const QString path = _recordPath("customers", _storedId(customer.id, "the customer"));
    Json body = customer.toMap();
    body.erase("points");
    const Json data = co_await _put(path, body);
    // The result is the row count that _rowsAffected reads from the reply.
    co_return _rowsAffected(data);
}

QCoro::Task<int> ApiService::deleteCustomer(int id)
{
    return _deleteRow("customers", id);
}

// ---- Employees --------------------------------------------------------------------------------

QCoro::Task<std::vector<Json>> ApiService::getEmployees(int userId)
{
    return _listByAccount("employees", userId);
}

// Turns every failure, and any reply data that is not an object, into nullopt. A caller therefore
// cannot tell a missing employee from a failed request.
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
    return _createRow("employees", std::move(data));
}

// The id is passed beside the map instead of being read from it, using _updateRow's overload for
// untyped rows.
QCoro::Task<int> ApiService::updateEmployee(int id, Json data)
{
    return _updateRow("employees", id, std::move(data));
}

QCoro::Task<int> ApiService::deleteEmployee(int id)
{
    return _deleteRow("employees", id);
}

// ---- Roles ------------------------------------------------------------------------------------

QCoro::Task<std::vector<Json>> ApiService::getRoles(int userId)
{
    return _listByAccount("roles", userId);
}

QCoro::Task<int> ApiService::createRole(Json data)
{
    return _createRow("roles", std::move(data));
}

QCoro::Task<int> ApiService::updateRole(int id, Json data)
{
    return _updateRow("roles", id, std::move(data));
}

QCoro::Task<int> ApiService::deleteRole(int id)
{
    return _deleteRow("roles", id);
}

// ---- Tax settings -----------------------------------------------------------------------------

QCoro::Task<std::optional<TaxSettings>> ApiService::getTaxSettings(int userId)
{
    // The settings are read per account through _userQuery, and _oneRecord decides whether a
    // record or nothing comes back.
    const Json data = co_await _get(QStringLiteral("tax_settings"), _userQuery(userId));
    co_return _oneRecord<TaxSettings>(data);
}

// Sends the settings as a POST on every save. The returned settings are read from the reply by
// _createdRecord, not copied from the argument.
QCoro::Task<TaxSettings> ApiService::saveTaxSettings(TaxSettings settings)
{
    Json body = Json::object();
    body["user_id"] = settings.userId;
    // Booleans go through wireFlag, as the stock settings flags do, so both use the same wire
    // form.
    body["tax_enabled"] = wireFlag(settings.taxEnabled);
    body["tax_rate"] = settings.taxRate;
    body["tax_label"] = settings.taxLabel.toStdString();
    body["price_includes_tax"] = wireFlag(settings.priceIncludesTax);
    const Json data = co_await _post(QStringLiteral("tax_settings"), std::move(body));
    co_return _createdRecord<TaxSettings>(data);
}
