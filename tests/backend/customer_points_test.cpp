// A customer's point balance stays within what the client reads: 0 to the largest 32-bit integer.
#include "backend_fixture.h"

namespace {

using test::Json;

// The name labels the instance and failure output. Points are held as Json so that text and
// out-of-range numbers can be sent as they are.
struct PointsCase {
    const char* name;
    Json points;
    bool accepted;
};
void PrintTo(const PointsCase& c, std::ostream* os)
{
    *os << c.name;
}

class CustomerPoints : public test::BackendTest, public ::testing::WithParamInterface<PointsCase> {};

// The same value is tried on creating one customer and on updating another stored with 45. After a
// refused update the stored points must still be 45.
TEST_P(CustomerPoints, AreRefusedOutsideTheReadableRangeOnCreateAndUpdate)
{
    const PointsCase& c = GetParam();
    const auto user = newAccount();
    const Json customer{{"user_id", user}, {"name", "Budi"}, {"phone", "0812"}, {"is_member", 1}, {"points", c.points}};
    const auto created = client->post("customers", customer);
    EXPECT_EQ(created.success(), c.accepted) << created.body.toStdString();
    if (!c.accepted) {
        // Refusals must come with this exact message.
        EXPECT_EQ(created.message(), "Nilai tidak valid untuk points");
    }

    const auto id = createId("customers", Json{{"user_id", user}, {"name", "Siti"}, {"phone", "0813"}, {"points", 45}});
    const auto updated = client->put("customers/" + QString::number(id), Json{{"points", c.points}});
    EXPECT_EQ(updated.success(), c.accepted) << updated.body.toStdString();
    const Json stored = client->get("customers/" + QString::number(id)).data();
    EXPECT_EQ(stored.at("points"), c.accepted ? c.points : Json(45));
}

// The cases bracket the 32-bit boundary: 2147483647 is accepted, while one more is refused.
// 9007199254740993 lies above 2^53. The text "12" is refused even though it reads as a number.
INSTANTIATE_TEST_SUITE_P(Range, CustomerPoints,
                         ::testing::Values(PointsCase{"zero", 0, true}, PointsCase{"largest32Bit", 2147483647LL, true},
                                           PointsCase{"negative", -1, false},
                                           PointsCase{"beyond32Bit", 2147483648LL, false},
                                           PointsCase{"huge", 9007199254740993LL, false},
                                           PointsCase{"text", "12", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
