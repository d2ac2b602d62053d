// ApiService: promotions, payment methods, sales types, tables and saved printers, which travel
// as plain maps passed through unchanged.
#include "services/api_service.h"

QCoro::Task<std::vector<Json>> ApiService::getPromos(int userId)
{
    const Json data = co_await _get(QStringLiteral("promos"), _userQuery(userId));
    co_return _mapList(data);
}

QCoro::Task<int> ApiService::createPromo(Json data)
{
    const Json created = co_await _post(QStringLiteral("promos"), std::move(data));
    co_return _createdId(created);
}

QCoro::Task<int> ApiService::updatePromo(int id, Json data)
{
    const Json result = co_await _put(_recordPath("promos", id), std::move(data));
    co_return _rowsAffected(result);
}

QCoro::Task<int> ApiService::deletePromo(int id)
{
    const Json result = co_await _delete(_recordPath("promos", id));
    co_return _rowsAffected(result);
}

QCoro::Task<std::vector<Json>> ApiService::getPaymentMethods(int userId)
{
    const Json data = co_await _get(QStringLiteral("payment_methods"), _userQuery(userId));
    co_return _mapList(data);
}

QCoro::Task<int> ApiService::createPaymentMethod(Json data)
{
    const Json created = co_await _post(QStringLiteral("payment_methods"), std::move(data));
    co_return _createdId(created);
}

QCoro::Task<int> ApiService::updatePaymentMethod(int id, Json data)
{
    const Json result = co_await _put(_recordPath("payment_methods", id), std::move(data));
    co_return _rowsAffected(result);
}

QCoro::Task<int> ApiService::deletePaymentMethod(int id)
{
    const Json result = co_await _delete(_recordPath("payment_methods", id));
    co_return _rowsAffected(result);
}

QCoro::Task<std::vector<Json>> ApiService::getSalesTypes(int userId)
{
    const Json data = co_await _get(QStringLiteral("sales_types"), _userQuery(userId));
    co_return _mapList(data);
}

QCoro::Task<int> ApiService::createSalesType(Json data)
{
    const Json created = co_await _post(QStringLiteral("sales_types"), std::move(data));
    co_return _createdId(created);
}

QCoro::Task<int> ApiService::updateSalesType(int id, Json data)
{
    const Json result = co_await _put(_recordPath("sales_types", id), std::move(data));
    co_return _rowsAffected(result);
}

QCoro::Task<int> ApiService::deleteSalesType(int id)
{
    const Json result = co_await _delete(_recordPath("sales_types", id));
    co_return _rowsAffected(result);
}

QCoro::Task<std::vector<Json>> ApiService::getTables(int userId, int branchId)
{
    QueryPairs query{{QStringLiteral("user_id"), QString::number(userId)},
                     {QStringLiteral("branch_id"), QString::number(branchId)}};
    const Json data = co_await _get(QStringLiteral("tables"), std::move(query));
    co_return _mapList(data);
}

QCoro::Task<int> ApiService::createTable(Json data)
{
    const Json created = co_await _post(QStringLiteral("tables"), std::move(data));
    co_return _createdId(created);
}

QCoro::Task<int> ApiService::updateTable(int id, Json data)
{
    const Json result = co_await _put(_recordPath("tables", id), std::move(data));
    co_return _rowsAffected(result);
}

QCoro::Task<int> ApiService::deleteTable(int id)
{
    const Json result = co_await _delete(_recordPath("tables", id));
    co_return _rowsAffected(result);
}

QCoro::Task<std::vector<Json>> ApiService::getSavedPrinters()
{
    // Shared by every account: no query.
    const Json data = co_await _get(QStringLiteral("saved_printers"));
    co_return _mapList(data);
}

QCoro::Task<int> ApiService::insertSavedPrinter(Json data)
{
    const Json created = co_await _post(QStringLiteral("saved_printers"), std::move(data));
    co_return _createdId(created);
}

QCoro::Task<int> ApiService::updateSavedPrinter(int id, Json data)
{
    const Json result = co_await _put(_recordPath("saved_printers", id), std::move(data));
    co_return _rowsAffected(result);
}

QCoro::Task<int> ApiService::deleteSavedPrinter(int id)
{
    const Json result = co_await _delete(_recordPath("saved_printers", id));
    co_return _rowsAffected(result);
}
