/*
 * Reads transactions and their item lines from back-end JSON in two ways. One reads a parsed tree
 * (fromMap, readTransactionWithItems, readTransactionRows). The other streams parser events
 * through TransactionRowReader::Events, which keeps only the known keys of each row in fixed slots
 * and builds a Transaction from those slots without building the row as a tree. Both paths use the
 * same defaults, required keys and error texts. TransactionRowReader::_keep builds each row, skips
 * and logs any row that throws, and stops at _rowLimit, with text shared through the reader's
 * TextPool. The file also writes the request body for a sale and works out a sale's profit.
 */
#include "models/transaction.h"

#include "utils/errors.h"
#include "utils/json_rows.h"
#include "utils/json_value.h"
#include "utils/time_text.h"

#include <QtGlobal>

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Any present value is turned to text by valueText, so a numeric customer name such as 12 reads as
// "12"; a missing or null key gives the fallback.
QString textOr(const Json& map, std::string_view key, const QString& fallback, TextPool* pool)
{
    const Json* value = fieldValue(map, key);
    return value ? valueText(*value, pool) : fallback;
}

// True only when the value's text is "1": 1 and "1", not 1.0 or true.
bool textIsOne(const Json* value)
{
    // A float 1.0, the boolean true and the text " 1" all give false.
    if (!value) return false;
    if (value->is_string()) return value->get_ref<const std::string&>() == "1";
    return value->is_number_integer() && value->get<std::int64_t>() == 1;
}

QDateTime requiredTime(const Json& map, std::string_view key)
{
    const Json* value = fieldValue(map, key);
    if (!value) throw FormatError("missing \"" + std::string(key) + "\"");
    // String values are parsed straight from their bytes; any other value is parsed from its text.
    const auto parsed = value->is_string() ? parseTimeText(std::string_view(value->get_ref<const std::string&>()))
                                           : parseTimeText(valueText(*value));
    if (!parsed) throw FormatError("\"" + std::string(key) + "\" must be a date and time");
    return *parsed;
}

} // namespace

bool sameStatus(const QString& status, const QString& expected)
{
    // Surrounding spaces and letter case are ignored: " cash" matches "Cash".
    return status.trimmed().compare(expected.trimmed(), Qt::CaseInsensitive) == 0;
}

Transaction Transaction::fromMap(const Json& map)
{
    // Reads the same fields with no pool, so text values are not shared.
    return fromMap(map, nullptr);
}

