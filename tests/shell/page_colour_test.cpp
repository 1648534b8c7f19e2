/*
 * Checks the reading of a computed CSS colour string into the opaque colour seen over white, or
 * into nothing when the string is malformed or wholly transparent.
 */
#include "shell/rules/page_colour.h"

#include <gtest/gtest.h>

namespace vanto::shell {
namespace {

TEST(PageColour, AComputedColourAsItShowsOverTheWhiteCanvas) {
    struct Case {
        std::string_view computed;
        std::optional<Rgb> shown;
    };
    // Black at alpha 0.5 over white is 0 * 0.5 + 255 * 0.5 = 127.5, which rounds to 128, as 12.5
    // rounds to 13. Out-of-range parts are rejected, not clamped.
    const Case cases[] = {
        {"rgb(18, 18, 18)", Rgb{18, 18, 18}},
        {"rgb(255, 0, 127)", Rgb{255, 0, 127}},
        {"rgb(0,0,0)", Rgb{0, 0, 0}},
        {"rgba(0, 0, 0, 0.5)", Rgb{128, 128, 128}},
        {"rgba(10, 20, 30, 1)", Rgb{10, 20, 30}},
        {"rgb(12.5, 0, 0)", Rgb{13, 0, 0}},
        // Nothing shows of a transparent colour: the canvas does.
        {"rgba(0, 0, 0, 0)", std::nullopt},
        // What CSSOM never writes for an sRGB colour is none.
        {"transparent", std::nullopt},
        {"#121212", std::nullopt},
        {"color(display-p3 1 0 0)", std::nullopt},
        {"rgb(256, 0, 0)", std::nullopt},
        {"rgb(-1, 0, 0)", std::nullopt},
        {"rgb(1, 2)", std::nullopt},
        {"rgb(1, 2, 3", std::nullopt},
        {"rgb(1, 2, 3) x", std::nullopt},
        {"rgba(1, 2, 3, 2)", std::nullopt},
        {"rgb(1e2, 0, 0)", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto shown = shown_colour(c.computed);
        // Both sides must agree on having a colour before either is dereferenced; where both have
        // none, the parts are skipped.
        ASSERT_EQ(shown.has_value(), c.shown.has_value()) << c.computed;
        if (!shown) continue;
        EXPECT_EQ(shown->red, c.shown->red) << c.computed;
        EXPECT_EQ(shown->green, c.shown->green) << c.computed;
        EXPECT_EQ(shown->blue, c.shown->blue) << c.computed;
    }
}

}  // namespace
}  // namespace vanto::shell
