#include "models/transaction.h"

#include "utils/errors.h"
#include "utils/json_value.h"
#include "utils/time_text.h"

#include <QtGlobal>

namespace {

QString textOr(const Json& map, std::string_view key, const QString& fallback, TextPool* pool)
{
    const Json* value = fieldValue(map, key);
    return value ? valueText(*value, pool) : fallback;
}

// True only when the value's text is "1": 1 and "1", not 1.0 or true.
bool textIsOne(const Json* value)
{
    if (!value) return false;
    if (value->is_string()) return value->get_ref<const std::string&>() == "1";
    return value->is_number_integer() && value->get<std::int64_t>() == 1;
}

QDateTime requiredTime(const Json& map, std::string_view key)
{
    const Json* value = fieldValue(map, key);
    if (!value) throw FormatError("missing \"" + std::string(key) + "\"");
    const auto parsed = value->is_string()
        ? parseTimeText(std::string_view(value->get_ref<const std::string&>()))
        : parseTimeText(valueText(*value));
    if (!parsed) throw FormatError("\"" + std::string(key) + "\" must be a date and time");
    return *parsed;
}

} // namespace

bool sameStatus(const QString& status, const QString& expected)
{
    return status.trimmed().compare(expected.trimmed(), Qt::CaseInsensitive) == 0;
}

Transaction Transaction::fromMap(const Json& map)
{
    return fromMap(map, nullptr);
}

Transaction Transaction::fromMap(const Json& map, TextPool* pool)
{
    requireObject(map, "transaction");
    return Transaction{
        .id = optionalField(map, "id", readParsedInt),
        .userId = requiredField(map, "user_id", readParsedInt),
        .branchId = optionalField(map, "branch_id", readParsedInt),
        .tableNumber = optionalField(map, "table_number", [pool](const Json& value, std::string_view) {
            return valueText(value, pool);
        }),
        .customerName = textOr(map, "customer_name", QString(), pool),
        .subtotal = requiredField(map, "subtotal", readNumber),
        .taxEnabled = textIsOne(fieldValue(map, "tax_enabled")),
        .taxAmount = requiredField(map, "tax_amount", readNumber),
        .total = requiredField(map, "total", readNumber),
        .totalProfit = requiredField(map, "total_profit", readNumber),
        .paymentMethod = textOr(map, "payment_method", QStringLiteral("Cash"), pool),
        .status = textOr(map, "status", QStringLiteral("Menunggu"), pool),
        .createdAt = requiredTime(map, "created_at"),
        .items = {},
    };
}

Json Transaction::toMap() const
{
    return Json{
        {"id", orNull(id)},
        {"user_id", userId},
        {"branch_id", orNull(branchId)},
        {"table_number", orNull(tableNumber)},
        {"customer_name", wireText(customerName)},
        {"subtotal", subtotal},
        {"tax_enabled", wireFlag(taxEnabled)},
        {"tax_amount", taxAmount},
        {"total", total},
        {"total_profit", totalProfit},
        {"payment_method", wireText(paymentMethod)},
        {"status", wireText(status)},
        {"created_at", wireText(toTimeText(createdAt))},
    };
}

Transaction Transaction::copyWith(std::vector<TransactionItem> newItems,
                                  const TransactionChanges& changes) const
{
    Transaction copy = *this;
    copy.items = std::move(newItems);
    if (changes.status) copy.status = *changes.status;
    if (changes.subtotal) copy.subtotal = *changes.subtotal;
    if (changes.total) copy.total = *changes.total;
    if (changes.totalProfit) copy.totalProfit = *changes.totalProfit;
    return copy;
}

std::vector<Transaction> readTransactionRows(const Json& data)
{
    if (data.is_null()) return {};
    if (!data.is_array()) throw FormatError("transaction list must be a list");
    TransactionRowReader reader;
    for (const Json& row : data) reader.addRow(row);
    return reader.takeRows();
}

bool TransactionRowReader::addRow(const Json& row)
{
    if (_rows.size() >= _rowLimit) return false;
    try {
        Transaction transaction = Transaction::fromMap(row, &_pool);
        const auto items = row.find("items");
        if (items != row.end() && items->is_array() && !items->empty())
            transaction.items = readTransactionItems(*items, &_pool);
        _rows.push_back(std::move(transaction));
    } catch (const std::exception& error) {
        // The message names the key only: rows carry customer names.
        qWarning("Skipping unreadable transaction row %zu: %s", _index, error.what());
    }
    ++_index;
    return _rows.size() < _rowLimit;
}

void TransactionRowReader::restart()
{
    _rows.clear();
    _index = 0;
}

bool isReturnLine(const TransactionItem& line)
{
    return line.menuName.startsWith(QLatin1String("[RETUR]"));
}

double saleProfit(const Transaction& sale)
{
    double costOfGoods = 0;
    for (const TransactionItem& line : sale.items)
        if (!isReturnLine(line)) costOfGoods += line.hpp * line.quantity;
    return sale.subtotal - costOfGoods;
}
