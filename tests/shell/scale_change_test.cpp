#include "shell/rules/scale_change.h"

#include <gtest/gtest.h>

namespace vanto::shell {
namespace {

// A window restored onto a monitor at 200 % from one at 100 %: the shell sized
// it for 200 % (1000 x 700 logical pixels, 2000 x 1400 physical), then the
// system moved it there and suggests that size doubled again.
TEST(ScaleChange, APlacementMadeForTheNewScaleIsNotScaledAgain) {
    const ScreenRect placed{2000, 100, 2000, 1400};
    const ScreenRect doubled{2000, 100, 4000, 2800};
    const ScreenRect dragged{1500, 80, 1200, 900};
    struct Case {
        const char* what;
        ScreenRect suggested;
        std::uint32_t dpi;
        std::optional<ScaledRect> placement;
        ScreenRect taken;
    };
    const Case cases[] = {
        {"placed for 200 %, arriving at 200 %", doubled, 192, ScaledRect{placed, 2.0}, placed},
        {"placed for 200 %, arriving at 150 %", dragged, 144, ScaledRect{placed, 2.0}, dragged},
        {"a drag, nothing placed", dragged, 192, std::nullopt, dragged},
        {"an empty placement", dragged, 192, ScaledRect{ScreenRect{0, 0, 0, 0}, 2.0}, dragged},
    };
    for (const Case& c : cases) {
        const ScreenRect rect = rect_at_new_scale(c.suggested, c.dpi, c.placement);
        EXPECT_EQ(rect.x, c.taken.x) << c.what;
        EXPECT_EQ(rect.y, c.taken.y) << c.what;
        EXPECT_EQ(rect.width, c.taken.width) << c.what;
        EXPECT_EQ(rect.height, c.taken.height) << c.what;
    }
}

TEST(ScaleChange, AMonitorsScaleInDotsPerInch) {
    const std::pair<double, std::uint32_t> cases[] = {
        {1.0, 96}, {1.25, 120}, {1.5, 144}, {1.75, 168}, {2.0, 192}, {3.5, 336},
        // What is no scale is the logical one.
        {0.0, 96}, {-2.0, 96}, {1e9, 96},
    };
    for (const auto& [scale, dpi] : cases) EXPECT_EQ(scale_dpi(scale), dpi) << scale;
}

}  // namespace
}  // namespace vanto::shell
