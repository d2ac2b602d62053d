#pragma once

// The stock history without its widgets: the summary, the reasons, the entry id and the bodies and
// texts of the edit and delete dialogs. Entries are the back end's stock-log rows, newest first.

#include "utils/json.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

inline const QString allReasonsKey = QStringLiteral("semua");

// The filter chips in order: "semua", then the five reason codes, with their labels.
QList<std::pair<QString, QString>> stockReasonChips();

struct ReasonStyle {
    QString label; // the code itself for an unknown reason
    QString icon;  // a Material icon name
    QColor color;
};
ReasonStyle reasonStyle(const QString& reason);

// "reason" as text; empty when missing.
QString entryReason(const Json& entry);
// A numeric field's whole part (the fraction dropped); 0 when missing or not a number.
qint64 wholePart(const Json& entry, std::string_view key);
// The id edit and delete address: only a finite whole number in int range.
std::optional<int> stockLogEntryId(const Json& entry);

struct StockSummary {
    qint64 current = 0; // the newest entry's stock_after
    qint64 totalIn = 0;
    qint64 totalOut = 0; // as a positive number
};
StockSummary stockSummary(const std::vector<Json>& entries);

// The entries of one reason ("semua": all), in order.
std::vector<Json> filterStockLog(const std::vector<Json>& entries, const QString& reasonKey);

// "+5" for a change above 0, else the bare number ("-3", "0").
QString signedChangeText(qint64 change);
// The delete dialog: the change as "+4" when it is 1 or more, else bare; the correction announced
// is its reverse ("-4", "+3", "+0").
QString correctionText(qint64 change);
// "dd MMM yyyy, HH:mm" with English months, as written (no zone conversion); empty when the text
// cannot be read as a date and time.
QString entryTimeText(const Json& entry);

// What the edit dialog starts from.
struct StockLogEditState {
    bool isSale = false;
    qint64 change = 0;
    qint64 before = 0;
    qint64 after = 0;
    bool incoming = true; // a change of 0 or more
    QString amountText;   // the change's absolute value
    QString note;
};
StockLogEditState stockLogEditState(const Json& entry);

// The update the dialog sends; none when the amount is not a whole number of 0 or more (the
// dialog then says "Jumlah harus angka positif"). The entry keeps its direction; a sale sends no
// change; an empty note is left out (a note cannot be cleared).
struct StockLogEdit {
    std::optional<int> changeAmount;
    std::optional<QString> note;
};
std::optional<StockLogEdit> stockLogEditRequest(const StockLogEditState& state, const QString& amountText,
                                                const QString& noteText);
