#pragma once

// Money and number texts shared by every screen and the receipts, and the strict reading of numbers
// typed into fields. Money is a double in Rupiah, rounded only here, for display.

#include <QString>

#include <optional>

enum class Rounding {
    HalfAwayFromZero, // the money display everywhere (1555.5 -> 1.556, -2.5 -> -3)
    Truncate,         // drops the fraction (the home screen's transaction list)
};

// The whole amount grouped by thousands with "." and no decimals: 1234567.5 -> "1.234.568",
// -1500 -> "-1.500". An amount that rounds to zero is "0", never "-0".
QString formatThousands(double amount, Rounding rounding = Rounding::HalfAwayFromZero);

// Screens: "Rp 12.500"; a negative amount gets the minus in front of the symbol: "-Rp 25.000".
QString formatRupiah(double amount, Rounding rounding = Rounding::HalfAwayFromZero);
// Screens, a deduction (discount, points): "-Rp " and the amount: 5000 -> "-Rp 5.000".
QString formatDeduction(double amount);

// Receipts write "Rp" directly before the amount. The on-screen receipt and every change line keep
// a negative amount's minus after the symbol: -5000 -> "Rp-5.000".
QString formatReceiptAmount(double amount);
// The discount row of every receipt: "-Rp" and the amount: 5000 -> "-Rp5.000".
QString formatReceiptDeduction(double amount);
// A line amount on the printed and PDF receipts: below zero "-Rp" and the absolute value
// (-5000 -> "-Rp5.000"), else as formatReceiptAmount.
QString formatReceiptLineAmount(double amount);

// The catalog's number text: none, NaN or infinity give "0", anything else formatThousands
// (1234.5 -> "1.235", -1500 -> "-1.500").
QString formatNumber(std::optional<double> value);

// A server as a person recognises it: the host and, when the address names one, the port
// ("http://127.0.0.1:18940/api/api.php" -> "127.0.0.1:18940"). Not an address: the text as it is.
QString serverName(const QString& address);

// A quantity, rate or price on screen or put back into a field: the shortest text that reads back
// as the same double, without exponent, thousands separators or a trailing ".0" (20.0 -> "20",
// 2.5 -> "2.5", 10 -> "10"). NaN and infinity give "0".
QString formatQuantity(double value);

// A price or quantity put back into a field: the shortest text that reads back as the same double,
// never with an exponent, and ".0" after a whole number (500 -> "500.0", 0.25 -> "0.25",
// 1e20 -> "100000000000000000000.0"). NaN and infinity give "0.0".
QString shortestWithFraction(double value);

// A table as screens and receipts name it: "Meja " and its name, unless the name already begins
// with that word ("A3" -> "Meja A3", "Meja 1" -> "Meja 1", "meja vip" -> "meja vip").
QString tableWithPrefix(const QString& tableName);

// A number typed into a field: blanks around it, an optional sign, digits with at most one "." as
// the decimal point ("12", "-3.5", ".5", "5."). No thousands separators ("5.000" is five, "5,000"
// is refused), no exponent, no "inf"/"nan", no hex; refused texts give nothing.
std::optional<double> parseNumber(const QString& text);
// The largest amount (Rupiah, either sign) the back end takes in one field: a branch's sums of
// such amounts stay exact. Forms refuse beyond it before anything is sent, and keep what was typed.
inline constexpr double maxAmount = 5'000'000'000.0;
bool withinAmountLimit(double amount);
// The message for an amount beyond maxAmount: "Maksimal Rp 5.000.000.000", or with what it is
// about in front: "Nominal maksimal Rp 5.000.000.000".
QString amountLimitMessage(const QString& what = QString());

// A whole number typed into a field: blanks around it, an optional sign and decimal digits that fit
// in 64 bits; "12.0", "1e3" and "0x1F" are refused.
std::optional<long long> parseWholeNumber(const QString& text);
