#include "shell/gtk/renderer_choice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vanto::shell::gtk {
namespace {

TEST(RendererChoice, CairoOnlyWhereGlIsSoftwareAndTheUserLeftItToUs) {
    struct Case {
        RendererFacts facts;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{.user_chose = false, .software_forced = false, .gpu_render_node = true}, ""},
        {{.user_chose = false, .software_forced = false, .gpu_render_node = false}, "cairo"},
        {{.user_chose = false, .software_forced = true, .gpu_render_node = true}, "cairo"},
        {{.user_chose = true, .software_forced = false, .gpu_render_node = false}, ""},
        {{.user_chose = true, .software_forced = true, .gpu_render_node = false}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::string(renderer_for(c.facts)), c.expected)
            << "user " << c.facts.user_chose << ", software " << c.facts.software_forced << ", gpu "
            << c.facts.gpu_render_node;
    }
}

}  // namespace
}  // namespace vanto::shell::gtk
