#include "utils/json.h"

#include <gtest/gtest.h>

// The wire layer depends on both properties; Qt's JSON has neither.
TEST(JsonWire, KeepsKeyOrderAndTellsIntegersFromReals)
{
    const auto value = Json::parse(R"({"z":12,"a":12.0})");
    EXPECT_TRUE(value["z"].is_number_integer());
    EXPECT_FALSE(value["a"].is_number_integer());
    EXPECT_EQ(value.dump(), R"({"z":12,"a":12.0})");
}
