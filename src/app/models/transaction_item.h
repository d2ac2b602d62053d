#pragma once

#include "utils/json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class TextPool;

// One line of a transaction. A sold line's name carries its modifiers: "Fried Kwetiau (Spicy lv
// 1, No onion)"; a returned quantity is a line of its own named "[RETUR] " + the sold line's
// name, with profit 0. menuItemId is 0 on the single line of a manual cash-book entry.
struct TransactionItem {
    std::optional<int> id{};
    int transactionId = 0;
    int menuItemId = 0;
    QString menuName{};
    int quantity = 0;
    // Unit price charged, unit cost of goods, and the line's profit as its writer stored it.
    double price = 0;
    double hpp = 0;
    double profit = 0;

    // Ids and quantity are read from their text (12 and "12", not 12.0); the amounts must be
    // JSON numbers. A missing or null "menu_name" reads as empty text.
    static TransactionItem fromMap(const Json& map);
    // As fromMap, with the name shared through pool (see TextPool).
    static TransactionItem fromMap(const Json& map, TextPool* pool);
    Json toMap() const;
    // A copy belonging to another transaction; a new sale sends its lines with 0.
    TransactionItem copyWith(int newTransactionId) const;
};

// Reads a list of stored lines: null gives none, otherwise it must be an array of line objects.
std::vector<TransactionItem> readTransactionItems(const Json& items, TextPool* pool = nullptr);

// A line name split into the base name and its modifiers.
struct LineName {
    QString base{};
    QStringList modifiers{};
};

// "Es Teh (Less sugar, Large)" gives "Es Teh" with "Less sugar" and "Large". The modifiers lie
// between the first "(" and the last ")"; a name without that pair is a base without modifiers.
LineName splitLineName(const QString& name);
