#pragma once

#include "models/transaction_item.h"
#include "utils/json.h"
#include "utils/json_value.h"

#include <QDateTime>
#include <QString>

#include <cstddef>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

// The status texts, written exactly as they stand.
namespace TransactionStatus {
inline const QString waiting = QStringLiteral("Menunggu");
inline const QString preparing = QStringLiteral("Sedang Disiapkan");
inline const QString ready = QStringLiteral("Siap");
inline const QString done = QStringLiteral("Selesai");
inline const QString partlyReturned = QStringLiteral("Dikembalikan Sebagian");
inline const QString fullyReturned = QStringLiteral("Full Retur");
} // namespace TransactionStatus

// Statuses are read trimmed and in any case (" menunggu " is "Menunggu"): older clients and hand
// edits left such spellings in stored rows.
bool sameStatus(const QString& status, const QString& expected);

struct TransactionChanges {
    std::optional<QString> status{};
    std::optional<double> subtotal{};
    std::optional<double> total{};
    std::optional<double> totalProfit{};
};

// A sale rung up at the cashier, or a manual cash-book entry (customerName is then the category,
// and the single line has menuItemId 0). Status texts: "Menunggu", "Sedang Disiapkan", "Siap",
// "Selesai", "Dikembalikan Sebagian", "Full Retur".
struct Transaction {
    std::optional<int> id{};
    int userId = 0;
    std::optional<int> branchId{};
    // The table's name for a dine-in sale.
    std::optional<QString> tableNumber{};
    QString customerName{};
    double subtotal = 0;
    bool taxEnabled = false;
    double taxAmount = 0;
    double total = 0;
    double totalProfit = 0;
    // The payment method's name, which is also the name of the cash box.
    QString paymentMethod{};
    QString status = QStringLiteral("Menunggu");
    QDateTime createdAt = QDateTime::currentDateTime();
    std::vector<TransactionItem> items{};

    // Ids are read from their text (12 and "12", not 12.0), amounts must be JSON numbers, the tax
    // flag is true only when its text is "1", and "created_at" must parse. Items stay empty.
    static Transaction fromMap(const Json& map);
    // As fromMap, with the texts shared through pool (see TextPool).
    static Transaction fromMap(const Json& map, TextPool* pool);
    // The thirteen row keys; the items are not part of it.
    Json toMap() const;
    Transaction copyWith(std::vector<TransactionItem> newItems, const TransactionChanges& changes = {}) const;
};

// A transaction as its request sends it: the row with its lines under "items", each line for
// transaction 0 (the back end numbers them).
Json transactionRequestBody(const Transaction& transaction);
// A row with its lines under "items" (a stored sale's answer, or a request body): fromMap, and the
// lines when there are any. Throws FormatError.
Transaction readTransactionWithItems(const Json& data);

// Lines whose name begins "[RETUR]" record returned quantities.
bool isReturnLine(const TransactionItem& line);

// The one profit every screen shows for a sale: what the business kept after promotion and
// points, tax left out (the subtotal), less hpp × quantity of every line that is not a return
// line. The stored totalProfit (before the promotion) is kept as written but never shown.
double saleProfit(const Transaction& sale);

// Reads the rows of a transaction list, each with the lines its "items" carries when that is a
// non-empty array. data null gives no rows; data that is not an array throws FormatError. A row
// that cannot be read is skipped with a console warning and the others keep their order.
// A row read with no items and with an id came without its lines: the caller fetches them.
std::vector<Transaction> readTransactionRows(const Json& data);

// The same reading one row at a time, as a reply is parsed: it keeps the first rowLimit records
// read and then asks for no more. Texts repeated across rows share one buffer.
class TransactionRowReader : public JsonRowSink {
public:
    explicit TransactionRowReader(std::size_t rowLimit = std::numeric_limits<std::size_t>::max()) : _rowLimit(rowLimit)
    {
    }

    bool addRow(const Json& row) override;
    void restart() override;
    std::vector<Transaction> takeRows() { return std::move(_rows); }

    // Parses a reply envelope as parseEnvelopeRows does, reading the rows of its "data" list
    // straight from the parser's events (no tree per row) with the same records and warnings.
    EnvelopeWithRows parseReply(std::string_view text);

private:
    class Events;
    // Keeps the record build makes, or warns with what it threw and skips the row.
    template <typename Build>
    bool _keep(Build build);

    std::size_t _rowLimit;
    std::size_t _index = 0;
    std::vector<Transaction> _rows;
    TextPool _pool;
};
