// Branch names, the tax form, sales type factors and promotion values, without widgets.
#include "screens/admin/admin_rules.h"
#include "support/gtest_print.h"

#include <gtest/gtest.h>

namespace {

// Ids 1 and 2; the second stored name keeps a trailing blank.
std::vector<Branch> twoBranches()
{
    Branch main;
    main.id = 1;
    main.name = QStringLiteral("Cabang Pusat");
    Branch south;
    south.id = 2;
    south.name = QStringLiteral("Cabang Selatan ");
    return {main, south};
}

TEST(BranchNames, NewNameIsTrimmedAndUniqueInAnyCase)
{
    // The typed name is trimmed and compared ignoring case, so "  cabang PUSAT " clashes with
    // "Cabang Pusat". Blank input gets its own refusal, and a null refusal means the name is
    // accepted.
    const std::pair<const char*, const char*> cases[] = {
        {"", "Nama cabang tidak boleh kosong"},
        {"   ", "Nama cabang tidak boleh kosong"},
        {"  cabang PUSAT ", "Nama cabang sudah ada"},
        {"Cabang Selatan", nullptr}, // stored names are compared as stored, blank included
        {" Cabang Utara ", nullptr},
    };
    for (const auto& [typed, refusal] : cases) {
        // SCOPED_TRACE labels any failure with the typed text.
        SCOPED_TRACE(typed);
        const BranchNameCheck check = checkNewBranchName(QString::fromUtf8(typed), twoBranches());
        EXPECT_EQ(check.refusal, refusal ? std::optional(QString::fromUtf8(refusal)) : std::nullopt);
    }
    // An accepted check carries the trimmed name that is to be stored.
    EXPECT_EQ(checkNewBranchName(QStringLiteral(" Cabang Utara "), {}).name, QStringLiteral("Cabang Utara"));
}

TEST(BranchNames, RenameCountsOtherBranchesOnly)
{
    // Renaming branch 2 onto branch 1's name, in another case, is refused with a message of its
    // own, distinct from the refusal on add.
    const BranchNameCheck other = checkBranchRename(QStringLiteral("CABANG pusat"), 2, twoBranches());
    EXPECT_EQ(other.refusal, QStringLiteral("Nama cabang sudah digunakan!"));
    // A branch may take its own name in another case, and the trimmed new name comes back.
    const BranchNameCheck own = checkBranchRename(QStringLiteral(" CABANG PUSAT "), 1, twoBranches());
    EXPECT_EQ(own.refusal, std::nullopt);
    EXPECT_EQ(own.name, QStringLiteral("CABANG PUSAT"));
    // A blank rename is not refused but returns an empty name; the branch screen test shows such a
    // rename sends nothing.
    const BranchNameCheck blank = checkBranchRename(QStringLiteral("   "), 1, twoBranches());
    EXPECT_TRUE(blank.name.isEmpty());
    EXPECT_EQ(blank.refusal, std::nullopt); // dropped without a word
}

TEST(BranchNames, DeleteGuardsInOrder)
{
    // The last-branch rule is checked first: a count of 1 wins over the branch being active, and a
    // count of 0 also counts as the last branch.
    EXPECT_EQ(branchDeleteRefusal(1, true), QStringLiteral("Tidak bisa menghapus cabang terakhir"));
    EXPECT_EQ(branchDeleteRefusal(0, false), QStringLiteral("Tidak bisa menghapus cabang terakhir"));
    EXPECT_EQ(branchDeleteRefusal(2, true), QStringLiteral("Tidak bisa menghapus cabang yang sedang aktif"));
    EXPECT_EQ(branchDeleteRefusal(2, false), std::nullopt);
}

TEST(TaxForm, RateFieldKeepsTheLeadingNumber)
{
    // The filter keeps the leading run of digits with at most one dot: "1.5.2" stops at the second
    // dot and "1 0" at the space. A leading minus or non-ASCII digits give "".
    const std::pair<const char*, const char*> cases[] = {
        {"12a", "12"},  {"1.5.2", "1.5"}, {"-3", ""},   {"abc", ""}, {".5", ".5"},
        {"10.", "10."}, {"", ""},         {"1 0", "1"}, {"١٢", ""},
    };
    for (const auto& [typed, kept] : cases)
        EXPECT_EQ(filterTaxRate(QString::fromUtf8(typed)), QString::fromUtf8(kept)) << typed;
}

struct TaxCase {
    bool enabled;
    const char* rate;
    const char* label;
    const char* problem;
};

TEST(TaxForm, ChecksInOrderWhileEnabled)
{
    // The rate is checked before the label, so a blank rate is reported even when the label is
    // blank too. "0.5" and "100" pass while ".", "0" and "100.5" are refused, and with tax off
    // nothing is checked, not even "abc".
    const TaxCase cases[] = {
        {true, "", "PPN", "Tarif pajak harus diisi"},
        {true, "  ", "", "Tarif pajak harus diisi"},
        {true, ".", "PPN", "Tarif pajak harus antara 1-100"},
        {true, "0", "PPN", "Tarif pajak harus antara 1-100"},
        {true, "100.5", "PPN", "Tarif pajak harus antara 1-100"},
        {true, "0.5", "PPN", nullptr},
        {true, "100", "PPN", nullptr},
        {true, "11", "   ", "Label pajak harus diisi"},
        {false, "", "", nullptr},
        {false, "abc", "", nullptr},
    };
    for (const TaxCase& c : cases) {
        SCOPED_TRACE(std::string(c.rate) + "|" + c.label);
        EXPECT_EQ(taxFormProblem(c.enabled, QString::fromUtf8(c.rate), QString::fromUtf8(c.label)),
                  c.problem ? std::optional(QString::fromUtf8(c.problem)) : std::nullopt);
    }
}

TEST(TaxForm, WhatASaveStores)
{
    // With tax off, the empty rate and blank label are saved as 10 and "PPN", and the last flag
    // goes to priceIncludesTax unchanged.
    const TaxSettings off = taxSettingsToSave(7, false, QString(), QStringLiteral("  "), true);
    EXPECT_FALSE(off.taxEnabled);
    EXPECT_EQ(off.taxRate, 10.0);
    EXPECT_EQ(off.taxLabel, QStringLiteral("PPN"));
    EXPECT_TRUE(off.priceIncludesTax);
    // With tax on, "11.0" is read as 11 and the label is trimmed; the first argument comes back as
    // userId.
    const TaxSettings on = taxSettingsToSave(7, true, QStringLiteral("11.0"), QStringLiteral(" Pajak Resto "), false);
    EXPECT_EQ(on.taxRate, 11.0);
    EXPECT_EQ(on.taxLabel, QStringLiteral("Pajak Resto"));
    EXPECT_EQ(on.userId, 7);
    // taxRateText drops a zero fraction: 11 shows as "11" and 12.5 as "12.5".
    EXPECT_EQ(taxRateText(11), QStringLiteral("11"));
    EXPECT_EQ(taxRateText(12.5), QStringLiteral("12.5"));
}

TEST(SalesTypeAndPromo, ReadingAndRanges)
{
    // Unreadable factors fall back to 1.0: a comma decimal, "inf", letters or blanks. Surrounding
    // spaces are allowed, and a negative is read as it is and left for salesFactorProblem to
    // refuse.
    const std::pair<const char*, double> factors[] = {
        {"1,2", 1.0}, {"inf", 1.0}, {"abc", 1.0}, {"   ", 1.0}, {"1.25", 1.25}, {" 1.5 ", 1.5}, {"-2", -2.0},
    };
    for (const auto& [typed, factor] : factors) EXPECT_EQ(readSalesFactor(QString::fromUtf8(typed)), factor) << typed;
    // Zero and below are refused, and a very large factor such as 6e9 gets a message of its own.
    EXPECT_EQ(salesFactorProblem(0), QStringLiteral("Faktor harus lebih dari 0"));
    EXPECT_EQ(salesFactorProblem(-1.5), QStringLiteral("Faktor harus lebih dari 0"));
    EXPECT_EQ(salesFactorProblem(0.5), std::nullopt);
    EXPECT_EQ(salesFactorProblem(6e9), QStringLiteral("Faktor terlalu besar"));

    EXPECT_EQ(readPromoValue(QStringLiteral("abc")), 0.0);
    // A dot is read as the decimal point, so "10.000" is 10, not ten thousand.
    EXPECT_EQ(readPromoValue(QStringLiteral("10.000")), 10.0);
    EXPECT_EQ(readPromoValue(QStringLiteral(" 150 ")), 150.0);
    // Percent values must lie between 0 and 100 and amounts between 0 and 5e9, with both ends
    // included.
    const std::tuple<QString, double, bool> ranges[] = {
        {promoPercent, 0, true},   {promoPercent, 100, true}, {promoPercent, 150, false},
        {promoPercent, -1, false}, {promoAmount, 0, true},    {promoAmount, 150000, true},
        {promoAmount, -5, false},  {promoAmount, 5e9, true},  {promoAmount, 5e9 + 1, false},
    };
    for (const auto& [type, value, ok] : ranges)
        EXPECT_EQ(!promoValueProblem(type, value).has_value(), ok) << type.toStdString() << " " << value;
    EXPECT_EQ(promoValueProblem(promoAmount, 1e12), QStringLiteral("Nilai maksimal Rp 5.000.000.000"));
}

} // namespace
