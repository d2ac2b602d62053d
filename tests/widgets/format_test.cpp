// Money texts and the strict reading of typed numbers.
#include "utils/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace {

// One amount and its text from each of the four formatters: plain grouping, rupiah with a space,
// and the two receipt forms without the space.
struct MoneyCase {
    double amount;
    const char* thousands;
    const char* rupiah;
    const char* receipt;
    const char* receiptLine;
};
void PrintTo(const MoneyCase& c, std::ostream* os)
{
    *os << c.amount;
}

class MoneyText : public ::testing::TestWithParam<MoneyCase> {};

// Each row checks all four formatters at once; only negatives set the two receipt forms apart,
// with formatReceiptAmount putting the minus after Rp ("Rp-1.500") and formatReceiptLineAmount
// before it ("-Rp1.500").
TEST_P(MoneyText, RoundsHalvesAwayFromZeroAndGroupsWithPoints)
{
    const auto& c = GetParam();
    EXPECT_EQ(formatThousands(c.amount), QString::fromUtf8(c.thousands));
    EXPECT_EQ(formatRupiah(c.amount), QString::fromUtf8(c.rupiah));
    EXPECT_EQ(formatReceiptAmount(c.amount), QString::fromUtf8(c.receipt));
    EXPECT_EQ(formatReceiptLineAmount(c.amount), QString::fromUtf8(c.receiptLine));
}

INSTANTIATE_TEST_SUITE_P(
    Amounts, MoneyText,
    ::testing::Values(MoneyCase{0, "0", "Rp 0", "Rp0", "Rp0"}, MoneyCase{999.4, "999", "Rp 999", "Rp999", "Rp999"},
                      MoneyCase{1000, "1.000", "Rp 1.000", "Rp1.000", "Rp1.000"},
                      MoneyCase{12500, "12.500", "Rp 12.500", "Rp12.500", "Rp12.500"},
                      MoneyCase{1555.5, "1.556", "Rp 1.556", "Rp1.556", "Rp1.556"},
                      MoneyCase{2.5, "3", "Rp 3", "Rp3", "Rp3"},
                      MoneyCase{1234567.5, "1.234.568", "Rp 1.234.568", "Rp1.234.568", "Rp1.234.568"},
                      MoneyCase{59681.81, "59.682", "Rp 59.682", "Rp59.682", "Rp59.682"},
                      MoneyCase{100000, "100.000", "Rp 100.000", "Rp100.000", "Rp100.000"},
                      MoneyCase{-1500, "-1.500", "-Rp 1.500", "Rp-1.500", "-Rp1.500"},
                      MoneyCase{-2.5, "-3", "-Rp 3", "Rp-3", "-Rp3"},
                      MoneyCase{-25000, "-25.000", "-Rp 25.000", "Rp-25.000", "-Rp25.000"},
                      // Amounts that round to zero never show a minus.
                      MoneyCase{-0.4, "0", "Rp 0", "Rp0", "Rp0"}, MoneyCase{-0.0, "0", "Rp 0", "Rp0", "Rp0"},
                      MoneyCase{-0.5, "-1", "-Rp 1", "Rp-1", "-Rp1"},
                      MoneyCase{1e15, "1.000.000.000.000.000", "Rp 1.000.000.000.000.000", "Rp1.000.000.000.000.000",
                                "Rp1.000.000.000.000.000"},
                      // Beyond the 64-bit integers the digits still come out whole.
                      MoneyCase{1e20, "100.000.000.000.000.000.000", "Rp 100.000.000.000.000.000.000",
                                "Rp100.000.000.000.000.000.000", "Rp100.000.000.000.000.000.000"}));

// Truncation cuts toward zero: 1555.9 gives 1.555, -1555.9 gives -1.555, and -0.9 becomes 0 and so
// loses its minus.
TEST(MoneyText, TruncationDropsTheFraction)
{
    EXPECT_EQ(formatThousands(1555.9, Rounding::Truncate), QStringLiteral("1.555"));
    EXPECT_EQ(formatRupiah(-1555.9, Rounding::Truncate), QStringLiteral("-Rp 1.555"));
    EXPECT_EQ(formatRupiah(-0.9, Rounding::Truncate), QStringLiteral("Rp 0"));
}

TEST(MoneyText, DeductionsPutTheMinusBeforeTheSymbol)
{
    EXPECT_EQ(formatDeduction(5000), QStringLiteral("-Rp 5.000"));
    EXPECT_EQ(formatDeduction(12000.5), QStringLiteral("-Rp 12.001"));
    EXPECT_EQ(formatReceiptDeduction(5000), QStringLiteral("-Rp5.000"));
    EXPECT_EQ(formatReceiptDeduction(0), QStringLiteral("-Rp0"));
}