Transaction Transaction::fromMap(const Json& map, TextPool* pool)
{
    requireObject(map, "transaction");
    // A missing payment method reads as "Cash" and a missing status as "Menunggu". created_at is
    // required and must parse. The items are left empty for the caller to fill.
    return Transaction{
        .id = optionalField(map, "id", readParsedInt),
        .userId = requiredField(map, "user_id", readParsedInt),
        .branchId = optionalField(map, "branch_id", readParsedInt),
        .tableNumber = optionalField(map, "table_number",
                                     [pool](const Json& value, std::string_view) { return valueText(value, pool); }),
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
    // The map carries no items; transactionRequestBody adds them.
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

Json transactionRequestBody(const Transaction& transaction)
{
    Json body = transaction.toMap();
    Json items = Json::array();
    // Each line goes out as its copyWith(0); the transaction's own lines are not changed.
    for (const TransactionItem& line : transaction.items) items.push_back(line.copyWith(0).toMap());
    body["items"] = std::move(items);
    return body;
}

Transaction readTransactionWithItems(const Json& data)
{
    requireObject(data, "data");
    // readTransactionItems runs only when "items" holds a value; a missing or null key gives no
    // lines.
    Transaction transaction = Transaction::fromMap(data);
    const Json* lines = fieldValue(data, "items");
    transaction.items = lines ? readTransactionItems(*lines) : std::vector<TransactionItem>{};
    return transaction;
}

Transaction Transaction::copyWith(std::vector<TransactionItem> newItems, const TransactionChanges& changes) const
{
    // Items are always replaced; each of the four other fields changes only when its change is
    // set, and every other field keeps this transaction's value.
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
    // A null list reads as no rows rather than as an error; any other non-array value throws.
    if (data.is_null()) return {};
    if (!data.is_array()) throw FormatError("transaction list must be a list");
    TransactionRowReader reader;
    // Once the reader reaches its limit, each further row returns at once without being built.
    for (const Json& row : data) reader.addRow(row);
    return reader.takeRows();
}

template <typename Build>
bool TransactionRowReader::_keep(Build build)
{
    // At the limit nothing is built and _index does not advance.
    if (_rows.size() >= _rowLimit) return false;
    try {
        // A row that throws is logged and dropped. _index counts kept and dropped rows alike, so
        // the logged number is the row's place in the list.
        _rows.push_back(build());
    } catch (const std::exception& error) {
        // The message names the key only: rows carry customer names.
        qWarning("Skipping unreadable transaction row %zu: %s", _index, error.what());
    }
    ++_index;
    // This is false once this row filled the limit, so a caller can stop feeding rows.
    return _rows.size() < _rowLimit;
}

bool TransactionRowReader::addRow(const Json& row)
{
    return _keep([&] {
        Transaction transaction = Transaction::fromMap(row, &_pool);
        // Lines are read only when "items" is a non-empty array; an object or scalar under "items"
        // is ignored here.
        const auto items = row.find("items");
        if (items != row.end() && items->is_array() && !items->empty())
            transaction.items = readTransactionItems(*items, &_pool);
        return transaction;
    });
}

// _pool is kept, so text shared in an earlier round is still shared.
void TransactionRowReader::restart()
{
    _rows.clear();
    _index = 0;
}

namespace {

// One value of a row as the parser gave it: scalars as they are, a container built as a tree.
// Null stands for a missing key too, as fieldValue reads both.
struct RawValue {
    // type tells which of the fields below holds the value; the others may hold data from an
    // earlier row and are not read.
    Json::value_t type = Json::value_t::null;
    bool flag = false;
    std::int64_t integer = 0;
    std::uint64_t whole = 0;
    double real = 0;
    std::string text;
    Json tree;

    // Rebuilds a Json only for the slower paths that hand the value to a json_value reader.
    Json json() const
    {
        switch (type) {
        case Json::value_t::null: return Json();
        case Json::value_t::boolean: return Json(flag);
        case Json::value_t::number_integer: return Json(integer);
        case Json::value_t::number_unsigned: return Json(whole);
        case Json::value_t::number_float: return Json(real);
        case Json::value_t::string: return Json(text);
        default: return tree;
        }
    }
};

// The readers of json_value.h on a RawValue: the common shapes directly, any other through the
// same reader on a tree, so that values and error texts stay those of the tree path.
template <typename Read>
auto requiredRaw(const RawValue& value, std::string_view key, Read read)
{
    // The null type covers both a missing key and a JSON null, as in requiredField.
    if (value.type == Json::value_t::null) throw FormatError("missing \"" + std::string(key) + "\"");
    return read(value, key);
}

template <typename Read>
auto optionalRaw(const RawValue& value, std::string_view key, Read read) -> std::optional<decltype(read(value, key))>
{
    if (value.type == Json::value_t::null) return std::nullopt;
    return read(value, key);
}

int rawParsedInt(const RawValue& value, std::string_view key)
{
    // A non-negative integer that fits an int is taken at once. Negatives, larger values and text
    // such as "42" go through readParsedInt on a rebuilt value, which decides both the result and
    // the error.
    if (value.type == Json::value_t::number_unsigned
        && value.whole <= static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
        return static_cast<int>(value.whole);
    return readParsedInt(value.json(), key);
}

// Numbers of all three kinds convert directly; text and other values go to readNumber, which reads
// or refuses them.
double rawNumber(const RawValue& value, std::string_view key)
{
    switch (value.type) {
    case Json::value_t::number_float: return value.real;
    case Json::value_t::number_unsigned: return static_cast<double>(value.whole);
    case Json::value_t::number_integer: return static_cast<double>(value.integer);
    default: return readNumber(value.json(), key);
    }
}

QString rawText(const RawValue& value, TextPool* pool)
{
    // Strings are shared through the pool, so pool must not be null; record and lines always pass
    // the reader's pool.
    if (value.type == Json::value_t::string) return pool->share(value.text);
    return valueText(value.json());
}

bool rawTextIsOne(const RawValue& value)
{
    switch (value.type) {
    // This gives the same answers as textIsOne: true, 1.0 and "01" all give false.
    case Json::value_t::string: return value.text == "1";
    case Json::value_t::number_integer: return value.integer == 1;
    case Json::value_t::number_unsigned: return value.whole == 1;
    default: return false;
    }
}

QDateTime rawTime(const RawValue& value, std::string_view key)
{
    // A missing value throws from requiredRaw; a present one whose text does not parse throws
    // after the call.
    const auto parsed = requiredRaw(value, key, [](const RawValue& present, std::string_view) {
        return present.type == Json::value_t::string ? parseTimeText(std::string_view(present.text))
                                                     : parseTimeText(valueText(present.json()));
    });
    if (!parsed) throw FormatError("\"" + std::string(key) + "\" must be a date and time");
    return *parsed;
}

// The values index the _row slots and rowKeyCount sizes the array. The items slot is never filled,
// since lines are kept in _items and _itemsListed instead.
enum RowKey {
    rowId,
    userId,
    branchId,
    tableNumber,
    customerName,
    subtotal,
    taxEnabled,
    taxAmount,
    total,
    totalProfit,
    paymentMethod,
    status,
    createdAt,
    items,
    rowKeyCount
};
// These index ItemValues::values in the same way, for one line of "items".
enum ItemKey { itemId, transactionId, menuItemId, menuName, quantity, price, hpp, profit, itemKeyCount };
// True when key is text; the length is known here, so the comparison needs no call.
template <std::size_t N>
bool keyIs(std::string_view key, const char (&text)[N])
{
    // N includes the terminating null, so N - 1 is the key's length: "id" has N = 3 and matches
    // only keys of size 2.
    return key.size() == N - 1 && std::memcmp(key.data(), text, N - 1) == 0;
}

// The key's place among the row's keys, or -1: one comparison or two for each key read.
int rowKeyPlace(std::string_view key)
{
    // Keys are first split by length. "total" and "items" share length 5, so a key of that size
    // costs at most two memcmp calls; any unknown key gives -1, and its value is skipped.
    switch (key.size()) {
    case 2: return keyIs(key, "id") ? rowId : -1;
    case 5: return keyIs(key, "total") ? total : keyIs(key, "items") ? items : -1;
    case 6: return keyIs(key, "status") ? status : -1;
    case 7: return keyIs(key, "user_id") ? userId : -1;
    case 8: return keyIs(key, "subtotal") ? subtotal : -1;
    case 9: return keyIs(key, "branch_id") ? branchId : -1;
    case 10: return keyIs(key, "tax_amount") ? taxAmount : keyIs(key, "created_at") ? createdAt : -1;
    case 11: return keyIs(key, "tax_enabled") ? taxEnabled : -1;
    case 12: return keyIs(key, "table_number") ? tableNumber : keyIs(key, "total_profit") ? totalProfit : -1;
    case 13: return keyIs(key, "customer_name") ? customerName : -1;
    case 14: return keyIs(key, "payment_method") ? paymentMethod : -1;
    default: return -1;
    }
}

// Line keys are split the same way; every length here has a single candidate.
int itemKeyPlace(std::string_view key)
{
    switch (key.size()) {
    case 2: return keyIs(key, "id") ? itemId : -1;
    case 3: return keyIs(key, "hpp") ? hpp : -1;
    case 5: return keyIs(key, "price") ? price : -1;
    case 6: return keyIs(key, "profit") ? profit : -1;
    case 8: return keyIs(key, "quantity") ? quantity : -1;
    case 9: return keyIs(key, "menu_name") ? menuName : -1;
    case 12: return keyIs(key, "menu_item_id") ? menuItemId : -1;
    case 14: return keyIs(key, "transaction_id") ? transactionId : -1;
    default: return -1;
    }
}

// isObject turns false when a list element is not an object, which fails the whole row in lines().
struct ItemValues {
    bool isObject = true;
    std::array<RawValue, itemKeyCount> values;
};

} // namespace

// Takes the events of one list element at a time. Depths are relative to the element: 1 inside
// the row, 2 inside its "items" list, 3 inside a line. A container the reader has no place for
// is passed over; one under a known key is built as a tree, as the tree path would see it.
class TransactionRowReader::Events {
public:
    explicit Events(TransactionRowReader& reader) : _reader(reader) {}

    bool null()
    {
        // A JSON null clears the slot, so it reads exactly like a missing key.
        return scalar([](RawValue& value) { value.type = Json::value_t::null; });
    }
    bool boolean(bool flag)
    {
        return scalar([&](RawValue& value) {
            value.type = Json::value_t::boolean;
            value.flag = flag;
        });
    }
    bool number_integer(Json::number_integer_t number)
    {
        return scalar([&](RawValue& value) {
            value.type = Json::value_t::number_integer;
            value.integer = number;
        });
    }
    bool number_unsigned(Json::number_unsigned_t number)
    {
        return scalar([&](RawValue& value) {
            value.type = Json::value_t::number_unsigned;
            value.whole = number;
        });
    }
    bool number_float(Json::number_float_t number, const Json::string_t& text)
    {
        return scalar(
            [&](RawValue& value) {
                value.type = Json::value_t::number_float;
                value.real = number;
            },
            [&](auto& builder) { return builder.number_float(number, text); });
    }
    bool string(Json::string_t& text)
    {
        return scalar(
            [&](RawValue& value) {
                value.type = Json::value_t::string;
                // Taken, not copied: the parser clears its buffer before it reads the next token.
                value.text.swap(text);
            },
            [&](auto& builder) { return builder.string(text); });
    }
    // Only the type is kept; its bytes go to the tree only while one is being built.
    bool binary(Json::binary_t& data)
    {
        return scalar([](RawValue& value) { value.type = Json::value_t::binary; },
                      [&](auto& builder) { return builder.binary(data); });
    }

    bool key(Json::string_t& name)
    {
        // Inside a container being passed over, keys go only to the tree being built, if any.
        // _place stays as the key that led into the container.
        if (_passing) return !_capture || _capture->key(name);
        // Row keys sit at depth 1 and line keys at depth 3; depth 2 is the items array, which has
        // no keys.
        if (_depth == 1) _place = rowKeyPlace(name);
        else if (_depth == 3) _place = itemKeyPlace(name);
        return true;
    }

    bool start_object(std::size_t size) { return open(true, size); }
    bool start_array(std::size_t size) { return open(false, size); }
    bool end_object()
    {
        return close([](auto& builder) { return builder.end_object(); });
    }
    bool end_array()
    {
        return close([](auto& builder) { return builder.end_array(); });
    }

    // Builds the Transaction for one element from the kept values, through _keep, so a throw skips
    // the row and the row limit applies. For a non-object element, requireObject runs on a null
    // Json to raise the same error the tree path gives.
    bool finishRow()
    {
        return _reader._keep([this] {
            if (!_isObject) requireObject(Json(), "transaction");
            Transaction transaction = record();
            // Lines are read only when "items" held an array with at least one element.
            if (_itemsListed && _itemCount > 0) transaction.items = lines();
            return transaction;
        });
    }
    // Clears the reader's kept rows and its row count.
    void restart() { _reader.restart(); }

private:
    // A scalar value: kept when it has a place, passed to the tree being built when inside one.
    template <typename Keep, typename Build>
    bool scalar(Keep keep, Build build)
    {
        // While passing over a container, scalars go to the tree when one is being built and are
        // dropped otherwise.
        if (_passing) return !_capture || build(*_capture);
        switch (_depth) {
        // The element itself is a scalar; finishRow will refuse it before it reads any slot.
        case 0: _isObject = false; break;
        case 1:
            // A scalar under "items" means there is no list, so lines counted before it are not
            // used.
            if (_place == items) _itemsListed = false;
            else if (_place >= 0) keep(_row[static_cast<std::size_t>(_place)]);
            break;
        // A scalar in the items list becomes a line marked as not an object, which fails the row.
        case 2: newLine().isObject = false; break;
        case 3:
            // The line being filled is the one newLine opened at depth 2, so _itemCount is at
            // least 1 here.
            if (_place >= 0) keep(_items[_itemCount - 1].values[static_cast<std::size_t>(_place)]);
            break;
        }
        return true;
    }

    template <typename Keep>
    bool scalar(Keep keep)
    {
        // Types without a build of their own come here: null, boolean and both integer kinds. The
        // value is kept into a temporary and then replayed to the tree.
        return scalar(keep, [&](auto& builder) {
            RawValue value;
            keep(value);
            switch (value.type) {
            case Json::value_t::boolean: return builder.boolean(value.flag);
            case Json::value_t::number_integer: return builder.number_integer(value.integer);
            case Json::value_t::number_unsigned: return builder.number_unsigned(value.whole);
            default: return builder.null();
            }
        });
    }

    bool open(bool object, std::size_t size)
    {
        if (_passing) {
            ++_depth;
            if (!_capture) return true;
            return object ? _capture->start_object(size) : _capture->start_array(size);
        }
        RawValue* target = nullptr;
        switch (_depth) {
        case 0:
            // Every list element starts a fresh row, whether or not it is an object.
            startRow();
            _isObject = object;
            if (object) {
                ++_depth;
                return true;
            }
            break;
        case 1:
            if (_place == items) {
                // Only an array under "items" lists lines; an object there is passed over with no
                // tree built.
                _itemsListed = !object;
                // A repeated "items" key starts the lines again, so the last one wins.
                _itemCount = 0;
                if (!object) {
                    ++_depth;
                    return true;
                }
            } else if (_place >= 0) {
                target = &_row[static_cast<std::size_t>(_place)];
            }
            break;
        case 2:
            // Each element of the items list opens a new line.
            newLine().isObject = object;
            if (object) {
                ++_depth;
                return true;
            }
            break;
        case 3:
            if (_place >= 0) target = &_items[_itemCount - 1].values[static_cast<std::size_t>(_place)];
            break;
        }
        // Any other container is passed over. _passFrom holds the depth it opened at, so close
        // knows when its matching end arrives.
        _passing = true;
        _passFrom = _depth++;
        // A container under an unknown key, or a container inside a line element that is not an
        // object, is skipped without being built.
        if (!target) return true;
        // A container under a known key is built as a tree by the library's DOM builder, so the
        // readers see what the tree path would see.
        target->type = object ? Json::value_t::object : Json::value_t::array;
        // The slot is reused across rows, so an earlier tree is cleared first.
        target->tree = Json();
        // The builder is created with exceptions off, so a failure shows only as a false return,
        // which stops the parse.
        _capture.emplace(target->tree, false);
        return object ? _capture->start_object(size) : _capture->start_array(size);
    }

    template <typename Build>
    bool close(Build build)
    {
        // The depth goes back first. Passing ends only when it returns to _passFrom, after the
        // container's own end event has reached the tree.
        --_depth;
        if (!_passing) return true;
        const bool built = !_capture || build(*_capture);
        if (_depth == _passFrom) {
            _passing = false;
            _capture.reset();
        }
        return built;
    }

    void startRow()
    {
        // Only the types are reset; text buffers from the earlier row stay for reuse.
        for (RawValue& value : _row) value.type = Json::value_t::null;
        _itemsListed = false;
        _itemCount = 0;
    }

    ItemValues& newLine()
    {
        // The vector grows only when a row has more lines than any row before it; older entries
        // are reused.
        if (_itemCount == _items.size()) _items.emplace_back();
        ItemValues& line = _items[_itemCount++];
        line.isObject = true;
        for (RawValue& value : line.values) value.type = Json::value_t::null;
        return line;
    }

    Transaction record()
    {
        // The defaults and required keys match Transaction::fromMap, so both paths accept and
        // refuse the same rows.
        TextPool* pool = &_reader._pool;
        const auto& row = _row;
        const auto text = [pool](const RawValue& value, std::string_view) { return rawText(value, pool); };
        return Transaction{
            .id = optionalRaw(row[rowId], "id", rawParsedInt),
            .userId = requiredRaw(row[userId], "user_id", rawParsedInt),
            .branchId = optionalRaw(row[branchId], "branch_id", rawParsedInt),
            .tableNumber = optionalRaw(row[tableNumber], "table_number", text),
            .customerName = row[customerName].type == Json::value_t::null ? QString()
                                                                          : rawText(row[customerName], pool),
            .subtotal = requiredRaw(row[subtotal], "subtotal", rawNumber),
            .taxEnabled = rawTextIsOne(row[taxEnabled]),
            .taxAmount = requiredRaw(row[taxAmount], "tax_amount", rawNumber),
            .total = requiredRaw(row[total], "total", rawNumber),
            .totalProfit = requiredRaw(row[totalProfit], "total_profit", rawNumber),
            .paymentMethod = row[paymentMethod].type == Json::value_t::null ? QStringLiteral("Cash")
                                                                            : rawText(row[paymentMethod], pool),
            .status = row[status].type == Json::value_t::null ? QStringLiteral("Menunggu") : rawText(row[status], pool),
            .createdAt = rawTime(row[createdAt], "created_at"),
            .items = {},
        };
    }

    std::vector<TransactionItem> lines()
    {
        TextPool* pool = &_reader._pool;
        std::vector<TransactionItem> read;
        read.reserve(_itemCount);
        for (std::size_t index = 0; index < _itemCount; ++index) {
            const ItemValues& line = _items[index];
            // One non-object line throws and drops the whole row, not just that line.
            if (!line.isObject) requireObject(Json(), "transaction item");
            const auto& values = line.values;
            read.push_back(TransactionItem{
                .id = optionalRaw(values[itemId], "id", rawParsedInt),
                .transactionId = requiredRaw(values[transactionId], "transaction_id", rawParsedInt),
                .menuItemId = requiredRaw(values[menuItemId], "menu_item_id", rawParsedInt),
                .menuName = values[menuName].type == Json::value_t::null ? QString() : rawText(values[menuName], pool),
                .quantity = requiredRaw(values[quantity], "quantity", rawParsedInt),
                .price = requiredRaw(values[price], "price", rawNumber),
                .hpp = requiredRaw(values[hpp], "hpp", rawNumber),
                .profit = requiredRaw(values[profit], "profit", rawNumber),
            });
        }
        // Lines keep the order they had in the list.
        return read;
    }

    TransactionRowReader& _reader;
    std::array<RawValue, rowKeyCount> _row;
    std::vector<ItemValues> _items; // kept across rows so their text buffers are reused
    std::size_t _itemCount = 0;
    bool _isObject = true;
    bool _itemsListed = false;
    // The depth is counted from the current list element, not from the top of the reply.
    int _depth = 0;
    // The slot index of the last key seen at depth 1 or 3, or -1 for a key the reader does not
    // keep.
    int _place = -1;
    // True while the reader is inside a container it does not read key by key.
    bool _passing = false;
    int _passFrom = 0;
    // Holds a builder only while a container under a known key is being built.
    std::optional<nlohmann::detail::json_sax_dom_parser<Json>> _capture;
};

EnvelopeWithRows TransactionRowReader::parseReply(std::string_view text)
{
    // A new Events is made for each reply, so its row slots and line buffers are reused only
    // within that reply.
    Events events(*this);
    return parseEnvelopeRowEvents(text, events);
}

bool isReturnLine(const TransactionItem& line)
{
    // The prefix test is case-sensitive and must start at the first character; a leading space
    // makes it fail.
    return line.menuName.startsWith(QLatin1String("[RETUR]"));
}

double saleProfit(const Transaction& sale)
{
    // Profit is the subtotal less the cost of every line that is not a return; tax plays no part.
    // With a subtotal of 50000 and one line of hpp 10000 × 2 plus a return line, the profit is
    // 30000.
    double costOfGoods = 0;
    for (const TransactionItem& line : sale.items)
        if (!isReturnLine(line)) costOfGoods += line.hpp * line.quantity;
    return sale.subtotal - costOfGoods;
}
