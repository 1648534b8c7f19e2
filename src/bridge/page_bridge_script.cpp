/*
 * Hands out the embedded script as a view without copying it; the bytes have static storage, so
 * the view stays valid, and its length comes from the size symbol, not from a terminating zero.
 */
#include "bridge/page_bridge_script.h"

#include <cstddef>

namespace vanto::embedded {
extern const unsigned char page_bridge_js[];
extern const std::size_t page_bridge_js_size;
}  // namespace vanto::embedded

namespace vanto::bridge {

std::string_view page_bridge_script_text() noexcept {
    return {reinterpret_cast<const char*>(embedded::page_bridge_js), embedded::page_bridge_js_size};
}

}  // namespace vanto::bridge
