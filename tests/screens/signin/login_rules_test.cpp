// The decisions of the sign-in, registration and employee pages that need no widget.
#include "screens/signin/employee_login_rules.h"
#include "screens/signin/login_rules.h"
#include "screens/signin/register_rules.h"
#include "support/gtest_print.h"

#include <gtest/gtest.h>

namespace {

// Decodes the UTF-8 literals of the case tables into QString, so a non-ASCII row such as the
// accented register address reaches the rule functions as real characters.
QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// One row for a failure-text function: the failure code and message passed in, and the text the
// page must show.
struct CodeCase {
    const char* code;
    const char* message;
    const char* shown;
};

TEST(SignInTexts, ByFailureCode)
{
    // A listed code ignores the message ("ignored" never shows), and wrong-password and
    // invalid-credential share one text. The network-request-failed row shows the message passed
    // through unchanged. The internal-error row, with an empty message, gets the generic sign-in
    // text.
    const CodeCase cases[] = {
        {"user-not-found", "", "Email tidak ditemukan."},
        {"wrong-password", "ignored", "Password salah."},
        {"invalid-credential", "", "Password salah."},
        {"email-not-verified", "", "Email belum diverifikasi. Cek inbox kamu."},
        {"user-disabled", "", "Akun dinonaktifkan."},
        {"too-many-requests", "", "Terlalu banyak percobaan. Coba lagi nanti."},
        {"network-request-failed", "Jaringan terputus", "Jaringan terputus"},
        {"internal-error", "", "Login gagal."},
    };
    // The code is streamed after the check, so a failing row names itself in the test output.
    for (const auto& c : cases) EXPECT_EQ(signInFailureText(text(c.code), text(c.message)), text(c.shown)) << c.code;
}

TEST(PasswordResetTexts, ByFailureCode)
{
    // The reset texts differ from the sign-in texts for the same code: user-not-found and
    // too-many-requests have their own wording here. An unlisted code with a message
    // ("missing-email") shows that message.
    const CodeCase cases[] = {
        {"user-not-found", "", "Email tidak terdaftar di Firebase."},
        {"invalid-email", "", "Format email tidak valid."},
        {"too-many-requests", "", "Terlalu banyak permintaan. Coba beberapa menit lagi."},
        {"missing-email", "Alamat kosong", "Alamat kosong"},
        {"unknown", "", "Gagal mengirim email reset."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(passwordResetFailureText(text(c.code), text(c.message)), text(c.shown)) << c.code;
}

TEST(RegistrationTexts, ByFailureCode)
{
    // Registration has two phases with separate mappings. Weak-password gives "Password terlalu
    // lemah." when the account is started, but the six-character rule when it is completed.
    const CodeCase start[] = {
        {"invalid-email", "", "Format email tidak valid."},
        {"operation-not-allowed", "", "Registrasi email dinonaktifkan."},
        {"weak-password", "x", "Password terlalu lemah."},
        {"too-many-requests", "Coba lagi", "Coba lagi"},
        {"other", "", "Gagal mendaftar."},
    };
    for (const auto& c : start)
        EXPECT_EQ(registrationStartFailureText(text(c.code), text(c.message)), text(c.shown)) << c.code;
    // In the completing phase a session that needs a recent login asks the user to restart
    // registration. The user-token-expired row passes its message through.
    const CodeCase complete[] = {
        {"weak-password", "x", "Password minimal 6 karakter."},
        {"requires-recent-login", "", "Sesi habis. Silakan mulai ulang pendaftaran."},
        {"user-token-expired", "Token habis", "Token habis"},
        {"other", "", "Registrasi gagal."},
    };
    for (const auto& c : complete)
        EXPECT_EQ(registrationCompleteFailureText(text(c.code), text(c.message)), text(c.shown)) << c.code;
}

// One typed value and the error expected for it. The empty-string convention lets the table hold
// plain literals instead of optionals.
struct FieldCase {
    const char* typed;
    const char* error; // "" when the text passes
};

// Turns the "" convention into std::nullopt, which is what every field check returns for valid
// text. Any other literal becomes the expected message.
std::optional<QString> expected(const char* error)
{
    if (!*error) return std::nullopt;
    return text(error);
}

TEST(LoginFieldChecks, EmailNeedsOnlyAnAtSign)
{
    const FieldCase cases[] = {
        {"", "Isi email"},
        {"owner.tavelo.test", "Format email tidak valid"},
        {"owner@", ""}, // malformed, but left for the cloud service to refuse
        {" a@b.c ", ""},
    };
    // The login password is not trimmed: an empty string fails, but a single blank already counts
    // as filled.
    for (const auto& c : cases) EXPECT_EQ(loginEmailError(text(c.typed)), expected(c.error)) << c.typed;
    EXPECT_EQ(loginPasswordError(QString()), text("Isi password"));
    EXPECT_EQ(loginPasswordError(QStringLiteral(" ")), std::nullopt);
}

TEST(RegisterFieldChecks, EmailPatternAppliesToTheTextAsTyped)
{
    // Unlike the login check, the registration pattern sees the untrimmed text: a leading or
    // trailing blank fails. Dots, hyphens, underscores, digits and subdomains pass. A missing or
    // empty part after the last dot, an inner blank, '+' and a non-ASCII letter all fail.
    const FieldCase cases[] = {
        {"", "Masukkan email"},
        {"budi.santoso-2@warung.id", ""},
        {"a_b@sub.domain.co", ""},
        {" budi@warung.id", "Format email tidak valid"},
        {"budi@warung.id ", "Format email tidak valid"},
        {"budi@warung", "Format email tidak valid"},
        {"bu di@warung.id", "Format email tidak valid"},
        {"budi@warung.", "Format email tidak valid"},
        {"bud+i@warung.id", "Format email tidak valid"},
        {"bùdi@warung.id", "Format email tidak valid"},
    };
    for (const auto& c : cases) EXPECT_EQ(registerEmailError(text(c.typed)), expected(c.error)) << c.typed;
}

TEST(RegisterFieldChecks, NamesAndPasswords)
{
    // Account names are trimmed first: "   " counts as empty. "  B  " leaves one character, below
    // the minimum of 2.
    const FieldCase names[] = {{"", "Isi nama akun / pemilik"},
                               {"   ", "Isi nama akun / pemilik"},
                               {"  B  ", "Minimal 2 karakter"},
                               {"Bu", ""}};
    for (const auto& c : names) EXPECT_EQ(accountNameError(text(c.typed)), expected(c.error)) << c.typed;
    // Business names are trimmed too, with a minimum of 3: " Abc " leaves exactly three and
    // passes, while "Ab" fails.
    const FieldCase businesses[] = {{" ", "Isi nama usaha"}, {"Ab", "Minimal 3 karakter"}, {" Abc ", ""}};
    for (const auto& c : businesses) EXPECT_EQ(businessNameError(text(c.typed)), expected(c.error)) << c.typed;
    // New passwords are not trimmed: six blanks meet the six-character minimum, while "12345"
    // falls one short.
    const FieldCase passwords[] = {{"", "Buat password"}, {"12345", "Minimal 6 karakter"}, {"      ", ""}};
    for (const auto& c : passwords) EXPECT_EQ(newPasswordError(text(c.typed)), expected(c.error)) << c.typed;

    // The first argument is the confirmation: it is checked for emptiness before anything is
    // compared. The comparison is exact, so "rahasia " differs from "rahasia".
    EXPECT_EQ(passwordConfirmationError(QString(), QStringLiteral("rahasia")), text("Konfirmasi password"));
    EXPECT_EQ(passwordConfirmationError(QStringLiteral("rahasia "), QStringLiteral("rahasia")),
              text("Password tidak cocok"));
    EXPECT_EQ(passwordConfirmationError(QStringLiteral("rahasia"), QStringLiteral("rahasia")), std::nullopt);
}

TEST(RegistrationTemporaryPassword, DefaultAndSetting)
{
    // With the setting absent the built-in value is returned, checked only by its length.
    qunsetenv("TAVELO_REGISTRATION_TEMP_PASSWORD");
    const QString builtIn = registrationTemporaryPassword();
    EXPECT_EQ(builtIn.size(), 21);
    // The environment setting overrides the built-in value, and removing it again gives back the
    // same built-in value. So the setting is read on each call, not cached.
    qputenv("TAVELO_REGISTRATION_TEMP_PASSWORD", "Lain#Sementara-2026!x");
    EXPECT_EQ(registrationTemporaryPassword(), QStringLiteral("Lain#Sementara-2026!x"));
    qunsetenv("TAVELO_REGISTRATION_TEMP_PASSWORD");
    EXPECT_EQ(registrationTemporaryPassword(), builtIn);
}

// Builds a row shaped like an employee record from the back end. isActive and pin take any JSON
// value, so the test can vary their types.
Json employeeRow(int id, const char* name, Json isActive, Json pin)
{
    return Json{{"id", id},         {"user_id", 1}, {"role_id", 2},          {"name", name},
                {"email", nullptr}, {"pin", pin},   {"is_active", isActive}, {"role_name", nullptr}};
}

// Only the numeric value 1 marks an employee active. Integer 1 and 1.0 pass; 0, boolean true and
// the string "1" do not. The survivors keep their input order (ids 1 then 4), and an empty list
// gives an empty result.
TEST(EmployeeList, OnlyActiveEmployeesInTheOrderReceived)
{
    std::vector<Employee> employees;
    employees.push_back(Employee::fromMap(employeeRow(1, "Citra", 1, "1111")));
    employees.push_back(Employee::fromMap(employeeRow(2, "Andi", 0, "2222")));
    employees.push_back(Employee::fromMap(employeeRow(3, "Bayu", true, "3333"))); // true is not the number 1
    employees.push_back(Employee::fromMap(employeeRow(4, "Dewi", 1.0, nullptr)));
    employees.push_back(Employee::fromMap(employeeRow(5, "Eka", "1", "5555")));

    const auto active = activeEmployees(employees);
    ASSERT_EQ(active.size(), 2u);
    EXPECT_EQ(active[0].name, QStringLiteral("Citra"));
    EXPECT_EQ(active[1].name, QStringLiteral("Dewi"));
    EXPECT_TRUE(activeEmployees({}).empty());

    // A null pin and an empty pin both count as having no pin.
    EXPECT_TRUE(employeeHasPin(active[0]));
    EXPECT_FALSE(employeeHasPin(active[1]));
    EXPECT_FALSE(employeeHasPin(Employee::fromMap(employeeRow(6, "Fajar", 1, ""))));
}

// stored is std::nullopt for an employee without a pin.
struct PinCase {
    std::optional<QString> stored;
    const char* typed;
    bool matches;
};

class PinMatch : public ::testing::TestWithParam<PinCase> {};

TEST_P(PinMatch, ComparesExactly)
{
    const PinCase& c = GetParam();
    // The entry never grows past four digits, however many keys are pressed.
    QString entry;
    // The entry is built one key at a time, as the page does. With "00000" the fifth digit is
    // dropped, the entry stays "0000", and it matches the stored "0000".
    for (const QChar digit : text(c.typed)) entry = pinEntryAfterDigit(entry, digit);
    // Verification starts only once four digits are entered.
    const bool signsIn = entry.size() == 4 && pinMatches(c.stored, entry);
    EXPECT_EQ(signsIn, c.matches) << c.typed;
}

// A stored pin longer than four digits ("12345") can never match, since the entry stops at four.
// An entry shorter than four ("123") is never checked. A missing pin matches nothing, not even
// "0000". "1230" against "0123" shows the comparison is positional and keeps the leading zero.
INSTANTIATE_TEST_SUITE_P(
    Pins, PinMatch,
    ::testing::Values(PinCase{QStringLiteral("0123"), "0123", true}, PinCase{QStringLiteral("0123"), "123", false},
                      PinCase{QStringLiteral("0123"), "1230", false}, PinCase{QStringLiteral("12345"), "1234", false},
                      PinCase{QStringLiteral("12345"), "12345", false}, PinCase{QStringLiteral("123"), "123", false},
                      PinCase{QStringLiteral(""), "", false}, PinCase{std::nullopt, "", false},
                      PinCase{std::nullopt, "0000", false}, PinCase{QStringLiteral("0000"), "00000", true}));

TEST(PinEntry, BackspaceAndLimit)
{
    // Backspace on an empty entry stays empty, and otherwise drops only the last digit. Adding a
    // digit to a full four-digit entry leaves it unchanged.
    EXPECT_EQ(pinEntryAfterBackspace(QString()), QString());
    EXPECT_EQ(pinEntryAfterBackspace(QStringLiteral("012")), QStringLiteral("01"));
    EXPECT_EQ(pinEntryAfterDigit(QStringLiteral("0123"), QStringLiteral("4")), QStringLiteral("0123"));
}

TEST(RoleGrant, FirstRoleWithTheEmployeesRoleId)
{
    // Role 4 appears twice, and role 5 has a null name and no permissions field, to test which row
    // wins and what the fallback is.
    const std::vector<Json> roles{
        Json{{"id", 3}, {"user_id", 1}, {"name", "Kasir"}, {"permissions", "qa_order,pos_access"}},
        Json{{"id", 4}, {"user_id", 1}, {"name", "Admin"}, {"permissions", "ALL"}},
        Json{{"id", 4}, {"user_id", 1}, {"name", "Duplikat"}, {"permissions", ""}},
        Json{{"id", 5}, {"user_id", 1}, {"name", nullptr}},
    };
    struct Case {
        std::optional<int> roleId;
        const char* permissions;
        const char* roleName;
    };
    const Case cases[] = {
        {3, "qa_order,pos_access", "Kasir"}, {4, "ALL", "Admin"}, {5, "", "Staff"}, {9, "", "Staff"},
        {std::nullopt, "", "Staff"},
    };
    // The first role with the id wins: id 4 yields Admin and ALL, not the duplicate. Role 5 gives
    // "Staff" with empty permissions, which is the same result as an unknown id (9) or no id at
    // all.
    for (const auto& c : cases) {
        const RoleGrant grant = roleGrantFor(roles, c.roleId);
        EXPECT_EQ(grant.permissions, text(c.permissions)) << c.roleId.value_or(-1);
        EXPECT_EQ(grant.roleName, text(c.roleName)) << c.roleId.value_or(-1);
    }
}

TEST(OwnerBootstrap, FindsTheOwnerEmployeeAndRole)
{
    // The owner employee is found by a case-sensitive role_name of "Owner": "owner" and a null
    // name do not count. One matching row anywhere in the list is enough.
    EXPECT_FALSE(hasOwnerEmployee({}));
    EXPECT_FALSE(hasOwnerEmployee({Json{{"role_name", nullptr}}, Json{{"role_name", "owner"}}}));
    EXPECT_TRUE(hasOwnerEmployee({Json{{"role_name", "Kasir"}}, Json{{"role_name", "Owner"}}}));

    // The first role named exactly "Owner" gives its id (7, not the later 8). "OWNER" does not
    // match, so the result is empty.
    EXPECT_EQ(ownerRoleId({Json{{"id", 1}, {"name", "Kasir"}}, Json{{"id", 7}, {"name", "Owner"}},
                           Json{{"id", 8}, {"name", "Owner"}}}),
              7);
    EXPECT_EQ(ownerRoleId({Json{{"id", 1}, {"name", "OWNER"}}}), std::nullopt);

    // The dump compares key order and value types at once. The role record carries no id field,
    // and its flags are the numbers 1, not booleans.
    const Json role = ownerRoleRecord(12);
    EXPECT_EQ(
        role.dump(),
        R"({"user_id":12,"name":"Owner","description":"Super Admin","permissions":"ALL","is_active":1,"is_permanent":1})");
    User account;
    account.accountName = QStringLiteral("Sari");
    account.email = QStringLiteral("sari@warung.id");
    // The arguments are user id, then role id, then account. The name comes from accountName, the
    // pin is null and the employee is active.
    EXPECT_EQ(ownerEmployeeRecord(12, 7, account).dump(),
              R"({"user_id":12,"role_id":7,"name":"Sari","email":"sari@warung.id","pin":null,"is_active":1})");
}

} // namespace
