// Where the Windows host's window opens, as plain C++: the rule the host applies to the monitors
// Windows names, and the stored form of the last run's placement.
#include "window_placement.h"

#include <gtest/gtest.h>

#include <ostream>

std::ostream& operator<<(std::ostream& out, const PixelRect& r)
{
    return out << r.left << ',' << r.top << ',' << r.right << ',' << r.bottom;
}

std::ostream& operator<<(std::ostream& out, const WindowPlacement& p)
{
    return out << p.frame << (p.maximized ? " maximized" : "");
}

namespace {

// A 1920x1080 primary monitor at 150 % with a 40-pixel task bar, and a 1280x1024 one at 100 % to its right.
const MonitorArea primary{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 144};
const MonitorArea second{{1920, 0, 3200, 1024}, {1920, 0, 3200, 1024}, 96};

struct PlacementCase {
    const char* name;
    std::optional<SavedPlacement> saved;
    std::vector<MonitorArea> monitors;
    WindowPlacement expected;
};

class HostWindowPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(HostWindowPlacement, FitsTheWorkAreaOfAMonitorThatIsThere)
{
    const PlacementCase& c = GetParam();
    EXPECT_EQ(placeWindow(c.saved, 10, 10, 1280, 720, c.monitors), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostWindowPlacement,
    ::testing::Values(
        // 1280x720 at 150 % is 1920x1080: larger than the work area, so it takes the whole of it.
        PlacementCase{"FirstRunLargerThanTheScreen", std::nullopt, {primary, second}, {{0, 0, 1920, 1040}, false}},
        PlacementCase{"FirstRunThatFits",
                      std::nullopt,
                      {{{0, 0, 2560, 1600}, {0, 0, 2560, 1560}, 96}},
                      {{10, 10, 1290, 730}, false}},
        PlacementCase{"RememberedAsItWas",
                      SavedPlacement{{100, 80, 1100, 780}, 144, false},
                      {primary, second},
                      {{100, 80, 1100, 780}, false}},
        PlacementCase{"RememberedPartlyBelowTheTaskBarIsMovedUp",
                      SavedPlacement{{1000, 600, 2000, 1100}, 144, false},
                      {primary, second},
                      {{920, 540, 1920, 1040}, false}},
        PlacementCase{"RememberedOnTheSecondMonitorMaximised",
                      SavedPlacement{{2000, 100, 2800, 700}, 96, true},
                      {primary, second},
                      {{2000, 100, 2800, 700}, true}},
        // The second monitor is unplugged: the primary one, centred, in the size scaled to its DPI.
        PlacementCase{"MonitorGoneOpensCentredOnThePrimary",
                      SavedPlacement{{2000, 100, 2800, 700}, 96, true},
                      {primary},
                      {{360, 70, 1560, 970}, true}},
        PlacementCase{"MonitorGoneAndTooLargeTakesTheWorkArea",
                      SavedPlacement{{-3000, 0, -100, 2000}, 96, false},
                      {primary, second},
                      {{0, 0, 1920, 1040}, false}},
        // The user has set 150 % since: the same logical size, so 1.5 times the pixels.
        PlacementCase{"ScalingChangedSinceFollowsTheDpi",
                      SavedPlacement{{100, 100, 900, 700}, 96, false},
                      {primary, second},
                      {{100, 100, 1300, 1000}, false}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HostWindowPlacementText, RoundTripsAndRefusesWhatIsNotOurs)
{
    const SavedPlacement placement{{-1280, -8, 10, 1032}, 120, true};
    EXPECT_EQ(placementText(placement), "-1280,-8,10,1032,120,1");
    EXPECT_EQ(parsePlacement(placementText(placement)), placement);
    EXPECT_EQ(parsePlacement("10,10,1290,730,96,0"), (SavedPlacement{{10, 10, 1290, 730}, 96, false}));

    for (const char* text : {"", "1,2,3,4", "10,10,1290,730,96", "10,10,1290,730,96,0,0", "10,10,1290,730,96,2",
                             "10,10,1290,730,0,0", "10,10,10,730,96,0", "1290,10,10,730,96,0", " 10,10,1290,730,96,0",
                             "10;10;1290;730;96;0", "a,10,1290,730,96,0", "99999999999,10,1290,730,96,0"})
        EXPECT_EQ(parsePlacement(text), std::nullopt) << '"' << text << '"';
}

} // namespace
