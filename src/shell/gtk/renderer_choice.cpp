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

std::string_view renderer_for(const RendererFacts& facts) {
    if (facts.user_chose) return {};
    if (facts.software_forced || !facts.gpu_render_node) return "cairo";
    return {};
}

void choose_renderer_for_this_machine() {
    RendererFacts facts;
    facts.user_chose = std::getenv("GSK_RENDERER") != nullptr;
    const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    facts.software_forced = software != nullptr && *software != '\0' && std::strcmp(software, "0") != 0;
    // Only worth looking for a GPU when the answer can change the choice.
    facts.gpu_render_node = !facts.user_chose && !facts.software_forced && has_gpu_render_node();
    const std::string_view renderer = renderer_for(facts);
    if (!renderer.empty()) ::setenv("GSK_RENDERER", std::string(renderer).c_str(), 0);
}

}  // namespace vanto::shell::gtk
