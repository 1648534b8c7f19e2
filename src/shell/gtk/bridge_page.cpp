/*
 * Exposes the embedded script as a string view over its static bytes: nothing is copied, and the
 * length comes from the size symbol.
 */
#include "shell/gtk/bridge_page.h"

#include <cstddef>

namespace vanto::embedded {
extern const unsigned char gtk_bridge_page_js[];
extern const std::size_t gtk_bridge_page_js_size;
}  // namespace vanto::embedded

namespace vanto::shell::gtk {

std::string_view bridge_page_library() noexcept {
    return {reinterpret_cast<const char*>(embedded::gtk_bridge_page_js), embedded::gtk_bridge_page_js_size};
}

}  // namespace vanto::shell::gtk