// NaN and negative infinity come out as text, with the minus for -∞ still placed before Rp.
TEST(MoneyText, NumbersThatAreNotFiniteDoNotCrash)
{
    EXPECT_EQ(formatRupiah(std::numeric_limits<double>::quiet_NaN()), QStringLiteral("Rp NaN"));
    EXPECT_EQ(formatRupiah(-std::numeric_limits<double>::infinity()), QString::fromUtf8("-Rp ∞"));
}

struct CatalogNumberCase {
    // Optional so that an absent value can be tested alongside NaN and infinity.
    std::optional<double> value;
    const char* text;
};
void PrintTo(const CatalogNumberCase& c, std::ostream* os)
{
    *os << c.text;
}

class CatalogNumber : public ::testing::TestWithParam<CatalogNumberCase> {};

// formatNumber rounds like the money texts (1234.5 gives 1.235, 2500.6 gives 2.501) but gives "0"
// for nullopt, NaN and infinity.
TEST_P(CatalogNumber, RoundsAndGroupsAndGivesZeroForNothing)
{
    EXPECT_EQ(formatNumber(GetParam().value), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Values, CatalogNumber,
                         ::testing::Values(CatalogNumberCase{1234.5, "1.235"}, CatalogNumberCase{-1500, "-1.500"},
                                           CatalogNumberCase{std::nullopt, "0"}, CatalogNumberCase{999, "999"},
                                           CatalogNumberCase{1234567, "1.234.567"}, CatalogNumberCase{2500.6, "2.501"},
                                           CatalogNumberCase{std::numeric_limits<double>::quiet_NaN(), "0"},
                                           CatalogNumberCase{std::numeric_limits<double>::infinity(), "0"}));

struct FieldNumberCase {
    double value;
    const char* text;     // shortestWithFraction
    const char* quantity; // formatQuantity: what a screen shows
};
void PrintTo(const FieldNumberCase& c, std::ostream* os)
{
    *os << c.text;
}

class FieldNumber : public ::testing::TestWithParam<FieldNumberCase> {};

// A whole value keeps ".0" in shortestWithFraction (500 gives "500.0") but not in formatQuantity
// ("500"); neither writes an exponent, even for 1e20 or 1e-7.
TEST_P(FieldNumber, IsTheShortestRoundTripAndShowsNoTrailingZero)
{
    const QString text = shortestWithFraction(GetParam().value);
    EXPECT_EQ(text, QString::fromUtf8(GetParam().text));
    const QString quantity = formatQuantity(GetParam().value);
    EXPECT_EQ(quantity, QString::fromUtf8(GetParam().quantity));
    // NaN is skipped: it prints as 0, and NaN never compares equal, so no round trip could hold.
    if (std::isfinite(GetParam().value)) {
        // What the field shows reads back unchanged.
        EXPECT_EQ(parseNumber(text), GetParam().value);
        EXPECT_EQ(parseNumber(quantity), GetParam().value);
    }
}

// -0.0 prints with no minus, and reading back "0" still compares equal, since 0.0 == -0.0.
INSTANTIATE_TEST_SUITE_P(Values, FieldNumber,
                         ::testing::Values(FieldNumberCase{500, "500.0", "500"},
                                           FieldNumberCase{1000000, "1000000.0", "1000000"},
                                           FieldNumberCase{0.25, "0.25", "0.25"},
                                           FieldNumberCase{1500.75, "1500.75", "1500.75"},
                                           FieldNumberCase{0.1, "0.1", "0.1"}, FieldNumberCase{-2.5, "-2.5", "-2.5"},
                                           FieldNumberCase{-20, "-20.0", "-20"}, FieldNumberCase{-0.0, "0.0", "0"},
                                           FieldNumberCase{1e20, "100000000000000000000.0", "100000000000000000000"},
                                           FieldNumberCase{1e-7, "0.0000001", "0.0000001"},
                                           FieldNumberCase{std::numeric_limits<double>::quiet_NaN(), "0.0", "0"}));

struct NumberCase {
    const char* typed;
    // nullopt means the text must be refused.
    std::optional<double> value;
};
void PrintTo(const NumberCase& c, std::ostream* os)
{
    *os << '"' << c.typed << '"';
}

class TypedNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(TypedNumber, ReadsPlainDecimalsOnly)
{
    const auto& c = GetParam();
    const auto value = parseNumber(QString::fromUtf8(c.typed));
    // Presence is asserted first, so a refused text never reaches the dereference below; the value
    // is then compared within a few ULPs by EXPECT_DOUBLE_EQ.
    ASSERT_EQ(value.has_value(), c.value.has_value()) << c.typed;
    if (value) {
        EXPECT_DOUBLE_EQ(*value, *c.value) << c.typed;
    }
}

// Surrounding spaces, one sign, leading zeros and a bare leading or trailing point are accepted;
// exponents, hex, inf and nan words, inner spaces and a second sign are refused, and "1.000.000"
// fails because only one point is allowed.
INSTANTIATE_TEST_SUITE_P(Texts, TypedNumber,
                         ::testing::Values(NumberCase{"12", 12.0}, NumberCase{"  12.5 ", 12.5},
                                           NumberCase{"-3.25", -3.25}, NumberCase{"+4", 4.0}, NumberCase{".5", 0.5},
                                           NumberCase{"5.", 5.0}, NumberCase{"0010", 10.0},
                                           // No thousands separators: "5.000" is five, a comma is refused.
                                           NumberCase{"5.000", 5.0}, NumberCase{"5,000", std::nullopt},
                                           NumberCase{"1.000.000", std::nullopt}, NumberCase{"", std::nullopt},
                                           NumberCase{"   ", std::nullopt}, NumberCase{".", std::nullopt},
                                           NumberCase{"-", std::nullopt}, NumberCase{"+-1", std::nullopt},
                                           NumberCase{"1e3", std::nullopt}, NumberCase{"1E-2", std::nullopt},
                                           NumberCase{"inf", std::nullopt}, NumberCase{"Infinity", std::nullopt},
                                           NumberCase{"nan", std::nullopt}, NumberCase{"NaN", std::nullopt},
                                           NumberCase{"0x1F", std::nullopt}, NumberCase{"12abc", std::nullopt},
                                           NumberCase{"1 000", std::nullopt},
                                           NumberCase{"١٢", std::nullopt}, // digits of another script
                                           NumberCase{"Rp 5000", std::nullopt}));

TEST(TypedNumber, DigitsBeyondTheDoubleRangeAreRefused)
{
    // 400 nines lie far beyond the largest double, about 1.8e308, and must be refused rather than
    // read as infinity.
    EXPECT_FALSE(parseNumber(QString(400, QLatin1Char('9'))).has_value());
}

struct WholeCase {
    const char* typed;
    // nullopt means the text must be refused.
    std::optional<long long> value;
};
void PrintTo(const WholeCase& c, std::ostream* os)
{
    *os << '"' << c.typed << '"';
}

class TypedWholeNumber : public ::testing::TestWithParam<WholeCase> {};

TEST_P(TypedWholeNumber, ReadsDecimalDigitsOnly)
{
    const auto& c = GetParam();
    // Comparing the optionals directly checks presence and value in one assertion.
    EXPECT_EQ(parseWholeNumber(QString::fromUtf8(c.typed)), c.value) << c.typed;
}

// The bounds are exact: 9223372036854775807 is the largest long long and is read, one more
// overflows and is refused, while -9223372036854775808 is read as the minimum; any point, even in
// "12.0", makes the text no whole number.
INSTANTIATE_TEST_SUITE_P(Texts, TypedWholeNumber,
                         ::testing::Values(WholeCase{"0", 0}, WholeCase{" 15000 ", 15000}, WholeCase{"-7", -7},
                                           WholeCase{"+7", 7}, WholeCase{"0123", 123},
                                           WholeCase{"9223372036854775807", 9223372036854775807LL},
                                           WholeCase{"-9223372036854775808", std::numeric_limits<long long>::min()},
                                           WholeCase{"9223372036854775808", std::nullopt},
                                           WholeCase{"12.0", std::nullopt}, WholeCase{"1e3", std::nullopt},
                                           WholeCase{"0x1F", std::nullopt}, WholeCase{"", std::nullopt},
                                           WholeCase{"-", std::nullopt}, WholeCase{"5.000", std::nullopt},
                                           WholeCase{"1 000", std::nullopt}, WholeCase{"--1", std::nullopt}));

} // namespace

namespace {

struct ServerCase {
    const char* address;
    const char* name;
};
class ServerName : public ::testing::TestWithParam<ServerCase> {};

// A server is told by what a person recognises: its host and the port the address names.
TEST_P(ServerName, IsTheHostAndItsPort)
{
    // The host is lowercased, a port stays only when the address names one, IPv6 brackets are
    // kept, and a text that is no address, the empty one included, comes back unchanged.
    EXPECT_EQ(serverName(QString::fromUtf8(GetParam().address)), QString::fromUtf8(GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(Addresses, ServerName,
                         ::testing::Values(ServerCase{"http://127.0.0.1:18940/api/api.php", "127.0.0.1:18940"},
                                           ServerCase{"https://pos.example.com/api/api.php", "pos.example.com"},
                                           ServerCase{"https://POS.Example.com:8443/x/api.php", "pos.example.com:8443"},
                                           ServerCase{"http://[::1]:8080/api/api.php", "[::1]:8080"},
                                           ServerCase{"bukan alamat", "bukan alamat"}, ServerCase{"", ""}));

} // namespace
