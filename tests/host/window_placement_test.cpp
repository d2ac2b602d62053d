// Where the Windows host's window opens and how small it may get, as plain C++: the rules the host
// applies to the monitors Windows names, and the stored form of the last run's placement.
#include "window_placement.h"

#include <gtest/gtest.h>

#include <ostream>

std::ostream& operator<<(std::ostream& out, const PixelRect& r)
{
    return out << r.left << ',' << r.top << ',' << r.right << ',' << r.bottom;
}

std::ostream& operator<<(std::ostream& out, const PixelSize& s)
{
    return out << s.width << 'x' << s.height;
}

std::ostream& operator<<(std::ostream& out, const WindowPlacement& p)
{
    return out << p.frame << (p.maximized ? " maximized" : "");
}

namespace {

// A 1920x1080 primary monitor at 150 % with a 40-pixel task bar, and a 1280x1024 one at 100 % to its right.
const MonitorArea primary{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 144};
const MonitorArea second{{1920, 0, 3200, 1024}, {1920, 0, 3200, 1024}, 96};
// The same with the frame Windows 10 puts around a window at their DPI; and a 1280x720 laptop at 150 %.
const MonitorArea primaryFramed{primary.bounds, primary.work, 144, {22, 56}};
const MonitorArea secondFramed{second.bounds, second.work, 96, {16, 39}};
const MonitorArea laptop{{0, 0, 1280, 720}, {0, 0, 1280, 680}, 144, {22, 56}};
// What the application's pages need.
constexpr LogicalSize appMinimum{1024, 700};

struct PlacementCase {
    const char* name;
    std::optional<SavedPlacement> saved;
    std::vector<MonitorArea> monitors;
    WindowPlacement expected;
    LogicalSize minimum{};
};

class HostWindowPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(HostWindowPlacement, FitsTheWorkAreaOfAMonitorThatIsThere)
{
    const PlacementCase& c = GetParam();
    EXPECT_EQ(placeWindow(c.saved, 10, 10, 1280, 720, c.monitors, c.minimum), c.expected);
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
                      {{100, 100, 1300, 1000}, false}},
        // 1280x720 leaves a client area lower than the application's 700 at 100 %.
        PlacementCase{"FirstRunGrowsToTheMinimum",
                      std::nullopt,
                      {{{0, 0, 2560, 1600}, {0, 0, 2560, 1560}, 96, {16, 39}}},
                      {{10, 10, 1290, 749}, false},
                      appMinimum},
        PlacementCase{
            "FirstRunOnASmallScreenTakesTheWorkArea", std::nullopt, {laptop}, {{0, 0, 1280, 680}, false}, appMinimum},
        // 1200x800 at 150 % is 800x533 to the eye: it grows to 1024 wide and as high as the work area
        // allows, and moves up to fit.
        PlacementCase{"RememberedSmallerThanTheMinimumGrows",
                      SavedPlacement{{100, 100, 1300, 900}, 144, false},
                      {primaryFramed, secondFramed},
                      {{100, 0, 1658, 1040}, false},
                      appMinimum},
        PlacementCase{"RememberedOnTheSecondMonitorGrowsInItsDpi",
                      SavedPlacement{{2000, 100, 2800, 700}, 96, true},
                      {primaryFramed, secondFramed},
                      {{2000, 100, 3040, 839}, true},
                      appMinimum},
        PlacementCase{"MonitorGoneGrowsToTheMinimumOnThePrimary",
                      SavedPlacement{{2000, 100, 2800, 700}, 96, false},
                      {primaryFramed},
                      {{181, 0, 1739, 1040}, false},
                      appMinimum}),
    [](const auto& info) { return std::string(info.param.name); });

struct MinimumCase {
    const char* name;
    LogicalSize minimumClient;
    unsigned dpi;
    PixelSize frame;
    PixelRect work;
    PixelSize expected;
};

class HostWindowMinimum : public ::testing::TestWithParam<MinimumCase> {};

TEST_P(HostWindowMinimum, IsTheClientMinimumInTheDpiWithItsFrameAsFarAsTheWorkAreaAllows)
{
    const MinimumCase& c = GetParam();
    EXPECT_EQ(minimumFrameSize(c.minimumClient, c.dpi, c.frame, c.work), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostWindowMinimum,
    ::testing::Values(
        MinimumCase{"At100Percent", appMinimum, 96, {16, 39}, {0, 0, 1920, 1040}, {1040, 739}},
        MinimumCase{"At125Percent", appMinimum, 120, {20, 48}, {0, 0, 1920, 1040}, {1300, 923}},
        // 1050 + 56 is higher than the work area: the window may be as high as that.
        MinimumCase{"At150PercentOn1920x1080", appMinimum, 144, {22, 56}, {0, 0, 1920, 1040}, {1558, 1040}},
        MinimumCase{"At150PercentOn1280x720", appMinimum, 144, {22, 56}, {0, 0, 1280, 680}, {1280, 680}},
        MinimumCase{"WorkAreaOffTheOrigin", appMinimum, 96, {16, 39}, {-1280, 200, 0, 800}, {1040, 600}},
        // 1025 x 1.25 = 1281.25: rounded up, the application gets no less than it asked for.
        MinimumCase{"RoundedUp", {1025, 701}, 120, {0, 0}, {0, 0, 3840, 2160}, {1282, 877}},
        MinimumCase{"UnknownWorkAreaBoundsNothing", appMinimum, 144, {22, 56}, {}, {1558, 1106}},
        MinimumCase{"NoMinimumIsTheFrame", {}, 144, {22, 56}, {0, 0, 1920, 1040}, {22, 56}}),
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
