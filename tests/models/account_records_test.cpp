/*
 * Checks how the account record types read a database row given as JSON, write it back, copy
 * themselves with some fields replaced, and how a branch is chosen among active ones. Each
 * parameterized read suite starts from one complete row constant. A ReadCase changes or removes a
 * single key, the record is read with fromMap, and the value written for that key, through toMap
 * or a local view function, is compared with the expected JSON text or expected to fail. The rows
 * hold every key, so any difference from the expected value traces back to the one patched key.
 */
#include "models/branch.h"
#include "models/customer.h"
#include "models/employee.h"
#include "models/role.h"
#include "models/tax_settings.h"
#include "models/user.h"
#include "read_case.h"
#include "utils/json_value.h"

#include <gtest/gtest.h>

namespace {

// The complete row every UserRead case patches; created_at carries milliseconds and show_logo is
// the integer 1.
const char* const kUserRow = R"j({"id":1,"account_name":"Ani","email":"ani@x.id","password":"rahasia",
  "restaurant_name":"Warung Ani","created_at":"2024-05-01T08:00:00.000","phone":"0812",
  "profile_image":null,"address":"Jl. B","footer":null,"show_logo":1})j";

// The Branch row has show_logo 0, so a case that reads 1 for an absent or null show_logo shows the
// reader's default, not the row's value.
const char* const kBranchRow = R"j({"id":4,"user_id":1,"name":"Pusat","address":"Jl. A","phone":"0812",
  "footer":"Terima kasih","logo_path":"http://x/l.png","show_logo":0,"is_active":1,
  "created_at":"2024-05-01T08:00:00"})j";

// is_member is 1 and points 12 here, so a case that reads 0 gets it from the patched value, not
// from this row.
const char* const kCustomerRow = R"j({"id":9,"user_id":1,"name":"Budi","phone":"0812","is_member":1,
  "points":12,"created_at":"2024-05-01T08:00:00"})j";

// pin is the string "1234"; the cases check that a numeric pin fails and that a quoted pin keeps
// its leading zero.
const char* const kEmployeeRow = R"j({"id":2,"user_id":1,"role_id":3,"name":"Sari","email":"sari@x.id",
  "pin":"1234","is_active":1,"role_name":"Kasir"})j";

const char* const kRoleRow = R"j({"id":3,"user_id":1,"name":"Kasir","description":"Kasir depan",
  "permissions":"pos_access,trx_view","is_active":1})j";

// tax_rate is the integer 10, which the tax cases expect to be written back as 10.0.
const char* const kTaxRow = R"j({"id":1,"user_id":1,"tax_enabled":1,"tax_rate":10,"tax_label":"PPN",
  "price_includes_tax":0})j";

class UserRead : public ::testing::TestWithParam<ReadCase> {};
TEST_P(UserRead, ChecksTypesStrictly)
{
    // User writes its own map, so each case compares against what the record itself writes.
    expectRead<User>(kUserRow, GetParam(), [](const User& u) { return u.toMap(); });
}
// User is strict about types but lenient about missing text: an absent account_name or null
// restaurant_name reads as "", while a quoted id, a numeric name or phone, and a boolean or
// fractional show_logo fail; show_logo defaults to 1 when absent or null.
INSTANTIATE_TEST_SUITE_P(Keys, UserRead,
                         ::testing::Values(ReadCase{"id", kAbsent, "null"}, ReadCase{"id", R"("1")", kFails},
                                           ReadCase{"account_name", kAbsent, R"("")"},
                                           ReadCase{"account_name", "5", kFails},
                                           ReadCase{"restaurant_name", "null", R"("")"},
                                           ReadCase{"phone", kAbsent, "null"}, ReadCase{"phone", "812", kFails},
                                           ReadCase{"show_logo", "0", "0"}, ReadCase{"show_logo", kAbsent, "1"},
                                           ReadCase{"show_logo", "null", "1"}, ReadCase{"show_logo", "true", kFails},
                                           ReadCase{"show_logo", "1.0", kFails}, ReadCase{"created_at", "5", kFails}));

