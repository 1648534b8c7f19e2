#pragma once

// The page side of the page-to-shell bridge, injected ahead of the page bridge
// script into the top-level document of every page.

#include <string_view>

namespace vanto::shell::gtk {

std::string_view bridge_page_library() noexcept;

}  // namespace vanto::shell::gtk
