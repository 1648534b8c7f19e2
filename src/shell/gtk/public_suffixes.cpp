#include "shell/gtk/public_suffixes.h"

#include <libpsl.h>

namespace vanto::shell::gtk {

std::string registrable_domain(std::string_view host) {
    // The list libpsl was built with: read-only data of the library's, so nothing to load, keep or free.
    const psl_ctx_t* list = psl_builtin();
    if (list == nullptr) return {};
    const std::string name(host);
    const char* domain = psl_registrable_domain(list, name.c_str());
    return domain != nullptr ? std::string(domain) : std::string();
}

}  // namespace vanto::shell::gtk