class BranchRead : public ::testing::TestWithParam<ReadCase> {};
TEST_P(BranchRead, ChecksTypesStrictly)
{
    expectRead<Branch>(kBranchRow, GetParam(), [](const Branch& b) { return b.toMap(); });
}
// Branch differs from User: for show_logo and is_active, true and the string "1" read as 0 instead
// of failing and 1.0 reads as 1, while created_at is required and must parse; a time with a space
// is accepted and written back in the T form with milliseconds.
INSTANTIATE_TEST_SUITE_P(
    Keys, BranchRead,
    ::testing::Values(ReadCase{"id", R"("4")", kFails}, ReadCase{"user_id", kAbsent, kFails},
                      ReadCase{"user_id", R"("1")", kFails}, ReadCase{"name", kAbsent, kFails},
                      ReadCase{"name", "5", kFails}, ReadCase{"address", kAbsent, "null"},
                      ReadCase{"logo_path", "5", kFails}, ReadCase{"show_logo", kAbsent, "1"},
                      ReadCase{"show_logo", "null", "1"}, ReadCase{"show_logo", "true", "0"},
                      ReadCase{"show_logo", R"("1")", "0"}, ReadCase{"show_logo", "1.0", "1"},
                      ReadCase{"is_active", R"("1")", "0"}, ReadCase{"is_active", "1.0", "1"},
                      ReadCase{"is_active", "0", "0"}, ReadCase{"is_active", kAbsent, "1"},
                      ReadCase{"created_at", kAbsent, kFails}, ReadCase{"created_at", R"("")", kFails},
                      ReadCase{"created_at", R"("not a date")", kFails}, ReadCase{"created_at", "20240501", kFails},
                      ReadCase{"created_at", R"("2024-05-01 08:00:00")", R"("2024-05-01T08:00:00.000")"}));

class CustomerRead : public ::testing::TestWithParam<ReadCase> {};
TEST_P(CustomerRead, ChecksTypesStrictly)
{
    expectRead<Customer>(kCustomerRow, GetParam(), [](const Customer& c) { return c.toMap(); });
}
// phone is required text here, unlike User where it may be absent; is_member reads true and "1" as
// 0, and points defaults to 0 but rejects a fraction or a string.
INSTANTIATE_TEST_SUITE_P(Keys, CustomerRead,
                         ::testing::Values(ReadCase{"phone", kAbsent, kFails}, ReadCase{"phone", "null", kFails},
                                           ReadCase{"phone", "812", kFails}, ReadCase{"is_member", kAbsent, "0"},
                                           ReadCase{"is_member", "true", "0"}, ReadCase{"is_member", R"("1")", "0"},
                                           ReadCase{"is_member", "1", "1"}, ReadCase{"points", "null", "0"},
                                           ReadCase{"points", kAbsent, "0"}, ReadCase{"points", "12.5", kFails},
                                           ReadCase{"points", R"("12")", kFails}, ReadCase{"created_at", "5", kFails}));

// Employee and Role are views without a writer; the test writes what they hold.
Json employeeView(const Employee& e)
{
    // user_id is not written in this view, so the user_id cases can only check that the read
    // fails.
    return Json{{"id", orNull(e.id)},
                {"role_id", orNull(e.roleId)},
                {"name", wireText(e.name)},
                {"email", orNull(e.email)},
                {"pin", orNull(e.pin)},
                {"is_active", e.isActive},
                {"role_name", orNull(e.roleName)}};
}

class EmployeeRead : public ::testing::TestWithParam<ReadCase> {};
TEST_P(EmployeeRead, ChecksTypesStrictly)
{
    expectRead<Employee>(kEmployeeRow, GetParam(), employeeView);
}
// is_active becomes a bool, and only the integer 1 reads true: absent, "1" and true all give
// false.
INSTANTIATE_TEST_SUITE_P(Keys, EmployeeRead,
                         ::testing::Values(ReadCase{"user_id", kAbsent, kFails}, ReadCase{"user_id", R"("1")", kFails},
                                           ReadCase{"pin", "null", "null"}, ReadCase{"pin", "1234", kFails},
                                           ReadCase{"pin", R"("0123")", R"("0123")"},
                                           ReadCase{"is_active", "1", "true"}, ReadCase{"is_active", kAbsent, "false"},
                                           ReadCase{"is_active", R"("1")", "false"},
                                           ReadCase{"is_active", "true", "false"}, ReadCase{"name", kAbsent, kFails},
                                           ReadCase{"role_id", R"("3")", kFails}, ReadCase{"role_id", kAbsent, "null"},
                                           ReadCase{"role_name", kAbsent, "null"}));

Json roleView(const Role& r)
{
    return Json{{"id", orNull(r.id)},
                {"name", wireText(r.name)},
                {"description", wireText(r.description)},
                {"permissions", wireText(r.permissions)},
                {"is_active", r.isActive}};
}

