/*
 * Checks how defaultPrinterChoice reads the printer records the back end sends as JSON. It picks
 * the first record whose is_default is 1 or the text "1", then takes that record's paper width and
 * auto-print flag. A missing value falls back to width 58 and auto print off. Each table row
 * parses its JSON text and compares the whole result. A separate test shows that a non-whole width
 * on the chosen record throws FormatError, while one on a skipped record is never read.
 */
#include "services/printing/printer_choice.h"

#include "utils/errors.h"

#include <gtest/gtest.h>

namespace {

struct ChoiceCase {
    const char* name;
    const char* records; // JSON array as the back end sends it
    // Brace order: whether a default record was found, paper width, auto print.
    PrinterChoice expected;
};

class DefaultPrinterChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(DefaultPrinterChoice, ReadsTheFirstDefaultRecord)
{
    const auto& c = GetParam();
    const auto records = Json::parse(c.records).get<std::vector<Json>>();
    EXPECT_EQ(defaultPrinterChoice(records), c.expected);
}

// With no default record the result is not found, width 58, auto print off; the empty list and a
// list with only non-default records give the same.
INSTANTIATE_TEST_SUITE_P(
    Records, DefaultPrinterChoice,
    ::testing::Values(
        ChoiceCase{"NoRecords", "[]", {false, 58, false}},
        ChoiceCase{"NoDefault", R"([{"is_default":0,"paper_size":80,"auto_print":1}])", {false, 58, false}},
        ChoiceCase{"Default80", R"([{"is_default":1,"paper_size":80,"auto_print":0}])", {true, 80, false}},
        ChoiceCase{"DefaultAsText", R"([{"is_default":"1","paper_size":"80","auto_print":"1"}])", {true, 80, true}},
        ChoiceCase{"PaperSizeAbsent", R"([{"is_default":1}])", {true, 58, false}},
        ChoiceCase{"PaperSizeNull", R"([{"is_default":1,"paper_size":null}])", {true, 58, false}},
        // The first default decides; a later one with other values is not read.
        ChoiceCase{"FirstDefaultWins",
                   R"([{"is_default":0,"paper_size":58},{"is_default":1,"paper_size":80,"auto_print":1},
                       {"is_default":1,"paper_size":58}])",
                   {true, 80, true}},
        // 1.0, true and "true" do not read as the text "1".
        ChoiceCase{"OtherTruthsAreNotDefault",
                   R"([{"is_default":1.0,"paper_size":80},{"is_default":true,"paper_size":80},
                       {"is_default":"true","paper_size":80}])",
                   {false, 58, false}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DefaultPrinterChoice, PaperSizeThatIsNotAWholeNumberIsAFailure)
{
    // "80.0" throws too, so a whole value written as a decimal is still refused, as are text and
    // booleans.
    for (const char* paperSize : {"80.5", "80.0", "\"abc\"", "true"}) {
        const auto records =
            Json::parse(std::string(R"([{"is_default":1,"paper_size":)") + paperSize + "}]").get<std::vector<Json>>();
        EXPECT_THROW(defaultPrinterChoice(records), FormatError) << paperSize;
    }
    // Only the default record's width is read.
    const auto other = Json::parse(R"([{"is_default":0,"paper_size":80.5},{"is_default":1}])").get<std::vector<Json>>();
    EXPECT_EQ(defaultPrinterChoice(other).paperSize, 58);
}

} // namespace
