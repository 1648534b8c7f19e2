#pragma once

// How GTK draws the window. Where OpenGL can only run in software (no GPU
// render node, or Mesa told to use software), GTK's GL renderers draw through
// llvmpipe: more memory and no faster than the cairo renderer, which then draws
// the same window. GDK would still set OpenGL up and load Mesa's software
// driver for nothing, so there it is told to leave OpenGL alone altogether.
// Where a GPU exists GTK keeps its own choice, and what the user set
// (GSK_RENDERER, GDK_DEBUG, GDK_DISABLE) always wins.
//
// Decided before GTK or any thread of the process starts, because GTK reads
// the choice from the environment.

#include <string_view>

namespace vanto::shell::gtk {

struct RendererFacts {
    bool user_chose_renderer = false;  // GSK_RENDERER is set
    bool user_set_gdk_flags = false;   // GDK_DEBUG or GDK_DISABLE is set
    bool software_forced = false;      // LIBGL_ALWAYS_SOFTWARE is set and not "0"
    bool gpu_render_node = false;      // a /dev/dri/renderD* node can be opened
};

struct RendererChoice {
    std::string_view renderer;  // what to ask GTK for; empty leaves GTK's own choice
    bool without_gl = false;    // keep GDK from setting OpenGL up at all
};

RendererChoice renderer_for(const RendererFacts& facts);

// Looks at this machine and sets GTK's environment as renderer_for says.
void choose_renderer_for_this_machine();

}  // namespace vanto::shell::gtk
