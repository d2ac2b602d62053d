/*
 * Tests the JSON value readers, the field lookups that treat null as absent, and the text pool.
 * The parameterised table sends each case through readAsText, which picks a reader by name and
 * turns its result into text, so one string comparison covers every reader. A nullptr expectation
 * means the reader must throw FormatError. FieldValue checks that a null and a missing key look
 * alike. TextPool checks that equal texts come back sharing one buffer.
 */
#include "utils/errors.h"
#include "utils/json_value.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Edges of the value readers that the record tables do not reach.
struct ValueCase {
    // Names the reader that readAsText calls. Any name it does not list, such as "text", falls
    // through to valueText.
    const char* reader;
    const char* json;
    const char* expected; // the result as text, or nullptr when the reader throws FormatError
};

// Each typed result goes through QString::number, so a decimal such as -0.5 is compared as the
// text "-0.5".
QString readAsText(const std::string& reader, const Json& value)
{
    if (reader == "strict") return QString::number(readStrictInt(value, "k"));
    if (reader == "parsed") return QString::number(readParsedInt(value, "k"));
    if (reader == "number") return QString::number(readNumber(value, "k"));
    if (reader == "decimal") return QString::number(readParsedDecimal(value, "k"));
    if (reader == "string") return readString(value, "k");
    // This is the fallback for "text" and any unknown name. The table shows that valueText keeps 5
    // and 5.0 apart and leaves strings unquoted.
    return valueText(value);
}

class ValueReaders : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ValueReaders, ReadOrRefuse)
{
    const Json value = Json::parse(GetParam().json);
    // When the case expects a throw, the result is never compared.
    if (!GetParam().expected) {
        EXPECT_THROW(readAsText(GetParam().reader, value), FormatError);
        return;
    }
    EXPECT_EQ(readAsText(GetParam().reader, value), GetParam().expected);
}

// Cases sit on both sides of each limit. 2147483647 reads, while 2147483648 and -2147483649 lie
// one past the int range and throw. "parsed" takes a sign but refuses a leading space, an
// exponent, empty text, an out-of-range string and a bare out-of-range number. "decimal" takes an
// exponent ("1e3" gives 1000) but refuses "inf" and a unit suffix.
INSTANTIATE_TEST_SUITE_P(
    Values, ValueReaders,
    ::testing::Values(ValueCase{"strict", "2147483647", "2147483647"}, ValueCase{"strict", "2147483648", nullptr},
                      ValueCase{"strict", "-2147483649", nullptr}, ValueCase{"strict", "true", nullptr},
                      ValueCase{"parsed", R"("-12")", "-12"}, ValueCase{"parsed", R"("+12")", "12"},
                      ValueCase{"parsed", R"(" 12")", nullptr}, ValueCase{"parsed", R"("")", nullptr},
                      ValueCase{"parsed", R"("1e3")", nullptr}, ValueCase{"parsed", R"("99999999999")", nullptr},
                      ValueCase{"parsed", "99999999999", nullptr}, ValueCase{"parsed", "null", nullptr},
                      ValueCase{"number", "-3", "-3"}, ValueCase{"number", "false", nullptr},
                      ValueCase{"decimal", R"("1e3")", "1000"}, ValueCase{"decimal", R"("-0.5")", "-0.5"},
                      ValueCase{"decimal", R"("inf")", nullptr}, ValueCase{"decimal", R"("0.25kg")", nullptr},
                      ValueCase{"decimal", R"("")", nullptr}, ValueCase{"string", R"("Sate \u00e9")", "Sate é"},
                      ValueCase{"string", "5", nullptr}, ValueCase{"text", "5", "5"}, ValueCase{"text", "5.0", "5.0"},
                      ValueCase{"text", "1.5", "1.5"}, ValueCase{"text", "true", "true"},
                      ValueCase{"text", R"("Meja 1")", "Meja 1"}));

TEST(FieldValue, TreatsNullAsAbsent)
{
    const Json row = Json::parse(R"({"a":null,"b":0})");
    // A JSON null and a missing key both give nullptr. A real 0 still gives a pointer. On null,
    // requiredField throws, while optionalField returns an empty optional.
    EXPECT_EQ(fieldValue(row, "a"), nullptr);
    EXPECT_EQ(fieldValue(row, "missing"), nullptr);
    ASSERT_NE(fieldValue(row, "b"), nullptr);
    EXPECT_EQ(*fieldValue(row, "b"), 0);
    EXPECT_THROW(requiredField(row, "a", readStrictInt), FormatError);
    EXPECT_FALSE(optionalField(row, "a", readStrictInt).has_value());
}

// The pool's table grows by rehashing and stops adding at its bound: every text still comes back
// as itself, and a text met early keeps its one shared buffer through the growth.
TEST(TextPool, SharesEqualTextsThroughGrowthAndPastItsBound)
{
    TextPool pool;
    const QString status = pool.share("Menunggu");
    const QString accented = pool.share("Sate \xc3\xa9");
    EXPECT_EQ(accented, QStringLiteral("Sate \u00e9"));
    EXPECT_TRUE(pool.share("").isEmpty());
    // Three thousand distinct names force the table to grow. The ASSERT stops at the first text
    // that comes back changed.
    for (int i = 0; i < 3000; ++i) {
        const std::string name = "Pelanggan " + std::to_string(i);
        ASSERT_EQ(pool.share(name), QString::fromStdString(name));
    }
    // Comparing constData pointers proves the early text still shares the buffer handed out before
    // the growth, not merely equal content.
    EXPECT_EQ(pool.share("Menunggu").constData(), status.constData());
    EXPECT_EQ(pool.share("Sate \xc3\xa9").constData(), accented.constData());
    EXPECT_EQ(pool.share("Pelanggan 7").constData(), pool.share("Pelanggan 7").constData());
    // A name added this late is only checked for equal text, not for a shared buffer.
    EXPECT_EQ(pool.share("Pelanggan 2999"), QStringLiteral("Pelanggan 2999"));
}

} // namespace