class RoleRead : public ::testing::TestWithParam<ReadCase> {};
TEST_P(RoleRead, ChecksTypesStrictly)
{
    expectRead<Role>(kRoleRow, GetParam(), roleView);
}
INSTANTIATE_TEST_SUITE_P(Keys, RoleRead,
                         ::testing::Values(ReadCase{"description", kAbsent, R"("")"},
                                           ReadCase{"permissions", kAbsent, R"("")"},
                                           ReadCase{"permissions", "null", R"("")"},
                                           ReadCase{"permissions", "5", kFails}, ReadCase{"user_id", kAbsent, kFails},
                                           ReadCase{"name", kAbsent, kFails}, ReadCase{"is_active", "0", "false"},
                                           ReadCase{"is_active", "1.0", "true"}));

Json taxView(const TaxSettings& t)
{
    // id is left out, so the id case below can only check failure; a missing or null id is tested
    // on its own further down.
    return Json{{"user_id", t.userId},
                {"tax_enabled", t.taxEnabled},
                {"tax_rate", t.taxRate},
                {"tax_label", wireText(t.taxLabel)},
                {"price_includes_tax", t.priceIncludesTax}};
}

class TaxSettingsRead : public ::testing::TestWithParam<ReadCase> {};
TEST_P(TaxSettingsRead, RequiresEveryKeyWithItsType)
{
    expectRead<TaxSettings>(kTaxRow, GetParam(), taxView);
}
// Every key here must be present with its type: tax_enabled must be an integer (true and 1.0 fail,
// 2 reads false), price_includes_tax may not be null, and tax_rate accepts an integer or a
// fraction and is written as a double.
INSTANTIATE_TEST_SUITE_P(
    Keys, TaxSettingsRead,
    ::testing::Values(ReadCase{"tax_rate", "10", "10.0"}, ReadCase{"tax_rate", "11.5", "11.5"},
                      ReadCase{"tax_rate", R"("10")", kFails}, ReadCase{"tax_enabled", "true", kFails},
                      ReadCase{"tax_enabled", "1.0", kFails}, ReadCase{"tax_enabled", kAbsent, kFails},
                      ReadCase{"tax_enabled", "2", "false"}, ReadCase{"price_includes_tax", "1", "true"},
                      ReadCase{"price_includes_tax", "null", kFails}, ReadCase{"tax_label", kAbsent, kFails},
                      ReadCase{"user_id", R"("1")", kFails}, ReadCase{"id", R"("1")", kFails}));

TEST(TaxSettingsRead, MissingOrNullIdIsAccepted)
{
    // Only the patched row is used; the read must not throw whether id is removed or null.
    EXPECT_NO_THROW(TaxSettings::fromMap(patchedRow(kTaxRow, {"id", kAbsent, nullptr})));
    EXPECT_NO_THROW(TaxSettings::fromMap(patchedRow(kTaxRow, {"id", "null", nullptr})));
}

// Creation times that the readers replace with now instead of failing the row.
struct NowCase {
    const char* record;
    const char* createdAt;
};
class CreationTimeFallback : public ::testing::TestWithParam<NowCase> {};

TEST_P(CreationTimeFallback, ReadsAsNow)
{
    // The expected field is unused, because the read time is compared with the clock instead.
    const ReadCase change{"created_at", GetParam().createdAt, nullptr};
    // The one-second margin on each side keeps the check passing when the clock ticks between
    // reading and comparing.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const std::string record = GetParam().record;
    const QDateTime read = record == "user" ? User::fromMap(patchedRow(kUserRow, change)).createdAt
                                            : Customer::fromMap(patchedRow(kCustomerRow, change)).createdAt;
    EXPECT_GE(read, before);
    EXPECT_LE(read, QDateTime::currentDateTime().addSecs(1));
}

// A numeric created_at still fails for both records in the read suites above; only the absent,
// null, empty and non-date texts listed here fall back to the current time.
INSTANTIATE_TEST_SUITE_P(Values, CreationTimeFallback,
                         ::testing::Values(NowCase{"user", kAbsent}, NowCase{"user", "null"}, NowCase{"user", R"("")"},
                                           NowCase{"user", R"("kemarin")"}, NowCase{"customer", kAbsent},
                                           NowCase{"customer", "null"}, NowCase{"customer", R"("kemarin")"}));

