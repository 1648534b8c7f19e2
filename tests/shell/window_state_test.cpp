/*
 * Covers how a window's size, position, maximized flag and zoom are kept between runs.
 * window_state_from and store_window_state convert between the stored entries and a WindowState;
 * placement_on_monitors and restored_placement fit a stored position to the monitors present now,
 * and window_state_seen decides what a live window may change in the kept state. The zoom tests
 * cover the fixed steps that a stored zoom is also brought to. Sizes are logical, while restored
 * placements are in physical pixels, so the monitor's scale enters when a window is put back.
 */
#include "shell/rules/window_state.h"

#include <gtest/gtest.h>

#include <cmath>

#include "shell/rules/zoom_level.h"

namespace vanto::shell {
namespace {

// The comparison is exact, and a NaN equals nothing, so a NaN that slipped through the clamping
// would fail here.
bool same_size(LogicalSize a, LogicalSize b) { return a.width == b.width && a.height == b.height; }

TEST(WindowState, StoredValuesComeBackAndOtherNamesStay) {
    StateEntries entries{{"permission.https://vanto.app.camera", "denied"}};
    // The window's values go into a map that other parts share, so storing may touch only its own
    // names. The left edge is negative because a monitor can lie to the left of the primary one.
    store_window_state(entries, WindowState{{1000, 700}, true, ScreenRect{-1920, 40, 1100, 800}, 1.25});
    EXPECT_EQ(entries.at("permission.https://vanto.app.camera"), "denied");
    const WindowState back = window_state_from(parse_state_text(state_text(entries)));
    EXPECT_TRUE(same_size(back.size, {1000, 700}));
    EXPECT_TRUE(back.maximized);
    ASSERT_TRUE(back.placement.has_value());
    EXPECT_EQ(back.placement->x, -1920);
    EXPECT_EQ(back.placement->height, 800);
    EXPECT_EQ(back.zoom, 1.25);

    // A state without a placement has to remove the old entry; if it were left behind, the next
    // start would put the window back at a position no longer kept.
    store_window_state(entries, WindowState{});
    EXPECT_EQ(entries.count("window.placement"), 0U);
    EXPECT_EQ(entries.at("permission.https://vanto.app.camera"), "denied");
}

TEST(WindowState, BadValuesGiveTheDefaultsAndSizesAreClamped) {
    struct Case {
        StateEntries entries;
        LogicalSize size;
        bool maximized;
        bool placed;
        double zoom;
    };
    // Width and height count only as a pair: if one is missing or unreadable, both fall back to
    // 1280 x 820, even if the other is a good 700. Readable but small numbers are raised to the
    // minimum instead, so 100 x 100 gives 880 x 560. The zoom is stored in percent and lands on a
    // step: 68 gives 0.67 and 1000 gives the highest, 3.0, while 5000 is refused and gives 1.0.
    const Case cases[] = {
        {{}, {1280, 820}, false, false, 1.0},
        {{{"window.width", "1000"}, {"window.height", "700"}, {"zoom", "150"}}, {1000, 700}, false, false, 1.5},
        {{{"window.width", "100"}, {"window.height", "100"}}, {880, 560}, false, false, 1.0},
        {{{"window.width", "1000"}}, {1280, 820}, false, false, 1.0},
        {{{"window.width", "-5"}, {"window.height", "700"}}, {1280, 820}, false, false, 1.0},
        {{{"window.width", "1e9"}, {"window.height", "700"}}, {1280, 820}, false, false, 1.0},
        {{{"window.width", "99999999999999999999"}, {"window.height", "7"}}, {1280, 820}, false, false, 1.0},
        {{{"window.width", "1000px"}, {"window.height", "700"}}, {1280, 820}, false, false, 1.0},
        {{{"window.maximized", "yes"}}, {1280, 820}, false, false, 1.0},
        {{{"window.maximized", "1"}}, {1280, 820}, true, false, 1.0},
        {{{"window.placement", "10,20,900,600"}}, {1280, 820}, false, true, 1.0},
        {{{"window.placement", "10,20,0,600"}}, {1280, 820}, false, false, 1.0},
        {{{"window.placement", "10,20,900"}}, {1280, 820}, false, false, 1.0},
        {{{"window.placement", "10,20,900,600,1"}}, {1280, 820}, false, false, 1.0},
        {{{"zoom", "nan"}}, {1280, 820}, false, false, 1.0},
        {{{"zoom", "0"}}, {1280, 820}, false, false, 1.0},
        {{{"zoom", "5000"}}, {1280, 820}, false, false, 1.0},
        {{{"zoom", "68"}}, {1280, 820}, false, false, 0.67},
        {{{"zoom", "1000"}}, {1280, 820}, false, false, 3.0},
    };
    for (const Case& c : cases) {
        const WindowState state = window_state_from(c.entries);
        // The entries as text, so that a failure shows which case it was.
        const std::string shown = state_text(c.entries);
        EXPECT_TRUE(same_size(state.size, c.size)) << shown << state.size.width << "x" << state.size.height;
        EXPECT_EQ(state.maximized, c.maximized) << shown;
        EXPECT_EQ(state.placement.has_value(), c.placed) << shown;
        EXPECT_EQ(state.zoom, c.zoom) << shown;
    }
}

TEST(WindowState, SizesAreClampedToTheScreenAboveTheMinimum) {
    // Each side is clamped by itself: 3000 x 500 on a 1366 x 768 screen is cut to 1366 in width
    // and raised to 560 in height. A side that is no finite number takes the minimum, and infinity
    // is not treated as a very large size to be cut to the screen.
    const std::tuple<LogicalSize, std::optional<LogicalSize>, LogicalSize> cases[] = {
        {{1000, 700}, std::nullopt, {1000, 700}},
        {{1000, 700}, LogicalSize{1920, 1080}, {1000, 700}},
        {{3000, 2000}, LogicalSize{1920, 1080}, {1920, 1080}},
        {{3000, 500}, LogicalSize{1366, 768}, {1366, 560}},
        // A screen smaller than the minimum: the minimum wins.
        {{1280, 820}, LogicalSize{800, 480}, {880, 560}},
        {{NAN, INFINITY}, LogicalSize{1920, 1080}, {880, 560}},
    };
    for (const auto& [size, screen, expected] : cases) {
        const LogicalSize clamped = clamp_window_size(size, screen);
        EXPECT_TRUE(same_size(clamped, expected)) << clamped.width << "x" << clamped.height;
    }
}

TEST(WindowState, APlacementReturnsOnlyToAMonitorThatIsStillThere) {
    // A monitor is its work area and its scale. The left one ends at x = 0, where the primary one
    // begins, so a negative x belongs to it alone.
    const Monitor primary{{0, 0, 1920, 1040}, 1.0};
    const Monitor left{{-2560, 0, 2560, 1400}, 1.5};
    const Monitor both[] = {primary, left};
    const Monitor only_primary[] = {primary};
    struct Case {
        ScreenRect stored;
        // A span does not own its monitors, so the arrays above have to outlive the cases. An
        // empty one stands for no monitor at all.
        std::span<const Monitor> monitors;
        std::optional<ScreenRect> placed;
    };
    // A window hanging over the edge keeps its size and is moved just far enough: 1300 + 1000
    // passes 1920, so x becomes 920, and 600 + 700 passes 1040, so y becomes 340. It is cut only
    // where it is larger than the work area, as 2500 is to 1920.
    const Case cases[] = {
        {{100, 100, 1000, 700}, only_primary, ScreenRect{100, 100, 1000, 700}},
        {{-2000, 100, 1000, 700}, both, ScreenRect{-2000, 100, 1000, 700}},
        // The left monitor is gone: the system places the window.
        {{-2000, 100, 1000, 700}, only_primary, std::nullopt},
        // Hanging over the edge: moved inside the work area.
        {{1300, 600, 1000, 700}, only_primary, ScreenRect{920, 340, 1000, 700}},
        // Larger than the monitor: cut to it.
        {{0, 0, 2500, 1040}, only_primary, ScreenRect{0, 0, 1920, 1040}},
        {{5000, 5000, 800, 600}, both, std::nullopt},
        {{100, 100, 1000, 700}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto placed = placement_on_monitors(c.stored, c.monitors);
        // Whether there is a placement has to agree first, because the lines below read both
        // sides.
        ASSERT_EQ(placed.has_value(), c.placed.has_value()) << c.stored.x << "," << c.stored.y;
        if (!placed) continue;
        EXPECT_EQ(placed->x, c.placed->x);
        EXPECT_EQ(placed->y, c.placed->y);
        EXPECT_EQ(placed->width, c.placed->width);
        EXPECT_EQ(placed->height, c.placed->height);
    }
}

TEST(WindowState, ARestoredPlacementTakesTheScaleOfTheMonitorItLandsOn) {
    const Monitor primary{{0, 0, 1920, 1040}, 1.0};
    const Monitor right{{1920, 0, 3840, 2100}, 2.0};
    const Monitor both[] = {primary, right};
    const Monitor only_primary[] = {primary};
    struct Case {
        const char* what;
        WindowState state;
        std::span<const Monitor> monitors;
        FrameInsets frame;  // at a scale of 1.0, growing with the scale
        std::optional<ScreenRect> placed;
    };
    // The stored position picks the monitor and is kept where the window fits; the size is
    // multiplied by that monitor's scale and the frame is added. At 200 % a 1000 x 700 window with
    // 8 pixels at the left, right and bottom becomes 2000 + 16 + 16 by 1400 + 16, or 2032 x 1416.
    // A window of 1800 x 1000 grows to 3600 x 2000; the right monitor ends at 5760 and 2100, so it
    // moves back to 2160, 100.
    const Case cases[] = {
        {"on the primary monitor", {{1000, 700}, false, ScreenRect{100, 100, 1000, 700}, 1.0}, both, {},
         ScreenRect{100, 100, 1000, 700}},
        // Stored while it was on the primary monitor's scale, put back at 200 %.
        {"on the right monitor at 200 %", {{1000, 700}, false, ScreenRect{2000, 100, 1000, 700}, 1.0}, both, {},
         ScreenRect{2000, 100, 2000, 1400}},
        {"with a frame", {{1000, 700}, false, ScreenRect{100, 100, 1000, 700}, 1.0}, both, {8, 8, 8, 8},
         ScreenRect{100, 100, 1016, 716}},
        // A frame without a top, at the scale of the monitor it lands on.
        {"with a frame but its top at 200 %", {{1000, 700}, false, ScreenRect{2000, 100, 1000, 700}, 1.0}, both,
         {8, 0, 8, 8}, ScreenRect{2000, 100, 2032, 1416}},
        // Larger at the new scale: moved back inside the work area.
        {"larger than the room left", {{1800, 1000}, false, ScreenRect{4000, 1000, 1800, 1000}, 1.0}, both, {},
         ScreenRect{2160, 100, 3600, 2000}},
        {"the right monitor is gone", {{1000, 700}, false, ScreenRect{2000, 100, 1000, 700}, 1.0}, only_primary, {},
         std::nullopt},
        {"no placement stored", {{1000, 700}, false, std::nullopt, 1.0}, both, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        // The frame is asked for by scale, because its thickness is known only once the monitor
        // has been chosen. Each side is rounded by itself to whole pixels.
        const auto frame = [&c](double scale) {
            const auto at = [scale](std::int32_t side) { return static_cast<std::int32_t>(std::lround(side * scale)); };
            return FrameInsets{at(c.frame.left), at(c.frame.top), at(c.frame.right), at(c.frame.bottom)};
        };
        const auto placed = restored_placement(c.state, c.monitors, frame);
        ASSERT_EQ(placed.has_value(), c.placed.has_value()) << c.what;
        if (!placed) continue;
        EXPECT_EQ(placed->rect.x, c.placed->x) << c.what;
        EXPECT_EQ(placed->rect.y, c.placed->y) << c.what;
        EXPECT_EQ(placed->rect.width, c.placed->width) << c.what;
        EXPECT_EQ(placed->rect.height, c.placed->height) << c.what;
        // The right monitor starts at x = 1920, so the expected left edge tells which scale has to
        // come back with the rectangle.
        EXPECT_EQ(placed->scale, c.placed->x >= 1920 ? 2.0 : 1.0) << c.what;
    }
}

// Full screen and minimized are not the window's own state: what was kept stays.
TEST(WindowState, OnlyANormalOrMaximizedWindowChangesWhatIsKept) {
    const WindowState kept{{1000, 700}, false, ScreenRect{40, 30, 1000, 700}, 1.25};
    const ScreenRect monitor{0, 0, 1920, 1080};
    const ScreenRect moved{60, 50, 1100, 750};
    struct Case {
        const char* what;
        WindowSighting seen;
        bool maximized;
        ScreenRect placement;
        LogicalSize size;
    };
    // A maximized window changes only the flag; its rectangle fills the monitor, and storing that
    // would lose the size to return to. The minimized one reports a rectangle far off the screen
    // and a size of 0 x 0, which must not be kept either.
    const Case cases[] = {
        {"moved and resized", {false, false, false, moved, {1100, 750}}, false, moved, {1100, 750}},
        {"maximized", {false, true, false, monitor, {1920, 1080}}, true, kept.placement.value(), kept.size},
        {"minimized", {true, false, false, ScreenRect{-32000, -32000, 160, 28}, {0, 0}}, false,
         kept.placement.value(), kept.size},
        {"in full screen", {false, false, true, monitor, {1920, 1080}}, false, kept.placement.value(), kept.size},
    };
    for (const Case& c : cases) {
        const WindowState state = window_state_seen(kept, c.seen);
        EXPECT_EQ(state.maximized, c.maximized) << c.what;
        ASSERT_TRUE(state.placement.has_value()) << c.what;
        EXPECT_EQ(state.placement->x, c.placement.x) << c.what;
        EXPECT_EQ(state.placement->y, c.placement.y) << c.what;
        EXPECT_EQ(state.placement->width, c.placement.width) << c.what;
        EXPECT_EQ(state.placement->height, c.placement.height) << c.what;
        EXPECT_TRUE(same_size(state.size, c.size)) << c.what;
        // A sighting carries no zoom, so the kept one passes through in each case.
        EXPECT_EQ(state.zoom, 1.25) << c.what;
    }
    // A window kept maximized stays so through full screen.
    WindowState maximized = kept;
    maximized.maximized = true;
    EXPECT_TRUE(window_state_seen(maximized, WindowSighting{false, false, true, monitor, {1920, 1080}}).maximized);
}

TEST(ZoomLevel, StepsAreTheBrowsersAndStopAtTheEnds) {
    // A factor between two steps is first brought to the nearest one and then moved: 1.26 counts
    // as 1.25, so it goes in to 1.5 and out to 1.1. Beyond the ends the end step counts, so 0.1
    // goes in to 0.67. NaN and a negative factor count as 1.0.
    const std::tuple<double, double, double> cases[] = {
        // factor, in, out
        {1.0, 1.1, 0.9},     {0.5, 0.67, 0.5},  {0.67, 0.75, 0.5}, {3.0, 3.0, 2.5},  {2.0, 2.5, 1.75},
        {1.26, 1.5, 1.1},    {0.1, 0.67, 0.5},  {9.0, 3.0, 2.5},   {NAN, 1.1, 0.9},  {-1.0, 1.1, 0.9},
    };
    for (const auto& [factor, in, out] : cases) {
        EXPECT_EQ(zoom_in(factor), in) << factor;
        EXPECT_EQ(zoom_out(factor), out) << factor;
    }
    // At the top zoom_in returns what it was given, which ends the loop. The seven steps from 1.0
    // are 1.1, 1.25, 1.5, 1.75, 2.0, 2.5 and 3.0.
    double factor = kDefaultZoom;
    int steps = 0;
    while (zoom_in(factor) != factor) factor = zoom_in(factor), ++steps;
    EXPECT_EQ(steps, 7);
}

TEST(ZoomLevel, APinchLandsOnTheStepNearestTheSpreadOfTheFingers) {
    // The starting level times the scale goes to the nearest step: 1.04 lies below 1.05, half-way
    // to 1.1, and stays at 1.0, while 1.06 moves up; 0.67 x 1.5 is 1.005 and gives 1.0. A scale of
    // zero, below zero, infinite or NaN leaves the level as it was. A NaN start counts as 1.0.
    const std::tuple<double, double, double> cases[] = {
        // level at the start, scale, level
        {1.0, 1.0, 1.0},   {1.0, 1.04, 1.0},  {1.0, 1.06, 1.1},  {1.0, 1.2, 1.25},  {1.0, 0.93, 0.9},
        {1.0, 0.1, 0.5},   {1.0, 40.0, 3.0},  {2.0, 1.5, 3.0},   {0.67, 1.5, 1.0},  {1.0, 0.0, 1.0},
        {1.25, -2.0, 1.25}, {1.25, NAN, 1.25}, {1.1, INFINITY, 1.1}, {NAN, 1.1, 1.1}, {1.26, 1.0, 1.25},
    };
    for (const auto& [start, scale, level] : cases) EXPECT_EQ(pinch_zoom(start, scale), level) << start << " x " << scale;
}

}  // namespace
}  // namespace vanto::shell
