/*
 * Pure rules behind the stock overview, with no widgets. They filter menu items by search text and
 * chip key, count the out-of-stock and low items, and map each stock status to a label and colour.
 * They also turn the tracking switch and the two dialogs' typed text into request structs. The
 * screen sends those structs, so every range and parse check happens here before anything reaches
 * the back end.
 */
#include "screens/catalog/stock_management_rules.h"

#include "utils/format.h"
#include "widgets/theme.h"

#include <QRegularExpression>

#include <limits>

namespace {

// Parses a whole number and narrows it to int, giving none when the text is unreadable or when the
// value fits 64 bits but not 32.
std::optional<int> wholeInt(const QString& text)
{
    const auto value = parseWholeNumber(text);
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*value);
}

} // namespace

QList<std::pair<QString, QString>> stockFilterChips()
{
    return {{stockFilterAll, QStringLiteral("Semua")},
            {QStringLiteral("aktif"), QStringLiteral("Stok Aktif")},
            {QStringLiteral("habis"), QStringLiteral("Stok Habis")},
            {QStringLiteral("menipis"), QStringLiteral("Menipis")}};
}

bool stockItemMatches(const MenuItem& item, const QString& search, const QString& filterKey)
{
    // The name test runs first, so a search miss hides an item under every chip.
    if (!item.name.toLower().contains(search.toLower())) return false;
    const StockStatus status = stockStatus(item);
    // "aktif" only asks whether stock is tracked, whatever the level.
    if (filterKey == QLatin1String("aktif")) return item.trackStock;
    if (filterKey == QLatin1String("habis")) return status == StockStatus::OutOfStock;
    if (filterKey == QLatin1String("menipis")) return status == StockStatus::Low;
    // "semua" and any unknown key let every name match through.
    return true;
}

std::vector<int> filterStockItems(const std::vector<MenuItem>& items, const QString& search, const QString& filterKey)
{
    // Returns indices into `items`, not copies, so callers read the items through `_shown`.
    std::vector<int> shown;
    shown.reserve(items.size());
    for (int i = 0; i < static_cast<int>(items.size()); ++i)
        if (stockItemMatches(items[static_cast<std::size_t>(i)], search, filterKey)) shown.push_back(i);
    return shown;
}

StockCounts stockCounts(const std::vector<MenuItem>& items)
{
    StockCounts counts;
    for (const MenuItem& item : items) {
        const StockStatus status = stockStatus(item);
        // Untracked and available items add to neither count.
        if (status == StockStatus::OutOfStock) ++counts.outOfStock;
        else if (status == StockStatus::Low) ++counts.low;
    }
    return counts;
}

StatusStyle statusStyle(StockStatus status)
{
    switch (status) {
    case StockStatus::Untracked: return {QStringLiteral("Tanpa Stok"), Theme::outline};
    case StockStatus::OutOfStock: return {QStringLiteral("Stok Habis"), Theme::error};
    case StockStatus::Low: return {QStringLiteral("Menipis"), Theme::warning};
    case StockStatus::Available: return {QStringLiteral("Tersedia"), Theme::primary};
    }
    // Reached only for a value outside the four enumerators: an empty label and an invalid colour.
    return {};
}

StockSettingsRequest trackingSwitchRequest(const MenuItem& current, bool on)
{
    // Example: switching on an item with stock 0 sends isAvailable false; switching off always
    // sends true, whatever the stock.
    return {current.id.value_or(0), on, current.stock, current.lowStockAlert, !(on && current.stock <= 0)};
}

std::optional<StockChange> adjustRequest(bool add, const QString& amountText, const QString& noteText)
{
    const auto amount = wholeInt(amountText);
    // "0", "-3", "abc" and numbers beyond int all give none.
    if (!amount || *amount <= 0) return std::nullopt;
    StockChange change;
    // A reduce of "5" becomes amount -5 with reason "manual_reduce".
    change.amount = add ? *amount : -*amount;
    change.reason = add ? QStringLiteral("manual_add") : QStringLiteral("manual_reduce");
    if (const QString note = noteText.trimmed(); !note.isEmpty()) change.note = note;
    return change;
}

StockSettingsPlan settingsDialogRequests(const MenuItem& current, int filledStock, const QString& stockText,
                                         const QString& thresholdText)
{
    StockSettingsPlan plan;
    const auto fits = [](long long value) {
        return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
    };
    const std::optional<long long> typed = parseWholeNumber(stockText);
    // Digits beyond even 64 bits are a number too large, not an unreadable field.
    static const QRegularExpression digits(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
    // Text of only digits that still failed to parse is taken to be too large, and is refused
    // rather than ignored.
    const bool tooLong = !typed && digits.match(stockText).hasMatch();
    // The range check applies only when the typed level differs from the filled one. Example:
    // stock -2000000000 and typed 2000000000 both fit int, but their difference of 4000000000 does
    // not, so the plan is refused.
    if (tooLong || (typed && *typed != filledStock && (!fits(*typed) || !fits(*typed - current.stock)))) {
        plan.refusal = stockOutOfRangeMessage;
        return plan;
    }
    // Left at the filled level, or unreadable: the current stock is kept. Example: filled 10,
    // fresh 7, text "10" keeps 7 and sends no change; text "12" sends an adjustment of +5.
    const int stock = typed && *typed != filledStock ? static_cast<int>(*typed) : current.stock;
    if (stock != current.stock)
        plan.change = StockChange{static_cast<int>(static_cast<long long>(stock) - current.stock),
                                  QStringLiteral("adjustment"), QStringLiteral("Set manual via pengaturan")};
    plan.settings = {current.id.value_or(0), current.trackStock, stock,
                     wholeInt(thresholdText).value_or(current.lowStockAlert), stock > 0};
    return plan;
}