TEST(AccountMaps, WriteTheirKeysInOrder)
{
    // Fields left out of the designated initializers keep their defaults, which the expected
    // strings show: null for optional ids and text, and 1 for show_logo and is_active.
    const QDateTime created(QDate(2024, 5, 1), QTime(8, 0));
    const User user{
        .accountName = "Ani", .email = "ani@x.id", .password = "p", .restaurantName = "W", .createdAt = created};
    // dump() compares text, so the key order is part of what is checked, along with created_at
    // written with milliseconds.
    EXPECT_EQ(user.toMap().dump(),
              R"({"id":null,"account_name":"Ani","email":"ani@x.id","password":"p","restaurant_name":"W",)"
              R"("created_at":"2024-05-01T08:00:00.000","phone":null,"profile_image":null,"address":null,)"
              R"("footer":null,"show_logo":1})");
    const Branch branch{.userId = 1, .name = "Cabang 2", .createdAt = created};
    EXPECT_EQ(branch.toMap().dump(),
              R"({"id":null,"user_id":1,"name":"Cabang 2","address":null,"phone":null,"footer":null,)"
              R"("logo_path":null,"show_logo":1,"is_active":1,"created_at":"2024-05-01T08:00:00.000"})");
    const Customer customer{
        .id = 9, .userId = 1, .name = "Budi", .phone = "0812", .isMember = true, .points = 3, .createdAt = created};
    EXPECT_EQ(customer.toMap().dump(), R"({"id":9,"user_id":1,"name":"Budi","phone":"0812","is_member":1,"points":3,)"
                                       R"("created_at":"2024-05-01T08:00:00.000"})");
}

TEST(AccountCopies, ReplaceOnlyWhatIsGiven)
{
    const User user = User::fromMap(Json::parse(kUserRow));
    // A phone of nullopt means not given, so the copy keeps the original phone and only
    // restaurant_name differs from the source.
    const User renamed = user.copyWith({.phone = std::nullopt, .restaurantName = "Warung Baru"});
    Json expected = user.toMap();
    expected["restaurant_name"] = "Warung Baru";
    EXPECT_EQ(renamed.toMap(), expected);
    EXPECT_EQ(user.copyWith({.profileImage = "http://x/p.png"}).profileImage, "http://x/p.png");

    const Branch branch = Branch::fromMap(Json::parse(kBranchRow));
    // Branch takes the new name as its own argument; showLogo true is written as 1 where the
    // source row had 0.
    const Branch changed = branch.copyWith("Cabang Baru", {.footer = "Sampai jumpa", .showLogo = true});
    expected = branch.toMap();
    expected["name"] = "Cabang Baru";
    expected["footer"] = "Sampai jumpa";
    expected["show_logo"] = 1;
    EXPECT_EQ(changed.toMap(), expected);

    const Customer customer = Customer::fromMap(Json::parse(kCustomerRow));
    expected = customer.toMap();
    expected["points"] = 40;
    // copyWith given a number replaces points alone, 12 becoming 40.
    EXPECT_EQ(customer.copyWith(40).toMap(), expected);
}

TEST(AccountRecords, RowThatIsNotAnObjectFails)
{
    // Each reader throws FormatError for a top-level value that is not an object, whether array,
    // string or null.
    EXPECT_THROW(User::fromMap(Json::array()), FormatError);
    EXPECT_THROW(Branch::fromMap(Json("row")), FormatError);
    EXPECT_THROW(TaxSettings::fromMap(Json(nullptr)), FormatError);
}

// The branch a screen opened without one works in: the active branch when it is still active,
// else the first active one.
struct BranchChoiceCase {
    const char* name;
    std::vector<std::pair<int, bool>> branches; // id, active
    // The id the screen prefers, or none.
    std::optional<int> preferred;
    // The id expected back, or none when no branch is active.
    std::optional<int> chosen;
};
class ActiveBranchChoice : public ::testing::TestWithParam<BranchChoiceCase> {};
TEST_P(ActiveBranchChoice, PrefersTheActiveBranchAmongTheActiveOnes)
{
    std::vector<Branch> branches;
    // Only id and isActive are set, so the choice is tested on those two fields alone.
    for (const auto& [id, active] : GetParam().branches) branches.push_back(Branch{.id = id, .isActive = active});
    const std::optional<Branch> chosen = activeBranchAmong(branches, GetParam().preferred);
    EXPECT_EQ(chosen ? chosen->id : std::nullopt, GetParam().chosen);
}
// Traced: PreferredInactive skips 1 and 2 as inactive and picks 3; PreferredUnknown finds no
// branch 9 and falls to 1; NoneActive returns nothing even though the preferred id 1 exists.
INSTANTIATE_TEST_SUITE_P(
    Cases, ActiveBranchChoice,
    ::testing::Values(BranchChoiceCase{"PreferredActive", {{1, true}, {2, true}}, 2, 2},
                      BranchChoiceCase{"PreferredInactive", {{1, false}, {2, false}, {3, true}}, 2, 3},
                      BranchChoiceCase{"PreferredUnknown", {{1, true}}, 9, 1},
                      BranchChoiceCase{"NonePreferred", {{1, false}, {2, true}, {3, true}}, std::nullopt, 2},
                      BranchChoiceCase{"NoneActive", {{1, false}}, 1, std::nullopt},
                      BranchChoiceCase{"NoBranches", {}, std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
