/*
 * Holds the widget-free rules behind the stock history screen. They read stock-log JSON rows, sum
 * them into the summary tiles, filter them by reason, format their texts, and turn the edit
 * dialog's input into an update. The readers here are lenient: a missing or non-numeric field
 * becomes 0, empty text or no value instead of an error. The screen calls them on each load,
 * filter change and dialog, and they keep no state between calls.
 */
#include "screens/catalog/stock_history_rules.h"

#include "utils/format.h"
#include "utils/json_value.h"
#include "widgets/theme.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <limits>

QList<std::pair<QString, QString>> stockReasonChips()
{
    // The first key, `allReasonsKey`, is not a reason code; `filterStockLog` reads it as "show
    // every entry".
    return {{allReasonsKey, QStringLiteral("Semua")},
            {QStringLiteral("manual_add"), QStringLiteral("Tambah Manual")},
            {QStringLiteral("manual_reduce"), QStringLiteral("Kurangi Manual")},
            {QStringLiteral("adjustment"), QStringLiteral("Penyesuaian")},
            {QStringLiteral("sale"), QStringLiteral("Penjualan")},
            {QStringLiteral("reset"), QStringLiteral("Reset")}};
}

ReasonStyle reasonStyle(const QString& reason)
{
    if (reason == QLatin1String("manual_add"))
        return {QStringLiteral("Tambah Manual"), QStringLiteral("add_circle"), Theme::primary};
    if (reason == QLatin1String("manual_reduce"))
        return {QStringLiteral("Kurangi Manual"), QStringLiteral("remove_circle"), Theme::error};
    if (reason == QLatin1String("adjustment"))
        return {QStringLiteral("Penyesuaian"), QStringLiteral("tune"), Theme::info};
    if (reason == QLatin1String("sale"))
        return {QStringLiteral("Penjualan"), QStringLiteral("point_of_sale"), Theme::warning};
    if (reason == QLatin1String("reset"))
        return {QStringLiteral("Reset"), QStringLiteral("restart_alt"), Theme::accent};
    // An unknown code is shown as its own label, with a neutral history icon and outline color.
    return {reason, QStringLiteral("history"), Theme::outline};
}

QString entryReason(const Json& entry)
{
    const Json* value = fieldValue(entry, "reason");
    return value ? valueText(*value) : QString();
}

qint64 wholePart(const Json& entry, std::string_view key)
{
    const Json* value = fieldValue(entry, key);
    if (!value || !value->is_number()) return 0;
    // Integers are taken exactly. Other numbers are truncated toward zero, so 3.9 gives 3 and -2.7
    // gives -2.
    if (value->is_number_integer()) return value->get<qint64>();
    const double number = value->get<double>();
    // Non-finite values and magnitudes past 9e15 give 0, which keeps the cast to qint64 within
    // range.
    if (!std::isfinite(number) || std::fabs(number) > 9e15) return 0;
    return static_cast<qint64>(std::trunc(number));
}

std::optional<int> stockLogEntryId(const Json& entry)
{
    const Json* value = fieldValue(entry, "id");
    if (!value || !value->is_number()) return std::nullopt;
    // Read as a double, so 7.0 is accepted as 7, while 7.5, NaN or a value outside int range gives
    // no id.
    const double number = value->get<double>();
    if (!std::isfinite(number) || std::trunc(number) != number) return std::nullopt;
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(number);
}

StockSummary stockSummary(const std::vector<Json>& entries)
{
    StockSummary summary;
    // The front row is the newest, so its `stock_after` is the current stock. On an empty list all
    // three totals stay 0.
    if (!entries.empty()) summary.current = wholePart(entries.front(), "stock_after");
    for (const Json& entry : entries) {
        const qint64 change = wholePart(entry, "change_amount");
        // A change of 0 lands in neither total. The changes +5, -3 and 0 give totalIn 5 and
        // totalOut 3.
        if (change > 0) summary.totalIn += change;
        else summary.totalOut -= change;
    }
    return summary;
}

std::vector<Json> filterStockLog(const std::vector<Json>& entries, const QString& reasonKey)
{
    // Any key other than `allReasonsKey` must equal an entry's reason exactly, so an unknown key
    // leaves the list empty.
    if (reasonKey == allReasonsKey) return entries;
    std::vector<Json> shown;
    for (const Json& entry : entries)
        if (entryReason(entry) == reasonKey) shown.push_back(entry);
    return shown;
}

QString signedChangeText(qint64 change)
{
    // 5 gives "+5"; -3 gives "-3" from `QString::number`; 0 gives "0".
    return change > 0 ? QStringLiteral("+%1").arg(change) : QString::number(change);
}

QString correctionText(qint64 change)
{
    // Built by flipping the sign: 4 gives "-4", -3 gives "+3", and 0 gives "+0".
    return change >= 1 ? QStringLiteral("-%1").arg(change) : QStringLiteral("+%1").arg(-change);
}

QString entryTimeText(const Json& entry)
{
    const Json* value = fieldValue(entry, "created_at");
    if (!value || !value->is_string()) return {};
    // Date and time as written; seconds, fractions and any zone after them are not converted.
    static const QRegularExpression pattern(QStringLiteral(R"(^(\d{4}-\d{2}-\d{2})(?:[T ](\d{2}:\d{2}))?)"));
    // Captures the date and, when it follows after a "T" or a space, the hours and minutes.
    // Whatever comes after the minutes is ignored.
    const auto match = pattern.match(QString::fromStdString(value->get<std::string>()));
    if (!match.hasMatch()) return {};
    // A bare date is shown at 00:00.
    const QString time = match.captured(2).isEmpty() ? QStringLiteral("00:00") : match.captured(2);
    const QDateTime moment = QDateTime::fromString(match.captured(1) + QLatin1Char('T') + time, Qt::ISODate);
    // A value that matches the pattern but is no real date or time, such as month 13, fails to
    // parse and gives empty text.
    if (!moment.isValid()) return {};
    // A fixed English locale keeps month abbreviations the same on every system.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(moment, QStringLiteral("dd MMM yyyy, HH:mm"));
}

StockLogEditState stockLogEditState(const Json& entry)
{
    StockLogEditState state;
    state.isSale = entryReason(entry) == QLatin1String("sale");
    state.change = wholePart(entry, "change_amount");
    state.before = wholePart(entry, "stock_before");
    state.after = wholePart(entry, "stock_after");
    state.incoming = state.change >= 0;
    // The change is split into a direction and a magnitude: -3 gives `incoming` false and "3". A
    // change of 0 counts as incoming.
    state.amountText = QString::number(state.change < 0 ? -state.change : state.change);
    const Json* note = fieldValue(entry, "note");
    state.note = note ? valueText(*note) : QString();
    return state;
}

std::optional<StockLogEdit> stockLogEditRequest(const StockLogEditState& state, const QString& amountText,
                                                const QString& noteText)
{
    StockLogEdit edit;
    if (!state.isSale) {
        // The typed amount is parsed after trimming. Negative values, values past int range and
        // non-numbers all reject the edit.
        const auto amount = parseWholeNumber(amountText.trimmed());
        if (!amount || *amount < 0 || *amount > std::numeric_limits<int>::max()) return std::nullopt;
        // The stored direction gives the sign back: on an outgoing entry, typing 2 sends -2.
        edit.changeAmount = static_cast<int>(state.incoming ? *amount : -*amount);
    }
    const QString note = noteText.trimmed();
    // A blank note is left out of the update, so the stored note stays as it was.
    if (!note.isEmpty()) edit.note = note;
    return edit;
}
