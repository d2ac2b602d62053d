// The list answers are written by hand: a real must come out exactly as the general path's Json
// writes it, so that one stored amount reads the same from every route.
#include "database.h"
#include "text_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace backend {
namespace {

std::string writtenReal(double value)
{
    TextWriter writer(8);
    writer.appendReal(value);
    return writer.take().toStdString();
}

TEST(TextWriter, WritesRealsAsJsonDoes)
{
    using limits = std::numeric_limits<double>;
    EXPECT_EQ(writtenReal(1e6), "1000000.0");
    EXPECT_EQ(writtenReal(15000.0), "15000.0");
    for (const double value : {0.0,
                               -0.0,
                               12.0,
                               45000.5,
                               1.5e7,
                               -1e6,
                               1234567.5,
                               0.1,
                               0.0001,
                               0.00012,
                               1e-5,
                               2.5e-7,
                               std::nextafter(1e-4, 0.0),
                               1e14,
                               99999999999999.9,
                               std::nextafter(1e15, 0.0),
                               1e15,
                               123456789012345.6,
                               1e21,
                               limits::max(),
                               limits::denorm_min(),
                               limits::infinity(),
                               -limits::infinity(),
                               limits::quiet_NaN()}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(writtenReal(value), Json(value).dump());
    }
    // Amounts as tills send them, whole rupiah and cents, up to a hundred billion. (For an arbitrary
    // double the two may differ in the last of seventeen digits, both reading back the same: Json's
    // digits are not always the shortest.)
    std::mt19937_64 random(7);
    std::uniform_int_distribution<std::int64_t> cents(-10'000'000'000'000, 10'000'000'000'000);
    for (int i = 0; i < 20000; ++i) {
        const std::int64_t amount = cents(random);
        for (const double value : {double(amount), double(amount) / 100.0}) {
            ASSERT_EQ(writtenReal(value), Json(value).dump()) << value;
        }
    }
}

} // namespace
} // namespace backend
