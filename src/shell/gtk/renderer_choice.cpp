#include "shell/gtk/renderer_choice.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace vanto::shell::gtk {
namespace {

constexpr const char* kDriDirectory = "/dev/dri";

bool has_gpu_render_node() {
    DIR* dri = ::opendir(kDriDirectory);
    if (dri == nullptr) return false;
    bool found = false;
    while (const dirent* entry = ::readdir(dri)) {
        if (std::strncmp(entry->d_name, "renderD", 7) != 0) continue;
        const std::string path = std::string(kDriDirectory) + "/" + entry->d_name;
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            found = true;
            break;
        }
    }
    ::closedir(dri);
    return found;
}

}  // namespace

RendererChoice renderer_for(const RendererFacts& facts) {
    const bool software_only = facts.software_forced || !facts.gpu_render_node;
    if (!software_only) return {};
    RendererChoice choice;
    if (!facts.user_chose_renderer) choice.renderer = "cairo";
    // A renderer the user picked may be a GL one, and flags the user set are
    // theirs to combine: either way GL stays available.
    choice.without_gl = !facts.user_chose_renderer && !facts.user_set_gdk_flags;
    return choice;
}

void choose_renderer_for_this_machine() {
    RendererFacts facts;
    facts.user_chose_renderer = std::getenv("GSK_RENDERER") != nullptr;
    facts.user_set_gdk_flags = std::getenv("GDK_DEBUG") != nullptr || std::getenv("GDK_DISABLE") != nullptr;
    const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    facts.software_forced = software != nullptr && *software != '\0' && std::strcmp(software, "0") != 0;
    // Only worth looking for a GPU when the answer can change the choice.
    const bool can_change = !facts.user_chose_renderer || !facts.user_set_gdk_flags;
    facts.gpu_render_node = can_change && !facts.software_forced && has_gpu_render_node();
    const RendererChoice choice = renderer_for(facts);
    if (!choice.renderer.empty()) ::setenv("GSK_RENDERER", std::string(choice.renderer).c_str(), 0);
    if (choice.without_gl) {
        // GTK 4.16 moved the switch from a debug flag to GDK_DISABLE.
#ifdef VANTO_GTK_HAS_GDK_DISABLE
        ::setenv("GDK_DISABLE", "gl", 0);
#else
        ::setenv("GDK_DEBUG", "gl-disable", 0);
#endif
    }
}

}  // namespace vanto::shell::gtk
