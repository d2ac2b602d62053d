// The member-card scan's look-up, the customer picker's search and the promotion texts.
#include "screens/cashier/picker_rules.h"

#include <gtest/gtest.h>

namespace {

// Sets only the id, name, phone and member flag; every other field keeps Customer's defaults, so
// the look-up and the search below can only depend on these four.
Customer customer(int id, const char* name, const char* phone, bool member)
{
    Customer c;
    c.id = id;
    c.name = QString::fromUtf8(name);
    c.phone = QString::fromUtf8(phone);
    c.isMember = member;
    return c;
}

// One scan: the customer list, the scanned code, the kind of match expected, and the id of the
// member expected to be chosen, or none.
struct ScanCase {
    const char* name;
    std::vector<Customer> customers;
    const char* code;
    MemberMatch::Kind kind;
    std::optional<int> chosen;
};

class ScanLookup : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanLookup, FindsOneMemberByTheTrimmedPhone)
{
    const auto& c = GetParam();
    const MemberMatch match = findMemberByCode(c.customers, QString::fromUtf8(c.code));
    EXPECT_EQ(match.kind, c.kind);
    // Customer::id is itself optional, so both branches give a std::optional<int>; a case that
    // chooses nobody expects std::nullopt here.
    EXPECT_EQ(match.member ? match.member->id : std::nullopt, c.chosen);
}

using K = MemberMatch::Kind;
// Traced through the cases: blanks are trimmed from both the scanned code and the stored phone; a
// non-member never matches; two members whose trimmed phones are equal give Ambiguous instead of
// the first one; a non-member with the same phone is passed over, so the member is Found; an empty
// or blank code does not match a member whose phone is empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScanLookup,
    ::testing::Values(
        ScanCase{"CodeWithBlanks", {customer(1, "Ani", "0812", true)}, " 0812 ", K::Found, 1},
        ScanCase{"StoredWithBlanks", {customer(1, "Ani", " 0812", true)}, "0812", K::Found, 1},
        ScanCase{"NonMemberOnly", {customer(1, "Ani", "0812", false)}, "0812", K::NotFound, std::nullopt},
        ScanCase{"TwoMembers",
                 {customer(1, "Ani", "0812", true), customer(2, "Budi", "0812 ", true)},
                 "0812",
                 K::Ambiguous,
                 std::nullopt},
        ScanCase{"MemberAndNonMember",
                 {customer(1, "Ani", "0812", false), customer(2, "Budi", "0812", true)},
                 "0812",
                 K::Found,
                 2},
        ScanCase{"EmptyCodeMemberWithoutPhone", {customer(1, "Ani", "", true)}, "", K::NotFound, std::nullopt},
        ScanCase{"BlankCodeMemberWithoutPhone", {customer(1, "Ani", "", true)}, "   ", K::NotFound, std::nullopt},
        ScanCase{"OtherPhone", {customer(1, "Ani", "0812", true)}, "0813", K::NotFound, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// A query and the ids it should list, in the order they are expected.
struct SearchCase {
    const char* name;
    const char* query;
    std::vector<int> listed;
};

class PickerSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(PickerSearch, MatchesNamesInAnyCaseAndPhonesAsStored)
{
    // With "45", customer 1 matches by the end of its phone and customer 2 by its name. With
    // "BUDI", both "Budi Santoso" and "budiman" match, whatever the case. Sari has no phone, so
    // only a name query can find her.
    const std::vector<Customer> customers{customer(1, "Budi Santoso", "0812345", true),
                                          customer(2, "Toko 45", "0899", false),
                                          customer(3, "budiman", "0812999", false), customer(4, "Sari", "", true)};
    std::vector<int> listed;
    // Ids are collected in the order filterCustomers returns them, so each case also checks that
    // the input order is kept.
    for (const auto& c : filterCustomers(customers, QString::fromUtf8(GetParam().query))) listed.push_back(*c.id);
    EXPECT_EQ(listed, GetParam().listed);
}

// "budi " matches only "Budi Santoso", because in "budiman" no blank follows "budi". An empty
// query lists everyone.
INSTANTIATE_TEST_SUITE_P(Cases, PickerSearch,
                         ::testing::Values(SearchCase{"Empty", "", {1, 2, 3, 4}},
                                           // Digits find phones and names alike.
                                           SearchCase{"Digits", "45", {1, 2}}, SearchCase{"Capitals", "BUDI", {1, 3}},
                                           // A trailing blank is kept and narrows.
                                           SearchCase{"TrailingBlank", "budi ", {1}},
                                           SearchCase{"PhonePrefix", "0812", {1, 3}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PromoTexts, ShowTheValueInTheMoneyFormat)
{
    EXPECT_EQ(promoSecondLine(Json{{"type", "percent"}, {"value", 10}}), QStringLiteral("Diskon 10%"));
    EXPECT_EQ(promoSecondLine(Json{{"type", "percent"}, {"value", 12.5}}), QStringLiteral("Diskon 12.5%"));
    EXPECT_EQ(promoSecondLine(Json{{"type", "amount"}, {"value", 10000}}), QStringLiteral("Potongan Rp 10.000"));
    EXPECT_EQ(promoSecondLine(Json{{"type", "amount"}, {"value", 12500.5}}), QStringLiteral("Potongan Rp 12.501"));
    EXPECT_EQ(promoSecondLine(Json{{"type", "amount"}, {"value", 10000.0}}), QStringLiteral("Potongan Rp 10.000"));
    EXPECT_EQ(promoSecondLine(Json{{"type", "amount"}, {"value", "5000"}}), QStringLiteral("Potongan Rp 5.000"));
    // Only "percent" exactly is a percentage.
    EXPECT_EQ(promoSecondLine(Json{{"type", "Percent"}, {"value", 10}}), QStringLiteral("Potongan Rp 10"));
}

} // namespace
