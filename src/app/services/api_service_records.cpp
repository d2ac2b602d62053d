// ApiService: promotions, payment methods, sales types, tables and saved printers, which travel
// as plain maps passed through unchanged.
#include "services/api_service.h"

// Each method here hands Json rows to the untyped helpers by table name. The lists are read per
// account through _listByAccount, except tables and saved printers.
QCoro::Task<std::vector<Json>> ApiService::getPromos(int userId)
{
    return _listByAccount("promos", userId);
}

QCoro::Task<int> ApiService::createPromo(Json data)
{
    return _createRow("promos", std::move(data));
}

QCoro::Task<int> ApiService::updatePromo(int id, Json data)
{
    return _updateRow("promos", id, std::move(data));
}

QCoro::Task<int> ApiService::deletePromo(int id)
{
    return _deleteRow("promos", id);
}

QCoro::Task<std::vector<Json>> ApiService::getPaymentMethods(int userId)
{
    return _listByAccount("payment_methods", userId);
}

QCoro::Task<int> ApiService::createPaymentMethod(Json data)
{
    return _createRow("payment_methods", std::move(data));
}

QCoro::Task<int> ApiService::updatePaymentMethod(int id, Json data)
{
    return _updateRow("payment_methods", id, std::move(data));
}

QCoro::Task<int> ApiService::deletePaymentMethod(int id)
{
    return _deleteRow("payment_methods", id);
}

QCoro::Task<std::vector<Json>> ApiService::getSalesTypes(int userId)
{
    return _listByAccount("sales_types", userId);
}

QCoro::Task<int> ApiService::createSalesType(Json data)
{
    return _createRow("sales_types", std::move(data));
}

QCoro::Task<int> ApiService::updateSalesType(int id, Json data)
{
    return _updateRow("sales_types", id, std::move(data));
}

QCoro::Task<int> ApiService::deleteSalesType(int id)
{
    return _deleteRow("sales_types", id);
}

QCoro::Task<std::vector<Json>> ApiService::getTables(int userId, int branchId)
{
    // Tables are filtered by account and branch together, both ids sent as decimal query pairs,
    // instead of by the account alone as in _listByAccount.
    QueryPairs query{{QStringLiteral("user_id"), QString::number(userId)},
                     {QStringLiteral("branch_id"), QString::number(branchId)}};
    const Json data = co_await _get(QStringLiteral("tables"), std::move(query));
    // _mapList turns the reply into plain maps and applies its own checks to the shape of the
    // data.
    co_return _mapList(data);
}

QCoro::Task<int> ApiService::createTable(Json data)
{
    return _createRow("tables", std::move(data));
}

QCoro::Task<int> ApiService::updateTable(int id, Json data)
{
    return _updateRow("tables", id, std::move(data));
}

QCoro::Task<int> ApiService::deleteTable(int id)
{
    return _deleteRow("tables", id);
}

QCoro::Task<std::vector<Json>> ApiService::getSavedPrinters()
{
    // Shared by every account: no query.
    const Json data = co_await _get(QStringLiteral("saved_printers"));
    co_return _mapList(data);
}

QCoro::Task<int> ApiService::insertSavedPrinter(Json data)
{
    // Despite the name "insert", this goes through the same _createRow call as every other create
    // here.
    return _createRow("saved_printers", std::move(data));
}

QCoro::Task<int> ApiService::updateSavedPrinter(int id, Json data)
{
    return _updateRow("saved_printers", id, std::move(data));
}

QCoro::Task<int> ApiService::deleteSavedPrinter(int id)
{
    return _deleteRow("saved_printers", id);
}
