#pragma once

// Loyalty points of an owner account on this machine: whether points are in use and the two rates,
// kept in the preferences store. The customers screen writes them; the cashier reads them and
// writes the balances; both go through these functions so they apply the same guards.

#include <QString>
#include <QtGlobal>

#include <optional>

struct LoyaltySettings {
    bool enabled = false;
    int earnRate = 1000;  // Rupiah of the bill per point earned
    int redeemRate = 100; // Rupiah taken off a bill per point spent

    bool operator==(const LoyaltySettings&) const = default;
};

// Rates stay in this range: the cashier divides by them, and a balance times a rate fits in 64 bits.
inline constexpr int kMinPointRate = 1;
inline constexpr int kMaxPointRate = 999'999'999;
// A balance is a 32-bit integer on the wire; the cashier's strict reader refuses anything beyond.
inline constexpr qint64 kMaxPointBalance = 2'147'483'647;

// "points_enabled_7", "earn_rate_7", "redeem_rate_7".
QString pointsEnabledKey(int userId);
QString earnRateKey(int userId);
QString redeemRateKey(int userId);

// The account's settings; nothing stored gives off, 1000 and 100. A stored rate outside
// kMinPointRate..kMaxPointRate (a hand-edited file, an older build that stored 0) turns points off
// and takes that rate's default. Throws what Preferences::checkReadable throws when the store
// cannot be read: defaults then would turn points off on a machine that has them on.
LoyaltySettings loadLoyaltySettings(int userId);

// Writes the flag, then the earn rate, then the redeem rate. Throws std::invalid_argument for a rate
// out of range (nothing is written then) and what Preferences throws when a write fails (the keys
// written before it stay written).
void saveLoyaltySettings(int userId, const LoyaltySettings& settings);

// A rate field keeps ASCII digits only, at most nine of them: what is typed or pasted into it
// ("1a2b" keeps "12", a tenth digit is dropped).
inline constexpr int kRateFieldMaxDigits = 9;
QString rateFieldText(const QString& typed);

// The rate a field stands for: empty gives `defaultRate`, "007" is 7; a field reading 0 is refused
// (none), to be answered with kRateTooLowMessage. Other characters are dropped first.
std::optional<int> readRateField(const QString& text, int defaultRate);
inline constexpr char kRateTooLowMessage[] = "Rasio poin minimal 1";

// The balance after a sale: held + earned - used, kept within 0..kMaxPointBalance.
int nextPointBalance(qint64 held, qint64 earned, qint64 used);
