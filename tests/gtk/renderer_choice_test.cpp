#include "shell/gtk/renderer_choice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vanto::shell::gtk {
namespace {

TEST(RendererChoice, CairoWithoutGlOnlyWhereGlIsSoftwareAndTheUserLeftItToUs) {
    struct Case {
        RendererFacts facts;
        std::string renderer;
        bool without_gl;
    };
    const std::vector<Case> cases = {
        // A GPU: GTK's own choice, whatever the user set.
        {{.user_chose_renderer = false, .user_set_gdk_flags = false, .software_forced = false, .gpu_render_node = true}, "", false},
        {{.user_chose_renderer = false, .user_set_gdk_flags = true, .software_forced = false, .gpu_render_node = true}, "", false},
        // Software GL only: cairo, and no GL set up at all.
        {{.user_chose_renderer = false, .user_set_gdk_flags = false, .software_forced = false, .gpu_render_node = false}, "cairo", true},
        {{.user_chose_renderer = false, .user_set_gdk_flags = false, .software_forced = true, .gpu_render_node = true}, "cairo", true},
        // The user's GDK flags stand as they are; the renderer is still ours to pick.
        {{.user_chose_renderer = false, .user_set_gdk_flags = true, .software_forced = false, .gpu_render_node = false}, "cairo", false},
        // The user's renderer may be a GL one: GL stays.
        {{.user_chose_renderer = true, .user_set_gdk_flags = false, .software_forced = false, .gpu_render_node = false}, "", false},
        {{.user_chose_renderer = true, .user_set_gdk_flags = true, .software_forced = true, .gpu_render_node = false}, "", false},
    };
    for (const Case& c : cases) {
        const RendererChoice choice = renderer_for(c.facts);
        EXPECT_EQ(std::string(choice.renderer), c.renderer)
            << "user renderer " << c.facts.user_chose_renderer << ", user flags " << c.facts.user_set_gdk_flags
            << ", software " << c.facts.software_forced << ", gpu " << c.facts.gpu_render_node;
        EXPECT_EQ(choice.without_gl, c.without_gl)
            << "user renderer " << c.facts.user_chose_renderer << ", user flags " << c.facts.user_set_gdk_flags
            << ", software " << c.facts.software_forced << ", gpu " << c.facts.gpu_render_node;
    }
}

}  // namespace
}  // namespace vanto::shell::gtk
