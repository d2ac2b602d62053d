/*
 * Converts transaction lines between JSON rows and TransactionItem values, reads a whole list of
 * lines, and splits a line's name into its base name and modifiers. The one-argument fromMap
 * passes a null pool to the pooled overload. toMap writes the same eight keys that fromMap reads.
 */
#include "models/transaction_item.h"

#include "utils/errors.h"
#include "utils/json_value.h"

TransactionItem TransactionItem::fromMap(const Json& map)
{
    return fromMap(map, nullptr);
}

TransactionItem TransactionItem::fromMap(const Json& map, TextPool* pool)
{
    // A row that is not an object is rejected here, before any field is read.
    requireObject(map, "transaction item");
    // menu_name is the one lenient text: if it is absent, the name is empty text rather than an
    // error. Every other key except id is required.
    const Json* menuName = fieldValue(map, "menu_name");
    return TransactionItem{
        .id = optionalField(map, "id", readParsedInt),
        .transactionId = requiredField(map, "transaction_id", readParsedInt),
        .menuItemId = requiredField(map, "menu_item_id", readParsedInt),
        .menuName = menuName ? valueText(*menuName, pool) : QString(),
        .quantity = requiredField(map, "quantity", readParsedInt),
        .price = requiredField(map, "price", readNumber),
        .hpp = requiredField(map, "hpp", readNumber),
        .profit = requiredField(map, "profit", readNumber),
    };
}

Json TransactionItem::toMap() const
{
    return Json{
        {"id", orNull(id)},
        {"transaction_id", transactionId},
        {"menu_item_id", menuItemId},
        {"menu_name", wireText(menuName)},
        {"quantity", quantity},
        {"price", price},
        {"hpp", hpp},
        {"profit", profit},
    };
}

TransactionItem TransactionItem::copyWith(int newTransactionId) const
{
    TransactionItem copy = *this;
    copy.transactionId = newTransactionId;
    return copy;
}

std::vector<TransactionItem> readTransactionItems(const Json& items, TextPool* pool)
{
    std::vector<TransactionItem> lines;
    // Null items, as in a row sent without its lines, give an empty list rather than an error.
    if (items.is_null()) return lines;
    if (!items.is_array()) throw FormatError("\"items\" must be a list");
    lines.reserve(items.size());
    // One unreadable line throws out of the whole call, so no partial list is returned.
    for (const Json& item : items) lines.push_back(TransactionItem::fromMap(item, pool));
    return lines;
}

LineName splitLineName(const QString& name)
{
    // Example: in "Es Teh (Less sugar, Large)", open is 7 and close is 25, and the inside is
    // mid(8, 17), which is "Less sugar, Large".
    const auto open = name.indexOf(QLatin1Char('('));
    const auto close = name.lastIndexOf(QLatin1Char(')'));
    // A ")" that comes before the only "(", as in "A) B (", gives open 5 and close 1, so the whole
    // name stays the base.
    if (open < 0 || close < 0 || open > close) return {name, {}};
    LineName parts{name.left(open).trimmed(), {}};
    const QString inside = name.mid(open + 1, close - open - 1);
    // Each piece is trimmed, so ", Large" becomes "Large". An empty "()" still gives one empty
    // modifier.
    for (const QString& modifier : inside.split(QLatin1Char(','))) parts.modifiers.append(modifier.trimmed());
    return parts;
}
