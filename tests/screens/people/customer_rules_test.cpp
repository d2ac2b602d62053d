// The customers tab's rules: filtering, the form check, point and greeting texts, the member card's
// file name, chat number, URI encoding and links.
#include "models/user.h"
#include "screens/people/customer_rules.h"
#include "models/loyalty.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Builds a customer owned by user 1 from UTF-8 literals.
Customer ruleCustomer(int id, const char* name, const char* phone, bool member, int points = 0)
{
    Customer c;
    c.id = id;
    c.userId = 1;
    c.name = QString::fromUtf8(name);
    c.phone = QString::fromUtf8(phone);
    c.isMember = member;
    c.points = points;
    return c;
}

const std::vector<Customer>& sample()
{
    // A function-local static list built on first use: two members with points, non-members with a
    // hyphenated phone and a "+62" phone, and a non-ASCII name whose phone has upper-case letters.
    static const std::vector<Customer> customers{ruleCustomer(1, "Budi Santoso", "081234567890", true, 120),
                                                 ruleCustomer(2, "Siti Aminah", "0813 2222 333", true, 45),
                                                 ruleCustomer(3, "Andi Wijaya", "0812-9999-000", false),
                                                 ruleCustomer(4, "budiman", "+628571111", false),
                                                 ruleCustomer(5, "Ölçü Café", "0856ABC", false)};
    return customers;
}

// ---- Filtering ------------------------------------------------------------------------------

struct FilterCase {
    const char* name;
    MemberFilter filter;
    const char* query;
    // The customer ids expected, in the order they are kept.
    std::vector<int> ids;
};

class FilterCustomers : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterCustomers, KeepsTheLoadedOrder)
{
    const FilterCase& c = GetParam();
    std::vector<int> ids;
    // Ids are collected in the order filterCustomers returns them, so the test checks that the
    // loaded order is kept as well as which customers pass.
    for (const Customer& kept : filterCustomers(sample(), c.filter, QString::fromUtf8(c.query)))
        ids.push_back(*kept.id);
    EXPECT_EQ(ids, c.ids);
}

