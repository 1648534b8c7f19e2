#pragma once

// Which GTK renderer the window draws with. Where OpenGL can only run in
// software (no GPU render node, or Mesa told to use software), GTK's GL
// renderers draw through llvmpipe: more memory and no faster than the cairo
// renderer, which then draws the same window. Where a GPU exists GTK keeps its
// own choice, and a GSK_RENDERER the user set always wins.
//
// Decided before GTK or any thread of the process starts, because GTK reads
// the choice from the environment.

#include <string_view>

namespace vanto::shell::gtk {

struct RendererFacts {
    bool user_chose = false;        // GSK_RENDERER is set
    bool software_forced = false;   // LIBGL_ALWAYS_SOFTWARE is set and not "0"
    bool gpu_render_node = false;   // a /dev/dri/renderD* node can be opened
};

// The renderer to ask GTK for, or empty to leave GTK's own choice.
std::string_view renderer_for(const RendererFacts& facts);

// Looks at this machine and sets GSK_RENDERER when renderer_for says so.
void choose_renderer_for_this_machine();

}  // namespace vanto::shell::gtk
