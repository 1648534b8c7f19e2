/*
 * Exposes the bridge script linked into the program as a view of its static bytes; the length
 * comes from the size constant, not from a terminating zero.
 */
#include "shell/bridge_page.h"

#include <cstddef>

namespace vanto::embedded {
extern const unsigned char shell_bridge_page_js[];
extern const std::size_t shell_bridge_page_js_size;
}  // namespace vanto::embedded

namespace vanto::shell {

std::string_view bridge_page_library() noexcept {
    return {reinterpret_cast<const char*>(embedded::shell_bridge_page_js), embedded::shell_bridge_page_js_size};
}

}  // namespace vanto::shell
