/*
 * Keeps one account's loyalty settings in the preferences store, under keys that carry the user
 * id, and allows only rates within kMinPointRate..kMaxPointRate whenever they are read, saved or
 * typed. Loading checks that the store is readable before it reads anything. Saving checks both
 * rates before it writes anything. The remaining functions turn text typed into a rate field into
 * a rate, and work out a sale's new balance so that it cannot overflow.
 */
#include "models/loyalty.h"

#include "utils/preferences.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace {

bool isValidRate(qint64 rate)
{
    // Both ends are inclusive, so 0 and any negative value fail, and so does anything above
    // kMaxPointRate.
    return rate >= kMinPointRate && rate <= kMaxPointRate;
}

} // namespace

QString pointsEnabledKey(int userId)
{
    return QStringLiteral("points_enabled_") + QString::number(userId);
}

QString earnRateKey(int userId)
{
    return QStringLiteral("earn_rate_") + QString::number(userId);
}

QString redeemRateKey(int userId)
{
    return QStringLiteral("redeem_rate_") + QString::number(userId);
}

LoyaltySettings loadLoyaltySettings(int userId)
{
    // This check comes before any get, so a store that fails it throws here and never reads as
    // defaults.
    Preferences::checkReadable();
    LoyaltySettings settings;
    settings.enabled = Preferences::getBool(pointsEnabledKey(userId)).value_or(false);
    // A missing key keeps the struct's default rate. A stored value out of range also keeps the
    // default, but it turns points off even when the stored flag was on: a stored earn rate of 0
    // leaves earnRate at 1000 with enabled false.
    const auto readRate = [&settings](const QString& key, int& rate) {
        const std::optional<qint64> stored = Preferences::getInt(key);
        if (!stored) return;
        if (isValidRate(*stored)) rate = static_cast<int>(*stored);
        else settings.enabled = false;
    };
    // The flag is read before the rates so that a bad rate can still switch it off.
    readRate(earnRateKey(userId), settings.earnRate);
    readRate(redeemRateKey(userId), settings.redeemRate);
    return settings;
}

void saveLoyaltySettings(int userId, const LoyaltySettings& settings)
{
    // Both rates are checked before the first set, so a bad rate leaves every key as it was.
    if (!isValidRate(settings.earnRate) || !isValidRate(settings.redeemRate))
        throw std::invalid_argument("Rasio poin harus antara 1 dan 999999999");
    Preferences::setBool(pointsEnabledKey(userId), settings.enabled);
    Preferences::setInt(earnRateKey(userId), settings.earnRate);
    Preferences::setInt(redeemRateKey(userId), settings.redeemRate);
}

QString rateFieldText(const QString& typed)
{
    QString digits;
    for (const QChar c : typed) {
        // The cap counts the digits kept, not the characters typed: "1a2a3a..." keeps digits until
        // it holds nine and then stops.
        if (digits.size() == kRateFieldMaxDigits) break;
        // Only ASCII '0'..'9' are kept; digits of other scripts are dropped along with letters and
        // signs.
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits.append(c);
    }
    return digits;
}

std::optional<int> readRateField(const QString& text, int defaultRate)
{
    const QString digits = rateFieldText(text);
    // Text with no digits at all, such as "abc", also gives defaultRate.
    if (digits.isEmpty()) return defaultRate;
    const int rate = digits.toInt(); // nine digits always fit
    // The digits hold no sign, so only 0 can fall below the minimum: "000" reads as 0 and is
    // refused.
    if (rate < kMinPointRate) return std::nullopt;
    return rate;
}

int nextPointBalance(qint64 held, qint64 earned, qint64 used)
{
    // Each part is bounded first so the sum cannot overflow whatever a caller passes.
    static constexpr qint64 bound = std::numeric_limits<qint64>::max() / 4;
    // Each part lies within ±max/4, so held + earned − used stays within ±3/4 of max. With held
    // and earned both at the qint64 maximum, each is cut to max/4, the sum is half of max, and the
    // last clamp brings it down to kMaxPointBalance.
    const auto bounded = [](qint64 value) { return std::clamp(value, -bound, bound); };
    const qint64 next = bounded(held) + bounded(earned) - bounded(used);
    // A negative result becomes 0: held 10, earned 2, used 20 gives −8, which is stored as 0.
    return static_cast<int>(std::clamp<qint64>(next, 0, kMaxPointBalance));
}
