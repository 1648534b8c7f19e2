#pragma once

// The page side of the page-to-shell bridge (window.__VANTO_BRIDGE__), the
// same text in every window shell: each injects it ahead of the page bridge
// script into the top-level document of every page.

#include <string_view>

namespace vanto::shell {

std::string_view bridge_page_library() noexcept;

}  // namespace vanto::shell