// Traced: "0812" matches 081234567890 and 0812-9999-000 but not 0813 2222 333; "BUDI" matches
// "Budi Santoso" and "budiman" whatever the case, as "ÖLÇÜ" does for "Ölçü Café"; one blank
// matches ids 1, 2, 3 and 5 but not 4, whose name and phone have none; "andi" finds only a
// non-member, so the member filter leaves nothing.
INSTANTIATE_TEST_SUITE_P(Table, FilterCustomers,
                         ::testing::Values(FilterCase{"all", MemberFilter::All, "", {1, 2, 3, 4, 5}},
                                           FilterCase{"members", MemberFilter::Member, "", {1, 2}},
                                           FilterCase{"nonMembers", MemberFilter::NonMember, "", {3, 4, 5}},
                                           FilterCase{"phone0812", MemberFilter::All, "0812", {1, 3}},
                                           FilterCase{"membersWith0812", MemberFilter::Member, "0812", {1}},
                                           FilterCase{"capitals", MemberFilter::All, "BUDI", {1, 4}},
                                           FilterCase{"accentedCapitals", MemberFilter::All, "ÖLÇÜ", {5}},
                                           FilterCase{"singleBlank", MemberFilter::All, " ", {1, 2, 3, 5}},
                                           // The phone is compared as stored: an upper-case letter in it never matches.
                                           FilterCase{"phoneAsStored", MemberFilter::All, "abc", {}},
                                           FilterCase{"phoneWithPlus", MemberFilter::All, "+62", {4}},
                                           FilterCase{"nothingFound", MemberFilter::Member, "andi", {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CustomerEmptyState, NamesASearchOrAnEmptyList)
{
    // A null query gives the empty-list texts, while a query of one blank already counts as a
    // search.
    EXPECT_EQ(customerEmptyState(QString()).title, "Belum Ada Pelanggan");
    EXPECT_EQ(customerEmptyState(QString()).subtitle, "Catat data pelanggan Anda untuk\nmemberikan pelayanan terbaik.");
    EXPECT_EQ(customerEmptyState(QStringLiteral(" ")).title, "Pelanggan tidak ditemukan");
    EXPECT_EQ(customerEmptyState(QStringLiteral("x")).subtitle, "Coba periksa kembali nama atau nomor HP.");
}

// ---- Form -----------------------------------------------------------------------------------

struct FormCase {
    const char* name;
    CustomerForm form;
    std::optional<int> editedId;
    const char* refusal; // nullptr: accepted
};

class CustomerFormCheck : public ::testing::TestWithParam<FormCase> {};

TEST_P(CustomerFormCheck, RefusesWhatWouldStoreAnUnusableCustomer)
{
    const FormCase& c = GetParam();
    // nullopt means the form is accepted; anything else is the refusal text to show.
    const auto refusal = checkCustomerForm(c.form, sample(), c.editedId);
    if (c.refusal) EXPECT_EQ(refusal, QString::fromUtf8(c.refusal));
    else EXPECT_EQ(refusal, std::nullopt);
}

// A name or phone of blanks counts as empty, and the phone is trimmed before the duplicate check,
// so " 081234567890 " clashes with member 1. A clash is refused when a member would take another
// member's phone; a non-member may share any phone, a member may reuse a non-member's, and editing
// id 1 keeps its own phone without clashing with itself.
INSTANTIATE_TEST_SUITE_P(
    Table, CustomerFormCheck,
    ::testing::Values(FormCase{"emptyName", {"", "0812", false}, {}, "Semua kolom harus diisi!"},
                      FormCase{"emptyPhone", {"Rina", "", false}, {}, "Semua kolom harus diisi!"},
                      FormCase{"blanksOnly", {"   ", "0812", true}, {}, "Semua kolom harus diisi!"},
                      FormCase{"phoneBlanksOnly", {"Rina", " \t ", true}, {}, "Semua kolom harus diisi!"},
                      FormCase{"newMemberWithAMembersPhone",
                               {"Rina", " 081234567890 ", true},
                               {},
                               "Nomor WhatsApp sudah dipakai member lain"},
                      FormCase{"editedIntoAnotherMembersPhone",
                               {"Siti", "081234567890", true},
                               2,
                               "Nomor WhatsApp sudah dipakai member lain"},
                      FormCase{"nonMemberMaySharePhone", {"Rina", "081234567890", false}, {}, nullptr},
                      FormCase{"memberMayShareANonMembersPhone", {"Rina", "0812-9999-000", true}, {}, nullptr},
                      FormCase{"memberKeepsItsOwnPhone", {"Budi S.", "081234567890", true}, 1, nullptr},
                      FormCase{"ordinary", {"  Rina  ", " 0813 ", true}, {}, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BuildCustomer, TrimsAndKeepsWhatAnEditMustNotChange)
{
    // A new customer: trimmed name and phone, no id, the given user id and 0 points.
    const Customer added = buildCustomer({"  Rina  ", " 0813 ", true}, 7, std::nullopt);
    EXPECT_EQ(added.id, std::nullopt);
    EXPECT_EQ(added.userId, 7);
    EXPECT_EQ(added.name, "Rina");
    EXPECT_EQ(added.phone, "0813");
    EXPECT_TRUE(added.isMember);
    EXPECT_EQ(added.points, 0);

    Customer stored = sample()[0];
    stored.createdAt = QDateTime(QDate(2024, 1, 2), QTime(3, 4));
    // An edit keeps the stored customer's id, points and createdAt but takes the member flag from
    // the form, here false.
    const Customer edited = buildCustomer({"Budi", "0812", false}, 7, stored);
    EXPECT_EQ(edited.id, 1);
    EXPECT_EQ(edited.points, 120);
    EXPECT_EQ(edited.createdAt, stored.createdAt);
    EXPECT_FALSE(edited.isMember);
}

// ---- Points and greetings -------------------------------------------------------------------

TEST(PointInfoTexts, GroupOnlyRupiah)
{
    // These settings read as one point per Rp 10.000 spent and Rp 100 off per point; 25 points ×
    // 100 = 2500 gives "Rp 2.500".
    const LoyaltySettings rates{true, 10000, 100};
    const PointInfoTexts zero = pointInfoTexts(ruleCustomer(1, "Budi", "0812", true, 0), rates);
    EXPECT_EQ(zero.title, "Info Poin - Budi");
    EXPECT_EQ(zero.balance, "0 Poin");
    EXPECT_EQ(zero.equivalent, "Setara dengan diskon Rp 0");
    EXPECT_EQ(zero.earnLine, "• Dapatkan 1 Poin setiap belanja kelipatan Rp 10.000.");
    EXPECT_EQ(zero.redeemLine, "• Tukar 1 Poin untuk memotong tagihan sebesar Rp 100.");
    EXPECT_EQ(pointInfoTexts(ruleCustomer(1, "Budi", "0812", true, 25), rates).equivalent,
              "Setara dengan diskon Rp 2.500");
    // The balance stays ungrouped; the largest balance times the largest rate still reads whole.
    const PointInfoTexts top = pointInfoTexts(ruleCustomer(1, "Budi", "0812", true, 12345), {true, 1, 999'999'999});
    EXPECT_EQ(top.balance, "12345 Poin");
    EXPECT_EQ(top.equivalent, "Setara dengan diskon Rp 12.344.999.987.655");
}

TEST(MemberGreeting, BusinessNamesAndTheTwoEndings)
{
    User account;
    account.restaurantName = QStringLiteral("Warung Sedap");
    User nameless;
    // Without an account, both names fall back to fixed defaults (the card's in capitals); an
    // account without a restaurant name gives empty names; an account's name is upper-cased only
    // for the card.
    EXPECT_EQ(cardBusinessName(std::nullopt), "TAVELO RESTO");
    EXPECT_EQ(greetingBusinessName(std::nullopt), "Restoran");
    EXPECT_EQ(cardBusinessName(account), "WARUNG SEDAP");
    EXPECT_EQ(greetingBusinessName(account), "Warung Sedap");
    EXPECT_EQ(cardBusinessName(nameless), "");
    EXPECT_EQ(greetingBusinessName(nameless), "");

    const Customer budi = ruleCustomer(1, "Budi", "0812", true, 1500);
    // 1500 points at Rp 100 give "Rp 150.000"; the share greeting ends by asking to save the card
    // image and the chat greeting by asking to show it to the cashier, and an empty business name
    // leaves two blanks in the middle sentence.
    EXPECT_EQ(memberGreeting(Greeting::Share, budi, QStringLiteral("Restoran"), 100),
              "Halo Budi! 👋\nIni e-card VIP Member Restoran kamu.\n⭐ Saldo Poin: 1500 Poin (Setara diskon Rp "
              "150.000)\n\nSimpan gambar kartu ini dan tunjukkan ke kasir ya! ✨");
    EXPECT_EQ(memberGreeting(Greeting::Chat, budi, QString(), 100),
              "Halo Budi! 👋\nIni e-card VIP Member  kamu.\n⭐ Saldo Poin: 1500 Poin (Setara diskon Rp "
              "150.000)\n\nTunjukkan kartu member ini ke kasir untuk pakai diskonnya ya! ✨");
}

// ---- Member card file and links -------------------------------------------------------------

struct TextCase {
    const char* input;
    const char* expected;
};

class MemberCardFileName : public ::testing::TestWithParam<TextCase> {};
TEST_P(MemberCardFileName, KeepsAsciiLettersAndDigits)
{
    // The name is lower-cased and each character that is not an ASCII letter or digit becomes "_",
    // between the "kartu_member_" prefix and ".png"; e.g. "Zoë" gives "zo_", the emoji in "Ana😀"
    // gives two underscores (one per UTF-16 unit), and "../../etc/x" loses every dot and slash.
    EXPECT_EQ(memberCardFileName(QString::fromUtf8(GetParam().input)), QString::fromUtf8(GetParam().expected));
}
INSTANTIATE_TEST_SUITE_P(Names, MemberCardFileName,
                         ::testing::Values(TextCase{"VIP Guest 01", "kartu_member_vip_guest_01.png"},
                                           TextCase{"!?.,", "kartu_member_____.png"}, TextCase{"", "kartu_member_.png"},
                                           TextCase{"Ana😀", "kartu_member_ana__.png"},
                                           TextCase{"../../etc/x", "kartu_member_______etc_x.png"},
                                           TextCase{"Zoë", "kartu_member_zo_.png"}));

class ChatNumber : public ::testing::TestWithParam<TextCase> {};
TEST_P(ChatNumber, DigitsWithTheCountryCode)
{
    // Non-digits are dropped and a leading 0 becomes 62, e.g. "0812-3456-789" → "628123456789";
    // numbers without a leading 0 stay as they are, "0062812" swaps only its first 0 to give
    // "62062812", and text without digits gives "".
    EXPECT_EQ(formatWhatsAppNumber(QString::fromUtf8(GetParam().input)), QString::fromUtf8(GetParam().expected));
}
INSTANTIATE_TEST_SUITE_P(Numbers, ChatNumber,
                         ::testing::Values(TextCase{"0812-3456-789", "628123456789"},
                                           TextCase{"+62 812 3456 789", "628123456789"}, TextCase{"812345", "812345"},
                                           TextCase{"62812", "62812"}, TextCase{"0062812", "62062812"},
                                           TextCase{"tidak ada", ""}, TextCase{"", ""}));

class UriComponent : public ::testing::TestWithParam<TextCase> {};
TEST_P(UriComponent, EncodesEverythingButTheUnreservedMarks)
{
    // UTF-8 bytes are percent-encoded in upper-case hex, except letters, digits and ! ' ( ) * ~ -
    // _ . ; e.g. "👋" → "%F0%9F%91%8B" and "%" itself → "%25".
    EXPECT_EQ(encodeUriComponent(QString::fromUtf8(GetParam().input)), QByteArray(GetParam().expected));
}
INSTANTIATE_TEST_SUITE_P(Texts, UriComponent,
                         ::testing::Values(TextCase{"Halo Budi!", "Halo%20Budi!"}, TextCase{"a\nb", "a%0Ab"},
                                           TextCase{"👋", "%F0%9F%91%8B"}, TextCase{"a&b=c", "a%26b%3Dc"},
                                           TextCase{"'()*~-_.", "'()*~-_."}, TextCase{"#?/+%", "%23%3F%2F%2B%25"}));

TEST(ChatLinks, AreBuiltFromEncodedParts)
{
    const QString text = QStringLiteral("Halo & selamat! 👋\nRp 2.500");
    // Both links carry the text encoded as above: the app link as a query with phone and text, the
    // web link as the base, "/", the number and a text query.
    const QUrl app = whatsAppAppLink(QStringLiteral("628123456789"), text);
    ASSERT_TRUE(app.isValid());
    EXPECT_EQ(app.toEncoded(),
              "whatsapp://send?phone=628123456789&text=Halo%20%26%20selamat!%20%F0%9F%91%8B%0ARp%202.500");
    const QUrl web = whatsAppWebLink(QStringLiteral("https://chat.example"), QStringLiteral("628123456789"), text);
    ASSERT_TRUE(web.isValid());
    EXPECT_EQ(web.toEncoded(),
              "https://chat.example/628123456789?text=Halo%20%26%20selamat!%20%F0%9F%91%8B%0ARp%202.500");
    // An empty chat number still gives links to try.
    EXPECT_EQ(whatsAppWebLink(QStringLiteral("https://chat.example"), QString(), QStringLiteral("x")).toEncoded(),
              "https://chat.example/?text=x");
}

} // namespace
