// The short way for request bodies: whatever it accepts must be the very value Json::parse gives,
// types included (12 unsigned, -12 signed, 12.0 a double), and whatever it cannot vouch for it
// must leave to Json::parse.
#include "plain_json.h"
#include "support/same_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>

namespace {

using backend::Json;

std::string nested(int depth)
{
    return std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']');
}

constexpr int depthLimit = 64;

// What the application sends, and the corners of numbers and keys where a reader could drift.
class PlainJsonAccepted : public ::testing::TestWithParam<std::string> {};

TEST_P(PlainJsonAccepted, ReadsTheValueJsonParseGives)
{
    const std::string& text = GetParam();
    Json plain;
    ASSERT_TRUE(backend::readPlainJson(text, depthLimit, plain)) << text;
    const Json parsed = Json::parse(text);
    EXPECT_TRUE(test::sameJson(plain, parsed)) << text << "\nplain:  " << plain.dump() << "\nparsed: " << parsed.dump();
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PlainJsonAccepted,
    ::testing::Values(
        R"j({"id":null,"user_id":1,"branch_id":2,"table_number":null,"customer_name":"Guest","subtotal":45000.0,)j"
        R"j("tax_enabled":1,"created_at":"2025-03-01T10:00:00.000","items":[{"menu_name":"Nasi Goreng (Pedas)",)j"
        R"j("quantity":1,"price":15000.0},{"menu_name":"Es Teh","quantity":2,"price":5000}]})j",
        "12", "12.0", "-12", "0", "-0", "-0.0", "0.5e1", "1E+2", "1e-5", "-1.25E-3", "5e-324", "1.7976931348623157e308",
        "9223372036854775807", "9223372036854775808", "18446744073709551615", "-9223372036854775808", "0.1",
        "123456789.123456789", "true", "false", "null", R"("")", "\"~\x7f !#$%&'()*+,-./:;<=>?@[]^_`{|}\"", "{}", "[]",
        " \t\r\n{ \"a\" : [ 1 , 2.0 , \"x\" , null ] } \n",
        // A repeated key keeps its first place and takes the last value, nested or not.
        R"({"a":1,"b":2,"a":3})", R"({"a":{"x":1},"b":2,"a":[true]})", R"({"a":[1],"a":{"b":{"c":1}}})",
        nested(depthLimit)));

// Texts it must decline: some valid but beyond what it checks (escapes, UTF-8, numbers that do
// not fit), the rest what Json::parse refuses.
class PlainJsonDeclined : public ::testing::TestWithParam<std::string> {};

TEST_P(PlainJsonDeclined, LeavesTheTextToJsonParse)
{
    Json plain;
    EXPECT_FALSE(backend::readPlainJson(GetParam(), depthLimit, plain)) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Texts, PlainJsonDeclined,
                         ::testing::Values(R"({"a":"line\nbreak"})", R"(["\u00e9"])", "[\"caf\xc3\xa9\"]", "[\"\xff\"]",
                                           "\xef\xbb\xbf{}", std::string("[\"a\0b\"]", 7), "[\"tab\there\"]", "1e400",
                                           "-1e400", "1e-400", "18446744073709551616", "-9223372036854775809",
                                           nested(depthLimit + 1), "", " ", "{", "}", "[1,]", "[,1]", R"({"a":1,})",
                                           R"({"a" 1})", R"({a:1})", "{'a':1}", "01", "-01", "1.", ".5", "-", "+1",
                                           "1e", "1e+", "0x10", "NaN", "Infinity", "tru", "nul", "True", "{} {}",
                                           "{} x", std::string("{}\0", 3), "/* c */ {}", "[1]\f"),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// Random values of every kind it reads, written with and without blanks, must come back the same;
// and a text with one byte changed either reads the same in both or is left alone.
TEST(PlainJson, RandomValuesAndDamagedTextsNeverReadOtherwiseThanJsonParse)
{
    std::mt19937_64 random(20261215);
    const auto pick = [&](std::size_t n) { return std::size_t(random() % n); };
    const std::string letters = "abcXYZ 019-_.:/()[]{},\"\\\x7f";
    std::function<Json(int)> value = [&](int depth) -> Json {
        switch (pick(depth > 4 ? 7 : 9)) {
        case 0: return nullptr;
        case 1: return pick(2) == 0;
        case 2: return std::int64_t(random()) >> pick(64);
        case 3: return std::uint64_t(random()) >> pick(64);
        case 4: return double(std::int64_t(random()) >> pick(64)) / double(1 + pick(1000));
        case 5: return std::ldexp(double(random() % 1000000), int(pick(2100)) - 1050);
        case 6: {
            std::string text;
            for (std::size_t n = pick(12); n > 0; --n) text += letters[pick(letters.size())];
            return text;
        }
        case 7: {
            Json array = Json::array();
            for (std::size_t n = pick(5); n > 0; --n) array.push_back(value(depth + 1));
            return array;
        }
        default: {
            Json object = Json::object();
            for (std::size_t n = pick(6); n > 0; --n) object[std::string(1, char('a' + pick(8)))] = value(depth + 1);
            return object;
        }
        }
    };
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        const Json original = value(0);
        std::string text = original.dump(pick(2) == 0 ? -1 : int(pick(3)));
        Json plain;
        if (backend::readPlainJson(text, depthLimit, plain)) {
            ++accepted;
            ASSERT_TRUE(test::sameJson(plain, Json::parse(text))) << text;
        }
        if (text.empty()) continue;
        text[pick(text.size())] = " 0-.eE\"[]{},:1a\\n"[pick(17)];
        const Json parsed = Json::parse(text, nullptr, false);
        if (backend::readPlainJson(text, depthLimit, plain)) {
            ASSERT_TRUE(!parsed.is_discarded() && test::sameJson(plain, parsed)) << text;
        }
    }
    // Escaped characters and numbers beyond a double are declined; most of the rest must be read.
    EXPECT_GT(accepted, 1500);
}

} // namespace
